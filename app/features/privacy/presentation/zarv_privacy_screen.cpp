/*
 * Shows a contract or terms document, takes the cashier's acceptance and sends it. The screen
 * fetches its document when first shown, and refresh derives the visible page, the tick box and
 * the button from the members after each change. showDueDocuments opens such screens as dialogs
 * and learns the outcome through a PrivacySubmission shared with each: submit stores the running
 * request there before it closes the dialog. Opened as a route, the screen has no submission and
 * nobody waits for the answer.
 */
#include "features/privacy/presentation/zarv_privacy_screen.h"

#include "backend/domain/contract_confirm_service.h"
#include "backend/domain/pos_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "kit/navigation/root_navigator.h"
#include "kit/navigation/screen_registry.h"
#include "kit/navigation/unbuilt_screen.h"
#include "kit/navigation/zarv_router.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <vector>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

constexpr QRgb kNearBlack = 0xDD000000;
constexpr QRgb kDarkBar = 0xFF212121;
constexpr int kMobileBarHeight = 56;
constexpr int kButtonHeight = 50;
constexpr int kDocumentMinHeight = 320;

// Goes through UTF-8, the encoding the JSON library expects in its strings, so Cyrillic names
// survive.
Json text(const QString& value)
{
    return value.toStdString();
}

/// An open-kind field of the POS information, or null when it holds nothing (null or "").
Json valueOrNull(const Value& value)
{
    if (value.isNull() || (value.kind() == ValueKind::text && value.toText().isEmpty()))
        return nullptr;
    return value.toJson();
}

QString automationId(const QString& element, const QString& kind)
{
    return AutomationHelper::generateAutomationId(element, kind, QStringLiteral("privacy"));
}

// An already finished task, so that the caller can await it in the same way as a real fetch.
QCoro::Task<ContractDocument> noDocument()
{
    co_return ContractDocument{};
}

/// The fetch of the document kind; no document without a contract service.
QCoro::Task<ContractDocument> fetchDocument(const std::shared_ptr<ContractConfirmService>& contracts, bool contract)
{
    if (!contracts)
        return noDocument();
    if (contract)
        return contracts->getContract();
    return contracts->getTerms();
}

/// A document that the stored POS information says is not yet confirmed.
struct DueDocument {
    QString kind;
    QString title;
};

// The contract comes before the terms. Either, both or neither can be due, and the list is empty
// once both are confirmed.
std::vector<DueDocument> dueDocuments(const InfoModel& info)
{
    const AppLocalizations texts;
    std::vector<DueDocument> due;
    if (!info.isContractConfirmed)
        due.push_back({QString(ZarvPrivacyScreen::kContract), texts.contract()});
    if (!info.isTermConfirmed)
        due.push_back({QString(ZarvPrivacyScreen::kTerms), texts.termsOfService()});
    return due;
}

/// One due document's dialog while the cashier reads it.
struct OpenDocument {
    // Shared with the screen, so the request can still be read after the dialog has closed and its
    // screen is gone.
    std::shared_ptr<PrivacySubmission> submission;
    QCoro::Task<std::optional<QVariant>> closing;
};

// Opens the dialog without waiting for it. The screen is created without a parent and handed to
// the dialog service, while the returned task tells when it closes.
OpenDocument openDocument(DialogService& dialogs, const DueDocument& due)
{
    auto submission = std::make_shared<PrivacySubmission>();
    auto* screen = new ZarvPrivacyScreen(ZarvPrivacyExtra{QString(), due.kind, QString()}, nullptr, submission);
    return OpenDocument{submission, dialogs.showDialogBox(screen, due.title)};
}

} // namespace

InertTextBrowser::InertTextBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // Turns off following links inside the view as well as opening them outside, so a click cannot
    // replace the document being accepted. The text can still be selected and copied.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

// Returns nothing for images, style sheets and other resources the HTML names, so the base class
// does not look for them. The document is shown from its own text alone.
QVariant InertTextBrowser::loadResource(int, const QUrl&)
{
    return QVariant();
}

QString ZarvPrivacyScreen::contractConfirmationText()
{
    return QStringLiteral("ЗАРВ систем гэрээний нөхцөлийг зөвшөөрч байна");
}

QString ZarvPrivacyScreen::termsConfirmationText()
{
    return QStringLiteral("ЗАРВ систем үйлчилгээний нөхцөлийг зөвшөөрч байна");
}

QString ZarvPrivacyScreen::noDocumentText()
{
    return QStringLiteral("Мэдээлэл олдсонгүй");
}

// Builds the fixed parts of the screen: the bar, the document area, the tick row and the button.
// Nothing is fetched here; that waits for the first showEvent. A service passed in goes through
// getIt.require, which settles what is used when none is given.
ZarvPrivacyScreen::ZarvPrivacyScreen(ZarvPrivacyExtra extra, QWidget* parent,
                                     std::shared_ptr<PrivacySubmission> submission,
                                     std::shared_ptr<ContractConfirmService> contracts, std::shared_ptr<PosService> pos)
    : QWidget(parent)
    , m_extra(std::move(extra))
    , m_submission(std::move(submission))
    , m_contracts(getIt.require<ContractConfirmService>(std::move(contracts)))
    , m_pos(getIt.require<PosService>(std::move(pos)))
{
    setObjectName(QStringLiteral("ZarvPrivacyScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("privacyTopBar"));
    m_topBar->setAttribute(Qt::WA_StyledBackground);
    m_topBar->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(kDarkBar)));
    m_topBar->setFixedHeight(kMobileBarHeight);
    // Hidden until applyScreenClass finds a mobile layout.
    m_topBar->hide();
    column->addWidget(m_topBar);

    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 8);
    bodyColumn->setSpacing(8);

    // Holds three pages, the spinner, the document and the no-document text; refresh picks the one
    // to show.
    m_documentBox = new QStackedWidget(body);
    m_documentBox->setObjectName(QStringLiteral("privacyDocumentBox"));
    m_documentBox->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so that the pages inside do not take on the tinted,
    // rounded background.
    m_documentBox->setStyleSheet(QStringLiteral("QStackedWidget#privacyDocumentBox { background: %1; border-radius: 10px; }")
                                     .arg(cssColour(withOpacity(currentTheme().colorScheme.secondary, 0.15))));
    m_documentBox->setMinimumHeight(kDocumentMinHeight);

    m_spinnerPage = new QWidget(m_documentBox);
    auto* spinnerRow = new QHBoxLayout(m_spinnerPage);
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(new BusySpinner(SpinnerKind::circular, currentTheme().primaryColor, 36, m_spinnerPage));
    spinnerRow->addStretch(1);
    m_documentBox->addWidget(m_spinnerPage);

    m_browser = new InertTextBrowser(m_documentBox);
    m_browser->setObjectName(QStringLiteral("privacyDocument"));
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; padding: 12px; }"));
    m_documentBox->addWidget(m_browser);

    m_empty = new QLabel(noDocumentText(), m_documentBox);
    m_empty->setObjectName(QStringLiteral("privacyNoDocument"));
    m_empty->setAlignment(Qt::AlignCenter);
    setTextLook(m_empty, 16, FontWeight::w400, kNearBlack);
    m_documentBox->addWidget(m_empty);
    bodyColumn->addWidget(m_documentBox, 1);

    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(cssColour(currentTheme().dividerColor)));
    bodyColumn->addWidget(divider);

    auto* checkRow = new QHBoxLayout;
    checkRow->setSpacing(8);
    // A tick box without a definite value counts as not accepted.
    m_checkBox = new DefaultCheckBox(false, [this](std::optional<bool> value) { setAccepted(value.value_or(false)); }, body);
    AutomationHelper::withAutomationId(m_checkBox, automationId(QStringLiteral("accept"), QStringLiteral("checkbox")));
    m_checkLabel = new QLabel(confirmationText(), body);
    m_checkLabel->setObjectName(QStringLiteral("privacyCheckLabel"));
    m_checkLabel->setWordWrap(true);
    m_checkLabel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter watches it and lets a click on the text toggle
    // the box.
    m_checkLabel->installEventFilter(this);
    setTextLook(m_checkLabel, 14, FontWeight::w500, kNearBlack);
    checkRow->addWidget(m_checkBox, 0, Qt::AlignVCenter);
    checkRow->addWidget(m_checkLabel, 1);
    bodyColumn->addLayout(checkRow);
    column->addWidget(body, 1);

    auto* bottom = new QWidget(this);
    auto* bottomRow = new QVBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 8, 16, 16);
    m_confirm = new QirDynamicButton(QirDynamicButtonSettings{}, bottom);
    AutomationHelper::withAutomationId(m_confirm, automationId(QStringLiteral("confirm"), QStringLiteral("button")));
    bottomRow->addWidget(m_confirm);
    column->addWidget(bottom);

    // Gives the button its label and style, which were left at empty settings above, and selects
    // the first page.
    refresh();
}

ZarvPrivacyScreen::~ZarvPrivacyScreen() = default;

void ZarvPrivacyScreen::registerScreens()
{
    ScreenRegistry::registerRouteScreen(ZarvRoutes::privacy, [](ProviderScope&, const QVariant& arguments, QWidget* parent) -> QWidget* {
        // The arguments arrive as an untyped variant. Another type is logged and gets an empty
        // text screen, because value() would quietly turn it into a default document request.
        if (arguments.metaType() != QMetaType::fromType<ZarvPrivacyExtra>()) {
            logError(QStringLiteral("[ZarvPrivacyScreen] the privacy route needs a ZarvPrivacyExtra argument"));
            return centredTextScreen(QString(), parent);
        }
        return new ZarvPrivacyScreen(arguments.value<ZarvPrivacyExtra>(), parent);
    });
}

// Gives true when nothing is left to accept, including when no POS information is stored, and
// false when a document was closed unconfirmed or its request failed.
QCoro::Task<bool> ZarvPrivacyScreen::showDueDocuments()
{
    std::optional<InfoModel> info;
    if (const auto pos = getIt.find<PosService>())
        info = pos->posInfo();
    if (!info)
        co_return true;
    const std::vector<DueDocument> due = dueDocuments(*info);
    if (due.empty())
        co_return true;
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        logError(QStringLiteral("[ZarvPrivacyScreen] no dialog service: the due documents are not shown"));
        co_return false;
    }
    std::vector<OpenDocument> open;
    // The dialogs are opened before any is waited for, so with two due documents both are open
    // together. The cashier may close them in either order, since awaiting a finished task returns
    // at once.
    for (const DueDocument& document : due)
        open.push_back(openDocument(*dialogs, document));

    bool allAccepted = true;
    for (OpenDocument& document : open) {
        co_await document.closing;
        // submit fills this in before it closes the dialog, so an empty value here means the
        // document was closed without an acceptance being sent. The loop goes on, because the
        // other dialogs still have to be waited for.
        if (!document.submission->sending) {
            allAccepted = false;
            continue;
        }
        // Awaited even after an earlier refusal, so the function does not return while a request
        // is still running.
        const bool accepted = co_await *document.submission->sending;
        allAccepted = allAccepted && accepted;
    }
    co_return allAccepted;
}

// Builds {"hdr": {...}}, with the keys in the order they are set, since the JSON type is ordered.
// Missing values differ by field: an absent document id and empty phone or email become null,
// while absent owner names become "".
Json ZarvPrivacyScreen::acceptanceBody(const InfoModel& info, const std::optional<QString>& documentId,
                                       const QString& documentKind)
{
    Json hdr = Json::object();
    hdr["register_no"] = text(info.companyTaxpayerNo);
    hdr["document"] = documentId ? text(*documentId) : Json(nullptr);
    hdr["name"] = text(info.companyName);
    hdr["document_type"] = text(documentKind);
    hdr["phone"] = valueOrNull(info.phone);
    hdr["email"] = valueOrNull(info.email);
    hdr["first_name"] = text(info.companyOwnerFirstName.value_or(QString()));
    hdr["last_name"] = text(info.companyOwnerLastName.value_or(QString()));
    hdr["address"] = text(info.address);
    Json body = Json::object();
    body["hdr"] = std::move(hdr);
    return body;
}

bool ZarvPrivacyScreen::isContract() const
{
    // Any other kind, an unknown one included, is treated as the terms of service, both for the
    // fetch and for the confirmation text.
    return m_extra.documentKind == kContract;
}

QString ZarvPrivacyScreen::confirmationText() const
{
    return isContract() ? contractConfirmationText() : termsConfirmationText();
}

bool ZarvPrivacyScreen::hasDocument() const
{
    // An answer holding only whitespace counts as no document, so there is nothing to accept.
    return !m_loading && m_html && !m_html->trimmed().isEmpty();
}

bool ZarvPrivacyScreen::canSubmit() const
{
    // Accepted, loaded and not yet sent. submit checks this again itself, so the rule does not
    // rest on the button's look alone.
    return m_accepted && hasDocument() && !m_submitted;
}

void ZarvPrivacyScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Applied on each show, as the window may have changed between mobile and desktop size while
    // hidden. The fetch below runs once.
    applyScreenClass();
    if (m_started)
        return;
    m_started = true;
    QCoro::Task<> loading = loadContractHtml();
    Q_UNUSED(loading); // runs on; the screen follows it through its own state
}

bool ZarvPrivacyScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Swallowing the release keeps the label from handling it too. It sets the same state as the
    // tick box, and refresh brings the box in line.
    if (watched == m_checkLabel && event->type() == QEvent::MouseButtonRelease) {
        setAccepted(!m_accepted);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Clears the old document, shows the spinner, waits for the answer and shows what came. The id is
// kept beside the text because submit sends it with the acceptance.
QCoro::Task<> ZarvPrivacyScreen::loadContractHtml()
{
    m_html.reset();
    m_documentId.reset();
    m_loading = true;
    m_browser->clear();
    refresh();

    // The screen can be destroyed during the wait. The guarded pointer then becomes null, and no
    // member may be touched after the co_await until it has been checked.
    QPointer<ZarvPrivacyScreen> self(this);
    // A local copy keeps the service alive for the fetch, even when the screen's own pointer is
    // gone.
    const std::shared_ptr<ContractConfirmService> contracts = m_contracts;
    auto fetching = fetchDocument(contracts, isContract());
    const ContractDocument document = co_await fetching;
    if (!self)
        co_return; // closed meanwhile: the answer is dropped
    if (document.html)
        m_html = document.html;
    if (document.documentId)
        m_documentId = document.documentId;
    // Cleared before refresh, since hasDocument stays false while loading and the button would
    // remain disabled.
    m_loading = false;
    if (m_html && !m_html->trimmed().isEmpty())
        m_browser->setHtml(*m_html);
    refresh();
    // Emitted last, so listeners find the page and the button already up to date. It is sent for
    // an empty answer too.
    Q_EMIT documentLoaded();
}

void ZarvPrivacyScreen::setAccepted(bool accepted)
{
    m_accepted = accepted;
    refresh();
}

// Sends the acceptance and leaves without waiting for the reply. The request has to be stored in
// the submission before the dialog closes, because showDueDocuments looks for it as soon as the
// closing completes.
void ZarvPrivacyScreen::submit()
{
    if (!canSubmit())
        return;
    // Set before anything is sent, so a second tap is stopped by canSubmit. It stays set if the
    // request fails, so this screen sends one acceptance at most.
    m_submitted = true;
    // Without stored POS information the body is still built, from an empty record.
    const InfoModel info = m_pos ? m_pos->posInfo().value_or(InfoModel{}) : InfoModel{};
    Json body = acceptanceBody(info, m_documentId, m_extra.documentKind);
    if (m_contracts) {
        QCoro::Task<bool> sending = m_contracts->submitContract(std::move(body));
        if (m_submission)
            m_submission->sending.emplace(std::move(sending));
    } else {
        logError(QStringLiteral("[ZarvPrivacyScreen] no contract service: the acceptance is not sent"));
    }
    refresh();
    // Leaves by the way the screen was opened: as a dialog, as the top route, or else by hiding
    // itself. It returns straight after closing, since the screen may be on its way to
    // destruction.
    if (closeDialog(this))
        return;
    if (RootNavigator* navigator = navigatorKey(); navigator && navigator->top() == this) {
        navigator->pop();
        return;
    }
    hide();
}

void ZarvPrivacyScreen::refresh()
{
    // Text already present wins over the spinner. Once loading has ended without text, the
    // no-document page is shown.
    const bool known = m_html && !m_html->trimmed().isEmpty();
    if (m_loading && !known)
        m_documentBox->setCurrentWidget(m_spinnerPage);
    else if (known)
        m_documentBox->setCurrentWidget(m_browser);
    else
        m_documentBox->setCurrentWidget(m_empty);

    // Needed when the change came from a click on the label, which does not touch the box itself.
    m_checkBox->setValue(m_accepted);

    QirDynamicButtonSettings button;
    button.height = kButtonHeight;
    button.label = AppLocalizations().confirm();
    button.fullWidth = true;
    const bool enabled = canSubmit();
    button.buttonStyle = enabled ? QirButtonStyle::main : QirButtonStyle::second;
    // The tap handler is set only while submitting is allowed; otherwise the button gets the
    // secondary style and no action.
    if (enabled)
        button.onTap = [this] { submit(); };
    m_confirm->setSettings(std::move(button));
}

void ZarvPrivacyScreen::applyScreenClass()
{
    const bool mobile = screenStateOf(this) == ScreenState::mobile;
    m_topBar->setVisible(mobile);
    // The mobile page is dark, so that its white tick-box label reads.
    setAttribute(Qt::WA_StyledBackground, mobile);
    // Limited by object name so that the dark background does not spread to the child widgets. On
    // larger screens the empty sheet removes it again.
    setStyleSheet(mobile ? QStringLiteral("QWidget#ZarvPrivacyScreen { background: %1; }").arg(cssColour(kDarkBar)) : QString());
    setTextLook(m_checkLabel, 14, FontWeight::w500, mobile ? MaterialColors::white : kNearBlack);
}

} // namespace zarv
