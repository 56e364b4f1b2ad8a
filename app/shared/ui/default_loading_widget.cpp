/*
 * Builds two loading placeholders from child widgets parented to them, so Qt's parent ownership
 * frees the spinners and the caption with the placeholder.
 */
#include "shared/ui/default_loading_widget.h"

#include "qir_theme/theme_settings.h"
#include "shared/ui/busy_spinner.h"
#include "shared/ui/kit_text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

DefaultLoadingWidget::DefaultLoadingWidget(int height, int width, double, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("defaultLoading"));
    // The constructor takes height before width, while setFixedSize wants width first.
    setFixedSize(width, height);
    m_spinner = new BusySpinner(SpinnerKind::circular, kColour, std::min(width, height), this);
    m_spinner->setStrokeWidth(3);
    // Centred once by hand, with no layout: the fixed size means there is no resize to follow. It
    // needs the spinner's own width and height, so it comes after construction.
    m_spinner->move((width - m_spinner->width()) / 2, (height - m_spinner->height()) / 2);
}

SyncLoadingWidget::SyncLoadingWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("syncLoading"));
    auto* column = new QVBoxLayout(this);
    // This stretch and its equal at the end keep spinner and caption vertically centred.
    column->addStretch(1);
    auto* spinner = new BusySpinner(SpinnerKind::foldingCube, MaterialColors::grey, 56, this);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* caption = new QLabel(QString::number(50) + QStringLiteral("%"), this);
    caption->setObjectName(QStringLiteral("syncLoadingCaption"));
    caption->setAlignment(Qt::AlignCenter);
    setTextLook(caption, 14, FontWeight::w400, MaterialColors::grey);
    column->addSpacing(12);
    column->addWidget(caption);
    column->addStretch(1);
}

} // namespace zarv
