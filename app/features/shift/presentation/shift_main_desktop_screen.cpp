/*
 * Frames the shift-closing screen as a section of its own. The constructor decides once, from the
 * window's size at that moment, between the closing screen alone and a split page with the menu on
 * the left and the titled closing screen on the right, in shares of 1 and 3. The chosen menu index
 * is read while the parts are built, for the highlighted entry and the right-hand title; a click
 * stores the index and redraws nothing.
 */
#include "features/shift/presentation/shift_main_desktop_screen.h"

#include "features/shift/presentation/shift_close_desktop_screen.h"

#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/layout/qir_responsive.h"
#include "kit/layout/split_screen_wrapper.h"
#include "kit/theme/theme_data.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

// The position in this list is the menu index. The right side takes its title from here but shows
// the closing screen whatever the index is.
const QStringList kEntries = {QStringLiteral("Ээлж хаах")};

} // namespace

ShiftMainDesktopScreen::ShiftMainDesktopScreen(ProviderScope& scope, std::function<void()> back, QWidget* parent)
    : QWidget(parent)
    , m_back(std::move(back))
{
    setObjectName(QStringLiteral("shiftMainScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The size comes from the parent's window, because this widget has not been laid out yet.
    // Without a parent the desktop form is used.
    const QWidget* window = parent ? parent->window() : nullptr;
    const bool mobile = window && screenStateFor(QSizeF(window->size())) == ScreenState::mobile;
    if (mobile)
        column->addWidget(new ShiftCloseDesktopScreen(scope, this));
    else
        column->addWidget(buildDesktop(scope));
}

QWidget* ShiftMainDesktopScreen::buildDesktop(ProviderScope& scope)
{
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(8, 8, 8, 8);
    auto* header = new QHBoxLayout;
    if (m_back) {
        auto* arrow = new QToolButton(left);
        arrow->setObjectName(QStringLiteral("shiftBackButton"));
        arrow->setIcon(kitIcon(KitIcon::arrowBack, MaterialColors::black));
        arrow->setIconSize(QSize(24, 24));
        arrow->setFixedSize(48, 48);
        arrow->setAutoRaise(true);
        arrow->setToolTip(QStringLiteral("Буцах"));
        // The arrow exists only when a back action was given, so the handler does not call an
        // empty std::function, which would throw.
        connect(arrow, &QToolButton::clicked, this, [this] { m_back(); });
        header->addWidget(arrow);
    }
    auto* title = new QLabel(QStringLiteral("Ээлж"), left);
    title->setObjectName(QStringLiteral("shiftMenuTitle"));
    title->setAlignment(Qt::AlignCenter);
    setTextLook(title, 18, FontWeight::w700, 0xFF000000);
    header->addWidget(title, 1);
    // Balances the 48-pixel arrow on the other side, so the title stays centred over the menu and
    // not over what the arrow leaves.
    if (m_back)
        header->addSpacing(48);
    leftColumn->addLayout(header);
    for (int i = 0; i < kEntries.size(); ++i) {
        // Lines go between entries, not before the first: one entry has none, three would have
        // two.
        if (i > 0) {
            auto* line = new QFrame(left);
            line->setFrameShape(QFrame::HLine);
            leftColumn->addWidget(line);
        }
        leftColumn->addWidget(buildSidebarButton(kEntries.at(i), i, left));
    }
    leftColumn->addStretch(1);
    return new SplitScreenWrapper(left, buildRightSide(scope), 1, 3, this);
}

QWidget* ShiftMainDesktopScreen::buildSidebarButton(const QString& title, int index, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(QStringLiteral("shiftMenuEntry"));
    button->setFlat(true);
    button->setFixedHeight(75);
    const bool selected = index == m_selected;
    const ColorScheme& colours = currentTheme().colorScheme;
    const QRgb text = selected ? currentTheme().primaryColor : colours.onSurface;
    // The sheet repeats the height of 75 set above. QColor::name() gives the colour as #rrggbb, so
    // an alpha part of the theme colour is left out.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 8px; background: %1; color: %2;"
                                         " font-weight: %3; font-size: 16px; min-height: 75px; max-height: 75px; padding: 0px; }")
                              .arg(selected ? QStringLiteral("#E3F2FD") : QStringLiteral("transparent"),
                                   QColor::fromRgba(text).name(), selected ? QStringLiteral("700") : QStringLiteral("400")));
    connect(button, &QPushButton::clicked, this, [this, index] { m_selected = index; });
    return button;
}

QWidget* ShiftMainDesktopScreen::buildRightSide(ProviderScope& scope)
{
    auto* right = new QWidget;
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    // value() returns an empty text for an index outside the list, where at() would assert.
    auto* header = new QLabel(kEntries.value(m_selected), right);
    header->setObjectName(QStringLiteral("shiftRightTitle"));
    header->setAlignment(Qt::AlignCenter);
    header->setFixedHeight(56);
    setTextLook(header, 18, FontWeight::w700, 0xFF000000);
    column->addWidget(header);
    auto* line = new QFrame(right);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #DDDDDD;"));
    column->addWidget(line);
    // The stretch gives the closing screen the height left over by the title and the line.
    column->addWidget(new ShiftCloseDesktopScreen(scope, right), 1);
    return right;
}

} // namespace zarv
