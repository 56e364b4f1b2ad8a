/*
 * Builds the split view, the settings row and the loading indicators as real widgets and checks
 * the geometry, colours and texts they end up with. Where the layout decides the geometry, a test
 * resizes and shows the widget and lets events run before it measures. The icon test also puts a
 * theme preset into the global locator, and takes it out again, because the row's icon colour
 * comes from there.
 */
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/default_loading_widget.h"
#include "kit/controls/default_settings_button.h"
#include "kit/controls/qir_loading.h"
#include "kit/layout/split_screen_wrapper.h"

#include "foundation/runtime/service_locator.h"
#include "kit/theme/theme_plugin.h"

#include "support/dialog_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace zarv;
using namespace zarv::test;

TEST(SplitScreenWrapper, PanesShareTheWidthByTheirFlexFactors)
{
    struct Case {
        int width, leftFlex, rightFlex, left, right;
    };
    // The left width is width * leftFlex / (leftFlex + rightFlex) and the right pane gets the
    // rest: 1200 * 1 / 4 = 300, leaving 900. The widths divide evenly, so rounding plays no part.
    const Case cases[] = {{1200, 1, 3, 300, 900}, {1280, 1, 3, 320, 960}, {1000, 1, 1, 500, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The left text is much longer than the right one, so a split that followed the labels'
        // size hints would miss the expected widths.
        auto* wide = new QLabel(QStringLiteral("Маш урт жагсаалтын гарчиг, энэ нь хэмжээг нөлөөлөхгүй"));
        SplitScreenWrapper split(wide, new QLabel(QStringLiteral("Дэлгэрэнгүй")), c.leftFlex, c.rightFlex);
        split.resize(c.width, 700);
        split.show();
        QApplication::processEvents();
        EXPECT_EQ(split.leftPane()->width(), c.left);
        EXPECT_EQ(split.rightPane()->width(), c.right);
        EXPECT_EQ(split.leftPane()->objectName(), QStringLiteral("splitLeftPane"));
        // The right pane starts exactly where the left one ends, so there is no gap or handle
        // between them.
        EXPECT_EQ(split.rightPane()->x(), c.left);
    }
    SplitScreenWrapper split(new QLabel(QStringLiteral("Зүүн")), new QLabel(QStringLiteral("Баруун")));
    // A QPointer turns null when its object is destroyed, which lets the test see the old label go
    // without touching freed memory.
    QPointer<QWidget> old = split.rightPane()->findChild<QLabel*>();
    split.setRight(new QLabel(QStringLiteral("Шинэ")));
    // An object given to deleteLater() dies when its DeferredDelete event is delivered. No event
    // loop runs here, so the test delivers those events itself.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(split.rightPane()->findChild<QLabel*>()->text(), QStringLiteral("Шинэ"));
}

TEST(DefaultSettingsButton, CarriesItsAutomationIdAndRunsItsActionOnTapAndSpace)
{
    DialogWindow ui; // the light theme
    int taps = 0;
    DefaultSettingsButton row([&taps] { ++taps; }, QStringLiteral("Холболтын тохиргоо"));
    // The id is the prefix plus the label in lower case, with the space turned into an underscore.
    EXPECT_EQ(row.objectName(), QStringLiteral("settings_button_холболтын_тохиргоо"));
    EXPECT_EQ(row.accessibleName(), row.objectName());
    EXPECT_TRUE(row.toolTip().isEmpty()) << "the row's label says what it is";
    row.resize(400, 60);
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(row.height(), 60);
    // Without pictures the row starts with the gap before the label.
    auto* label = row.findChild<QLabel*>(QStringLiteral("settingsLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Холболтын тохиргоо"));
    EXPECT_EQ(label->x(), 10);
    QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    QTest::mouseClick(label, Qt::LeftButton); // the label lets the tap through to the row
    row.setFocus();
    QTest::keyClick(&row, Qt::Key_Space);
    // One tap each from the click on the row, the click on its label and the Space key.
    EXPECT_EQ(taps, 3);
}

TEST(DefaultSettingsButton, PicturesComeInOrderAndTheIconTakesTheLightPresetsHeaderColour)
{
    DialogWindow ui;
    auto presets = std::make_shared<ThemePresets>(ThemePresets{ThemeSettings::builtInLight(), ThemeSettings::builtInDark()});
    // The red differs from the black the icon is made with below, so the pixel check can tell a
    // recoloured icon from an untouched one.
    presets->lightTheme.headerTextColor = 0xFFD92D20;
    // The preset has to be registered before the row is built.
    getIt.registerSingleton<ThemePresets>(presets);

    QPixmap image(60, 40);
    image.fill(Qt::green);
    DefaultSettingsButton row({}, QStringLiteral("Принтер"),
                              {.icon = kitIcon(KitIcon::image, 0xFF000000),
                               .svgPicture = QStringLiteral(ZARV_SOURCE_ASSET_DIR "/images/no_image.svg"),
                               .image = image});
    // Unregistering comes before the first ASSERT, which would leave the test on failure and let
    // the preset leak into later tests.
    getIt.unregister<ThemePresets>();
    row.resize(400, 60);
    row.show();
    QApplication::processEvents();
    auto* icon = row.findChild<QLabel*>(QStringLiteral("settingsIcon"));
    auto* svg = row.findChild<QWidget*>(QStringLiteral("settingsPicture"));
    auto* picture = row.findChild<QLabel*>(QStringLiteral("settingsImage"));
    auto* label = row.findChild<QLabel*>(QStringLiteral("settingsLabel"));
    ASSERT_TRUE(icon && svg && picture && label);
    EXPECT_EQ(icon->x(), 0);
    EXPECT_EQ(icon->width(), 30);
    EXPECT_EQ(svg->x(), 30);
    EXPECT_EQ(picture->x(), 60);
    // The icon and the drawing take 30 each, so the image starts at 60. The label at 100 leaves
    // 40: 30 for the image, though its pixmap is 60 wide, and the gap of 10 seen on the row
    // without pictures.
    EXPECT_EQ(label->x(), 100);
    EXPECT_TRUE(static_cast<SvgPicture*>(svg)->isValid());

    // Every opaque pixel of the icon is in the preset's header colour.
    const QImage drawn = icon->pixmap().toImage();
    int opaque = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(drawn.pixel(x, y)) == 255) {
                ++opaque;
                // Smoothed edge pixels have a partial alpha and are skipped, as their colour may
                // be rounded.
                EXPECT_EQ(drawn.pixel(x, y), 0xFFD92D20u);
            }
    // Without this an empty icon would pass, since the loop would compare nothing.
    EXPECT_GT(opaque, 50);
    ASSERT_FALSE(saveScreenshot(row, QStringLiteral("settings_button_with_pictures")).isEmpty());
}

TEST(BusyIndicators, LoadingAndSyncLoadingWidgets)
{
    DefaultLoadingWidget loading(84, 84, 6);
    EXPECT_EQ(loading.size(), QSize(84, 84));
    EXPECT_EQ(loading.spinner()->kind(), SpinnerKind::circular);
    // Black at alpha 0x8A, which is 138 of 255 or about 54% opaque.
    EXPECT_EQ(loading.spinner()->colour(), 0x8A000000u);
    EXPECT_DOUBLE_EQ(loading.spinner()->strokeWidth(), 3.0) << "the stroke width given is not read";
    EXPECT_TRUE(loading.spinner()->isRunning());

    DefaultLoadingWidget small(56, 56);
    EXPECT_EQ(small.spinner()->size(), QSize(56, 56));

    SyncLoadingWidget sync;
    sync.resize(300, 300);
    sync.show();
    QApplication::processEvents();
    auto* caption = sync.findChild<QLabel*>(QStringLiteral("syncLoadingCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("50%"));
    auto* cube = sync.findChild<BusySpinner*>();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->kind(), SpinnerKind::foldingCube);
    EXPECT_EQ(sync.loading()->box()->size(), QSize(56, 56)) << "a QirLoading of 56 × 56";
    // The cube keeps its own fixed size and does not grow or shrink with the box around it.
    EXPECT_EQ(cube->size(), QSize(QirLoading::kSpinnerSize, QirLoading::kSpinnerSize));
    EXPECT_EQ(cube->cycleMs(), 2400);
    // The tolerance of 1 covers integer centres: QRect::center() of a 300 wide rect gives 149,
    // while width() / 2 gives 150.
    EXPECT_NEAR(cube->mapTo(&sync, cube->rect().center()).x(), sync.width() / 2, 1);
}
