#pragma once

#include "features/purchases/domain/purchase_notifier.h"
#include "foundation/notifiers/subscription.h"

#include "features/purchases/presentation/purchase_detail_desktop_screen.h"
#include "kit/layout/split_list_screen.h"

#include <QLabel>
#include <QToolButton>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

namespace zarv {

class ProviderScope;

/// The branch's purchases by day, newest day first, as the Others menu (with a back action)
/// and the restaurant main menu (without) show them: a header with the count of shown
/// purchases, refresh and add, a search over the day, the supplier and the number, and the
/// day groups with their sums. On a mobile screen the list alone, a tap opening the
/// purchase full screen; otherwise the list beside the detail of the selected purchase
/// (1 : 3). The selection is a position in the notifier's list and survives reloads.
///
/// The add buttons open the entry dialog "Худалдан авалт бүртгэх" after a manager check
/// where they run: a cashier is asked for a manager's approval first.
class PurchaseDesktopScreen : public SplitListScreen {
    Q_OBJECT
public:
    PurchaseDesktopScreen(ProviderScope& scope, std::function<void()> onBack, QWidget* parent = nullptr);
    ~PurchaseDesktopScreen() override;

    static QString emptySearchText() { return QStringLiteral("Хайлтад тохирох гүйлгээ олдсонгүй"); }
    static QString emptyListText() { return QStringLiteral("Худалдан авалтын гүйлгээ олдсонгүй"); }
    static QString entryTitle() { return QStringLiteral("Худалдан авалт бүртгэх"); }

    /// One tile as the user sees it.
    struct TileView {
        int position = -1;
        QString badge;
        QString name;
        QString number;
        QString amount;
        QString quantity;
        bool highlighted = false;
        QPointer<QWidget> widget;
    };
    /// One day group: its header texts and its tiles.
    struct GroupView {
        QString day;
        QString sum;
        QList<TileView> tiles;
    };
    /// Rows built at a time as the list scrolls.
    static constexpr int kRowBatch = 30;

    /// The groups shown under the current search; a tile's widget is null until its row is
    /// built.
    QList<GroupView> groups() const;
    /// The header's count text ("3 гүйлгээ").
    QString countText() const;
    /// The empty state's text while it is shown, else "".
    QString emptyText() const;
    int selectedPosition() const { return m_selected; }
    /// The empty state's add button while shown to the user, else null (the header's is
    /// addButton).
    QWidget* emptyAddButton() const;
    PurchaseDetailDesktopScreen* detail() const { return m_detail; }

    /// Whether `purchase` of the group of `day` is shown under the current search.
    bool matchesSearch(const PurchaseHiveModel& purchase, const DateTime& day) const;
    /// A tap on the tile of the purchase at `position` of the notifier's list.
    void onTileTap(int position);
    /// Opens the entry dialog (the add buttons), after a manager's approval for others.
    QCoro::Task<> openAddPurchase();

protected:
    void buildHeader(QVBoxLayout* column, QWidget* panel) override;
    QString completeSearch(QirInputFieldSettings& settings) override;
    void fillBody() override;
    /// Builds the next batch of rows (day headers and tiles), and more while the list's view
    /// is not filled.
    void buildMoreRows() override;

private:
    void renderList();
    void renderDetail();
    /// matchesSearch with the group's day already written in lower case.
    bool matches(const PurchaseHiveModel& purchase, const QString& dayText) const;
    TileView tileView(const PurchaseHiveModel& purchase, int position) const;
    QWidget* buildTile(const TileView& view);
    /// One day group as the list holds it: the shown purchases (in the screen's copy of
    /// the notifier's days, which it never changes) and their rows once built.
    struct Group {
        QString day;
        QString sum;
        QList<const PurchaseHiveModel*> purchases;
        QList<int> positions;
        QList<QPointer<QWidget>> widgets;
    };
    QWidget* buildDayHeader(const Group& group);
    QWidget* buildEmptyState(bool searching);
    QToolButton* addButtonFor(QWidget* parent);

    ProviderScope& m_scope;
    PurchaseNotifier& m_notifier;
    QString m_searchText;
    int m_selected = 0;
    QList<Group> m_groups;
    /// The days the groups point into.
    QMap<DateTime, QList<PurchaseHiveModel>> m_byDate;
    /// The rows of the list in order: a day header (tile -1) or a tile of a group.
    struct Entry {
        int group;
        int tile;
    };
    QList<Entry> m_entries;
    int m_builtEntries = 0;
    int m_shownCount = 0;
    /// The purchase list the positions were found in, and the days the list was built from.
    QList<PurchaseHiveModel> m_positionsOf;
    QMap<DateTime, QList<int>> m_dayPositions;
    QList<DateTime> m_renderedDates;

    QPointer<QLabel> m_count;
    QPointer<QToolButton> m_clear;
    QPointer<PurchaseDetailDesktopScreen> m_detail;
    QPointer<QWidget> m_emptyAdd;
    QPointer<QLabel> m_empty;
    Subscription m_watch;
};

} // namespace zarv
