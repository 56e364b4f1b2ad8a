// The child process of the crash-safety test. It writes sales into the store in a loop, the
// way the till does, and reports on standard output what it wrote only after the write
// returned, until the parent kills it:
//   "T <key>"  a sale stored in "transaction"
//   "F <key>"  a sale stored in "failed_card_txn" (five at a time, one bulk put)
//   "R <key>"  a failed sale removed after its resend was stored under a new "T" key
//   "O <seq>"  the token record in "oauth" (a protected box) replaced by sequence <seq>
//   "E <text>" a store operation failed; the child stops
// Usage: store_crash_writer <store folder> <key folder> <seed>
#include "foundation/store/box_store.h"
#include "utilities/protector.h"

#include "crash_sale.h"

#include <cstdio>
#include <random>

using namespace zarv;

namespace {

void report(const char* kind, const QByteArray& what)
{
    const QByteArray line = QByteArray(kind) + ' ' + what + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const StoreError& error)
{
    report("E", error.message.toUtf8());
    std::exit(2);
}

std::shared_ptr<RawBox> openOrFail(BoxStore& store, const char* name)
{
    auto opened = store.open(QString::fromLatin1(name), rawCodec());
    if (!opened)
        fail(opened.error());
    return opened.value();
}

qint64 largestIntKey(const RawBox& box)
{
    qint64 largest = -1;
    for (const auto& entry : box.entries()) {
        if (entry.first.isInt())
            largest = std::max(largest, entry.first.toInt());
    }
    return largest;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: store_crash_writer <store folder> <key folder> <seed>\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    BoxStore store(QString::fromLocal8Bit(argv[1]),
                   std::shared_ptr<Protector>(createPlatformProtector(QString::fromLocal8Bit(argv[2]))));
    std::mt19937 random(std::uint32_t(std::strtoul(argv[3], nullptr, 10)));

    auto sales = openOrFail(store, "transaction");
    auto failed = openOrFail(store, "failed_card_txn");
    auto oauth = openOrFail(store, "oauth");
    qint64 next = std::max(largestIntKey(*sales), largestIntKey(*failed)) + 1;

    for (qint64 round = 0;; ++round) {
        const unsigned op = random() % 10;
        if (op < 6) {
            const qint64 key = next++;
            if (auto put = sales->put(key, test::crashSale(key)); !put)
                fail(put.error());
            report("T", QByteArray::number(key));
        } else if (op == 6) {
            std::vector<std::pair<BoxKey, QByteArray>> batch;
            for (int i = 0; i < 5; ++i, ++next)
                batch.emplace_back(next, test::crashSale(next));
            if (auto put = failed->putMany(batch); !put)
                fail(put.error());
            for (const auto& entry : batch)
                report("F", QByteArray::number(entry.first.toInt()));
        } else if (op == 7 && !failed->isEmpty()) {
            // A resend: the sale is stored as sent before it leaves the failed box.
            const BoxKey resent = *failed->keyAt(0);
            const qint64 key = next++;
            if (auto put = sales->put(key, test::crashSale(resent.toInt())); !put)
                fail(put.error());
            report("T", QByteArray::number(key) + " of " + QByteArray::number(resent.toInt()));
            if (auto removed = failed->remove(resent); !removed)
                fail(removed.error());
            report("R", QByteArray::number(resent.toInt()));
        } else if (op == 8) {
            const qint64 sequence = next++;
            if (auto put = oauth->put(0, test::crashToken(sequence)); !put)
                fail(put.error());
            report("O", QByteArray::number(sequence));
        } else if (round % 97 == 0) {
            if (auto flushed = sales->flush(); !flushed)
                fail(flushed.error());
        } else if (round % 331 == 0) {
            if (auto compacted = failed->compact(); !compacted)
                fail(compacted.error());
        }
    }
}
