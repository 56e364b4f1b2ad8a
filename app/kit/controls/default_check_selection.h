#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zarv {

class DefaultCheckBox;
class DialogHandler;
class QirInputField;

/// One option of the single-choice picker. The picker changes `selected` on the caller's
/// objects.
struct DefaultCheckSelectionOption {
    QString key{};
    QString label{};
    /// Shown as the row's second line; searched.
    std::optional<QString> firstExtraText{};
    /// Not shown; searched.
    std::optional<QString> secondExtraText{};
    bool selected = false;
};
using CheckSelectionOption = std::shared_ptr<DefaultCheckSelectionOption>;

struct DefaultCheckSelectionSettings {
    QString title{};
    QString subtitle{};
    bool searchable = false;
    /// The handler of the dialog that shows the picker: the picker registers its save
    /// action and close guard on it.
    std::shared_ptr<DialogHandler> handler{};
    /// The option that starts selected (matched by key).
    CheckSelectionOption preselected{};
    /// Run by the save action with the chosen option, before the dialog closes.
    std::function<void(const CheckSelectionOption&)> onSave{};
    /// Total height; 60 % of the window height when none.
    std::optional<double> height{};
    QList<CheckSelectionOption> options{};
};

/// The single-choice picker shown as dialog content: heading, subheading, an optional
/// search field (label, shown extra text and hidden extra text, case-insensitive) and the
/// option rows. Choosing one option clears the others shown; the dialog's "Хадгалах" action
/// is enabled exactly while an option is chosen and hands it to onSave, then closes the
/// dialog. Rows take taps, Space and Enter; Up and Down move between rows.
///
/// A long list builds its rows as it scrolls: enough to fill the list's view and a little
/// more, then more as its end comes into view (or a row near it takes the focus).
class DefaultCheckSelection : public QWidget {
    Q_OBJECT
public:
    explicit DefaultCheckSelection(DefaultCheckSelectionSettings settings, QWidget* parent = nullptr);
    ~DefaultCheckSelection() override;

    /// Shows the options whose label or extra texts contain `text` (lower case); an empty
    /// text shows all again and restores the preselected option.
    void filter(const QString& text);
    /// The save action: onSave with the chosen option, then closes the dialog.
    void onSave();

    const CheckSelectionOption& chosen() const { return m_chosen; }
    const QList<CheckSelectionOption>& visibleOptions() const { return m_visible; }
    /// The list's height for a total height (at least 120, at most the total).
    static double listHeight(double total, bool searchable);

    QirInputField* searchField() const { return m_search; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    /// The rows built so far, in the order of the options shown (each holds a DefaultCheckBox
    /// and the texts); the rows of the later options come as the list scrolls.
    QList<QWidget*> rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initList();
    void initHandler();
    void scheduleHandler();
    void onTap(int index, bool value);
    void rebuildRows();
    /// Builds the next rows, and more while the rows built do not fill the list's view.
    void buildMoreRows();
    /// More rows while the end of the list is within reach of its view.
    void fillToTheEnd();
    void refreshMarks();
    double totalHeight() const;
    /// The lower-cased texts an option is searched in, made at the first search.
    const QList<QString>& searchTexts();

    /// Rows built at a time as the list scrolls.
    static constexpr int kRowBatch = 30;

    DefaultCheckSelectionSettings m_settings;
    QList<CheckSelectionOption> m_all;
    QList<CheckSelectionOption> m_visible;
    CheckSelectionOption m_chosen;
    QLabel* m_title;
    QLabel* m_subtitle;
    QirInputField* m_search = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_listBody;
    QVBoxLayout* m_listLayout;
    QList<QWidget*> m_rows;
    QList<DefaultCheckBox*> m_boxes;
    QList<QString> m_searchTexts;
    int m_builtHeight = 0;
};

} // namespace zarv
