#pragma once

#include "foundation/records/sale/temp_cart_model.h"
#include "foundation/store/value.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace zarv {

class BusySpinner;
class PrinterServiceWrapper;
class RestaurantBill;
class StorageService;

namespace restaurant {

/// What the print dialog works with; the service locator's where left null.
struct RestaurantBillConfirmServices {
    std::shared_ptr<PrinterServiceWrapper> printer{};
    std::shared_ptr<StorageService> storage{};
};

/// The dialog that prints a table's kitchen ticket or bill: one second after it is shown it
/// lays the document out off screen, and when the layout is ready it prints it through the
/// printer facade. In split mode the lines of the kitchen categories (box
/// "SELECTED_KITCHEN_CATEGORY", category pks) go to the kitchen printer after the others
/// went to the main printer. `onPrintSuccess` is called once, after the last part printed,
/// and the dialog closes. A failed part shows the failure with "Дахин оролдох" (prints again
/// from the part that failed, never a part already out) and "Хаах". Closing the dialog stops
/// whatever was still to come; a last part already printing still calls `onPrintSuccess`
/// once it is reported printed.
class RestaurantBillConfirm : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::shared_ptr<TempCartModel> cart{};
        QString tableName{};
        /// Without split: print on the kitchen printer.
        bool isSecondPrinter = false;
        /// The bill form; never split.
        bool isPreview = false;
        std::function<void()> onPrintSuccess{};
        bool autoSplit = false;
    };
    using Services = RestaurantBillConfirmServices;
    static constexpr std::chrono::seconds kPrepareDelay{1};

    static QString nothingToPrintMessage();
    static QString failedMessage();

    explicit RestaurantBillConfirm(Inputs inputs, Services services = {}, QWidget* parent = nullptr);
    ~RestaurantBillConfirm() override;

    /// One part of the print: its cart, printer and heading.
    struct Part {
        std::shared_ptr<TempCartModel> cart;
        bool kitchen = false;
        QString title;
    };
    /// The parts still to print, the current one first.
    const QList<Part>& parts() const { return m_parts; }
    /// The layout of the current part, once built.
    RestaurantBill* layout() const;
    bool hasFailed() const { return m_failed; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* closeButton() const { return m_close; }
    QString waitingText() const;

Q_SIGNALS:
    /// The dialog is done: true after every part printed, false when it gave up.
    void finished(bool printed);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void prepareParts();
    void schedulePreparation();
    void buildLayout();
    void handleReady();
    static QCoro::Task<> printCurrent(QPointer<RestaurantBillConfirm> self);
    void showFailure();
    void finish(bool printed);

    Inputs m_inputs;
    Services m_services;
    QList<Part> m_parts;
    QWidget* m_stage = nullptr;
    QPointer<QWidget> m_layout;
    QLabel* m_text = nullptr;
    BusySpinner* m_spinner = nullptr;
    QWidget* m_failure = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_close = nullptr;
    bool m_started = false;
    bool m_printing = false;
    bool m_failed = false;
    bool m_done = false;
};

/// Opens the print dialog for `cart` in a dialog titled "Билл" for a preview and "Захиалга"
/// otherwise; returns at once. `autoSplit` none: the opposite of `isPreview`.
void showPrintDialog(std::shared_ptr<TempCartModel> cart, bool isPreview, const QString& tableName,
                     std::optional<bool> autoSplit = std::nullopt, bool isSecondPrinter = false,
                     std::function<void()> onPrintSuccess = {});

/// The restaurant channel's "print_image" command: the dialog for its "cart" (a held cart),
/// "table_name" and "is_preview", split unless previewing, with a success toast.
void openPrintDialogForCommand(const ValueMap& ret);

} // namespace restaurant
} // namespace zarv
