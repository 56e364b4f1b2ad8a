#pragma once

#include "backend/settings/deployment_settings.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace zarv {

class ApiService;
class AutoUpdater;
class ImageCache;
class StorageService;
class UserPrompts;

/// What AppService works with. ApiService and StorageService left null are taken from
/// the service locator at construction, the image cache too (else one of its own); the
/// dialog service is looked up when the update question opens; without an updater the
/// service makes a FeedAutoUpdater of its own. Toasts go through the registered
/// ToastService.
struct AppServiceParts {
    std::shared_ptr<ApiService> api{};
    std::shared_ptr<StorageService> storage{};
    std::shared_ptr<UserPrompts> prompts{};
    std::shared_ptr<ImageCache> images{};
    std::shared_ptr<AutoUpdater> updater{};
};

/// Application-level jobs that belong to no feature: the bank list filled once from the
/// back-office, the promotion images of the sign-in screen, the backend environment with
/// its OAuth2 client pair, and the update check that hands the feed to the auto-updater.
/// A process-wide service of the service locator's business group; it notifies its
/// listeners (changed()) when the environment changes. UI thread only.
class AppService : public QObject {
    Q_OBJECT
public:

    /// The channel folders of the update feed.
    static constexpr const char* kProductionChannel = "/RavelinPosV2";
    static constexpr const char* kPreviewChannel = "/RavelinPosV2-PreProd";
    /// "Програмын шинэ хувилбар гарсан байна татах уу ?"
    static QString updateQuestion();

    explicit AppService(AppServiceParts parts = {}, QObject* parent = nullptr);
    ~AppService() override;

    /// Keeps the root view, over which the update question opens; start-up calls it once
    /// after the first frame.
    AppService& init(QWidget* context);

    /// Fills the "bank_list" box once: when it holds no bank, downloads the bank list and
    /// stores every bank whose "has_pos" is exactly true under its "mb_bank_no" (all in one
    /// write, once the whole list was read) and answers true. False without a request when
    /// the box holds a bank; false with an error toast of the reply's message when the
    /// back-office refuses; false (logged) when the list cannot be read or stored.
    QCoro::Task<bool> syncBankList();

    /// Stores the environment's name under "api_type" of the app box (none: PRODUCTION),
    /// selects its client pair (the development pair for DEVELOPMENT, the main pair
    /// otherwise) and notifies the listeners. Resets nothing else.
    QCoro::Task<> setApiType(std::optional<DevelopmentMode> mode = std::nullopt);

    /// The promotion images: the asset bucket of the stored environment (the staging bucket
    /// for TESTING, the production bucket otherwise) followed by each "image_path" of the
    /// content list, in reply order, each pre-loaded into the image cache while `context`
    /// is still shown. Empty when the request fails, and (logged) when an "image_path" is
    /// not a text.
    QCoro::Task<QStringList> fetchPromotionImages(QWidget* context);

    /// Reads the update feed of the stored environment (a plain GET, 10 s). When its newest
    /// build number is above the running one, it asks updateQuestion() and hands the feed to
    /// the auto-updater only after the cashier confirms, without waiting for the answer; with
    /// no root view or no UserPrompts the question cannot be asked, so nothing starts (logged).
    /// True when a newer build was found; false on any failure (a request failure is logged)
    /// or without one.
    QCoro::Task<bool> checkApplicationUpdate();

    /// The update base of the deployment ("<update host>/pos") followed by the channel
    /// folder of `mode`.
    static QString updateBase(DevelopmentMode mode);
    /// The newest build number that a feed's "title" elements name, 0 when none does; nothing
    /// when the document is not XML. A title counts when its first "."-separated part is a
    /// whole number; it names its last part (0 when that is not a whole number). The last
    /// counting title of the document decides.
    static std::optional<qint64> latestBuildInFeed(const QByteArray& feed);
    /// The running build: the build number of the application version (AppVersion) as a
    /// whole number, 0 when there is none.
    static qint64 runningBuildNumber();

Q_SIGNALS:
    void changed();

private:
    /// Hands `base` + "/windows/appcast.xml" to the auto-updater, checks now and schedules
    /// a check every hour.
    QCoro::Task<> runWindowsAutoUpdate(QString base);
    void startWindowsAutoUpdate(QString base);
    std::shared_ptr<UserPrompts> prompts() const;
    DevelopmentMode storedMode() const;

    AppServiceParts m_parts;
    QPointer<QWidget> m_context;
    // Lives with the service: a client that ended with the check's frame would be destroyed
    // from inside its own reply's signal (the frame ends when the reply finishes or aborts).
    QNetworkAccessManager m_feedClient;
};

} // namespace zarv
