// The product library on generated catalogues of 10k, 50k, 100k and 200k items, over the real
// store, the product index, the sale service and the library view on an offscreen window:
//  - Keystroke/<kind>/N: one change of the search text until the first page of 20 is in
//    the grid and drawn as tiles (1-3 letter prefixes, two words, digits, a 13-digit
//    barcode); p50_ms and p99_ms over the queries. The target is one frame (target_ms 16).
//  - Scan/N: a 13-digit scan into the focused search field as the cashier's scanner types
//    it: 13 keys and Enter through the application (the barcode listener sees them first)
//    until the scanned item's line is in the cart; the target is 50 ms (target_ms).
#include "backend/catalogue/product_cache_service.h"
#include "backend/domain/product_service.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/sale/sale_feature.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "utilities/app_paths.h"
#include "utilities/protector.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>

using namespace zarv;

namespace {

// Names are built from this list and the queries are cut from the same list, so the word queries
// look for text the catalogue really uses. The list mixes Cyrillic and Latin words. Its length
// takes part in every draw, so adding or removing a word changes both the catalogue and the
// queries.
const QStringList kWords = {"сүү", "тараг", "талх", "ус", "цай", "кофе", "мах", "үхрийн", "өндөг", "гурил", "будаа",
                            "чихэр", "шоколад", "жүүс", "ундаа", "тос", "бяслаг", "хиам", "загас", "боов", "Coca-Cola",
                            "Pepsi", "Nestle", "Milko", "Gold", "Fresh", "Classic", "Light", "Orange", "Apple"};

// Adding 1000000000 keeps the number at ten digits, which with the prefix makes 13: n = 42 gives
// 8651000000042. Distinct n give distinct barcodes.
QString barcodeOf(int n)
{
    return QStringLiteral("865%1").arg(1000000000 + n, 10, 10, QLatin1Char('0'));
}

// The key, code and barcode come from n alone and are therefore unique; the rest is drawn from
// `random`. The order of the draws is part of the result: one more or one fewer shifts every item
// after it.
ItemModel generatedItem(int n, std::mt19937& random)
{
    QStringList words;
    // Two to four words; the same word may come up twice in a name.
    const int count = 2 + int(random() % 3);
    for (int w = 0; w < count; ++w)
        words.append(kWords[int(random() % kWords.size())]);
    ItemModel item;
    item.pk = QString::number(100000 + n);
    item.name = words.join(QLatin1Char(' '));
    item.code = QStringLiteral("P%1").arg(n, 6, 10, QLatin1Char('0'));
    item.isForSale = true;
    // Between 500 and 10499.9, in steps of 0.1.
    item.price = double(random() % 100000) / 10.0 + 500;
    item.inventoryCategoryKey = QString::number(random() % 300);
    item.vatType = QStringLiteral("has_vat");
    item.barcode = barcodeOf(n);
    // 0 to 49, so about one item in fifty has no stock; BM_Scan passes over those.
    item.totalQty = Number(double(qint64(random() % 50)));
    item.itemTypeKey = QStringLiteral("product");
    return item;
}

/// The store, index, services and library of one catalogue size, made once.
struct Library {
    // Declared first so that it is destroyed last: the store and the keys live in this folder.
    QTemporaryDir dir;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<ProductCacheService> index;
    std::shared_ptr<ProductService> products;
    std::unique_ptr<ProviderScope> scope;
    // Owned here, though the locator hands it out too; it goes before `scope`, which it was built
    // on.
    std::unique_ptr<CartBHService> cart;
    std::shared_ptr<SaleService> sale;
    std::unique_ptr<QWidget> window;
    // A child of `window`, which deletes it; not to be used once the window is reset.
    QirLibraryView* view = nullptr;
    bool ready = false;

    // Builds from the bottom up: store, items, index, services, then the view over them. When the
    // store does not open or a batch is refused it returns early with `ready` still false, and the
    // benchmarks must check that before they touch `view` or the services, which are null then.
    explicit Library(int count)
    {
        auto registry = std::make_shared<AdapterRegistry>();
        (void)HiveManager::registerRecordAdapters(*registry);
        auto store = std::make_shared<BoxStore>(dir.path() + QStringLiteral("/store"),
                                                std::shared_ptr<Protector>(createPlatformProtector(dir.path() + QStringLiteral("/keys"))));
        storage = std::make_shared<StorageService>(store, registry);
        if (!QCoro::waitFor(storage->init()).ok())
            return;
        getIt.registerSingleton<StorageService>(storage);
        // A fixed seed, so that a catalogue of one size has the same items in every run and the
        // figures can be compared.
        std::mt19937 random(20250307);
        // Written 5000 at a time, so that only one batch of records is held beside the store;
        // 10,000 items take two rounds, and std::min cuts a last batch that is not full.
        for (int first = 0; first < count; first += 5000) {
            std::vector<std::pair<BoxKey, ItemModel>> batch;
            for (int n = first; n < std::min(count, first + 5000); ++n) {
                ItemModel item = generatedItem(n, random);
                // Reading the pk beside the move is sound: std::move only casts, and the item is
                // moved from inside emplace_back, when the key is already made.
                batch.emplace_back(BoxKey(*item.pk), std::move(item));
            }
            if (!storage->productBox()->putMany(std::move(batch)).ok())
                return;
        }
        index = std::make_shared<ProductCacheService>(storage);
        // Waited for after the last batch, so that the index covers the whole catalogue before a
        // search or a scan asks it.
        QCoro::waitFor(index->rebuild());
        getIt.registerSingleton<ProductCacheService>(index);
        products = std::make_shared<ProductService>(storage, nullptr, nullptr, nullptr, index);
        getIt.registerSingleton<ProductService>(products);
        scope = std::make_unique<ProviderScope>();
        cart = std::make_unique<CartBHService>(*scope, storage);
        // The empty deleter leaves the ownership with `cart`; an ordinary shared_ptr here would
        // delete the service a second time.
        getIt.registerSingleton<CartBHService>(std::shared_ptr<CartBHService>(cart.get(), [](CartBHService*) {}));
        sale = std::make_shared<SaleService>(*scope, SaleService::Services{storage, products, index});
        getIt.registerSingleton<SaleService>(sale);

        window = std::make_unique<QWidget>();
        window->resize(1280, 720);
        sale->initSale(window.get());
        view = new QirLibraryView(*scope, {}, window.get());
        view->setGeometry(0, 0, 1100, 680);
        window->show();
        QApplication::processEvents();
        ready = index->isBuilt();
    }
    ~Library()
    {
        // The window goes first, and the view with it, while the services and the scope it works
        // on are still alive.
        window.reset();
        QirSaleState::instance().setSyncItem({});
        // Taken out in the reverse order of registration. The locator outlives this object, and
        // its cart entry does not keep the service alive, so it would be left pointing at a
        // deleted one.
        getIt.unregister<SaleService>();
        getIt.unregister<CartBHService>();
        getIt.unregister<ProductService>();
        getIt.unregister<ProductCacheService>();
        getIt.unregister<StorageService>();
    }
};

/// The catalogue in use; emptied before the application goes.
std::map<int, std::unique_ptr<Library>> made;

// The reference holds until a call with another count. A catalogue that failed to build is kept as
// well, so later benchmarks of that size skip at once instead of trying again.
Library& libraryOf(int count)
{
    // One catalogue at a time: the previous one goes before the next is made.
    auto it = made.find(count);
    if (it == made.end()) {
        // The services are registered by type in one shared locator. Were the new catalogue made
        // first, the destructor of the old one would unregister the new one's services.
        made.clear();
        it = made.emplace(count, std::make_unique<Library>(count)).first;
    }
    return *it->second;
}

enum class Kind { letters1, letters2, letters3, twoWords, digits, barcode13 };

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::letters1: return "letters1";
    case Kind::letters2: return "letters2";
    case Kind::letters3: return "letters3";
    case Kind::twoWords: return "twoWords";
    case Kind::digits: return "digits";
    case Kind::barcode13: return "barcode13";
    }
    return "";
}

// Fifty queries from a fixed seed, the same in each run. A word shorter than the prefix is taken
// whole: "ус" stays "ус" for letters3. The two words are drawn independently, so a pair may match
// nothing or repeat one word. Digits are five-digit numbers, and barcodes are taken modulo
// `count`, so each belongs to an item of the catalogue.
QStringList queriesOf(Kind kind, int count)
{
    std::mt19937 random(7);
    QStringList queries;
    for (int q = 0; q < 50; ++q) {
        const QString word = kWords[int(random() % kWords.size())].toLower();
        switch (kind) {
        case Kind::letters1: queries.append(word.left(1)); break;
        case Kind::letters2: queries.append(word.left(2)); break;
        case Kind::letters3: queries.append(word.left(3)); break;
        case Kind::twoWords: queries.append(word + QLatin1Char(' ') + kWords[int(random() % kWords.size())].toLower()); break;
        case Kind::digits: queries.append(QString::number(10000 + random() % 90000)); break;
        case Kind::barcode13: queries.append(barcodeOf(int(random() % count))); break;
        }
    }
    return queries;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

/// One change of the search text until the first page is drawn.
double keystroke(Library& library, const QString& text)
{
    const auto start = std::chrono::steady_clock::now();
    library.view->searchController()->setText(text);
    library.view->grid()->onTypicalSearch(text);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Runs after the clock has stopped: what the search left in the event queue is handled here,
    // outside the returned time, and does not fall into the next query's.
    QApplication::processEvents();
    return ms;
}

void BM_Keystroke(benchmark::State& state, Kind kind)
{
    const int count = int(state.range(0));
    Library& library = libraryOf(count);
    if (!library.ready) {
        state.SkipWithError("the catalogue did not build");
        return;
    }
    const QStringList queries = queriesOf(kind, count);
    std::vector<double> times;
    for (auto _ : state)
        for (const QString& query : queries) {
            // Outside the clock of keystroke(). Fifty draws from thirty words must repeat some,
            // and a repeated text should not profit from the earlier one.
            library.sale->invalidateItemCache();
            times.push_back(keystroke(library, query));
        }
    // These are figures per query; the benchmark's own time is for the whole pass of 50, cache
    // resets and event handling included.
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["target_ms"] = 16;
}

/// One key press and release into the focused widget, as the keyboard sends it.
void sendKey(int key, const QString& text)
{
    // Some widget must hold the focus, which BM_Scan checks before its first scan. The target is
    // read once, so the release follows the press even if the press moves the focus. sendEvent
    // delivers before it returns and does not take the event over, so both can live on the stack.
    QWidget* target = QApplication::focusWidget();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

/// The units in the selected cart.
double unitsInCart(const Library& library)
{
    // Sums quantities instead of counting lines, so a second scan of an item that only raises its
    // line is noticed too. Without a selected cart it is 0.
    double units = 0;
    if (const CartRef cart = library.cart->selectedCart())
        for (const CartItemModel& line : cart->items)
            units += line.quantity;
    return units;
}

void BM_Scan(benchmark::State& state)
{
    const int count = int(state.range(0));
    Library& library = libraryOf(count);
    if (!library.ready) {
        state.SkipWithError("the catalogue did not build");
        return;
    }
    // The window has to be active for its field to become the application's focus widget, and the
    // events are processed so that this has taken effect before the check below.
    library.window->activateWindow();
    library.view->searchField()->lineEdit()->setFocus();
    QApplication::processEvents();
    library.view->barcodeListener()->reportVisibility();
    if (QApplication::focusWidget() != library.view->searchField()->lineEdit()) {
        state.SkipWithError("the search field does not take the focus");
        return;
    }
    std::mt19937 random(11);
    std::vector<double> times;
    for (auto _ : state)
        for (int s = 0; s < 10; ++s) {
            // An item in stock: one that is not is refused a line.
            QString code;
            // The lookup is dereferenced unchecked because every barcode below `count` was
            // generated into the catalogue. A missing quantity counts as 0 and is drawn again.
            do {
                code = barcodeOf(int(random() % count));
            } while (!(library.index->getByBarcode(code)->totalQty.value_or(Number(0)).toReal() > 0));
            library.sale->invalidateItemCache();
            const double before = unitsInCart(library);
            const auto start = std::chrono::steady_clock::now();
            // The Qt key codes of the digits equal their character codes, so '7' passes directly
            // as Qt::Key_7.
            for (const QChar digit : code)
                sendKey(int(digit.unicode()), QString(digit));
            sendKey(Qt::Key_Return, QStringLiteral("\r"));
            // The line may arrive through the event loop, so events are processed until the units
            // change. Five seconds is the limit, after which the scan is reported as failed
            // instead of hanging the run.
            while (unitsInCart(library) == before
                   && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
                QApplication::processEvents();
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (unitsInCart(library) == before) {
                state.SkipWithError("the scanned item got no line");
                return;
            }
            // The field empties half a second after the line; the next scan starts then.
            const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
            // Keeps processing events rather than sleeping, since the field's own timer needs the
            // loop to fire. The wait is in no entry of `times`, but it adds 7 seconds per ten
            // scans to the benchmark's own time.
            while (std::chrono::steady_clock::now() < settled)
                QApplication::processEvents();
        }
    // With ten scans, p50 is the sixth fastest and p99 the slowest.
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["target_ms"] = 50;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir support;
    AppPaths::setApplicationSupportDir(support.path());
    // The tiles' pictures (the no-picture drawing, the stock icon) as the program has them.
    AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
    const std::vector<int> sizes = {10'000, 50'000, 100'000, 200'000};
    const Kind kinds[] = {Kind::letters1, Kind::letters2, Kind::letters3, Kind::twoWords, Kind::digits, Kind::barcode13};
    // Size is the outer loop so that the seven benchmarks of one catalogue run in a row and share
    // it; with the kinds outside, libraryOf would rebuild it for each. One iteration is enough, as
    // each already goes through its 50 queries or 10 scans.
    for (int size : sizes) {
        for (Kind kind : kinds)
            benchmark::RegisterBenchmark((std::string("Keystroke/") + kindName(kind)).c_str(), BM_Keystroke, kind)
                ->Arg(size)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        benchmark::RegisterBenchmark("Scan", BM_Scan)->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The map is a global and would otherwise be destroyed after main, when the QApplication its
    // widgets need is gone.
    made.clear();
    return 0;
}
