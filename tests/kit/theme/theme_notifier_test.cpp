/*
 * Checks the theme notifier's switch between a light and a dark preset, and the interpolation used
 * to blend style extensions. The notifier tests compare pointers as well as values, because a
 * toggle must reuse the two preset objects it was given. The interpolation tests pin both ends,
 * the midpoint and the null target for container, padding and expanded styles.
 */
#include "kit/theme/theme_extensions.h"
#include "kit/theme/theme_notifier.h"

#include <gtest/gtest.h>

using namespace zarv;

TEST(ThemeNotifier, TogglesTheFlagAndKeepsTheVeryPresetObjects)
{
    ProviderScope scope;
    ThemeNotifier& notifier = scope.read(themeNotifierProvider);
    // This is a copy of the state, taken before any toggle, so it still holds the first preset
    // pointers for the later comparisons.
    const ThemeState initial = notifier.state();
    EXPECT_FALSE(notifier.isDarkMode());
    EXPECT_EQ(*initial.lightPreset, ThemeSettings::builtInLight());
    EXPECT_EQ(*initial.darkPreset, ThemeSettings::builtInDark());

    int notified = 0;
    Subscription s = notifier.listen([&](const ThemeState&) { ++notified; });
    notifier.toggleTheme();
    EXPECT_TRUE(notifier.isDarkMode());
    // Addresses are compared, so an equal but newly made preset would fail here.
    EXPECT_EQ(&notifier.state().selectedPreset(), initial.darkPreset.get());
    notifier.toggleTheme();
    EXPECT_FALSE(notifier.isDarkMode());
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(notifier.state().lightPreset.get(), initial.lightPreset.get());
    EXPECT_EQ(notifier.state().darkPreset.get(), initial.darkPreset.get());
    EXPECT_EQ(notifier.state(), initial);
}

TEST(ThemeNotifier, IsBuiltWithTheDarkPresetFirst)
{
    // Both constructor parameters have the same pointer type, so swapping them would still
    // compile; these pointer checks are what catches it.
    auto dark = std::make_shared<const ThemeSettings>(ThemeSettings::builtInDark());
    auto light = std::make_shared<const ThemeSettings>(ThemeSettings::builtInLight());
    ThemeNotifier notifier(dark, light);
    EXPECT_EQ(notifier.state().darkPreset, dark);
    EXPECT_EQ(notifier.state().lightPreset, light);
    EXPECT_EQ(notifier.state().copyWith(true).darkPreset, dark);
}

TEST(ThemeExtensions, LerpEndsAndMiddle)
{
    const ContainerStyle a{0xFF000000, 0xFF000000, 0x00000000, QMarginsF(0, 0, 0, 0), 0,
                           BoxShadow{0xFF000000, 0, 0, QPointF(0, 0)}};
    const ContainerStyle b{0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00, QMarginsF(10, 20, 30, 40), 8,
                           BoxShadow{0x80FFFFFF, 2, 4, QPointF(0, 2)}};
    EXPECT_EQ(a.lerp(&b, 0), a);
    EXPECT_EQ(a.lerp(&b, 1), b);
    EXPECT_EQ(a.lerp(nullptr, 0.5), a);
    const ContainerStyle mid = a.lerp(&b, 0.5);
    // Each channel is blended separately and rounded up from the half: between 0x00 and 0xFF the
    // middle is 127.5, which gives 0x80. Alpha follows the same rule, as the second text colour
    // shows.
    EXPECT_EQ(mid.backgroundColor, 0xFF808080u);
    EXPECT_EQ(mid.textColor, 0xFF000080u);
    EXPECT_EQ(mid.secondTextColor, 0x80008000u);
    EXPECT_EQ(mid.padding, QMarginsF(5, 10, 15, 20));
    EXPECT_EQ(mid.borderRadius, 4);
    EXPECT_EQ(mid.shadow.blurRadius, 2);
    EXPECT_EQ(mid.shadow.offset, QPointF(0, 1));

    // The large padding is 1.5 times the spacing (8 gives 12), and the wide one stretches left and
    // right by 1.2 (8 gives 9.6).
    const PaddingTheme p8 = PaddingTheme::fromSpacing(8);
    EXPECT_EQ(p8.padding, QMarginsF(8, 8, 8, 8));
    EXPECT_EQ(p8.largePadding, QMarginsF(12, 12, 12, 12));
    EXPECT_EQ(p8.widePadding, QMarginsF(9.6, 8, 9.6, 8));
    const PaddingTheme p16 = PaddingTheme::fromSpacing(16);
    EXPECT_EQ(p8.lerp(&p16, 1), p16);
    EXPECT_EQ(p8.lerp(&p16, 0.5), PaddingTheme::fromSpacing(12));
    EXPECT_EQ(p8.lerp(nullptr, 1), p8);

    const TextStyle light{ {QStringLiteral("A")}, 10, FontWeight::w100, 0xFF000000, 0};
    const TextStyle heavy{ {QStringLiteral("B")}, 20, FontWeight::w900, 0xFFFFFFFF, 1};
    const ExpandedStyle e1{0xFF000000, 0xFF000000, 0xFF000000, QMarginsF(), 0, light, light};
    const ExpandedStyle e2{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, QMarginsF(4, 4, 4, 4), 8, heavy, heavy};
    EXPECT_EQ(e1.lerp(&e2, 0), e1);
    EXPECT_EQ(e1.lerp(&e2, 1), e2);
    EXPECT_EQ(e1.lerp(nullptr, 1), e1);
    const ExpandedStyle half = e1.lerp(&e2, 0.5);
    EXPECT_EQ(half.leftTextStyle.size, 15);
    // Weights are blended too: halfway from 100 to 900 is 500. Font families cannot be blended, so
    // they switch as a whole: still A at 0.25, already B at 0.5.
    EXPECT_EQ(half.leftTextStyle.weight, FontWeight::w500);
    EXPECT_EQ(half.leftTextStyle.families, QStringList{QStringLiteral("B")});
    EXPECT_EQ(e1.lerp(&e2, 0.25).rightTextStyle.families, QStringList{QStringLiteral("A")});
}
