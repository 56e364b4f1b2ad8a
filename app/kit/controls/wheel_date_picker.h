#pragma once

#include "kit/dialogs/dialog_frame.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class QPushButton;

namespace zarv {

class DialogService;

/// The day chosen in the wheel date picker, as the wheels showed it: month 1 to 12, day 1 to
/// 31, the day not checked against the month (the 31st with February stays (year, 2, 31);
/// the caller decides).
struct DateTimePickerResult {
    int year = 0;
    int month = 1;
    int day = 1;

    /// "2026/03/05".
    QString formattedDate() const;
    /// Local midnight of the day (an invalid value for a day the month does not have).
    QDateTime toDateTime() const;
    bool operator==(const DateTimePickerResult&) const = default;
};

/// One wheel of labels: the item in the middle is the value; the wheel fades towards its top
/// and bottom edges. The mouse wheel and the arrow keys move it one item, a drag moves it
/// freely and it comes to rest on the nearest item; each rest reports the item.
class FadedWheel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 46;

    FadedWheel(QStringList labels, int initialIndex, double fontSize, QWidget* parent = nullptr);

    int currentIndex() const { return m_index; }
    const QStringList& labels() const { return m_labels; }
    /// Brings the wheel to rest on `index` (clamped); `settled` follows when it moved.
    void setCurrentIndex(int index);

Q_SIGNALS:
    /// The wheel came to rest on `index`.
    void settled(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList m_labels;
    int m_index = 0;
    double m_fontSize;
    double m_dragOffset = 0; ///< pixels the drag moved the items down
    std::optional<double> m_pressY{};
    int m_wheelRemainder = 0;
};

/// The three-wheel date picker (year, month, day), 360 wide, white with corners of 16: the
/// title "Огноо сонгох", the captions "Жил", "Сар" and "Өдөр", the wheels 3 : 3 : 2 over a
/// grey band, and the buttons "Болих" and "Сонгох". A wheel's rest changes its value at
/// once; "Сонгох" closes the dialog with the three values.
class WheelDatePickerDialog : public DialogFrame {
    Q_OBJECT
public:
    WheelDatePickerDialog(int year, int month, int day, int firstYear, int lastYear, QWidget* parent = nullptr);

    QRect placement(const QSize& window) const override;
    bool closeByKey() override;

    /// The values the wheels show now.
    DateTimePickerResult value() const { return m_value; }
    FadedWheel* yearWheel() const { return m_years; }
    FadedWheel* monthWheel() const { return m_months; }
    FadedWheel* dayWheel() const { return m_days; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* cancelButton() const { return m_cancel; }

    /// The result a closed picker's QVariant holds; none for a cancel.
    static std::optional<DateTimePickerResult> fromVariant(const std::optional<QVariant>& value);

private:
    int m_firstYear;
    DateTimePickerResult m_value;
    FadedWheel* m_years = nullptr;
    FadedWheel* m_months = nullptr;
    FadedWheel* m_days = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_choose = nullptr;
};

/// Opens the wheel date picker over the dialog service's window on the initial values (none
/// stands for today's year, month or day on the process clock) and completes with the
/// chosen day, or none when it was closed without "Сонгох" (also when nothing could open).
QCoro::Task<std::optional<DateTimePickerResult>> showWheelDatePickerDialog(DialogService& dialogs, std::optional<int> initialYear,
                                                                          std::optional<int> initialMonth,
                                                                          std::optional<int> initialDay, int firstYear,
                                                                          int lastYear);

} // namespace zarv
