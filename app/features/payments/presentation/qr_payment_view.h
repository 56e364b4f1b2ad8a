#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace zarv {

class DefaultLoadingWidget;

/// A square QR code (error correction L) drawn in black from the text its source gives at
/// every paint; a waiting indicator takes its place while that text is empty or cannot be
/// encoded.
class QrSymbolView : public QWidget {
    Q_OBJECT
public:
    explicit QrSymbolView(std::function<QString()> source, QWidget* parent = nullptr);

    /// The text drawn at the last paint (or now, before the first).
    QString text() const;
    /// Whether the waiting indicator stands in for the QR.
    bool isWaiting() const;
    /// Reads the source again and repaints.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<QString()> m_source;
    DefaultLoadingWidget* m_spinner;
};

/// What the cashier sees of a QR payment: the provider logo and name, the instruction, the
/// QR (the cashier's QR dialog only, half the width) and "Цуцлах".
class QrPaymentView : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString logoPath;
        QString providerName;
        /// The QR dialog's instruction, or the cancel dialog's (the QR is on the customer
        /// display).
        bool customerDisplay = false;
        /// The QR text of the cashier's QR dialog; unused for the cancel dialog.
        std::function<QString()> qrSource{};
        std::function<void()> onCancel{};
    };

    static QString qrInstruction();
    static QString customerDisplayInstruction();

    explicit QrPaymentView(Settings settings, QWidget* parent = nullptr);

    /// Null for the cancel dialog.
    QrSymbolView* symbol() const { return m_symbol; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QrSymbolView* m_symbol = nullptr;
};

/// The picture of an asset path ("assets/images/…") from the installed asset folder; null
/// when it is missing.
QPixmap paymentAssetPicture(const QString& assetName);

} // namespace zarv
