#pragma once

#include <QMargins>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace zarv {

class BusySpinner;

/// The settings of QirLoading. The colour is accepted for the callers' sake; the spinner
/// always alternates blue and light blue.
struct QirLoadingSettings {
    std::optional<int> height{};
    std::optional<int> width{};
    QMargins margin{};
    std::optional<QRgb> colour{};
    /// "Түр хүлээнэ үү..." when empty.
    QString caption{};
};

/// The busy placeholder of lists and long operations: a centred column of a box (of the
/// given size and margin) holding a folding-cube spinner of 50 (cycle 2400 ms; blue and
/// light blue squares), above the caption in the theme's medium title style.
class QirLoading : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpinnerSize = 50;

    explicit QirLoading(QirLoadingSettings settings = {}, QWidget* parent = nullptr);

    /// The rebuild with a new caption (the upload dialog's progress).
    void setCaption(const QString& caption);
    /// The text shown under the spinner.
    QString shownCaption() const;
    static QString defaultCaption();

    BusySpinner* spinner() const { return m_spinner; }
    QWidget* box() const { return m_box; }
    QLabel* captionLabel() const { return m_caption; }

private:
    QWidget* m_box;
    BusySpinner* m_spinner;
    QLabel* m_caption;
};

/// The empty-list message: "Жагсаалт хоосон" (bold 21) above the detail in grey, centred.
class QirNoItemFound : public QWidget {
    Q_OBJECT
public:
    explicit QirNoItemFound(const QString& detail = {}, QWidget* parent = nullptr);
    static QString title();

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }

private:
    QLabel* m_title;
    QLabel* m_detail;
};

} // namespace zarv
