#pragma once

#include "foundation/records/sale/pos_customer_model.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace zarv {

class ProviderScope;

/// The phase of the customer form: the busy view shows while it is `loading`.
enum class CustomerScreenState { idle, loading, finished };
/// "CustomerScreenState." followed by the value's name.
QString customerScreenStateText(CustomerScreenState state);

/// What the customer form holds when it is saved.
struct CustomerFormValues {
    bool isPerson = true;
    bool isTaxable = false;
    /// True for the class "customer", false for "supplier".
    bool isCustomer = true;
    QString name;
    QString lastName;
    QString phone;
    QString email;
    QString registerNo;
    QString code;
    /// The form has no note field: always empty.
    QString notes;
};

/// The customer map of a save, in the back-office's key order: is_person, is_taxable, name,
/// is_active, is_customer, is_supplier, phone, email (null when empty), register_no, code,
/// notes, then last_name for a person only.
nlohmann::ordered_json customerSaveBody(const CustomerFormValues& values);

/// The registry's search over one list: the customers whose name, last name or phone,
/// lower-cased, contains the text lower-cased. The lower-cased texts are made once, laid end
/// to end in one text, so that a search is one pass of a string matcher over it and no record
/// is copied. Immutable once built; copies share the texts.
class CustomerSearchIndex {
public:
    CustomerSearchIndex() = default;
    explicit CustomerSearchIndex(const QList<PosCustomerModel>& all);

    qsizetype size() const { return m_texts ? m_texts->customers : 0; }
    /// The places in the list, ascending, of the customers that `text` finds; none for an
    /// empty text.
    QList<qsizetype> find(const QString& text) const;

private:
    struct Texts {
        /// The three texts of each customer, customer after customer, each followed by a
        /// separator (a line feed).
        QString joined;
        /// Where each text starts in `joined`, and one more entry: its end.
        std::vector<qsizetype> starts;
        qsizetype customers = 0;
    };
    std::shared_ptr<const Texts> m_texts;
};

/// The customers of `all`, in order, that CustomerSearchIndex finds for `text`; an empty
/// text finds none (the list then shows everyone).
QList<PosCustomerModel> filterCustomers(const QList<PosCustomerModel>& all, const QString& text);

/// The name over the detail: empty for none, else the customer row's display name.
QString formatCustomerName(const std::optional<PosCustomerModel>& customer);

/// Whether the POS information links the terminal to the ERP (its customers then mirror the
/// ERP's partners and cannot be changed here); false without POS information.
bool isErpLinked();
/// The refusal of a change while the ERP link is on.
QString erpLinkedMessage();

/// The check of a registry change (save, edit, delete) where it runs: refused with a toast
/// while the ERP link is on, then unless the signed-in user of `scope` is a manager.
bool mayChangeRegistry(ProviderScope& scope);

} // namespace zarv
