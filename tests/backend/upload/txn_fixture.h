#pragma once

// A paired terminal against the fake back-office on loopback with the real store, the
// user, POS and API services in the service locator, a signed-in cashier, a recording of
// the error toasts, and a cart of our own behind the sale upload's cart view.

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_fixture.h"
#include "backend/services/user_prompts.h"
#include "backend/upload/transaction_sync_processor.h"
#include "backend/upload/txn_notifier.h"
#include "utilities/format.h"

#include "test_cart.h"

#include <QTest>

#include <chrono>
#include <memory>
#include <optional>

namespace zarv::test {

/// What the toasts showed, as the kit would show them.
class RecordingPrompts final : public UserPrompts {
public:
    void showError(const QString& message) override { errors.append(message); }
    void showSuccess(const QString& message) override { successes.append(message); }
    void askConfirmation(const QString&, std::function<void()>) override {}
    QStringList errors;
    QStringList successes;
};

class TxnFixture : public ApiFixture {
protected:
    static constexpr const char* kSyncPath = TxnNotifier::kSyncPath;

    TxnFixture()
    {
        registerSessionServices();
        getIt.registerSingleton<UserPrompts>(prompts);
        UserModel cashier;
        cashier.pk = QStringLiteral("u-7");
        cashier.name = QStringLiteral("Болор");
        users->setUser(cashier);
        notifier = std::make_shared<TxnNotifier>(m_service, sharedHttp, sharedApi);
        notifier->setDeviceReader([] { return TerminalDevice{QStringLiteral("Model X"), QStringLiteral("22H2"), QStringLiteral("dev-1")}; });
    }
    ~TxnFixture() override
    {
        notifier.reset();
        getIt.unregister<UserPrompts>();
    }

    std::unique_ptr<TransactionSyncProcessor> processorFor(std::shared_ptr<const SaleCartView> cart, InfoModel info = testPosInfo())
    {
        TransactionSyncProcessor::Fields fields;
        fields.userService = users;
        fields.posService = pos;
        fields.cart = std::move(cart);
        fields.info = std::move(info);
        fields.api = sharedApi;
        fields.logService = getIt.find<LogService>();
        return std::make_unique<TransactionSyncProcessor>(std::move(fields));
    }

    /// Runs `task` to its end while the manual clock moves on in steps of 100 ms.
    template<typename T>
    T runWithClock(QCoro::Task<T>&& task)
    {
        std::optional<T> result;
        auto keeper = keepResult(std::move(task), result);
        const bool ended = QTest::qWaitFor(
            [&] {
                clock.advance(std::chrono::milliseconds(100));
                return result.has_value();
            },
            20'000);
        EXPECT_TRUE(ended) << "the operation did not end";
        return result ? std::move(*result) : T{};
    }

    QList<TransactionSyncHiveModel> synced() const { return m_service->transactionBox()->values(); }
    QList<TransactionSyncHiveModel> failed() const { return m_service->failedCardTxn()->values(); }

    /// The upload record of `cart` as the cash flow builds it.
    TransactionSyncModel recordOf(const std::shared_ptr<TestCart>& cart)
    {
        auto processor = processorFor(cart);
        return processor->buildTxnPayloadData(std::nullopt, QStringLiteral("u-7"), false, testPosInfo(), {}, cart->paidAmount(),
                                              cart->changeAmount(), testMethods(), std::nullopt, std::nullopt);
    }

    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    std::shared_ptr<TxnNotifier> notifier;
};

} // namespace zarv::test
