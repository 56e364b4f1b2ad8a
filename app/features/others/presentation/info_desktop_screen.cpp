/*
 * Shows the company and terminal data stored in PosService, in a split layout or, on small
 * screens, as a list of buttons. InfoDesktopScreen builds both layouts up front and applyLayout()
 * shows the one that fits the current screen state. InfoDesktopDetailScreen turns the stored data
 * into rows and the rows into tables; it fills the split layout's right pane and also opens as a
 * dialog from the list. ElidedTextLabel keeps long values within their cells as widths change.
 */
#include "features/others/presentation/info_desktop_screen.h"

#include "backend/domain/pos_service.h"
#include "features/others/presentation/feedback_send_screen.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/default_settings_button.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/layout/split_screen_wrapper.h"
#include "kit/overlay/toast_service.h"
#include "utilities/automation_helper.h"

#include <QGridLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kSelectedBackground = 0xFFE3F2FD;
constexpr int kTitlePixelSize = 20;
constexpr QRgb kPrimary = 0xFF2196F3;

// Empty when no PosService is registered; the tables are then still drawn, with blank texts and
// "no" answers.
std::optional<InfoModel> storedPosInfo()
{
    if (const auto pos = getIt.find<PosService>())
        return pos->posInfo();
    return std::nullopt;
}

QString yesNo(bool value)
{
    const AppLocalizations texts;
    return value ? texts.yes() : texts.no();
}

QLabel* titleLabel(const QString& text, int pixelSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

/// Names a control by its automation words (element, kind, screen).
void setAutomation(QWidget* widget, const char* element, const char* kind, const char* screen)
{
    AutomationHelper::withAutomationId(
        widget, AutomationHelper::generateAutomationId(QLatin1String(element), QLatin1String(kind), QLatin1String(screen)));
}

/// One two-cell table: label cells on a tint at the left, value cells on a lighter tint at
/// the right, each at least 56 high and framed by a hairline.
QWidget* table(const QList<InfoDesktopDetailScreen::Row>& rows, const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    int r = 0;
    for (const InfoDesktopDetailScreen::Row& row : rows) {
        auto* label = new ElidedTextLabel(row.label, 2, box);
        label->setObjectName(QStringLiteral("infoRowLabel"));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("QLabel { background: #ECEFF1; border: 1px solid #B0BEC5; padding: 0 12px;"
                                            " font-size: 16px; font-weight: 500; }"));
        auto* value = new ElidedTextLabel(row.value, 2, box);
        value->setObjectName(QStringLiteral("infoRowValue"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setStyleSheet(QStringLiteral("QLabel { background: #F7F9FA; border: 1px solid #B0BEC5; padding: 0 12px;"
                                            " font-size: 14px; }"));
        // The casts give the braced list a single element type, without which the loop would not
        // compile.
        for (QLabel* cell : {static_cast<QLabel*>(label), static_cast<QLabel*>(value)}) {
            cell->setMinimumHeight(56);
            // Ignoring the text's own width lets the equal column stretches decide, so a long
            // company name cannot push the two halves out of balance.
            cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        grid->addWidget(label, r, 0);
        grid->addWidget(value, r, 1);
        ++r;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return box;
}

} // namespace

// The original is kept apart from the label's text, because refit() overwrites the latter with a
// shortened form that could not be lengthened again.
ElidedTextLabel::ElidedTextLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(text, parent), m_fullText(text), m_maxLines(maxLines)
{
    setWordWrap(true);
}

void ElidedTextLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ElidedTextLabel::refit()
{
    const QMargins margins = contentsMargins();
    // The 24 matches the 12 px padding that table() puts on the left and right of its cells: with
    // zero margins, a contents width of 300 leaves 276 for text.
    const int width = contentsRect().width() - 24 - margins.left() - margins.right();
    // A label too narrow for its padding keeps its present text until a resize gives it room.
    if (width <= 0)
        return;
    // Starts from the full text each time, so a wider label gets back words that were cut before.
    const QString shown = elideLines(m_fullText, font(), width, m_maxLines);
    // Setting the text can trigger a new layout and with it another resize; skipping an unchanged
    // text lets that settle.
    if (shown != text())
        setText(shown);
}

InfoDesktopDetailScreen::InfoDesktopDetailScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("infoDesktopDetailScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("infoDetailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    // Comes last because rebuild() finds the scroll area by its object name and uses it unchecked.
    rebuild();
}

// A null info keeps the same rows, with empty texts and "no" for the flags, so the table has the
// same shape with or without data.
QList<InfoDesktopDetailScreen::Row> InfoDesktopDetailScreen::companyRows(const InfoModel* info)
{
    const AppLocalizations texts;
    return {
        {QStringLiteral("Системийн бүртгэлийн дугаар"), info ? info->companyBrc : QString()},
        {texts.companyName(), info ? info->companyName : QString()},
        {texts.registerNo(), info ? info->companyTaxpayerNo : QString()},
        {QStringLiteral("НӨАТ төлөгч эсэх"), yesNo(info && info->companyIsVatPayer)},
        {QStringLiteral("НХАТ төлөгч эсэх"), yesNo(info && info->isCapitalTaxPayer)},
        {QStringLiteral("НӨАТУС холбогдсон эсэх"), yesNo(info && info->isVatpsConnected)},
    };
}

QList<InfoDesktopDetailScreen::Row> InfoDesktopDetailScreen::posRows(const InfoModel* info)
{
    const AppLocalizations texts;
    return {
        {QStringLiteral("Борлуулалтын цэгийн дугаар"), info ? info->serial : QString()},
        {texts.shopName(), info ? info->shopName : QString()},
        {texts.inventoryLocation(), info ? info->inventoryLocationName : QString()},
        {QStringLiteral("Зээлээр борлуулалт хийх эсэх"), yesNo(info && info->isLoanEnabled)},
    };
}

void InfoDesktopDetailScreen::rebuild()
{
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("infoDetailScroll"));
    const std::optional<InfoModel> info = storedPosInfo();
    // Points into the local optional, which is enough because the row builders copy the strings
    // they need before this method returns.
    const InfoModel* shown = info ? &*info : nullptr;

    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("infoDetailPage"));
    auto* column = new QVBoxLayout(m_page);
    column->setSpacing(10);
    column->addWidget(titleLabel(AppLocalizations().companyInfo(), 22, m_page));
    column->addWidget(table(companyRows(shown), QStringLiteral("companyTable"), m_page));
    column->addWidget(titleLabel(QStringLiteral("Борлуулалтын цэгийн мэдээлэл"), 22, m_page));
    column->addWidget(table(posRows(shown), QStringLiteral("posTable"), m_page));
    column->addSpacing(20);
    column->addStretch(1);
    // The scroll area takes ownership of the page and deletes the one it held before, so a
    // repeated rebuild() leaves no old page behind.
    scroll->setWidget(m_page);
    const QSize window = this->window() ? this->window()->size() : size();
    // Margins follow the whole window, not this pane: a window of 1280 by 800 gives 128 at the
    // sides and 80 on top, even when the pane is much narrower.
    m_page->layout()->setContentsMargins(window.width() / 10, window.height() / 10, window.width() / 10, 0);
}

void InfoDesktopDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The window may not have had its final size when the page was built, so the margins are
    // worked out again here without rebuilding the tables.
    if (m_page) {
        const QSize window = this->window() ? this->window()->size() : event->size();
        m_page->layout()->setContentsMargins(window.width() / 10, window.height() / 10, window.width() / 10, 0);
    }
}

InfoDesktopScreen::InfoDesktopScreen(std::function<void()> back, QWidget* parent)
    : QWidget(parent), m_onBack(back)
{
    setObjectName(QStringLiteral("infoDesktopScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The order is fixed: buildMobile() lays out the buttons made here, the back button used below
    // comes from buildDesktop(), and applyLayout() needs both layouts.
    initializeButtons();
    buildDesktop();
    buildMobile();
    outer->addWidget(m_desktop);
    outer->addWidget(m_mobileView);
    if (back) {
        connect(m_back, &QToolButton::clicked, this, [back] { back(); });
    }
    // Without a back action the button is hidden and left unconnected, so it never calls an empty
    // function.
    m_back->setVisible(bool(back));
    applyLayout();
}

void InfoDesktopScreen::initializeButtons()
{
    const AppLocalizations texts;
    auto* companyInfo = new DefaultSettingsButton(
        [this] {
            if (const auto dialogs = getIt.find<DialogService>()) {
                DialogOptions options;
                // Read at the tap, not when the button is made, so the dialog suits the size the
                // screen has by then.
                options.screenState = screenStateOf(this);
                // A new detail screen for each tap reads the stored data again, unlike the one in
                // the right pane, which reads it when this screen is built.
                dialogs->showFullscreenDialogBox(new InfoDesktopDetailScreen, AppLocalizations().companyInfo(), options);
            }
        },
        texts.companyInfo(), SettingsButtonPictures{kitIcon(KitIcon::badge, 0xFF000000), {}, {}});
    setAutomation(companyInfo, "company_info", "button", "info");
    auto* feedback = new DefaultSettingsButton(
        [this] {
            if (const auto dialogs = getIt.find<DialogService>()) {
                DialogOptions options;
                options.screenState = screenStateOf(this);
                // The close-after-send flag keeps its default of false here, so this dialog stays
                // open after a successful send.
                dialogs->showFullscreenDialogBox(new FeedBackSendScreen, AppLocalizations().feedback(), options);
            }
        },
        texts.feedback(), SettingsButtonPictures{kitIcon(KitIcon::note, 0xFF000000), {}, {}});
    setAutomation(feedback, "feedback", "button", "info");
    // The buttons have no parent yet; buildMobile() gives them one, and with it an owner.
    m_body = {companyInfo, feedback};
}

void InfoDesktopScreen::buildDesktop()
{
    const AppLocalizations texts;
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    auto* header = new QWidget(left);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 8, 8, 8);
    m_back = new QToolButton(header);
    m_back->setIcon(kitIcon(KitIcon::arrowBack, 0xFF000000));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(48, 48);
    m_back->setAutoRaise(true);
    setAutomation(m_back, "back_button", "button", "info");
    m_back->setToolTip(QStringLiteral("Буцах"));
    headerRow->addWidget(m_back);
    m_title = new QLabel(texts.menuInfo(), header);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(kTitlePixelSize);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    setAutomation(m_title, "title", "text", "info");
    // Narrower panes set it smaller, its longest word whole on its line.
    keepTextFitted(m_title, kTitlePixelSize, 14);
    headerRow->addWidget(m_title, 1);
    auto* balance = new QWidget(header);
    balance->setObjectName(QStringLiteral("infoTitleBalance"));
    // As wide as the back button at the other end, which keeps the title centred in the header
    // while that button shows.
    balance->setFixedWidth(48);
    headerRow->addWidget(balance);
    leftColumn->addWidget(header);

    auto* entry = new QPushButton(texts.companyInfo(), left);
    entry->setObjectName(QStringLiteral("infoEntry"));
    entry->setFlat(true);
    entry->setFixedHeight(75);
    entry->setCursor(Qt::PointingHandCursor);
    // The argument is the entry's position in m_entries; a further entry must be connected with
    // its own index and added to the list in the same order.
    connect(entry, &QPushButton::clicked, this, [this] { select(0); });
    m_entries = {entry};
    leftColumn->addWidget(entry);
    leftColumn->addStretch(1);

    auto* right = new QWidget;
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    m_contentTitle = new QLabel(texts.companyInfo(), right);
    m_contentTitle->setAlignment(Qt::AlignCenter);
    m_contentTitle->setFont(titleFont);
    m_contentTitle->setMinimumHeight(64);
    m_contentTitle->setStyleSheet(QStringLiteral("QLabel { border-bottom: 1px solid #BDBDBD; }"));
    setAutomation(m_contentTitle, "content_title", "text", "info");
    rightColumn->addWidget(m_contentTitle);
    rightColumn->addWidget(new InfoDesktopDetailScreen(right), 1);

    m_desktop = new SplitScreenWrapper(left, right, 1, 3, this);
    m_desktop->setObjectName(QStringLiteral("infoDesktopLayout"));
    // Gives the entry its first style and sets the pane's title, so it has to follow the creation
    // of both.
    refreshEntries();
}

void InfoDesktopScreen::buildMobile()
{
    m_mobileView = new QWidget(this);
    m_mobileView->setObjectName(QStringLiteral("infoMobileLayout"));
    auto* column = new QVBoxLayout(m_mobileView);
    auto* title = titleLabel(AppLocalizations().account(), 22, m_mobileView);
    setAutomation(title, "title", "text", "info");
    column->addWidget(title);
    for (DefaultSettingsButton* button : m_body) {
        button->setParent(m_mobileView);
        column->addWidget(button);
        column->addSpacing(2);
    }
    column->addStretch(1);
}

void InfoDesktopScreen::select(int index)
{
    m_selected = index;
    refreshEntries();
}

void InfoDesktopScreen::refreshEntries()
{
    for (int i = 0; i < m_entries.size(); ++i) {
        // Each entry is restyled on each call, so the previously selected one loses its highlight
        // without being remembered.
        const bool selected = i == m_selected;
        m_entries[i]->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: #E3F2FD; color: #2196F3; font-weight: bold; font-size: 16px;"
                                      " border: none; text-align: left; padding-left: 24px; }")
                     : QStringLiteral("QPushButton { background: transparent; color: black; font-weight: normal;"
                                      " font-size: 16px; border: none; text-align: left; padding-left: 24px; }"));
    }
    // An index past the end falls back to the first entry's title: with one entry, select(3)
    // highlights nothing but still titles the pane with entry 0.
    const int shown = m_selected < m_entries.size() ? m_selected : 0;
    if (m_contentTitle && !m_entries.isEmpty())
        m_contentTitle->setText(m_entries[shown]->text());
}

void InfoDesktopScreen::applyLayout()
{
    // The state is stored once and drives both visibilities in opposite directions, so the two
    // layouts never show together.
    m_mobile = screenStateOf(this) == ScreenState::mobile;
    m_desktop->setVisible(!m_mobile);
    m_mobileView->setVisible(m_mobile);
}

void InfoDesktopScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void InfoDesktopScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The state found in the constructor may be out of date by the time the screen appears in its
    // window, so the layout is chosen again on show.
    applyLayout();
}

} // namespace zarv
