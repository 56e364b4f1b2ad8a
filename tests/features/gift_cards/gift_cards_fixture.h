#pragma once

// A paired terminal against the fake back-office with the real store, the kit's window with
// its toasts, the session's scope holding a gift-card list over the registered services, and
// POS information of company 2 with the branch code "B01". The clock stands at 10:00 on
// 7 March 2025.

#include "backend/state/user_notifier.h"
#include "backend/upload/txn_fixture.h"
#include "features/gift_cards/data/gift_card_repository.h"
#include "features/gift_cards/domain/gift_card_list_notifier.h"

#include "support/kit_driver.h"

#include "route_support.h"

namespace zarv::test {

class GiftCardsFixture : public TxnFixture {
protected:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kProgramsPath = "/m25_new/loyalty_gift_card_programs_list/";
    static constexpr const char* kCardsPath = "/m25_new/loyalty_gift_cards_list/";

    GiftCardsFixture()
    {
        registerService();
        auto box = service().infoBox();
        EXPECT_TRUE(box && box->isOpen());
        EXPECT_TRUE(box->clear().ok());
        EXPECT_TRUE(box->add(testPosInfo()).ok());
        storeConfig(SettingsKey::brcCode, Value(QStringLiteral("B01")));
        list = std::make_shared<GiftCardListNotifier>(std::make_shared<GiftCardRepository>(sharedApi, m_service));
        scope.overrideWith(giftCardListProvider, list);
    }
    ~GiftCardsFixture() override { drain(); }

    static Json card(qint64 id, const char* code, qint64 program, const char* programName, const char* partner,
                     double points = 1000, bool active = true, Json expires = nullptr)
    {
        return Json{{"id", id},       {"code", code},         {"points", points},  {"program_id", program},
                    {"program_name", programName}, {"partner_name", partner}, {"active", active}, {"expiration_date", expires}};
    }

    /// Serves `programs` and, per programme id, the cards of `cards` that name it.
    void serve(Json programs, Json cards)
    {
        backend.route("POST", QString::fromLatin1(kProgramsPath), [programs](const fake::RecordedRequest&) {
            return fake::okReply(Json{{"success", true}, {"programs", programs}});
        });
        backend.route("POST", QString::fromLatin1(kCardsPath), [cards](const fake::RecordedRequest& request) {
            const Json params = fake::rpcParams(request);
            Json out = Json::array();
            for (const Json& c : cards)
                if (c.is_object() && c["program_id"] == params["program_id"])
                    out.push_back(c);
            return fake::okReply(Json{{"success", true}, {"cards", out}});
        });
    }

    /// Programme 1 "Зуны карт" with GC-1 ("ABC Trade") and GC-2 ("Бат"), programme 2
    /// "Өвлийн карт" with GC-3 ("Дорж").
    void serveTwoProgrammes()
    {
        serve(Json::array({Json{{"id", 1}, {"name", "Зуны карт"}}, Json{{"id", 2}, {"name", "Өвлийн карт"}}}),
              Json::array({card(11, "GC-1", 1, "Зуны карт", "ABC Trade"), card(12, "GC-2", 1, "Зуны карт", "Бат"),
                           card(21, "GC-3", 2, "Өвлийн карт", "Дорж")}));
    }

    void load() { runTask(list->loadCards()); }

    void signIn(const QString& level)
    {
        UserModel user;
        user.pk = QStringLiteral("u-9");
        user.name = QStringLiteral("Сэцэн");
        user.userLevel = level;
        scope.read(userNotifierProvider).setCurrentUser(user);
    }
    void signOut() { scope.read(userNotifierProvider).setUser(); }

    static QStringList codes(const QList<GiftCardRecord>& cards)
    {
        QStringList out;
        for (const GiftCardRecord& c : cards)
            out.append(c.code);
        return out;
    }

    void drain()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    KitWindow kit;
    ProviderScope scope;
    std::shared_ptr<GiftCardListNotifier> list;
};

} // namespace zarv::test
