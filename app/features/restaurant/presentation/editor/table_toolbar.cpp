/*
 * Shows the shape, size and angle of the selected tables and reports the user's changes through
 * callbacks. It holds no table data: the owner pushes values in with showState, and edits go out
 * through the callbacks, each of which may be left empty. Signals that fire on user action, plus
 * the m_showing flag, keep values pushed in from coming back as edits. Dragging works the same
 * way, since the toolbar only proposes a new position through onMove.
 */
#include "features/restaurant/presentation/editor/table_toolbar.h"

#include "kit/basics/kit_icons.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace zarv::restaurant {

namespace {

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #6B7280;"));
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #F3F4F6;"));
    return line;
}

// Joined to the toolbar's own sheet, so it reaches all the controls inside. The blue of a checked
// shape button requires it to be enabled, so with no selection the checked shape does not look
// active.
const QString kFieldStyle = QStringLiteral(
    "QLineEdit, QComboBox { color: #111827; background: #F9FAFB; border: 1px solid #E5E7EB; border-radius: 6px; padding: 3px; }"
    "QLineEdit:focus { border: 1.5px solid #0080FF; }"
    "QLineEdit:disabled, QComboBox:disabled { color: #D1D5DB; background: #F3F4F6; }"
    "QToolButton { background: #F9FAFB; border: 1px solid #E5E7EB; border-radius: 6px; }"
    "QToolButton:checked:enabled { background: #0080FF; border-color: #0080FF; }"
    "QPushButton#tableToolbarEdit { color: #0080FF; background: #EFF6FF; border: 1px solid #BFDBFE; border-radius: 6px; }"
    "QPushButton#tableToolbarDelete { color: #EF4444; background: #FEF2F2; border: 1px solid #FECACA; border-radius: 6px; }"
    "QPushButton:disabled { color: #D1D5DB; background: #F9FAFB; border: 1px solid #E5E7EB; border-radius: 6px; }"
    "QPushButton { padding: 0px 2px; font-size: 12px; min-width: 0px; }");

} // namespace

// Builds the controls from top to bottom in one column and connects each to its callback, testing
// the callback at the time of the call.
TableToolbar::TableToolbar(Callbacks callbacks, QWidget* parent) : QFrame(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("tableToolbar"));
    setFixedWidth(kWidth);
    setMaximumHeight(580);
    setStyleSheet(QStringLiteral("QFrame#tableToolbar { background: white; border: 1px solid #E5E7EB; border-radius: 12px; }") + kFieldStyle);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 30));
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(6);
    auto* grab = new QFrame(this);
    grab->setFixedSize(28, 3);
    grab->setStyleSheet(QStringLiteral("background: #D1D5DB; border-radius: 1px;"));
    column->addWidget(grab, 0, Qt::AlignHCenter);

    column->addWidget(caption(QStringLiteral("Хэлбэр"), this));
    auto* shapes = new QHBoxLayout;
    m_rectangle = new QToolButton(this);
    m_rectangle->setObjectName(QStringLiteral("tableToolbarRectangle"));
    m_rectangle->setToolTip(QStringLiteral("Тэгш өнцөгт"));
    m_rectangle->setText(QStringLiteral("▭"));
    m_circle = new QToolButton(this);
    m_circle->setObjectName(QStringLiteral("tableToolbarCircle"));
    m_circle->setToolTip(QStringLiteral("Тойрог"));
    m_circle->setText(QStringLiteral("◯"));
    // The two buttons are checkable but not exclusive, so a click toggles only the one clicked. It
    // is showState that sets them as a pair, and the owner should call it after a shape change.
    for (QToolButton* button : {m_rectangle, m_circle}) {
        button->setCheckable(true);
        button->setFixedHeight(32);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        shapes->addWidget(button);
    }
    // Uses clicked rather than toggled, because setChecked in showState would emit toggled and
    // report a change nobody made. True means rectangle, false circle.
    connect(m_rectangle, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onShapeChanged)
            m_callbacks.onShapeChanged(true);
    });
    connect(m_circle, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onShapeChanged)
            m_callbacks.onShapeChanged(false);
    });
    column->addLayout(shapes);
    column->addWidget(divider(this));

    column->addWidget(caption(QStringLiteral("Өргөн"), this));
    m_width = new QLineEdit(this);
    m_width->setObjectName(QStringLiteral("tableToolbarWidth"));
    column->addWidget(m_width);
    column->addWidget(caption(QStringLiteral("Өндөр"), this));
    m_height = new QLineEdit(this);
    m_height->setObjectName(QStringLiteral("tableToolbarHeight"));
    column->addWidget(m_height);
    for (QLineEdit* field : {m_width, m_height}) {
        field->setAlignment(Qt::AlignCenter);
        // Only a hint for on-screen keyboards; it filters nothing. The callbacks receive the text
        // as typed, possibly empty or not a number.
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    // textEdited fires for user edits and not for setText; the m_showing test is a second guard
    // while showState writes the fields.
    connect(m_width, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_showing && m_callbacks.onWidthText)
            m_callbacks.onWidthText(text);
    });
    connect(m_height, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_showing && m_callbacks.onHeightText)
            m_callbacks.onHeightText(text);
    });
    column->addWidget(divider(this));

    column->addWidget(caption(QStringLiteral("Өнцөг"), this));
    m_angle = new QComboBox(this);
    m_angle->setObjectName(QStringLiteral("tableToolbarAngle"));
    // showState picks entries by index, so this order must stay 0, 45, 90. The degrees are also
    // stored as item data, which spares the handler from parsing the label.
    for (int degrees : {0, 45, 90})
        m_angle->addItem(QString::number(degrees) + QStringLiteral("°"), degrees);
    // activated is emitted for a user's choice only, even if the same entry is picked again, so
    // setCurrentIndex in showState does not call back.
    connect(m_angle, &QComboBox::activated, this, [this](int index) {
        if (m_callbacks.onRotationChanged)
            m_callbacks.onRotationChanged(m_angle->itemData(index).toDouble());
    });
    column->addWidget(m_angle);
    column->addWidget(divider(this));

    m_edit = new QPushButton(kitIcon(KitIcon::note, 0xFF0080FF), QStringLiteral("Засах"), this);
    m_edit->setObjectName(QStringLiteral("tableToolbarEdit"));
    m_delete = new QPushButton(kitIcon(KitIcon::trash, 0xFFEF4444), QStringLiteral("Устгах"), this);
    m_delete->setObjectName(QStringLiteral("tableToolbarDelete"));
    for (QPushButton* button : {m_edit, m_delete}) {
        button->setFixedHeight(32);
        // The width hint is ignored, so a long label with its icon cannot demand more than the
        // fixed toolbar width.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        column->addWidget(button);
    }
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onEdit)
            m_callbacks.onEdit();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onDelete)
            m_callbacks.onDelete();
    });
    // Starts as if nothing were selected, with all controls disabled. It has to come last, since
    // showState touches each control made above.
    showState(0, true, 0.0, QStringLiteral("3.0"), QStringLiteral("3.0"));
}

// Writes the state of the selection into the controls; a count of 0 disables them but still fills
// in the values.
void TableToolbar::showState(int selectedCount, bool isRectangle, double rotation, const QString& widthText, const QString& heightText)
{
    m_showing = true;
    const bool enabled = selectedCount > 0;
    for (QWidget* control : std::array<QWidget*, 7>{m_rectangle, m_circle, m_width, m_height, m_angle, m_edit, m_delete})
        control->setEnabled(enabled);
    m_rectangle->setChecked(isRectangle);
    m_circle->setChecked(!isRectangle);
    // Only exact 45 and 90 have entries of their own. Any other angle, such as 30, shows as 0°
    // here, and no callback is run for it.
    const int index = rotation == 45.0 ? 1 : rotation == 90.0 ? 2 : 0;
    m_angle->setCurrentIndex(index);
    // Setting equal text again would still move the cursor to the end, so a field the user is
    // typing in is left alone when the value shown back is the same.
    if (m_width->text() != widthText)
        m_width->setText(widthText);
    if (m_height->text() != heightText)
        m_height->setText(heightText);
    m_showing = false;
}

// A left press starts a drag by storing the pointer's global position.
void TableToolbar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_grab = event->globalPosition().toPoint();
    QFrame::mousePressEvent(event);
}

// Each move is measured from the previous one. A pointer going from (500, 300) to (510, 305) moves
// by (10, 5), so a toolbar at (20, 40) asks for (30, 45). The owner does the moving and can limit
// it.
void TableToolbar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_grab) {
        // Global coordinates are needed because the toolbar moves under the pointer, which would
        // distort differences taken in its own coordinates.
        const QPoint now = event->globalPosition().toPoint();
        const QPoint moved = now - *m_grab;
        m_grab = now;
        if (m_callbacks.onMove)
            m_callbacks.onMove(pos() + moved);
    }
    QFrame::mouseMoveEvent(event);
}

// Releasing any button ends the drag, and later moves are ignored until the next left press.
void TableToolbar::mouseReleaseEvent(QMouseEvent* event)
{
    m_grab.reset();
    QFrame::mouseReleaseEvent(event);
}

} // namespace zarv::restaurant
