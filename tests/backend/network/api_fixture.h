#pragma once

#include "http_fixture.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/network/api_service.h"
#include "foundation/runtime/service_locator.h"

#include "api_routes.h"
#include "route_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <span>

namespace zarv::test {

/// Form-decoded (blank for "+") query pairs in the order they were sent.
using QueryPairs = QList<std::pair<QString, QString>>;

/// One facade operation as the back-office must receive it: the call (arguments and the
/// stored settings before it) → method, path, query, header set, exact body and time-out.
struct ApiCase {
    const char* name;
    std::function<QCoro::Task<GenericResponse>(ApiService&)> call;
    QByteArray method;
    /// The decoded path, without the query.
    QString path;
    /// Nothing: no query at all.
    std::optional<QueryPairs> query{};
    HeaderType headers = HeaderType::user;
    /// The exact body text; empty for none.
    QString body{};
    std::chrono::milliseconds timeout{0};
    /// The stored branch code and last download time before the call; nothing removes
    /// the key.
    std::optional<Value> storedBrc = Value(QStringLiteral("B01"));
    std::optional<Value> storedLastDateTime{};
    /// Whether the seeded back-office accepts the request.
    bool succeeds = true;
};

/// A paired terminal with a live token against the fake back-office, and an ApiService
/// taken from the service locator as the start-up makes it.
class ApiFixture : public HttpFixture {
protected:
    ApiFixture() : sharedHttp(std::make_shared<HttpService>())
    {
        getIt.registerSingleton<HttpService>(sharedHttp);
        api = std::make_unique<ApiService>();
        pair();
        grantToken();
    }
    ~ApiFixture() override
    {
        if (sharedApi) {
            getIt.unregister<UserService>();
            getIt.unregister<PosService>();
            getIt.unregister<ApiService>();
        }
        api.reset();
        getIt.unregister<HttpService>();
    }

    /// Registers the API, POS and user services over this terminal as the start-up does
    /// (`sharedApi` takes the place of `api`); they leave the locator with the fixture.
    void registerSessionServices()
    {
        api.reset();
        sharedApi = std::make_shared<ApiService>(sharedHttp, m_service);
        getIt.registerSingleton<ApiService>(sharedApi);
        pos = std::make_shared<PosService>(sharedApi, m_service);
        getIt.registerSingleton<PosService>(pos);
        users = std::make_shared<UserService>(m_service, sharedHttp);
        getIt.registerSingleton<UserService>(users);
    }

    /// Stores `value` under `key` of the config box, or removes the key for nothing.
    void storeConfig(QLatin1StringView key, const std::optional<Value>& value)
    {
        if (value)
            setConfig(key, *value);
        else
            runTask(HiveManager::deleteKeyValue(service().configBox(), BoxKey(key)));
    }

    /// The one request the back-office received since the last clear.
    fake::RecordedRequest onlyRequest(const fake::FakeBackoffice& server) const
    {
        const QList<fake::RecordedRequest> received = server.requests();
        EXPECT_EQ(received.size(), 1);
        return received.isEmpty() ? fake::RecordedRequest{} : received.first();
    }

    static QueryPairs queryOf(const fake::RecordedRequest& request)
    {
        QueryPairs pairs;
        const QString raw = request.query.query(QUrl::FullyEncoded);
        for (const QString& item : raw.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const QString key = item.section(QLatin1Char('='), 0, 0);
            pairs.append({key, fake::formValue(request, key).value_or(QStringLiteral("<absent>"))});
        }
        return pairs;
    }

    /// The request carries exactly the entries of the header set `type` (names the set
    /// leaves out are absent).
    void expectHeaderSet(const fake::RecordedRequest& sent, HeaderType type)
    {
        const std::optional<HeaderMap> expected = runTask(sharedHttp->fillHeaders(type));
        const std::optional<HeaderMap> userSet = runTask(sharedHttp->fillHeaders(HeaderType::user));
        ASSERT_TRUE(userSet);
        for (const auto& [name, value] : *userSet) {
            if (!expected && (name == QLatin1String("User-Agent") || name == QLatin1String("Content-Type")))
                continue; // the HTTP client labels the body and names itself when the set has none
            const QByteArray lower = name.toLower().toUtf8();
            if (expected && expected->contains(name))
                EXPECT_EQ(sent.header(lower), expected->value(name).toUtf8()) << lower.constData();
            else
                EXPECT_FALSE(sent.headers.contains(lower)) << lower.constData() << " is not in the set";
        }
    }

    /// Runs every case against the back-office: once as seeded (request shape and
    /// outcome), once against a back-office that never answers (the time-out).
    void runCases(std::span<const ApiCase> cases)
    {
        for (const ApiCase& c : cases) {
            SCOPED_TRACE(c.name);
            storeConfig(SettingsKey::brcCode, c.storedBrc);
            storeConfig(SettingsKey::lastDateTime, c.storedLastDateTime);

            backend.clearRequests();
            const GenericResponse r = runTask(c.call(*api));
            const fake::RecordedRequest sent = onlyRequest(backend);
            EXPECT_EQ(sent.method, c.method);
            EXPECT_EQ(sent.path, c.path);
            if (c.query)
                EXPECT_EQ(queryOf(sent), *c.query);
            else
                EXPECT_TRUE(sent.query.isEmpty()) << sent.query.query().toStdString();
            expectHeaderSet(sent, c.headers);
            EXPECT_EQ(QString::fromUtf8(sent.body), c.body);
            EXPECT_EQ(r.success, c.succeeds) << r.body.toStdString();

            expectTimeOut(c);
        }
    }

    /// The operation gives up after exactly its time-out.
    void expectTimeOut(const ApiCase& c)
    {
        fake::Reply never = fake::Reply::json(R"({"status_code":"ok"})");
        never.delay = std::chrono::minutes(10);
        backend.overrideReply("*", c.path, never);
        backend.clearRequests();
        auto task = c.call(*api);
        ASSERT_TRUE(waitForRequests(backend, 1));
        clock.advance(c.timeout - std::chrono::milliseconds(100));
        settle();
        EXPECT_FALSE(task.isReady()) << "cut off before its time-out";
        clock.advance(std::chrono::milliseconds(200));
        const GenericResponse r = runTask(std::move(task));
        ASSERT_TRUE(r.msg);
        EXPECT_EQ(r.msg->code.value_or(QString()), QStringLiteral("timeout"));
        backend.clearOverrides();
    }

    std::shared_ptr<HttpService> sharedHttp;
    std::unique_ptr<ApiService> api;
    /// Set by registerSessionServices().
    std::shared_ptr<ApiService> sharedApi;
    std::shared_ptr<PosService> pos;
    std::shared_ptr<UserService> users;
};

} // namespace zarv::test
