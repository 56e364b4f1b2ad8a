#pragma once

#include "backend/state/sync_state.h"
#include "foundation/notifiers/notifier.h"
#include "kit/dialogs/dialog_frame.h"

#include <qcorotask.h>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace zarv {

class DialogService;

/// The bar of the sync dialog: 12 high with rounded ends on a light grey track, filled to
/// its value, or a moving segment while indeterminate.
class SyncProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kTrackColour = 0xFFEEEEEE;

    explicit SyncProgressBar(QWidget* parent = nullptr);

    /// A determinate bar filled to `value` (clamped to 0 … 1).
    void setValue(double value);
    /// A moving bar that shows activity without an amount.
    void setIndeterminate();
    void setColour(QRgb colour);

    bool isIndeterminate() const { return m_indeterminate; }
    double value() const { return m_value; }
    QRgb colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_indeterminate = false;
    double m_value = 0.0;
    QRgb m_colour = 0xFF42A5F5;
    QVariantAnimation* m_motion = nullptr;
};

/// The modal card (320 wide) that mirrors a master-data sync run while it lasts: a turning
/// sync symbol, the title, the bar with its figure, the stage label, the received/announced
/// count of the stage and "Түр хүлээнэ үү...". While fewer than two items are to be synced it
/// shows the checking look ("Мэдээлэл шалгаж байна", an indeterminate bar, "..."), else the
/// downloading look ("Мэдээлэл татаж байна", the progress and its percentage). It has no
/// buttons and never closes itself.
class SyncProgressDialog : public DialogFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr QRgb kLightBlue = 0xFF42A5F5;
    static constexpr QRgb kBlue = 0xFF1E88E5;
    static constexpr QRgb kGreen = 0xFF43A047;

    explicit SyncProgressDialog(Notifier<SyncState>& sync, QWidget* parent = nullptr);
    QRect placement(const QSize& window) const override;

    /// The colour of the bar and the figure while downloading: light blue below 0.3, blue
    /// from 0.3 to below 0.7, green from 0.7 on.
    static QRgb progressColor(double progress);

    /// Opens the dialog over a blocking barrier (no tap outside, no Escape closes it), runs
    /// `task`, and closes this dialog (never another) when the task ends, also when it
    /// fails; the failure then reaches the caller unchanged. Without a window the task still
    /// runs, without the dialog.
    static QCoro::Task<> showAndAwaitSync(DialogService& dialogs, Notifier<SyncState>& sync,
                                          std::function<QCoro::Task<>()> task);

private:
    void render(const SyncState& state);

    QLabel* m_title;
    SyncProgressBar* m_bar;
    QLabel* m_figure;
    QLabel* m_stage;
    QLabel* m_counts;
    QLabel* m_wait;
    Subscription m_subscription; // last: stops listening before the labels go
};

} // namespace zarv
