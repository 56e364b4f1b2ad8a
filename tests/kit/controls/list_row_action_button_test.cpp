// The row action button of the appointment and customer tables: enabled only with an action
// and not loading; loading shows the progress circle; a disabled idle button may show the
// forbidden cursor and then keeps its taps from the row under it.
#include "kit/controls/list_row_action_button.h"

#include "kit/controls/busy_spinner.h"

#include "support/kit_driver.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace zarv::test {
namespace {

/// A row that counts the taps that reach it.
class TapCountingRow : public QWidget {
public:
    int taps = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { ++taps; }
};

TEST(ListRowActionButtonTest, ActsOnlyWithAnActionAndNotLoading)
{
    int pressed = 0;
    TapCountingRow row;
    row.resize(100, 40);
    auto* button = new ListRowActionButton({.icon = KitIcon::card, .tooltip = QStringLiteral("Төлбөр бүртгэх"), .onPressed = [&pressed] { ++pressed; }},
                                           &row);
    row.show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(row.taps, 0) << "an enabled button takes its tap";
    EXPECT_EQ(button->toolTip(), QStringLiteral("Төлбөр бүртгэх"));
    EXPECT_EQ(button->size(), QSize(28, 28));

    ListRowActionButtonSettings loading = button->settings();
    loading.isLoading = true;
    loading.showForbiddenCursor = true;
    button->setSettings(loading);
    EXPECT_FALSE(button->isActive());
    ASSERT_NE(button->spinner(), nullptr);
    EXPECT_TRUE(button->spinner()->isVisible());
    EXPECT_NE(button->cursor().shape(), Qt::ForbiddenCursor) << "no forbidden layer while loading";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST(ListRowActionButtonTest, ADisabledButtonWithTheForbiddenCursorSwallowsTaps)
{
    for (const bool forbidden : {false, true}) {
        SCOPED_TRACE(forbidden);
        TapCountingRow row;
        row.resize(100, 40);
        auto* button = new ListRowActionButton({.icon = KitIcon::card, .showForbiddenCursor = forbidden}, &row);
        button->move(10, 6);
        row.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        EXPECT_FALSE(button->isActive());
        EXPECT_EQ(button->spinner(), nullptr);
        EXPECT_EQ(button->cursor().shape() == Qt::ForbiddenCursor, forbidden);
        // Through the window, as a real tap arrives: to the widget under the pointer.
        QTest::mouseClick(row.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
        EXPECT_EQ(row.taps, forbidden ? 0 : 1);
    }
}

} // namespace
} // namespace zarv::test
