#pragma once

#include "foundation/records/system/info_model.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zarv {

class ProviderScope;

/// The root screen of the authenticated state: the desktop shell, or the mobile shell when
/// the session's settings hold "MOBILE" as true (SettingsNotifier, looked at on every
/// rebuild). The POS information is read once, when the home is created, and its activity
/// is handed to the shell as stored. After its first frame the home runs its opening steps
/// once (HomeOpening).
class HomeInitiator : public QWidget {
    Q_OBJECT
public:
    explicit HomeInitiator(ProviderScope& scope, QWidget* parent = nullptr);

    /// Registers the home for the root state `authenticated`.
    static void registerScreens();

    /// Builds the shell again for the current "MOBILE" flag (the activity stays as read).
    void rebuild();
    QWidget* shell() const { return m_shell; }
    const std::optional<InfoModel>& info() const { return m_info; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    ProviderScope& m_scope;
    std::optional<InfoModel> m_info;
    QVBoxLayout* m_layout;
    QWidget* m_shell = nullptr;
    bool m_opened = false;
};

} // namespace zarv
