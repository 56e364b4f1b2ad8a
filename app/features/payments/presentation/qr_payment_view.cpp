/*
 * Builds what the cashier sees during a QR payment and draws the QR symbol itself. The symbol
 * keeps no text: it asks its source at each refresh and paint, so the owner only has to call
 * refresh after a change. QrPaymentView creates the symbol for the cashier's QR dialog only and
 * sizes it from its own width, while the cancel button hands control back through onCancel.
 */
#include "features/payments/presentation/qr_payment_view.h"

#include "kit/controls/default_loading_widget.h"
#include "kit/controls/qir_dynamic_button.h"
#include "utilities/app_paths.h"
#include "utilities/barcode_symbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace zarv {

QPixmap paymentAssetPicture(const QString& assetName)
{
    QString relative = assetName;
    // The prefix is seven characters long: "assets/images/qpay.jpg" becomes "images/qpay.jpg"
    // below the asset folder.
    if (relative.startsWith(QLatin1String("assets/")))
        relative = relative.mid(7);
    return QPixmap(AppPaths::assetDir() + QLatin1Char('/') + relative);
}

QrSymbolView::QrSymbolView(std::function<QString()> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), m_spinner(new DefaultLoadingWidget(56, 56, 3, this))
{
    setObjectName(QStringLiteral("qrSymbol"));
    m_spinner->setObjectName(QStringLiteral("qrWaiting"));
    // Calls the source already during construction, so whatever it reads must be ready by then.
    refresh();
}

QString QrSymbolView::text() const
{
    try {
        return m_source ? m_source() : QString();
    } catch (...) {
        // A source that raises counts as empty text and leads to the waiting indicator; Qt does
        // not support exceptions leaving an event handler such as paintEvent.
        return {};
    }
}

bool QrSymbolView::isWaiting() const
{
    return !qrModules(text(), QrCorrection::low).has_value();
}

void QrSymbolView::refresh()
{
    m_spinner->setVisible(isWaiting());
    update();
}

void QrSymbolView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void QrSymbolView::paintEvent(QPaintEvent*)
{
    const std::optional<SymbolModules> modules = qrModules(text(), QrCorrection::low);
    // Set again here because the source may answer differently than at the last refresh.
    m_spinner->setVisible(!modules);
    if (!modules)
        return;
    QPainter painter(this);
    // The white ground keeps the dark modules readable whatever the theme's background is.
    painter.fillRect(rect(), Qt::white);
    paintSymbol(painter, *modules, QRectF(rect()));
}

QString QrPaymentView::qrInstruction()
{
    return QStringLiteral("Qr-ийг уншуулж төлбөрөө төлнө үү");
}

QString QrPaymentView::customerDisplayInstruction()
{
    return QStringLiteral("Qr-ийг хоёр дахь дэлгэц дээр уншуулж төлбөрөө төлнө үү");
}

QrPaymentView::QrPaymentView(Settings settings, QWidget* parent) : QWidget(parent)
{
    setObjectName(settings.customerDisplay ? QStringLiteral("qrCancelView") : QStringLiteral("qrPaymentView"));
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addStretch(1);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("qrProviderLogo"));
    const QPixmap picture = paymentAssetPicture(settings.logoPath);
    if (!picture.isNull())
        logo->setPixmap(picture.scaledToWidth(30, Qt::SmoothTransformation));
    // The width is fixed even without a picture, so the header keeps its shape when the logo is
    // missing.
    logo->setFixedWidth(30);
    header->addWidget(logo);
    auto* name = new QLabel(settings.providerName, this);
    name->setObjectName(QStringLiteral("qrProviderName"));
    name->setStyleSheet(QStringLiteral("QLabel { font-size: 22px; font-weight: bold; }"));
    header->addWidget(name);
    header->addStretch(1);
    column->addLayout(header);

    auto* instruction = new QLabel(settings.customerDisplay ? customerDisplayInstruction() : qrInstruction(), this);
    instruction->setObjectName(QStringLiteral("qrInstruction"));
    instruction->setAlignment(Qt::AlignCenter);
    instruction->setWordWrap(true);
    instruction->setStyleSheet(
        QStringLiteral("QLabel { background: #F5F5F5; border-radius: 8px; padding: 12px; font-size: 15px; }"));
    column->addWidget(instruction);

    // The cancel dialog leaves m_symbol null, and refresh, resizeEvent and the handler's qrView
    // depend on that.
    if (!settings.customerDisplay) {
        m_symbol = new QrSymbolView(std::move(settings.qrSource), this);
        column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    }

    QirDynamicButtonSettings button;
    button.label = QStringLiteral("Цуцлах");
    button.fullWidth = true;
    button.borderRadius = 8;
    button.onTap = std::move(settings.onCancel);
    auto* cancel = new QirDynamicButton(button, this);
    cancel->setObjectName(QStringLiteral("qrCancelButton"));
    column->addWidget(cancel);
}

void QrPaymentView::refresh()
{
    if (m_symbol)
        m_symbol->refresh();
}

void QrPaymentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_symbol) {
        // Half the view's width, at least 1: a view 360 wide gets a symbol of 180, whose 56 wide
        // spinner then sits at 62. An unchanged side is skipped, which avoids needless new layout
        // passes.
        const int side = std::max(1, width() / 2);
        if (m_symbol->width() != side)
            m_symbol->setFixedSize(side, side);
    }
}

} // namespace zarv
