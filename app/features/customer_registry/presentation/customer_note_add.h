#pragma once

#include "foundation/records/sale/pos_customer_model.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>

namespace zarv {

class DialogHandler;
class DialogRoute;
class ProviderScope;
class QirInputField;

/// The note form of one customer, as content of the custom dialog "Тэмдэглэл": one note
/// field "Тэмдэглэл орууна уу ...". The dialog's action "Хадгалах" is enabled while the field
/// holds any text (blanks too); saving a note of blanks does nothing, a real note goes to the
/// back-office with today's date ({"customer", "note", "date": "yyyy-MM-dd", "tags": []})
/// through the session's CustomerNotifier, toasts "Тэмдэглэл амжилттай хадгаллаа" and closes
/// the dialog. A refused note toasts the reply's message and keeps the dialog with its text.
class CustomerNoteAdd : public QWidget {
    Q_OBJECT
public:
    CustomerNoteAdd(ProviderScope& scope, PosCustomerModel customer, std::shared_ptr<DialogHandler> handler,
                    QWidget* parent = nullptr);

    /// Opens the note form of `customer` in the custom dialog "Тэмдэглэл".
    static DialogRoute* open(ProviderScope& scope, const PosCustomerModel& customer);
    static QString savedMessage() { return QStringLiteral("Тэмдэглэл амжилттай хадгаллаа"); }

    /// Whether the save action is enabled: the note is not empty.
    bool onValidate() const;
    /// The save of the dialog's action.
    QCoro::Task<> customerNoteAdd();
    QirInputField* noteField() const { return m_note; }
    bool isSaving() const { return m_saving; }

private:
    void initHandler();

    ProviderScope& m_scope;
    PosCustomerModel m_customer;
    std::shared_ptr<DialogHandler> m_handler;
    QirInputField* m_note = nullptr;
    bool m_saving = false;
};

} // namespace zarv
