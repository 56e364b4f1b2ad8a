#pragma once

#include "foundation/records/system/info_model.h"

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace zarv {

class ContractConfirmService;
class DefaultCheckBox;
class PosService;
class QirDynamicButton;

/// The argument of the contract acceptance screen: a leading text and a trailing text that
/// the screen does not read, and the document kind between them: "contract" (exactly) for
/// the contract, any other text for the terms of service.
struct ZarvPrivacyExtra {
    QString leading{};
    QString documentKind{};
    QString trailing{};
};

/// Where the opener of a ZarvPrivacyScreen finds the acceptance the screen sent: the screen
/// closes before the back-office answers, so it leaves the sending here. None until the
/// cashier confirmed; then a task that completes with whether the back-office accepted.
struct PrivacySubmission {
    std::optional<QCoro::Task<bool>> sending{};
};

/// Rich text that stays inert: links are not followed and no resource is ever loaded
/// (remote or local); only the HTML text it is given is shown.
class InertTextBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit InertTextBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

/// One legal document of the merchant's company (the contract or the terms of service),
/// fetched as HTML from the back-office when the screen is first shown and accepted with a
/// tick box and "Зөвшөөрөх". The confirm button is enabled only while the box is ticked and
/// the document has loaded. Confirming sends the acceptance (not waited for: its outcome is
/// a toast) and closes the screen at once: its dialog, or its page of the root navigator.
/// Nothing is stored locally. UI thread only.
class ZarvPrivacyScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kContract{"contract"};
    static constexpr QLatin1StringView kTerms{"terms"};

    static QString contractConfirmationText(); ///< "ЗАРВ систем гэрээний нөхцөлийг зөвшөөрч байна"
    static QString termsConfirmationText();    ///< "ЗАРВ систем үйлчилгээний нөхцөлийг зөвшөөрч байна"
    static QString noDocumentText();           ///< "Мэдээлэл олдсонгүй"

    /// Takes the contract and POS services from the service locator unless given. The
    /// acceptance is left in `submission` when one is given.
    explicit ZarvPrivacyScreen(ZarvPrivacyExtra extra, QWidget* parent = nullptr,
                               std::shared_ptr<PrivacySubmission> submission = nullptr,
                               std::shared_ptr<ContractConfirmService> contracts = nullptr,
                               std::shared_ptr<PosService> pos = nullptr);
    ~ZarvPrivacyScreen() override;

    /// Registers the page of the route "privacy" (its argument must be a ZarvPrivacyExtra).
    static void registerScreens();

    /// The sign-in step: opens the contract dialog ("Гэрээ") when the stored POS information
    /// says the contract is not confirmed, and the terms dialog ("Үйлчилгээний нөхцөл") over
    /// it when the terms are not. Both open before this waits for anything. Completes when
    /// every opened dialog has closed and its acceptance (if sent) was answered: true when
    /// nothing was due (no POS information stored, or both confirmed) or every due document
    /// was confirmed by the cashier and accepted by the back-office; false otherwise (a
    /// dialog closed without confirming, a refusal, no dialog service). Callers that must
    /// not wait for the cashier start it and let it run.
    static QCoro::Task<bool> showDueDocuments();

    /// The request body of the acceptance: {"hdr": {register_no, document, name,
    /// document_type, phone, email, first_name, last_name, address}} in this order. An
    /// absent document id, phone or e-mail is null; absent owner names are "".
    static nlohmann::ordered_json acceptanceBody(const InfoModel& info, const std::optional<QString>& documentId,
                                                 const QString& documentKind);

    const ZarvPrivacyExtra& extra() const { return m_extra; }
    bool isContract() const;
    /// The tick-box label of the document kind.
    QString confirmationText() const;

    bool isLoading() const { return m_loading; }
    bool isAccepted() const { return m_accepted; }
    /// Whether the document arrived: loading finished with a non-blank HTML text.
    bool hasDocument() const;
    /// Ticked and the document loaded: what enables the confirm button.
    bool canSubmit() const;
    const std::optional<QString>& html() const { return m_html; }
    const std::optional<QString>& documentId() const { return m_documentId; }

    /// Sends the acceptance and closes the screen; does nothing unless canSubmit().
    void submit();

    InertTextBrowser* documentView() const { return m_browser; }
    QLabel* emptyLabel() const { return m_empty; }
    DefaultCheckBox* checkBox() const { return m_checkBox; }
    QLabel* checkLabel() const { return m_checkLabel; }
    QirDynamicButton* confirmButton() const { return m_confirm; }

Q_SIGNALS:
    /// The fetch finished (the document box shows its outcome).
    void documentLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> loadContractHtml();
    void setAccepted(bool accepted);
    void refresh();
    void applyScreenClass();

    ZarvPrivacyExtra m_extra;
    std::shared_ptr<PrivacySubmission> m_submission;
    std::shared_ptr<ContractConfirmService> m_contracts;
    std::shared_ptr<PosService> m_pos;

    bool m_accepted = false;
    std::optional<QString> m_html;
    std::optional<QString> m_documentId;
    bool m_loading = true;
    bool m_started = false;
    bool m_submitted = false;

    QWidget* m_topBar = nullptr;
    QStackedWidget* m_documentBox = nullptr;
    QWidget* m_spinnerPage = nullptr;
    InertTextBrowser* m_browser = nullptr;
    QLabel* m_empty = nullptr;
    DefaultCheckBox* m_checkBox = nullptr;
    QLabel* m_checkLabel = nullptr;
    QirDynamicButton* m_confirm = nullptr;
};

} // namespace zarv

Q_DECLARE_METATYPE(zarv::ZarvPrivacyExtra)
