#pragma once

#include "backend/network/http_fixture.h"

#include "backend/network/api_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/kit_user_prompts.h"
#include "kit/overlay/overlay_layer.h"
#include "kit/overlay/toast_service.h"

#include <QLabel>
#include <QWidget>

#include <memory>
#include <vector>

namespace zarv::test {

using Json = nlohmann::ordered_json;

/// A paired terminal with a live token against the fake back-office, the real store, an
/// ApiService over them, and a ToastService over a window so that tests read the toasts.
class DomainFixture : public HttpFixture {
protected:
    DomainFixture()
        : storage(getIt.find<StorageService>())
        , sharedHttp(std::make_shared<HttpService>(storage))
        , api(std::make_shared<ApiService>(sharedHttp, storage))
        , toasts(std::make_shared<ToastService>())
    {
        getIt.registerSingleton<HttpService>(sharedHttp);
        window.resize(1200, 800);
        OverlayLayer::install(&window);
        window.show();
        toasts->initialize(&window);
        getIt.registerSingleton<ToastService>(toasts);
        getIt.registerSingleton<UserPrompts>(std::make_shared<KitUserPrompts>());
        pair();
        grantToken();
    }
    ~DomainFixture() override
    {
        getIt.unregister<ToastService>();
        getIt.unregister<UserPrompts>();
        getIt.unregister<HttpService>();
    }

    /// A successful envelope around `ret`.
    static fake::Reply okReply(const Json& ret)
    {
        Json body = {{"status_code", "ok"}, {"ret", ret}};
        return fake::Reply::json(QByteArray::fromStdString(body.dump()));
    }
    /// A refused envelope; with a message body when `message` is not empty.
    static fake::Reply refusedReply(const QString& message, const Json& ret = nullptr)
    {
        Json body = {{"status_code", "error"}};
        if (!message.isEmpty())
            body["msg"] = {{"body", message.toStdString()}};
        if (!ret.is_null())
            body["ret"] = ret;
        return fake::Reply::json(QByteArray::fromStdString(body.dump()));
    }
    /// Answers `reply` on `path` for every method, in place of the seeded route.
    void answer(const QString& path, const fake::Reply& reply)
    {
        for (const char* method : {"GET", "POST", "PUT", "DELETE"})
            backend.route(method, path, [reply](const fake::RecordedRequest&) { return reply; });
    }
    /// The requests to `path` as JSON bodies.
    static Json bodyOf(const fake::RecordedRequest& request)
    {
        return Json::parse(request.body.toStdString(), nullptr, false);
    }

    /// The texts of the toasts on screen, oldest first.
    std::vector<QString> toastTexts() const
    {
        std::vector<QString> out;
        for (QWidget* toast : toasts->activeToasts()) {
            if (const auto* label = toast->findChild<QLabel*>(QStringLiteral("toastMessage")))
                out.push_back(label->text());
        }
        return out;
    }

    std::shared_ptr<StorageService> storage;
    std::shared_ptr<HttpService> sharedHttp;
    std::shared_ptr<ApiService> api;
    QWidget window;
    std::shared_ptr<ToastService> toasts;
};

} // namespace zarv::test
