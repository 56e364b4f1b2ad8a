#pragma once

#include "features/customer_registry/domain/customer_form.h"
#include "foundation/notifiers/subscription.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/responses/generic_response.h"
#include "kit/controls/qir_input_field.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zarv {

class DefaultCheckButton;
class DefaultSelectOptionTile;
class DialogHandler;
class ProviderScope;
class QirInputField;
class QirLoading;

/// The form of one customer (or supplier) of the local registry: adding (no customer),
/// editing, or showing it read-only in the registry's detail (`editable` false) with its
/// notes and the button "Тэмдэглэл нэмэх". The tiles of the type ("Иргэн", "Байгууллага")
/// and the class ("Худалдан авагч", "Бэлтгэн нийлүүлэгч"), the switch "НӨАТ төлөгч эсэх",
/// last name (a person's only) and first name, phone, e-mail, the code (never typed: a new
/// customer gets the back-office's suggestion) and the register number (a person's shown
/// masked when edited, so it is typed again in full).
///
/// With a dialog handler and `editable`, the dialog gets the action "Хадгалах" (onSave):
/// refused while the ERP link is on and for anybody but a manager, then the fields are
/// checked; the form shows "Харилцагч бүртгэж байна ..." while the back-office answers, and
/// an accepted save toasts the reply's message, runs a master-data sync, reloads the
/// registry and closes the dialog. A refused one toasts its message and keeps the form.
class AddCustomerScreen : public QWidget {
    Q_OBJECT
public:
    AddCustomerScreen(ProviderScope& scope, bool editable, std::shared_ptr<DialogHandler> handler,
                      std::optional<PosCustomerModel> customer, QWidget* parent = nullptr);
    ~AddCustomerScreen() override;

    /// The save of the dialog's action.
    QCoro::Task<> onSave();

    bool editable() const { return m_editable; }
    CustomerScreenState phase() const { return m_phase; }
    bool isPerson() const { return m_isPerson; }
    bool isCustomerClass() const { return m_isCustomer; }
    bool isTaxable() const;
    /// Chooses the type and the class (as their dialogs do).
    void chooseType(bool person);
    void chooseClass(bool customer);
    /// What the fields hold now.
    CustomerFormValues values() const;

    /// The field of `name`: "last_name", "first_name", "phone", "email", "user_code",
    /// "register_no".
    QirInputField* field(const QString& name) const;
    DefaultSelectOptionTile* typeTile() const { return m_typeTile; }
    DefaultSelectOptionTile* classTile() const { return m_classTile; }
    DefaultCheckButton* taxableRow() const { return m_taxable; }
    QirLoading* busyView() const { return m_busy; }
    /// The notes block of the read-only form: the cards' texts shown, the toggle row (null
    /// with one note or none) and the add-note button.
    QStringList shownNotes() const;
    QLabel* notesToggle() const { return m_notesToggle; }
    void toggleNotes();
    QWidget* addNoteButton() const { return m_addNote; }

    /// The options of the type and class dialogs (key, label).
    static QList<QPair<QString, QString>> typeOptions();
    static QList<QPair<QString, QString>> classOptions();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildForm();
    QirInputField* addField(QWidget* parent, const QString& name, QirInputFieldSettings settings);
    void buildRegisterField();
    void initAll();
    void initHandler();
    QCoro::Task<> getCode();
    QCoro::Task<GenericResponse> saveUser(nlohmann::ordered_json map, std::optional<QString> id);
    void setPhase(CustomerScreenState phase);
    void renderTiles();
    void renderNotes();
    void openOptions(bool typeList);
    void placeNameRow();

    ProviderScope& m_scope;
    bool m_editable;
    std::shared_ptr<DialogHandler> m_handler;
    std::optional<PosCustomerModel> m_customer;
    CustomerScreenState m_phase = CustomerScreenState::idle;
    bool m_isPerson = true;
    bool m_isCustomer = true;
    bool m_validateAlways = false;
    bool m_notesExpanded = false;

    QStackedLayout* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_form = nullptr;
    QVBoxLayout* m_column = nullptr;
    QirLoading* m_busy = nullptr;
    DefaultSelectOptionTile* m_typeTile = nullptr;
    DefaultSelectOptionTile* m_classTile = nullptr;
    DefaultCheckButton* m_taxable = nullptr;
    QWidget* m_nameRow = nullptr;
    QWidget* m_lastNameBox = nullptr;
    QWidget* m_registerSlot = nullptr;
    QList<QPair<QString, QirInputField*>> m_fields;
    QWidget* m_addNote = nullptr;
    QWidget* m_notes = nullptr;
    QPointer<QLabel> m_notesToggle;
    QList<QLabel*> m_noteCards;
    Subscription m_watch;
};

} // namespace zarv
