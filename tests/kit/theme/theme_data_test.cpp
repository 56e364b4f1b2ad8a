/*
 * Checks the theme from the preset files through to painted pixels. ThemePlugin loads
 * ThemeSettings from JSON, getThemeData() derives a ThemeData from them, and applyTheme() puts
 * that into effect for the application. Widgets choose their look through dynamic properties such
 * as qirTextRole and qirButtonStyle, which the generated style sheet selects on. The later tests
 * therefore apply a theme first, then build and show widgets, let events run, and only then
 * measure sizes or compare grabbed pictures.
 */
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_plugin.h"

#include "kit/controls/default_row_text.h"
#include "support/screenshot.h"
#include "utilities/app_paths.h"
#include "utilities/format.h"
#include "utilities/qir_utils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <optional>

using namespace zarv;

namespace {

// Points the global asset folder at the source tree for one test. Both the folder and the
// application's style sheet outlive a test, so TearDown resets them and later tests do not inherit
// them.
class ShippedAssets : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR)); }
    void TearDown() override
    {
        AppPaths::setAssetDir(QString());
        qApp->setStyleSheet(QString());
    }
};

// A null role leaves the property unset, so no role rule of the sheet matches. The property is set
// before the label is first shown, because Qt does not re-evaluate style sheet selectors when a
// dynamic property changes later.
QLabel* label(const QString& text, const char* role, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    if (role)
        l->setProperty("qirTextRole", QString::fromLatin1(role));
    return l;
}

// With a null style the button gets the look of a plain QPushButton in the theme. The object name
// is what the tests look the button up by.
QPushButton* button(const QString& text, const char* style, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (style)
        b->setProperty("qirButtonStyle", QString::fromLatin1(style));
    return b;
}

/// A small customer form: what most screens are made of.
std::unique_ptr<QWidget> sampleForm()
{
    auto form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("sample_form"));
    form->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(form.get());
    // The 24-pixel margin also keeps the corner clear, so the pixel at (4, 4) shows the bare page
    // background.
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // This has to stay the first label in the form: the font checks take whichever QLabel
    // findChild() returns first and expect the 20-pixel headlineSmall font.
    column->addWidget(label(QStringLiteral("Харилцагч бүртгэх"), "headlineSmall", form.get()));
    column->addWidget(label(QStringLiteral("Бүх талбарыг бөглөнө үү. Өгөгдөл татах, үлдэгдэл шалгах."), "bodyMedium", form.get()));

    auto* tabStrip = new QFrame(form.get());
    tabStrip->setProperty("qirRole", QStringLiteral("card"));
    auto* tabRow = new QHBoxLayout(tabStrip);
    tabRow->setContentsMargins(4, 4, 4, 4);
    auto* tabs = new QTabBar(tabStrip);
    tabs->addTab(QStringLiteral("Бүх бараа"));
    tabs->addTab(QStringLiteral("Ангилал"));
    tabs->addTab(QStringLiteral("Хямдрал"));
    tabRow->addWidget(tabs);
    tabRow->addStretch();
    column->addWidget(tabStrip);

    // Created without a parent; addLayout() further down hands it to the column, which then owns
    // it.
    auto* rows = new QFormLayout;
    auto* name = new QLineEdit(form.get());
    name->setObjectName(QStringLiteral("sample_input_name"));
    name->setPlaceholderText(QStringLiteral("Нэрээ оруулна уу"));
    name->setProperty("qirBorder", QStringLiteral("full"));
    auto* phone = new QLineEdit(QStringLiteral("9911 2233"), form.get());
    phone->setProperty("qirBorder", QStringLiteral("full"));
    // Left without the qirBorder property on purpose of contrast, so the picture shows the default
    // field next to the two with a full border.
    auto* plain = new QLineEdit(QStringLiteral("Сүхбаатар дүүрэг"), form.get());
    rows->addRow(label(QStringLiteral("Нэр"), "titleMedium", form.get()), name);
    rows->addRow(label(QStringLiteral("Утасны дугаар"), "titleMedium", form.get()), phone);
    rows->addRow(label(QStringLiteral("Хаяг"), "titleMedium", form.get()), plain);
    column->addLayout(rows);

    auto* card = new QFrame(form.get());
    card->setProperty("qirRole", QStringLiteral("card"));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->addWidget(label(QStringLiteral("Нийт дүн"), "bodyLarge", card));
    cardRow->addStretch();
    cardRow->addWidget(label(Format::formatCurrency(1234567.891), "displayLarge", card));
    column->addWidget(card);
    column->addWidget(defaultRowText(QStringLiteral("Харилцагчийн дугаар"), QStringLiteral("C-000123"), RowBorder::bottom, form.get()));
    column->addWidget(defaultRowText(QStringLiteral("Тоо ширхэг"), QirUtils::quantity(2.5), RowBorder::none, form.get()));
    auto* checks = new QHBoxLayout;
    auto* print = new QCheckBox(QStringLiteral("Баримт хэвлэх"), form.get());
    print->setChecked(true);
    checks->addWidget(print);
    checks->addWidget(new QCheckBox(QStringLiteral("И-баримт илгээх"), form.get()));
    checks->addStretch();
    column->addLayout(checks);

    auto* buttons = new QHBoxLayout;
    // One button for each style value, one with no style and one disabled, so a single picture
    // covers them all. The save and cancel names are looked up again in the pixel checks.
    buttons->addWidget(button(QStringLiteral("Хадгалах"), "main", "sample_button_save", form.get()));
    buttons->addWidget(button(QStringLiteral("Цуцлах"), "second", "sample_button_cancel", form.get()));
    buttons->addWidget(button(QStringLiteral("Хаах"), "transparent", "sample_button_close", form.get()));
    buttons->addWidget(button(QStringLiteral("Дэлгэрэнгүй"), nullptr, "sample_button_detail", form.get()));
    auto* disabled = button(QStringLiteral("Төлөх"), "main", "sample_button_pay", form.get());
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    column->addLayout(buttons);
    column->addStretch();
    // A fixed size keeps the layout, and with it the sampled points, the same for both presets.
    form->resize(760, 600);
    return form;
}

// Maps a point of the child to the form and then to device pixels, because a grabbed image is
// larger than the widget on a scaled screen: at ratio 2, (4, 4) is read at (8, 8). The alpha is
// forced to opaque so the result can be compared directly with an opaque 0xAARRGGBB theme colour.
QRgb pixelAt(const QImage& image, const QWidget& form, const QWidget& child, QPoint offsetInChild)
{
    const QPoint p = child.mapTo(&form, offsetInChild) * image.devicePixelRatio();
    return image.pixel(p) | 0xFF000000u;
}

} // namespace

TEST_F(ShippedAssets, PresetsLoadFromTheAssetFolder)
{
    const ThemePresetsResult result = ThemePlugin::loadPresets();
    // Stops the test here if loading failed, since the lines below dereference the optional; the
    // loader's own reason is printed.
    ASSERT_TRUE(result.presets.has_value()) << result.error.toStdString();
    EXPECT_FALSE(result.presets->lightTheme.isDarkMode);
    EXPECT_TRUE(result.presets->darkTheme.isDarkMode);
    EXPECT_NE(result.presets->lightTheme, result.presets->darkTheme);
    EXPECT_TRUE(ThemePlugin::defaultLightPath().endsWith(QStringLiteral("/packages/qir_theme/assets/default_light.json")));
}

TEST(ThemePlugin, ALoadFailureNamesTheFileAndTheReason)
{
    QTemporaryDir dir;
    // The folder is empty, so the preset file is missing. This test does not use the fixture, so
    // it has to reset the asset folder itself at the end.
    AppPaths::setAssetDir(dir.path());
    const ThemePresetsResult missing = ThemePlugin::loadPresets();
    EXPECT_FALSE(missing.presets.has_value());
    EXPECT_TRUE(missing.error.contains(QStringLiteral("default_light.json")));

    const QString broken = dir.filePath(QStringLiteral("broken.json"));
    // Three ways to fail: valid JSON that is not an object, text that is not JSON at all, and an
    // object whose font weight is not accepted.
    for (const QByteArray& content : {QByteArray("[1,2]"), QByteArray("{not json"), QByteArray(R"({"leftTextWeight": 9})")}) {
        QFile file(broken);
        // Truncating matters because the same file is reused: the rest of a longer earlier content
        // would otherwise stay behind the new one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the buffered bytes to disk before the loader opens the file by its path.
        file.close();
        const ThemeSettingsResult result = ThemePlugin::loadFromFile(broken);
        EXPECT_FALSE(result.settings.has_value()) << content.toStdString();
        EXPECT_TRUE(result.error.contains(broken)) << result.error.toStdString();
    }
    AppPaths::setAssetDir(QString());
}

TEST(ThemeData, IsDerivedFromThePreset)
{
    // Starts from the built-in preset and changes a few fields to distinctive values, so that each
    // can be recognised where it turns up in the derived theme.
    ThemeSettings s = ThemeSettings::builtInLight();
    s.zarvMainColor = 0xFF0B86F9;
    s.textColor = 0xFF101010;
    s.leftTextWeight = FontWeight::w700;
    s.spacing = 10;
    const ThemeData d = ThemePlugin::getThemeData(s);
    EXPECT_EQ(d.primaryColor, 0xFF0B86F9u);
    // The divider takes the alert colour, so changing alertColor in a preset recolours the
    // dividers too.
    EXPECT_EQ(d.dividerColor, s.alertColor);
    EXPECT_EQ(d.textTheme.displayLarge.color, 0xFF0B86F9u);
    // Headline weight stays at w800 although leftTextWeight is w700; the body text here and the
    // left text of expandedStyle do follow leftTextWeight.
    EXPECT_EQ(d.textTheme.headlineMedium.weight, FontWeight::w800);
    EXPECT_EQ(d.textTheme.bodyLarge.weight, FontWeight::w700);
    EXPECT_EQ(d.textTheme.bodySmall.letterSpacing, 0.25);
    EXPECT_EQ(d.textTheme.titleLarge.color, 0xFF101010u);
    EXPECT_EQ(d.colorScheme.onSecondary, s.textBlueColor);
    EXPECT_EQ(d.colorScheme.surface, 0xFF2F2E2Eu);
    EXPECT_FALSE(d.colorScheme.isDark);
    EXPECT_EQ(d.paddingTheme, PaddingTheme::fromSpacing(10));
    EXPECT_EQ(d.containerStyle.shadow.offset, QPointF(0, 2));
    EXPECT_EQ(d.expandedStyle.leftTextStyle.weight, FontWeight::w700);

    const QPalette p = d.palette();
    EXPECT_EQ(p.color(QPalette::Window).rgba(), s.backgroundColor);
    EXPECT_EQ(p.color(QPalette::WindowText).rgba(), 0xFF101010u);
    EXPECT_EQ(p.color(QPalette::Highlight).rgba(), 0xFF0B86F9u);
    // The placeholder is half transparent: half of 255 is 127.5, which rounds to 128.
    EXPECT_EQ(qAlpha(p.color(QPalette::PlaceholderText).rgba()), 128);
    EXPECT_NE(p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Active, QPalette::Text));

    const QString css = d.styleSheet();
    // Matches the generated text exactly, spaces included, so a change in how styleSheet() formats
    // its rules fails here even if the look stays the same.
    EXPECT_TRUE(css.contains(QStringLiteral("QPushButton[qirButtonStyle=\"main\"] { background: %1")
                                 .arg(cssColour(s.primaryButtonBackgroundColor))));
    EXPECT_TRUE(css.contains(QStringLiteral("QLabel[qirTextRole=\"headlineSmall\"] { font-size: 20px; font-weight: 600;")));
    // Alpha comes first, as Qt reads eight-digit colours (#AARRGGBB), which is not the order used
    // in CSS on the web.
    EXPECT_EQ(cssColour(0x80FF0000), QStringLiteral("#80ff0000"));
}

TEST_F(ShippedAssets, TheSampleFormShowsThePresetColoursAndMongolianText)
{
    const ThemePresetsResult loaded = ThemePlugin::loadPresets();
    ASSERT_TRUE(loaded.presets.has_value()) << loaded.error.toStdString();
    // The name serves both as the trace shown on a failure and as the name of the saved picture.
    const std::pair<const char*, ThemeSettings> presets[] = {{"theme_sample_form_light", loaded.presets->lightTheme},
                                                             {"theme_sample_form_dark", loaded.presets->darkTheme}};
    for (const auto& [name, preset] : presets) {
        SCOPED_TRACE(name);
        // Applied before the form is built, so every widget is styled by this preset from its
        // first showing. On the second round it replaces the light theme.
        applyTheme(ThemePlugin::getThemeData(preset));
        EXPECT_EQ(currentTheme().settings, preset);
        auto form = sampleForm();
        form->show();
        // Lets the pending layout and paint events run; the positions sampled below depend on the
        // finished layout.
        QApplication::processEvents();
        const QImage image = form->grab().toImage();
        ASSERT_FALSE(test::saveScreenshot(*form, QString::fromLatin1(name)).isEmpty());

        EXPECT_EQ(pixelAt(image, *form, *form, QPoint(4, 4)), preset.backgroundColor);
        auto* save = form->findChild<QPushButton*>(QStringLiteral("sample_button_save"));
        ASSERT_NE(save, nullptr);
        // Halfway across and 3 pixels down is inside the button but above its caption and away
        // from the corners, so the pixel is plain background.
        EXPECT_EQ(pixelAt(image, *form, *save, QPoint(save->width() / 2, 3)), preset.primaryButtonBackgroundColor);
        auto* cancel = form->findChild<QPushButton*>(QStringLiteral("sample_button_cancel"));
        EXPECT_EQ(pixelAt(image, *form, *cancel, QPoint(cancel->width() / 2, 3)), preset.secondaryButtonBackgroundColor);
        // Alpha is masked on both sides, so only the red, green and blue parts are compared.
        EXPECT_EQ(save->palette().color(QPalette::ButtonText).rgba() | 0xFF000000u, preset.primaryButtonTextColor | 0xFF000000u);

        // Cyrillic renders: the resolved font covers the Mongolian letters Ө and Ү.
        const QLabel* heading = form->findChild<QLabel*>();
        ASSERT_NE(heading, nullptr);
        const QFontMetrics metrics(heading->font());
        EXPECT_TRUE(metrics.inFontUcs4(0x04E8) && metrics.inFontUcs4(0x04AE)) << QFontInfo(heading->font()).family().toStdString();
        // The 20 pixels come from the sheet's headlineSmall rule, so this also shows that the role
        // property was matched.
        EXPECT_EQ(heading->font().pixelSize(), 20);
    }
}

TEST_F(ShippedAssets, AToolButtonThatOpensAMenuDrawsNoArrowOverItsCaption)
{
    const ThemePresetsResult loaded = ThemePlugin::loadPresets();
    ASSERT_TRUE(loaded.presets.has_value()) << loaded.error.toStdString();
    applyTheme(ThemePlugin::getThemeData(loaded.presets->lightTheme));
    QWidget row;
    auto* plain = new QToolButton(&row);
    auto* withMenu = new QToolButton(&row);
    // setMenu() does not take ownership. The menu is a local declared after `row`, so it is
    // destroyed before the row and its buttons.
    QMenu menu;
    menu.addAction(QStringLiteral("Шинэ"));
    withMenu->setMenu(&menu);
    withMenu->setPopupMode(QToolButton::InstantPopup);
    for (QToolButton* b : {plain, withMenu}) {
        b->setText(QStringLiteral("⇅ Шинэ"));
        b->setFocusPolicy(Qt::NoFocus); // no focus frame on either, nor the pointer's hover
        // Both get the same 100 × 40 size, since the pictures are compared pixel by pixel; only
        // the y differs, so that they do not overlap.
        b->setGeometry(10, b == plain ? 10 : 60, 100, 40);
    }
    row.resize(120, 110);
    row.show();
    QApplication::processEvents();
    // Equal hints mean that no extra width is reserved for a menu arrow either.
    EXPECT_EQ(withMenu->sizeHint(), plain->sizeHint());
    EXPECT_TRUE(withMenu->grab().toImage() == plain->grab().toImage()) << "the same caption, no arrow";
}

TEST_F(ShippedAssets, APushButtonKeepsTheSizeItsScreenGivesItAndADefaultOneTheThemesMinimum)
{
    // The theme's raised button is at least 15 × spacing wide and spacing high; a screen that
    // sizes a button itself (a 36-high segment, a 100-wide slot, a 44-high action) is obeyed,
    // before and after the button is first shown and when the theme is applied again.
    const ThemePresetsResult loaded = ThemePlugin::loadPresets();
    ASSERT_TRUE(loaded.presets.has_value()) << loaded.error.toStdString();
    const ThemeSettings& preset = loaded.presets->lightTheme;
    applyTheme(ThemePlugin::getThemeData(preset));
    // With a spacing of 10, for example, the least size would be 150 × 10.
    const int themeWidth = int(15 * preset.spacing);
    const int themeHeight = int(preset.spacing);
    // Unless the theme's minimum is above 100, a button fixed at 100 would prove nothing about
    // which of the two wins.
    ASSERT_GT(themeWidth, 100) << "the fixed widths below are narrower";

    enum class When { beforeShown, afterShown };
    // One way of sizing a button and what must come of it. An empty optional means that the
    // dimension is not checked. The cases use designated initializers, which must follow the order
    // of these fields, so a new field has to be placed with that in mind.
    struct Case {
        const char* name;
        // Does nothing by default, which leaves the button to the theme.
        std::function<void(QPushButton*)> size = [](QPushButton*) {};
        When when = When::beforeShown;
        const char* style = nullptr;
        QString styleSheet{};
        std::optional<int> width{};     // exactly
        std::optional<int> height{};    // exactly
        std::optional<int> widest{};    // at most
        bool themeMinimum = false;      // at least the theme's size
        int row = 900;                  // the width of the row the button stands in (three alike)
        int rowHeight = 120;
    };
    // For the default button the full width is the content minimum plus padding and border on both
    // sides: with a spacing of 10, 150 + 2 × 10 + 2 = 172. In the squeezed row, 240 shared by
    // three buttons leaves 80 each, which is possible only if the button's own minimum of 60
    // replaces the theme's, as three theme minimums would need more than 300.
    const Case cases[] = {
        // As before: the least content width, the sheet's padding (spacing) and border (1) around it.
        {.name = "a default button", .width = themeWidth + 2 * themeHeight + 2, .themeMinimum = true},
        {.name = "a default main button", .style = "main", .themeMinimum = true},
        {.name = "a fixed width", .size = [](QPushButton* b) { b->setFixedWidth(100); }, .width = 100},
        {.name = "a fixed width set once shown", .size = [](QPushButton* b) { b->setFixedWidth(100); }, .when = When::afterShown, .width = 100},
        {.name = "a fixed height", .size = [](QPushButton* b) { b->setFixedHeight(44); }, .style = "main", .height = 44},
        {.name = "a fixed height in a squeezed row", .size = [](QPushButton* b) { b->setFixedHeight(44); }, .style = "main", .height = 44, .rowHeight = 12},
        {.name = "a fixed height with its own style sheet",
         .size = [](QPushButton* b) { b->setFixedHeight(36); },
         .styleSheet = QStringLiteral("QPushButton { border: none; border-radius: 6px; background: white; }"),
         .height = 36},
        {.name = "a fixed size", .size = [](QPushButton* b) { b->setFixedSize(76, 38); }, .width = 76, .height = 38},
        {.name = "a width limit", .size = [](QPushButton* b) { b->setMaximumWidth(90); }, .widest = 90},
        {.name = "a smaller least width in a squeezed row", .size = [](QPushButton* b) { b->setMinimumWidth(60); }, .widest = 80, .row = 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        auto* line = new QHBoxLayout(&row);
        // With no margins or spacing the buttons share the whole row, so the expected widths can
        // be worked out from the row width alone.
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        QList<QPushButton*> buttons;
        for (int i = 0; i < 3; ++i) {
            auto* b = button(QStringLiteral("Хаах"), c.style, "sized", &row);
            if (!c.styleSheet.isEmpty())
                b->setStyleSheet(c.styleSheet);
            // Here the caller's size is set before the style sheet is first applied to the button;
            // the afterShown cases set it once the theme has already had its effect.
            if (c.when == When::beforeShown)
                c.size(b);
            line->addWidget(b);
            buttons << b;
        }
        // Takes up the spare width of a wide row, so the buttons are not stretched beyond the size
        // they ask for.
        line->addStretch(1);
        row.resize(c.row, c.rowHeight);
        row.show();
        QApplication::processEvents();
        if (c.when == When::afterShown) {
            for (QPushButton* b : buttons)
                c.size(b);
            QApplication::processEvents();
        }
        // The theme is applied again at the end of each pass, after the checks. Pass 0 therefore
        // measures the buttons as shown, and pass 1 measures them after one reapplication.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "as shown" : "with the theme applied again");
            QPushButton* b = buttons.first();
            // Tests whether a value was given, not whether it is nonzero.
            if (c.width)
                EXPECT_EQ(b->width(), *c.width);
            if (c.height)
                EXPECT_EQ(b->height(), *c.height);
            if (c.widest)
                EXPECT_LE(b->width(), *c.widest);
            if (c.themeMinimum) {
                EXPECT_GE(b->width(), themeWidth);
                EXPECT_GE(b->height(), themeHeight);
            }
            applyTheme(ThemePlugin::getThemeData(preset));
            // Recomputes the layout at once, so the next pass does not measure geometry left from
            // before the theme was applied again.
            row.layout()->activate();
            QApplication::processEvents();
        }
    }
}
