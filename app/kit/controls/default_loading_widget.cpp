/*
 * Builds two loading indicators: a box of fixed size that centres its spinner by hand, and a
 * wrapper that lets a zero-margin layout size its QirLoading.
 */
#include "kit/controls/default_loading_widget.h"

#include "kit/controls/busy_spinner.h"
#include "kit/controls/qir_loading.h"
#include "kit/theme/theme_settings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

DefaultLoadingWidget::DefaultLoadingWidget(int height, int width, double, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("defaultLoading"));
    setFixedSize(width, height);
    // The smaller side is the spinner's size, so an 84 × 56 box asks for 56. There is no layout
    // here; the fixed box size is what keeps the position worked out once below valid.
    m_spinner = new BusySpinner(SpinnerKind::circular, kColour, std::min(width, height), this);
    m_spinner->setStrokeWidth(3);
    m_spinner->move((width - m_spinner->width()) / 2, (height - m_spinner->height()) / 2);
}

SyncLoadingWidget::SyncLoadingWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("syncLoading"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_loading = new QirLoading({.height = 56, .width = 56, .colour = MaterialColors::grey,
                                .caption = QString::number(50) + QStringLiteral("%")},
                               this);
    m_loading->captionLabel()->setObjectName(QStringLiteral("syncLoadingCaption"));
    column->addWidget(m_loading);
}

} // namespace zarv
