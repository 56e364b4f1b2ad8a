/*
 * Shows the sellers as a scrolling column of cards under a title and a search field. The
 * constructor builds the frame once; after that, a change of the search text or of the user
 * notifier's state leads to render, which throws the cards away and builds them anew. Downloading
 * the users and offering the add action wait until the screen is first shown. Each render also
 * records the sellers listed and the texts of their cards, in the same order as the cards.
 */
#include "features/users/presentation/seller_list_screen.h"

#include "backend/state/user_notifier.h"
#include "features/users/domain/user_kind.h"
#include "features/users/presentation/user_edit_screen.h"
#include "features/users/presentation/user_register_screen.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/first_show.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarv {

SellerListScreen::SellerListScreen(ProviderScope& scope, std::shared_ptr<DialogHandler> handler, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_handler(std::move(handler)), m_users(scope.read(userNotifierProvider)),
      m_filter(new TextController(QString(), this))
{
    setObjectName(QStringLiteral("seller_list_screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QLabel(UserKindTexts::of(UserKind::seller).title, this);
    header->setObjectName(QStringLiteral("seller_list_header"));
    header->setAlignment(Qt::AlignCenter);
    header->setFixedHeight(98);
    header->setStyleSheet(QStringLiteral("QLabel { font-size: 24pt; font-weight: bold; border-bottom: 1px solid #E0E0E0; }"));
    column->addWidget(header);
    column->addSpacing(16);
    m_search = new QirInputField({.controller = m_filter,
                                  .prefixIcon = iconView(KitIcon::search, MaterialColors::grey),
                                  .hint = AppLocalizations().search(),
                                  .borderType = BorderType::vertical,
                                  .required = false},
                                 this);
    AutomationHelper::withAutomationId(m_search, AutomationHelper::generateAutomationId(QStringLiteral("search"), QStringLiteral("input"),
                                                                                       QStringLiteral("seller_list")));
    column->addWidget(m_search);
    column->addSpacing(16);
    auto* scroll = new QScrollArea(this);
    // Lets the card container follow the width of the view instead of keeping its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* cards = new QWidget(scroll);
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    // Must stay the last item of this layout: it pushes the cards to the top, and render relies on
    // it both when clearing and when inserting.
    m_cards->addStretch(1);
    scroll->setWidget(cards);
    column->addWidget(scroll, 1);

    // An absent result means no filter, so render falls back to the notifier's full list; a
    // present but empty result means nothing matched and shows no cards. The search covers users
    // of both kinds, and render then leaves out the waiters.
    connect(m_filter, &TextController::changed, this, [this](const QString& text) {
        if (text.isEmpty())
            m_found.reset();
        else
            m_found = searchUsersByNameOrCode(m_users.userLists(), text);
        render();
    });
    // Fires once right away, so render already runs inside the constructor; the card layout and
    // its stretch have to exist before this line.
    m_watch = m_users.listen([this](const UserState&) { render(); }, Fire::nowAndOnChange);
    // The screen may be destroyed before the callback runs, hence the guarded pointer. The action
    // below checks it again, because the handler is shared and can outlive the screen.
    afterFirstShow(this, [self = QPointer<SellerListScreen>(this)] {
        if (!self)
            return;
        self->m_users.downloadUsers();
        if (self->m_handler)
            self->m_handler->change(QList<DialogAction>{{.onTap =
                                                            [self] {
                                                                if (self)
                                                                    self->openAdd();
                                                            },
                                                        .label = QStringLiteral("Бүртгэх")}});
    });
}

SellerListScreen::~SellerListScreen() = default;

QList<QStringList> SellerListScreen::cardTexts() const
{
    return m_cardTexts;
}

void SellerListScreen::render()
{
    // Takes items from the front until only the stretch is left. takeAt passes ownership of the
    // layout item to the caller, so it is deleted here; the card itself is not part of the item
    // and goes with deleteLater, once control is back in the event loop.
    while (m_cards->count() > 1) {
        QLayoutItem* item = m_cards->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_listed.clear();
    m_cardTexts.clear();
    // A reference, so the list is not copied; it has to stay unchanged while the loop runs.
    const QList<UserModel>& source = m_found ? *m_found : m_users.userLists();
    for (const UserModel& user : source) {
        // Skipped before anything is recorded, so index i in m_listed, in m_cardTexts and among
        // the cards means the same seller.
        if (!listsUser(UserKind::seller, user))
            continue;
        m_listed.append(user);
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("seller_list_card"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("#seller_list_card { background: white; border-bottom: 1px solid #E0E0E0; }"));
        auto* lines = new QVBoxLayout(card);
        lines->setContentsMargins(12, 8, 12, 10);
        const QString code = QStringLiteral("Нэвтрэх код: ") + user.code.value_or(QString());
        const QString level = QStringLiteral("Хандах эрх: ") + sellerLevelLabel(user);
        // Four texts in a fixed order: last name, first name, code, level. Absent values leave
        // just the caption. The last two share one row on the card but stay separate entries here.
        QStringList texts{QStringLiteral("Овог: ") + user.lastName.value_or(QString()),
                          QStringLiteral("Нэр: ") + user.name.value_or(QString()), code, level};
        lines->addWidget(new QLabel(texts[0], card));
        lines->addWidget(new QLabel(texts[1], card));
        auto* access = new QHBoxLayout;
        access->setSpacing(10);
        access->addWidget(new QLabel(code, card));
        access->addWidget(new QLabel(level, card));
        access->addStretch(1);
        lines->addLayout(access);
        // The warning becomes a fifth text, so an entry of length five marks a seller who may not
        // work at this POS.
        if (!mayWorkAtThisPos(user)) {
            QLabel* warning = posWarningLine(card);
            lines->addWidget(warning);
            texts.append(warning->text());
        }
        m_cardTexts.append(texts);
        // The stretch is last, so count - 1 is the place just before it: with two cards and the
        // stretch the count is 3, and the new card goes in at index 2, after both. The layout also
        // gives the parentless card its parent.
        m_cards->insertWidget(m_cards->count() - 1, card);
    }
}

void SellerListScreen::openAdd()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    // A new handler for every opening, shared by the form and the dialog around it, so the form
    // can reach the dialog's actions. It is separate from m_handler, which belongs to this
    // screen's own surroundings.
    auto handler = std::make_shared<DialogHandler>();
    startDetached(dialogs->showDialogBox(new SellerEditScreen(m_scope, std::nullopt, handler, true),
                                         UserKindTexts::of(UserKind::seller).addTitle,
                                         {.contentPadding = QMargins(), .handler = handler}),
                  QStringLiteral("[Users] the add dialog"));
}

} // namespace zarv
