/*
 * Holds the gift-card list state, loads it, and answers the questions the list asks of it. A load
 * reads the programmes first, then their cards through a few workers that share one request
 * record, and publishes both lists in a single state change. The cards are indexed once when they
 * are set, and the search, grouping and lookup functions read that index instead of scanning the
 * cards. A generation number, raised by each load and each invalidation, tells a resumed load
 * whether its result is still wanted.
 */
#include "features/gift_cards/domain/gift_card_list_notifier.h"

#include "backend/domain/appointment_company.h"
#include "features/gift_cards/data/gift_card_repository.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/overlay/toast_service.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace zarv {

namespace {

// Search texts and indexed texts are both lower-cased, which makes the comparisons ignore case. "
// ABC " becomes "abc", and a text of blanks becomes empty, which the callers take as no search.
QString needleOf(const QString& text)
{
    return text.trimmed().toLower();
}

using CardsResult = GiftCardRepository::ListResult<GiftCardRecord>;

// What the workers of one load share. Each worker holds it by shared_ptr, so it lives until the
// last of them ends. There is no lock: the workers run on one thread and give way to each other
// only at co_await.
struct CardRequests {
    std::shared_ptr<GiftCardRepository> repository;
    qint64 companyId = 0;
    QList<qint64> programIds;
    // Slot i belongs to programIds[i], so the order in which replies arrive does not affect the
    // order of the cards.
    std::vector<std::optional<CardsResult>> results;
    qsizetype next = 0;
    // Stops the workers from taking further programmes; requests already sent still run to their
    // end.
    bool failed = false;
};

/// Takes the next programme of `requests` until none is left (or one failed).
QCoro::Task<> cardWorker(std::shared_ptr<CardRequests> requests)
{
    while (!requests->failed && requests->next < requests->programIds.size()) {
        // Claimed before the co_await, so no two workers ask for the same programme. With 8
        // programmes and 6 workers, the first round takes 0 to 5 and whichever worker finishes
        // first takes 6.
        const qsizetype index = requests->next++;
        CardsResult result = co_await requests->repository->getGiftCards(requests->companyId, requests->programIds[index]);
        if (!result.ok())
            requests->failed = true;
        // A failed result is stored too, because loadCards takes the error text from its slot.
        requests->results[std::size_t(index)] = std::move(result);
    }
}

} // namespace

/// The cards of a state arranged for reading: one pass over them when they are set, so
/// that a keystroke or a row lowers no text and scans no other programme's cards.
struct GiftCardIndex {
    /// The lower-cased texts a search compares.
    struct SearchTexts {
        QString code;
        QString programName;
        QString partnerName;
    };
    /// The cards indexed; the list shares its data with the state's allCards, so any write
    /// to allCards detaches it and the index no longer describes it.
    QList<GiftCardRecord> cards;
    /// Where each card id first stands in cards.
    QHash<qint64, qsizetype> positionById;
    /// The programme ids of the cards in order of first appearance.
    QList<qint64> programOrder;
    /// Each programme's card positions, in list order.
    QHash<qint64, QList<qsizetype>> positionsByProgram;
    /// Per position in cards.
    std::vector<SearchTexts> texts;

    explicit GiftCardIndex(QList<GiftCardRecord> indexed) : cards(std::move(indexed))
    {
        positionById.reserve(cards.size());
        texts.reserve(std::size_t(cards.size()));
        for (qsizetype i = 0; i < cards.size(); ++i) {
            const GiftCardRecord& card = std::as_const(cards)[i]; // a write access would detach cards
            if (!positionById.contains(card.id))
                positionById.insert(card.id, i);
            auto program = positionsByProgram.find(card.programId);
            // An id enters programOrder and positionsByProgram together and gets its first
            // position just below, so every id in programOrder has at least one position.
            // programGroups relies on this when it calls first().
            if (program == positionsByProgram.end()) {
                programOrder.append(card.programId);
                program = positionsByProgram.insert(card.programId, {});
            }
            program->append(i);
            texts.push_back({card.code.toLower(), card.programName.toLower(), card.partnerName.toLower()});
        }
    }

    // Compares buffer addresses instead of records, so the cost does not grow with the number of
    // cards. The index holds its own reference to the buffer, which therefore cannot be freed and
    // reused for other cards while the index lives. Empty lists are equal by size alone, since
    // their addresses need not agree.
    bool describes(const QList<GiftCardRecord>& allCards) const
    {
        return cards.size() == allCards.size() && (cards.isEmpty() || cards.constData() == allCards.constData());
    }
    QList<qsizetype> positionsOf(qint64 programId) const { return positionsByProgram.value(programId); }
    /// Whether the card's code or holder contains `needle` (lower-cased).
    bool codeOrHolderMatches(qsizetype position, const QString& needle) const
    {
        const SearchTexts& t = texts[std::size_t(position)];
        return t.code.contains(needle) || t.partnerName.contains(needle);
    }
    /// Whether the card's code, programme name or holder contains `needle` (lower-cased).
    bool matches(qsizetype position, const QString& needle) const
    {
        return codeOrHolderMatches(position, needle) || texts[std::size_t(position)].programName.contains(needle);
    }
};

namespace {

/// The state's own index, or one made now for cards that were set without it.
std::shared_ptr<const GiftCardIndex> indexOf(const GiftCardListState& state)
{
    if (state.isIndexed())
        return state.index;
    // This index is not stored in the state, so each read of such a state makes the pass again.
    return std::make_shared<const GiftCardIndex>(state.allCards);
}

} // namespace

QList<GiftCardProgramGroup> programGroups(const GiftCardListState& state)
{
    const QString needle = needleOf(state.searchText);
    const std::shared_ptr<const GiftCardIndex> index = indexOf(state);
    QList<GiftCardProgramGroup> candidates;
    if (!state.programs.isEmpty()) {
        for (const GiftCardProgram& program : state.programs)
            candidates.append({.programId = program.id, .programName = program.name, .cardCount = 0});
    } else {
        for (qint64 programId : index->programOrder)
            candidates.append({.programId = programId,
                               .programName = index->cards[index->positionsByProgram.value(programId).first()].programName,
                               .cardCount = 0});
    }
    QList<GiftCardProgramGroup> out;
    for (GiftCardProgramGroup group : candidates) {
        const QList<qsizetype> positions = index->positionsOf(group.programId);
        group.cardCount = int(positions.size());
        // A match on the programme's name lists it at once; otherwise the scan stops at the first
        // matching card. Searching "bat" lists a programme "Silver" of 12 cards when one holder is
        // "Bat", and its count stays 12.
        bool listed = needle.isEmpty() || group.programName.toLower().contains(needle);
        for (qsizetype i = 0; !listed && i < positions.size(); ++i)
            listed = index->codeOrHolderMatches(positions[i], needle);
        if (listed)
            out.append(group);
    }
    return out;
}

QList<GiftCardRecord> cardsForProgram(const GiftCardListState& state, qint64 programId)
{
    const QString needle = needleOf(state.searchText);
    const std::shared_ptr<const GiftCardIndex> index = indexOf(state);
    QList<GiftCardRecord> out;
    const QList<qsizetype> positions = index->positionsOf(programId);
    out.reserve(positions.size());
    // The needle is also compared with the programme name each card carries, so a search for the
    // programme's name keeps all its cards that bear it.
    for (qsizetype position : positions)
        if (needle.isEmpty() || index->matches(position, needle))
            out.append(index->cards[position]);
    return out;
}

// Written out because a defaulted comparison would also compare the index pointers, and two states
// with equal cards but separately built indexes would then differ.
bool GiftCardListState::operator==(const GiftCardListState& other) const
{
    return programs == other.programs && allCards == other.allCards && expandedProgramIds == other.expandedProgramIds
        && searchText == other.searchText && isLoading == other.isLoading;
}

void GiftCardListState::setCards(QList<GiftCardRecord> cards)
{
    allCards = std::move(cards);
    // Built from allCards after the move, so that the index's list shares the buffer describes()
    // looks for. Copies of the state share both and stay indexed.
    index = std::make_shared<const GiftCardIndex>(allCards);
}

bool GiftCardListState::isIndexed() const
{
    return index && index->describes(allCards);
}

std::optional<GiftCardRecord> giftCardById(const GiftCardListState& state, qint64 cardId)
{
    const std::shared_ptr<const GiftCardIndex> index = indexOf(state);
    const auto at = index->positionById.constFind(cardId);
    if (at == index->positionById.constEnd())
        return std::nullopt;
    // Returned as a copy, because the index may be a temporary one that ends with this call.
    return index->cards[*at];
}

QString GiftCardListNotifier::loadFailedMessage()
{
    return QStringLiteral("Бэлгийн карт ачаалахад алдаа гарлаа");
}

GiftCardListNotifier::GiftCardListNotifier(std::shared_ptr<GiftCardRepository> repository)
    : Notifier(GiftCardListState{}), m_repository(std::move(repository))
{
}

GiftCardListNotifier::~GiftCardListNotifier() = default;

QCoro::Task<> GiftCardListNotifier::loadCards()
{
    // Set before the first suspension, so an ensureLoaded during the load does not start a second
    // one.
    m_loadStarted = true;
    const quint64 generation = ++m_generation;
    const Alive alive(this);
    // The alive test comes first, since m_generation may be read only while the notifier exists.
    // If load 1 is waiting when a reload raises the generation to 2, load 1 finds 1 != 2 on
    // resuming and returns without touching the state.
    const auto current = [this, alive, generation] { return alive && m_generation == generation; };

    GiftCardListState loading = state();
    loading.isLoading = true;
    setState(loading);

    // A local reference keeps the repository in being across the awaits even if the notifier is
    // destroyed meanwhile.
    std::shared_ptr<GiftCardRepository> repository = m_repository;
    QString error;
    QList<GiftCardProgram> programs;
    QList<GiftCardRecord> cards;
    if (!repository) {
        error = QStringLiteral("no GiftCardRepository");
    } else {
        const qint64 companyId = resolveAppointmentCompanyId();
        auto read = co_await repository->getPrograms(companyId);
        if (!current())
            co_return;
        if (!read.ok()) {
            error = read.error();
        } else {
            programs = std::move(read).value();
            auto requests = std::make_shared<CardRequests>();
            requests->repository = repository;
            requests->companyId = companyId;
            for (const GiftCardProgram& program : programs)
                requests->programIds.append(program.id);
            // Sized before any worker starts, because the workers write to their slots by index.
            requests->results.resize(std::size_t(programs.size()));
            std::vector<QCoro::Task<>> workers;
            // Starts as many workers as there are programmes, up to the limit: 3 programmes get 3
            // workers, and none gets none, which leaves an empty card list without an error.
            for (int i = 0; i < kMaxCardRequests && i < programs.size(); ++i)
                workers.push_back(cardWorker(requests));
            // Each worker is awaited even after a failure, so no slot is still being written when
            // the results are read.
            for (QCoro::Task<>& worker : workers)
                co_await worker;
            if (!current())
                co_return;
            // Programmes are claimed in order and the workers finish what they claimed, so after a
            // failure an empty slot lies behind a failed one. The loop therefore meets the real
            // error first.
            for (const std::optional<CardsResult>& result : requests->results) {
                if (!result || !result->ok()) {
                    error = result ? result->error() : QStringLiteral("a card request did not end");
                    break;
                }
                cards.append(result->value());
            }
        }
    }

    // Read afresh rather than taken from the copy made before the awaits, so that search text
    // typed and programmes toggled during the load are kept.
    GiftCardListState next = state();
    next.isLoading = false;
    if (error.isEmpty()) {
        next.programs = std::move(programs);
        next.setCards(std::move(cards));
    } else {
        logError(QStringLiteral("loadGiftCards failed: ") + error);
        if (auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(loadFailedMessage());
        next.programs.clear();
        next.setCards({});
    }
    // Programmes, cards and the loading flag change together, so a listener does not see new
    // programmes beside old cards.
    setState(next);
}

// A load that failed counts as started, so calling this again does not retry it; calling loadCards
// directly does.
void GiftCardListNotifier::ensureLoaded()
{
    if (!m_loadStarted)
        startDetached(loadCards(), QStringLiteral("gift cards"));
}

void GiftCardListNotifier::invalidate()
{
    // A load under way stops at its next generation check. Requests already sent run on, and their
    // results are dropped.
    ++m_generation;
    m_loadStarted = false;
    setState(GiftCardListState{});
}

void GiftCardListNotifier::setSearchText(const QString& text)
{
    const QString needle = needleOf(text);
    GiftCardListState next = state();
    // Each change of the text decides anew which programmes are open, so earlier toggles are lost.
    next.expandedProgramIds.clear();
    if (!needle.isEmpty()) {
        const std::shared_ptr<const GiftCardIndex> index = indexOf(next);
        // Goes through the programmes that have cards. One that matches by name alone and has no
        // cards is listed by programGroups but not opened here.
        for (qint64 programId : index->programOrder) {
            const QList<qsizetype> positions = index->positionsOf(programId);
            if (std::any_of(positions.begin(), positions.end(), [&](qsizetype at) { return index->matches(at, needle); }))
                next.expandedProgramIds.insert(programId);
        }
    }
    next.searchText = text;
    setState(next);
}

void GiftCardListNotifier::toggleProgram(qint64 programId)
{
    GiftCardListState next = state();
    if (next.expandedProgramIds.contains(programId))
        next.expandedProgramIds.remove(programId);
    else
        next.expandedProgramIds.insert(programId);
    setState(next);
}

const NotifierProvider<GiftCardListNotifier> giftCardListProvider([](ProviderScope&) {
    return std::make_shared<GiftCardListNotifier>(std::make_shared<GiftCardRepository>());
});

std::shared_ptr<DerivedNotifier<std::optional<GiftCardRecord>>> giftCardByIdProvider(ProviderScope& scope, qint64 cardId)
{
    return std::make_shared<DerivedNotifier<std::optional<GiftCardRecord>>>(
        scope.read(giftCardListProvider), [cardId](const GiftCardListState& state) { return giftCardById(state, cardId); });
}

} // namespace zarv
