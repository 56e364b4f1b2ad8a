#pragma once

#include "kit/basics/kit_enums.h"
#include "kit/dialogs/dialog_frame.h"

#include <QList>
#include <QString>

#include <functional>

namespace zarv {

/// One choice of an option dialog.
struct SelectOptionDialogItem {
    QString label{};
    QirButtonStyle style = QirButtonStyle::main;
    /// Runs after the dialog has closed, so it may open another dialog.
    std::function<void()> onTap{};
};

/// The choices of DialogService::showSelectOptionDialogBox, shown in list order.
struct SelectOptionDialogConfig {
    QList<SelectOptionDialogItem> items{};
};

/// A white card rounded 8, a third of the window wide in landscape (inset 56 otherwise),
/// padded 20: one full-width 50-high button per item, 15 apart, in the item's style. It has
/// no close button and a tap outside does nothing: the user leaves it through an item, which
/// closes the dialog first and then runs the item's action.
class SelectOptionDialog : public DialogFrame {
    Q_OBJECT
public:
    explicit SelectOptionDialog(SelectOptionDialogConfig config, QWidget* parent = nullptr);
    QRect placement(const QSize& window) const override;

private:
    SelectOptionDialogConfig m_config;
};

} // namespace zarv
