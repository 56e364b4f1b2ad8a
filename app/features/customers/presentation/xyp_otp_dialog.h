#pragma once

#include "foundation/responses/generic_response.h"
#include "kit/dialogs/dialog_frame.h"

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace zarv {

class BusySpinner;
class DialogRoute;
class DialogService;

/// The one-time-code form of the citizen registry lookup, 240 wide: the SMS note, the code
/// field (at most six digits, Enter submits) and "Баталгаажуулах". A refused lookup shows
/// its error and leaves the form open for another try; a success closes the dialog with
/// the lookup's result map (its JSON text).
class XypOtpDialogContent : public QWidget {
    Q_OBJECT
public:
    /// Sends the lookup with the typed code.
    using Lookup = std::function<QCoro::Task<GenericResponse>(QString code)>;

    explicit XypOtpDialogContent(Lookup lookup, QWidget* parent = nullptr);

    QLineEdit* codeField() const { return m_code; }
    QPushButton* submitButton() const { return m_submit; }
    bool submitting() const { return m_submitting; }
    /// What the button and Enter do.
    void submit();

private:
    QCoro::Task<> runSubmit(QString code);
    void setSubmitting(bool submitting);

    Lookup m_lookup;
    QLineEdit* m_code;
    QPushButton* m_submit;
    BusySpinner* m_spinner;
    bool m_submitting = false;
};

/// The white frame of the code form: a close button, the title "OTP баталгаажуулалт" and
/// the form; inset max(24, (width − 320) / 2) at the sides and 40 above and below.
class XypOtpDialogFrame : public DialogFrame {
    Q_OBJECT
public:
    explicit XypOtpDialogFrame(XypOtpDialogContent* content, QWidget* parent = nullptr);
    QRect placement(const QSize& window) const override;
    bool closeByKey() override;
    XypOtpDialogContent* content() const { return m_content; }
    QToolButton* closeButton() const { return m_close; }

    /// Opens the form over the window; a tap outside closes it without a result.
    static DialogRoute* open(DialogService& dialogs, XypOtpDialogContent::Lookup lookup);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    XypOtpDialogContent* m_content;
    QToolButton* m_close;
};

} // namespace zarv
