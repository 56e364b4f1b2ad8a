#pragma once

#include "foundation/notifiers/auto_dispose_provider.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/records/catalogue/item_model.h"
#include "utilities/result.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace zarv {

class StorageService;

/// A page of the stored item records: the records from a position on, in box order, and how
/// many records the box holds.
struct ProductPage {
    QList<ItemModel> items{};
    qsizetype total = 0;
};

/// The stored item records of box "ITEMS", saleable or not.
class ProductRepository {
public:
    /// The most records a page reads.
    static constexpr qsizetype kPageSize = 50;

    virtual ~ProductRepository() = default;
    /// At most kPageSize records in box order from position `from` (only those are read);
    /// "Failed to get products: <cause>" when the box cannot be read.
    virtual QCoro::Task<Result<ProductPage, QString>> getProductPage(qsizetype from) = 0;
    /// Stores `item` under its pk, replacing the earlier record, once the write committed;
    /// "Failed to update product: <cause>" otherwise.
    virtual QCoro::Task<Result<void, QString>> updateProduct(ItemModel item) = 0;
    /// Applies `change` to the record stored under `pk` as it is now and stores it, once the
    /// write committed: a field set this way never brings back what a copy read earlier held
    /// (a stock figure a sale has lowered since). "Failed to update product: <cause>" otherwise,
    /// also when no record is stored under `pk`.
    virtual QCoro::Task<Result<void, QString>> updateStoredProduct(QString pk, std::function<void(ItemModel&)> change) = 0;
};

class ProductRepositoryImpl final : public ProductRepository {
public:
    /// Over the service locator's store unless given.
    explicit ProductRepositoryImpl(std::shared_ptr<StorageService> storage = nullptr);
    QCoro::Task<Result<ProductPage, QString>> getProductPage(qsizetype from) override;
    QCoro::Task<Result<void, QString>> updateProduct(ItemModel item) override;
    QCoro::Task<Result<void, QString>> updateStoredProduct(QString pk, std::function<void(ItemModel&)> change) override;

private:
    std::shared_ptr<StorageService> m_storage;
};

extern const AutoDisposeProvider<ProductRepository> productRepositoryProvider;

/// The stored item records, loaded after the current turn of the event loop: the first page
/// of them (the whole catalogue is never read at once) and how many there are.
struct StoredProducts {
    enum class Status { loading, loaded, failed };
    Status status = Status::loading;
    /// The first records in box order, at most ProductRepository::kPageSize.
    QList<ItemModel> items{};
    /// How many records the box holds.
    qsizetype total = 0;
    /// "Failed to load products: <cause>" when the load failed.
    QString error{};

    bool operator==(const StoredProducts&) const = default;
};

/// The published stored items and the easy-mode step of sign-in. UI thread only.
class StoredProductsNotifier : public Notifier<StoredProducts>, public std::enable_shared_from_this<StoredProductsNotifier> {
public:
    explicit StoredProductsNotifier(std::shared_ptr<ProductRepository> repository);
    /// Makes a notifier whose load starts after the current turn of the event loop.
    static std::shared_ptr<StoredProductsNotifier> create(std::shared_ptr<ProductRepository> repository);

    /// Reads the first page again.
    QCoro::Task<> load();

    /// On a loaded list that is not empty: the first item becomes the easy-mode item (its
    /// easy-mode flag set, the rest of the record kept) in the list and in the store, where
    /// the flag is set on the record as stored now. While
    /// the list is loading, after a failed load and on an empty list nothing changes.
    /// "Failed to set first item as easy mode: <cause>" when the write fails.
    QCoro::Task<Result<void, QString>> setFirstItemAsEasyMode();

private:
    std::shared_ptr<ProductRepository> m_repository;
};

extern const AutoDisposeProvider<StoredProductsNotifier> storedProductsNotifierProvider;

} // namespace zarv
