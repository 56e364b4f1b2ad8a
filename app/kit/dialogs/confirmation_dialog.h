#pragma once

#include "kit/dialogs/dialog_frame.h"

#include <QString>

#include <functional>
#include <optional>

namespace zarv {

/// The yes/no question of DialogService::showConfirmationDialogBox.
struct ConfirmationDialogConfig {
    QString title{};   ///< bold heading; "" for none
    QString message{}; ///< the question
    std::optional<QString> confirmText{}; ///< none: "Тийм"
    std::optional<QString> cancelText{};  ///< none: "Үгүй"
    /// Required: run when the user confirms (not awaited; work it starts goes on).
    std::function<void()> onConfirm{};
    /// Run when the user presses the cancel button.
    std::function<void()> onCancel{};

    static QString defaultConfirmText();
    static QString defaultCancelText();
};

/// A white panel with square corners, a third of the window wide in landscape (the width
/// divided by 1.5 otherwise): the title (bold 18, centred), the message (grey 16, centred),
/// then the confirm button (main style) above the cancel button (transparent), both the full
/// width and 50 high. Confirm runs onConfirm and closes the dialog with true; cancel runs
/// onCancel when given and closes it without a result.
class ConfirmationDialog : public DialogFrame {
    Q_OBJECT
public:
    explicit ConfirmationDialog(ConfirmationDialogConfig config, QWidget* parent = nullptr);
    QRect placement(const QSize& window) const override;
    /// Escape answers like a tap outside: it closes a dismissible question without a result.
    bool closeByKey() override;

private:
    ConfirmationDialogConfig m_config;
};

} // namespace zarv
