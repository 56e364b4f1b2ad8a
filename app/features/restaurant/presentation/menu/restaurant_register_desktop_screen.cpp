/*
 * Lays out the register as a narrow navigation column beside a stack of catalogue pages. All the
 * pages are created up front, so switching only changes which one is visible and each keeps its
 * state. An entry and its page are tied together by position alone, and select applies an index to
 * both.
 */
#include "features/restaurant/presentation/menu/restaurant_register_desktop_screen.h"

#include "features/sale/sale_feature.h"
#include "kit/l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zarv::restaurant {

RestaurantRegisterDesktopScreen::RestaurantRegisterDesktopScreen(ProviderScope& scope, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("restaurantRegisterDesktopScreen"));
    const AppLocalizations texts;
    auto* row = new QHBoxLayout(this);
    auto* left = new QWidget(this);
    auto* column = new QVBoxLayout(left);
    auto* title = new QLabel(texts.register_(), left);
    QFont font = title->font();
    font.setPixelSize(22);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    column->addSpacing(16);
    auto* search = new QLineEdit(left);
    search->setObjectName(QStringLiteral("restaurantRegisterSearch"));
    search->setPlaceholderText(texts.search());
    search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #BDBDBD; border-radius: 10px; padding: 8px; }"));
    column->addWidget(search);
    // The order must match that of the pages added to the stack below, since the loop index is the
    // only link between them.
    const QStringList labels{texts.categories(), texts.services(), texts.items()};
    for (int i = 0; i < labels.size(); ++i) {
        auto* entry = new QPushButton(labels[i], left);
        entry->setObjectName(QStringLiteral("restaurantRegisterEntry"));
        entry->setFixedHeight(75);
        // The index is captured by value; each button keeps its own number after the loop has
        // ended.
        connect(entry, &QPushButton::clicked, this, [this, i] { select(i); });
        column->addWidget(entry);
        m_entries.append(entry);
    }
    column->addStretch(1);
    // With stretches of 1 here and 3 for the pages, the navigation gets about a quarter of the
    // width.
    row->addWidget(left, 1);

    auto* right = new QWidget(this);
    m_pages = new QStackedLayout(right);
    // The catalogue pages in their framed mode, each with its own title and create button.
    m_pages->addWidget(new QirCategoryPage(scope, true, right));
    m_pages->addWidget(new QirServicePage(true, right));
    m_pages->addWidget(new QirProductPage(true, right));
    row->addWidget(right, 3);
    // Comes last because it needs both the entries and the pages; it gives the first entry its
    // highlight.
    select(0);
}

QWidget* RestaurantRegisterDesktopScreen::currentPage() const
{
    return m_pages->currentWidget();
}

// Restyles every entry, so the earlier highlight is cleared without having to remember it. An
// index outside the range highlights nothing and leaves the visible page as it was, though
// m_selectedIndex still takes the value.
void RestaurantRegisterDesktopScreen::select(int index)
{
    m_selectedIndex = index;
    for (int i = 0; i < m_entries.size(); ++i)
        m_entries[i]->setStyleSheet(i == index ? QStringLiteral("QPushButton { background: #E3F2FD; color: #0080FF; font-weight: bold; border: none;"
                                                                " border-radius: 8px; text-align: left; padding-left: 16px; }")
                                               : QStringLiteral("QPushButton { background: transparent; color: black; border: none;"
                                                                " border-radius: 8px; text-align: left; padding-left: 16px; }"));
    if (index >= 0 && index < m_pages->count())
        m_pages->setCurrentIndex(index);
}

} // namespace zarv::restaurant
