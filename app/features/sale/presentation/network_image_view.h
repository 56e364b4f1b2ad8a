#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace zarv {

class BusySpinner;
class SvgPicture;

/// An item picture from the shared network image loader: the no-picture drawing when the
/// item has no address or the picture cannot be loaded, a small grey loading indicator
/// while it loads, then the picture (contained in the box, or covering it with rounded
/// corners).
class NetworkImageView : public QWidget {
    Q_OBJECT
public:
    enum class Fit { contain, cover };
    enum class Shown { placeholder, loading, picture };

    NetworkImageView(const QString& address, Fit fit, double cornerRadius = 0, QWidget* parent = nullptr);

    Shown shown() const { return m_shown; }
    QString address() const { return m_address; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void display(Shown shown);
    void onFinished(const QString& address, bool loaded);

    QString m_address;
    Fit m_fit;
    double m_cornerRadius;
    Shown m_shown = Shown::placeholder;
    QImage m_image;
    SvgPicture* m_placeholder = nullptr;
    BusySpinner* m_spinner = nullptr;
};

} // namespace zarv
