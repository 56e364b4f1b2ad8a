#pragma once

// The app-wide state providers of the session, in one place. Each notifier is built on its
// first read and lives as long as the ProviderScope (the application's state scope):
//
//   userNotifierProvider, currentUserProvider                 backend/state/user_notifier.h
//   userAccessNotifierProvider                                 backend/state/user_access_notifier.h
//   settingsNotifierProvider, printCustomerCopyProvider, shouldPrintDocumentProvider,
//   passValueProvider, usePassProvider, bankListProvider       backend/state/settings_notifier.h
//   syncNotifierProvider, libraryRefreshProvider               backend/state/sync_notifier.h
//   keybindNotifierProvider                                    backend/state/keybind_notifier.h
//   posInfoNotifierProvider                                    backend/state/pos_info_notifier.h
//   shiftNotifierProvider, ebarimtQrDisplayProvider, categoryNotifierProvider,
//   hallNotifierProvider                                       below

#include "backend/state/keybind_notifier.h"
#include "backend/state/pos_info_notifier.h"
#include "backend/state/settings_notifier.h"
#include "backend/state/sync_notifier.h"
#include "backend/state/user_access_notifier.h"
#include "backend/state/user_notifier.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/pos_sector_model.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class StorageService;

/// Where a shift stands: `loading` while the current shift's report is fetched, `print` from
/// the moment the shift report layout is ready to print and while a shift is being closed,
/// `init` otherwise.
enum class ShiftStatus { init, loading, print };

/// The shift state of the shift screens. The shift data, reprint data and selected shift are
/// the back-office's own objects, kept as they came.
struct ShiftState {
    bool isLoading = false;
    /// The last error text.
    std::optional<QString> error{};
    ShiftStatus status = ShiftStatus::init;
    /// The shift number.
    QString index{};
    /// The shift's business date, "yyyy-MM-dd".
    std::optional<QString> shiftDate{};
    QString startShiftDate{};
    /// Absent while the shift is open.
    std::optional<QString> endShiftDate{};
    nlohmann::ordered_json shiftData = nlohmann::ordered_json::object();
    nlohmann::ordered_json reprintData = nlohmann::ordered_json::object();
    nlohmann::ordered_json selectedShift = nlohmann::ordered_json::object();
    double ebarimtTotal = 0.0;
    int ebarimtCount = 0;
    double noReceiptTotal = 0.0;
    int noReceiptCount = 0;
    bool operator==(const ShiftState&) const = default;
};

/// The e-receipt figures of a shift report reply, read beside its "data".
struct ShiftEbarimtFigures {
    double ebarimtTotal = 0.0;
    int ebarimtCount = 0;
    double noReceiptTotal = 0.0;
    int noReceiptCount = 0;
};

/// The cash-register shift of the session: the report of the current shift (or of the one
/// just closed), its number and dates, and the e-receipt totals. Loads the current report,
/// closes the shift with the back-office and fetches a past shift's report. Back-office
/// failures and exceptions never escape: they end in `error`, the phase back at `init`.
/// Defined in shift_notifier.cpp.
class ShiftNotifier : public Notifier<ShiftState> {
public:
    /// "Илгээгдээгүй гүйлгээ байна. Эхлээд гүйлгээгээ илгээнэ үү.": a close refused while
    /// "failed_card_txn" holds sales the back-office has not accepted.
    static QString unsentSalesMessage();

    /// Takes the facade and the store from the service locator (when the operations run)
    /// unless given.
    explicit ShiftNotifier(std::shared_ptr<ApiService> api = nullptr, std::shared_ptr<StorageService> storage = nullptr);

    /// Loads the report of the stored shift ("SHIFT_INDEX"/"SHIFT_DATE"; shift 1 of today
    /// when either is missing) into the state.
    QCoro::Task<> loadShiftData();
    /// Closes the stored shift with today's date: stores the next shift, fetches the closed
    /// shift's report, removes from "transaction" the sales it held when the close began
    /// (kept whole when a sale became unsent meanwhile), reloads the transaction lists of
    /// `scope` and stores "SHIFT_ACTIVE" "false". Refused, with nothing sent or stored,
    /// while "failed_card_txn" holds a sale. True on success. Should the notifier (and its
    /// scope) go while the close is out, a close the back-office accepted is still stored:
    /// the next shift, the emptied sales and "SHIFT_ACTIVE". A close without a usable answer
    /// is settled by the day's shifts (settleWrite): a shift after the closed one means it was
    /// closed; when they cannot be read, writeOutcomeNotKnownText() and the next close reads
    /// them before it sends.
    QCoro::Task<bool> closeShift(ProviderScope& scope);
    /// Fetches a past shift's report into `reprintData`; nothing on failure.
    QCoro::Task<std::optional<nlohmann::ordered_json>> getShiftReport(QString shiftDate, QString shiftIndex);

    void setSelectedShiftData(const QString& key);
    void setShiftDate(const QString& date);
    void setShiftIndex(const QString& index);
    void changeState(ShiftStatus status);
    /// Nothing clears the error.
    void setError(std::optional<QString> error);
    void setLoading(bool loading);

    std::optional<QString> error() const { return state().error; }
    const nlohmann::ordered_json& shiftData() const { return state().shiftData; }
    /// The end date of the shift; absent while it is open.
    std::optional<QString> endShiftDate() const { return state().endShiftDate; }

    static ShiftEbarimtFigures parseEbarimtFields(const nlohmann::ordered_json& reply);

private:
    std::shared_ptr<ApiService> api() const;
    std::shared_ptr<StorageService> storage() const;
    /// `next` with the report fields of `reply` (see loadShiftData).
    static ShiftState withReport(ShiftState next, const nlohmann::ordered_json& reply, const QString& fallbackIndex,
                                 const QString& date);
    template<typename Change>
    void update(Change&& change)
    {
        ShiftState next = state();
        change(next);
        setState(std::move(next));
    }

    std::shared_ptr<ApiService> m_api;
    std::shared_ptr<StorageService> m_storage;
};

/// Whether the e-receipt QR is on the customer display, and its text.
struct EbarimtQrDisplayState {
    bool isShown = false;
    QString qrData{};
    bool operator==(const EbarimtQrDisplayState&) const = default;
};

/// True only when "EBARIMT_QR_ON_SECOND_DISPLAY" of the config box holds the bool true
/// (false for any other value, none, or a failed read).
bool isEbarimtQrOnSecondDisplayEnabled();

/// What the e-receipt QR needs from the customer display. Set by the customer-display
/// service when it registers; while it is unset the display counts as closed.
struct EbarimtQrDisplaySink {
    /// Whether the customer display is open.
    std::function<bool()> isOpen{};
    /// Shows `qr` as a QR code with `caption`; false when sending failed.
    std::function<QCoro::Task<bool>(QString qr, QString caption)> showQr{};
    /// Returns the display to its promotional view.
    std::function<QCoro::Task<>()> showPromotional{};
};
EbarimtQrDisplaySink& ebarimtQrDisplaySink();

/// The e-receipt QR on the customer display after a payment.
class EbarimtQrDisplayNotifier : public Notifier<EbarimtQrDisplayState> {
public:
    EbarimtQrDisplayNotifier() : Notifier(EbarimtQrDisplayState{}) {}

    /// When the trimmed `qr` is not empty, the setting allows it and the display is open:
    /// sends it with the caption "И-Баримт" and marks it shown (a failed send is logged).
    QCoro::Task<> showAfterPayment(QString qr);
    /// When shown: marks it not shown and returns the display to its promotional view.
    QCoro::Task<> hide();
};

enum class LoadStatus { idle, loading, loaded, error };

struct CategoryState {
    LoadStatus status = LoadStatus::idle;
    QList<ItemCategoryModel> categories{};
    bool operator==(const CategoryState&) const = default;
};

/// The categories of the category editor, read from "CATEGORY" at creation.
class CategoryNotifier : public Notifier<CategoryState> {
public:
    /// Takes the store from the service locator unless given.
    explicit CategoryNotifier(std::shared_ptr<StorageService> storage = nullptr);
    /// Reads the stored categories again, in store order.
    void loadCategories();

private:
    std::shared_ptr<StorageService> m_storage;
};

struct HallState {
    LoadStatus status = LoadStatus::idle;
    /// The halls of "sector", in store order.
    QList<PosSectorModel> halls{};
    bool operator==(const HallState&) const = default;
};

/// The halls of the floor plan, read from "sector" at creation. The master-data sync writes
/// them; a screen that shows them calls loadHalls() when it is built.
class HallNotifier : public Notifier<HallState> {
public:
    /// Takes the store from the service locator unless given.
    explicit HallNotifier(std::shared_ptr<StorageService> storage = nullptr);
    /// Reads the stored halls again, in store order.
    void loadHalls();

private:
    std::shared_ptr<StorageService> m_storage;
};

extern const NotifierProvider<ShiftNotifier> shiftNotifierProvider;
extern const NotifierProvider<EbarimtQrDisplayNotifier> ebarimtQrDisplayProvider;
extern const NotifierProvider<CategoryNotifier> categoryNotifierProvider;
extern const NotifierProvider<HallNotifier> hallNotifierProvider;

} // namespace zarv
