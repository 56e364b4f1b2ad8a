#pragma once

#include "backend/domain/erp_partner.h"
#include "foundation/records/sale/customer.h"

#include <QList>
#include <QString>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zarv {

class AppointmentCustomerRepositoryV2;
class ClockTimer;
class DialogService;
class QirInputField;

/// The partner as the appointment code reads it (id, name, phone and the rest of its fields).
ErpPartner asErpPartner(const Customer& customer);

/// Opens the partner picker in a scrollable card without a title and completes with the
/// tapped partner (the picker's dialog closed), none when it was closed otherwise.
QCoro::Task<std::optional<Customer>> pickErpPartner(DialogService& dialogs, QString title, QString subtitle,
                                                 std::optional<Customer> selected, bool isCompany);

/// The second line of a partner's entry: its reference ("code"), phone and ERP id
/// ("odooUserId"), the non-empty ones joined by " | "; "-" when none is left.
QString customerSelectionDescription(const Customer& customer);

/// The searchable, paged picker of ERP partners (persons or companies) that the appointment
/// dialogs open to choose one partner: a title, a prompt, a search field and the list of
/// partners from the back-office, 50 a page, the next page loaded when the list is scrolled
/// to within 100 px of its end. A search runs 400 ms after the last keystroke and starts the
/// list afresh. A tap on an entry hands its partner to `onSelected`; the caller closes the
/// dialog. Only the replies to the latest search are applied; a reply that comes after the
/// picker went away changes nothing.
class PartnerSelectDialogContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    struct Settings {
        QString title{};
        QString subtitle{};
        /// Marked in the list when loaded.
        std::optional<Customer> selectedCustomer{};
        std::function<void(const Customer&)> onSelected{};
        /// Companies only when true, persons only when false.
        bool isCompany = false;
        /// The partner source; the back-office's partner list over the service locator's
        /// ApiService when none.
        std::shared_ptr<AppointmentCustomerRepositoryV2> repository{};
    };

    explicit PartnerSelectDialogContent(Settings settings, QWidget* parent = nullptr);
    ~PartnerSelectDialogContent() override;

    /// The message of a failed first page: the text after "Exception: " when there is one,
    /// else "Харилцагчийн мэдээлэл татахад алдаа гарлаа".
    static QString describeError(const QString& errorText);

    // ---- What the picker shows (tests) --------------------------------------------------------

    const QList<Customer>& customers() const { return m_customers; }
    qint64 total() const { return m_total; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool loadMoreFailed() const { return m_loadMoreFailed; }
    const std::optional<QString>& error() const { return m_error; }
    QirInputField* searchField() const { return m_search; }
    QScrollArea* list() const { return m_list; }
    /// The entries shown, in order.
    QList<QWidget*> tiles() const { return m_tiles; }
    /// The retry button of the first-page error or of a failed further page; null otherwise.
    QPushButton* retryButton() const { return m_retry; }

    /// The first page for the current search text.
    QCoro::Task<> fetchInitial();
    /// The next page, one at a time, while fewer partners are loaded than match.
    QCoro::Task<> fetchMore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onScroll();
    /// Lets the list give up height, down to a few rows, where the dialog card's room in its
    /// window is less than the picker wants: the list scrolls alone, not inside a card that
    /// scrolls as well. Runs after a rebuild and whenever the window's size changes.
    void fitListToCard();
    void onSearchChanged(const QString& text);
    std::optional<QString> searchText() const;
    void rebuild();
    QWidget* buildCustomerTile(const Customer& customer, QWidget* parent);

    Settings m_settings;
    QirInputField* m_search = nullptr;
    QVBoxLayout* m_bodyColumn = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_list = nullptr;
    /// The list's height for all its rows, at most the cap.
    int m_listWanted = 0;
    QPointer<QWidget> m_watchedRoute;
    QPushButton* m_retry = nullptr;
    QList<QWidget*> m_tiles;
    ClockTimer* m_searchDebounce = nullptr;
    QList<Customer> m_customers;
    bool m_isLoading = false;
    bool m_isLoadingMore = false;
    std::optional<QString> m_error{};
    bool m_loadMoreFailed = false;
    qint64 m_offset = 0;
    qint64 m_total = 0;
    /// Counts the first-page requests: a reply of an older one is dropped.
    quint64 m_generation = 0;
};

} // namespace zarv
