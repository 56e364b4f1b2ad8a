#pragma once

#include "features/printing/printing_feature.h"
#include "foundation/notifiers/subscription.h"

#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zarv {

class PrintShiftBill;
class ProviderScope;
class QirDynamicButton;
class ShiftNotifier;
struct ShiftState;

/// Where the cashier ends the shift: loads the current shift's report, keeps the shift
/// report layout rendered off screen (no visible room), and once it is ready shows the
/// shift information, one tile per cashier and "Ээлж хаах". The close refuses while unsent
/// sales exist, settles the bank "05" terminal when it took card payments, closes the shift
/// with the back-office, offers the print choice, prints, opens the cash drawer and signs
/// the cashier out on every path after a close.
class ShiftCloseDesktopScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShiftCloseDesktopScreen(ProviderScope& scope, QWidget* parent = nullptr);
    ~ShiftCloseDesktopScreen() override;

    /// The close action of "Ээлж хаах" (started without waiting by the button).
    QCoro::Task<> closeShift();

    bool layoutReady() const { return m_layoutReady; }
    bool dataLoaded() const { return m_dataLoaded; }
    bool isDetailed() const { return m_detailed; }
    /// The off-screen layout, once the report loaded.
    PrintShiftBill* printLayout() const { return m_layout; }

private:
    QCoro::Task<> schedulePrintPreparation();
    QCoro::Task<bool> processSettlementIfNeeded(nlohmann::ordered_json shiftData);
    QCoro::Task<> handlePrint();
    void openPrintChoice();
    void signOut();
    void buildLayout();
    void showPhase(const ShiftState& state);
    void rebuildBody(const ShiftState& state);
    void refreshButton();

    ProviderScope& m_scope;
    ShiftNotifier& m_notifier;
    Subscription m_watch;
    bool m_closing = false;
    bool m_layoutReady = false;
    bool m_dataLoaded = false;
    bool m_detailed = false;

    QWidget* m_loadingBlock = nullptr;
    QScrollArea* m_holder = nullptr;
    QWidget* m_holderLoading = nullptr;
    QPointer<PrintShiftBill> m_layout;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyColumn = nullptr;
    QirDynamicButton* m_closeButton = nullptr;
};

} // namespace zarv
