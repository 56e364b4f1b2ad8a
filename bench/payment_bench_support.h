#pragma once

// The payment benches drive the real payment dialog over the tests' cash-sale setting: the
// fake back-office on loopback (with an added latency), the fake terminal-link program and
// IPPOS bridge on loopback, the real store in a temporary folder, the cart engine and sale
// upload, and a zero-delay printer double. The manual clock of that setting follows the real
// time here, so that every wait of the flow costs what it costs at the counter.

#include "features/payments/cash_fixture.h"

#include "backend/domain/payment_service.h"
#include "backend/settings/deployment_settings.h"

#include "fake_ippos.h"
#include "fake_terminal_link.h"

#include "bench_samples.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace zarv::bench {

/// The cash-sale setting with the card programs on loopback and a paired card terminal.
class PaymentBench : public test::CashFixture {
public:
    PaymentBench()
    {
        DeploymentSettings settings = DeploymentSettings::current();
        settings.payments.terminalLinkPort = link.start();
        settings.payments.ipposPort = ippos.start();
        DeploymentSettings::setCurrent(settings);
        PaymentConfigModel config;
        config.terminal = TerminalModel{.terminal_id = QStringLiteral("13000123"), .trc = QStringLiteral("COM3")};
        test::runTaskOrThrow(PaymentService::instance()->updatePaymentConfig(config));
    }
    ~PaymentBench() override { DeploymentSettings::setCurrent(DeploymentSettings{}); }

    void TestBody() override {}

    using CashFixture::bh;
    using CashFixture::cart;
    using CashFixture::cartOf;
    using CashFixture::drain;
    using CashFixture::model;
    using CashFixture::openDialog;
    using CashFixture::payment;
    using CashFixture::window;
    using TxnFixture::notifier;
    using TxnFixture::sharedApi;
    using TxnFixture::users;
    using StorageFixture::service;
    using StorageFixture::sharedService;

    /// Every back-office reply `latency` late.
    void setBackofficeLatency(std::chrono::milliseconds latency) { backend.setLatency(latency); }

    /// Runs the event loop, the manual clock moving with the real time, until `done` holds;
    /// false when it did not within `limitMs` of real time.
    bool spinUntil(const std::function<bool()>& done, int limitMs = 30'000)
    {
        QElapsedTimer real;
        real.start();
        qint64 movedUs = 0;
        while (!done()) {
            if (real.elapsed() > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const qint64 nowUs = real.nsecsElapsed() / 1000;
            if (nowUs > movedUs) {
                clock.advance(std::chrono::microseconds(nowUs - movedUs));
                movedUs = nowUs;
            }
            QThread::yieldCurrentThread();
        }
        return true;
    }

    /// Runs `task` to its end as spinUntil does.
    template<typename T>
    std::optional<T> runTask(QCoro::Task<T> task)
    {
        std::optional<T> result;
        bool ended = false;
        auto body = [](QCoro::Task<T> t, std::optional<T>& out, bool& end) -> QCoro::Task<> {
            try {
                out = co_await std::move(t);
            } catch (const std::exception&) {
            }
            end = true;
        };
        startDetached(body(std::move(task), result, ended), QStringLiteral("bench task"));
        (void)spinUntil([&] { return ended; });
        return result;
    }

    /// The sale of the last run went: the completion printed, the dialog closed and the paid
    /// cart was removed.
    bool saleFinished()
    {
        return window.dialogs.openDialogs().isEmpty() && cart().selectedCart() == nullptr && !payment().hasPendingReset();
    }
    /// Closes whatever a failed run left open and removes its cart.
    void clearAfterFailure()
    {
        for (DialogRoute* route : window.dialogs.openDialogs())
            delete route;
        drain();
        if (const CartRef left = cart().selectedCart())
            cart().removeCart(left);
        drain();
    }

    int backofficeRequests() const { return int(backend.requests().size()); }
    void clearRequests()
    {
        backend.clearRequests();
        link.clearRequests();
    }

    fake::FakeTerminalLink link;
    fake::FakeIppos ippos;
};

/// Milliseconds since `timer` started.
inline double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace zarv::bench
