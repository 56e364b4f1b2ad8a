#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;

namespace zarv {

class SignUpDropdownTile;
class SignUpInputField;
class SignUpService;

/// A chooser of texts in the scrollable dialog (one option per text, the current one
/// preselected, a search field above 10 options): `title` heads the list, `onChosen` gets
/// the key chosen. `height` is the picker's height, its default when none.
struct SignUpChoice {
    QString title{};
    /// (key, label) in order.
    QList<QPair<QString, QString>> options{};
    std::optional<QString> currentKey{};
    std::optional<double> height{};
    std::function<void(const QString& key)> onChosen{};
};
void openSignUpChoice(SignUpChoice choice);

/// Step 1, the business: company type and register number, name and shop name, province
/// and district, activity and phone, the optional dealer code. The register number field is
/// made anew whenever the company type changes (its limit and keyboard change with it).
class CompanyInfoForm : public QWidget {
    Q_OBJECT
public:
    explicit CompanyInfoForm(SignUpService& service, QWidget* parent = nullptr);

    /// Province name → city code of the stored cities, in box order (a later record with a
    /// name already listed replaces its code).
    const QList<QPair<QString, QString>>& provinceMap() const { return m_provinces; }
    void onProvinceChanged(const QString& province);

    SignUpDropdownTile* companyTypeTile() const { return m_companyType; }
    SignUpInputField* registerField() const { return m_register; }
    SignUpInputField* nameField() const { return m_name; }
    SignUpInputField* shopNameField() const { return m_shopName; }
    SignUpDropdownTile* provinceTile() const { return m_province; }
    SignUpDropdownTile* districtTile() const { return m_district; }
    SignUpDropdownTile* activityTile() const { return m_activity; }
    SignUpInputField* phoneField() const { return m_phone; }
    SignUpInputField* dealerCodeField() const { return m_dealerCode; }

private:
    void buildRegisterField();
    void refresh();
    void chooseCompanyType();
    void chooseProvince();
    void chooseDistrict();
    void chooseActivity();

    SignUpService& m_service;
    QList<QPair<QString, QString>> m_provinces;
    QGridLayout* m_grid = nullptr;
    SignUpDropdownTile* m_companyType = nullptr;
    SignUpInputField* m_register = nullptr;
    std::optional<QString> m_registerType;
    SignUpInputField* m_name = nullptr;
    SignUpInputField* m_shopName = nullptr;
    SignUpDropdownTile* m_province = nullptr;
    SignUpDropdownTile* m_district = nullptr;
    SignUpDropdownTile* m_activity = nullptr;
    SignUpInputField* m_phone = nullptr;
    SignUpInputField* m_dealerCode = nullptr;
    bool m_phoneLive = false;
    bool m_registerLive = false;
};

/// Step 2, the owner's web back-office account: surname and first name, e-mail (confirmed
/// by the back-office after the last keystroke), login password and its repetition.
class PersonalInfoForm : public QWidget {
    Q_OBJECT
public:
    explicit PersonalInfoForm(SignUpService& service, QWidget* parent = nullptr);

    SignUpInputField* lastNameField() const { return m_lastName; }
    SignUpInputField* firstNameField() const { return m_firstName; }
    SignUpInputField* emailField() const { return m_email; }
    SignUpInputField* passwordField() const { return m_password; }
    SignUpInputField* confirmPasswordField() const { return m_confirm; }

private:
    SignUpService& m_service;
    SignUpInputField* m_lastName = nullptr;
    SignUpInputField* m_firstName = nullptr;
    SignUpInputField* m_email = nullptr;
    SignUpInputField* m_password = nullptr;
    SignUpInputField* m_confirm = nullptr;
    bool m_showPassword = false;
    bool m_showConfirm = false;
};

/// Step 3, the first seller of the till: a 4-digit code, a 4-digit password and its
/// repetition.
class SellerInfoForm : public QWidget {
    Q_OBJECT
public:
    explicit SellerInfoForm(SignUpService& service, QWidget* parent = nullptr);

    SignUpInputField* codeField() const { return m_code; }
    SignUpInputField* passwordField() const { return m_password; }
    SignUpInputField* confirmPasswordField() const { return m_confirm; }

private:
    SignUpService& m_service;
    SignUpInputField* m_code = nullptr;
    SignUpInputField* m_password = nullptr;
    SignUpInputField* m_confirm = nullptr;
    bool m_showPassword = false;
    bool m_showConfirm = false;
};

} // namespace zarv
