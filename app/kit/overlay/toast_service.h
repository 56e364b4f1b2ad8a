#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

namespace zarv {

class OverlayLayer;

/// Short coloured messages stacked at the top of the main window: at most four at once,
/// each gone after its time (3 s; an error toast may be given its own). Showing never fails
/// towards the caller: without a window, without a message or on any error nothing shows.
/// UI thread only.
class ToastService : public QObject {
    Q_OBJECT
public:
    enum class Kind { success, information, warning, error };

    static constexpr int kMaxToasts = 4;
    static constexpr std::chrono::milliseconds kDefaultDuration{3000};
    static constexpr std::chrono::milliseconds kDialogDuration{4000};

    ToastService();
    ~ToastService() override;

    /// Keeps the main window through which toasts find their overlay layer. Calling it
    /// again replaces the window.
    void initialize(QWidget* window);

    void showSuccessToastMessage(const QString& message);
    void showToastMessage(const QString& message);
    void showWarningToastMessage(const QString& message);
    void showErrorToastMessage(const QString& message,
                               std::optional<std::chrono::milliseconds> duration = std::nullopt);

    static QColor colourOf(Kind kind);
    /// The toasts on screen, oldest first (tests and layout).
    std::vector<QWidget*> activeToasts() const;

private:
    struct ActiveToast {
        QPointer<QWidget> entry;
        int placeAtCreation;
    };
    void showStacked(const QString& message, Kind kind, std::chrono::milliseconds duration);
    void showDialog(const QString& message, Kind kind);
    void remove(QWidget* entry);
    void layoutAll();
    void place(QWidget* entry, int position, bool slideIn);

    QPointer<QWidget> m_window;
    std::vector<ActiveToast> m_active;
};

/// `text` cut to at most `maxLines` lines of `width` pixels in `font`, the last line ended
/// with an ellipsis when something was cut; a word wider than `width` is broken inside it
/// (the lines then stand apart by "\n").
QString elideLines(const QString& text, const QFont& font, int width, int maxLines);

} // namespace zarv
