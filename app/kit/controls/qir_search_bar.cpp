/*
 * Keeps a line edit and a text controller in step and paints the rounded box around them. Typing
 * goes from the edit to the controller, whose changed signal comes back through follow(), which
 * also shows or hides the clear button; a text set by the program or the clear button enters at
 * the controller and takes the same way back. One connection is held at a time, to the controller
 * in use, and it moves when new settings name another.
 */
#include "kit/controls/qir_search_bar.h"

#include "kit/basics/kit_icons.h"
#include "kit/controls/text_controller.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace zarv {

namespace {

// Side of the square slots of the search icon and the clear button; the box is at least 4 higher,
// 46.
constexpr int kSlot = 42;

QRgb typedTextColour()
{
    // A theme colour with alpha 0 would leave the typed text invisible, so black87 stands in for
    // it.
    const QRgb colour = currentTheme().textTheme.bodyMedium.color;
    return qAlpha(colour) ? colour : MaterialColors::black87;
}

} // namespace

QirSearchBar::QirSearchBar(QirSearchBarSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_internalController(new TextController(QString(), this))
{
    setObjectName(QStringLiteral("qirSearchBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    QLabel* icon = kitIconLabel(KitIcon::search, MaterialColors::greyShade600, 20, this);
    icon->setObjectName(QStringLiteral("qirSearchIcon"));
    icon->setFixedSize(kSlot, kSlot);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    m_edit = new QLineEdit(this);
    AutomationHelper::withAutomationId(
        m_edit, AutomationHelper::generateAutomationId(QStringLiteral("search_input"), QStringLiteral("input"),
                                                       QStringLiteral("qir_search_bar")));
    m_edit->setFrame(false);
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    // textEdited fires for the user's edits but not for setText(), so texts written by follow() do
    // not loop back here or reach onChanged. The controller is set first, so the callback already
    // finds the new text there.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        effectiveController().setText(text);
        if (m_settings.onChanged)
            m_settings.onChanged(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, m_edit, [this] { m_edit->clearFocus(); });

    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("qirSearchClear"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setIcon(kitIcon(KitIcon::close, MaterialColors::greyShade600));
    m_clear->setIconSize(QSize(18, 18));
    m_clear->setAutoRaise(true);
    m_clear->setFixedSize(kSlot, kSlot);
    m_clear->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // Clears the controller, not the edit: follow() then empties the edit and hides this
        // button.
        effectiveController().clear();
        if (m_settings.onClear)
            m_settings.onClear();
    });

    setMinimumHeight(kSlot + 4);
    applyLook();
    listenTo(effectiveController());
}

QirSearchBar::~QirSearchBar()
{
    // The parent's controller can outlive the box, so the link is cut before the members follow()
    // uses are destroyed.
    disconnect(m_listening);
}

void QirSearchBar::setSettings(QirSearchBarSettings settings)
{
    m_settings = std::move(settings);
    applyLook();
    // Compared after the new settings are stored, because effectiveController() reads them. An
    // unchanged controller keeps its single connection. m_listened turns null when its controller
    // is destroyed, so a new one at the same address is still followed.
    if (&effectiveController() != m_listened.data())
        listenTo(effectiveController());
    update();
}

TextController& QirSearchBar::effectiveController() const
{
    // The parent's controller is a raw pointer used on every edit, so it must live as long as the
    // settings name it.
    return m_settings.controller ? *m_settings.controller : *m_internalController;
}

void QirSearchBar::listenTo(TextController& controller)
{
    disconnect(m_listening);
    m_listened = &controller;
    m_listening = connect(&controller, &TextController::changed, this, [this](const QString& text) { follow(text); });
    // Takes over the text the controller already holds, as changed reports only later edits.
    follow(controller.text());
}

void QirSearchBar::follow(const QString& text)
{
    // During typing the texts are already equal; writing the text again would move the cursor to
    // the end.
    if (m_edit->text() != text)
        m_edit->setText(text);
    m_clear->setVisible(showsClearButton());
}

bool QirSearchBar::showsClearButton() const
{
    return !effectiveController().text().trimmed().isEmpty();
}

void QirSearchBar::applyLook()
{
    // The theme's text colour is read only here, at construction and on new settings, while
    // paintEvent() reads the border colour at each paint.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px;"
                                         " font-size: 14px; font-weight: 500; color: %1; }")
                              .arg(cssColour(typedTextColour())));
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::PlaceholderText,
                     QColor::fromRgba(m_settings.hintColor.value_or(MaterialColors::greyShade500)));
    m_edit->setPalette(palette);
    m_edit->setPlaceholderText(m_settings.hintText);
}

void QirSearchBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    const double width = focused ? 1.4 : 1.0;
    const QRgb colour = focused ? withOpacity(currentTheme().colorScheme.primary, 0.55) : MaterialColors::greyShade300;
    // The pen is centred on the path, so the box shrinks by half its width: at 1.4, 0.7 on each
    // side keeps the whole stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(box, m_settings.borderRadius, m_settings.borderRadius);
    p.fillPath(path, QColor::fromRgba(m_settings.fillColor));
    p.setPen(QPen(QColor::fromRgba(colour), width));
    p.drawPath(path);
}

bool QirSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    // The edit takes the focus but this widget draws the border, so it has to be repainted on both
    // changes.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

} // namespace zarv
