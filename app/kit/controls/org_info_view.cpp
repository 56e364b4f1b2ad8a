/*
 * Builds a scrollable panel with a two-row table and four buttons, in one of two looks chosen by
 * the layout. The close button acts on the panel's own dialog, while the others go through the
 * caller's actions, and an action left unset makes its button do nothing. Disconnecting is
 * asynchronous: a coroutine awaits the caller's task, logs a failure and then closes the dialog if
 * the panel still exists.
 */
#include "kit/controls/org_info_view.h"

#include "foundation/log/log_service.h"
#include "kit/basics/kit_text.h"
#include "kit/dialogs/dialog_frame.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace zarv {

namespace {

constexpr QRgb kCompactBackground = 0xFF1D2939;

// Text size and ARGB colours shared by both table rows.
struct Look {
    double size;
    QRgb label;
    QRgb value;
};

Look lookOf(OrgInfoLayout layout)
{
    // The leading byte is the alpha: 0xB3 is 179, and 179 / 255 gives the 70 %; 0x8A is 138, which
    // gives the 54 %.
    if (layout == OrgInfoLayout::compact)
        return {14, 0xB3FFFFFF, 0xFFFFFFFF}; // white at 70 % and white
    return {16, 0x8A000000, 0xDE000000};     // black at 54 % and 87 %
}

QPushButton* panelButton(QWidget* parent, const QString& label, QirButtonStyle style, const char* name)
{
    QPushButton* button = dialogButton(label, style, 50, parent);
    // The id is built from the fixed name, not from the label, so it stays the same when the
    // displayed text changes.
    AutomationHelper::withAutomationId(
        button, AutomationHelper::generateAutomationId(QLatin1String(name), QStringLiteral("button"), QStringLiteral("org_info")));
    return button;
}

// Both parameters are taken by value because the coroutine keeps them across its suspension. The
// panel, and m_actions with it, may be deleted during the wait, while the copied function and
// whatever it captured must live until the task ends.
QCoro::Task<> runDisconnect(QPointer<QWidget> panel, std::function<QCoro::Task<>(QWidget*)> disconnect)
{
    // Covers both the call that creates the task and the wait for it. The caller drops this
    // coroutine's own task, so an exception that escaped from here would reach nobody.
    try {
        QCoro::Task<> running = disconnect(panel);
        co_await running;
    } catch (const std::exception& e) {
        logError(QStringLiteral("[OrgInfoView] disconnect failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logError(QStringLiteral("[OrgInfoView] disconnect failed"));
    }
    // Reached after success and failure alike; the pointer is null when the panel was deleted
    // during the wait.
    if (panel)
        closeDialog(panel);
}

} // namespace

OrgInfoView::OrgInfoView(const QString& accountNo, const QString& registerNo, const QString& companyBrc,
                         OrgInfoLayout layout, DialogService& dialogs, OrgInfoActions actions, QWidget* parent)
    : QWidget(parent), m_companyBrc(companyBrc), m_layout(layout), m_dialogs(dialogs), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("orgInfoView"));
    const AppLocalizations texts;
    const Look look = lookOf(layout);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width and grows beyond its height only when the content
    // needs more room, which is when the vertical bar appears.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("orgInfoBody"));
    // The id selector limits the background to the body; a plain QWidget rule would also match the
    // labels and buttons inside it.
    if (layout == OrgInfoLayout::compact)
        body->setStyleSheet(QStringLiteral("QWidget#orgInfoBody { background: %1; border-radius: 8px; }")
                                .arg(cssColour(kCompactBackground)));
    else
        body->setStyleSheet(QStringLiteral("QWidget#orgInfoBody { background: transparent; }"));
    scroll->setWidget(body);
    // Keeps the viewport from filling its own colour behind the body.
    scroll->viewport()->setAutoFillBackground(false);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(scroll);

    auto* column = new QVBoxLayout(body);
    const int inset = layout == OrgInfoLayout::compact ? 16 : 0;
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(0);

    // The table: label left, value right-aligned, columns 2 : 3, a line between rows.
    auto* table = new QGridLayout;
    table->setContentsMargins(0, 0, 0, 0);
    table->setHorizontalSpacing(12);
    table->setVerticalSpacing(10);
    table->setColumnStretch(0, 2);
    table->setColumnStretch(1, 3);
    const std::pair<QString, QString> rows[] = {{texts.accountNo(), accountNo}, {texts.registerNo(), registerNo}};
    int line = 0;
    int index = 0;
    for (const auto& [labelText, valueText] : rows) {
        if (index > 0) {
            auto* divider = new QFrame(body);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(withOpacity(look.label, 0.3))));
            table->addWidget(divider, line++, 0, 1, 2);
        }
        auto* label = new QLabel(labelText, body);
        label->setObjectName(QStringLiteral("orgInfoLabel_%1").arg(index + 1));
        setTextLook(label, look.size, FontWeight::w600, look.label);
        auto* value = new QLabel(valueText, body);
        value->setObjectName(QStringLiteral("orgInfoValue_%1").arg(index + 1));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextLook(value, look.size, FontWeight::w400, look.value);
        table->addWidget(label, line, 0);
        table->addWidget(value, line, 1);
        ++line;
        ++index;
    }
    column->addLayout(table);
    column->addSpacing(32);

    QPushButton* disconnect = panelButton(body, texts.disconnectPos(), QirButtonStyle::second, "disconnect_pos");
    QPushButton* feedback = panelButton(body, texts.feedback(), QirButtonStyle::second, "feedback");
    QPushButton* sendLog = panelButton(body, texts.sendLogFile(), QirButtonStyle::second, "send_log_file");
    QPushButton* close = panelButton(body, texts.close(), QirButtonStyle::main, "close");
    column->addWidget(disconnect);
    column->addSpacing(12);
    column->addWidget(feedback);
    column->addSpacing(12);
    column->addWidget(sendLog);
    column->addSpacing(56);
    column->addWidget(close);
    // Takes up the spare height of a tall dialog, so the table and buttons stay together at the
    // top.
    column->addStretch(1);

    connect(disconnect, &QPushButton::clicked, this, [this] { disconnectPos(); });
    connect(feedback, &QPushButton::clicked, this, [this] { handleFeedbackNavigation(); });
    connect(sendLog, &QPushButton::clicked, this, [this] {
        // The branch code is passed on unchecked by the panel, so an empty one reaches the action
        // too.
        if (m_actions.shareLogFile)
            m_actions.shareLogFile(m_companyBrc);
    });
    connect(close, &QPushButton::clicked, this, [this] { closeDialog(this); });
}

void OrgInfoView::disconnectPos()
{
    if (!m_actions.disconnectPos)
        return;
    // The returned task is dropped on purpose: a QCoro task starts running when it is called, and
    // destroying its handle does not cancel it. The click handler returns at the first suspension
    // and the rest runs later from the event loop.
    runDisconnect(QPointer<QWidget>(this), m_actions.disconnectPos);
}

void OrgInfoView::handleFeedbackNavigation()
{
    if (m_layout == OrgInfoLayout::compact || !m_actions.feedbackScreen)
        return;
    // `false` asks the form not to close its dialog after sending.
    m_dialogs.showDialogBox(m_actions.feedbackScreen(false), AppLocalizations().feedback());
}

} // namespace zarv
