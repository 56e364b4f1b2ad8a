/*
 * Builds a two-pane page whose left side lists the entries as buttons and whose right side shows
 * the selected entry's content. The constructor creates the buttons once; a click goes through
 * select, which stores the index and calls render. Render derives everything that depends on the
 * selection from m_selected: the button styles, the header text and a newly built right pane.
 */
#include "kit/layout/split_detailed_screen.h"

#include "kit/layout/split_screen_wrapper.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zarv {

SplitDetailedScreen::SplitDetailedScreen(QList<SplitDetailedScreenConfig> entries, QWidget* parent)
    : QWidget(parent), m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("splitDetailedScreen"));
    auto* sidebar = new QWidget;
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new QLabel(sidebar);
    m_header->setObjectName(QStringLiteral("splitDetailedHeader"));
    m_header->setProperty("qirTextRole", QStringLiteral("headlineSmall"));
    m_header->setAlignment(Qt::AlignCenter);
    // The rule finds the label by the object name set above, so the two names have to change
    // together.
    m_header->setStyleSheet(QStringLiteral("QLabel#splitDetailedHeader { border: none; border-bottom: 1px solid %1; }")
                                .arg(cssColour(withOpacity(MaterialColors::grey, 0.5))));
    column->addWidget(m_header);
    for (int i = 0; i < m_entries.size(); ++i) {
        if (i > 0) {
            auto* separator = new QFrame(sidebar);
            separator->setFrameShape(QFrame::HLine);
            separator->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(withOpacity(MaterialColors::grey, 0.3))));
            column->addWidget(separator);
        }
        auto* button = new QPushButton(m_entries[i].title, sidebar);
        // The ids count from 1, while select and m_selected count from 0: the first button's id
        // ends in 1 and selects index 0.
        AutomationHelper::withAutomationId(
            button, AutomationHelper::generateAutomationId(QStringLiteral("entry"), QStringLiteral("button"),
                                                           QStringLiteral("split_detailed"), QString::number(i + 1)));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // The captured index stays right because the entries and buttons are not reordered after
        // construction.
        connect(button, &QPushButton::clicked, this, [this, i] { select(i); });
        column->addWidget(button);
        m_buttons.append(button);
    }
    // Takes up the height left over, so the buttons stay together at the top.
    column->addStretch(1);

    m_split = new SplitScreenWrapper(sidebar, nullptr, 1, 3, this);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(m_split);
    // Has to come last, since render uses the header, the buttons and the split made above.
    render();
}

void SplitDetailedScreen::select(int index)
{
    // Choosing the current entry again returns here, so its content is not rebuilt and keeps its
    // state. With no entries every index is out of range.
    if (index < 0 || index >= m_entries.size() || index == m_selected)
        return;
    m_selected = index;
    render();
}

void SplitDetailedScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A tenth of the page's height, so 800 gives 80; below 10 the division yields 0 and the lower
    // bound keeps one pixel.
    m_header->setFixedHeight(std::max(1, event->size().height() / 10));
}

void SplitDetailedScreen::render()
{
    const ColorScheme& colours = currentTheme().colorScheme;
    // All buttons are restyled, not just the new one, because the one selected before has to lose
    // its highlight.
    for (int i = 0; i < m_buttons.size(); ++i) {
        const bool selected = i == m_selected;
        QString css = QStringLiteral("QPushButton { border: none; border-radius: 8px; min-height: 75px; max-height: 75px;"
                                     " padding: 0px 8px; font-size: 16px; ");
        if (selected)
            css += QStringLiteral("background: %1; color: %2; font-weight: 700; }")
                       .arg(cssColour(kSelectedBackground), cssColour(colours.primary));
        else
            css += QStringLiteral("background: transparent; color: %1; font-weight: 400; }").arg(cssColour(colours.onSurface));
        m_buttons[i]->setStyleSheet(css);
        m_buttons[i]->setProperty("selected", selected);
    }
    // m_selected is 0 even for an empty list, so this return has to come before the entry is read
    // below.
    if (m_entries.isEmpty()) {
        m_header->clear();
        m_split->setRight(nullptr);
        return;
    }
    const SplitDetailedScreenConfig& entry = m_entries[m_selected];
    m_header->setText(entry.title);
    // The builder is handed its own entry, through which it can reach the entry's `screen`. An
    // entry without a builder passes null on, as the empty list does.
    QWidget* content = entry.contentBuilder ? entry.contentBuilder(entry) : nullptr;
    m_split->setRight(content);
}

} // namespace zarv
