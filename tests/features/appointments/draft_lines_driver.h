#pragma once

// The cashier's steps in the order-lines card of the appointment detail panel.

#include "features/appointments/presentation/appointment_detail_order_lines_section.h"
#include "kit/controls/default_check_selection.h"

#include "support/dialog_driver.h"
#include "support/kit_driver.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zarv::test {

/// "Мөр нэмэх" in `section`, the product whose code is `code` picked in its list, and the new
/// draft row it opened; null when it did not come.
inline InlineDraftOrderLineRow* addDraftLine(KitWindow& kit, AppointmentDetailOrderLinesSection* section, const QString& code)
{
    EXPECT_NE(section, nullptr);
    if (!section)
        return nullptr;
    const qsizetype before = section->draftRows().size();
    tap(section->addLineButton());
    auto* list = kit.window.findChild<DefaultCheckSelection*>();
    EXPECT_NE(list, nullptr);
    if (!list)
        return nullptr;
    DialogWindow::drain();
    list->filter(code.toLower());
    EXPECT_EQ(list->rows().size(), 1) << code.toStdString();
    tap(list->rows().value(0));
    DialogWindow::drain();
    tap(DialogWindow::find<QPushButton>(kit.dialogs.openDialogs().last(), QStringLiteral("dialogAction_1")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return section->draftRows().size() == before + 1; }, 5000));
    DialogWindow::drain();
    return section->draftRows().value(before);
}

} // namespace zarv::test
