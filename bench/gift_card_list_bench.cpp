// The gift-card tab over 200 programmes of 200 cards each (40,000 cards):
//  - Keystroke: one keystroke of the search (GiftCardListNotifier::setSearchText), then what
//    the list reads for it: programGroups and cardsForProgram of every expanded programme.
//    The typed texts go "g", "gc", "gc-1", "gc-12", "gc-123" (a code's prefix, many
//    programmes open), "бат" (a holder), "zzz" (nothing) and back to "" (all closed), one text
//    a run; matched_groups and shown_cards are their means;
//  - KeystrokeWithOpenTable: the same keystrokes while the card of the last programme is on
//    screen and rendered after each, as the list screen does (while open, each row of its
//    table watches its own card through giftCardByIdProvider);
//  max_ms is the slowest single keystroke of a run.
//  - ShowExpanded/<programme>: a programme card of 200 cards opened (toggleProgram) until
//    its table is laid out and what shows of it in a window of the terminal's size painted,
//    for the first and the last programme of the list (the height animation that follows is
//    not counted).
// The list's state is set directly (no loading), the widgets run offscreen.
#include "features/gift_cards/data/gift_card_repository.h"
#include "features/gift_cards/domain/gift_card_list_notifier.h"
#include "features/gift_cards/presentation/gift_card_list_screen.h"
#include "features/gift_cards/presentation/gift_card_table.h"
#include "foundation/notifiers/provider_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zarv;

namespace {

constexpr int kPrograms = 200;
constexpr int kCardsPerProgram = 200;

const char* const kHolders[] = {"Бат-Эрдэнэ", "Сарантуяа", "Ган-Очир", "Дорж", "Оюунчимэг", "ABC Trade ХХК", "Номин", "Тэмүүлэн"};

/// A list whose state the bench sets as a load would.
class LoadedList : public GiftCardListNotifier {
public:
    LoadedList() : GiftCardListNotifier(std::make_shared<GiftCardRepository>()) {}
    using GiftCardListNotifier::setState;
};

GiftCardListState loadedState()
{
    GiftCardListState state;
    for (int p = 0; p < kPrograms; ++p) {
        const qint64 programId = 100 + p;
        const QString name = QStringLiteral("Бэлгийн карт %1").arg(p + 1);
        state.programs.append(GiftCardProgram{.id = programId, .name = name});
        for (int c = 0; c < kCardsPerProgram; ++c) {
            const int n = p * kCardsPerProgram + c;
            GiftCardRecord card;
            card.id = 10'000 + n;
            card.code = QStringLiteral("GC-%1").arg(n);
            card.points = double(n % 7) * 12'500.0;
            card.programId = programId;
            card.programName = name;
            card.partnerName = QString::fromUtf8(kHolders[n % 8]);
            card.active = n % 11 != 0;
            if (n % 5 != 0)
                card.expirationDate = QStringLiteral("20%1-06-30").arg(24 + n % 8);
            state.allCards.append(card);
        }
    }
    state.setCards(std::move(state.allCards)); // the positions a load makes with the cards
    return state;
}

const QStringList kTyped = {QStringLiteral("g"),      QStringLiteral("gc"),  QStringLiteral("gc-1"),
                            QStringLiteral("gc-12"),  QStringLiteral("gc-123"), QStringLiteral("бат"),
                            QStringLiteral("zzz"),    QString()};

struct Fixture {
    Fixture() : list(std::make_shared<LoadedList>())
    {
        list->setState(loadedState());
        scope.overrideWith(giftCardListProvider, std::shared_ptr<GiftCardListNotifier>(list));
    }
    std::shared_ptr<LoadedList> list;
    ProviderScope scope;
};

/// Runs the keystrokes; `shown` (when given) is rendered after each as the list screen does.
void keystrokes(benchmark::State& state, Fixture& fixture, GiftCardProgramGroupWidget* shownCard = nullptr)
{
    double groups = 0, cards = 0, longest = 0;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        fixture.list->setSearchText(kTyped[i++ % kTyped.size()]);
        const GiftCardListState& now = fixture.list->state();
        const QList<GiftCardProgramGroup> shown = programGroups(now);
        qsizetype listed = 0;
        for (const GiftCardProgramGroup& group : shown)
            if (now.expandedProgramIds.contains(group.programId))
                listed += cardsForProgram(now, group.programId).size();
        if (shownCard)
            shownCard->render(now);
        longest = std::max(longest, double(timer.nsecsElapsed()) / 1e6);
        groups += double(shown.size());
        cards += double(listed);
        benchmark::DoNotOptimize(listed);
    }
    state.counters["max_ms"] = longest;
    state.counters["matched_groups"] = groups / double(state.iterations());
    state.counters["shown_cards"] = cards / double(state.iterations());
}

void BM_Keystroke(benchmark::State& state)
{
    Fixture fixture;
    keystrokes(state, fixture);
}

void BM_KeystrokeWithOpenTable(benchmark::State& state)
{
    Fixture fixture;
    const qint64 last = 100 + kPrograms - 1;
    const GiftCardProgramGroup group{.programId = last, .programName = QStringLiteral("Бэлгийн карт %1").arg(kPrograms),
                                     .cardCount = kCardsPerProgram};
    GiftCardProgramGroupWidget widget(fixture.scope, *fixture.list, group);
    widget.resize(1100, 600);
    widget.show();
    fixture.list->toggleProgram(last);
    widget.render(fixture.list->state());
    QApplication::processEvents();
    keystrokes(state, fixture, &widget);
}

void BM_ShowExpanded(benchmark::State& state)
{
    Fixture fixture;
    const qint64 programId = 100 + state.range(0);
    const GiftCardProgramGroup group{.programId = programId,
                                     .programName = QStringLiteral("Бэлгийн карт %1").arg(state.range(0) + 1),
                                     .cardCount = kCardsPerProgram};
    // The list's scroll area in a window of the terminal's size: what is painted is what
    // shows on screen.
    QScrollArea window;
    window.setWidgetResizable(true);
    window.resize(1160, 620);
    window.show();
    qsizetype rows = 0;
    double buildMs = 0, layoutMs = 0, paintMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* widget = new GiftCardProgramGroupWidget(fixture.scope, *fixture.list, group);
        widget->render(fixture.list->state());
        window.setWidget(widget);
        QApplication::processEvents();
        window.viewport()->repaint();
        state.ResumeTiming();
        // The tap on the header: the state opens the programme, the card builds its table,
        // lays it out and paints what shows.
        QElapsedTimer timer;
        timer.start();
        fixture.list->toggleProgram(programId);
        widget->render(fixture.list->state());
        const qint64 built = timer.nsecsElapsed();
        QApplication::processEvents();
        const qint64 laidOut = timer.nsecsElapsed();
        window.viewport()->repaint();
        const qint64 painted = timer.nsecsElapsed();
        state.PauseTiming();
        buildMs += double(built) / 1e6;
        layoutMs += double(laidOut - built) / 1e6;
        paintMs += double(painted - laidOut) / 1e6;
        rows = widget->table() ? widget->table()->rowCount() : 0;
        fixture.list->toggleProgram(programId);
        delete window.takeWidget();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    // Where the time goes: the rows made (toggleProgram and render), the layout and the
    // paint of what shows.
    state.counters["build_ms"] = buildMs / double(state.iterations());
    state.counters["layout_ms"] = layoutMs / double(state.iterations());
    state.counters["paint_ms"] = paintMs / double(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("Keystroke", BM_Keystroke)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("KeystrokeWithOpenTable", BM_KeystrokeWithOpenTable)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ShowExpanded", BM_ShowExpanded)
        ->Arg(0)
        ->Arg(kPrograms - 1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
