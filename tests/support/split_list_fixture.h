#pragma once

// What the tests of the split list screens (the customer registry, the user registers, the
// purchases) start from: a paired terminal against the fake back-office on loopback with a
// real store, a window with toasts and dialogs, the session's provider scope, and the steps
// such a test takes: the screen over the whole window, waits for the back-office and the
// toasts, the dialog on top and its buttons, a form's fields.

#include "backend/network/api_fixture.h"
#include "foundation/notifiers/provider_scope.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/swipe_row.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "support/kit_driver.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zarv::test {

class SplitListFixture : public ApiFixture {
protected:
    SplitListFixture() { registerSessionServices(); }

    /// Shows `screen` over the whole window, both `size` large, after its first frame. The
    /// screen class is the window's: a narrow window makes the mobile layout.
    template<typename Screen>
    Screen* showOnWindow(Screen* screen, QSize size)
    {
        kit.window.resize(size);
        kit.place(screen, size);
        screen->move(0, 0); // the whole window, as the shell shows a page
        settle();
        return screen;
    }

    /// Lets queued work (detached tasks, posted calls, first frames) run.
    static void settle(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    /// How long a wait for the till's work may take: a sync and a reload on a loaded two-core
    /// machine take seconds; a wait that is met returns at once.
    static constexpr int kPatienceMs = 20000;
    /// Waits until the back-office has received `count` requests to `path`.
    bool received(const QString& path, qsizetype count = 1)
    {
        return QTest::qWaitFor([&] { return backend.requestsTo(path).size() >= count; }, kPatienceMs);
    }
    /// Waits until a toast reads `text`.
    bool toasted(const QString& text)
    {
        return QTest::qWaitFor([&] { return kit.toastMessages().contains(text); }, kPatienceMs);
    }
    QString toastText() const { return kit.toastMessages().join('|'); }
    /// The dialog on top once its fade-in is over.
    DialogRoute* topDialog()
    {
        DialogRoute* route = kit.dialogs.topDialog();
        DialogWindow::settle(route);
        return route;
    }
    /// Swipes `row` open and taps its delete tile, as a manager does; the dialog on top then,
    /// or null (a failure when there is no row or it does not swipe).
    DialogRoute* swipeDelete(SwipeRow* row)
    {
        if (!row || !row->swipeEnabled()) {
            ADD_FAILURE() << (row ? "the row does not swipe" : "no such row");
            return nullptr;
        }
        row->open();
        tap(row->actionButton());
        return topDialog();
    }
    /// The texts of the labels inside `in`.
    static QStringList labelTexts(const QWidget* in)
    {
        QStringList texts;
        for (const QLabel* label : in->findChildren<QLabel*>())
            texts.append(label->text());
        return texts;
    }
    /// The visible button labelled `label` inside `in` (enabled or not), or null.
    static QPushButton* button(QWidget* in, const QString& label)
    {
        if (!in)
            return nullptr;
        for (QPushButton* b : in->findChildren<QPushButton*>())
            if (b->text() == label && b->isVisible())
                return b;
        return nullptr;
    }
    /// Presses the visible, enabled button labelled `label` inside `in` (title-bar actions
    /// and dialog buttons); false when there is none.
    static bool pressButton(QWidget* in, const QString& label)
    {
        if (!in)
            return false;
        for (QPushButton* b : in->findChildren<QPushButton*>()) {
            if (b->text() == label && b->isVisible() && b->isEnabled()) {
                tap(b);
                return true;
            }
        }
        return false;
    }
    /// Types `text` into the field `name` of `form` (its current text replaced).
    template<typename Form>
    static void fill(Form* form, const QString& name, const QString& text)
    {
        QirInputField* input = form->field(name);
        ASSERT_NE(input, nullptr) << name.toStdString();
        input->setText(QString());
        typeText(input->editor(), text);
    }

    KitWindow kit{QSize(1280, 800)};
    ProviderScope scope;
    /// How often the screen's back action ran.
    int backs = 0;
};

} // namespace zarv::test
