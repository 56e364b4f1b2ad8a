#pragma once

#include "backend/network/odoo_geo_memory.h"
#include "foundation/records/sale/customer.h"
#include "kit/controls/qir_input_field.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zarv {

class ApiService;
class DialogHandler;
class DialogRoute;
class RegisterNoInputField;
class TextController;

/// Creates or edits one ERP partner. A person (last name, first name, gender, birth date)
/// or a company (its name); a Mongolian citizen is confirmed through the state citizen
/// registry with a one-time code before the contact fields open and before the partner may
/// be saved; a foreigner gives a passport number and is never looked up. With the ERP link
/// on, a second section asks the ERP country, state, city and street lines.
///
/// The dialog's one title-bar action ("Хадгалах", or "Засах" when editing) saves through
/// the partner upsert and hands the saved Customer to the caller's callback, awaited before
/// the dialog closes; the close guard asks "Гарах уу?" once something was typed. Every step
/// after a wait first checks that the dialog is still shown: a reply that arrives after it
/// closed changes nothing.
class CustomerInsertDialog : public QWidget {
    Q_OBJECT
public:
    /// Given the saved customer; the dialog closes when it completes.
    using SavedCallback = std::function<QCoro::Task<>(Customer)>;
    /// The wheel date picker: opens on `initial`, offers the years `firstYear` to
    /// `lastYear`, completes with the chosen day or none.
    using BirthDatePicker = std::function<QCoro::Task<std::optional<QDate>>(QDate initial, int firstYear, int lastYear)>;

    /// The text fields of the form.
    enum class Text {
        name,
        lastName,
        birthday,
        phone1,
        phone2,
        email,
        registerNo,
        detailedAddress,
        street1,
        street2,
        city,
        tezoAdminId,
    };

    /// The country a new customer starts with.
    static constexpr qint64 kDefaultCountryId = 146;

    /// The kit's wheel date picker over the dialog service's window; a day the month does not
    /// have (the wheels allow the 31st of February) gives none.
    static BirthDatePicker wheelBirthDatePicker();

    /// Without a picker a foreigner's birth date is picked on wheelBirthDatePicker.
    CustomerInsertDialog(std::shared_ptr<DialogHandler> handler, SavedCallback onSaved,
                         std::optional<Customer> initialCustomer = std::nullopt, BirthDatePicker birthDatePicker = {},
                         QWidget* parent = nullptr);
    ~CustomerInsertDialog() override;

    /// Opens the dialog through the dialog service's scrollable card, with a new handler,
    /// not dismissed by a tap outside. Null when no dialog service is registered.
    static DialogRoute* open(const QString& title, SavedCallback onSaved, std::optional<Customer> initialCustomer = std::nullopt,
                             BirthDatePicker birthDatePicker = {});

    // ---- What the form holds --------------------------------------------------------------

    TextController& text(Text field) const;
    bool isEditing() const { return m_initial.has_value(); }
    bool isPerson() const { return m_person; }
    bool isForeigner() const { return m_foreigner; }
    const QString& gender() const { return m_gender; }
    const std::optional<QDate>& birthDate() const { return m_birthDate; }
    bool isVerified() const { return m_verified; }
    bool lookupRunning() const { return m_lookupRunning; }
    bool isSaving() const { return m_saving; }
    bool saveAttempted() const { return m_saveAttempted; }
    bool countriesLoading() const { return m_countriesLoading; }
    bool statesLoading() const { return m_statesLoading; }
    const std::optional<qint64>& countryId() const { return m_countryId; }
    const std::optional<qint64>& stateId() const { return m_stateId; }
    const QList<OdooStateRow>& stateRows() const { return m_stateRows; }
    const std::optional<QString>& citizenImage() const { return m_citizenImage; }
    /// The POS information's ERP link flag.
    bool connectOdoo() const;
    bool canEditContactFields() const;
    bool typeAndModeLocked() const;
    bool showHurReminder() const;
    bool registerNoEditable() const;
    bool lookupEnabled() const;
    bool countryPickerEnabled() const;
    bool statePickerEnabled() const;
    bool birthDateEnabled() const;

    // ---- The controls (tests find the rest by object name) ----------------------------------

    QirInputField* field(Text field) const;
    RegisterNoInputField* registerNoInput() const { return m_registerInput; }
    QPushButton* lookupButton() const { return m_lookupButton; }
    QToolButton* foreignerChip() const { return m_foreignerChip; }
    /// The label of the country or state tile, "Сонгох" when none is chosen.
    QString countryLabel() const;
    QString stateLabel() const;

    // ---- Actions ---------------------------------------------------------------------------

    /// A tap on a type tile: the person flag, a cleared register number and verification.
    void selectType(bool person);
    void toggleForeigner();
    void selectGender(const QString& gender);
    /// The action button.
    QCoro::Task<> handleSave();
    /// The close guard: may the dialog close?
    QCoro::Task<bool> confirmClose();
    /// The lookup button: checks, the one-time code request, the code form, the outcome.
    QCoro::Task<> handleHurLookup();
    QCoro::Task<> selectBirthday();
    QCoro::Task<> pickOdooCountry();
    QCoro::Task<> pickOdooState();
    /// Loads the states of `countryId`; a list that arrives for a country no longer chosen
    /// is dropped.
    QCoro::Task<> loadOdooStatesForCountry(qint64 countryId);

    /// What filling the form from a lookup answered.
    struct LookupOutcome {
        bool countryChanged = false;
        std::optional<qint64> countryId{};
        std::optional<qint64> stateId{};
    };
    /// Fills only blank fields from the partner suggestion, the merged address and the ID
    /// card (the first source wins), sets the gender of a person and the ERP country, and
    /// marks the citizen verified.
    LookupOutcome applyHurCitizenLookupResult(const std::optional<nlohmann::ordered_json>& addressLayer,
                                              const std::optional<nlohmann::ordered_json>& card,
                                              const std::optional<nlohmann::ordered_json>& suggestion);

    /// The messages.
    static QString requiredInputError(const QString& title) { return title + QStringLiteral(" оруулна уу"); }
    static QString requiredSelectionError(const QString& title) { return title + QStringLiteral(" сонгоно уу"); }
    /// The validators of the register-number field.
    std::optional<QString> validatePersonRegisterNo(const QString& value) const;
    std::optional<QString> validateOtherRegisterNo(const QString& value) const;
    static std::optional<QString> validateEmail(const QString& value);

private:
    void populateInitialValues();
    QCoro::Task<> loadOdooGeoIfNeeded();
    void configureDialogHandler();
    void rebuild();
    void resetHurVerification();
    bool validateForm();
    bool hasAnyFieldFilled() const;
    void setTextIfEmpty(Text field, const std::optional<QString>& value);
    void setBirthDateIfEmpty(const std::optional<QString>& text);
    void applyOptionalCitizenExtras(const nlohmann::ordered_json& card);
    QCoro::Task<std::optional<nlohmann::ordered_json>> syncCustomerUpsert();
    Customer buildSavedCustomer(const nlohmann::ordered_json& partnerData) const;
    void showError(const QString& message) const;
    QString registerTitle() const;
    QWidget* labelled(const QString& title, QWidget* control, QWidget* parent) const;
    /// A labelled text field on the controller of `which`; `settings` gives what differs.
    QWidget* makeField(Text which, const QString& title, QirInputFieldSettings settings, bool required, QWidget* parent);
    QWidget* buildBody();

    std::shared_ptr<DialogHandler> m_handler;
    SavedCallback m_onSaved;
    std::optional<Customer> m_initial;
    BirthDatePicker m_birthDatePicker;
    std::shared_ptr<ApiService> m_api;
    QList<TextController*> m_texts;
    bool m_person = true;
    bool m_foreigner = false;
    QString m_gender = QStringLiteral("male");
    std::optional<QDate> m_birthDate{};
    bool m_lookupRunning = false;
    bool m_verified = false;
    std::optional<QString> m_citizenImage{};
    bool m_countriesLoading = false;
    bool m_statesLoading = false;
    bool m_saving = false;
    bool m_saveAttempted = false;
    std::optional<qint64> m_countryId{};
    std::optional<qint64> m_stateId{};
    QList<OdooStateRow> m_stateRows{};
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_body;
    QList<QirInputField*> m_fields;
    RegisterNoInputField* m_registerInput = nullptr;
    QirInputField* m_registerField = nullptr;
    QPushButton* m_lookupButton = nullptr;
    QToolButton* m_foreignerChip = nullptr;
    quint64 m_stateLoads = 0;
};

} // namespace zarv
