/*
 * Splits a register number held in one text controller into two letters and a run of digits, and
 * joins them again after every edit. Typing a digit or choosing a letter goes through combined()
 * and pushToController(); a foreign write to the controller comes back through onExternalChange()
 * and parseExternalValue(). Drawing is gathered in refresh(), which must follow a change to the
 * letters, the digits, the open slot or the error. A letter grid lives on a layer over the window
 * from openDropdown() to closeGrid(), with m_grid and m_openSlot telling which one is open.
 */
#include "features/customers/presentation/register_no_input_field.h"

#include "features/customers/domain/citizen_lookup.h"
#include "kit/controls/text_controller.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr int kCell = 44;
constexpr int kGap = 8;

// An error wins over the active state, so a focused box with an error stays red. Both states use
// the thicker 1.5px line; the result is a fragment to be put inside a selector's braces.
QString borderStyle(bool error, bool active)
{
    const QString colour = error ? QStringLiteral("#FF3B30") : active ? QStringLiteral("#007AFF") : QStringLiteral("#D1D5DB");
    const QString width = error || active ? QStringLiteral("1.5px") : QStringLiteral("1px");
    return QStringLiteral("border: %1 solid %2; border-radius: 8px;").arg(width, colour);
}

/// The transparent layer over the whole window that holds the grid; a tap outside the grid
/// closes it without a letter.
class GridLayer : public QWidget {
public:
    GridLayer(QWidget* window, std::function<void()> onOutside) : QWidget(window), m_onOutside(std::move(onOutside))
    {
        setGeometry(window->rect());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepting the press keeps it from travelling on to the window under the layer.
        event->accept();
        // The callback hides the layer and schedules its deletion, so it waits until this handler
        // has returned. With the layer as context, the call is dropped if the layer is gone by
        // then.
        if (m_onOutside)
            QTimer::singleShot(0, this, m_onOutside);
    }

private:
    std::function<void()> m_onOutside;
};

} // namespace

RegisterNoInputField::RegisterNoInputField(TextController* controller, bool alwaysValidate, bool enabled, Validator validator,
                                           QWidget* parent)
    : QWidget(parent), m_controller(controller), m_alwaysValidate(alwaysValidate), m_enabled(enabled),
      m_validator(std::move(validator)), m_first(new QToolButton(this)), m_second(new QToolButton(this)),
      m_digitFrame(new QWidget(this)), m_digits(new QLineEdit(m_digitFrame)), m_counter(new QLabel(m_digitFrame)),
      m_errorLabel(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    int slot = 1;
    for (QToolButton* box : {m_first, m_second}) {
        box->setObjectName(QStringLiteral("customer_insert_button_letter_%1").arg(slot));
        box->setFixedSize(58, 50);
        box->setCursor(Qt::PointingHandCursor);
        // The slot is captured by value, since the loop goes on counting: the first box keeps 1
        // and the second keeps 2.
        connect(box, &QToolButton::clicked, this, [this, slot] { openDropdown(slot); });
        row->addWidget(box);
        ++slot;
    }
    m_digitFrame->setObjectName(QStringLiteral("registerDigitFrame"));
    m_digitFrame->setFixedHeight(50);
    auto* digitRow = new QHBoxLayout(m_digitFrame);
    digitRow->setContentsMargins(12, 0, 10, 0);
    m_digits->setObjectName(QStringLiteral("customer_insert_input_register_digits"));
    m_digits->setPlaceholderText(QStringLiteral("00000000"));
    m_digits->setFrame(false);
    // The pattern also accepts zero digits, so the box can be emptied again while typing.
    m_digits->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), m_digits));
    m_digits->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; letter-spacing: 3px; font-size: 15px; }"));
    // textEdited fires for the user's edits and not for setText(), so parseExternalValue() can
    // fill the box without writing the value back.
    connect(m_digits, &QLineEdit::textEdited, this, [this] {
        pushToController(combined());
        refresh();
    });
    digitRow->addWidget(m_digits, 1);
    m_counter->setObjectName(QStringLiteral("registerDigitCounter"));
    digitRow->addWidget(m_counter);
    row->addWidget(m_digitFrame, 1);
    column->addLayout(row);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #FF3B30; font-size: 12px;"));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    parseExternalValue(m_controller->text());
    connect(m_controller, &TextController::changed, this, [this] { onExternalChange(); });
    // The digit box shows its focus.
    connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
    refresh();
}

RegisterNoInputField::~RegisterNoInputField()
{
    // The grid is a child of the window, not of this field, so it would stay on screen after the
    // field is gone. If the window went first, the QPointer is already null.
    if (m_grid)
        m_grid->deleteLater();
}

// An empty part adds nothing, not even a placeholder: letters "У" and "Б" with digits "123" give
// "УБ123". Splitting by position gives the same parts back when both letters are set.
QString RegisterNoInputField::combined() const
{
    return m_firstLetter + m_secondLetter + m_digits->text();
}

// Splits by position without checking the characters: "УБ12345678" gives "У", "Б" and "12345678",
// while "У" alone leaves the second letter and the digits empty. The caller has to refresh()
// afterwards.
void RegisterNoInputField::parseExternalValue(const QString& text)
{
    m_firstLetter = text.left(1);
    m_secondLetter = text.size() >= 2 ? text.mid(1, 1) : QString();
    // Written as it is: the digit filter and the limit act on typing only.
    m_digits->setValidator(nullptr);
    m_digits->setMaxLength(32767);
    m_digits->setText(text.size() >= 3 ? text.mid(2) : QString());
    m_digits->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), m_digits));
}

void RegisterNoInputField::onExternalChange()
{
    // The flag catches the echo of the field's own write, and the comparison skips a value already
    // shown. Without them setText() would run on the digit box and move the caret in the middle of
    // typing.
    if (m_writing || m_controller->text() == combined())
        return;
    parseExternalValue(m_controller->text());
    refresh();
}

void RegisterNoInputField::pushToController(const QString& value)
{
    if (m_controller->text() == value)
        return;
    // The flag covers just the duration of setText(), so it relies on the changed signal being
    // delivered within that call.
    m_writing = true;
    m_controller->setText(value);
    m_writing = false;
}

bool RegisterNoInputField::validate()
{
    // A field without a validator counts as valid. Unless m_alwaysValidate is set, the error found
    // here stays on display during later edits, until the next validate().
    m_error = m_validator ? m_validator(m_controller->text()) : std::nullopt;
    refresh();
    return !m_error;
}

void RegisterNoInputField::refresh()
{
    if (m_alwaysValidate && m_validator)
        m_error = m_validator(m_controller->text());
    // An error with an empty text gives neither red borders nor an error line.
    const bool hasError = m_error.has_value() && !m_error->isEmpty();
    const auto letterStyle = [&](QToolButton* box, const QString& letter, bool open) {
        box->setText(letter.isEmpty() ? QStringLiteral("–") : letter);
        box->setEnabled(m_enabled);
        // The missing letter is tested first, so an open box without a letter keeps its grey dash
        // while its border and background turn blue.
        const QString colour = letter.isEmpty() ? QStringLiteral("#9CA3AF") : open ? QStringLiteral("#007AFF") : QStringLiteral("#111827");
        box->setStyleSheet(QStringLiteral("QToolButton { %1 background: %2; color: %3; font-size: 18px; font-weight: %4; }")
                               .arg(borderStyle(hasError, open), open ? QStringLiteral("#EAF3FF") : QStringLiteral("white"), colour,
                                    letter.isEmpty() ? QStringLiteral("400") : QStringLiteral("700")));
    };
    letterStyle(m_first, m_firstLetter, m_openSlot == 1);
    letterStyle(m_second, m_secondLetter, m_openSlot == 2);
    m_digits->setEnabled(m_enabled);
    m_digitFrame->setStyleSheet(QStringLiteral("#registerDigitFrame { %1 background: white; }").arg(borderStyle(hasError, m_digits->hasFocus())));
    const int count = int(m_digits->text().size());
    m_counter->setText(QStringLiteral("%1/8").arg(count));
    m_counter->setStyleSheet(count == 8 ? QStringLiteral("color: #007AFF; font-size: 11px; font-weight: 600;")
                                        : QStringLiteral("color: #9CA3AF; font-size: 11px;"));
    m_errorLabel->setText(hasError ? *m_error : QString());
    m_errorLabel->setVisible(hasError);
}

// Works on plain numbers, without any widget. Example: a 50 px high box at (1000, 700) in a 1200 x
// 800 window gives width 380, left 1184 - 380 = 804, opens above with edge 694, and has its height
// capped at 600.
RegisterNoInputField::GridPlacement RegisterNoInputField::gridPlacement(const QRect& box, const QSize& window)
{
    GridPlacement p;
    // A window narrower than 412 px gets a grid of its width less 32, which the two clamps below
    // then put at left 16.
    p.width = std::min(380, window.width() - 32);
    p.left = box.x();
    if (p.left + p.width > window.width() - 16)
        p.left = window.width() - 16 - p.width;
    if (p.left < 16)
        p.left = 16;
    const int below = window.height() - (box.y() + box.height()) - 6;
    const int above = box.y() - 6;
    // Below is preferred: the grid goes above when fewer than 260 px remain below and there is
    // more room above. With 200 below and 150 above it still opens below.
    p.above = below < 260 && above > below;
    p.edge = p.above ? box.y() - 6 : box.y() + box.height() + 6;
    p.maxHeight = std::clamp((p.above ? above : below) - 8, 120, 600);
    return p;
}

void RegisterNoInputField::openDropdown(int slot)
{
    // One grid at a time: while m_grid is set, a further call does nothing.
    if (!m_enabled || m_grid)
        return;
    QWidget* window = this->window();
    QToolButton* box = letterBox(slot);
    if (!window || !box)
        return;
    // Set before refresh(), which reads it to draw this box in its open colours.
    m_openSlot = slot;
    refresh();
    const QRect boxRect(box->mapTo(window, QPoint(0, 0)), box->size());
    const GridPlacement place = gridPlacement(boxRect, window->size());

    // The layer belongs to the window and may outlive the field, hence the guarded pointer in
    // place of a bare this.
    auto* layer = new GridLayer(window, [self = QPointer<RegisterNoInputField>(this)] {
        if (self)
            self->dismissGrid();
    });
    layer->setObjectName(QStringLiteral("registerLetterGridLayer"));
    auto* card = new QFrame(layer);
    card->setObjectName(QStringLiteral("registerLetterGrid"));
    card->setStyleSheet(QStringLiteral("#registerLetterGrid { background: white; border-radius: 12px; border: 1px solid #E5E7EB; }"));
    auto* scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* cells = new QWidget(scroll);
    auto* grid = new QGridLayout(cells);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(kGap);
    // Each cell but the last brings a gap, so one gap is added before dividing: a width of 380
    // gives (380 - 24 + 8) / 52 = 7 cells. At least one is kept, as the number is a divisor below.
    const int perRow = std::max(1, (place.width - 24 + kGap) / (kCell + kGap));
    const QString selected = slot == 1 ? m_firstLetter : m_secondLetter;
    const QStringList& letters = CustomerForm::registerLetters();
    for (int i = 0; i < letters.size(); ++i) {
        auto* cell = new QToolButton(cells);
        cell->setObjectName(QStringLiteral("registerLetter_") + letters[i]);
        cell->setText(letters[i]);
        cell->setFixedSize(kCell, kCell);
        const bool isSelected = letters[i] == selected;
        cell->setStyleSheet(QStringLiteral("QToolButton { border-radius: 12px; font-size: 20px; font-weight: 600; %1 }")
                                .arg(isSelected ? QStringLiteral("color: #007AFF; border: 1.5px solid #007AFF; background: #EAF3FF;")
                                                : QStringLiteral("color: #111827; border: 1px solid #D1D5DB; background: white;")));
        connect(cell, &QToolButton::clicked, this, [this, letter = letters[i]] { chooseFromGrid(letter); });
        grid->addWidget(cell, i / perRow, i % perRow);
    }
    scroll->setWidget(cells);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(scroll);
    // Rounds up, so a partly filled last row counts: 35 letters at 7 per row give 41 / 7 = 5 rows,
    // and a wanted height of 220 + 32 + 24 + 2 = 278. When maxHeight is less, the scroll area
    // takes up the difference.
    const int rows = (int(letters.size()) + perRow - 1) / perRow;
    const int wanted = rows * kCell + (rows - 1) * kGap + 24 + 2;
    const int height = std::min(wanted, place.maxHeight);
    // Above the box the edge is the card's bottom, so the height is taken off: edge 694 and height
    // 278 give top 416.
    const int top = place.above ? place.edge - height : place.edge;
    card->setGeometry(place.left, top, place.width, height);
    m_grid = layer;
    layer->show();
    layer->raise();
}

void RegisterNoInputField::chooseFromGrid(const QString& letter)
{
    closeGrid(letter);
}

void RegisterNoInputField::dismissGrid()
{
    closeGrid(std::nullopt);
}

// Shared end of choosing and dismissing; no letter means dismissed, which leaves the value
// untouched. Without an open grid it does nothing, so a late second call is harmless.
void RegisterNoInputField::closeGrid(std::optional<QString> letter)
{
    if (!m_grid)
        return;
    // The slot is kept because m_openSlot is cleared before the letter is stored and the follow-up
    // runs.
    const int slot = m_openSlot;
    QWidget* grid = m_grid;
    m_grid = nullptr;
    grid->hide();
    // Deletion is deferred because this can run inside the click of a cell that belongs to the
    // grid.
    grid->deleteLater();
    m_openSlot = 0;
    if (letter) {
        (slot == 1 ? m_firstLetter : m_secondLetter) = *letter;
        pushToController(combined());
    }
    refresh();
    if (!letter)
        return;
    // Runs after the click has been handled. A first letter leads on to the second grid if that
    // box is empty; once both letters are set, the focus moves to the digits. A second letter
    // chosen while the first is missing leads nowhere.
    QTimer::singleShot(0, this, [this, slot] {
        if (slot == 1 && m_secondLetter.isEmpty())
            openDropdown(2);
        else if (!m_firstLetter.isEmpty() && !m_secondLetter.isEmpty())
            m_digits->setFocus();
    });
}

} // namespace zarv
