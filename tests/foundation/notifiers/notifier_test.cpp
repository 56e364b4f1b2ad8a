/*
 * Checks that a `Notifier` replaces its state and tells its listeners, and that a `ProviderScope`
 * builds, overrides and destroys notifiers. The counter here changes by copying its state, editing
 * the copy and passing it to `setState`, which calls the listeners in the order they subscribed
 * unless the new state equals the old. A listener stays registered as long as its `Subscription`
 * lives, so the tests steer lifetimes with inner blocks, moves and deletes. The scope tests share
 * two providers and the global `gDeaths`, which has to point at a vector before the dependent
 * notifier is built.
 */
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

#include <stdexcept>
#include <string>
#include <vector>

using namespace zarv;

namespace {

struct CounterState {
    int count = 0;
    QString label;
    // This comparison is what makes a replacement by an equal state silent. `Tick` has none, so
    // setting the same state again still notifies.
    bool operator==(const CounterState&) const = default;
};

class CounterNotifier : public Notifier<CounterState> {
public:
    CounterNotifier() : Notifier(CounterState{}) {}
    void increment()
    {
        CounterState next = state();
        ++next.count;
        setState(next);
    }
    void rename(const QString& label)
    {
        CounterState next = state();
        next.label = label;
        setState(next);
    }
    void replace(CounterState next) { setState(std::move(next)); }
};

/// A state without ==: every replacement notifies.
struct Tick {
    int n = 0;
};

class TickNotifier : public Notifier<Tick> {
public:
    TickNotifier() : Notifier(Tick{}) {}
    void same() { setState(state()); }
};

/// The pattern every screen follows: render from state, subscribe in the constructor, the
/// subscription member unsubscribes when the widget goes.
class CounterView : public QLabel {
public:
    // `nowAndOnChange` calls `render` during this construction. `renders` is declared before
    // `m_subscription`, so it is already 0 when the first render counts it up; the other way round
    // its initial value would be set afterwards and lose that count.
    explicit CounterView(CounterNotifier& notifier)
        : m_subscription(notifier.listen([this](const CounterState& s) { render(s); }, Fire::nowAndOnChange))
    {
    }
    int renders = 0;

private:
    void render(const CounterState& s)
    {
        ++renders;
        setText(QStringLiteral("%1: %2").arg(s.label).arg(s.count));
    }
    // Declared last, so it is destroyed first and no change can reach `render` while the other
    // members go.
    Subscription m_subscription;
};

} // namespace

TEST(Notifier, ReplacesTheWholeStateAndTellsListenersInOrder)
{
    CounterNotifier notifier;
    std::vector<std::string> heard;
    Subscription a = notifier.listen([&](const CounterState& s) { heard.push_back("a" + std::to_string(s.count)); });
    Subscription b = notifier.listen([&](const CounterState& s) { heard.push_back("b" + std::to_string(s.count)); });
    notifier.increment();
    notifier.increment();
    // Both listeners hear count 1 before either hears 2.
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
    EXPECT_EQ(notifier.state().count, 2);
}

TEST(Notifier, AnEqualStateNotifiesNobodyButAStateWithoutEqualityAlwaysDoes)
{
    CounterNotifier counter;
    int counterCalls = 0;
    Subscription s1 = counter.listen([&](const CounterState&) { ++counterCalls; });
    counter.replace(CounterState{});
    EXPECT_EQ(counterCalls, 0);
    counter.rename(QStringLiteral("Бараа"));
    EXPECT_EQ(counterCalls, 1);

    TickNotifier ticks;
    int tickCalls = 0;
    Subscription s2 = ticks.listen([&](const Tick&) { ++tickCalls; });
    ticks.same();
    ticks.same();
    EXPECT_EQ(tickCalls, 2);
}

TEST(Notifier, SubscriptionsEndWithTheirOwnerAndMayOutliveTheNotifier)
{
    auto notifier = std::make_unique<CounterNotifier>();
    int calls = 0;
    {
        Subscription s = notifier->listen([&](const CounterState&) { ++calls; });
        EXPECT_EQ(notifier->listenerCount(), 1u);
        notifier->increment();
    }
    EXPECT_EQ(notifier->listenerCount(), 0u);
    notifier->increment();
    EXPECT_EQ(calls, 1);

    Subscription moved;
    {
        Subscription original = notifier->listen([&](const CounterState&) { ++calls; });
        // The move hands the registration over, so the end of `original` must not unsubscribe.
        moved = std::move(original);
    }
    EXPECT_TRUE(moved.isActive());
    notifier->increment();
    EXPECT_EQ(calls, 2);
    notifier.reset();
    EXPECT_FALSE(moved.isActive());
    moved.cancel(); // harmless after the notifier is gone
}

TEST(Notifier, AListenerMayCancelItselfOrAnotherWhileBeingNotified)
{
    CounterNotifier notifier;
    std::vector<std::string> heard;
    // Declared ahead of `first`, whose callback captures it by reference, and filled in later.
    Subscription second;
    Subscription first = notifier.listen([&](const CounterState&) {
        heard.push_back("first");
        second.cancel();
        first.cancel();
    });
    second = notifier.listen([&](const CounterState&) { heard.push_back("second"); });
    Subscription third = notifier.listen([&](const CounterState&) { heard.push_back("third"); });
    notifier.increment();
    notifier.increment();
    // In the first round `first` cancels `second` before its turn and then itself, and `third` is
    // still reached. In the second round `third` alone is left, which gives it two entries.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "third", "third"}));
}

TEST(Notifier, AFailingListenerDoesNotStopTheOthers)
{
    CounterNotifier notifier;
    int calls = 0;
    Subscription bad = notifier.listen([](const CounterState&) { throw std::runtime_error("render failed"); });
    Subscription good = notifier.listen([&](const CounterState&) { ++calls; });
    notifier.increment();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(notifier.state().count, 1);
}

TEST(Notifier, AWidgetRendersAtOnceFollowsChangesAndUnsubscribesWhenDestroyed)
{
    CounterNotifier notifier;
    auto* view = new CounterView(notifier);
    EXPECT_EQ(view->text(), QStringLiteral(": 0"));
    notifier.rename(QStringLiteral("Сагс"));
    notifier.increment();
    EXPECT_EQ(view->text(), QStringLiteral("Сагс: 1"));
    // One render on subscribing, one for the rename and one for the increment.
    EXPECT_EQ(view->renders, 3);
    EXPECT_EQ(notifier.listenerCount(), 1u);
    delete view;
    EXPECT_EQ(notifier.listenerCount(), 0u);
    notifier.increment(); // nobody left to call
}

namespace {

const NotifierProvider<CounterNotifier> counterProvider([](ProviderScope&) { return std::make_shared<CounterNotifier>(); });

/// A notifier that reads another one when built, and records when it dies.
class DependentNotifier : public Notifier<int> {
public:
    DependentNotifier(CounterNotifier& counter, std::vector<std::string>& deaths)
        : Notifier(counter.state().count), m_counter(counter), m_deaths(deaths) {}
    // Reads the counter through a reference it doesn't own, so the counter has to be alive at this
    // point.
    ~DependentNotifier() override { m_deaths.push_back(m_counter.state().count >= 0 ? "dependent" : "?"); }

private:
    CounterNotifier& m_counter;
    std::vector<std::string>& m_deaths;
};

// The provider's factory captures nothing, so a test hands it the vector through this pointer, set
// before the first read.
std::vector<std::string>* gDeaths = nullptr;
const NotifierProvider<DependentNotifier> dependentProvider([](ProviderScope& scope) {
    return std::make_shared<DependentNotifier>(scope.read(counterProvider), *gDeaths);
});

} // namespace

TEST(ProviderScope, BuildsEachNotifierOnceOnFirstRead)
{
    ProviderScope scope;
    EXPECT_FALSE(scope.contains(counterProvider));
    CounterNotifier& first = scope.read(counterProvider);
    first.increment();
    CounterNotifier& again = scope.read(counterProvider);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again.state().count, 1);

    ProviderScope other;
    // Each scope builds its own counter from the same provider, so the increment above doesn't
    // show here.
    EXPECT_NE(&other.read(counterProvider), &first);
    EXPECT_EQ(other.read(counterProvider).state().count, 0);
}

TEST(ProviderScope, OverridesReplaceTheFactory)
{
    ProviderScope scope;
    auto prepared = std::make_shared<CounterNotifier>();
    prepared->replace(CounterState{41, QStringLiteral("override")});
    // The override comes before the first read, and the scope then hands out this very object: the
    // count is 41 and not 0.
    scope.overrideWith(counterProvider, prepared);
    EXPECT_EQ(&scope.read(counterProvider), prepared.get());
    EXPECT_EQ(scope.read(counterProvider).state().count, 41);
}

TEST(ProviderScope, DestroysNotifiersInReverseCreationOrder)
{
    // Outlives the scope below, because the destructor writes into it as the scope ends.
    std::vector<std::string> deaths;
    gDeaths = &deaths;
    {
        ProviderScope scope;
        scope.read(dependentProvider); // builds the counter first, inside its factory
        EXPECT_TRUE(scope.contains(counterProvider));
    }
    // The dependent read the counter in its destructor: it must go first (no crash, no "?").
    EXPECT_EQ(deaths, (std::vector<std::string>{"dependent"}));
    gDeaths = nullptr;
}
