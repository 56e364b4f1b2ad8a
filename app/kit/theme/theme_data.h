#pragma once

#include "kit/theme/theme_extensions.h"
#include "kit/theme/theme_settings.h"

#include <QPalette>
#include <QString>

class QApplication;

namespace zarv {

/// The text roles of the theme, from the largest display to the smallest body text. A label
/// takes one with `setProperty("qirTextRole", "titleLarge")` (see ThemeData::styleSheet).
struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
};

/// The colour roles of the theme.
struct ColorScheme {
    bool isDark = false;
    QRgb primary, onPrimary, secondary, onSecondary, background, onBackground, surface, onSurface;
    QRgb primaryContainer, onPrimaryContainer, secondaryContainer, onSecondaryContainer;
    QRgb error, onError, errorContainer, onErrorContainer;
    QRgb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QRgb surfaceVariant, onSurfaceVariant, surfaceTint, outline, scrim, inverseSurface, shadow, inversePrimary;
};

/// The application theme derived from one preset: text roles, colour roles, the three
/// extensions, and their Qt form (palette, application font, style sheet).
struct ThemeData {
    static inline const QStringList kFontFamilies = {QStringLiteral("SFProDisplay"), QStringLiteral("Noto Sans"),
                                                     QStringLiteral("DejaVu Sans")};
    static inline const QStringList kRegularFontFamilies = {QStringLiteral("SFProDisplayRegular"),
                                                            QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};

    ThemeSettings settings;
    TextTheme textTheme;
    ColorScheme colorScheme;
    QRgb primaryColor = 0;            ///< the brand colour
    QRgb scaffoldBackgroundColor = 0; ///< the page background
    QRgb dividerColor = 0;
    PaddingTheme paddingTheme;
    ContainerStyle containerStyle;
    ExpandedStyle expandedStyle;

    /// The palette: window and base in the page background, text in the preset's text
    /// colour, highlight in the brand colour, placeholders at 50 %, disabled text at 38 %.
    QPalette palette() const;
    /// The application font: the body-small style.
    QFont font() const;
    /// The application-wide style sheet. Besides the standard controls it styles these
    /// dynamic properties: qirTextRole on QLabel (the TextTheme role names, plus
    /// "dialogTitle" and "dialogContent"); qirButtonStyle on QPushButton ("main", "second",
    /// "transparent"); qirBorder="full" on QLineEdit; qirRole on QFrame/QWidget ("card",
    /// "appBar", "bottomNavigation", "dialog", "rowWithBorder").
    QString styleSheet() const;
};

/// Builds the application theme from a preset.
ThemeData themeDataFrom(const ThemeSettings& settings);

/// Applies a theme to the whole application (Fusion style, palette, font, style sheet) and
/// keeps it as the current theme. UI thread only.
void applyTheme(const ThemeData& theme);
/// The theme last applied; the one of the built-in light preset before any.
const ThemeData& currentTheme();

/// "#AARRGGBB" for a style sheet (Qt reads the alpha first).
QString cssColour(QRgb colour);
/// `colour` with its alpha replaced by `opacity` (0 … 1) of full.
QRgb withOpacity(QRgb colour, double opacity);

} // namespace zarv
