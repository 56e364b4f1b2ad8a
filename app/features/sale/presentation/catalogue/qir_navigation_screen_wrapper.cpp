/*
 * Builds the header and divider around a page body handed in by the caller, and adopts that body
 * and the optional trailing control as children. Whether there is a back arrow is settled once, in
 * the constructor, while the title's visibility is worked out again on every show and resize.
 */
#include "features/sale/presentation/catalogue/qir_navigation_screen_wrapper.h"

#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/qir_responsive_view.h"
#include "kit/basics/kit_icons.h"
#include "kit/navigation/nested_navigator.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

// Only these two exact texts hide the arrow; an empty or unknown activity shows it.
bool QirNavigationScreenWrapper::showsBackArrow(const QString& posActivity)
{
    return posActivity != QLatin1String("HOTEL") && posActivity != QLatin1String("SERVICE");
}

QirNavigationScreenWrapper::QirNavigationScreenWrapper(const QString& title, QWidget* body, QWidget* trailing,
                                                       QWidget* parent)
    : QWidget(parent), m_body(body), m_trailing(trailing)
{
    setObjectName(QStringLiteral("qir_navigation_screen_wrapper"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Three parts over one another: the arrow at the start, the title centred, the
    // trailing control at the end.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("qir_navigation_header"));
    header->setMinimumHeight(56);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(8, 4, 12, 4);

    const std::optional<InfoModel>& info = ControllerCore::instance().posInfo();
    // Without POS info an empty text is passed, so the arrow appears. When it is hidden, `m_back`
    // stays null, and users of `backButton()` must allow for that.
    if (showsBackArrow(info ? info->posActivity : QString())) {
        m_back = new QToolButton(header);
        m_back->setObjectName(QStringLiteral("qir_navigation_back"));
        m_back->setIcon(kitIcon(KitIcon::arrowBack, 0xFF212121));
        m_back->setIconSize(QSize(24, 24));
        m_back->setAutoRaise(true);
        m_back->setToolTip(QStringLiteral("Буцах"));
        connect(m_back, &QToolButton::clicked, this, &QirNavigationScreenWrapper::goBack);
        grid->addWidget(m_back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    m_title = new QLabel(title, header);
    m_title->setObjectName(QStringLiteral("qir_navigation_title"));
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    m_title->setFont(bold);
    grid->addWidget(m_title, 0, 0, Qt::AlignCenter);
    if (m_trailing) {
        m_trailing->setParent(header);
        grid->addWidget(m_trailing, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    column->addWidget(header);

    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: #E0E0E0;"));
    column->addWidget(line);

    // `body` is used without a null test and must be given, whereas `trailing` may be null.
    m_body->setParent(this);
    column->addWidget(m_body, 1);
}

// Climbs from the parent, so the first navigator met is the innermost one. Returning right after
// `pop` limits a tap to one level; without a navigator above, the tap does nothing.
void QirNavigationScreenWrapper::goBack()
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* navigator = qobject_cast<NestedNavigator*>(up)) {
            navigator->pop();
            return;
        }
    }
}

// Called from both the show and the resize event, since the window can change its class while the
// page is hidden as well as while it is visible. Only the title is affected; the arrow and the
// trailing control stay.
void QirNavigationScreenWrapper::followScreenClass()
{
    m_title->setVisible(!QirResponsiveView::infoOf(this).isMobile());
}

void QirNavigationScreenWrapper::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followScreenClass();
}

void QirNavigationScreenWrapper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followScreenClass();
}

} // namespace zarv
