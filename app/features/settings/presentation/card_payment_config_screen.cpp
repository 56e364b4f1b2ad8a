/*
 * Builds the card payment page and writes its changes to the store. A tap on a bank tile or device
 * box starts a coroutine that updates the bank list, then goes through afterBankChange(), which
 * refreshes the shared bank list, redraws the page and signals the other-banks dialog to do the
 * same. Tiles, cards and the other-card switch are built anew at each redraw, while the Pass and
 * IPPOS sections are built once and only moved in and out of the bank column. Pass values come
 * back through the settings listener. Work that resumes after a wait checks that the page still
 * exists before it touches it.
 */
#include "features/settings/presentation/card_payment_config_screen.h"

#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/state/settings_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/settings/domain/payment_config_desktop_state.h"
#include "features/settings/presentation/settings_assets.h"
#include "features/settings/presentation/settings_sub_screen_wrapper.h"
#include "features/settings/presentation/settings_toast.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/default_check_button.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/layout/kit_layout.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

namespace {

QRgb cardPrimaryColour()
{
    // A colour of 0 counts as not set by the theme, and the fixed blue takes its place.
    const QRgb primary = currentTheme().colorScheme.primary;
    return primary ? primary : 0xFF1976D2;
}

/// The bank's logo within 35 × 35; a bank-building stand-in when the picture is missing.
QPixmap bankPicture(const BankListModel& bank)
{
    // The picture is looked up by name and by selection, so a bank may have a different logo once
    // it is selected.
    const QPixmap picture = packagedPicture(SettingsNotifier::getBankImage(bank.name.value_or(QString()), bank.isSelected));
    // Tested before scaling, because a null pixmap cannot be scaled. The aspect ratio is kept: a
    // picture of 140 × 80 comes out as 35 × 20, not as a square.
    if (!picture.isNull())
        return picture.scaled(35, 35, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return kitPixmap(KitIcon::briefcase, bank.isSelected ? cardPrimaryColour() : MaterialColors::greyShade600, 28);
}

QLabel* bankLogo(const BankListModel& bank, QWidget* parent)
{
    auto* logo = new QLabel(parent);
    logo->setFixedSize(35, 35);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(bankPicture(bank));
    return logo;
}

/// Selected banks first, otherwise in list order.
QList<BankListModel> banksSelectedFirst(QList<BankListModel> banks)
{
    // The sort has to be stable to keep the list order inside both groups: A, B (selected), C, D
    // (selected) becomes B, D, A, C. Two banks with the same selection compare as equal.
    std::stable_sort(banks.begin(), banks.end(),
                     [](const BankListModel& a, const BankListModel& b) { return a.isSelected && !b.isSelected; });
    return banks;
}

// Returns a copy, so the result stays valid after the list is gone. With duplicate numbers the
// first bank wins, and a bank without a number is compared as an empty text.
std::optional<BankListModel> firstBankNumbered(const QList<BankListModel>& banks, const QString& number)
{
    for (const BankListModel& bank : banks)
        if (bank.mbBankNo.value_or(QString()) == number)
            return bank;
    return std::nullopt;
}

QLabel* cardHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// ---- BankTile ------------------------------------------------------------------------

BankTile::BankTile(const BankListModel& bank, bool withDeviceBox, std::function<void()> onToggle,
                   std::function<void(bool)> onDevice, QWidget* parent)
    : QFrame(parent), m_bank(bank), m_onToggle(std::move(onToggle))
{
    // The style sheet below selects by this name, which keeps the border and background off the
    // child widgets.
    setObjectName(QStringLiteral("bankTile"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(56);
    const QString primary = QColor::fromRgba(cardPrimaryColour()).name();
    // The look is fixed at construction. A tile never restyles itself; a changed selection shows
    // because redraw() puts a new tile in its place.
    setStyleSheet(bank.isSelected
                      ? QStringLiteral("#bankTile { border: 1.5px solid %1; border-radius: 10px; background: %2; }")
                            .arg(primary, QColor::fromRgba(cardPrimaryColour()).lighter(185).name())
                      : QStringLiteral("#bankTile { border: 1px solid #E0E0E0; border-radius: 10px; background: white; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(bankLogo(bank, this));
    m_name = new QLabel(bank.name.value_or(QString()), this);
    m_name->setStyleSheet(bank.isSelected ? QStringLiteral("QLabel { color: %1; font-weight: bold; font-size: 15px; background: transparent; border: none; }").arg(primary)
                                          : QStringLiteral("QLabel { color: #212121; font-size: 15px; background: transparent; border: none; }"));
    row->addWidget(m_name, 1);
    if (withDeviceBox) {
        // The callback stays empty while the bank is not selected, and the box is then built
        // without one. A box value without a state is passed on as false.
        DefaultCheckBox::Callback changed;
        if (bank.isSelected && onDevice)
            changed = [onDevice](std::optional<bool> value) { onDevice(value.value_or(false)); };
        m_device = new DefaultCheckBox(bank.IsDeviceConnected, changed, this);
        m_device->setObjectName(QStringLiteral("bankDeviceBox"));
        row->addWidget(m_device);
    }
}

void BankTile::toggle()
{
    if (m_onToggle)
        m_onToggle();
}

// A press counts only when the left button is released inside the tile, so dragging off it cancels
// the tap. toggle() comes last because its callback leads to a redraw that replaces the tiles.
void BankTile::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        toggle();
}

// ---- The other-banks dialog ----------------------------------------------------------

namespace {

/// The list of the other banks, selected first; it follows the page's bank changes.
class OtherBanksList : public QWidget {
public:
    OtherBanksList(CardPaymentConfigScreen* page, std::shared_ptr<StorageService> storage) : m_page(page), m_storage(std::move(storage))
    {
        setObjectName(QStringLiteral("otherBanksList"));
        setMinimumWidth(420);
        m_column = new QVBoxLayout(this);
        m_column->setSpacing(8);
        // The list is the context object, so the connection ends with the dialog's list or with
        // the page, whichever goes first. The signal reports later changes only, hence the direct
        // redraw() that follows.
        QObject::connect(page, &CardPaymentConfigScreen::banksChanged, this, [this] { redraw(); });
        redraw();
    }

    // Reads the banks from the store each time instead of keeping a copy. A tap runs the page's
    // toggleBank(), whose banksChanged signal leads back here, so the new selection and order
    // appear while the dialog stays open.
    void redraw()
    {
        clearLayout(m_column);
        PaymentConfigDesktopState reader(m_storage);
        QList<BankListModel> others;
        for (const BankListModel& bank : reader.bankList())
            if (!PaymentConfigDesktopState::isMainBank(bank))
                others.append(bank);
        for (const BankListModel& bank : banksSelectedFirst(others)) {
            // The tile's callback holds a guarded pointer, so a tap does nothing once the page is
            // gone. The captured bank is the one drawn, and toggleBank() inverts its selection;
            // the next redraw captures the new state.
            QPointer<CardPaymentConfigScreen> page(m_page);
            m_column->addWidget(new BankTile(bank, false, [page, bank] {
                if (page)
                    startDetached(page->toggleBank(bank), QStringLiteral("[CardPaymentConfig] other bank"));
            }, {}, this));
        }
        m_column->addStretch(1);
    }

private:
    QPointer<CardPaymentConfigScreen> m_page;
    std::shared_ptr<StorageService> m_storage;
    QVBoxLayout* m_column;
};

} // namespace

// ---- CardPaymentConfigScreen ---------------------------------------------------------

QList<std::pair<QString, QString>> CardPaymentConfigScreen::passOptions()
{
    // The keys are what is stored and the labels are what is shown. applyPassOption() compares
    // against "MPM_1" and "MPM_2" literally, so a renamed key has to change there too.
    return {{QStringLiteral("CPM"), QStringLiteral("CPM")},
            {QStringLiteral("MPM_1"), QStringLiteral("MPM QR-ыг карт уншигчийн дэлгэц дээр харуулах")},
            {QStringLiteral("MPM_2"), QStringLiteral("MPM QR-ыг төхөөрөмжийн дэлгэц дээр харуулах")}};
}

// The order matters: the section flags and both sections must exist before the first redraw(),
// which places them, and the Pass switch must exist before the settings listener, whose
// refreshPass() uses it.
CardPaymentConfigScreen::CardPaymentConfigScreen(ProviderScope& scope, PaymentConfigDesktopState& provided, bool showTitleBar,
                                                 QWidget* parent)
    : QWidget(parent), m_scope(scope), m_settings(scope.read(settingsNotifierProvider)), m_storage(getIt.find<StorageService>())
{
    setObjectName(QStringLiteral("cardPaymentConfigScreen"));
    m_banks = new PaymentConfigDesktopState(m_storage, this);

    // Page start.
    const QString stored = m_settings.passValue();
    // A stored value that matches no option leaves m_passOption empty, and the Pass dialog then
    // opens with nothing marked.
    for (const auto& [key, label] : passOptions())
        if (key == stored)
            m_passOption = key;
    const QList<BankListModel> banks = provided.bankList();
    // The IPPOS section needs both the selection and a connected device: a selected bank "15" with
    // its device box off starts without the section.
    if (const auto ippos = firstBankNumbered(banks, PaymentConfigDesktopState::kIpposBank))
        m_ipposShown = ippos->IsDeviceConnected && ippos->isSelected;
    if (const auto pass = firstBankNumbered(banks, PaymentConfigDesktopState::kPassBank))
        m_passShown = pass->isSelected;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_bankColumn = new QVBoxLayout;
    m_bankColumn->setSpacing(10);
    column->addLayout(m_bankColumn);
    m_tailColumn = new QVBoxLayout;
    m_tailColumn->setSpacing(12);
    column->addLayout(m_tailColumn);

    m_passSection = buildPassSection();
    m_ipposSection = buildIpposSection();
    // The page owns both sections even while neither is in a column, so they are released with it
    // whether they are shown or not.
    m_passSection->setParent(this);
    m_ipposSection->setParent(this);
    // The explicit hide is needed: a child that was never hidden by a call would appear together
    // with the page, outside any layout.
    m_passSection->hide();
    m_ipposSection->hide();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (showTitleBar) {
        outer->addWidget(new SettingsSubScreenWrapper(QStringLiteral("Ээлжийн төхөөрөмжийн тохиргоо"), content, BackButton::shown, this));
    } else {
        outer->addWidget(content);
    }
    // Follows Pass changes made anywhere in the settings, including those of this page's own
    // switch. The callback uses the page directly, so the subscription is held as a member of it.
    m_settingsSubscription = m_settings.listen([this](const SettingsState&) { refreshPass(); });
    redraw();
}

CardPaymentConfigScreen::~CardPaymentConfigScreen() = default;

// Runs once, from the constructor. The switch only asks the settings to change; the new value
// comes back through the listener, and refreshPass() then updates the switch and the gear.
QWidget* CardPaymentConfigScreen::buildPassSection()
{
    auto* section = new QFrame;
    section->setObjectName(QStringLiteral("passSection"));
    section->setStyleSheet(QStringLiteral("#passSection { border-left: 3px solid #E0E0E0; }"));
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(16, 0, 0, 0);
    QPointer<CardPaymentConfigScreen> self(this);
    m_passSwitch = new DefaultCheckButton(QStringLiteral("Pass тохиргоо хийх"), m_settings.state().paymentConfig.usePass.value_or(false),
                                          [self](bool value) {
                                              if (self)
                                                  startDetached(self->m_settings.setPass(value), QStringLiteral("[CardPaymentConfig] setPass"));
                                          },
                                          true, section);
    row->addWidget(m_passSwitch, 1);
    m_passGear = new QToolButton(section);
    m_passGear->setObjectName(QStringLiteral("passGear"));
    m_passGear->setIcon(kitIcon(KitIcon::settings, MaterialColors::greyShade600));
    m_passGear->setIconSize(QSize(22, 22));
    m_passGear->setFixedSize(40, 40);
    m_passGear->setCursor(Qt::PointingHandCursor);
    m_passGear->setStyleSheet(QStringLiteral("QToolButton { background: #EEEEEE; border: none; border-radius: 8px; }"));
    // The page is the context object here, so Qt drops the connection with it and no guarded
    // pointer is needed.
    connect(m_passGear, &QToolButton::clicked, this, [this] { openPassDialog(); });
    row->addWidget(m_passGear);
    m_passGear->setVisible(m_settings.state().paymentConfig.usePass.value_or(false));
    return section;
}

// Runs once, and the fields are filled from the settings only here. Later redraws move the
// finished section about, so text typed but not yet stored is kept.
QWidget* CardPaymentConfigScreen::buildIpposSection()
{
    auto* section = new QFrame;
    section->setObjectName(QStringLiteral("ipposSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(16, 4, 0, 4);
    column->setSpacing(10);
    column->addWidget(cardHeading(QStringLiteral("IPPOS Тохиргоо"), section));
    QirInputFieldSettings number;
    number.hint = QStringLiteral("Терминалийн дугаар");
    number.height = 50;
    number.borderType = BorderType::full;
    number.required = false;
    m_ipposTerminal = new QirInputField(number, section);
    m_ipposTerminal->setObjectName(QStringLiteral("ipposTerminalField"));
    m_ipposTerminal->setText(m_settings.ipposTerminal());
    // Copied from the terminal field, so height, border and the optional state stay the same for
    // both; only the hint differs.
    QirInputFieldSettings port = number;
    port.hint = QStringLiteral("Порт тохируулах");
    m_ipposPort = new QirInputField(port, section);
    m_ipposPort->setObjectName(QStringLiteral("ipposPortField"));
    m_ipposPort->setText(m_settings.ippoPort());
    column->addWidget(m_ipposTerminal);
    column->addWidget(m_ipposPort);
    QirDynamicButtonSettings connectButton;
    connectButton.label = QStringLiteral("IPPOS Холболт хийх");
    connectButton.height = 44;
    connectButton.borderRadius = 8;
    QPointer<CardPaymentConfigScreen> self(this);
    connectButton.onTap = [self] {
        if (self)
            startDetached(self->connectIppos(), QStringLiteral("[CardPaymentConfig] IPPOS"));
    };
    auto* button = new QirDynamicButton(connectButton, section);
    button->setObjectName(QStringLiteral("ipposConnect"));
    column->addWidget(button, 0, Qt::AlignLeft);
    return section;
}

// Shows what the settings state holds, not what was last tapped. The gear, which opens the Pass
// dialog, is visible only while Pass is in use.
void CardPaymentConfigScreen::refreshPass()
{
    const bool usePass = m_settings.state().paymentConfig.usePass.value_or(false);
    m_passSwitch->setValue(usePass);
    m_passGear->setVisible(usePass);
}

// Both callbacks capture the bank as it was when drawn. This works because each change ends in a
// redraw that makes new tiles: a tile drawn as selected asks to deselect, and its successor asks
// to select.
BankTile* CardPaymentConfigScreen::makeTile(const BankListModel& bank, bool withDeviceBox)
{
    QPointer<CardPaymentConfigScreen> self(this);
    auto* tile = new BankTile(
        bank, withDeviceBox,
        [self, bank] {
            if (self)
                startDetached(self->toggleBank(bank), QStringLiteral("[CardPaymentConfig] toggle bank"));
        },
        [self, bank](bool value) {
            if (self)
                startDetached(self->setDeviceConnected(bank, value), QStringLiteral("[CardPaymentConfig] device"));
        });
    return tile;
}

void CardPaymentConfigScreen::redraw()
{
    // The two sections outlive the redraw (the typed IPPOS texts stay).
    m_passSection->setParent(this);
    m_ipposSection->setParent(this);
    m_passSection->hide();
    m_ipposSection->hide();
    // Moving the sections to the page comes first, since a change of parent takes a widget out of
    // its layout. The clearing then does not reach them, and m_tiles is emptied because its tiles
    // are no longer on the page.
    clearLayout(m_bankColumn);
    clearLayout(m_tailColumn);
    m_tiles.clear();

    const QList<BankListModel> banks = m_banks->bankList();
    QList<BankListModel> mains;
    QList<BankListModel> others;
    // Keeps the list order within both groups; the main banks are sorted by selection afterwards.
    for (const BankListModel& bank : banks)
        (PaymentConfigDesktopState::isMainBank(bank) ? mains : others).append(bank);

    for (const BankListModel& bank : banksSelectedFirst(mains)) {
        BankTile* tile = makeTile(bank, true);
        m_tiles.append(tile);
        m_bankColumn->addWidget(tile);
        const QString number = bank.mbBankNo.value_or(QString());
        // A section goes right under its bank and is placed only once, even if two main banks
        // carried the number "05": after the first one it already counts as visible.
        // isVisibleTo(this) judges relative to the page, so it also works before the page itself
        // is on screen.
        if (number == PaymentConfigDesktopState::kPassBank && m_passShown && !m_passSection->isVisibleTo(this)) {
            m_bankColumn->addWidget(m_passSection);
            m_passSection->show();
        } else if (number == PaymentConfigDesktopState::kIpposBank && m_ipposShown && !m_ipposSection->isVisibleTo(this)) {
            m_bankColumn->addWidget(m_ipposSection);
            m_ipposSection->show();
        }
    }

    // The selected other banks, then the way to the others.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The row stays one line high. Many selected banks make it wider than the page, and it is then
    // scrolled sideways.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(64);
    m_otherRow = new QWidget;
    m_otherRow->setObjectName(QStringLiteral("otherBanksRow"));
    auto* row = new QHBoxLayout(m_otherRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // No sorting is needed here, as banks that are not selected are skipped and the rest keep
    // their list order.
    for (const BankListModel& bank : others) {
        if (!bank.isSelected)
            continue;
        // Drawn as chosen, and pressable as it looks: it opens the list where the bank is
        // chosen or let go.
        auto* card = new QPushButton(bank.name.value_or(QString()), m_otherRow);
        card->setObjectName(QStringLiteral("otherBankCard"));
        card->setCursor(Qt::PointingHandCursor);
        const QPixmap picture = bankPicture(bank);
        card->setIcon(QIcon(picture));
        card->setIconSize(picture.size());
        card->setStyleSheet(QStringLiteral("#otherBankCard { border: 1.5px solid %1; border-radius: 8px; background: %2; color: #212121;"
                                           " padding: 4px 8px; min-height: 0px; }")
                                .arg(QColor::fromRgba(cardPrimaryColour()).name(), QColor::fromRgba(cardPrimaryColour()).lighter(185).name()));
        connect(card, &QPushButton::clicked, this, [this] { openOtherBanksDialog(); });
        row->addWidget(card);
    }
    QirDynamicButtonSettings more;
    more.label = QStringLiteral("Бусад банкууд");
    more.leadingIcon = KitIcon::add;
    more.buttonStyle = QirButtonStyle::second;
    more.height = 44;
    more.borderRadius = 8;
    // Capturing the page directly is enough: the button sits inside the page and does not outlive
    // it.
    more.onTap = [this] { openOtherBanksDialog(); };
    auto* moreButton = new QirDynamicButton(more, m_otherRow);
    moreButton->setObjectName(QStringLiteral("otherBanksButton"));
    row->addWidget(moreButton);
    row->addStretch(1);
    // Set only after the row has its layout and buttons, as the scroll area sizes the widget it is
    // given.
    scroll->setWidget(m_otherRow);
    m_tailColumn->addWidget(scroll);

    QPointer<CardPaymentConfigScreen> self(this);
    // The starting value is read from the store at every redraw, so the switch shows what was
    // really written.
    m_otherCard = new DefaultCheckButton(QStringLiteral("Бусад карт төлбөр идэвхжүүлэх"), otherCardEnabled(), [self](bool value) {
        if (self)
            startDetached(self->setOtherCardEnabled(value), QStringLiteral("[CardPaymentConfig] other card"));
    });
    m_otherCard->setObjectName(QStringLiteral("otherCardSwitch"));
    m_tailColumn->addWidget(m_otherCard);
    // The Pass switch is not rebuilt above, so its value is brought up to date separately.
    refreshPass();
}

// Holds the main bank tiles of the latest redraw, selected first. The selected other banks are
// buttons in their own row and are not in this list. The next redraw() replaces the tiles, so the
// pointers should not be kept.
QList<BankTile*> CardPaymentConfigScreen::mainBankTiles() const
{
    return m_tiles;
}

// Shows a section only if the given bank is both selected and has its device connected. A bank
// with another number leaves both flags as they were.
void CardPaymentConfigScreen::recomputeSection(const BankListModel& bank)
{
    const QString number = bank.mbBankNo.value_or(QString());
    const bool shown = bank.IsDeviceConnected && bank.isSelected;
    if (number == PaymentConfigDesktopState::kIpposBank)
        m_ipposShown = shown;
    else if (number == PaymentConfigDesktopState::kPassBank)
        m_passShown = shown;
}

// The common end of both bank changes. A failure shows a toast but does not stop the rest, so the
// page is drawn again from the stored list and does not keep a state that was never saved.
void CardPaymentConfigScreen::afterBankChange(const BankListModel& bank, const std::optional<QString>& failure)
{
    if (failure)
        showSettingsToast(ToastKind::error, bankErrorMessage());
    m_scope.read(bankListProvider).refresh();
    // Must come before redraw(), which places the sections by these flags. The signal goes out
    // last, when the page is already up to date.
    recomputeSection(bank);
    redraw();
    Q_EMIT banksChanged();
}

// The bank is taken by value because the coroutine may outlive the tile that started it. The page
// can be closed during the wait, so it is checked before anything of it is used again.
QCoro::Task<> CardPaymentConfigScreen::toggleBank(BankListModel bank)
{
    QPointer<CardPaymentConfigScreen> self(this);
    auto updating = m_banks->updateBankSelection(bank, !bank.isSelected);
    const std::optional<QString> failure = co_await updating;
    if (!self)
        co_return;
    afterBankChange(bank, failure);
}

QCoro::Task<> CardPaymentConfigScreen::setDeviceConnected(BankListModel bank, std::optional<bool> connected)
{
    QPointer<CardPaymentConfigScreen> self(this);
    if (!bank.isSelected)
        co_return; // the checkbox only works while its bank is selected
    // A missing checkbox value is stored as not connected.
    auto updating = m_banks->updateDeviceConnection(bank, connected.value_or(false));
    const std::optional<QString> failure = co_await updating;
    if (!self)
        co_return;
    afterBankChange(bank, failure);
}

// Answers false in every doubtful case: no storage, a failed read, or no value stored yet.
bool CardPaymentConfigScreen::otherCardEnabled() const
{
    if (!m_storage)
        return false;
    const auto read = readStoredFlag(m_storage->configBox(), SettingsKey::otherCardEnabled);
    return read && read.value().value_or(false);
}

// Redraws even when nothing could be written. Without storage, switching on stores nothing,
// otherCardEnabled() still answers false, and the new switch is off again.
QCoro::Task<> CardPaymentConfigScreen::setOtherCardEnabled(bool enabled)
{
    QPointer<CardPaymentConfigScreen> self(this);
    if (m_storage) {
        auto writing = HiveManager::setKeyValue(m_storage->configBox(), BoxKey(SettingsKey::otherCardEnabled), Value(enabled));
        co_await writing;
    }
    if (self)
        self->redraw();
}

void CardPaymentConfigScreen::openPassDialog()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    // The same handler goes to the picker and to the dialog options, which ties the picker to the
    // dialog it is shown in.
    auto handler = std::make_shared<DialogHandler>();
    DefaultCheckSelectionSettings picker;
    picker.title = QStringLiteral("Pass холболт");
    picker.handler = handler;
    for (const auto& [key, label] : passOptions()) {
        auto option = std::make_shared<DefaultCheckSelectionOption>();
        option->key = key;
        option->label = label;
        option->selected = m_passOption && *m_passOption == key;
        if (option->selected)
            picker.preselected = option;
        picker.options.append(option);
    }
    QPointer<CardPaymentConfigScreen> self(this);
    // Saving with nothing marked gives a null choice, which is passed on as an empty option and
    // ends applyPassOption() without a write.
    picker.onSave = [self](const CheckSelectionOption& chosen) {
        if (self)
            startDetached(self->applyPassOption(chosen ? std::optional<QString>(chosen->key) : std::nullopt),
                          QStringLiteral("[CardPaymentConfig] Pass"));
    };
    DialogOptions options;
    options.handler = handler;
    dialogs->showCustomDialogBox(new DefaultCheckSelection(picker), QStringLiteral("Pass тохиргоо"), options);
}

QCoro::Task<> CardPaymentConfigScreen::applyPassOption(std::optional<QString> option)
{
    if (!option)
        co_return; // nothing marked: nothing is stored
    QPointer<CardPaymentConfigScreen> self(this);
    // Remembered before the write, so the dialog marks this option the next time it opens.
    m_passOption = option;
    // A reference kept in the coroutine itself: if the page closes during the first write, the
    // second one no longer has to go through the page. Only the redraw at the end needs the page.
    SettingsNotifier& settings = m_settings;
    auto storingValue = settings.setPassValue(*option);
    co_await storingValue;
    // The type is written after the key and has three states: "MPM_1" stores true, "MPM_2" stores
    // false, and "CPM" clears it, so no type of an earlier choice is left behind.
    if (*option == QLatin1String("MPM_1")) {
        auto storing = settings.setPassMpmType(true);
        co_await storing;
    } else if (*option == QLatin1String("MPM_2")) {
        auto storing = settings.setPassMpmType(false);
        co_await storing;
    } else {
        auto storing = settings.clearPassMpmType();
        co_await storing;
    }
    if (self)
        self->redraw();
}

QCoro::Task<> CardPaymentConfigScreen::connectIppos()
{
    // Both texts are read before the wait, and nothing of the page is used after it, so no check
    // for a closed page is needed. A number of blanks only trims to empty and is refused; an empty
    // port is accepted.
    const QString number = m_ipposTerminal->text().trimmed();
    const QString port = m_ipposPort->text().trimmed();
    if (number.isEmpty()) {
        showSettingsToast(ToastKind::error, ipposMissingMessage());
        co_return;
    }
    TerminalModel terminal;
    terminal.terminal_id = number;
    terminal.trc = port;
    auto storing = m_settings.setIpposTerminal(terminal);
    co_await storing;
}

void CardPaymentConfigScreen::openOtherBanksDialog()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    // The list gets the page for its taps and the same storage for its reads, so both views show
    // the same banks.
    dialogs->showCustomDialogBox(new OtherBanksList(this, m_storage), QStringLiteral("Бусад банкууд"));
}

} // namespace zarv
