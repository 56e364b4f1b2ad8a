#pragma once

#include "features/gift_cards/domain/gift_card_list_notifier.h"
#include "foundation/notifiers/subscription.h"

#include <QFrame>
#include <QList>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace zarv {

class BusySpinner;
class GiftCardTable;
class GiftCardTableHeader;
class ProviderScope;
class QirSearchBar;
class TezoHeaderBar;

/// One programme of the list: a header that opens and closes it (a turning chevron, the
/// name and the badge "N карт" over all its cards) and, while open, its card table or
/// "Энэ ангилалын бэлгийн карт байхгүй байна". The table is made once and then given the
/// shown cards.
class GiftCardProgramGroupWidget : public QFrame {
    Q_OBJECT
public:
    GiftCardProgramGroupWidget(ProviderScope& scope, GiftCardListNotifier& notifier, GiftCardProgramGroup group,
                               QWidget* parent = nullptr);

    /// Shows the state's expansion and matching cards of this programme.
    void render(const GiftCardListState& state);

    const GiftCardProgramGroup& group() const { return m_group; }
    bool isExpanded() const { return m_expanded; }
    QWidget* header() const { return m_header; }
    QLabel* badge() const { return m_badge; }
    /// The card table, made the first time the programme opens on cards; none before.
    GiftCardTable* table() const { return m_table; }
    /// The cards the table shows now, in order (none while closed or without cards).
    const QList<qint64>& shownCardIds() const { return m_shownIds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildBody(const QList<GiftCardRecord>& cards);
    void applyLook();

    ProviderScope& m_scope;
    GiftCardListNotifier& m_notifier;
    GiftCardProgramGroup m_group;
    bool m_expanded = false;
    bool m_rendered = false;
    QList<qint64> m_shownIds;
    QWidget* m_header;
    QLabel* m_chevron;
    QLabel* m_badge;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QLabel* m_emptyText = nullptr;
    QWidget* m_tableLine = nullptr;
    GiftCardTableHeader* m_tableHeader = nullptr;
    GiftCardTable* m_table = nullptr;
    QVariantAnimation* m_turn;
    QPropertyAnimation* m_height;
};

/// The gift-card list: the header bar with "Шинэчлэх", the search strip "Бэлгийн карт"
/// and one card per listed programme, or "Бэлгийн карт олдсонгүй". Its first showing
/// starts the session list's load when nothing was loaded yet.
class GiftCardListScreen : public QWidget {
    Q_OBJECT
public:
    static QString emptyText(); ///< "Бэлгийн карт олдсонгүй"

    explicit GiftCardListScreen(ProviderScope& scope, QWidget* parent = nullptr);

    QToolButton* refreshButton() const { return m_refresh; }
    QirSearchBar* searchBar() const { return m_search; }
    /// The programme cards shown now, in order.
    QList<GiftCardProgramGroupWidget*> groups() const { return m_groups; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render(const GiftCardListState& state);

    ProviderScope& m_scope;
    GiftCardListNotifier& m_notifier;
    QToolButton* m_refresh;
    BusySpinner* m_refreshSpinner;
    TezoHeaderBar* m_headerBar;
    QirSearchBar* m_search;
    QStackedWidget* m_content;
    QWidget* m_loadingPage;
    QScrollArea* m_scroll;
    QVBoxLayout* m_groupsLayout;
    QWidget* m_emptyPage;
    QList<GiftCardProgramGroupWidget*> m_groups;
    QList<GiftCardProgramGroup> m_shownGroups;
    Subscription m_subscription; // last: stops listening before the widgets go
};

} // namespace zarv
