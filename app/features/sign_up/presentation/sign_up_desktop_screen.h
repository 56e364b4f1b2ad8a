#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <memory>

class QScrollArea;
class QStackedWidget;

namespace zarv {

class CompanyInfoForm;
class DialogHandler;
class DialogRoute;
class PersonalInfoForm;
class QirLoading;
class SellerInfoForm;
class SignUpService;
class SignUpStepIndicator;
class TextController;
struct DialogAction;

/// The three-step sign-up wizard, shown in a full-screen dialog whose title-bar buttons
/// are its step buttons: "Дараах" (step 1 once the business is complete and its register
/// number confirmed; step 2 once the account is complete and its e-mail confirmed),
/// "Өмнөх", and "Бүртгүүлэх" on step 3. While the registration runs the page shows the
/// waiting view; a failure brings step 3 back with everything kept. The three forms live as
/// long as the wizard; the data lives in SignUpService. Closing the wizard wipes the four
/// passwords from the service.
class SignUpDesktopScreen : public QWidget {
    Q_OBJECT
public:
    /// The step titles, in order.
    static QStringList stepTitles();
    static QString loadingMessage();

    explicit SignUpDesktopScreen(std::shared_ptr<DialogHandler> handler, QWidget* parent = nullptr);
    ~SignUpDesktopScreen() override;

    /// Installs the pairing screen's sign-up opener and binds the pairing key field as the
    /// holder a registration fills.
    static void registerScreens();
    /// What the pairing screen's sign-up button does: refreshes the stored cities, opens the
    /// wizard in a full-screen dialog titled "Бүртгэл" and puts a stored key from an earlier
    /// sign-up into `key`. A second press while a wizard is open or opening does nothing.
    /// Completes with the open dialog (null when none opened).
    static QCoro::Task<DialogRoute*> open(QPointer<QWidget> opener, TextController* key);

    int currentStep() const { return m_step; }
    bool isSubmitting() const { return m_submitting; }
    SignUpStepIndicator* stepIndicator() const { return m_indicator; }
    CompanyInfoForm* companyForm() const { return m_company; }
    PersonalInfoForm* personalForm() const { return m_personal; }
    SellerInfoForm* sellerForm() const { return m_seller; }
    QirLoading* loadingView() const { return m_loading; }
    /// The view shown in the body.
    QWidget* currentBody() const;

    void onNextPressed();
    void onPreviousPressed();
    void onSubmitPressed();

private:
    void initHandler();
    void showStep();
    QCoro::Task<> submit();

    std::shared_ptr<SignUpService> m_service;
    std::shared_ptr<DialogHandler> m_handler;
    int m_step = 0;
    bool m_submitting = false;
    QScrollArea* m_scroll = nullptr;
    SignUpStepIndicator* m_indicator = nullptr;
    QStackedWidget* m_body = nullptr;
    CompanyInfoForm* m_company = nullptr;
    PersonalInfoForm* m_personal = nullptr;
    SellerInfoForm* m_seller = nullptr;
    QirLoading* m_loading = nullptr;
};

} // namespace zarv
