#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "features/appointments/presentation/appointment_table_layout.h"
#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/subscription.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QMenu;
class QPainter;
class QToolButton;
class QVariantAnimation;

namespace zarv {

class AppointmentEreceiptButton;
class AppointmentListNotifier;
class BusySpinner;
class ListRowActionButton;
class ProviderScope;
class RestingToolTip;

/// The invoices of one order under its row: a header line and one line per invoice with its
/// status pill and payment button; a cancelled invoice drawn at 38 % on grey.
class AppointmentInvoiceTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLineHeight = 40;

    /// `onPay` is called with the invoice of a pressed payment button.
    AppointmentInvoiceTable(std::function<void(const InvoiceRecord&)> onPay, QWidget* parent = nullptr);

    void setOrder(const AppointmentRecord& order);
    /// The height the table needs for its lines.
    int wantedHeight() const;
    /// The painted cell of invoice line `line` (from 0) and `column`.
    PaintedCell cell(int line, int column) const;
    /// The payment buttons, one per invoice line.
    QList<ListRowActionButton*> payButtons() const { return m_payButtons; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();

    std::function<void(const InvoiceRecord&)> m_onPay;
    QList<InvoiceRecord> m_invoices;
    QList<ListRowActionButton*> m_payButtons;
};

/// One order of the appointment table, keyed by its id: the 14 cells, the expand control of
/// the nested invoice table (only with invoices), the service status dropdown and the
/// actions cell. It follows its order in the list live and draws nothing when the order left
/// the list. It never calls the back-office: every change goes through the list notifier.
class AppointmentTableRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLineHeight = 56;

    AppointmentTableRow(ProviderScope& scope, qint64 rowIndex, QString orderId, bool isGrouped, QWidget* parent = nullptr);
    ~AppointmentTableRow() override;

    /// The list's rebuild: the row's place and group may change, its own flags stay.
    void setPlacement(qint64 rowIndex, bool isGrouped);
    const QString& orderId() const { return m_orderId; }
    const std::optional<AppointmentRecord>& order() const { return m_order; }
    bool isExpanded() const { return m_expanded; }
    bool isStatusUpdating() const { return m_statusUpdating; }

    /// The painted cell of `column` (the widget cells 0, 4 and 13 are empty).
    PaintedCell cell(int column) const;
    /// The badges after the order number: "Grouped" for a group member, "Skip" when the
    /// order skips its financials.
    QStringList badges() const;
    QToolButton* expandButton() const { return m_expand; }
    /// The service status dropdown; null while the order has no status ("—").
    QToolButton* statusButton() const { return m_status; }
    /// The tooltips of the Skip badge (400 ms) and of the status box (600 ms; none before
    /// the row shows a status box).
    RestingToolTip* badgeToolTip() const { return m_badgeToolTip; }
    RestingToolTip* statusToolTip() const { return m_statusToolTip; }
    /// The text of the badge at `at`: the Skip badge's explanation, else none.
    QString badgeToolTipAt(QPoint at) const;
    ListRowActionButton* detailsButton() const { return m_details; }
    ListRowActionButton* invoiceButton() const { return m_invoice; }
    /// Where the e-receipt button of the actions cell sits, after the invoice button.
    QWidget* receiptSlot() const { return m_receiptSlot; }
    AppointmentInvoiceTable* invoiceTable() const { return m_invoiceTable; }

    /// A tap on the row: opens or closes the invoices, only when the order has some.
    void toggleExpanded();
    /// The dropdown's choice: nothing for the code shown; otherwise the change through the
    /// notifier, the dropdown disabled until it returns.
    void chooseStatus(const QString& code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QList<QRect> badgeRects() const;
    void paintBadges(QPainter& painter) const;
    void render();
    void renderStatus();
    void renderActions();
    void placeChildren();
    void applyHeight();
    void animateNested(bool open);
    QCoro::Task<> runStatusChange(QString code);

    ProviderScope& m_scope;
    AppointmentListNotifier& m_notifier;
    qint64 m_rowIndex;
    QString m_orderId;
    bool m_isGrouped;
    std::optional<AppointmentRecord> m_order;
    bool m_processing = false;
    bool m_expanded = false;
    bool m_hovered = false;
    bool m_statusUpdating = false;
    int m_nestedHeight = 0;
    QToolButton* m_expand;
    QVariantAnimation* m_turn;
    QVariantAnimation* m_grow;
    QToolButton* m_status = nullptr;
    QMenu* m_statusMenu = nullptr;
    RestingToolTip* m_badgeToolTip = nullptr;
    RestingToolTip* m_statusToolTip = nullptr;
    BusySpinner* m_statusSpinner = nullptr;
    QWidget* m_actions;
    ListRowActionButton* m_details;
    ListRowActionButton* m_invoice;
    QWidget* m_receiptSlot;
    AppointmentEreceiptButton* m_receipt = nullptr; // made with the first order, kept across redraws
    AppointmentInvoiceTable* m_invoiceTable;
    std::shared_ptr<DerivedNotifier<std::optional<AppointmentRecord>>> m_orderSource;
    std::shared_ptr<DerivedNotifier<bool>> m_processingSource;
    Subscription m_orderSubscription;
    Subscription m_processingSubscription; // last: stop listening before the widgets go
};

} // namespace zarv
