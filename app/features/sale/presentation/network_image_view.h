#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace zarv {

class BusySpinner;

/// An item picture from the shared network image loader: the no-picture drawing when the
/// item has no address or the picture cannot be loaded, a small grey loading indicator
/// while it loads, then the picture (contained in the box, or covering it with rounded
/// corners).
///
/// The no-picture drawing is read once for all views and kept drawn at the sizes in use;
/// the picture is kept scaled to the view's size, so a repaint only copies pixels.
class NetworkImageView : public QWidget {
    Q_OBJECT
public:
    enum class Fit { contain, cover };
    enum class Shown { placeholder, loading, picture };

    NetworkImageView(const QString& address, Fit fit, double cornerRadius = 0, QWidget* parent = nullptr);

    Shown shown() const { return m_shown; }
    QString address() const { return m_address; }
    /// Shows the picture at `address` in place of the present one.
    void setAddress(const QString& address);

    /// The no-picture drawing `side` pixels square (device pixels), drawn once per size;
    /// null when the drawing cannot be read.
    static QImage placeholderImage(int side);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    void display(Shown shown);
    void onFinished(const QString& address, bool loaded);
    QRect placeholderRect() const;

    QString m_address;
    Fit m_fit;
    double m_cornerRadius;
    Shown m_shown = Shown::placeholder;
    QImage m_image;
    /// m_image drawn at the view's size, made on the first paint after a change.
    QImage m_scaled;
    BusySpinner* m_spinner = nullptr;
};

} // namespace zarv
