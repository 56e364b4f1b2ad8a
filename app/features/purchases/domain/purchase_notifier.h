#pragma once

#include <QSet>

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/sale/customer_supplier_model.h"
#include "foundation/records/system/purchase_hive_model.h"
#include "foundation/responses/generic_response.h"
#include "utilities/date_time.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class HttpService;
class PosService;
class StorageService;
class TextController;

/// The busy flag of the purchase insert and the purchase list download.
enum class PurchaseWidgetState { idle, loading };

/// A line of the purchase being entered. The entry edits the object itself and the
/// notifier replaces it by a recomputed one; lines are told apart by their address, never by
/// their values.
using PurchaseLineRef = std::shared_ptr<PurchaseLine>;
using TextControllerRef = std::shared_ptr<TextController>;

struct PurchaseState {
    PurchaseWidgetState purchaseAddState = PurchaseWidgetState::idle;
    /// "has_vat" or "vat_free"; empty before a mode is chosen.
    QString noatType{};
    /// The lines of the purchase being entered, in entry order.
    QList<PurchaseLineRef> purchaseItemList{};
    /// The quantity and unit-price inputs of the lines, at the positions of their lines.
    QList<TextControllerRef> qtyCntrllrList{};
    QList<TextControllerRef> priceCntrllrList{};
    /// The last downloaded purchases, in reply order.
    QList<PurchaseHiveModel> purchase{};
    /// The same purchases by day (local midnight), each list in reply order.
    QMap<DateTime, QList<PurchaseHiveModel>> purchasesByDate{};
    /// The days of purchasesByDate, newest first.
    QList<DateTime> sortedDates{};
    bool operator==(const PurchaseState&) const = default;
};

/// Everything about purchases on the terminal: the purchase being entered (lines, VAT mode,
/// per-line VAT and totals), its recording on the back-office with the local stock increase
/// that follows, and the downloaded purchase list grouped by day. One instance for the
/// process (purchaseNotifierProvider); the entry dialog, its item table and the list screen
/// share it. UI thread only; no backend failure throws to the screens.
class PurchaseNotifier : public Notifier<PurchaseState> {
public:
    static QString stockUpdateFailedPrefix() { return QStringLiteral("Барааны үлдэгдэл шинэчлэхэд алдаа гарлаа: "); }
    /// The day a purchase without a date is listed under.
    static DateTime undatedDay() { return DateTime::local(2023, 1, 1); }
    /// The local midnight of the calendar day of `date` in its own zone (UTC for a zoned
    /// text), undatedDay() for none.
    static DateTime dayOf(const std::optional<DateTime>& date);

    /// Takes the services from the service locator unless given.
    explicit PurchaseNotifier(std::shared_ptr<PosService> pos = nullptr, std::shared_ptr<HttpService> http = nullptr,
                              std::shared_ptr<StorageService> storage = nullptr);

    /// Appends an empty line with its two inputs.
    void addItem();
    /// Removes the inputs at `position` and the very object `line`.
    void removeItem(qsizetype position, const PurchaseLineRef& line);
    /// Forgets the lines and their inputs; the VAT mode and the list stay.
    void clear();
    void changeProductAddState(PurchaseWidgetState state);
    /// Sets the VAT mode (none: empty) and recomputes every line.
    void setNoatType(const std::optional<QString>& type);
    /// Replaces `line` (found by identity) by its recomputed copy: quantity and unit price
    /// to 8 decimals, total = quantity × price to 2; under "has_vat" the VAT is taken out of
    /// the total at the POS rate. A line no longer in the list changes nothing.
    void calculateNoatAndTotal(const PurchaseLineRef& line);
    double totalAmount() const;
    /// The lines' VAT under "has_vat", else 0.
    double totalVat() const;

    /// Records the purchase being entered on the back-office. On success the products of
    /// the lines sent get their stock raised in "ITEMS", the entry is cleared, the list is
    /// reloaded and the dialog holding `dialogContent` (when it is still open) closes with
    /// true; on failure everything stays as it was. The outcome is toasted here.
    QCoro::Task<GenericResponse> insertPurchase(QPointer<QWidget> dialogContent, CustomerSupplierModel supplier,
                                                QString date, QString paymentDate, QString description);
    /// Reloads the branch's purchases; a failure keeps the previous list.
    QCoro::Task<GenericResponse> downloadPurchase();

private:
    /// Adds each line's quantity to its stored product, line by line; stops at the first
    /// write that fails and answers its error text (none when all went in). The product index
    /// is brought up to date for the products raised.
    std::optional<QString> increaseStockForPurchaseLines(const QList<PurchaseLine>& lines);
    PurchaseLine computed(const PurchaseLine& line) const;
    double vatRate() const;
    void showFailure(const GenericResponse& reply) const;

    /// What tells a purchase sent from this terminal in the branch's list: its supplier, its
    /// description, its total and its line count, and that it is not among the purchases
    /// listed before it was sent.
    struct SentPurchase {
        QString supplierId;
        QString description;
        double total = 0;
        qsizetype lineCount = 0;
        QSet<QString> listedBefore;
        bool operator==(const SentPurchase&) const = default;
    };
    /// After a purchase without an answer: whether the list, loaded again, holds it; none
    /// when the list cannot be loaded.
    QCoro::Task<std::optional<bool>> recordedMeanwhile(SentPurchase sent);
    /// The steps after the back-office recorded the purchase: the stock raised once, the
    /// message, the entry cleared, the list loaded and the dialog closed.
    QCoro::Task<> finishRecorded(QList<PurchaseLine> sent, QPointer<QWidget> dialogContent, QString message);

    std::shared_ptr<PosService> m_pos;
    std::shared_ptr<HttpService> m_http;
    std::shared_ptr<StorageService> m_storage;
    /// The purchase whose reply was lost and whose lookup failed, as it was sent: the next
    /// save of the same purchase looks it up (settleKeptWrite) before it sends anything.
    std::optional<SentPurchase> m_unsettled{};
};

extern const NotifierProvider<PurchaseNotifier> purchaseNotifierProvider;

} // namespace zarv
