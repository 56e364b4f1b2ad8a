#pragma once

#include "foundation/notifiers/subscription.h"
#include "kit/basics/kit_enums.h"
#include "kit/basics/kit_icons.h"
#include "kit/dialogs/dialog_frame.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/theme/theme_settings.h"

#include <QMargins>
#include <QString>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zarv {

/// The settings of the three frames, as the dialog service's callers give them.
struct DialogOptions {
    /// Around the content of the half-screen and full-screen frames; none is 16 on every
    /// side. The scrollable card always pads by 20.
    std::optional<QMargins> contentPadding{};
    /// Whether a tap outside closes the dialog; the half-screen frame also hides its close
    /// button when false.
    bool dismissible = true;
    /// The link to the content's title-bar buttons and close guard.
    std::shared_ptr<DialogHandler> handler{};
    /// Without a title the whole title bar is gone (close button and actions included).
    bool withTitle = true;
    /// The screen class: the full-screen frame's title is 16 on mobile screens, 21 otherwise.
    ScreenState screenState = ScreenState::desktop;
    /// The colour of the barrier over the window (ARGB); black at 54 % unless a dialog asks
    /// for another.
    QRgb barrierColour = DialogRoute::kBarrierColour;
};

/// What the three frames share: the title bar with its close button and the action area
/// that follows the handler. The frame subscribes to its handler when it is built (and
/// draws the handler's current actions at once), redraws the action area on every change,
/// and unsubscribes when it goes away.
class TitledDialogFrame : public DialogFrame {
    Q_OBJECT
public:
    const std::shared_ptr<DialogHandler>& handler() const { return m_handler; }
    QWidget* content() const { return m_content; }
    bool closeByKey() override;

    /// The frame's close control: asks the handler's guard when there is one and closes the
    /// dialog only when it answers exactly true and the dialog is still open; closes at
    /// once otherwise. A second press while a guard runs asks it again.
    void requestClose();

protected:
    struct ActionLook {
        int buttonHeight;
        int cornerRadius;         ///< < 0: the theme's
        bool showsCustomControls; ///< only the half-screen frame shows them
    };

    /// How a frame's title bar looks: three equal thirds (close button, title, actions).
    struct BarLook {
        int height = 0;                 ///< 0: as tall as its row needs
        QMargins padding{};             ///< around the row of thirds
        QMargins closePadding{};        ///< around the close button in its third
        bool withClose = true;
        KitIcon closeIcon = KitIcon::close;
        QRgb closeColour = MaterialColors::black;
        int closeSize = 30;
        QString closeStyle{};           ///< the close button's own style sheet, when it has one
        double titleSize = 18;
        QRgb titleColour = MaterialColors::black;
        QRgb lineColour = 0;
        double lineWidth = 0;           ///< 0: no bottom line
        int actionsRightMargin = 0;
    };

    /// `frameName` starts the frame's first debug line; `objectName` names the frame.
    TitledDialogFrame(const char* frameName, const char* objectName, QWidget* content, const DialogOptions& options,
                      ActionLook look, QWidget* parent);
    /// The frame's column: the title bar, then the content.
    QVBoxLayout* column() const { return m_column; }
    /// Builds the title bar at the end of `column`, wires its close button and makes its right
    /// third the action area. Returns the bar.
    QWidget* addTitleBar(QVBoxLayout* column, const QString& title, const BarLook& look);

    DialogOptions m_options;

private:
    void onHandlerChange(bool changed);
    void rebuildActions();
    void setActionArea(QHBoxLayout* row);
    void setCloseButton(QToolButton* button);

    QWidget* m_content;
    std::shared_ptr<DialogHandler> m_handler;
    ActionLook m_look;
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_actionRow = nullptr;
    QToolButton* m_closeButton = nullptr;
    Subscription m_subscription; // last: stops listening before the widgets go
};

/// The white card behind DialogService::showDialogBox: inset one sixth of the width in
/// landscape (56 otherwise) and 28 from top and bottom, at most 85 % of the window high, as
/// tall as its content needs. Title bar 70 high: close button, bold 18 title, actions
/// (70-high buttons, or their custom controls).
class HalfScreenDialog : public TitledDialogFrame {
    Q_OBJECT
public:
    HalfScreenDialog(const QString& title, QWidget* content, const DialogOptions& options = {},
                     QWidget* parent = nullptr);
    QRect placement(const QSize& window) const override;
    int bottomInset(const QSize& window) const override;
};

/// The scrollable card behind DialogService::showCustomDialogBox: inset one quarter of the
/// width in landscape (56 otherwise) and 56 from top and bottom, at most 80 % of the window
/// high; the content padded 20 in a vertical scroll view.
class CustomDialog : public TitledDialogFrame {
    Q_OBJECT
public:
    CustomDialog(const QString& title, QWidget* content, const DialogOptions& options = {}, QWidget* parent = nullptr);
    QRect placement(const QSize& window) const override;
    int bottomInset(const QSize& window) const override;
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    QWidget* m_titleBar = nullptr;
    QScrollArea* m_scroll = nullptr;
};

/// The whole-window frame behind DialogService::showFullscreenDialogBox, in the page
/// background colour: title bar 84 high, close button 40, actions 67 high.
class FullScreenDialog : public TitledDialogFrame {
    Q_OBJECT
public:
    FullScreenDialog(const QString& title, QWidget* content, const DialogOptions& options = {},
                     QWidget* parent = nullptr);
    QRect placement(const QSize& window) const override;
};

} // namespace zarv
