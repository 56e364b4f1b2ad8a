#pragma once

// The catalogue forms as the template commands open them over the inventory's real
// registration: the kit's dialogs over the fixture's window, the stored POS information, a
// signed-in user, and the steps a manager takes in a form (type into a field, pick in a
// tile's choice dialog, press the title bar's action).

#include "inventory_fixture.h"

#include "backend/domain/pos_service.h"
#include "backend/state/user_access_notifier.h"
#include "features/sale/sale_feature.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_frames.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "utilities/app_paths.h"

#include "support/kit_driver.h"
#include "support/lost_reply_arrange.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>

namespace zarv::test {

class CatalogueFormFixture : public InventoryFixture {
protected:
    CatalogueFormFixture()
    {
        AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
        dialogs.initialize(&window);
        getIt.registerSingleton<DialogService>(std::shared_ptr<DialogService>(&dialogs, [](DialogService*) {}));
        getIt.registerSingleton<UserService>(users);
        getIt.registerSingleton<PosService>(pos);
        storePos({});
        registerInventory(scope);
        signIn(QStringLiteral("manager"));
    }
    ~CatalogueFormFixture() override
    {
        for (DialogRoute* route : dialogs.openDialogs())
            delete route;
        QApplication::processEvents();
        templateForms() = TemplateForms{};
        getIt.unregister<PosService>();
        getIt.unregister<UserService>();
        getIt.unregister<DialogService>();
    }

    /// What the stored POS information says.
    struct Pos {
        bool erpLinked = false;
        bool capitalTaxPayer = false;
        QString activity = QStringLiteral("SALE");
    };
    void storePos(const Pos& stored)
    {
        InfoModel info;
        info.pk = QStringLiteral("17");
        info.isOdooEnabled = stored.erpLinked;
        info.isCapitalTaxPayer = stored.capitalTaxPayer;
        info.posActivity = stored.activity;
        ASSERT_TRUE(pos->setPosInfo(info).ok());
    }
    void signIn(const QString& level)
    {
        users->setUser(UserModel{.pk = QStringLiteral("u1"), .userLevel = level, .name = QStringLiteral("Сараа")});
        scope.read(userAccessNotifierProvider).refresh();
    }

    static QirTemplateEvent coreCommand(const char* command, std::optional<Value> ret = {})
    {
        QirTemplateEvent event{{QStringLiteral("template"), QStringLiteral("core")},
                               {QStringLiteral("command"), QString::fromLatin1(command)},
                               {QStringLiteral("isMobile"), false}};
        if (ret)
            event.insert(QStringLiteral("ret"), *ret);
        return event;
    }
    /// Runs a template command and answers the form `F` of the dialog on top (null when none).
    template<typename F>
    F* openForm(QirTemplateEvent event)
    {
        runTask(dispatcher.onEvent(std::move(event)));
        return topForm<F>();
    }
    template<typename F>
    F* topForm()
    {
        settle();
        const QList<DialogRoute*> routes = dialogs.openDialogs();
        if (routes.isEmpty())
            return nullptr;
        DialogWindow::settle(routes.last());
        return routes.last()->findChild<F*>();
    }
    /// The title of the dialog around `form`.
    static QString titleOf(QWidget* form)
    {
        DialogRoute* route = form ? DialogRoute::of(form) : nullptr;
        const auto* label = route ? route->findChild<QLabel*>(QStringLiteral("dialogTitle")) : nullptr;
        return label ? label->text() : QString();
    }
    /// The title-bar actions of the dialog around `form`.
    static std::shared_ptr<DialogHandler> handlerOf(QWidget* form)
    {
        DialogRoute* route = form ? DialogRoute::of(form) : nullptr;
        auto* frame = route ? route->findChild<TitledDialogFrame*>() : nullptr;
        return frame ? frame->handler() : nullptr;
    }
    static bool saveEnabled(QWidget* form)
    {
        const auto handler = handlerOf(form);
        return handler && handler->actions() && handler->actions()->size() == 1 &&
               handler->actions()->first().label == QStringLiteral("Хадгалах") &&
               static_cast<bool>(handler->actions()->first().onTap);
    }
    static void pressSave(QWidget* form)
    {
        ASSERT_TRUE(saveEnabled(form));
        handlerOf(form)->actions()->first().onTap();
        settle();
    }
    /// The title bar's "Хадгалах" button of the dialog around `form`, as it is drawn now.
    static QPushButton* saveButton(QWidget* form)
    {
        DialogRoute* route = form ? DialogRoute::of(form) : nullptr;
        for (QPushButton* button : route ? route->findChildren<QPushButton*>() : QList<QPushButton*>())
            if (button->text() == QStringLiteral("Хадгалах") && button->isVisible())
                return button;
        return nullptr;
    }
    /// Holds the replies to `insertPath`, clicks "Хадгалах" twice as a hurried manager does
    /// (the second click on the button as it is drawn after the first), then lets the reply
    /// go; answers how many inserts the back-office got.
    qsizetype saveTwiceWhileHeld(QWidget* form, const char* insertPath)
    {
        const QString path = QString::fromLatin1(insertPath);
        backend.holdReplies(path);
        for (int press = 0; press < 2; ++press) {
            QPushButton* button = saveButton(form);
            EXPECT_NE(button, nullptr);
            if (button)
                QTest::mouseClick(button, Qt::LeftButton);
            if (press == 0)
                EXPECT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(path) == 1; }, 5000));
            settle();
        }
        QTest::qWait(100);
        backend.releaseHeld(path);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.openDialogs().isEmpty(); }, 5000)) << "the saved form closes";
        settle();
        return backend.requestsTo(path).size();
    }
    /// The edit form of a stored record as a manager opens it: the detail view of `event`,
    /// then its menu's one entry; null when either does not open.
    template<typename F>
    F* openEditThroughMenu(QirTemplateEvent event)
    {
        F* detail = openForm<F>(std::move(event));
        const auto actions = detail ? handlerOf(detail)->actions() : std::nullopt;
        if (!actions || actions->size() != 1 || !actions->first().customControl)
            return nullptr;
        std::unique_ptr<QWidget> control(actions->first().customControl());
        auto* menu = qobject_cast<QirMainTabbarMenuOptions*>(control.get());
        if (!menu)
            return nullptr;
        menu->choose(0);
        pass(TemplateService::kDialogGap);
        (void)QTest::qWaitFor([&] {
            F* next = topForm<F>();
            return next && next->canEdit();
        }, 5000);
        F* form = topForm<F>();
        return form && form->canEdit() ? form : nullptr;
    }
    /// An edit that sends the whole record under its id, driven with each lost kind: `open`
    /// opens and fills the form of round `round` (from 1); its save, then the save the form
    /// offers again. The repeat sends the same values, so the back-office holds what the form
    /// holds whatever became of the first reply; the form closes, and `stored` checks the
    /// till's store for round `round`.
    template<typename F>
    void driveRepeatedEdit(const char* editPath, const std::function<F*(int)>& open, const std::function<void(int)>& stored)
    {
        const QString path = QString::fromLatin1(editPath);
        int round = 0;
        for (const Lost lost : kLosses) {
            SCOPED_TRACE(nameOf(lost));
            ++round;
            backend.clearRequests();
            QPointer<F> form = open(round);
            ASSERT_TRUE(form);
            // Nothing is read back: a failed read is no different from a lost reply here.
            arrangeLost(backend, lost, path, QString());
            pressSave(form);
            ASSERT_TRUE(received(editPath));
            passTimeOut(backend, clock, lost, path);
            settle();
            const auto ended = [&] { return dialogs.openDialogs().isEmpty() || (form && saveEnabled(form)); };
            ASSERT_TRUE(QTest::qWaitFor(ended, 5000));
            // No answer, or a refusal: the form offers the save again.
            ASSERT_FALSE(dialogs.openDialogs().isEmpty());
            pressSave(form);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.openDialogs().isEmpty(); }, 5000)) << "the form closes once saved";
            const std::vector<Json> sent = headersTo(editPath);
            ASSERT_EQ(sent.size(), 2u);
            for (const Json& body : sent)
                EXPECT_EQ(body.dump(), sent.front().dump()) << "a repeat sends the same values";
            stored(round);
            for (DialogRoute* route : dialogs.openDialogs())
                delete route;
            settle();
        }
    }
    /// Types `text` into an emptied field.
    static void fillField(QirInputField* input, const QString& text)
    {
        ASSERT_NE(input, nullptr);
        input->setText(QString());
        typeText(input->editor(), text);
    }
    /// A tap as the user makes it: the form scrolls the control into view first.
    static void tapInView(QWidget* control)
    {
        ASSERT_NE(control, nullptr);
        for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(control);
                break;
            }
        settle();
        tap(control);
    }
    /// Taps `tile` and answers the picker of the choice dialog it opened (null when none).
    DefaultCheckSelection* openChoiceOf(QWidget* tile)
    {
        const qsizetype before = dialogs.openDialogs().size();
        tapInView(tile);
        settle();
        if (dialogs.openDialogs().size() != before + 1)
            return nullptr;
        DialogRoute* route = dialogs.openDialogs().last();
        DialogWindow::settle(route);
        return route->findChild<DefaultCheckSelection*>();
    }
    /// Taps `tile` and picks the option labelled `label` in the dialog it opens.
    void pickIn(QWidget* tile, const QString& label)
    {
        const qsizetype before = dialogs.openDialogs().size();
        DefaultCheckSelection* selection = openChoiceOf(tile);
        ASSERT_NE(selection, nullptr) << "a choice dialog opens";
        DialogRoute* route = dialogs.openDialogs().last();
        QWidget* row = nullptr;
        for (QWidget* candidate : selection->rows())
            for (const QLabel* text : candidate->findChildren<QLabel*>())
                if (text->text() == label)
                    row = candidate;
        ASSERT_NE(row, nullptr) << label.toStdString();
        // A tap on the preselected option would take it back.
        if (!selection->chosen() || selection->chosen()->label != label)
            tap(row);
        const auto handler = route->findChild<TitledDialogFrame*>()->handler();
        ASSERT_TRUE(handler->actions() && handler->actions()->first().onTap) << "an option is chosen";
        handler->actions()->first().onTap();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.openDialogs().size() == before; }, 5000)) << "the choice closes";
        settle();
    }
    /// The labels a picker offers, in order.
    static QStringList labelsOf(const DefaultCheckSelection* selection)
    {
        QStringList labels;
        for (const CheckSelectionOption& option : selection->visibleOptions())
            labels.append(option->label);
        return labels;
    }
    static QString valueOf(const DefaultSelectOptionTile* tile)
    {
        return tile && tile->valueView() ? tile->valueView()->text() : QStringLiteral("<none>");
    }
    /// Every filled text field of `form` keeps its name in sight, whole, above its text.
    static void expectFilledFieldsNamed(QWidget* form)
    {
        int filled = 0;
        for (const QirInputField* field : form->findChildren<QirInputField*>()) {
            if (field->text().isEmpty() || !field->isVisibleTo(form))
                continue;
            ++filled;
            EXPECT_TRUE(showsWhole(field->caption(), field->hintText())) << field->objectName().toStdString();
        }
        EXPECT_GT(filled, 0);
    }
    /// Screenshots of the window with `form` scrolled to its top and to its end.
    void shoot(QWidget* form, const char* name)
    {
        auto* scroll = form->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        for (const char* end : {"_top", "_end"}) {
            scroll->verticalScrollBar()->setValue(end == std::string("_top") ? 0 : scroll->verticalScrollBar()->maximum());
            settle();
            saveScreenshot(window, QString::fromLatin1(name) + QString::fromLatin1(end));
        }
    }
    /// Lets `time` pass on the test clock.
    void pass(std::chrono::milliseconds time)
    {
        settle();
        clock.advance(time);
        settle();
    }
    QString lastToast() const
    {
        const std::vector<QString> shown = toastTexts();
        return shown.empty() ? QString() : shown.back();
    }
    static void settle(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    bool received(const char* path, std::size_t count = 1)
    {
        return QTest::qWaitFor([&] { return headersTo(path).size() >= count; }, 5000);
    }

    DialogService dialogs;
    std::shared_ptr<PosService> pos = std::make_shared<PosService>(api, storage);
    TemplateService dispatcher{scope, {}};
};

} // namespace zarv::test
