/*
 * Turns one set of theme settings into the text styles, colours and paddings of the kit, and these
 * into a Qt palette, font and style sheet. themeDataFrom comes first and keeps a copy of the
 * settings in its result, since the palette and the style sheet read many colours straight from
 * them. applyTheme hands the results to the application and stores the theme in one shared slot,
 * from which currentTheme answers. Widgets pick up many of the style sheet's rules through dynamic
 * properties such as qirRole, qirTextRole and qirButtonStyle.
 */
#include "kit/theme/theme_data.h"

#include "kit/theme/qir_style.h"
#include "utilities/app_paths.h"

#include <QApplication>

#include <cmath>

namespace zarv {

namespace {

// The letter spacing of 0.15 holds for styles that pass none; the medium and small body styles
// pass 0.25, those of ExpandedStyle 0.
TextStyle style(double size, FontWeight weight, QRgb colour, double letterSpacing = 0.15,
                const QStringList& families = ThemeData::kFontFamilies)
{
    return TextStyle{families, size, weight, colour, letterSpacing};
}

// Rounds to whole pixels, halves away from zero: 14.5 gives "15px".
QString px(double value)
{
    return QString::number(std::lround(value)) + QStringLiteral("px");
}

// Font family and letter spacing are not written into the rule, so changing them in a TextStyle
// does not alter this text.
QString textRule(const QString& selector, const TextStyle& s)
{
    return QStringLiteral("%1 { font-size: %2; font-weight: %3; color: %4; }\n")
        .arg(selector, px(s.size))
        .arg(fontWeightValue(s.weight))
        .arg(cssColour(s.color));
}

// A static inside a function is built at its first use, so the slot does not depend on the order
// in which globals are set up. It is empty until a theme is applied or asked for.
std::optional<ThemeData>& appliedTheme()
{
    static std::optional<ThemeData> theme;
    return theme;
}

} // namespace

// Alpha comes first, as Qt reads eight digits (#AARRGGBB), and the zero padding keeps it in its
// place: 0x0A2F2E2E gives "#0a2f2e2e", not seven digits.
QString cssColour(QRgb colour)
{
    return QStringLiteral("#%1").arg(colour, 8, 16, QLatin1Char('0'));
}

// The opacity replaces the colour's own alpha and is not multiplied with it. 0.5 gives 127.5,
// rounded to 128, so 0xFF212121 becomes 0x80212121; an opacity below 0 or above 1 ends at 0 or
// 255.
QRgb withOpacity(QRgb colour, double opacity)
{
    const int alpha = std::clamp(int(std::lround(opacity * 255)), 0, 255);
    return (colour & 0x00FFFFFFu) | (QRgb(alpha) << 24);
}

ThemeData themeDataFrom(const ThemeSettings& s)
{
    const QRgb t = s.textColor;
    ThemeData d;
    d.settings = s;

    TextTheme& tt = d.textTheme;
    tt.displayLarge = style(15, FontWeight::w600, s.zarvMainColor);
    tt.displayMedium = style(13, FontWeight::w600, s.zarvMainColor);
    tt.displaySmall = style(11, FontWeight::w600, s.zarvMainColor);
    tt.headlineLarge = style(28, FontWeight::w700, t);
    tt.headlineMedium = style(24, FontWeight::w800, t);
    tt.headlineSmall = style(20, FontWeight::w600, t);
    tt.titleLarge = style(20, FontWeight::w600, t);
    tt.titleMedium = style(16, FontWeight::w600, t);
    tt.titleSmall = style(12, FontWeight::w600, t);
    // The sizes of the body styles are fixed, but their weights come from the settings: the left
    // text's for the large one, the right text's for the other two.
    tt.bodyLarge = style(18, s.leftTextWeight, t);
    tt.bodyMedium = style(16, s.rightTextWeight, t, 0.25);
    tt.bodySmall = style(14, s.rightTextWeight, t, 0.25);

    d.primaryColor = s.zarvMainColor;
    d.scaffoldBackgroundColor = s.backgroundColor;
    d.dividerColor = s.alertColor;

    ColorScheme& c = d.colorScheme;
    c.isDark = s.isDarkMode;
    c.primary = s.zarvMainColor;
    c.onPrimary = s.primaryButtonTextColor;
    c.secondary = s.secondaryColor;
    c.onSecondary = s.textBlueColor;
    c.background = s.backgroundColor;
    c.onBackground = 0xFFF4F4F4;
    c.surface = 0xFF2F2E2E;
    c.onSurface = t;
    c.primaryContainer = s.backgroundColor;
    c.onPrimaryContainer = MaterialColors::white;
    c.secondaryContainer = s.secondaryButtonBackgroundColor;
    c.onSecondaryContainer = s.secondaryButtonTextColor;
    c.error = s.alertColor;
    c.onError = s.alertColor;
    c.errorContainer = MaterialColors::red;
    c.onErrorContainer = s.errorButtonTextColor;
    c.tertiary = s.zarvMainColor;
    c.onTertiary = s.primaryButtonTextColor;
    c.tertiaryContainer = s.primaryButtonBackgroundColor;
    c.onTertiaryContainer = s.primaryButtonTextColor;
    c.surfaceVariant = s.secondaryBackgroundColor;
    c.onSurfaceVariant = t;
    c.surfaceTint = s.zarvMainColor;
    c.outline = s.zarvMainColor;
    c.scrim = s.secondaryBackgroundColor;
    c.inverseSurface = s.secondaryBackgroundColor;
    c.shadow = s.shadowColor;
    c.inversePrimary = MaterialColors::blueShade50;

    d.paddingTheme = PaddingTheme::fromSpacing(s.spacing);
    const QMarginsF all(s.spacing, s.spacing, s.spacing, s.spacing);
    d.containerStyle = ContainerStyle{s.backgroundColor, t, t, all, s.borderRadius,
                                      BoxShadow{s.shadowColor, 2, 4, QPointF(0, 2)}};
    // Unlike the text theme, these two styles take their sizes from the settings as well.
    d.expandedStyle = ExpandedStyle{s.backgroundColor, t, t, all, s.borderRadius,
                                    style(s.leftTextSize, s.leftTextWeight, t, 0),
                                    style(s.rightTextSize, s.rightTextWeight, t, 0)};
    return d;
}

QPalette ThemeData::palette() const
{
    const ThemeSettings& s = settings;
    const QColor text = QColor::fromRgba(s.textColor);
    const QColor background = QColor::fromRgba(s.backgroundColor);
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Only WindowText, Text and ButtonText use this colour, so in the palette a disabled
        // widget differs by its text alone. 0.38 is 97 of 255: 0xFF212121 turns into 0x61212121.
        const QColor shownText = disabled ? QColor::fromRgba(withOpacity(s.textColor, 0.38)) : text;
        p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::WindowText, shownText);
        p.setColor(group, QPalette::Base, background);
        p.setColor(group, QPalette::AlternateBase, QColor::fromRgba(s.secondaryBackgroundColor));
        p.setColor(group, QPalette::Text, shownText);
        // The same light grey as the raised button's in styleSheet; it is written in both places,
        // so change them together.
        p.setColor(group, QPalette::Button, QColor::fromRgba(0xFFEEEEEE));
        p.setColor(group, QPalette::ButtonText, shownText);
        p.setColor(group, QPalette::BrightText, QColor::fromRgba(s.primaryButtonTextColor));
        p.setColor(group, QPalette::Highlight, QColor::fromRgba(s.zarvMainColor));
        p.setColor(group, QPalette::HighlightedText, QColor::fromRgba(s.primaryButtonTextColor));
        p.setColor(group, QPalette::PlaceholderText, QColor::fromRgba(withOpacity(s.textColor, 0.5)));
        p.setColor(group, QPalette::Link, QColor::fromRgba(s.textBlueColor));
        p.setColor(group, QPalette::ToolTipBase, QColor::fromRgba(s.dialogBackgroundColor));
        p.setColor(group, QPalette::ToolTipText, QColor::fromRgba(s.dialogContentColor));
        p.setColor(group, QPalette::Shadow, QColor::fromRgba(s.shadowColor));
    }
    return p;
}

QFont ThemeData::font() const
{
    return textTheme.bodySmall.font();
}

// Order and detail both count in the joined string: the more specific selector wins, and of two
// equally specific ones the later. Properties are matched when a widget is polished, so one
// changed afterwards shows only once the widget is polished again.
QString ThemeData::styleSheet() const
{
    const ThemeSettings& s = settings;
    const QString t = cssColour(s.textColor);
    const QString background = cssColour(s.backgroundColor);
    const QString radius = px(s.borderRadius);
    const QString buttonRadius = px(s.buttonBorderRadius);
    QString css;

    // Pages, dialogs and the boxes screens mark with qirRole.
    css += QStringLiteral("QMainWindow, QStackedWidget { background: %1; }\n").arg(background);
    css += QStringLiteral("QDialog, QWidget[qirRole=\"dialog\"] { background: %1; border-radius: %2; }\n")
               .arg(cssColour(s.dialogBackgroundColor), radius);
    css += QStringLiteral("QFrame[qirRole=\"card\"] { background: %1; border-radius: %2; }\n")
               .arg(cssColour(s.secondaryBackgroundColor), radius);
    css += QStringLiteral("QWidget[qirRole=\"appBar\"] { background: %1; color: %2; }\n")
               .arg(cssColour(s.appBarColor), t);
    css += QStringLiteral("QWidget[qirRole=\"bottomNavigation\"] { background: %1; }\n")
               .arg(cssColour(s.textBlueColor));
    css += QStringLiteral("QFrame[qirRole=\"rowWithBorder\"] { border: none; border-bottom: 1px solid %1; }\n")
               .arg(cssColour(withOpacity(MaterialColors::grey, 0.5)));

    // Text roles.
    const std::pair<const char*, const TextStyle*> roles[] = {
        {"displayLarge", &textTheme.displayLarge},   {"displayMedium", &textTheme.displayMedium},
        {"displaySmall", &textTheme.displaySmall},   {"headlineLarge", &textTheme.headlineLarge},
        {"headlineMedium", &textTheme.headlineMedium}, {"headlineSmall", &textTheme.headlineSmall},
        {"titleLarge", &textTheme.titleLarge},       {"titleMedium", &textTheme.titleMedium},
        {"titleSmall", &textTheme.titleSmall},       {"bodyLarge", &textTheme.bodyLarge},
        {"bodyMedium", &textTheme.bodyMedium},       {"bodySmall", &textTheme.bodySmall},
    };
    // One rule for each role in the table: bodyLarge, for instance, gives labels with that
    // qirTextRole a size of 18px. A new text style gets its rule by a new row.
    for (const auto& [name, textStyle] : roles)
        css += textRule(QStringLiteral("QLabel[qirTextRole=\"%1\"]").arg(QLatin1String(name)), *textStyle);
    // The dialog texts take their sizes from the settings, not from the text theme, so they stand
    // outside the table.
    css += textRule(QStringLiteral("QLabel[qirTextRole=\"dialogTitle\"]"),
                    style(s.leftTextSize, FontWeight::w600, s.dialogTitleColor));
    css += textRule(QStringLiteral("QLabel[qirTextRole=\"dialogContent\"]"),
                    style(s.rightTextSize, FontWeight::w400, MaterialColors::black));

    // Raised buttons, and the three styles of the kit's buttons. The raised button's light
    // grey stays; a light text colour (dark presets) would vanish on it, so its label is
    // then black. The least width is QirStyle's: a minimum here would override the sizes
    // screens give their buttons.
    const QString raisedLabel = qGray(s.textColor) < 128 ? t : cssColour(MaterialColors::black);
    // qGray weighs the three channels into a value from 0 to 255: a text colour of 0xFF212121
    // gives 33 and is kept, 0xFFF4F4F4 gives 244 and the label turns black. The side padding adds
    // to the width of the button, on top of QirStyle's 15 × spacing.
    css += QStringLiteral("QPushButton { background: #ffeeeeee; color: %1; border: 1px solid %2; border-radius: 0px;"
                          " padding: 4px %3; font-weight: 600; }\n")
               .arg(raisedLabel, cssColour(withOpacity(s.textColor, 0.1)), px(s.spacing));
    css += QStringLiteral("QPushButton:disabled { background: %1; }\n").arg(cssColour(withOpacity(s.secondaryColor, 0.5)));
    css += QStringLiteral("QPushButton[qirButtonStyle=\"main\"] { background: %1; color: %2; border: none; border-radius: %3; }\n")
               .arg(cssColour(s.primaryButtonBackgroundColor), cssColour(s.primaryButtonTextColor), buttonRadius);
    css += QStringLiteral("QPushButton[qirButtonStyle=\"second\"] { background: %1; color: %2; border: none; border-radius: %3; }\n")
               .arg(cssColour(s.secondaryButtonBackgroundColor), cssColour(s.secondaryButtonTextColor), buttonRadius);
    // As specific as QPushButton:disabled and later than it, so the background stays transparent
    // on a disabled button too.
    css += QStringLiteral("QPushButton[qirButtonStyle=\"transparent\"] { background: transparent; color: %1; border: none; }\n")
               .arg(t);
    // A property and a state weigh the same in a selector, so the main and second rules, coming
    // later, would beat the plain disabled rule and a disabled button would keep its enabled
    // colours. Naming both property and state outweighs them.
    css += QStringLiteral("QPushButton[qirButtonStyle=\"main\"]:disabled, QPushButton[qirButtonStyle=\"second\"]:disabled"
                          " { background: %1; color: %2; }\n")
               .arg(cssColour(withOpacity(s.secondaryColor, 0.5)), cssColour(withOpacity(s.textColor, 0.38)));

    // Text inputs: filled with the page background, no border unless asked for.
    css += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox { background: %1; color: %2;"
                          " border: none; padding: 6px 8px; selection-background-color: %3; selection-color: %4; }\n")
               .arg(background, t, cssColour(s.zarvMainColor), cssColour(s.primaryButtonTextColor));
    // A combo box's arrow stands in the field without a frame of its own; the style's frame of
    // the arrow's button would draw a stray line inside the field's border.
    css += QStringLiteral("QComboBox::drop-down { border: none; width: 28px; }\n"
                          "QComboBox::down-arrow { image: url(\"%1\"); width: 20px; height: 20px; }\n")
               .arg(AppPaths::assetDir() + QStringLiteral("/icons/arrow_drop_down.svg"));
    // The property makes this selector outweigh the one for all inputs, so its border replaces
    // "border: none" while fill and padding stay.
    css += QStringLiteral("QLineEdit[qirBorder=\"full\"], QComboBox[qirBorder=\"full\"] { border: 1px solid %1; border-radius: %2; }\n")
               .arg(cssColour(MaterialColors::grey), radius);

    // Tabs: the selected tab is a square box in the page background, no indicator line.
    css += QStringLiteral("QTabWidget::pane { border: none; }\nQTabBar { qproperty-drawBase: 0; }\n");
    css += QStringLiteral("QTabBar::tab { background: transparent; color: %1; font-size: 18px; font-weight: 600;"
                          " padding: 5px 10px; border: none; }\n").arg(t);
    css += QStringLiteral("QTabBar::tab:selected { background: %1; }\n").arg(background);

    // A tool button that opens a menu shows its own icon or text only: the style's arrow
    // would sit over the caption's corner.
    css += QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }\n");

    // Scroll bars: 8 thick, the thumb in the primary colour.
    css += QStringLiteral("QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }\n"
                          "QScrollBar:horizontal { height: 8px; background: transparent; margin: 0; }\n"
                          "QScrollBar::handle { background: %1; border-radius: 4px; min-height: 24px; min-width: 24px; }\n"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
               .arg(cssColour(s.primaryColor));

    // Tables, menus, tool tips.
    css += QStringLiteral("QHeaderView::section { background: %1; color: %2; font-size: 16px; border: none; padding: 6px; }\n")
               .arg(cssColour(s.primaryColor), cssColour(s.primaryButtonTextColor));
    css += QStringLiteral("QTableView, QTreeView, QListView { color: %1; font-size: 14px; background: %2; }\n").arg(t, background);
    css += QStringLiteral("QMenu { background: %1; color: %2; }\n"
                          "QMenu::item:selected { background: %3; color: %4; }\n")
               .arg(cssColour(s.secondaryBackgroundColor), t, cssColour(s.zarvMainColor), cssColour(s.primaryButtonTextColor));
    css += QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3; }\n")
               .arg(cssColour(s.dialogBackgroundColor), cssColour(s.dialogContentColor), cssColour(MaterialColors::grey));
    return css;
}

void applyTheme(const ThemeData& theme)
{
    // The application takes over the style and deletes the one before, so each call passes a new
    // one. The palette has to follow, because setting a style can bring that style's standard
    // colours with it.
    QApplication::setStyle(new QirStyle(theme.settings));
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.font());
    qApp->setStyleSheet(theme.styleSheet());
    // The value in the slot is replaced, so a reference taken earlier from currentTheme now shows
    // the new theme. Copy what has to outlast a switch.
    appliedTheme() = theme;
}

// Asked before a theme was applied, it stores the built-in light one and returns that. This only
// fills the slot; the application's style, palette and style sheet stay as they are until
// applyTheme runs.
const ThemeData& currentTheme()
{
    if (!appliedTheme())
        appliedTheme() = themeDataFrom(ThemeSettings::builtInLight());
    return *appliedTheme();
}

} // namespace zarv
