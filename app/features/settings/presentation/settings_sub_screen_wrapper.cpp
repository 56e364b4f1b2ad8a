/*
 * Lays out the common frame of a settings page, a fixed header over a scrolling body, and closes
 * the page that holds it. The back button passes the frame itself to closeEnclosingPage(), which
 * searches up the parent chain, so the frame need not know which navigator it was placed in.
 */
#include "features/settings/presentation/settings_sub_screen_wrapper.h"

#include "features/settings/presentation/settings_icons.h"
#include "kit/navigation/nested_navigator.h"
#include "kit/navigation/root_navigator.h"
#include "kit/theme/theme_settings.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

// A null `body` is allowed and leaves the scroll area with only its padding. Otherwise the layout
// reparents the body into the frame.
SettingsSubScreenWrapper::SettingsSubScreenWrapper(const QString& title, QWidget* body, BackButton back, QWidget* parent)
    : QWidget(parent), m_body(body)
{
    setObjectName(QStringLiteral("settingsSubScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("settingsSubScreenHeader"));
    header->setStyleSheet(QStringLiteral("#settingsSubScreenHeader { border: none; border-bottom: 1px solid #E0E0E0; }"));
    header->setMinimumHeight(56);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    m_title = new QLabel(title, header);
    m_title->setObjectName(QStringLiteral("settingsSubScreenTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont font = m_title->font();
    font.setPixelSize(21);
    font.setBold(true);
    m_title->setFont(font);
    if (back == BackButton::shown) {
        m_back = new QToolButton(header);
        m_back->setObjectName(QStringLiteral("settingsSubScreenBack"));
        m_back->setIcon(settingsIcon(SettingsGlyph::chevronLeft, MaterialColors::black87));
        m_back->setIconSize(QSize(20, 20));
        // The spacer at the far end of the row has this same width of 36; change both together.
        m_back->setFixedSize(36, 36);
        m_back->setCursor(Qt::PointingHandCursor);
        m_back->setToolTip(QStringLiteral("Буцах"));
        m_back->setStyleSheet(QStringLiteral("QToolButton { background: #EEEEEE; border: none; border-radius: 8px; }"));
        connect(m_back, &QToolButton::clicked, this, [this] { closeEnclosingPage(this); });
        row->addWidget(m_back);
        row->addWidget(m_title, 1);
        row->addSpacing(36); // keeps the title centred
    } else {
        row->addWidget(m_title, 1);
    }
    column->addWidget(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("settingsSubScreenScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, so with the horizontal bar off it should be able
    // to shrink to a narrow page.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* padded = new QWidget;
    padded->setObjectName(QStringLiteral("settingsSubScreenBody"));
    auto* bodyColumn = new QVBoxLayout(padded);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    if (m_body)
        bodyColumn->addWidget(m_body);
    // Takes the spare height, so a short body stays at the top instead of being stretched.
    bodyColumn->addStretch(1);
    m_scroll->setWidget(padded);
    column->addWidget(m_scroll, 1);
}

// The search starts at the parent of `inside`, and the nearest nested navigator decides: its
// answer is returned even when it is false, without trying the root. A null `inside` gives false.
bool SettingsSubScreenWrapper::closeEnclosingPage(QWidget* inside)
{
    for (QWidget* w = inside ? inside->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* nested = qobject_cast<NestedNavigator*>(w))
            return nested->pop();
    }
    RootNavigator* root = navigatorKey();
    // A depth above 1 is required so that the root navigator's first page is never closed from
    // here.
    if (root && root->depth() > 1 && root->top() && (root->top() == inside || root->top()->isAncestorOf(inside)))
        return root->pop();
    return false;
}

} // namespace zarv
