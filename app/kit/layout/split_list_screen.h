#pragma once

#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_frames.h"

#include <QList>
#include <QMargins>
#include <QPair>
#include <QPointer>
#include <QRgb>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <qcorotask.h>

#include <any>
#include <functional>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace zarv {

class PermissionWidget;
class ProviderScope;
class SwipeRow;
class TextController;

/// The header of a list column with its title in the middle, and the add button: on a
/// mobile screen the title and the add button (or a gap as wide) at its right; otherwise the
/// back button, the title and a gap as wide as the button, the add button then at the end
/// of the search field. The add button shows to managers only.
///
/// The automation ids are made of `screen`: "<screen>_text_title",
/// "<screen>_button_back_button", "<screen>_input_search" (mobile) or
/// "<screen>_input_search_desktop", and "<screen>_button_<addName>" (mobile) or
/// "<screen>_button_<addName>_desktop".
struct CenteredListHeader {
    QString screen;
    QString title;
    QString addName;
    std::function<void()> onAdd{};
    /// Whether the add button is offered, asked at each build of the body; always when none.
    std::function<bool()> offersAdd{};
    /// The style sheet of the add button in the search field, and its plus sign's colour.
    QString searchAddStyle{};
    QRgb searchAddIconColour = 0xFF000000;
    /// Around the header on a wider screen.
    QMargins desktopMargins{};
};

/// How a split list screen lays out its list column.
struct SplitListLook {
    /// Around the list column on a mobile screen and on a wider one.
    QMargins mobileMargins{};
    QMargins desktopMargins{};
    /// Between the header, the search and the list.
    int spacing = 0;
    /// A thin line between the search and the list.
    bool divider = false;
    /// Around and between the rows inside the list.
    QMargins rowMargins{0, 8, 0, 8};
    int rowSpacing = 4;
    /// The object names of the list's scroll area and of the detail pane; none when empty.
    QString listName{};
    QString detailName{};
    /// Rows are built batch by batch (buildMoreRows) as the end of the list comes into view
    /// and while the rows built do not fill it.
    bool growsAsScrolled = false;
    /// The header above the search; none: the screen builds its own (buildHeader and
    /// completeSearch).
    std::optional<CenteredListHeader> header{};
};

/// Where a split list screen opens a form: over the whole window (as a mobile screen shows
/// an entry), in the half-screen card or in the scrollable card.
enum class FormFrame { fullScreen, card, scrollableCard };

/// The register screens' shared body: a list with its search beside the selected entry's
/// detail. On a mobile screen the list stands alone (the owner opens an entry full screen
/// on a tap); on a wider one the list and the detail pane share the width 1 : 3. The body is
/// built again when the window crosses the mobile width, and a loading block, when given,
/// can stand in for it.
///
/// The owner fills it: the rows (plain or swipe rows, which it keys to find them again) and
/// the detail, and the header above the search with the search field's own parts unless the
/// look gives the centred one. The kit part owns the column, the search's text, the list,
/// the detail pane and the buttons it is asked to remember.
class SplitListScreen : public QWidget {
    Q_OBJECT
public:
    ~SplitListScreen() override;

    bool isMobileLayout() const { return m_mobile; }
    /// Whether the loading block shows in place of the body.
    bool showsLoading() const;
    QirInputField* searchField() const { return m_search; }
    QScrollArea* listArea() const { return m_scroll; }
    /// The swipe row keyed `key` among the rows built, or null.
    SwipeRow* rowOf(const QString& key) const;
    /// The add button and the detail's edit button while they are shown, else null.
    QWidget* addButton() const;
    QWidget* editButton() const;
    /// The detail's heading: the selection's title or the text for no selection.
    QString detailTitle() const;

protected:
    /// `scope` holds the signed-in user the manager gates follow.
    SplitListScreen(ProviderScope& scope, SplitListLook look, std::function<void()> onBack, QWidget* parent = nullptr);

    void resizeEvent(QResizeEvent* event) override;

    /// Adds the rows above the search to the list column `column` of `panel`: the look's
    /// header unless overridden.
    virtual void buildHeader(QVBoxLayout* column, QWidget* panel);
    /// Completes the search field's settings (the text, the search icon and the hint are in
    /// already; the border is full on a mobile screen, the sides only otherwise) and names
    /// its automation id: those of the look's header unless overridden.
    virtual QString completeSearch(QirInputFieldSettings& settings);
    /// Fills the list and the detail pane of a body just built.
    virtual void fillBody() = 0;
    /// Builds the next batch of rows; called for a look that grows as scrolled.
    virtual void buildMoreRows() {}

    /// The search field's text.
    TextController* searchText() const { return m_searchController; }

    /// Takes `block` (owned) as the loading block, shown in place of the body while loading.
    void setLoadingBlock(QWidget* block);
    void showLoading(bool loading);

    /// The list's rows, or null before the first body.
    QVBoxLayout* listRows() const { return m_rows; }
    /// Adds `row` at the end of the list.
    void addRow(QWidget* row, int stretch = 0);
    /// Empties the list (its swipe rows forgotten).
    void clearRows();
    /// Whether the rows built so far leave part of the list's view (and a little more) empty.
    bool listWantsRows() const;
    /// A swipe row over `content` keyed `key`, running `onAction` from its tile; the owner
    /// places it.
    SwipeRow* swipeRow(const QString& key, QWidget* content, std::function<void()> onAction, bool swipes);
    qsizetype swipeRowCount() const { return m_swipeRows.size(); }

    /// The detail pane, or null on a mobile screen.
    QWidget* detailPane() const { return m_detailPane; }
    /// Empties the detail pane; forgets the edit button.
    void clearDetail();
    /// Whether the detail pane is to be drawn for `selection`: there is one, and it shows
    /// something else (or nothing yet: a new body). When so, the pane is emptied and taken
    /// to show `selection`.
    template<typename Selection>
    bool redrawsDetailFor(const Selection& selection)
    {
        if (!m_detailPane)
            return false;
        if (const auto* shown = std::any_cast<Selection>(&m_detailShows); shown && *shown == selection)
            return false;
        m_detailShows = selection;
        clearDetail();
        return true;
    }
    void addToDetail(QWidget* view, int stretch = 0);
    /// Shows the grey person and `text` in the empty detail pane; the label of the text,
    /// the detail's heading.
    QLabel* showNoSelection(const QString& text);
    /// Adds the header of the selection to the empty detail pane: `title` in the middle
    /// between a gap and `action` (the gated edit button, or a gap) of the same width.
    /// Returns the title, the detail's heading.
    QLabel* showDetailHeader(const QString& title, QWidget* action, QMargins margins);
    /// The detail header's "Засах" button, `height` high, running `onTap`, remembered as the
    /// edit button, behind the manager gate; the gate.
    PermissionWidget* gatedEditButton(double height, std::function<void()> onTap);

    /// Takes `button` as the add button of a header of the screen's own.
    void setAddButton(QWidget* button) { m_addButton = button; }

    /// Whether the screen was given a back action.
    bool hasBack() const { return bool(m_onBack); }
    /// The back button of a wide screen's header, running the back action.
    QToolButton* backButton(QWidget* panel, const QString& id);

    /// Opens `form` (owned) under `title` in `frame`, with `options` (of which the whole
    /// window takes the handler only). Without a dialog service nothing opens and the form
    /// goes.
    void openForm(QWidget* form, const QString& title, FormFrame frame, DialogOptions options = {});
    /// Asks whether to delete `name`: the question reads the quoted name, then `question`.
    static QCoro::Task<bool> confirmDelete(QString name, QString question);

private:
    void buildBody();
    QWidget* buildList();
    void fillToTheEnd();
    /// The look's header's "+" button, remembered as the add button, behind the manager gate.
    PermissionWidget* gatedAddButton(const QString& id, QWidget* parent);

    ProviderScope& m_scope;
    SplitListLook m_look;
    TextController* m_searchController;
    std::function<void()> m_onBack;
    bool m_mobile = false;
    bool m_built = false;
    int m_builtHeight = 0;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_page = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QirInputField> m_search;
    QPointer<QScrollArea> m_scroll;
    QPointer<QVBoxLayout> m_rows;
    QPointer<QWidget> m_detailPane;
    QPointer<QWidget> m_addButton;
    QPointer<QWidget> m_editButton;
    QPointer<QLabel> m_detailTitle;
    /// The selection the detail pane shows; empty after a new body.
    std::any m_detailShows;
    QList<QPair<QString, QPointer<SwipeRow>>> m_swipeRows;
};

} // namespace zarv
