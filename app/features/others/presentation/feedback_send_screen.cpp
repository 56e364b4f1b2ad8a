/*
 * Collects feedback, sends it through ApiService and frames the form as a page with nested
 * navigation. sendFeedback() validates and switches to the loader, then the coroutine send() waits
 * for the reply, switches back and decides between clearing the fields and keeping them. m_sending
 * ties these steps together and blocks a second send. FeedBackDesktopScreen builds a navigator in
 * its split screen, whose default route wraps the form in SplitDetailedDefaultScreen, and repaints
 * itself through MyNavigatorObserver.
 */
#include "features/others/presentation/feedback_send_screen.h"

#include "backend/network/api_service.h"
#include "backend/network/backoffice_writes.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/l10n/app_localizations.h"
#include "kit/navigation/qir_page_route.h"
#include "kit/overlay/toast_service.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr int kFormMaxWidth = 560;
constexpr QRgb kMutedText = 0xFF9E9E9E;

void toastError(const QString& message)
{
    // Without a registered ToastService the message is silently dropped; sending does not depend
    // on it.
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

void toastSuccess(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showSuccessToastMessage(message);
}

nlohmann::ordered_json feedbackBody(const QString& phone, const QString& body)
{
    // toStdString() yields UTF-8, so Cyrillic text reaches the JSON intact, and the ordered type
    // keeps phone ahead of body.
    return nlohmann::ordered_json{{"phone", phone.toStdString()}, {"body", body.toStdString()}};
}

} // namespace

FeedBackSendScreen::FeedBackSendScreen(QWidget* parent) : QWidget(parent), m_phone(new TextController(QString(), this))
{
    setObjectName(QStringLiteral("feedBackSendScreen"));
    const AppLocalizations texts;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_form = new QWidget(this);
    m_form->setMaximumWidth(kFormMaxWidth);
    auto* column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QirInputFieldSettings phone;
    phone.controller = m_phone;
    phone.prefixIcon = iconView(KitIcon::phone, 0xFF616161);
    phone.hint = texts.phoneNumber();
    phone.borderType = BorderType::full;
    phone.radius = 10;
    phone.keyboardType = KeyboardType::phone;
    // Emptiness is checked in sendFeedback(), which reports it with a toast.
    phone.required = false;
    m_phoneField = new QirInputField(phone, m_form);
    m_phoneField->setObjectName(QStringLiteral("feedbackPhone"));
    column->addWidget(m_phoneField);

    m_feedbackField = new QPlainTextEdit(m_form);
    m_feedbackField->setObjectName(QStringLiteral("feedbackText"));
    m_feedbackField->setPlaceholderText(texts.feedback());
    m_feedbackField->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #9E9E9E; border-radius: 10px;"
                                                  " padding: 8px; background: white; }"));
    // The height follows the font: a line spacing of 20 gives a minimum of 224 and a maximum of
    // 304.
    const int line = QFontMetrics(m_feedbackField->font()).lineSpacing();
    m_feedbackField->setMinimumHeight(10 * line + 24);
    m_feedbackField->setMaximumHeight(14 * line + 24);
    column->addWidget(m_feedbackField);

    QirDynamicButtonSettings send;
    send.label = texts.feedbackConfirm();
    send.buttonStyle = QirButtonStyle::main;
    send.height = 50;
    send.fullWidth = true;
    send.borderRadius = 10;
    send.onTap = [this] { sendFeedback(); };
    m_send = new QirDynamicButton(send, m_form);
    m_send->setObjectName(QStringLiteral("feedbackSend"));
    column->addWidget(m_send);

    // Shares the outer layout with the form and starts hidden; setSending() shows one of the two
    // at a time.
    m_sendingArea = new QWidget(this);
    m_sendingArea->setFixedHeight(220);
    m_sendingArea->setMaximumWidth(kFormMaxWidth);
    auto* sendingColumn = new QVBoxLayout(m_sendingArea);
    QirLoadingSettings loading;
    loading.width = 56;
    loading.height = 56;
    loading.colour = kMutedText;
    loading.caption = QStringLiteral("Санал хүсэлт илгээж байна ...");
    m_loader = new QirLoading(loading, m_sendingArea);
    sendingColumn->addWidget(m_loader, 0, Qt::AlignCenter);
    m_sendingArea->hide();

    // At the top centre, as wide as the screen allows up to the maximum.
    for (QWidget* part : {m_form, m_sendingArea}) {
        part->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout;
        // The part takes the width until its maximum stops it, and the two stretches share what is
        // left: on 1000 the form gets 560 with 220 on either side.
        row->addStretch(0);
        row->addWidget(part, 1);
        row->addStretch(0);
        outer->addLayout(row);
    }
    outer->addStretch(1);
}

FeedBackSendScreen::~FeedBackSendScreen() = default;

QString FeedBackSendScreen::missingPhoneMessage()
{
    return QStringLiteral("Эргэн холбогдох утасны дугаараа оруулна уу !!!");
}

QString FeedBackSendScreen::missingFeedbackMessage()
{
    return QStringLiteral("Санал хүсэлтээ оруулна уу !!!");
}

void FeedBackSendScreen::sendFeedback()
{
    // The hidden button already prevents a second tap, but this method is public and can be called
    // directly while a request is running.
    if (m_sending)
        return;
    // Trimming comes before the checks, so a field holding nothing but spaces counts as missing.
    // The phone is checked first, so when both are missing its message is the one shown.
    const QString phone = m_phone->text().trimmed();
    const QString body = m_feedbackField->toPlainText().trimmed();
    if (phone.isEmpty()) {
        toastError(missingPhoneMessage());
        return;
    }
    if (body.isEmpty()) {
        toastError(missingFeedbackMessage());
        return;
    }
    // Must come before send(): the coroutine runs at once up to its first suspension and, with no
    // ApiService, reaches setSending(false) before it returns. Set afterwards, the loader would
    // stay up for good.
    setSending(true);
    QCoro::Task<> sending = send(phone, body);
}

// The texts are taken by value so that the coroutine frame owns them; a reference to the caller's
// locals would dangle after the first suspension.
QCoro::Task<> FeedBackSendScreen::send(QString phone, QString body)
{
    // The form can be destroyed during the wait, so no member may be touched after it until self
    // has been checked.
    QPointer<FeedBackSendScreen> self(this);
    const std::shared_ptr<ApiService> api = getIt.find<ApiService>();
    GenericResponse response;
    if (api) {
        // The body and the task are named locals, so both live in the coroutine frame until the
        // reply is in.
        const nlohmann::ordered_json feedback = feedbackBody(phone, body);
        auto sending = api->sendFeedback(feedback);
        response = co_await sending;
    } else {
        logError(QStringLiteral("[Feedback] no ApiService is registered"));
    }
    if (!self)
        co_return;
    setSending(false);
    // A message whose reply was lost may have arrived; nothing can tell, and sent again it
    // would arrive twice: the form lets it go as if sent and says so.
    const bool notKnown = api && writeOutcome(response) == WriteOutcome::unknown;
    // notKnown also requires an api, so a missing service is not mistaken for a lost reply and the
    // typed texts stay.
    if (response.success || notKnown) {
        m_phone->clear();
        m_feedbackField->clear();
        if (notKnown) {
            logWarning(QStringLiteral("[Feedback] no answer to the feedback; it is not sent again"));
            toastError(writeNotKnowableText());
        } else {
            toastSuccess(AppLocalizations().feedbackSuccess());
        }
        // An unknown outcome closes the dialog as a success does. closeDialog() is not called
        // unless the flag is set, so the warning means the flag was set but there was no dialog to
        // close.
        if (m_closeAfterSend && !closeDialog(this))
            logWarning(QStringLiteral("[Feedback] the form was sent outside a dialog: nothing to close"));
        co_return;
    }
    // The message and its body are both optional, so each is tested before it is read.
    if (response.msg && response.msg->body && !response.msg->body->isEmpty())
        toastError(*response.msg->body);
}

// Keeps the flag and the two visibilities in step; changing m_sending elsewhere would let the
// screen and the guard in sendFeedback() disagree.
void FeedBackSendScreen::setSending(bool sending)
{
    m_sending = sending;
    m_form->setVisible(!sending);
    m_sendingArea->setVisible(sending);
}

SplitDetailedDefaultScreen::SplitDetailedDefaultScreen(const SplitDetailedScreenConfig& config, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("splitDetailedDefaultScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QLabel(config.title, this);
    m_header->setObjectName(QStringLiteral("splitDefaultHeader"));
    m_header->setAlignment(Qt::AlignCenter);
    QFont font = m_header->font();
    font.setPixelSize(24);
    m_header->setFont(font);
    m_header->setStyleSheet(QStringLiteral("QLabel { border-bottom: 1px solid #BDBDBD; }"));
    column->addWidget(m_header);
    m_form = new FeedBackSendScreen(this);
    column->addWidget(m_form, 1);
}

void SplitDetailedDefaultScreen::resizeEvent(QResizeEvent* event)
{
    // Recomputed on each resize with integer arithmetic: 1000 by 700 gives a header of 70 and side
    // margins of 140. Multiplying by 14 before dividing avoids losing the width's last two digits
    // first.
    const QSize size = event->size();
    m_header->setFixedHeight(size.height() / 10);
    const int side = size.width() * 14 / 100;
    m_form->setContentsMargins(side, 10, side, 10);
    QWidget::resizeEvent(event);
}

MyNavigatorObserver::MyNavigatorObserver(std::function<void()> callback) : m_callback(std::move(callback)) {}

void MyNavigatorObserver::didPush(QirPageRoute*, QirPageRoute*)
{
    schedule();
}

void MyNavigatorObserver::didPop(QirPageRoute*, QirPageRoute*)
{
    schedule();
}

void MyNavigatorObserver::schedule()
{
    if (!m_callback)
        return;
    // Queued behind the paint of the change, so it runs after the frame that shows it.
    QTimer::singleShot(0, [callback = m_callback] { callback(); });
}

FeedBackDesktopScreen::FeedBackDesktopScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("feedBackDesktopScreen"));
    // Built ahead of the split screen because buildNavigator() passes it on whenever content is
    // requested. It holds a QPointer since a queued callback may run after the page is gone.
    m_navigatorObserver = std::make_shared<MyNavigatorObserver>([self = QPointer<FeedBackDesktopScreen>(this)] {
        if (self)
            self->update();
    });
    SplitDetailedScreenConfig entry;
    entry.title = AppLocalizations().feedback();
    entry.screen = [] { return new FeedBackSendScreen; };
    entry.contentBuilder = [this](const SplitDetailedScreenConfig& config) { return buildNavigator(config); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_split = new SplitDetailedScreen({entry}, this);
    column->addWidget(m_split);
}

QWidget* FeedBackDesktopScreen::buildNavigator(const SplitDetailedScreenConfig& entry)
{
    // The page builders run later, on navigation, so the entry is captured by value; the parameter
    // is a reference that may not last that long. The route list is copied into the navigator's
    // factory for the same reason.
    const QirUtils::PageRoutes routes{
        {defaultRoute(), [entry](QWidget* parent) { return new SplitDetailedDefaultScreen(entry, parent); }},
        {sendRoute(), [](QWidget* parent) { return new FeedBackSendScreen(parent); }},
    };
    auto* navigator = new NestedNavigator([routes](const RouteSettings& settings) { return QirUtils::createPageRoute(settings, routes); },
                                          {m_navigatorObserver}, defaultRoute());
    navigator->setObjectName(QStringLiteral("feedbackNavigator"));
    // Kept as a QPointer because the returned widget belongs to the caller: it is null until
    // content has been built and again once that navigator is destroyed.
    m_navigator = navigator;
    return navigator;
}

} // namespace zarv
