#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <memory>

class QLabel;

namespace zarv {

class ApiService;
class CartBHService;
class ClockTimer;
class ProductsNotifier;
class ProviderScope;
class QirDynamicButton;
class QirInputField;
class StorageService;

/// The dialog of excise-stamped goods: the cashier scans an article's stock QR code, the
/// back-office names the article it belongs to (name, code, packaging), and "Сонгох" records
/// the code on the saleable product whose barcode is that code and puts one of it in the
/// cart. The code is checked 300 ms after the last keystroke, so a scanner's burst sends one
/// request. The QR field keeps the keyboard focus while the dialog is open.
class StockQrCheck : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCheckDelay{300};
    static constexpr std::chrono::milliseconds kRefocusDelay{300};

    /// The collaborators; the service locator's when not given, taken when the view is made.
    struct Services {
        std::shared_ptr<ApiService> api;
        std::shared_ptr<StorageService> storage;
        std::shared_ptr<CartBHService> cart;
    };

    /// The saleable items come from the scope's ProductsNotifier, read once here.
    explicit StockQrCheck(ProviderScope& scope, Services services = {}, QWidget* parent = nullptr);
    ~StockQrCheck() override;

    QirInputField* qrField() const { return m_qr; }
    QString articleName() const { return m_name; }
    QString articleCode() const { return m_code; }
    QString articlePackaging() const { return m_packaging; }
    /// "Сонгох"; shown only while an article is named.
    QirDynamicButton* selectButton() const { return m_select; }

private:
    void onQrEdited();
    QCoro::Task<> check(QString qr);
    /// Records the code on the matching product (the put is committed when it returns) and
    /// hands the product to the cart.
    void select();
    void clear();
    void render();
    void refocusLater();
    bool isStillOpen() const;

    Services m_services;
    std::shared_ptr<ProductsNotifier> m_products;
    QirInputField* m_qr;
    QLabel* m_nameValue = nullptr;
    QLabel* m_codeValue = nullptr;
    QLabel* m_packagingValue = nullptr;
    QirDynamicButton* m_select;
    ClockTimer* m_checkTimer;
    ClockTimer* m_refocusTimer;
    QString m_name;
    QString m_code;
    QString m_packaging;
};

} // namespace zarv
