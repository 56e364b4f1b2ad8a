#include "store_test_support.h"

#include "crash_sale.h"

#include <gtest/gtest.h>

#include "support/child_kill.h"

#include <QProcess>

#include <map>
#include <random>
#include <set>

using namespace zarv;
using namespace zarv::test;

namespace {

/// What the child reported as written, over all rounds.
struct Reported {
    std::map<qint64, QByteArray> sales;  // "transaction": key -> expected value
    std::map<qint64, QByteArray> failed; // "failed_card_txn", minus those reported removed
    std::map<qint64, qint64> resentAs;   // failed key -> the "transaction" key of its resend
    std::set<qint64> removed;
    qint64 lastToken = -1;
    int lines = 0;
};

/// Applies the complete lines of `output` (a trailing partial line is a report cut short by
/// the kill and is ignored). Returns the first error line of the child, if any.
QString applyReports(const QByteArray& output, Reported& reported)
{
    const QList<QByteArray> lines = output.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) { // the last piece follows the last '\n'
        const QList<QByteArray> parts = lines[i].split(' ');
        if (parts.size() < 2)
            return QStringLiteral("unreadable report: ") + QString::fromUtf8(lines[i]);
        const QByteArray kind = parts[0];
        if (kind == "E")
            return QString::fromUtf8(lines[i]);
        const qint64 key = parts[1].toLongLong();
        ++reported.lines;
        if (kind == "T") {
            const qint64 saleOf = parts.size() == 4 ? parts[3].toLongLong() : key;
            reported.sales[key] = crashSale(saleOf);
            if (saleOf != key)
                reported.resentAs[saleOf] = key;
        } else if (kind == "F") {
            reported.failed[key] = crashSale(key);
        } else if (kind == "R") {
            reported.failed.erase(key);
            reported.removed.insert(key);
        } else if (kind == "O") {
            reported.lastToken = std::max(reported.lastToken, key);
        } else {
            return QStringLiteral("unknown report: ") + QString::fromUtf8(lines[i]);
        }
    }
    return QString();
}

using CrashSafetyTest = StoreTest;

} // namespace

TEST_F(CrashSafetyTest, EveryReportedWriteSurvivesSigkillAndEveryBoxOpens)
{
    constexpr int kRounds = 24;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Reported reported;
    store().closeAll(); // the child owns the files while it runs

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess child;
        child.setProgram(QStringLiteral(ZARV_STORE_CRASH_WRITER));
        child.setArguments({m_dir.applicationSupport(), keyDir(), QString::number(random())});
        child.setProcessChannelMode(QProcess::SeparateChannels);

        // Kill at a random moment: some rounds while the child still opens its boxes (and
        // recovers the log the last kill left), most in the middle of its writes.
        const int reportsBeforeKill = round % 4 == 0 ? 0 : int(random() % 400);
        const auto extra = std::chrono::microseconds(random() % 3000);
        const KilledChild killed = killWhen(
            child, [reportsBeforeKill](const QByteArray& output) { return output.count('\n') >= reportsBeforeKill; }, extra);
        ASSERT_TRUE(killed.reached) << "the child reported too little: " << killed.output.toStdString();
        EXPECT_TRUE(killed.killed) << "the child must have been killed, not have stopped";
        const QByteArray& output = killed.output;

        const QString childError = applyReports(output, reported);
        ASSERT_TRUE(childError.isEmpty()) << childError.toStdString();

        // Every box opens, and every write whose report came out is there, byte for byte.
        BoxStore after(m_dir.applicationSupport(), std::shared_ptr<Protector>(createPlatformProtector(keyDir())));
        for (const BoxDefinition& definition : boxDefinitions()) {
            auto opened = after.open(definition.qName(), rawCodec());
            ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        }
        auto sales = after.openBoxAs<QByteArray>(QStringLiteral("transaction"));
        auto failed = after.openBoxAs<QByteArray>(QStringLiteral("failed_card_txn"));
        auto oauth = after.openBoxAs<QByteArray>(QStringLiteral("oauth"));
        for (const auto& [key, sale] : reported.sales) {
            const QByteArray* found = sales->find(key);
            ASSERT_NE(found, nullptr) << "sale " << key << " was reported stored and is gone";
            ASSERT_EQ(*found, sale) << "sale " << key;
        }
        // A failed sale stays in its box until its resend is stored: the kill may come after
        // the resend and before or after the removal, never lose it from both boxes.
        for (const auto& [key, sale] : reported.failed) {
            const QByteArray* found = failed->find(key);
            if (!found) {
                ASSERT_TRUE(reported.resentAs.count(key)) << "failed sale " << key << " is gone without a resend";
                found = sales->find(reported.resentAs[key]);
                ASSERT_NE(found, nullptr) << "failed sale " << key << " is in neither box";
            }
            ASSERT_EQ(*found, sale) << "failed sale " << key;
        }
        for (qint64 key : reported.removed)
            ASSERT_FALSE(failed->contains(key)) << "failed sale " << key << " was reported removed";
        // Whatever the kill interrupted is either wholly there or not at all.
        for (const auto& [key, bytes] : sales->entries())
            ASSERT_EQ(bytes.left(12), QByteArray("{\"bill_no\":\"")) << "sale " << key.debugText().toStdString();
        if (reported.lastToken >= 0) {
            ASSERT_TRUE(oauth->contains(0));
            const qint64 stored = oauth->get(0)->split('-').at(1).toLongLong();
            EXPECT_GE(stored, reported.lastToken) << "the token record went back to an older one";
            EXPECT_EQ(*oauth->get(0), crashToken(stored));
        }
    }
    EXPECT_GT(reported.sales.size(), 100u) << "the rounds wrote too little to mean anything";
    EXPECT_FALSE(reported.removed.empty());
    RecordProperty("reported_writes", reported.lines);
}
