#pragma once

#include "kit/controls/default_radio_selection.h"

#include <QPointer>
#include <QWidget>

namespace zarv {

class DialogService;
class ProviderScope;
class QirDynamicButton;

/// The content of the sign-out dialog: "Пос холболт салгах" (the terminal reset) or
/// "Худалдагч солих" (the cashier logout, selected each time the dialog opens), the main
/// button "Системээс гарах" that closes the dialog and starts the chosen operation without
/// waiting for it, and "Хаах", which only closes the dialog.
class DefaultSystemLogout : public QWidget {
    Q_OBJECT
public:
    static constexpr QLatin1StringView kResetKey{"reset"};
    static constexpr QLatin1StringView kLogoutKey{"logout"};

    /// `context` is the screen that opened the dialog: the operations act only while it is
    /// still there.
    DefaultSystemLogout(ProviderScope& scope, QPointer<QWidget> context, QWidget* parent = nullptr);

    /// Opens the control in the standard dialog (empty title, a new handler, no inner margin).
    static void show(DialogService& dialogs, ProviderScope& scope, QWidget* context);

    static QList<DefaultRadioSelectionOption> options();
    const DefaultRadioSelectionOption& selected() const { return m_selected; }
    DefaultRadioSelection* selection() const { return m_selection; }
    QirDynamicButton* logOutButton() const { return m_logOut; }
    QirDynamicButton* closeButton() const { return m_close; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void confirm();

    ProviderScope& m_scope;
    QPointer<QWidget> m_context;
    DefaultRadioSelectionOption m_selected;
    DefaultRadioSelection* m_selection = nullptr;
    QirDynamicButton* m_logOut = nullptr;
    QirDynamicButton* m_close = nullptr;
    bool m_done = false;
};

} // namespace zarv
