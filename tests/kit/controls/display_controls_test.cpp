/*
 * Tests display widgets on their own or inside a dialog: an image carousel, a split screen, an
 * organisation panel, a loading overlay and a turning icon. They are examined from outside,
 * through object names, dynamic properties, geometry and the colours of grabbed pixels. A manual
 * clock moves the carousel on, so its four-second period costs no waiting, while a gate holds back
 * an asynchronous action until the test releases it. Clicks that start a task are followed by a
 * drain, because the result arrives through the event loop.
 */
#include "kit/controls/busy_spinner.h"
#include "kit/controls/default_image_view.h"
#include "kit/controls/org_info_view.h"
#include "kit/controls/rotating_icon.h"
#include "kit/layout/split_detailed_screen.h"
#include "kit/overlay/loading_overlay.h"

#include "kit/l10n/app_localizations.h"
#include "utilities/clock.h"

#include "fake_backoffice.h"
#include "support/dialog_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <qcorosignal.h>

#include <memory>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

// Encodes a plain picture in memory, so the tests need no image files. PNG is lossless, which lets
// a pixel be compared with the exact colour later.
QByteArray pngBytes(QColor colour, QSize size = QSize(160, 120))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picture travels in the bytes. Nothing is written at the path, so code that opened it would
// find no file.
ImageEntry picked(const QString& name, QColor colour)
{
    return ImageEntry{.isUploaded = false,
                      .file = PickedFile{.path = QStringLiteral("/tmp/") + name, .name = name, .size = 0,
                                         .bytes = pngBytes(colour)},
                      .name = QString()};
}

/// A picker that hands out prepared lists and counts its calls.
struct Picker {
    ImageList next;
    int calls = 0;
    // The returned function refers to this Picker, so the Picker must outlive every view that
    // holds it. In the fixture it does, as the views are locals of the test body.
    DefaultImageView::ImagePicker function()
    {
        return [this]() -> QCoro::Task<ImageList> {
            ++calls;
            // Copied when the call is made, so a later change to next does not alter a list
            // already handed out.
            ImageList handed = next;
            co_return handed;
        };
    }
};

/// Holds a task until the test lets it go on.
class Gate {
public:
    // Suspends until the button's signal is next emitted. An emission is not remembered, so open()
    // has an effect only after pass() has begun to wait.
    QCoro::Task<> pass()
    {
        auto opened = qCoro(&m_trigger, &QPushButton::clicked);
        co_await opened;
    }
    // Emits the signal directly: the button is never shown and serves only as an object with a
    // signal.
    void open() { Q_EMIT m_trigger.clicked(); }

private:
    QPushButton m_trigger;
};

} // namespace

// --- Image view ----------------------------------------------------------------------------

class ImageViewTest : public ::testing::Test {
protected:
    DialogWindow ui; // theme and asset folder
    ManualClock clock;
    ScopedClock installed{clock};
    Picker picker;
    QList<ImageList> changes;

    // Hands over the shared pointer itself and not a copy of the list, which the deletion test
    // relies on. Events are processed after show() so that layout and visibility are settled when
    // the test looks at them.
    std::unique_ptr<DefaultImageView> view(std::shared_ptr<ImageList> images,
                                           DefaultImageView::Deletion deletion = DefaultImageView::Deletion::allowed)
    {
        auto v = std::make_unique<DefaultImageView>(images, [this](const ImageList& l) { changes.append(l); }, deletion);
        v->setPicker(picker.function());
        v->resize(400, 400);
        v->show();
        QApplication::processEvents();
        return v;
    }
};

TEST_F(ImageViewTest, EmptyListShowsThePickTileAndACancelledPickReportsAnEmptyList)
{
    auto v = view(std::make_shared<ImageList>());
    auto* tile = v->findChild<QWidget*>(QStringLiteral("imagePickTile"));
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->isVisible());
    EXPECT_EQ(v->findChild<QLabel*>(QStringLiteral("imagePickCaption"))->text(), QStringLiteral("Зураг оруулах"));
    EXPECT_EQ(tile->width(), 400) << "a square as high as its place";
    EXPECT_FALSE(v->findChild<QToolButton*>(QStringLiteral("imageDeleteButton"))->isVisible());
    ASSERT_FALSE(saveScreenshot(*v, QStringLiteral("image_view_empty")).isEmpty());

    // The prepared list is empty, which stands for a cancelled pick. The view still calls back
    // once, with an empty list.
    QTest::mouseClick(tile, Qt::LeftButton);
    DialogWindow::drain();
    EXPECT_EQ(picker.calls, 1);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes[0].isEmpty());
    EXPECT_TRUE(tile->isVisible());
}

TEST_F(ImageViewTest, APickReplacesTheListAndTwoImagesAdvanceEveryFourSeconds)
{
    auto v = view(std::make_shared<ImageList>());
    picker.next = {picked(QStringLiteral("a.png"), Qt::red), picked(QStringLiteral("b.png"), Qt::blue)};
    QTest::mouseClick(v->findChild<QWidget*>(QStringLiteral("imagePickTile")), Qt::LeftButton);
    DialogWindow::drain();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], picker.next);
    EXPECT_EQ(*v->images(), picker.next);
    EXPECT_FALSE(v->findChild<QWidget*>(QStringLiteral("imagePickTile"))->isVisible());
    EXPECT_TRUE(v->isAdvancing());
    EXPECT_EQ(v->currentIndex(), 0);
    // Steps up to the edge of the period: nothing moves at 3999 ms, and the page changes at
    // exactly 4000 ms.
    clock.advance(3999ms);
    EXPECT_EQ(v->currentIndex(), 0);
    clock.advance(1ms);
    EXPECT_EQ(v->currentIndex(), 1);
    // The next period leads from the second and last picture back to the first.
    clock.advance(4s);
    EXPECT_EQ(v->currentIndex(), 0) << "endless";
    // The slide runs in real time and not on the manual clock, so this wait is a real one. Without
    // it the grab could catch both pictures halfway.
    QTest::qWait(DefaultImageView::kTransitionMs + 100); // let the slide end for the picture
    ASSERT_FALSE(saveScreenshot(*v, QStringLiteral("image_view_carousel")).isEmpty());
    // The centred page shows the first picture (red) in the middle of the view.
    const QImage shot = v->grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 200), QColor(Qt::red));

    auto single = view(std::make_shared<ImageList>(ImageList{picked(QStringLiteral("c.png"), Qt::green)}));
    EXPECT_FALSE(single->isAdvancing());
    // Covers two full periods, so a single picture that did advance would be noticed.
    clock.advance(8s);
    EXPECT_EQ(single->currentIndex(), 0);
}

TEST_F(ImageViewTest, DeletingEditsTheCallersListWithoutCallingBackUntilTheTileReturns)
{
    auto callers = std::make_shared<ImageList>(ImageList{picked(QStringLiteral("a.png"), Qt::red),
                                                         picked(QStringLiteral("b.png"), Qt::blue)});
    auto v = view(callers);
    auto* remove = v->findChild<QToolButton*>(QStringLiteral("imageDeleteButton"));
    ASSERT_TRUE(remove && remove->isVisible());
    // 2.5 from the top and right edges of the centred page (80 % of 400 wide, 200 high).
    EXPECT_NEAR(remove->geometry().right() + 1, 360 - 2.5, 1);
    EXPECT_NEAR(remove->y(), 100 + 2.5, 1);

    // Removes the picture on show, a.png. One picture is left, so the carousel also stops.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(callers->size(), 1) << "the caller's list object is the one shown";
    EXPECT_EQ((*callers)[0].file->name, QStringLiteral("b.png"));
    EXPECT_FALSE(v->isAdvancing());
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(callers->isEmpty());
    EXPECT_TRUE(v->findChild<QWidget*>(QStringLiteral("imagePickTile"))->isVisible());
    EXPECT_FALSE(remove->isVisible());
    EXPECT_TRUE(changes.isEmpty()) << "deletions do not call back";

    // After a pick the view shows its own list: the caller's object is no longer edited.
    picker.next = {picked(QStringLiteral("c.png"), Qt::green), picked(QStringLiteral("d.png"), Qt::yellow)};
    // The tile is back because the list is empty, but the test calls pick() directly and gets the
    // two new pictures.
    v->pick();
    DialogWindow::drain();
    QTest::mouseClick(remove, Qt::LeftButton);
    // This list was emptied before the pick, so it would hold an entry now if the view still
    // worked on it.
    EXPECT_TRUE(callers->isEmpty());
    EXPECT_EQ(v->images()->size(), 1);

    auto fixed = view(std::make_shared<ImageList>(ImageList{picked(QStringLiteral("e.png"), Qt::red)}),
                      DefaultImageView::Deletion::none);
    EXPECT_FALSE(fixed->findChild<QToolButton*>(QStringLiteral("imageDeleteButton"))->isVisible());
}

TEST_F(ImageViewTest, UploadedImagesComeFromTheImageStore)
{
    fake::FakeBackoffice store;
    // A result of 0 means that the store did not start, and the requests below could not be
    // answered.
    ASSERT_NE(store.start(), 0);
    const QByteArray png = pngBytes(Qt::magenta);
    // The bytes are captured by value, so the handler does not depend on a local of the test.
    store.route("GET", QStringLiteral("/media/item-1.png"), [png](const fake::RecordedRequest&) {
        fake::Reply reply;
        reply.body = png;
        reply.contentType = "image/png";
        return reply;
    });
    // Built without the helper because this view needs an address for its images and no picker.
    // The change callback is left null.
    auto v = std::make_unique<DefaultImageView>(
        std::make_shared<ImageList>(ImageList{ImageEntry{.isUploaded = true, .file = std::nullopt, .name = QStringLiteral("item-1.png")}}),
        nullptr, DefaultImageView::Deletion::none);
    // The address ends in a slash, and the entry's name follows it directly: /media/ and
    // item-1.png give the path registered above.
    v->setImageBaseUrl(store.baseUrl().toString() + QStringLiteral("/media/"));
    v->resize(400, 400);
    v->show();
    // The picture arrives over the network at some later time, so the middle pixel is polled for
    // up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->grab().toImage().pixelColor(200, 200) == QColor(Qt::magenta); }, 5000));
    // The polling paints the view again and again, yet the picture is fetched only once.
    ASSERT_EQ(store.requests().size(), 1);
    EXPECT_EQ(store.requests()[0].path, QStringLiteral("/media/item-1.png"));
}

// --- Split screen --------------------------------------------------------------------------

TEST(SplitDetailedScreen, SelectingAnEntryShowsItsTitleAndItsContent)
{
    DialogWindow ui;
    QStringList built;
    // Makes an entry whose builder notes its title before it creates the content. The entries
    // refer to built, which is declared ahead of the screen and so outlives it.
    const auto entry = [&built](const QString& title) {
        return SplitDetailedScreenConfig{
            .title = title,
            .screen = [title] { return static_cast<QWidget*>(new QLabel(title + QStringLiteral(" дэлгэц"))); },
            .contentBuilder = [&built](const SplitDetailedScreenConfig& e) {
                built << e.title;
                QWidget* view = e.screen();
                view->setObjectName(QStringLiteral("entryContent"));
                return view;
            }};
    };
    SplitDetailedScreen screen({entry(QStringLiteral("Санал хүсэлт")), entry(QStringLiteral("Тусламж")),
                                entry(QStringLiteral("Холбоо барих"))});
    // The size gives the figures checked below: a tenth of 700 is 70 for the header, and a quarter
    // of 1200 is 300, less 1 for the dividing line.
    screen.resize(1200, 700);
    screen.show();
    QApplication::processEvents();
    auto* header = screen.findChild<QLabel*>(QStringLiteral("splitDetailedHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(screen.selectedIndex(), 0);
    EXPECT_EQ(header->text(), QStringLiteral("Санал хүсэлт"));
    EXPECT_EQ(header->height(), 70) << "a tenth of the pane";
    EXPECT_EQ(header->property("qirTextRole").toString(), QStringLiteral("headlineSmall"));
    // Looks only at visible labels, since the content of an entry chosen earlier may still be a
    // child of the screen. Gives an empty text when none is visible.
    const auto content = [&screen] {
        QLabel* shown = nullptr;
        for (QLabel* l : screen.findChildren<QLabel*>(QStringLiteral("entryContent")))
            if (l->isVisible())
                shown = l;
        return shown ? shown->text() : QString();
    };
    EXPECT_EQ(content(), QStringLiteral("Санал хүсэлт дэлгэц"));
    // Button names count from 1 and indexes from 0, so entry_2 selects index 1.
    auto* second = screen.findChild<QPushButton*>(QStringLiteral("split_detailed_button_entry_2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->height(), 75);
    EXPECT_EQ(second->width(), 299) << "the left quarter, less its dividing line";
    EXPECT_TRUE(screen.findChild<QPushButton*>(QStringLiteral("split_detailed_button_entry_1"))->property("selected").toBool());
    ASSERT_FALSE(saveScreenshot(screen, QStringLiteral("split_detailed_screen")).isEmpty());

    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(screen.selectedIndex(), 1);
    EXPECT_EQ(header->text(), QStringLiteral("Тусламж"));
    EXPECT_EQ(content(), QStringLiteral("Тусламж дэлгэц"));
    EXPECT_TRUE(second->property("selected").toBool());
    EXPECT_FALSE(screen.findChild<QPushButton*>(QStringLiteral("split_detailed_button_entry_1"))->property("selected").toBool());
    // Content is built when its entry is first shown: the third entry was never selected and is
    // missing here.
    EXPECT_EQ(built, (QStringList{"Санал хүсэлт", "Тусламж"}));

    SplitDetailedScreen one({entry(QStringLiteral("Санал хүсэлт"))});
    EXPECT_EQ(one.findChild<QLabel*>(QStringLiteral("splitDetailedHeader"))->text(), QStringLiteral("Санал хүсэлт"));
    EXPECT_TRUE(one.findChild<QPushButton*>(QStringLiteral("split_detailed_button_entry_1"))->property("selected").toBool());
}

// --- Organisation panel --------------------------------------------------------------------

TEST(OrgInfoView, ShowsTheCompanyAndItsButtonsActOnTheirOwnDialog)
{
    DialogWindow ui;
    QStringList shared;
    Gate resetting;
    int resets = 0;
    OrgInfoActions actions{
        .disconnectPos = [&](QWidget* context) -> QCoro::Task<> {
            // Counted before the wait, so the test can tell that the reset has started while the
            // gate is still closed.
            ++resets;
            EXPECT_NE(context, nullptr);
            co_await resetting.pass();
        },
        .feedbackScreen = [](bool) {
            auto* form = new QLabel(QStringLiteral("Санал бичих"));
            form->setObjectName(QStringLiteral("feedbackForm"));
            return static_cast<QWidget*>(form);
        },
        .shareLogFile = [&shared](const QString& brc) { shared << brc; }};
    // The third argument is what the log button passes on, and it is left empty here. The first
    // two are the values shown in the panel.
    auto* panel = new OrgInfoView(QStringLiteral("BRC-0042"), QStringLiteral("6012345"), QString(),
                                  OrgInfoLayout::regular, ui.dialogs, actions);
    auto outcome = follow(ui.dialogs.showDialogBox(panel, AppLocalizations().organizationInfo()));
    // A QPointer turns null when its object is deleted, and closing may delete the route. That is
    // why the later checks test the pointer before they call isOpen().
    QPointer<DialogRoute> route = ui.dialogs.topDialog();
    DialogWindow::settle(route);
    EXPECT_EQ(DialogWindow::find<QLabel>(route, QStringLiteral("dialogTitle"))->text(), QStringLiteral("Байгууллагын мэдээлэл"));
    EXPECT_EQ(DialogWindow::find<QLabel>(panel, QStringLiteral("orgInfoLabel_1"))->text(), QStringLiteral("Бүртгэлийн дугаар"));
    EXPECT_EQ(DialogWindow::find<QLabel>(panel, QStringLiteral("orgInfoValue_1"))->text(), QStringLiteral("BRC-0042"));
    EXPECT_EQ(DialogWindow::find<QLabel>(panel, QStringLiteral("orgInfoLabel_2"))->text(), QStringLiteral("Регистрийн дугаар"));
    EXPECT_EQ(DialogWindow::find<QLabel>(panel, QStringLiteral("orgInfoValue_2"))->text(), QStringLiteral("6012345"));
    const std::pair<const char*, const char*> buttons[] = {{"org_info_button_disconnect_pos", "Пос холболт салгах"},
                                                           {"org_info_button_feedback", "Санал хүсэлт"},
                                                           {"org_info_button_send_log_file", "Лог файл илгээх"},
                                                           {"org_info_button_close", "Хаах"}};
    for (const auto& [name, text] : buttons) {
        auto* b = DialogWindow::find(panel, QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8(text));
        EXPECT_EQ(b->height(), 50);
    }
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("org_info_view")).isEmpty());

    QTest::mouseClick(DialogWindow::find(panel, QStringLiteral("org_info_button_send_log_file")), Qt::LeftButton);
    EXPECT_EQ(shared, QStringList{QString()}) << "no branch code: the empty text";

    // Opens a second dialog above the panel. It stays open on purpose, so that the end of the test
    // can tell which of the two was closed.
    QTest::mouseClick(DialogWindow::find(panel, QStringLiteral("org_info_button_feedback")), Qt::LeftButton);
    DialogRoute* feedback = ui.dialogs.topDialog();
    ASSERT_NE(feedback, route.data());
    EXPECT_EQ(DialogWindow::find<QLabel>(feedback, QStringLiteral("dialogTitle"))->text(), QStringLiteral("Санал хүсэлт"));
    EXPECT_NE(DialogWindow::find<QLabel>(feedback, QStringLiteral("feedbackForm")), nullptr);

    // Disconnect waits for the reset, then closes the panel's own dialog, not the feedback above.
    QTest::mouseClick(DialogWindow::find(panel, QStringLiteral("org_info_button_disconnect_pos")), Qt::LeftButton);
    EXPECT_EQ(resets, 1);
    // With the gate closed, draining changes nothing for the panel: it must not close before the
    // reset has finished.
    DialogWindow::drain();
    EXPECT_TRUE(route && route->isOpen());
    // Lets the reset return. Only then does the panel close its own route, although that is not
    // the top one.
    resetting.open();
    DialogWindow::drain();
    EXPECT_FALSE(route && route->isOpen());
    EXPECT_TRUE(outcome->done);
    // The feedback dialog is the only one left. Closing whichever dialog is on top would have
    // removed it instead of the panel.
    EXPECT_EQ(ui.dialogs.openDialogs(), QList<DialogRoute*>{feedback});
}

TEST(OrgInfoView, CompactFeedbackDoesNothingAndCloseClosesThePanel)
{
    DialogWindow ui(QSize(720, 1280));
    int forms = 0;
    // The disconnect and log actions are left empty, as this test presses neither button.
    auto* panel = new OrgInfoView(QStringLiteral("BRC-7"), QStringLiteral("7011111"), QStringLiteral("BRC-7"),
                                  OrgInfoLayout::compact, ui.dialogs,
                                  {.disconnectPos = {}, .feedbackScreen = [&forms](bool) {
                                       ++forms;
                                       return static_cast<QWidget*>(new QLabel);
                                   },
                                   .shareLogFile = {}});
    auto outcome = follow(ui.dialogs.showDialogBox(panel, AppLocalizations().organizationInfo()));
    DialogRoute* route = ui.dialogs.topDialog();
    DialogWindow::settle(route);
    ASSERT_FALSE(saveScreenshot(ui.window, QStringLiteral("org_info_view_compact")).isEmpty());
    QTest::mouseClick(DialogWindow::find(panel, QStringLiteral("org_info_button_feedback")), Qt::LeftButton);
    // The button exists in the compact layout too, but it builds no form and opens no dialog.
    EXPECT_EQ(forms, 0);
    EXPECT_EQ(ui.dialogs.openDialogs().size(), 1);
    QTest::mouseClick(DialogWindow::find(panel, QStringLiteral("org_info_button_close")), Qt::LeftButton);
    DialogWindow::drain();
    EXPECT_TRUE(ui.dialogs.openDialogs().isEmpty());
    EXPECT_TRUE(outcome->done);
}

// --- Overlay and rotating icon -------------------------------------------------------------

TEST(LoadingOverlay, CoversItsTargetWithTheDimColourAndACentredWhiteSpinner)
{
    DialogWindow ui;
    QWidget target;
    target.setStyleSheet(QStringLiteral("background: white;"));
    // Lets the style sheet paint the background, so the overlay's dim colour is blended over a
    // known white.
    target.setAttribute(Qt::WA_StyledBackground);
    target.resize(400, 300);
    target.show();
    LoadingOverlay* overlay = LoadingOverlay::cover(&target);
    QApplication::processEvents();
    EXPECT_EQ(overlay->geometry(), target.rect());
    // The target is visible, so resizing it delivers the resize event at once, and the overlay is
    // checked without processing events.
    target.resize(500, 320);
    EXPECT_EQ(overlay->geometry(), target.rect()) << "follows its target";
    BusySpinner* spinner = overlay->spinner();
    EXPECT_EQ(spinner->kind(), SpinnerKind::fadingCircle);
    EXPECT_EQ(spinner->colour(), 0xFFFFFFFFu);
    EXPECT_EQ(spinner->size(), QSize(50, 50));
    EXPECT_EQ(spinner->cycleMs(), 1200);
    // The spinner's new place is read only after pending events have run, so that it is centred in
    // 500 by 320.
    QApplication::processEvents();
    EXPECT_EQ(spinner->geometry().center(), QRect(0, 0, 500, 320).center());
    // 0xFF201A2F at 80 % over white.
    const QColor corner = target.grab().toImage().pixelColor(3, 3);
    // Red comes to 32 * 0.8 + 255 * 0.2 = 25.6 + 51 = 76.6, and the tolerance of 2 takes up
    // rounding. The pixel at 3, 3 is far from the spinner in the middle.
    EXPECT_NEAR(corner.red(), 0x20 * 0.8 + 255 * 0.2, 2);
    EXPECT_NEAR(corner.green(), 0x1A * 0.8 + 255 * 0.2, 2);
    EXPECT_NEAR(corner.blue(), 0x2F * 0.8 + 255 * 0.2, 2);
    ASSERT_FALSE(saveScreenshot(target, QStringLiteral("loading_overlay")).isEmpty());
}

TEST(RotatingIcon, TurnsItsChildOnceEveryTwoSeconds)
{
    auto* child = new QLabel(QStringLiteral("↻"));
    child->setFixedSize(40, 40);
    RotatingIcon icon(child);
    // The icon takes the fixed size of its child, so it needs no size of its own.
    EXPECT_EQ(icon.size(), QSize(40, 40));
    EXPECT_TRUE(icon.isTurning());
    EXPECT_EQ(RotatingIcon::kCycleMs, 2000);
    // The turn is a fraction of one cycle that includes 0 and excludes 1, so a full turn counts as
    // 0 again. The test sets no exact value.
    EXPECT_GE(icon.turn(), 0.0);
    EXPECT_LT(icon.turn(), 1.0);
    // The factor is the shortened 3.14159, and the strict comparison needs the same digits here. A
    // quarter turn gives 1.570795.
    EXPECT_DOUBLE_EQ(icon.angle(), icon.turn() * 2 * 3.14159);
    // The icon paints the child itself, turned. A visible child would also appear upright in its
    // normal place.
    EXPECT_FALSE(child->isVisible()) << "drawn, not shown";
}
