#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace zarv {

/// One option of the radio list.
struct DefaultRadioSelectionOption {
    QString key{};
    QString label{};
    std::optional<QString> extraText{};
    bool operator==(const DefaultRadioSelectionOption&) const = default;
};

struct DefaultRadioSelectionSettings {
    std::optional<DefaultRadioSelectionOption> preselected{};
    /// Called at once with the option the user picked.
    std::function<void(const DefaultRadioSelectionOption&)> onSelect{};
    QList<DefaultRadioSelectionOption> options{};
};

/// The 40 × 40 radio of a row: filled in the primary colour when selected, grey at 50 %
/// when disabled, transparent otherwise.
class QirRadio : public QAbstractButton {
    Q_OBJECT
public:
    explicit QirRadio(QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

/// An inline radio list: at most the first 15 options, in a list at most 40 % of the
/// window high; picking one (a tap on the row or the radio, Space or Enter) makes it the
/// chosen option and calls onSelect at once. There is no save step.
class DefaultRadioSelection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxShown = 15;

    explicit DefaultRadioSelection(DefaultRadioSelectionSettings settings, QWidget* parent = nullptr);

    const std::optional<DefaultRadioSelectionOption>& chosen() const { return m_chosen; }
    const QList<DefaultRadioSelectionOption>& visibleOptions() const { return m_visible; }
    QList<QWidget*> rows() const { return m_rows; }
    QList<QirRadio*> radios() const { return m_radios; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initList();
    void onTap(int index);
    void refreshRadios();

    DefaultRadioSelectionSettings m_settings;
    QList<DefaultRadioSelectionOption> m_all;
    QList<DefaultRadioSelectionOption> m_visible;
    std::optional<DefaultRadioSelectionOption> m_chosen;
    QScrollArea* m_scroll;
    QList<QWidget*> m_rows;
    QList<QirRadio*> m_radios;
};

} // namespace zarv
