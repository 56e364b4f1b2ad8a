#pragma once

#include "foundation/notifiers/subscription.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "utilities/date_time.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zarv {

class DefaultSelectOptionTile;
class QirDynamicButton;
class QirInputField;
class TextController;

/// What the booking picker needs of the customer registry: the current list, a word when
/// it changes, and a reload. The registry's notifier provides it.
class CustomerListSource {
public:
    virtual ~CustomerListSource() = default;
    virtual QList<PosCustomerModel> customerList() const = 0;
    /// `onChange` runs after every change of the list while the subscription lives.
    virtual Subscription listenToCustomers(std::function<void()> onChange) = 0;
    virtual QCoro::Task<> downloadCustomers() = 0;
};

/// The customer registry the restaurant's booking picker offers: set by the registration of
/// the feature that keeps the registry; none offers no customer choice.
std::shared_ptr<CustomerListSource>& bookingCustomerSource();

/// The values the booking picker hands to its caller.
struct BookingChoice {
    /// Local time: the chosen day with the chosen hour and minute, seconds 0.
    DateTime dateTime;
    int guestCount = 1;
    /// Always the empty text (no input shows it).
    QString customerText;
    std::optional<PosCustomerModel> customer;
    /// The note, trimmed.
    QString notes;
};

struct CustomDateTimeGuestPickerSettings {
    /// The save button's caption; "Хадгалах" when none.
    std::optional<QString> saveLabel{};
    /// Shown under the save button (the picker owns it).
    QWidget* extraButton = nullptr;
    std::function<void(const BookingChoice&)> onSave{};
    /// The table's seats: the guest count cannot be raised past it.
    std::optional<int> seatLimit{};
    /// The customers offered; none offers no choice.
    std::shared_ptr<CustomerListSource> customers{};
};

/// The booking form of a restaurant table, shown as dialog content: a month calendar, an
/// hour and minute stepper (never before the creation time on the creation day), a guest
/// counter, a customer choice, a note and the save button. It books nothing: save hands the
/// choice to onSave and closes the dialog. Day cells take taps, Enter and Space, and the
/// arrow keys move between days.
class CustomDateTimeGuestPicker : public QWidget {
    Q_OBJECT
public:
    explicit CustomDateTimeGuestPicker(CustomDateTimeGuestPickerSettings settings, QWidget* parent = nullptr);
    ~CustomDateTimeGuestPicker() override;

    /// The leading blanks of a month's grid: the weekday of its first day, Sunday 0.
    static int leadingBlanks(int year, int month);
    static int daysInMonth(int year, int month);

    // The controls' actions.
    void hourUp();
    void hourDown();
    void minuteUp();
    void minuteDown();
    void guestPlus();
    void guestMinus();
    void previousMonth();
    void nextMonth();
    /// A tap on `day` of the shown month; ignored for a day that is not tappable.
    void tapDay(int day);
    void save();
    /// Opens the customer choice (only while the list is not empty).
    void chooseCustomer();

    BookingChoice choice() const;
    const DateTime& createdAt() const { return m_created; }
    QDate selectedDate() const { return m_selected; }
    int selectedHour() const { return m_hour; }
    int selectedMinute() const { return m_minute; }
    int guestCount() const { return m_guests; }
    /// Whether `day` of the shown month lies before today.
    bool isPastDay(int day) const;

    QLabel* monthLabel() const { return m_month; }
    QLabel* hourLabel() const { return m_hourLabel; }
    QLabel* minuteLabel() const { return m_minuteLabel; }
    QLabel* guestLabel() const { return m_guestLabel; }
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }
    DefaultSelectOptionTile* customerTile() const { return m_customerTile; }
    QirInputField* noteField() const { return m_note; }
    QirDynamicButton* saveButton() const { return m_save; }
    /// The day cells shown (blanks excluded), day 1 first.
    QList<QAbstractButton*> dayCells() const;
    /// The number of grid cells (blanks and days).
    int gridCellCount() const { return m_cellCount; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void validateTimeAfterNow();
    void render();
    void renderCustomerTile();
    QCoro::Task<> reloadCustomers();

    CustomDateTimeGuestPickerSettings m_settings;
    DateTime m_created;
    QDate m_selected;
    int m_hour;
    int m_minute;
    int m_guests = 1;
    std::optional<PosCustomerModel> m_customer;
    TextController* m_notes;
    TextController* m_customerText;
    Subscription m_customerSubscription;
    bool m_reloadStarted = false;

    QLabel* m_month = nullptr;
    QWidget* m_grid = nullptr;
    QList<QAbstractButton*> m_cells;
    int m_cellCount = 0;
    QVBoxLayout* m_customerSlot = nullptr;
    DefaultSelectOptionTile* m_customerTile = nullptr;
    QLabel* m_hourLabel = nullptr;
    QLabel* m_minuteLabel = nullptr;
    QLabel* m_guestLabel = nullptr;
    QToolButton* m_minus = nullptr;
    QToolButton* m_plus = nullptr;
    QirInputField* m_note = nullptr;
    QirDynamicButton* m_save = nullptr;
};

} // namespace zarv
