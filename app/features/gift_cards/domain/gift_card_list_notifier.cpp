#include "features/gift_cards/domain/gift_card_list_notifier.h"

#include "backend/domain/appointment_company.h"
#include "features/gift_cards/data/gift_card_repository.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/overlay/toast_service.h"

#include <QHash>

#include <vector>

namespace zarv {

namespace {

QString needleOf(const QString& text)
{
    return text.trimmed().toLower();
}

bool cardMatches(const GiftCardRecord& card, const QString& needle)
{
    return card.code.toLower().contains(needle) || card.programName.toLower().contains(needle)
           || card.partnerName.toLower().contains(needle);
}

using CardsResult = GiftCardRepository::ListResult<GiftCardRecord>;

struct CardRequests {
    std::shared_ptr<GiftCardRepository> repository;
    qint64 companyId = 0;
    QList<qint64> programIds;
    std::vector<std::optional<CardsResult>> results;
    qsizetype next = 0;
    bool failed = false;
};

/// Takes the next programme of `requests` until none is left (or one failed).
QCoro::Task<> cardWorker(std::shared_ptr<CardRequests> requests)
{
    while (!requests->failed && requests->next < requests->programIds.size()) {
        const qsizetype index = requests->next++;
        CardsResult result = co_await requests->repository->getGiftCards(requests->companyId, requests->programIds[index]);
        if (!result.ok())
            requests->failed = true;
        requests->results[std::size_t(index)] = std::move(result);
    }
}

} // namespace

QList<GiftCardProgramGroup> programGroups(const GiftCardListState& state)
{
    const QString needle = needleOf(state.searchText);
    QList<GiftCardProgramGroup> candidates;
    if (!state.programs.isEmpty()) {
        for (const GiftCardProgram& program : state.programs)
            candidates.append({.programId = program.id, .programName = program.name, .cardCount = 0});
    } else {
        QSet<qint64> seen;
        for (const GiftCardRecord& card : state.allCards)
            if (!seen.contains(card.programId)) {
                seen.insert(card.programId);
                candidates.append({.programId = card.programId, .programName = card.programName, .cardCount = 0});
            }
    }
    // One pass over the cards: each programme's count and whether one of its cards matches.
    struct Tally {
        int cards = 0;
        bool anyCardMatches = false;
    };
    QHash<qint64, Tally> tallies;
    for (const GiftCardRecord& card : state.allCards) {
        Tally& tally = tallies[card.programId];
        ++tally.cards;
        if (!needle.isEmpty() && !tally.anyCardMatches)
            tally.anyCardMatches = card.code.toLower().contains(needle) || card.partnerName.toLower().contains(needle);
    }
    QList<GiftCardProgramGroup> out;
    for (GiftCardProgramGroup group : candidates) {
        const Tally tally = tallies.value(group.programId);
        group.cardCount = tally.cards;
        if (needle.isEmpty() || group.programName.toLower().contains(needle) || tally.anyCardMatches)
            out.append(group);
    }
    return out;
}

QList<GiftCardRecord> cardsForProgram(const GiftCardListState& state, qint64 programId)
{
    const QString needle = needleOf(state.searchText);
    QList<GiftCardRecord> out;
    for (const GiftCardRecord& card : state.allCards)
        if (card.programId == programId && (needle.isEmpty() || cardMatches(card, needle)))
            out.append(card);
    return out;
}

bool GiftCardListState::operator==(const GiftCardListState& other) const
{
    return programs == other.programs && allCards == other.allCards && expandedProgramIds == other.expandedProgramIds
        && searchText == other.searchText && isLoading == other.isLoading;
}

namespace {

std::shared_ptr<const QHash<qint64, qsizetype>> positionsOf(const QList<GiftCardRecord>& cards)
{
    auto positions = std::make_shared<QHash<qint64, qsizetype>>();
    positions->reserve(cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i)
        if (!positions->contains(cards[i].id))
            positions->insert(cards[i].id, i);
    return positions;
}

} // namespace

void GiftCardListState::setCards(QList<GiftCardRecord> cards)
{
    allCards = std::move(cards);
    cardPositions = positionsOf(allCards);
}

std::optional<GiftCardRecord> giftCardById(const GiftCardListState& state, qint64 cardId)
{
    if (state.cardPositions) {
        const auto at = state.cardPositions->constFind(cardId);
        if (at == state.cardPositions->constEnd())
            return std::nullopt;
        if (*at < state.allCards.size() && state.allCards[*at].id == cardId)
            return state.allCards[*at];
    }
    for (const GiftCardRecord& card : state.allCards)
        if (card.id == cardId)
            return card;
    return std::nullopt;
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
    m_loadStarted = true;
    const quint64 generation = ++m_generation;
    const std::weak_ptr<bool> alive = m_alive;
    const auto current = [this, alive, generation] { return !alive.expired() && m_generation == generation; };

    GiftCardListState loading = state();
    loading.isLoading = true;
    setState(loading);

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
            requests->results.resize(std::size_t(programs.size()));
            std::vector<QCoro::Task<>> workers;
            for (int i = 0; i < kMaxCardRequests && i < programs.size(); ++i)
                workers.push_back(cardWorker(requests));
            for (QCoro::Task<>& worker : workers)
                co_await worker;
            if (!current())
                co_return;
            for (const std::optional<CardsResult>& result : requests->results) {
                if (!result || !result->ok()) {
                    error = result ? result->error() : QStringLiteral("a card request did not end");
                    break;
                }
                cards.append(result->value());
            }
        }
    }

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
    setState(next);
}

void GiftCardListNotifier::ensureLoaded()
{
    if (!m_loadStarted)
        startDetached(loadCards(), QStringLiteral("gift cards"));
}

void GiftCardListNotifier::invalidate()
{
    ++m_generation;
    m_loadStarted = false;
    setState(GiftCardListState{});
}

void GiftCardListNotifier::setSearchText(const QString& text)
{
    const QString needle = needleOf(text);
    GiftCardListState next = state();
    next.expandedProgramIds.clear();
    if (!needle.isEmpty())
        for (const GiftCardRecord& card : next.allCards)
            if (cardMatches(card, needle))
                next.expandedProgramIds.insert(card.programId);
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
