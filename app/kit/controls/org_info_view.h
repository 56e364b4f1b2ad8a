#pragma once

#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

namespace zarv {

class DialogService;

/// What the organisation panel's buttons do beyond the panel itself; the sign-in screen
/// wires them to the terminal reset, the feedback form and the log upload.
struct OrgInfoActions {
    /// Disconnects the POS (the terminal reset), given the panel as context. The panel waits
    /// for it and then closes its own dialog, when it is still shown.
    std::function<QCoro::Task<>(QWidget* context)> disconnectPos{};
    /// Builds the feedback form, opened in a dialog titled "Санал хүсэлт"; with
    /// `closeAfterSend` the form closes that dialog after a successful send.
    std::function<QWidget*(bool closeAfterSend)> feedbackScreen{};
    /// Shares the log file for a branch code (opens the upload dialog).
    std::function<void(const QString& branchCode)> shareLogFile{};
};

enum class OrgInfoLayout {
    regular, ///< dark text at 16
    compact, ///< the mobile layout: light text at 14 on a dark background
};

/// The organisation panel opened from the sign-in screen (in a dialog): the account number
/// and the register number in a two-column table, then the buttons "Пос холболт салгах",
/// "Санал хүсэлт" (which does nothing in the compact layout), "Лог файл илгээх" and
/// "Хаах". Scrolls when its dialog is short.
class OrgInfoView : public QWidget {
    Q_OBJECT
public:
    /// `companyBrc` is the branch code of the POS information ("" when there is none).
    OrgInfoView(const QString& accountNo, const QString& registerNo, const QString& companyBrc, OrgInfoLayout layout,
                DialogService& dialogs, OrgInfoActions actions, QWidget* parent = nullptr);

private:
    void disconnectPos();
    void handleFeedbackNavigation();

    QString m_companyBrc;
    OrgInfoLayout m_layout;
    DialogService& m_dialogs;
    OrgInfoActions m_actions;
};

} // namespace zarv
