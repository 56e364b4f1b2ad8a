/*
 * Builds the busy placeholder and the empty-list message, both as columns whose equal stretches at
 * top and bottom keep the content in the middle of the height the parent gives. The busy view
 * reads its settings once, in the constructor; later calls change only the caption. Captions pass
 * through one setter that swaps an empty text for the default.
 */
#include "kit/controls/qir_loading.h"

#include "kit/basics/kit_text.h"
#include "kit/controls/busy_spinner.h"
#include "kit/theme/theme_settings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

QirLoading::QirLoading(QirLoadingSettings settings, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qirLoading"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("qirLoadingBox"));
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(settings.margin);
    m_spinner = new BusySpinner(SpinnerKind::foldingCube, MaterialColors::blue, kSpinnerSize, m_box);
    m_spinner->setAlternateColour(MaterialColors::lightBlue);
    boxLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    const QMargins& m = settings.margin;
    // The margin lies inside the box, so it is added to the asked width to leave that width for
    // the spinner: 80 with 10 on either side fixes the box at 100. Without a width, the layout
    // sizes the box from the spinner and the margin.
    if (settings.width)
        m_box->setFixedWidth(*settings.width + m.left() + m.right());
    if (settings.height)
        m_box->setFixedHeight(*settings.height + m.top() + m.bottom());
    column->addWidget(m_box, 0, Qt::AlignHCenter);

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("qirLoadingCaption"));
    m_caption->setProperty("qirTextRole", QStringLiteral("titleMedium"));
    m_caption->setAlignment(Qt::AlignCenter);
    column->addWidget(m_caption);
    column->addStretch(1);
    // Needs m_caption, so it runs after the label is made.
    setCaption(settings.caption);
}

QString QirLoading::defaultCaption()
{
    return QStringLiteral("Түр хүлээнэ үү...");
}

void QirLoading::setCaption(const QString& caption)
{
    m_caption->setText(caption.isEmpty() ? defaultCaption() : caption);
}

// Reads the label, so after an empty caption it returns the default text, not "".
QString QirLoading::shownCaption() const
{
    return m_caption->text();
}

QirNoItemFound::QirNoItemFound(const QString& detail, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qirNoItemFound"));
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    m_title = new QLabel(title(), this);
    m_title->setObjectName(QStringLiteral("qirNoItemFoundTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    setTextLook(m_title, 21, FontWeight::w700, MaterialColors::black);
    column->addWidget(m_title);
    m_detail = new QLabel(detail, this);
    m_detail->setObjectName(QStringLiteral("qirNoItemFoundDetail"));
    m_detail->setAlignment(Qt::AlignCenter);
    // Lets a long detail break into lines instead of widening the message.
    m_detail->setWordWrap(true);
    setTextLook(m_detail, 14, FontWeight::w400, MaterialColors::grey);
    column->addWidget(m_detail);
    column->addStretch(1);
}

QString QirNoItemFound::title()
{
    return QStringLiteral("Жагсаалт хоосон");
}

} // namespace zarv
