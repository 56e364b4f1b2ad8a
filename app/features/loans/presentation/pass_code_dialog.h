#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <optional>

class QLineEdit;
class QPushButton;

namespace zarv {

/// The content of the "Pass" dialog that reads the customer's payment code: a spinner,
/// "QR код уншуулна уу", a field nobody sees (focused, at most 18 characters) that the
/// scanner types into, and "Цуцлах". The 18th character closes the dialog with the code.
class PassCodeDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCodeLength = 18;

    explicit PassCodeDialog(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }

    /// Opens the dialog over the main window; the code, or none when it was cancelled or
    /// closed (or could not open).
    static QCoro::Task<std::optional<QString>> ask(QPointer<QWidget> context);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void finish(std::optional<QString> code);

    QLineEdit* m_field = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_done = false;
};

} // namespace zarv
