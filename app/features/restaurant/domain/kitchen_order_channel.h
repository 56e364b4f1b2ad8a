#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class StorageService;
class WebSocketService;

namespace restaurant {

/// The local order channel of the restaurant: one WebSocket to the kitchen's order server on
/// this machine, at "ws://<host>:<port>/ws/pos/<branch code>/orders/" (host and port from the
/// deployment settings, loopback only). An order frame that the channel cannot take now is
/// kept in the store, in order, and sent as soon as the channel is connected again, also
/// after a restart; a kept frame leaves the store only once the socket has written it. The
/// cashier is warned once per kept frame. One per process; UI thread only; nothing here
/// throws.
class KitchenOrderChannel : public QObject {
    Q_OBJECT
public:
    /// The config box key of the kept frames: one JSON list, oldest first.
    static constexpr const char* kStoreKey = "KITCHEN_PENDING_ORDERS";

    /// The warning shown when a frame is kept for later.
    static QString keptMessage();

    /// Over `socket` and the branch code of `storage` (the service locator's when not given).
    explicit KitchenOrderChannel(std::shared_ptr<WebSocketService> socket = nullptr,
                                 std::shared_ptr<StorageService> storage = nullptr, QObject* parent = nullptr);
    ~KitchenOrderChannel() override;

    /// The channel of the process, made over the service locator's socket at first use.
    static std::shared_ptr<KitchenOrderChannel> shared();

    /// The channel's address for `branchCode`; none for an empty branch code or a host that is
    /// not a loopback address. The branch code is percent-encoded as a path segment.
    static std::optional<QUrl> addressFor(const QString& host, quint16 port, const QString& branchCode);

    /// Connects for the stored branch code ("BRC_CODE"); nothing without one. Completes after
    /// the first attempt. Every open is matched by a close.
    QCoro::Task<> open();
    /// Stops the connection and its reconnection once the last opener closed; kept frames
    /// stay kept.
    QCoro::Task<> close();
    /// The start of a run: when frames of an earlier run are kept, the channel is opened until
    /// the socket has written them all, and then closed again (it stays up while a screen
    /// holds it open). Nothing when no frame is kept or a delivery runs already.
    QCoro::Task<> deliverKept();

    /// Sends {"type":"order_send","data":data,"timestamp":now}, or keeps it when the channel
    /// is not connected (or frames are still waiting before it).
    void sendOrder(const nlohmann::ordered_json& data);

    /// The frames kept for later, oldest first (those of an earlier run included).
    const QList<nlohmann::ordered_json>& pending();
    WebSocketService& socket() const { return *m_socket; }

private:
    /// Writes the kept frames, oldest first, while the channel takes them.
    void flush();
    /// Puts the kept frames of the store before those of this run, once.
    void loadKept();
    /// Stores the kept frames (removes the key when there are none); false when not stored.
    bool storeKept();

    std::shared_ptr<WebSocketService> m_socket;
    std::shared_ptr<StorageService> m_storage;
    QList<nlohmann::ordered_json> m_pending;
    bool m_loaded = false;
    int m_openers = 0;
    /// deliverKept holds the channel open until the kept frames are written.
    bool m_delivering = false;
};

} // namespace restaurant
} // namespace zarv
