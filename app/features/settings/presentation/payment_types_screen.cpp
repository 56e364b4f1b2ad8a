/*
 * Shows whether QPay is connected and lets the merchant's login be entered and sent to the
 * back-office. PaymentTypesScreen reads the stored POS information for its entry card, and a click
 * on the card opens QPayConnectScreen in a dialog. The two sides share one DialogHandler, through
 * which the form supplies the dialog's save button. That button runs save(), a coroutine that
 * validates, asks for a manager where needed, writes, and settles an unclear result by reading the
 * POS information back. The form can be destroyed at each wait, so save() checks a guarded pointer
 * before touching members again.
 */
#include "features/settings/presentation/payment_types_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "backend/network/backoffice_writes.h"
#include "backend/network/read_back_write.h"
#include "features/settings/presentation/settings_assets.h"
#include "features/settings/presentation/settings_sub_screen_wrapper.h"
#include "features/settings/presentation/settings_toast.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/l10n/app_localizations.h"
#include "kit/theme/theme_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace zarv {

namespace {

std::optional<InfoModel> qpayStoredInfo(const std::shared_ptr<PosService>& pos)
{
    return pos ? pos->posInfo() : std::nullopt;
}

/// A card that runs `onTap` when clicked.
class QPayEntryCard : public QFrame {
public:
    explicit QPayEntryCard(std::function<void()> onTap, QWidget* parent = nullptr) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // Only a left-button release inside the card counts, so pressing and then dragging off the
        // card cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

bool qpaySignedInManager()
{
    const auto users = getIt.find<UserService>();
    // A missing user service or nobody signed in counts as not being a manager, which makes save()
    // ask for approval.
    if (!users)
        return false;
    const std::optional<UserModel> user = users->currentUser();
    return user && ManagerAuthDialog::isManager(*user);
}

} // namespace

// ---- QPayConnectScreen ---------------------------------------------------------------

QString QPayConnectScreen::decodeStored(const std::optional<QString>& encoded)
{
    // Every failure in here gives an empty string: an absent value, broken Base64 or broken UTF-8.
    // Callers cannot tell these apart from a stored empty name.
    if (!encoded || encoded->isEmpty())
        return {};
    // Strict decoding is asked for because Qt's default skips characters outside the alphabet and
    // would return a wrong name. "c2hvcDE=" gives "shop1", while "c2hv!DE=" is rejected.
    const auto decoded = QByteArray::fromBase64Encoding(encoded->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder returns a lazy object, and the conversion to QString is what runs it. With auto
    // here, hasError() below would be asked before anything had been decoded.
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError())
        return {};
    return text;
}

QPayConnectScreen::QPayConnectScreen(std::shared_ptr<DialogHandler> handler, QWidget* parent)
    : QWidget(parent), m_handler(std::move(handler)), m_pos(getIt.find<PosService>()), m_api(getIt.find<ApiService>())
{
    setObjectName(QStringLiteral("qpayConnectScreen"));
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    m_form = new QWidget(this);
    auto* fields = new QVBoxLayout(m_form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(10);

    QirInputFieldSettings base;
    base.height = 50;
    base.borderType = BorderType::full;
    // The validator's result has three forms in effect: no value means valid, an empty string
    // means invalid without a message, and a text would be the message. Blanks alone are refused,
    // but the text is trimmed only for this test; save() sends it as typed.
    base.validator = [](const QString& text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return QString(); // red border, no message
        return std::nullopt;
    };
    QPointer<QPayConnectScreen> self(this);
    auto make = [&](const QString& hint, bool obscure, const char* name) {
        QirInputFieldSettings settings = base;
        settings.hint = hint;
        settings.obscureText = obscure;
        auto* field = new QirInputField(settings, m_form);
        field->setObjectName(QString::fromLatin1(name));
        QPointer<QirInputField> guard(field);
        // textEdited fires for typing and not for setText(), so filling in stored values below
        // does not validate them. Checking on each edit starts only after a first failed save has
        // set m_validateAlways.
        QObject::connect(field->lineEdit(), &QLineEdit::textEdited, field, [self, guard] {
            if (self && guard && self->m_validateAlways)
                guard->validate();
        });
        fields->addWidget(field);
        return field;
    };
    m_username = make(QStringLiteral("QPay username"), false, "qpayUsernameField");
    m_password = make(QStringLiteral("QPay password"), true, "qpayPasswordField");
    m_invoiceCode = make(QStringLiteral("QPay invoice code"), false, "qpayInvoiceCodeField");
    column->addWidget(m_form);

    QirLoadingSettings spinner;
    spinner.caption = QStringLiteral("Холболт хийж байна ...");
    m_spinner = new QirLoading(spinner, this);
    m_spinner->hide();
    column->addWidget(m_spinner);

    // Only a connected merchant is filled in. Since the password field starts empty and empty
    // fields are refused, the password has to be typed again for every save.
    if (const std::optional<InfoModel> info = qpayStoredInfo(m_pos); info && info->qpayConfigured) {
        // The stored password is never put back on screen.
        m_username->setText(decodeStored(info->qpayUsername));
        m_invoiceCode->setText(info->qpayInvoiceCode.value_or(QString()));
    }
}

void QPayConnectScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWidget* top = window()) {
        // The side margins are a tenth of the window's width, measured anew at each show: a window
        // 1200 wide gives 120 on each side.
        const int side = top->width() / 10;
        layout()->setContentsMargins(side, 0, side, 0);
    }
    // A widget can be shown several times, but the save button is handed to the dialog once.
    // Without a handler the form has no save button.
    if (m_actionsGiven || !m_handler)
        return;
    m_actionsGiven = true;
    QPointer<QPayConnectScreen> self(this);
    m_handler->change(QList<DialogAction>{DialogAction{[self] {
                                                           if (self)
                                                               startDetached(self->save(), QStringLiteral("[QPayConnect] save"));
                                                       },
                                                       AppLocalizations().buttonSave()}},
                      []() -> QCoro::Task<bool> { co_return true; });
}

void QPayConnectScreen::setBusy(bool busy)
{
    // The flag and the visible state change together here; save() sets m_busy alone when the form
    // should stay on screen.
    m_busy = busy;
    m_form->setVisible(!busy);
    m_spinner->setVisible(busy);
}

QCoro::Task<> QPayConnectScreen::save()
{
    // This stops a second save both while the manager is being asked and while the write is
    // running.
    if (m_busy)
        co_return;
    QPointer<QPayConnectScreen> self(this);
    if (!QirInputField::validateForm(m_form)) {
        m_validateAlways = true;
        co_return;
    }
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    if (!qpaySignedInManager()) {
        m_busy = true; // no second save while the manager is asked
        auto asking = showManagerAuthDialog();
        // Control leaves this function here, and the dialog may be closed meanwhile. The guard is
        // tested before m_busy is written, because that write would otherwise touch a destroyed
        // object.
        const bool approved = co_await asking;
        if (!self)
            co_return;
        m_busy = false;
        if (!approved)
            co_return;
    }
    // Tested before setBusy(true), so the form stays visible and can be used again after the
    // toast.
    if (!m_api) {
        showSettingsToast(ToastKind::error, failureMessage());
        co_return;
    }
    // The write callback below captures this object by reference. That holds because it lives in
    // the coroutine frame, which stays in place until the awaited write has finished.
    nlohmann::ordered_json merchant = {{"merchant_username", m_username->text().toStdString()},
                                       {"merchant_password", m_password->text().toStdString()},
                                       {"merchant_invoice_code", m_invoiceCode->text().toStdString()}};
    setBusy(true);
    // Copies for the read-back, which may run when the form and its fields no longer exist. The
    // password is not among the values compared.
    const std::shared_ptr<PosService> pos = m_pos;
    const std::pair<QString, QString> sent{m_username->text(), m_invoiceCode->text()};
    // No usable answer: the POS information, read again, shows whether the back-office holds
    // the merchant as sent.
    auto settling = settleWrite(
        QStringLiteral("createQPayMerchant"), [api = m_api, &merchant] { return api->createQPayMerchant(merchant); },
        [pos, sent] { return merchantHeld(pos, sent); });
    const SettledWrite settled = co_await settling;
    if (!self)
        co_return;
    setBusy(false);
    // The order of the tests matters: an unknown result comes first, then a write confirmed by the
    // read-back, then a refusal, and what is left is a plain success. After an unknown result or a
    // refusal the form stays open with its values.
    if (settled.outcome == WriteOutcome::unknown) {
        showSettingsToast(ToastKind::error, writeOutcomeNotKnownText());
        co_return;
    }
    // The read-back in merchantHeld() has already fetched the POS information, so this path closes
    // without the fetch that a plain success does below.
    if (settled.foundDone) {
        showSettingsToast(ToastKind::success, writeFoundDoneText());
        closeDialog(this);
        co_return;
    }
    if (settled.outcome == WriteOutcome::refused) {
        showSettingsToast(ToastKind::error, settled.reply.messageOr(failureMessage()));
        co_return;
    }
    // Refreshes the stored POS information so that pages built later see the new merchant. The
    // form may vanish during this wait, so the success toast is shown regardless and only the
    // closing needs the guard.
    if (pos) {
        auto fetching = pos->fetchPosInfo();
        co_await fetching;
    }
    showSettingsToast(ToastKind::success, successMessage());
    if (self)
        closeDialog(self.data());
}

QCoro::Task<std::optional<bool>> QPayConnectScreen::merchantHeld(std::shared_ptr<PosService> pos,
                                                                  std::pair<QString, QString> sent)
{
    // Three answers are possible: true when the stored merchant matches, false when it was read
    // and differs, and no value when it could not be read. A failed read must not turn into false,
    // which would claim that the write did not arrive.
    if (!pos)
        co_return std::nullopt;
    auto fetching = pos->fetchPosInfo();
    const GenericResponse fetched = co_await fetching;
    if (!fetched.success)
        co_return std::nullopt;
    const std::optional<InfoModel> info = pos->posInfo();
    if (!info)
        co_return std::nullopt;
    // The user name is stored in Base64 and the invoice code as plain text, so only the first is
    // decoded: "shop1" as sent matches a stored "c2hvcDE=".
    co_return info->qpayConfigured && decodeStored(info->qpayUsername) == sent.first
        && info->qpayInvoiceCode.value_or(QString()) == sent.second;
}

// ---- PaymentTypesScreen --------------------------------------------------------------

PaymentTypesScreen::PaymentTypesScreen(QWidget* parent) : QWidget(parent), m_pos(getIt.find<PosService>())
{
    setObjectName(QStringLiteral("paymentTypesScreen"));
    // A missing service or absent POS information is shown as not connected.
    const std::optional<InfoModel> info = qpayStoredInfo(m_pos);
    const bool connected = info && info->qpayConfigured;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new QPayEntryCard([this] { openQPayForm(); }, body);
    card->setObjectName(QStringLiteral("qpayEntry"));
    card->setStyleSheet(QStringLiteral("#qpayEntry { border: 1px solid #E0E0E0; border-radius: 10px; background: white; }"));
    m_entry = card;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto* logo = new QLabel(card);
    logo->setFixedSize(35, 35);
    logo->setStyleSheet(QStringLiteral("QLabel { border: none; }"));
    const QPixmap picture = packagedPicture(QStringLiteral("assets/images/qpay.jpg"));
    // When the packaged logo cannot be loaded, a briefcase icon takes its place, so the row keeps
    // its shape.
    if (!picture.isNull())
        logo->setPixmap(picture.scaled(35, 35, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        logo->setPixmap(kitPixmap(KitIcon::briefcase, MaterialColors::greyShade600, 28));
    row->addWidget(logo);
    m_label = new QLabel(connected ? connectedLabel() : notConnectedLabel(), card);
    m_label->setObjectName(QStringLiteral("qpayEntryLabel"));
    m_label->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; border: none; }"));
    // The Ignored policy keeps a long label from widening the row; the label takes whatever width
    // the logo and the check mark leave.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_label, 1);
    if (connected) {
        m_check = kitIconLabel(KitIcon::check, 0xFF43A047, 22, card);
        m_check->setObjectName(QStringLiteral("qpayConnectedMark"));
        m_check->setStyleSheet(QStringLiteral("QLabel { border: none; }"));
        row->addWidget(m_check);
    }
    column->addWidget(card);

    auto* frame = new SettingsSubScreenWrapper(QStringLiteral("Бусад төлбөрийн хэрэгсэл"), body, BackButton::shown, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
}

void PaymentTypesScreen::openQPayForm()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        logWarning(QStringLiteral("[PaymentTypes] no dialog service: the QPay form cannot open"));
        return;
    }
    // The options and the form must get the same handler: the form sets its save button on it, and
    // a second handler would not belong to this dialog.
    auto handler = std::make_shared<DialogHandler>();
    DialogOptions options;
    options.handler = handler;
    options.contentPadding = QMargins(0, 20, 0, 20);
    startDetached(dialogs->showDialogBox(new QPayConnectScreen(handler), QStringLiteral("Qpay холболт"), options),
                  QStringLiteral("[PaymentTypes] QPay form"));
}

} // namespace zarv
