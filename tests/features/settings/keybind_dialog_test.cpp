// The hot-key dialog over the real hot-key store: capture, the refusals in their order, the
// store's validation on save, and the reset.

#include "backend/state/keybind_notifier.h"
#include "backend/state/logical_keys.h"
#include "features/settings/presentation/keybind_config_dialog.h"

#include "settings_fixture.h"
#include "support/run_task.h"

#include <QKeyEvent>
#include <QPushButton>

namespace zarv::test {

// Opens one dialog over a KeybindNotifier built on the fixture's shared service. The tests put the
// dialog into capture with startCapture, feed it key events through handleCapture, then save or
// reset. They compare three things: the dialog's working copy, the store's state and the toasts
// shown.
class KeybindDialogTest : public SettingsFixture {
protected:
    KeybindDialogTest()
    {
        store = std::make_shared<KeybindNotifier>(sharedService());
        // The provider hands out the same store instance the dialog is given, so a read through
        // the scope and a save in the dialog meet in one state.
        scope.overrideWith(keybindNotifierProvider, store);
        dialog = new KeybindConfigDialog(*store, &kit.window);
        dialog->show();
    }
    // The destructor body runs before the store member and the fixture's window are destroyed, so
    // the dialog goes while both still exist.
    ~KeybindDialogTest() override { delete dialog; }

    // The text of the event stays empty, so a capture can go only by key, modifiers and the repeat
    // flag. The returned pointer is a temporary that lives until the end of the calling statement,
    // which is long enough for the get() passed to handleCapture.
    static std::unique_ptr<QKeyEvent> keyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
    {
        return std::make_unique<QKeyEvent>(type, key, modifiers, QString(), repeat);
    }

    std::shared_ptr<KeybindNotifier> store;
    KeybindConfigDialog* dialog = nullptr;
};

TEST_F(KeybindDialogTest, RefusedKeysWarnInOrderAndKeepWaitingUntilAKeyIsTaken)
{
    const QString action = KeybindAction::cashDrawerOpen;
    EXPECT_FALSE(dialog->handleCapture(keyEvent(QEvent::KeyPress, Qt::Key_F5).get())) << "no capture target: not consumed";
    EXPECT_EQ(dialog->rowButton(action)->text(), QStringLiteral("F8"));

    dialog->startCapture(action);
    EXPECT_EQ(dialog->rowButton(action)->text(), KeybindConfigDialog::waitingText());
    // While a capture is waiting, a key-up and an auto-repeat both return true, so they are
    // consumed although they choose nothing. The F5 press above, with no capture started, returned
    // false.
    EXPECT_TRUE(dialog->handleCapture(keyEvent(QEvent::KeyRelease, Qt::Key_F5).get()));
    EXPECT_TRUE(dialog->handleCapture(keyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, true).get()));
    EXPECT_TRUE(toasts().isEmpty()) << "key-up and repeats are ignored";
    EXPECT_EQ(dialog->captureTarget(), action);

    struct Refusal {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString toast;
    };
    // Capture was started once, before the loop. Each row therefore also proves that the row
    // before it left the dialog waiting: had the 5 ended the capture, the 0 would not be refused
    // with a toast.
    const Refusal refusals[] = {
        {Qt::Key_5, Qt::NoModifier, QStringLiteral("Тоо сонгох боломжгүй")},
        {Qt::Key_0, Qt::NoModifier, QStringLiteral("Тоо сонгох боломжгүй")},
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("Space болон Enter товч сонгох боломжгүй")},
        {Qt::Key_Space, Qt::NoModifier, QStringLiteral("Space болон Enter товч сонгох боломжгүй")},
        {Qt::Key_Shift, Qt::ShiftModifier, QStringLiteral("Shift/Ctrl/Alt дангаар нь сонгож болохгүй")},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.toast.toStdString());
        // Emptied for each row, because the check below wants exactly one toast and not just the
        // right one among others.
        dropToasts();
        EXPECT_TRUE(dialog->handleCapture(keyEvent(QEvent::KeyPress, r.key, r.modifiers).get()));
        EXPECT_EQ(toasts(), QStringList{r.toast});
        EXPECT_EQ(dialog->rowButton(action)->text(), KeybindConfigDialog::waitingText());
    }
    // Escape reaches the dialog through the window and is taken as the new key.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent as a real event instead of a direct handleCapture call, so the dialog's own event
    // handling is covered too. sendEvent returns after delivery, so the checks can follow at once.
    QCoreApplication::sendEvent(dialog, &escape);
    EXPECT_FALSE(dialog->captureTarget().has_value());
    EXPECT_EQ(dialog->rowButton(action)->text(), QStringLiteral("Esc"));
    // The working copy holds logical key ids, not Qt key codes, so the Qt key is converted before
    // the two are compared.
    EXPECT_EQ(dialog->workingCopy().value(action), LogicalKeys::fromQtKey(Qt::Key_Escape).value());
    EXPECT_EQ(store->state().keyIds.value(action), keybindDefaultKeyIds().value(action)) << "nothing stored before save";
}

TEST_F(KeybindDialogTest, SaveGoesThroughTheStoresValidationAndResetRestoresTheDefaults)
{
    // The pay key may share a key with card payment.
    dialog->startCapture(KeybindAction::cardPayment);
    // The capture only changes the working copy; the save below is what hands F12 to the store.
    dialog->handleCapture(keyEvent(QEvent::KeyPress, Qt::Key_F12).get());
    runTask(dialog->save());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Keybind амжилттай хадгаллаа"))) << toasts().join('|').toStdString();

    // Two other actions on one key are refused by the store; the working copy stays.
    dropToasts();
    // A second dialog on the same store. The fixture's destructor deletes only the first one, so
    // this test deletes this one itself.
    auto* again = new KeybindConfigDialog(*store, &kit.window);
    again->startCapture(KeybindAction::cashPayment);
    // F9 is accepted at capture time even though another action has it. The clash is found only
    // when the whole set is saved.
    again->handleCapture(keyEvent(QEvent::KeyPress, Qt::Key_F9).get());
    runTask(again->save());
    const QStringList shown = toasts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Төлөх товчноос бусад үйлдэл давхардах боломжгүй"))) << shown.join('|').toStdString();
    EXPECT_EQ(again->workingCopy().value(KeybindAction::cashPayment), LogicalKeys::fromQtKey(Qt::Key_F9).value());
    // After the refused save the two sides differ: the working copy has F9 for cash payment, while
    // the store still has the default, labelled F10.
    EXPECT_EQ(store->state().keyIds.value(KeybindAction::cashPayment), keybindDefaultKeyIds().value(KeybindAction::cashPayment));

    dropToasts();
    // Reset needs no save after it: both the working copy and the store's state are compared with
    // the full default map. That also covers the card payment key saved earlier through the first
    // dialog.
    runTask(again->reset());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Keybind default боллоо")));
    EXPECT_EQ(again->workingCopy(), keybindDefaultKeyIds());
    EXPECT_EQ(again->rowButton(KeybindAction::cashPayment)->text(), QStringLiteral("F10"));
    EXPECT_EQ(store->state().keyIds, keybindDefaultKeyIds());
    again->resize(600, 420);
    saveScreenshot(*again, QStringLiteral("keybind_config_dialog"));
    delete again;
}

} // namespace zarv::test
