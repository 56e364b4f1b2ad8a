// The sample menu editor and image file picking.
#include "features/others/domain/file_pick.h"
#include "features/others/presentation/menu_change_screen.h"

#include "utilities/clock.h"

#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QTest>

namespace zarv::test {
namespace {

// Covers two separate things: the sample menu editor with its five slots, and the picking of image
// files. The editor is driven by taps on its cards and by direct calls with a slot index;
// menuSlots() tells what each slot holds, while the card texts tell what is shown, and an empty
// slot has no card. The picker is run first with a chooser put in place of the dialog and then
// through the real Qt file dialog. Its cases write files into a temporary folder and compare the
// names and bytes that come back.
QStringList cardTexts(const MenuChangeScreen& screen)
{
    QStringList texts;
    for (MenuChangeCard* card : screen.cards())
        texts << card->text();
    return texts;
}

// Looks the card up by its text on each call, because a tap changes what the cards show. It
// returns right after the click, so the loop never goes on over cards the tap may have replaced. A
// text without a card fails the test but does not stop it.
void tapCard(MenuChangeScreen& screen, const QString& text)
{
    for (MenuChangeCard* card : screen.cards())
        if (card->text() == text) {
            QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, card->rect().center());
            return;
        }
    ADD_FAILURE() << "no card " << text.toStdString();
}

TEST(MenuChangeScreenTest, TappingTheSecondSlotCyclesThroughTheFreeItems)
{
    MenuChangeScreen screen;
    screen.resize(600, 500);
    screen.show();
    EXPECT_EQ(screen.menuSlots(), (QStringList{"Home", "Profile", "", "", "Exit"}));
    // Six taps lead back to "Profile", so the cycle wraps around. "Home" and "Exit" are never
    // offered, as they sit in other slots.
    const QStringList expected{"Cart", "Settings", "Orders", "Wishlist", "Messages", "Profile"};
    QString shown = QStringLiteral("Profile");
    for (const QString& next : expected) {
        SCOPED_TRACE(next.toStdString());
        tapCard(screen, shown);
        EXPECT_EQ(screen.menuSlots()[1], next);
        shown = next;
    }
    tapCard(screen, QStringLiteral("Home"));
    tapCard(screen, QStringLiteral("Exit"));
    EXPECT_EQ(screen.menuSlots(), (QStringList{"Home", "Profile", "", "", "Exit"})) << "the fixed slots do nothing";
    saveScreenshot(screen, QStringLiteral("others_menu_change"));
}

TEST(MenuChangeScreenTest, TheCycleSkipsItemsInOtherSlotsAndStopsWhenFull)
{
    MenuChangeScreen screen;
    screen.cycleMenuItem(2); // empty → the first free item after "Profile"
    EXPECT_EQ(screen.menuSlots()[2], QStringLiteral("Cart"));
    screen.cycleMenuItem(1); // "Profile" → "Cart" is taken → "Settings"
    EXPECT_EQ(screen.menuSlots()[1], QStringLiteral("Settings"));
    // "Profile" became free when slot 1 moved on to "Settings", and an empty slot meets it before
    // "Orders", the next free item after "Settings".
    screen.cycleMenuItem(3);
    EXPECT_EQ(screen.menuSlots()[3], QStringLiteral("Profile"));
    // The slots now hold "Home", "Settings", "Cart", "Profile" and "Exit", with none empty.
    const QStringList full = screen.menuSlots();
    screen.cycleMenuItem(1);
    EXPECT_EQ(screen.menuSlots(), full) << "no tap acts while the middle slots are all filled";
    // Slots 0 and 4 are fixed: neither cycling nor removing may change them.
    screen.cycleMenuItem(0);
    screen.cycleMenuItem(4);
    screen.removeItem(0);
    screen.removeItem(4);
    EXPECT_EQ(screen.menuSlots(), full);
    // Removing still works while all slots are filled, and it drops the card as well: "Cart" is
    // missing from the texts below.
    screen.removeItem(2);
    EXPECT_TRUE(screen.menuSlots()[2].isEmpty());
    EXPECT_EQ(cardTexts(screen), (QStringList{"Home", "Settings", "Profile", "Exit"}));
}

TEST(MenuChangeScreenTest, ALongPressEmptiesTheSlot)
{
    ManualClock clock(DateTime::local(2025, 3, 7, 10, 0, 0));
    // The manual clock is installed before the screen is built, so the long press is timed by it
    // and needs no real waiting.
    ScopedClock installed(clock);
    MenuChangeScreen screen;
    screen.resize(600, 500);
    screen.show();
    MenuChangeCard* profile = screen.cards()[1];
    ASSERT_EQ(profile->text(), QStringLiteral("Profile"));
    // Only a press, with no release: the button has to be still down when the long-press time runs
    // out.
    QTest::mousePress(profile, Qt::LeftButton, Qt::NoModifier, profile->rect().center());
    clock.advance(std::chrono::milliseconds(MenuChangeCard::kLongPressMs));
    QCoreApplication::processEvents();
    // The slot has no card any more, so profile must not be used from here on.
    EXPECT_TRUE(screen.menuSlots()[1].isEmpty());
    EXPECT_EQ(cardTexts(screen), (QStringList{"Home", "Exit"})) << "no card is left that could fill the middle";
}

class FilePickTest : public ::testing::Test {
protected:
    // The chooser is set globally, so an empty one is put back; otherwise a later test would get
    // this test's answer instead of the system dialog.
    ~FilePickTest() override { setImageFileChooser({}); }
    // The file is closed when the local QFile goes out of scope, so the bytes are on disk before
    // the picker reads them.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(dir.documents()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    TempAppDir dir;
};

TEST_F(FilePickTest, ChosenPicturesComeBackInTheDialogsOrderAndCancelGivesNone)
{
    // The length is given explicitly: one byte for \x89 and nine characters after it make 10.
    const QString a = write(QStringLiteral("front.png"), QByteArray("\x89PNG-front", 10));
    const QString b = write(QStringLiteral("side.jpg"), QByteArray("JPEG-side"));
    const QString c = write(QStringLiteral("back.jpeg"), QByteArray("JPEG-back-longer"));
    struct Case {
        const char* name;
        std::optional<QStringList> chosen;
        QStringList names;
    };
    // The first row hands the paths over out of alphabetical order, so a picker that sorted them
    // would fail. No value stands for a cancelled dialog and an empty list for an empty choice;
    // both must give an empty result.
    const Case cases[] = {
        {"three pictures", QStringList{c, a, b}, {"back.jpeg", "front.png", "side.jpg"}},
        {"an empty path is skipped", QStringList{a, QString(), b}, {"front.png", "side.jpg"}},
        {"cancelled", std::nullopt, {}},
        {"nothing chosen", QStringList{}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The captured list lives in the lambda object, not in the coroutine's frame, so this
        // chooser must stay in place until runTask has returned.
        setImageFileChooser([chosen = k.chosen](QWidget*) -> QCoro::Task<std::optional<QStringList>> { co_return chosen; });
        const ImageList picked = runTask(filePick());
        QStringList names;
        for (const ImageEntry& entry : picked) {
            EXPECT_FALSE(entry.isUploaded);
            ASSERT_TRUE(entry.file);
            names << entry.file->name;
            QFile file(entry.file->path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_EQ(entry.file->bytes, bytes);
            EXPECT_EQ(entry.file->size, bytes.size());
        }
        EXPECT_EQ(names, k.names);
    }
}

TEST_F(FilePickTest, TheSystemDialogOffersPicturesAndItsCancelGivesNone)
{
    const QString a = write(QStringLiteral("front.png"), QByteArray("PNG-front"));
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        // Started but not awaited, since the dialog must first be found and answered from this
        // same thread.
        QCoro::Task<ImageList> picking = filePick();
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible())
                    dialog = d;
            return dialog != nullptr;
        }, 3000));
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Images (*.png *.jpg *.jpeg)")});
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        if (accept) {
            dialog->setDirectory(dir.documents());
            dialog->selectFile(a);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object, while reject() can be called directly.
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            dialog->reject();
        }
        // Awaited only after the dialog was answered; waiting earlier would block, as nobody else
        // closes it.
        const ImageList picked = runTask(std::move(picking));
        if (accept) {
            ASSERT_EQ(picked.size(), 1);
            EXPECT_EQ(picked.first().file->name, QStringLiteral("front.png"));
            EXPECT_EQ(picked.first().file->bytes, QByteArray("PNG-front"));
        } else {
            EXPECT_TRUE(picked.isEmpty());
        }
    }
}

} // namespace
} // namespace zarv::test
