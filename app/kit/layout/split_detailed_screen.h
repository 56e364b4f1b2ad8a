#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace zarv {

class SplitScreenWrapper;

/// One entry of a settings-style two-pane screen.
struct SplitDetailedScreenConfig {
    QString title{};
    /// The entry's own screen, for the content builder to show.
    std::function<QWidget*()> screen{};
    /// The view of the right pane while the entry is selected; built anew at every selection.
    std::function<QWidget*(const SplitDetailedScreenConfig&)> contentBuilder{};
};

/// A two-pane page (1 : 3): at the left a header (a tenth of the pane high, grey bottom
/// line) with the selected entry's title and one 75-high button per entry, the selected one
/// on light blue in the primary colour and bold; at the right what the selected entry's
/// content builder returns. The first entry is selected at the start.
class SplitDetailedScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kSelectedBackground = 0xFFE3F2FD;

    explicit SplitDetailedScreen(QList<SplitDetailedScreenConfig> entries, QWidget* parent = nullptr);

    int selectedIndex() const { return m_selected; }
    /// Selects an entry (as its button does).
    void select(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    QList<SplitDetailedScreenConfig> m_entries;
    int m_selected = 0;
    SplitScreenWrapper* m_split = nullptr;
    QLabel* m_header = nullptr;
    QList<QPushButton*> m_buttons;
};

} // namespace zarv
