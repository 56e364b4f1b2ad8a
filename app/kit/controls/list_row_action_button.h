#pragma once

#include "kit/basics/kit_icons.h"

#include <QAbstractButton>
#include <QRgb>

#include <functional>
#include <optional>

namespace zarv {

class BusySpinner;

/// What a table row gives its action button at every rebuild.
struct ListRowActionButtonSettings {
    /// Drawn when no `iconText` is given.
    std::optional<KitIcon> icon{};
    /// A bold text drawn in place of the icon ("₮").
    std::optional<QString> iconText{};
    /// The accent of the enabled button; the icon text may have a colour of its own.
    QRgb colour = 0xFF1E88E5;
    std::optional<QRgb> iconTextColour{};
    QString tooltip{};
    /// None disables the button.
    std::function<void()> onPressed{};
    /// A progress circle in place of the icon; the button does nothing meanwhile.
    bool isLoading = false;
    int size = 28;
    int iconSize = 15;
    /// Over a disabled, idle button the mouse shows the forbidden cursor.
    bool showForbiddenCursor = false;
};

/// The small square action button of the appointment and customer table rows: enabled (an
/// action and not loading) it is the colour at 10 % with the icon in the colour, otherwise
/// light grey with a grey icon; rounded corners of 10; the tooltip always.
class ListRowActionButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ListRowActionButton(ListRowActionButtonSettings settings, QWidget* parent = nullptr);

    void setSettings(ListRowActionButtonSettings settings);
    const ListRowActionButtonSettings& settings() const { return m_settings; }
    /// An action is given and the button is not loading.
    bool isActive() const;
    BusySpinner* spinner() const { return m_spinner; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    ListRowActionButtonSettings m_settings;
    BusySpinner* m_spinner = nullptr;
};

} // namespace zarv
