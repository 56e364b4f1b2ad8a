#pragma once

#include "features/appointments/domain/appointment_records.h"
#include "foundation/notifiers/lifetime.h"

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zarv {

class ApiService;
class BusySpinner;
class DialogService;

/// Whom an appointment's e-receipt is issued to, as the e-receipt customer dialog answers.
struct VatpsCustomerSelection {
    /// A receipt for a private person (the first tab).
    bool isPerson = true;
    /// The register number as typed, trimmed; empty for a person.
    QString customerNo{};
    /// The organisation's name found for `customerNo`; none for a person.
    std::optional<QString> companyName{};
    /// Two receipts: one for a person over `personAmount`, one for the organisation over
    /// `orgAmount` (the order total less the person's part).
    bool isSplit = false;
    std::optional<double> personAmount{};
    std::optional<double> orgAmount{};

    bool operator==(const VatpsCustomerSelection&) const = default;
};

/// The question before an appointment's e-receipt: a receipt for a person, for an
/// organisation (or taxpayer citizen) by register number, or the order total split between
/// the two. An organisation's name is looked up by register number (only letters and
/// digits are ever sent) before the cashier may go on; a tab that opens on an empty number
/// takes the payment customer's and looks it up at once. Closes with the selection, or
/// without one from its close icon or a tap outside.
class VatpsCustomerDialog : public QWidget {
    Q_OBJECT
public:
    enum class Tab { person = 0, organisation = 1, split = 2 };

    VatpsCustomerDialog(AppointmentRecord order, std::shared_ptr<ApiService> api, QWidget* parent = nullptr);
    ~VatpsCustomerDialog() override;

    /// Opens the dialog over the window of `dialogs`; a tap outside closes it.
    static QCoro::Task<std::optional<VatpsCustomerSelection>> ask(DialogService& dialogs, AppointmentRecord order,
                                                                 std::shared_ptr<ApiService> api);

    Tab tab() const { return m_tab; }
    void selectTab(Tab tab);
    /// The selection "Үргэлжлүүлэх" would give; none while it is disabled.
    std::optional<VatpsCustomerSelection> selection() const;

private:
    /// One register-number field with its lookup.
    struct Lookup {
        QLineEdit* field = nullptr;
        QPushButton* search = nullptr;
        BusySpinner* spinner = nullptr;
        QLabel* name = nullptr;
        bool running = false;
        std::optional<QString> companyName{};
    };

    QWidget* lookupRow(Lookup& lookup, const QString& hint, const QString& objectPrefix);
    void startLookup(Lookup& lookup);
    QCoro::Task<> fetch(Lookup* lookup, QString number);
    /// Fills an empty field with the payment customer's number and looks up a number that
    /// has no name yet.
    void prepare(Lookup& lookup);
    double personAmount() const;
    QString partnerInvoiceRegNo() const;
    void render();

    AppointmentRecord m_order;
    /// What the order's single receipt registers: the total a split shares out.
    double m_receiptTotal = 0;
    std::shared_ptr<ApiService> m_api;
    Tab m_tab = Tab::person;
    Lookup m_organisation{};
    Lookup m_split{};
    QLineEdit* m_personAmount = nullptr;
    QLabel* m_orgAmount = nullptr;
    QPushButton* m_tabs[3] = {nullptr, nullptr, nullptr};
    QWidget* m_organisationPage = nullptr;
    QWidget* m_splitPage = nullptr;
    QPushButton* m_continue = nullptr;
    /// Tells a lookup still out that the dialog is gone.
    Lifetime m_lifetime; ///< ended first in the destructor
};

} // namespace zarv

Q_DECLARE_METATYPE(zarv::VatpsCustomerSelection)
