/*
 * Builds the controls of the sign-up wizard: an input row with its text filters, a chooser row and
 * a progress strip. In the input row text travels both ways between the line edit and a controller
 * owned by the caller: a user's edit is filtered and then written to the controller, while a
 * change made elsewhere is copied into the line edit. The chooser row keeps its state in its
 * settings and derives labels and colours from them in one refresh. The progress strip is painted
 * by hand from its titles and current step.
 */
#include "features/sign_up/presentation/sign_up_controls.h"

#include "kit/basics/kit_text.h"
#include "kit/controls/text_controller.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace zarv {

namespace {

constexpr int kLabelSize = 14;
constexpr int kValueSize = 16;
constexpr int kMarkerDiameter = 36;
constexpr int kTitleGap = 10;

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setTextLook(label, kLabelSize, FontWeight::w500, MaterialColors::black87);
    return label;
}

QLabel* requiredMarkLabel(QWidget* parent)
{
    auto* mark = new QLabel(QStringLiteral("*"), parent);
    setTextLook(mark, kLabelSize, FontWeight::w700, MaterialColors::red);
    return mark;
}

/// The white (or disabled grey) box with its thin grey border, under a row's content.
void paintRowBox(QWidget* row, QRgb fill)
{
    QPainter p(row);
    p.fillRect(row->rect(), QColor::fromRgba(fill));
    p.setPen(QPen(QColor::fromRgba(MaterialColors::greyShade300), 1));
    // The 1-wide pen is centred on its path, so the rectangle is pulled in by half a unit per side
    // to keep the whole stroke inside: a row 300 wide gets a path from 0.5 to 299.5.
    p.drawRect(QRectF(row->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

Qt::InputMethodHints hintsFor(KeyboardType type)
{
    // Plain text leaves the switch and gets no hint. Hints steer on-screen keyboards but do not
    // filter hardware typing, so a row that must refuse characters still needs an input formatter.
    switch (type) {
    case KeyboardType::number: return Qt::ImhDigitsOnly;
    case KeyboardType::phone: return Qt::ImhDialableCharactersOnly;
    case KeyboardType::email: return Qt::ImhEmailCharactersOnly;
    case KeyboardType::url: return Qt::ImhUrlCharactersOnly;
    case KeyboardType::text: break;
    }
    return Qt::ImhNone;
}

} // namespace

// ---- SignUpInputField ------------------------------------------------------------------

SignUpInputField::SignUpInputField(SignUpInputFieldSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    // The row reads the controller for its whole life without owning it, so it must be set and
    // must outlive the row.
    Q_ASSERT(m_settings.controller);
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(2);
    m_label = rowLabel(m_settings.label, this);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    m_mark = requiredMarkLabel(this);
    m_mark->setVisible(m_settings.required);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->setPlaceholderText(QStringLiteral("Оруулах"));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; "
                                         "font-size: %1px; font-weight: 400; color: %2; }")
                              .arg(kValueSize)
                              .arg(cssColour(MaterialColors::black)));
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(MaterialColors::greyShade400));
    m_edit->setPalette(palette);
    m_edit->setInputMethodHints(hintsFor(m_settings.keyboardType));
    if (m_settings.maxLength)
        m_edit->setMaxLength(*m_settings.maxLength);
    m_edit->setEchoMode(m_settings.obscure ? QLineEdit::Password : QLineEdit::Normal);
    m_edit->setText(controller().text());
    row->addWidget(m_edit, 1);

    if (m_settings.trailingIcon) {
        m_trailing = new QToolButton(this);
        m_trailing->setAutoRaise(true);
        m_trailing->setIconSize(QSize(22, 22));
        m_trailing->setIcon(kitIcon(*m_settings.trailingIcon, MaterialColors::greyShade600));
        m_trailing->setCursor(Qt::PointingHandCursor);
        m_trailing->setFocusPolicy(Qt::NoFocus);
        connect(m_trailing, &QToolButton::clicked, this, [this] {
            if (m_settings.onTrailingTap)
                m_settings.onTrailingTap();
        });
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
    setFocusProxy(m_edit);

    // textEdited fires for user input only, not for setText(), so the setText() calls in
    // onUserEdit() and onControllerChanged() cannot start another round of filtering.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& edited) { onUserEdit(edited); });
    connect(m_settings.controller, &TextController::changed, this, [this](const QString& text) { onControllerChanged(text); });
}

void SignUpInputField::setObscure(bool obscure)
{
    m_settings.obscure = obscure;
    m_edit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void SignUpInputField::setTrailingIcon(KitIcon icon)
{
    m_settings.trailingIcon = icon;
    // The button is created in the constructor only when an icon was given; without it the new
    // icon is just stored.
    if (m_trailing)
        m_trailing->setIcon(kitIcon(icon, MaterialColors::greyShade600));
}

// Filters the edit, corrects the line edit if the result differs, and passes on only a real
// change. With digitsOnly() and "12" in the controller, typing "a" gives "12a", which filters back
// to "12": the line edit is restored, and controller, onChanged and validator are left alone.
void SignUpInputField::onUserEdit(const QString& edited)
{
    // The controller is written only further down, so here it still holds the text from before the
    // edit, the fallback for a refused one.
    const QString before = controller().text();
    QString kept = edited;
    for (const InputFormatter& formatter : m_settings.inputFormatters)
        if (formatter)
            kept = formatter(before, kept);
    // The line edit caps typed text itself, but a formatter can lengthen it. Too long a result
    // drops the whole edit instead of being cut.
    if (m_settings.maxLength && kept.size() > *m_settings.maxLength)
        kept = before;
    if (kept != edited) {
        const bool rejected = kept == before;
        // Taken before setText() moves the caret to the end. When "1a2" is refused back to "12",
        // the caret stood at 2, one character goes, and it returns to 1.
        const int cursor = m_edit->cursorPosition();
        m_edit->setText(kept);
        // A refused keystroke leaves the caret where it was; a reformatted text puts it last.
        if (rejected)
            m_edit->setCursorPosition(std::clamp(cursor - int(edited.size() - kept.size()), 0, int(kept.size())));
        else
            m_edit->setCursorPosition(int(kept.size()));
    }
    if (kept == before)
        return;
    // While the flag is set, onControllerChanged() ignores the controller's report of this very
    // write.
    m_writing = true;
    controller().setText(kept);
    m_writing = false;
    if (m_settings.onChanged)
        m_settings.onChanged(kept);
    // The validator gets the controller's text, not kept, so it judges whatever stands there after
    // onChanged has run.
    if (m_settings.liveValidation && m_settings.validator)
        m_valid = m_settings.validator(controller().text());
}

void SignUpInputField::onControllerChanged(const QString& text)
{
    // Setting an equal text again would still send the caret to the end and clear the undo
    // history.
    if (m_writing || m_edit->text() == text)
        return;
    m_edit->setText(text);
}

void SignUpInputField::paintEvent(QPaintEvent*)
{
    paintRowBox(this, MaterialColors::white);
}

InputFormatter digitsOnly()
{
    return [](const QString&, const QString& after) {
        QString kept;
        for (QChar c : after)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                kept.append(c);
        return kept;
    };
}

InputFormatter dealerCodeFormat()
{
    return [](const QString&, const QString& after) {
        QString kept;
        for (QChar c : after) {
            const bool latinLetter = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
            const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!latinLetter && !digit)
                continue;
            // Places are counted in kept characters, not typed ones: "a-b1c2" gives "ab12", since
            // the dash takes no place and the c comes after two are kept. Digits may fill the
            // first two places too, so "1A2" passes whole.
            if (kept.size() >= 2 && !digit)
                continue;
            kept.append(c);
        }
        return kept;
    };
}

// ---- SignUpDropdownTile ----------------------------------------------------------------

SignUpDropdownTile::SignUpDropdownTile(SignUpDropdownTileSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    setFixedHeight(SignUpInputField::kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(2);
    m_label = new QLabel(m_settings.label, this);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    m_mark = requiredMarkLabel(this);
    m_mark->setVisible(m_settings.showRequiredMark);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    m_value = new QLabel(this);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setMinimumWidth(0);
    // The text's own width is ignored, so a long value cannot widen the row; the label takes the
    // space left over and refresh() elides the text to fit.
    m_value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_value, 1);
    row->addSpacing(8);
    m_chevron = new QLabel(this);
    m_chevron->setFixedSize(24, 24);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
    refresh();
}

void SignUpDropdownTile::setValue(const std::optional<QString>& value)
{
    m_settings.value = value;
    refresh();
}

void SignUpDropdownTile::setTileEnabled(bool enabled)
{
    // This is the row's own flag, not QWidget::setEnabled(): Qt still delivers mouse events, and
    // mouseReleaseEvent() tests the flag.
    m_settings.enabled = enabled;
    refresh();
}

QString SignUpDropdownTile::shownValue() const
{
    return m_settings.value.value_or(QStringLiteral("Сонгох"));
}

void SignUpDropdownTile::refresh()
{
    const bool chosen = m_settings.value.has_value();
    setTextLook(m_label, kLabelSize, FontWeight::w500, m_settings.enabled ? MaterialColors::black87 : MaterialColors::grey);
    setTextLook(m_value, kValueSize, FontWeight::w400, chosen ? MaterialColors::blueShade700 : MaterialColors::greyShade400);
    // The metrics need the font set just above. The width is not final before the first layout, so
    // resizeEvent() runs this again.
    const QFontMetrics metrics(m_value->font());
    m_value->setText(metrics.elidedText(shownValue(), Qt::ElideRight, std::max(0, m_value->width())));
    m_value->setToolTip(shownValue());
    QRgb chevron = MaterialColors::grey;
    // Disabled outranks chosen for the chevron, while the value text stays blue in a disabled row.
    if (!m_settings.enabled)
        chevron = MaterialColors::greyShade400;
    else if (chosen)
        chevron = MaterialColors::blueShade700;
    m_chevron->setPixmap(kitPixmap(KitIcon::arrowDown, chevron, 24, devicePixelRatioF()));
    setCursor(m_settings.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void SignUpDropdownTile::paintEvent(QPaintEvent*)
{
    paintRowBox(this, m_settings.enabled ? MaterialColors::white : MaterialColors::greyShade100);
}

void SignUpDropdownTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that took the press, even outside its bounds, so the rect
    // test lets the user cancel by dragging off the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_settings.enabled
        && m_settings.onTap)
        m_settings.onTap();
    QWidget::mouseReleaseEvent(event);
}

void SignUpDropdownTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

// ---- SignUpStepIndicator ---------------------------------------------------------------

SignUpStepIndicator::SignUpStepIndicator(QStringList titles, QWidget* parent) : QWidget(parent), m_titles(std::move(titles))
{
    setMinimumHeight(sizeHint().height());
}

void SignUpStepIndicator::setCurrentStep(int step)
{
    m_current = step;
    update();
}

QSize SignUpStepIndicator::sizeHint() const
{
    // The height is top margin, circle, gap, title line and bottom margin: 16 + 36 + 10 + 24 + 16
    // = 102. paintEvent() lays out with the same numbers, so change both together.
    return QSize(600, 16 + kMarkerDiameter + kTitleGap + 24 + 16);
}

void SignUpStepIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& colours = currentTheme().colorScheme;
    // Circles and connectors alternate in equal cells: three titles give 5 cells, with circles in
    // 0, 2 and 4. An empty list gives -1 and draws nothing.
    const int cells = 2 * int(m_titles.size()) - 1;
    if (cells <= 0)
        return;
    const double cellWidth = double(width()) / cells;
    const double top = 16;
    const double centreY = top + kMarkerDiameter / 2.0;

    QFont numberFont = font();
    numberFont.setPixelSize(16);
    numberFont.setWeight(QFont::Bold);
    QFont titleFont = font();
    titleFont.setPixelSize(14);

    for (int cell = 0; cell < cells; ++cell) {
        const double left = cell * cellWidth;
        const double centreX = left + cellWidth / 2;
        // For a connector this is the step on its left: cells 2 and 3 both give 1, and connector 3
        // turns blue once m_current is 2.
        const int index = cell / 2;
        if (cell % 2 == 1) {
            const QRgb colour = index < m_current ? MaterialColors::blue : MaterialColors::greyShade300;
            p.setPen(QPen(QColor::fromRgba(colour), 2));
            p.drawLine(QPointF(left + 4, centreY), QPointF(left + cellWidth - 4, centreY));
            continue;
        }
        const bool reached = index <= m_current;
        const QRectF circle(centreX - kMarkerDiameter / 2.0, top, kMarkerDiameter, kMarkerDiameter);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(reached ? colours.primary : colours.secondary));
        p.drawEllipse(circle);
        p.setFont(numberFont);
        p.setPen(QColor::fromRgba(reached ? MaterialColors::white : MaterialColors::greyShade600));
        p.drawText(circle, Qt::AlignCenter, QString::number(index + 1));

        titleFont.setWeight(reached ? QFont::Bold : QFont::Normal);
        p.setFont(titleFont);
        p.setPen(QColor::fromRgba(reached ? colours.primary : colours.secondary));
        // Two cells wide and centred on the circle, so a title may reach over the neighbouring
        // connectors. At width 600 a cell is 120, and the middle title's box runs from 180 to 420
        // around 300.
        const QRectF titleBox(left - cellWidth / 2, circle.bottom() + kTitleGap, cellWidth * 2, 24);
        p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop, m_titles.value(index));
    }
}

QString signUpId(const QString& element, const QString& kind)
{
    return AutomationHelper::generateAutomationId(element, kind, QStringLiteral("signup"));
}

} // namespace zarv
