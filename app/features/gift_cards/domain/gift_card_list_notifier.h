#pragma once

#include "features/gift_cards/domain/gift_card_records.h"
#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class GiftCardRepository;
struct GiftCardIndex;

/// One programme as the list shows it; `cardCount` counts all its loaded cards, whatever
/// the search.
struct GiftCardProgramGroup {
    qint64 programId = 0;
    QString programName{};
    int cardCount = 0;
    bool operator==(const GiftCardProgramGroup&) const = default;
};

struct GiftCardListState {
    /// In reply order.
    QList<GiftCardProgram> programs{};
    /// The cards of every programme, in programme order, each programme's in reply order.
    QList<GiftCardRecord> allCards{};
    QSet<qint64> expandedProgramIds{};
    /// As typed, blanks kept.
    QString searchText{};
    bool isLoading = false;
    /// What the list reads of allCards at every keystroke and for every row (the cards by
    /// id and by programme, their search texts lower-cased), made with the cards by
    /// setCards. Not part of the value; a state whose allCards were replaced otherwise is
    /// still read correctly, only more slowly.
    std::shared_ptr<const GiftCardIndex> index{};
    /// Replaces the cards and their index together.
    void setCards(QList<GiftCardRecord> cards);
    /// Whether `index` describes allCards, so that reads use it rather than make one.
    bool isIndexed() const;
    bool operator==(const GiftCardListState& other) const;
};

/// The programmes to list: every programme (or, without programmes, every programme its
/// cards name), kept while the trimmed lower-cased search is empty or matches the
/// programme's name or one of its cards' code or holder.
QList<GiftCardProgramGroup> programGroups(const GiftCardListState& state);
/// The programme's cards in list order; with a search, only those whose code, programme
/// name or holder contains it (lower-cased).
QList<GiftCardRecord> cardsForProgram(const GiftCardListState& state, qint64 programId);
/// The first card with that id, none when there is none.
std::optional<GiftCardRecord> giftCardById(const GiftCardListState& state, qint64 cardId);

/// The gift-card tab's list: all programmes and their cards, loaded at once, with the search
/// and the open programmes. Nothing is loaded until ensureLoaded or loadCards is called (the
/// tab calls it only for a manager). UI thread only.
class GiftCardListNotifier : public Notifier<GiftCardListState> {
public:
    /// At most this many card requests are under way at once.
    static constexpr int kMaxCardRequests = 6;

    static QString loadFailedMessage(); ///< "Бэлгийн карт ачаалахад алдаа гарлаа"

    explicit GiftCardListNotifier(std::shared_ptr<GiftCardRepository> repository);
    ~GiftCardListNotifier() override;

    /// Loads the programmes, then their cards, joined in programme order. A failure logs
    /// "loadGiftCards failed: …", shows the error toast and leaves both lists empty. When
    /// a newer load (or an invalidation) started meanwhile, this one's result is dropped.
    QCoro::Task<> loadCards();
    /// Starts loadCards without waiting when nothing was loaded since creation or the last
    /// invalidate().
    void ensureLoaded();
    /// Back to the initial state, as if made anew: a load under way is dropped and the next
    /// ensureLoaded loads again.
    void invalidate();

    /// Opens exactly the programmes with cards matching `text` (trimmed, lower-cased); a
    /// blank search closes all. The text is kept as typed.
    void setSearchText(const QString& text);
    void toggleProgram(qint64 programId);

private:
    std::shared_ptr<GiftCardRepository> m_repository;
    quint64 m_generation = 0;
    bool m_loadStarted = false;
};

/// The session's gift-card list; made on first read with the registered services.
extern const NotifierProvider<GiftCardListNotifier> giftCardListProvider;

/// A watcher of one card of the session's list: it hears only when that card's record is
/// replaced (or goes).
std::shared_ptr<DerivedNotifier<std::optional<GiftCardRecord>>> giftCardByIdProvider(ProviderScope& scope, qint64 cardId);

} // namespace zarv
