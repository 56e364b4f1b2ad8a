/*
 * Exercises boxes, which hold their entries in memory and keep them in a SQLite file: a write
 * commits to the file, shows in memory and is then announced through changed, while reads never go
 * back to the file. Tests therefore close and reopen a box, or open a second store on the same
 * folder, to see what reached the disk. Failures are provoked in the file itself, by triggers,
 * foreign tables or overwritten bytes, and told apart by StoreErrorKind. The store hands out one
 * shared handle per open box, so that handle must be closed before a new load can happen.
 */
#include "store_test_support.h"

#include "foundation/store/sqlite_database.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QSignalSpy>

using namespace zarv;
using namespace zarv::test;

namespace {

using BoxStoreTest = StoreTest;

// The map iterates in BoxKey's own order, so comparing this list with keys() shows that both
// follow the same ordering.
QList<BoxKey> keysOf(const std::map<BoxKey, QString>& entries)
{
    QList<BoxKey> keys;
    for (const auto& entry : entries)
        keys.append(entry.first);
    return keys;
}

/// Runs fixed SQL on a box file through a second connection, as another program would.
void executeOnFile(const QString& path, SqlText sql)
{
    // A failed ASSERT returns from this helper alone, which is why it returns void; the calling
    // test goes on to its next statement.
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db.ok());
    auto done = db.value().execute(sql);
    ASSERT_TRUE(done.ok()) << done.error().message.toStdString();
}

/// The permission bits of `path` in the octal form that ls shows ("700").
QString modeOf(const QString& path)
{
    using P = QFileDevice::Permission;
    // Qt's flag values do not follow the octal layout, so each flag is mapped to its bit by hand.
    // Owner read and write give 0400 | 0200 = 0600, shown as "600".
    const std::pair<P, int> bits[] = {{P::ReadOwner, 0400}, {P::WriteOwner, 0200}, {P::ExeOwner, 0100},
                                      {P::ReadGroup, 040},  {P::WriteGroup, 020},  {P::ExeGroup, 010},
                                      {P::ReadOther, 04},   {P::WriteOther, 02},   {P::ExeOther, 01}};
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    int mode = 0;
    for (const auto& [permission, bit] : bits)
        mode |= permissions.testFlag(permission) ? bit : 0;
    // No leading zeros are added: a file that only its group may read gives "40", not "040".
    return QString::number(mode, 8);
}

bool isWindows()
{
    return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
}

} // namespace

TEST_F(BoxStoreTest, WritesGoThroughAndReopenReadsTheFileAgain)
{
    auto box = openText(QStringLiteral("uom"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->put("kg", QStringLiteral("Килограмм")).ok());
    ASSERT_TRUE(box->put(7, QStringLiteral("seven")).ok());
    ASSERT_TRUE(box->put("kg", QStringLiteral("кг")).ok()); // replaces in place
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->get("kg"), QStringLiteral("кг"));
    EXPECT_EQ(box->get(7), QStringLiteral("seven"));
    // The integer 7 and the text "7" are different keys, and a lookup does not convert one kind
    // into the other.
    EXPECT_EQ(box->get("7"), std::nullopt);

    // Another store (another connection, as after a restart) sees every committed write.
    {
        auto other = makeStore();
        auto seen = other->open(QStringLiteral("uom"), textCodec());
        ASSERT_TRUE(seen.ok());
        EXPECT_EQ(seen.value()->get("kg"), QStringLiteral("кг"));
        // ...and writes one of its own behind the first store's back.
        ASSERT_TRUE(seen.value()->put("l", QStringLiteral("литр")).ok());
    }
    EXPECT_FALSE(box->contains("l")) << "an open box answers from memory";

    box->close();
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(store().isOpen(QStringLiteral("uom")));
    auto reopened = openText(QStringLiteral("uom"));
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened, box) << "a closed handle stays closed; opening gives a new one";
    EXPECT_EQ(reopened->get("l"), QStringLiteral("литр")) << "close then open re-reads the file";
    // The three entries are "kg", 7 and the "l" that the other store wrote.
    EXPECT_EQ(reopened->count(), 3);
}

TEST_F(BoxStoreTest, EntriesComeInKeyOrderAfterReopen)
{
    auto box = openText(QStringLiteral("CATEGORY"));
    ASSERT_TRUE(box);
    // Written out of order, with the integer 10 next to the text "10", so neither insertion order
    // nor a comparison of all keys as text could give the expected list.
    const QList<BoxKey> written = {"b", 10, "A", 2, QStringLiteral("ё"), "a", 0, "10"};
    for (const BoxKey& key : written)
        ASSERT_TRUE(box->put(key, key.debugText()).ok());
    // Integers come first, by value, so 2 stands before 10. Texts follow by character code:
    // digits, capitals, small Latin letters, then Cyrillic.
    const QList<BoxKey> expected = {0, 2, 10, "10", "A", "a", "b", QStringLiteral("ё")};
    EXPECT_EQ(box->keys(), expected);

    box->close();
    auto reopened = openText(QStringLiteral("CATEGORY"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->keys(), expected);
    EXPECT_EQ(keysOf(reopened->entries()), expected);
    EXPECT_EQ(reopened->keyAt(0), BoxKey(0));
    // Each value is its key's debugText, where texts carry quotes. Index 3 therefore has to be the
    // text "10" and not the integer 10 at index 2.
    EXPECT_EQ(reopened->valueAt(3), QStringLiteral("\"10\""));
    // Valid indexes run from 0 to 7 for the eight keys; one past the end and a negative index give
    // nullopt and do not fail.
    EXPECT_EQ(reopened->keyAt(8), std::nullopt);
    EXPECT_EQ(reopened->valueAt(-1), std::nullopt);
    EXPECT_EQ(reopened->values().size(), 8);
    EXPECT_EQ(reopened->values().first(), QStringLiteral("0"));
    // The keys a part at a time, each part after the last key of the one before.
    for (const qsizetype part : {1, 3, 8, 20}) {
        SCOPED_TRACE(part);
        QList<BoxKey> taken;
        // No start key means from the beginning. The loop ends at an empty part and not at a short
        // one: with a part size of 3 it takes 3, 3 and 2 keys, then none; with 8 it takes one full
        // part, then none. constLast() is valid because a non-empty part was appended just before.
        for (QList<BoxKey> next = reopened->keysAfter(std::nullopt, part); !next.isEmpty();
             next = reopened->keysAfter(taken.constLast(), part)) {
            EXPECT_LE(next.size(), part);
            taken.append(next);
        }
        EXPECT_EQ(taken, expected);
    }
    EXPECT_TRUE(reopened->keysAfter(BoxKey(QStringLiteral("ё")), 5).isEmpty());
}

TEST_F(BoxStoreTest, BulkPutIsOneTransaction)
{
    auto box = openText(QStringLiteral("ITEMS"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->put("keep", QStringLiteral("old")).ok());

    // A value the codec refuses stops the batch before anything is written.
    {
        // The refused value stands last on purpose of the check: a batch that wrote each row as
        // soon as it was encoded would already have replaced "keep" and added "x" by then. The
        // error names the key of the refused value.
        std::vector<std::pair<BoxKey, QString>> batch = {
            {"keep", QStringLiteral("new")}, {"x", QStringLiteral("x")}, {"y", QStringLiteral("unencodable")}};
        auto put = box->putMany(std::move(batch));
        ASSERT_FALSE(put.ok());
        EXPECT_EQ(put.error().kind, StoreErrorKind::unencodableValue);
        EXPECT_EQ(put.error().key, BoxKey("y"));
    }
    // SQLite refusing the last row rolls back the rows before it.
    executeOnFile(store().filePaths(QStringLiteral("ITEMS")).first(),
                  "CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.k = 'poison' "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    {
        // The trigger lets "keep" and "x" pass and aborts at the third row, so "keep" stays "old"
        // only if the whole transaction is rolled back. The codec accepts all three values, hence
        // the kind io this time.
        std::vector<std::pair<BoxKey, QString>> batch = {
            {"keep", QStringLiteral("new")}, {"x", QStringLiteral("x")}, {"poison", QStringLiteral("p")}};
        auto put = box->putMany(std::move(batch));
        ASSERT_FALSE(put.ok());
        EXPECT_EQ(put.error().kind, StoreErrorKind::io);
    }
    // These two look at memory, which must not run ahead of a failed commit; the reopen below
    // looks at the file.
    EXPECT_EQ(box->get("keep"), QStringLiteral("old"));
    EXPECT_FALSE(box->contains("x"));
    box->close();
    auto reopened = openText(QStringLiteral("ITEMS"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->keys(), QList<BoxKey>{"keep"});
    EXPECT_EQ(reopened->get("keep"), QStringLiteral("old"));

    // Duplicate keys in one batch: the later entry wins, in memory and on disk.
    std::vector<std::pair<BoxKey, QString>> batch = {
        {1, QStringLiteral("first")}, {2, QStringLiteral("two")}, {1, QStringLiteral("last")}};
    // The trigger is still in the file, but none of these keys is 'poison', so the batch goes
    // through.
    ASSERT_TRUE(reopened->putMany(std::move(batch)).ok());
    EXPECT_EQ(reopened->get(1), QStringLiteral("last"));
    reopened->close();
    EXPECT_EQ(openText(QStringLiteral("ITEMS"))->get(1), QStringLiteral("last"));
}

TEST_F(BoxStoreTest, RemoveManyIsOneTransactionAndSkipsAbsentKeys)
{
    auto box = openText(QStringLiteral("transaction"));
    ASSERT_TRUE(box);
    for (int key = 0; key < 5; ++key)
        ASSERT_TRUE(box->put(key, QString::number(key)).ok());
    // Attached after the five puts, so the counts below start at zero and cover removals only.
    QSignalSpy spy(box.get(), &BoxBase::changed);

    executeOnFile(store().filePaths(QStringLiteral("transaction")).first(),
                  "CREATE TRIGGER refuse BEFORE DELETE ON entries WHEN OLD.k = 3 "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Key 1 passes the trigger and key 3 does not. A count of 5 afterwards means that the removal
    // of 1 was undone or never took effect.
    auto refused = box->removeMany({1, 3});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(box->count(), 5);
    EXPECT_EQ(spy.count(), 0) << "no change is announced for a failed write";
    // The trigger lives in the file until it is dropped, and it would refuse key 3 in the next
    // call as well.
    executeOnFile(store().filePaths(QStringLiteral("transaction")).first(), "DROP TRIGGER refuse");

    // The key 99 is absent, and so is the text "1", which is not the integer 1. Both are skipped
    // without an error, and the announcement lists just the keys that were really removed.
    ASSERT_TRUE(box->removeMany({1, 3, 99, "1"}).ok());
    EXPECT_EQ(box->keys(), (QList<BoxKey>{0, 2, 4}));
    ASSERT_EQ(spy.count(), 1);
    const auto change = spy.at(0).at(0).value<BoxChange>();
    EXPECT_EQ(change.kind, BoxChange::Kind::removed);
    EXPECT_EQ(change.keys, (QList<BoxKey>{1, 3}));

    ASSERT_TRUE(box->remove(42).ok()) << "an absent key is no error";
    EXPECT_EQ(spy.count(), 1) << "and writes nothing";

    box->close();
    EXPECT_EQ(openText(QStringLiteral("transaction"))->keys(), (QList<BoxKey>{0, 2, 4}));
}

TEST_F(BoxStoreTest, ChangesAreAnnouncedAfterTheyCommitted)
{
    auto box = openText(QStringLiteral("transaction"));
    ASSERT_TRUE(box);
    QList<BoxChange> changes;
    QList<qsizetype> countsSeen;
    // The slot runs directly inside the write call, so count() shows what memory holds at the very
    // moment of the announcement.
    QObject::connect(box.get(), &BoxBase::changed, [&](const BoxChange& change) {
        changes.append(change);
        countsSeen.append(box->count());
    });
    ASSERT_TRUE(box->put(1, QStringLiteral("a")).ok());
    // The largest integer key so far is 1, so the added entry gets the key 2, and the announcement
    // carries that generated key.
    ASSERT_TRUE(box->add(QStringLiteral("b")).ok());
    ASSERT_TRUE(box->remove(1).ok());
    ASSERT_TRUE(box->clear().ok());
    ASSERT_EQ(changes.size(), 4);
    EXPECT_EQ(changes[0].kind, BoxChange::Kind::put);
    EXPECT_EQ(changes[0].keys, QList<BoxKey>{1});
    EXPECT_EQ(changes[1].keys, QList<BoxKey>{2});
    EXPECT_EQ(changes[2].kind, BoxChange::Kind::removed);
    EXPECT_EQ(changes[3].kind, BoxChange::Kind::cleared);
    // One entry after the put, two after the add, one after the remove and none after the clear. A
    // signal sent before memory was updated would shift these numbers by one step.
    EXPECT_EQ(countsSeen, (QList<qsizetype>{1, 2, 1, 0})) << "memory shows each change when it is announced";
}

TEST_F(BoxStoreTest, AddUsesTheNextIntegerKey)
{
    auto box = openText(QStringLiteral("CITY"));
    ASSERT_TRUE(box);
    // A box without integer keys starts counting at 0.
    EXPECT_EQ(box->add(QStringLiteral("a")).value(), BoxKey(0));
    EXPECT_EQ(box->add(QStringLiteral("b")).value(), BoxKey(1));
    ASSERT_TRUE(box->put("text", QStringLiteral("t")).ok());
    ASSERT_TRUE(box->put(10, QStringLiteral("ten")).ok());
    // The text key does not affect the counter, while the explicit 10 raises it, so the next key
    // is 11 and the gap from 2 to 9 is not filled.
    EXPECT_EQ(box->add(QStringLiteral("c")).value(), BoxKey(11));
    ASSERT_TRUE(box->remove(11).ok());
    EXPECT_EQ(box->add(QStringLiteral("d")).value(), BoxKey(12)) << "a removed key is not reused while open";

    box->close();
    auto reopened = openText(QStringLiteral("CITY"));
    // The integers in the file are 0, 1, 10 and 12, so the next one is 13; the removed 11 stays a
    // gap.
    EXPECT_EQ(reopened->add(QStringLiteral("e")).value(), BoxKey(13)) << "after a reopen: above the largest stored key";
    EXPECT_EQ(reopened->keys(), (QList<BoxKey>{0, 1, 10, 12, 13, "text"}));
}

TEST_F(BoxStoreTest, ClosedBoxAnswersNothingAndRefusesWrites)
{
    auto box = openText(QStringLiteral("table"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->put(1, QStringLiteral("t1")).ok());
    box->close();
    box->close(); // twice is harmless

    // Reads on a closed box give empty results and no error, so a caller who must tell closed from
    // empty has to ask isOpen().
    EXPECT_EQ(box->count(), 0);
    EXPECT_TRUE(box->isEmpty());
    EXPECT_EQ(box->get(1), std::nullopt);
    EXPECT_TRUE(box->keys().isEmpty());
    // Bringing the operations to one signature lets a single loop demand the same error from each
    // of them.
    struct Case {
        const char* operation;
        std::function<StoreStatus()> run;
    };
    const Case cases[] = {
        {"put", [&] { return box->put(2, QStringLiteral("x")); }},
        {"add", [&]() -> StoreStatus {
             // add also returns the new key, so its result is reduced to a bare status here to fit
             // the table.
             auto added = box->add(QStringLiteral("x"));
             if (added)
                 return {};
             return failure(added.error());
         }},
        {"putMany", [&] { return box->putMany({{3, QStringLiteral("x")}}); }},
        {"remove", [&] { return box->remove(1); }},
        {"removeMany", [&] { return box->removeMany({1}); }},
        {"clear", [&] { return box->clear(); }},
        {"flush", [&] { return box->flush(); }},
        {"compact", [&] { return box->compact(); }},
        {"compactInBackground", [&] { return runTask(box->compactInBackground()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        auto result = c.run();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, StoreErrorKind::boxClosed);
    }
    // The table included remove, removeMany and clear, so finding the entry again shows that none
    // of them got through to the file.
    EXPECT_EQ(openText(QStringLiteral("table"))->get(1), QStringLiteral("t1")) << "the file is untouched";
}

TEST_F(BoxStoreTest, OnlyNamesOfTheBoxTableReachTheDisk)
{
    // Names are matched exactly, including case: "items" is refused although the box ITEMS is
    // stored in items.db. Path parts, the empty name and the name of a database file are refused
    // in the same way, before a path is built from them.
    for (const char* name : {"items", "../ITEMS", "ITEMS/../../x", "", "zarvpos_log.txt", "uom.db"}) {
        SCOPED_TRACE(name);
        const QString qname = QString::fromUtf8(name);
        auto opened = store().open(qname, rawCodec());
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, StoreErrorKind::unknownBox);
        auto deleted = store().deleteFromDisk(qname);
        ASSERT_FALSE(deleted.ok());
        EXPECT_EQ(deleted.error().kind, StoreErrorKind::unknownBox);
        EXPECT_TRUE(store().filePaths(qname).isEmpty());
    }
    // Neither the refused opens nor the refused deletes may leave a file behind, not even an empty
    // database.
    EXPECT_TRUE(QDir(m_dir.applicationSupport()).entryList(QDir::Files).isEmpty());

    ASSERT_TRUE(openRaw(QStringLiteral("ITEMS")));
    // The order is part of the contract: the database first, then its log, then the log's index.
    // Other tests here take the first path, or paths[0] and paths[1], and rely on it.
    EXPECT_EQ(store().filePaths(QStringLiteral("ITEMS")),
              (QStringList{m_dir.file(QStringLiteral("items.db")), m_dir.file(QStringLiteral("items.db-wal")),
                           m_dir.file(QStringLiteral("items.db-shm"))}));
    EXPECT_TRUE(QFileInfo::exists(m_dir.file(QStringLiteral("items.db"))));
}

TEST_F(BoxStoreTest, OpeningAnOpenBoxGivesTheSameHandleOrRefusesAnotherCodec)
{
    auto first = openText(QStringLiteral("sector"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->put(1, QStringLiteral("hall")).ok());
    // This codec is a new object, yet the open succeeds, so codecs are compared by what they are
    // and not by address. The two refusals below differ in one respect each: the first in the
    // codec's id, the second in the value type.
    auto again = store().open(QStringLiteral("sector"), textCodec());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), first);

    auto otherId = store().open(QStringLiteral("sector"), textCodec(QStringLiteral("other text")));
    ASSERT_FALSE(otherId.ok());
    EXPECT_EQ(otherId.error().kind, StoreErrorKind::openWithOtherCodec);
    auto otherType = store().open(QStringLiteral("sector"), rawCodec());
    ASSERT_FALSE(otherType.ok());
    EXPECT_EQ(otherType.error().kind, StoreErrorKind::openWithOtherCodec);

    EXPECT_EQ(store().openBox(QStringLiteral("sector")), first);
    EXPECT_EQ(store().openBoxAs<QString>(QStringLiteral("sector")), first);
    // Asking for the wrong value type gives a null pointer, so a box of texts can't be used as a
    // box of bytes by mistake.
    EXPECT_EQ(store().openBoxAs<QByteArray>(QStringLiteral("sector")), nullptr);
    EXPECT_EQ(store().openBoxNames(), QStringList{QStringLiteral("sector")});

    // A handle the caller dropped stays open in the store until closed.
    first.reset();
    again = store().open(QStringLiteral("sector"), textCodec());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value()->get(1), QStringLiteral("hall"));
}

TEST_F(BoxStoreTest, DeleteFromDiskRemovesTheDatabaseAndItsLogFiles)
{
    auto box = openRaw(QStringLiteral("uom"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->put(1, QByteArray(4000, 'u')).ok());
    // The paths come from the box name and not from a look at the folder, so the same list can be
    // checked again once the files are gone.
    const QStringList paths = store().filePaths(QStringLiteral("uom"));
    for (const QString& path : paths)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString() << " exists while the box is open";

    // The test still holds its handle here. Deleting does not wait for it to be released but
    // closes the box under it.
    ASSERT_TRUE(store().deleteFromDisk(QStringLiteral("uom")).ok());
    EXPECT_FALSE(box->isOpen()) << "deleting closes the open box first";
    for (const QString& path : paths)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_FALSE(store().existsOnDisk(QStringLiteral("uom")));
    ASSERT_TRUE(store().deleteFromDisk(QStringLiteral("uom")).ok()) << "deleting a box without files is no error";

    // An empty box shows that nothing of the old 4000-byte entry came back, neither from the
    // database nor from a leftover log.
    auto recreated = openRaw(QStringLiteral("uom"));
    ASSERT_TRUE(recreated);
    EXPECT_TRUE(recreated->isEmpty());
}

TEST_F(BoxStoreTest, OnlyTheOwnerMayEnterTheFolderAndReadTheBoxFiles)
{
    if (isWindows())
        GTEST_SKIP() << "Windows keeps the store private through the profile folder's access list";
    // As octal this is 644. With the three execute bits added for the folder below it becomes 755,
    // so both start out looser than the 700 and 600 expected later.
    constexpr auto loose = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto openAndWrite = [](BoxStore& in, const QString& name) {
        auto box = in.open(name, textCodec());
        ASSERT_TRUE(box.ok()) << box.error().message.toStdString();
        ASSERT_TRUE(box.value()->put("k", QStringLiteral("v")).ok());
    };

    // A folder that exists open to others, as older versions left it, and one that is new.
    ASSERT_TRUE(QFile::setPermissions(store().folder(), loose | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                            | QFileDevice::ExeOther));
    // Neither "new" nor "store" inside it exists yet, so opening a box has to create both levels.
    // The null protector is enough because the uom entry written here needs no sealing.
    BoxStore fresh(store().folder() + QStringLiteral("/../new/store"), nullptr);
    for (BoxStore* in : {&store(), &fresh}) {
        SCOPED_TRACE(in->folder().toStdString());
        openAndWrite(*in, QStringLiteral("uom"));
        EXPECT_EQ(modeOf(in->folder()), QStringLiteral("700"));
        for (const QString& path : in->filePaths(QStringLiteral("uom"))) {
            // Checked first because a missing file has no permission bits and would fail the
            // comparison with a misleading "0".
            ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
            EXPECT_EQ(modeOf(path), QStringLiteral("600")) << path.toStdString();
        }
    }

    // Files left readable by all are tightened when the box opens (another connection keeps
    // the log and index in place meanwhile).
    store().closeAll();
    auto holder = makeStore();
    openAndWrite(*holder, QStringLiteral("CATEGORY"));
    const QStringList paths = store().filePaths(QStringLiteral("CATEGORY"));
    // Setting permissions fails for a missing file, so this also proves that the log and its index
    // are there to be tightened.
    for (const QString& path : paths)
        ASSERT_TRUE(QFile::setPermissions(path, loose)) << path.toStdString();
    // The fixture's store has not opened this box yet, so the call really opens the files and does
    // not just return an existing handle.
    openAndWrite(store(), QStringLiteral("CATEGORY"));
    for (const QString& path : paths)
        EXPECT_EQ(modeOf(path), QStringLiteral("600")) << path.toStdString();
}

TEST_F(BoxStoreTest, FlushMovesTheLogIntoTheDatabaseAndCompactShrinksTheFile)
{
    // Each way of compacting: here, on a worker, and asked of a worker when none can start.
    enum class Way { here, worker, noWorker };
    for (const Way way : {Way::here, Way::worker, Way::noWorker}) {
        SCOPED_TRACE(int(way));
        auto box = openRaw(QStringLiteral("ITEMS"));
        ASSERT_TRUE(box);
        // Later passes find the ten entries that the pass before left in the same file; clearing
        // them gives each pass the same start.
        ASSERT_TRUE(box->clear().ok());
        std::vector<std::pair<BoxKey, QByteArray>> batch;
        // The values are 2000 times 1000 bytes, about 2 MB, which is where the size limits below
        // come from. The letter follows from the key, so a mixed-up entry can be noticed later.
        for (int key = 0; key < 2000; ++key)
            batch.emplace_back(key, QByteArray(1000, char('a' + key % 26)));
        ASSERT_TRUE(box->putMany(std::move(batch)).ok());
        const QStringList paths = store().filePaths(QStringLiteral("ITEMS"));
        EXPECT_GT(QFileInfo(paths[1]).size(), 1'000'000) << "committed data sits in the log before a flush";

        ASSERT_TRUE(box->flush().ok());
        // The log file stays in place but is cut to zero length, so a flush leaves the whole
        // content in the database file.
        EXPECT_EQ(QFileInfo(paths[1]).size(), 0);
        const qint64 full = QFileInfo(paths[0]).size();
        EXPECT_GT(full, 2'000'000);

        // Keys 10 to 1999 go, which leaves the ten entries 0 to 9.
        QList<BoxKey> most;
        for (int key = 10; key < 2000; ++key)
            most.append(key);
        ASSERT_TRUE(box->removeMany(most).ok());
        ASSERT_TRUE(box->flush().ok());
        // SQLite keeps freed pages in the file for later use, so removing and flushing do not
        // shrink it; that takes a compact.
        EXPECT_EQ(QFileInfo(paths[0]).size(), full) << "removed entries leave free pages behind";
        if (way == Way::here) {
            ASSERT_TRUE(box->compact().ok());
        } else {
            // While it is empty the optional injects nothing; once filled, it stays in force until
            // the call below has finished. The task must succeed in both cases, so a worker that
            // cannot start may not surface as an error.
            std::optional<ScopedWorkerFault> noWorker;
            if (way == Way::noWorker)
                noWorker.emplace(WorkerError::Kind::notStarted, QStringLiteral("the pool is full"));
            ASSERT_TRUE(runTask(box->compactInBackground()).ok());
        }
        // Ten values of 1000 bytes remain, about 10 kB, while a tenth of the full size is more
        // than 200 kB. The limit leaves ample room for page overhead.
        EXPECT_LT(QFileInfo(paths[0]).size(), full / 10);
        EXPECT_EQ(box->count(), 10);

        box->close();
        auto reopened = openRaw(QStringLiteral("ITEMS"));
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->count(), 10);
        // Key 9 was filled with 'a' + 9, which is 'j', so compacting kept the right content and
        // not just the right count.
        EXPECT_EQ(reopened->get(9), QByteArray(1000, 'j'));
        reopened->close();
    }
}

TEST_F(BoxStoreTest, DamagedOrForeignFilesFailAsCorruptFiles)
{
    struct Case {
        const char* name;
        std::function<void(const QString& path)> damage;
    };
    const Case cases[] = {
        {"garbage bytes", [](const QString& path) { writeFileBytes(path, QByteArray(8192, '\x5a')); }},
        {"a text file", [](const QString& path) { writeFileBytes(path, "not a database\n"); }},
        {"another program's database",
         [](const QString& path) {
             // Without the removal the table would be added to the box's own database, which would
             // still hold its entries. Opening the missing path creates a new database with
             // nothing but the foreign table.
             QFile::remove(path);
             executeOnFile(path, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
         }},
        {"a newer box format", [](const QString& path) { executeOnFile(path, "PRAGMA user_version = 2"); }},
        {"a key of a kind never written",
         [](const QString& path) { executeOnFile(path, "INSERT INTO entries (k, v) VALUES (1.5, x'00')"); }},
        {"a value that is no blob",
         [](const QString& path) { executeOnFile(path, "INSERT INTO entries (k, v) VALUES ('t', 'text')"); }},
        {"damaged pages",
         [](const QString& path) {
             QByteArray bytes = readFileBytes(path);
             ASSERT_GT(bytes.size(), 3 * 4096);
             // With the first page intact the file still looks like a database, so the damage has
             // to be found further in. Flipping all bits of a byte always changes it, so bytes
             // 4096, 4103, 4110 and so on are certain to differ.
             for (qsizetype i = 4096; i < bytes.size(); i += 7) // every page but the header page
                 bytes[i] = char(~bytes[i]);
             writeFileBytes(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left a damaged file, so each one starts by deleting it and building a
        // sound box again.
        ASSERT_TRUE(store().deleteFromDisk(QStringLiteral("uom")).ok());
        {
            auto box = openRaw(QStringLiteral("uom"));
            ASSERT_TRUE(box);
            std::vector<std::pair<BoxKey, QByteArray>> batch;
            for (int key = 0; key < 40; ++key)
                batch.emplace_back(key, QByteArray(300, 'v'));
            ASSERT_TRUE(box->putMany(std::move(batch)).ok());
            // The flush and the close bring all entries into the database file before it is
            // damaged. Otherwise some of them could still sit in the log, and the damage would
            // miss them.
            ASSERT_TRUE(box->flush().ok());
            box->close();
        }
        const QString path = store().filePaths(QStringLiteral("uom")).first();
        c.damage(path);
        // Read after the damage, so the comparison at the end shows whether the failed open itself
        // repaired, replaced or emptied the file.
        const QByteArray before = readFileBytes(path);

        auto opened = store().open(QStringLiteral("uom"), rawCodec());
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, StoreErrorKind::corruptFile) << opened.error().message.toStdString();
        EXPECT_TRUE(opened.error().message.startsWith(QStringLiteral("uom: "))) << opened.error().message.toStdString();
        // A failed open must not register the box, or a later open would be handed a half-loaded
        // handle.
        EXPECT_FALSE(store().isOpen(QStringLiteral("uom")));
        EXPECT_EQ(readFileBytes(path), before) << "a failed open leaves the file as it was";
    }
}

TEST_F(BoxStoreTest, AnUndecodableEntryIsToldApartFromADamagedFile)
{
    {
        auto raw = openRaw(QStringLiteral("payment_config"));
        ASSERT_TRUE(raw);
        // The raw codec stores any bytes, which makes it possible to plant a value that the text
        // codec refuses. Only the one under the key 3 is refused; the other two read as texts.
        ASSERT_TRUE(raw->put("payment_config", "config").ok());
        ASSERT_TRUE(raw->put(3, "!not text").ok());
        ASSERT_TRUE(raw->put(5, "five").ok());
        raw->close();
    }
    auto typed = store().open(QStringLiteral("payment_config"), textCodec());
    ASSERT_FALSE(typed.ok());
    EXPECT_EQ(typed.error().kind, StoreErrorKind::undecodableEntry);
    // One bad entry fails the whole open by default, and the error names its key so that a caller
    // can deal with that entry.
    EXPECT_EQ(typed.error().key, BoxKey(3));
    EXPECT_EQ(typed.error().message, QStringLiteral("payment_config: the entry 3 cannot be read: not a text value"));
    EXPECT_FALSE(store().isOpen(QStringLiteral("payment_config")));

    // The raw reading of the same file works: the file is sound.
    auto raw = openRaw(QStringLiteral("payment_config"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->get(3), QByteArray("!not text"));
    // Needed before the next open: while the raw box is open, the store would refuse the text
    // codec with openWithOtherCodec.
    raw->close();

    // Salvage: skip what the codec refuses, keep it on disk.
    auto salvaged = store().open(QStringLiteral("payment_config"), textCodec(), {UndecodableEntries::skip});
    ASSERT_TRUE(salvaged.ok());
    auto box = salvaged.value();
    EXPECT_EQ(box->keys(), (QList<BoxKey>{5, "payment_config"}));
    EXPECT_EQ(box->undecodableKeys(), QList<BoxKey>{3});
    // The largest integer key is 5, so the new entry gets 6 and the skipped 3 is not overwritten.
    EXPECT_EQ(box->add(QStringLiteral("six")).value(), BoxKey(6)) << "add never lands on a skipped entry";
    box->close();
    EXPECT_EQ(openRaw(QStringLiteral("payment_config"))->get(3), QByteArray("!not text"));
    // The line above opened the box with the raw codec and dropped the handle, but the store keeps
    // it open. It has to be fetched and closed here, or the text open below would be refused.
    store().openBox(QStringLiteral("payment_config"))->close();

    // Removing a skipped key removes it from the file.
    box = store().open(QStringLiteral("payment_config"), textCodec(), {UndecodableEntries::skip}).value();
    // The key 3 is missing from keys(), yet remove must not treat it as absent, or the entry could
    // not be deleted through this box.
    ASSERT_TRUE(box->remove(3).ok());
    EXPECT_TRUE(box->undecodableKeys().isEmpty());
    box->close();
    // This open uses the strict default again, so it succeeds only if the bad entry has really
    // left the file.
    EXPECT_TRUE(store().open(QStringLiteral("payment_config"), textCodec()).ok());
}

TEST_F(BoxStoreTest, ClearEmptiesTheBoxOnDisk)
{
    auto box = openText(QStringLiteral("bank_list"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->putMany({{1, QStringLiteral("a")}, {"b", QStringLiteral("b")}}).ok());
    ASSERT_TRUE(box->clear().ok());
    EXPECT_TRUE(box->isEmpty());
    EXPECT_TRUE(box->isOpen());
    ASSERT_TRUE(box->put(2, QStringLiteral("after")).ok());
    box->close();
    // Had clear emptied memory alone, the reopened box would also list 1 and "b".
    EXPECT_EQ(openText(QStringLiteral("bank_list"))->keys(), QList<BoxKey>{2});
}

TEST_F(BoxStoreTest, AsyncOpensLoadConcurrentlyAndMatchTheSyncOpen)
{
    const QStringList names = {QStringLiteral("ITEMS"), QStringLiteral("CATEGORY"), QStringLiteral("USERS"),
                               QStringLiteral("CUSTOMER")};
    for (const QString& name : names) {
        auto box = openText(name);
        ASSERT_TRUE(box);
        std::vector<std::pair<BoxKey, QString>> batch;
        // The number is padded to four digits, as in "ITEMS-0042", so the text order of the keys
        // matches their numeric order and "-0000" is sure to come first.
        for (int key = 0; key < 500; ++key)
            batch.emplace_back(QStringLiteral("%1-%2").arg(name).arg(key, 4, 10, QLatin1Char('0')), name);
        ASSERT_TRUE(box->putMany(std::move(batch)).ok());
    }
    // Boxes that are still open would be handed back as they are; closing them forces the async
    // opens to load from the files.
    store().closeAll();
    EXPECT_TRUE(store().openBoxNames().isEmpty());

    std::vector<QCoro::Task<StoreResult<std::shared_ptr<Box<QString>>>>> opening;
    // A QCoro task starts running when it is created, so all the opens are under way before the
    // first one is awaited below.
    for (const QString& name : names)
        opening.push_back(store().openAsync(name, textCodec()));
    opening.push_back(store().openAsync(QStringLiteral("ITEMS"), textCodec())); // the same box twice at once
    std::vector<std::shared_ptr<Box<QString>>> boxes;
    for (auto& task : opening) {
        // Tasks are awaited in the order they were started, so boxes[i] belongs to names[i] and
        // boxes[4] to the repeated ITEMS.
        auto opened = runTask(std::move(task));
        ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
        boxes.push_back(opened.value());
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(boxes[size_t(i)]->count(), 500);
        EXPECT_EQ(boxes[size_t(i)]->keyAt(0), BoxKey(names[i] + QStringLiteral("-0000")));
        // The handle that a task delivers is also the one the store has registered, just as after
        // a sync open.
        EXPECT_EQ(store().openBox(names[i]), boxes[size_t(i)]);
    }
    EXPECT_EQ(boxes[4], boxes[0]) << "two opens of one box end with one handle";

    auto refused = runTask(store().openAsync(QStringLiteral("nope"), textCodec()));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, StoreErrorKind::unknownBox);
    // The box uom was not opened in this test, so this creates its file from nothing. The async
    // open has to report it as damaged with the same kind as the sync one.
    writeFileBytes(store().filePaths(QStringLiteral("uom")).first(), "garbage");
    auto damaged = runTask(store().openAsync(QStringLiteral("uom"), textCodec()));
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().kind, StoreErrorKind::corruptFile);
}

TEST_F(BoxStoreTest, TextsAndBytesSurviveExactly)
{
    auto box = openRaw(QStringLiteral("FAVOURITE_ITEM"));
    ASSERT_TRUE(box);
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.append(char(b));
    // The edge cases are an empty value, which must stay distinct from an absent one, zero bytes,
    // which would cut off a C string, a key with quotes, which must not be read as SQL, characters
    // outside Latin, and a negative and the largest 64-bit integer as keys.
    const std::vector<std::pair<BoxKey, QByteArray>> entries = {
        {"empty", QByteArray()},
        {"zeros", QByteArray(5, '\0')},
        {"all bytes", allBytes},
        {"'; DROP TABLE entries; --", "quoted"},
        {QStringLiteral("Монгол 😀"), QStringLiteral("утга").toUtf8()},
        {qint64(-1), "negative"},
        {std::numeric_limits<qint64>::max(), "max"},
    };
    // Passed without a move, so the list stays intact for the comparison after the reopen.
    ASSERT_TRUE(box->putMany(entries).ok());
    box->close();
    auto reopened = openRaw(QStringLiteral("FAVOURITE_ITEM"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->count(), qsizetype(entries.size()));
    for (const auto& [key, value] : entries) {
        SCOPED_TRACE(key.debugText().toStdString());
        // Comes before the value check because get returns nullopt for a missing key; the entry
        // with the empty value has to be present.
        ASSERT_TRUE(reopened->contains(key));
        EXPECT_EQ(reopened->get(key), value);
    }
    EXPECT_TRUE(reopened->get("empty")->isEmpty());
}
