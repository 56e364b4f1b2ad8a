#pragma once

#include "foundation/records/catalogue/discount_promotion_item.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

class QVBoxLayout;

namespace zarv {

enum class DiscountState { loading, ready };
/// "DiscountState.loading", "DiscountState.ready".
QString toString(DiscountState state);

/// The confirmed promotions of the branch, downloaded afresh (through the core template's
/// `downloadDiscounts`) after the page's first frame. A row opens the promotion's detail in
/// the dialog "Хямдрал мэдээлэл". With `withNavigation` the list sits in the page frame
/// titled "Хямдралууд". Nothing here changes a promotion or a cart.
class QirDiscountPage : public QWidget {
    Q_OBJECT
public:
    explicit QirDiscountPage(bool withNavigation, QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Хямдралууд"); }
    /// The promotions of a list reply whose "ret" → "data" entries have "status" → "key"
    /// "confirmed", in reply order; none when the reply holds no such list.
    static QList<DiscountPromotionItem> confirmedOf(const nlohmann::ordered_json& reply);

    DiscountState state() const { return m_state; }
    const QList<DiscountPromotionItem>& promotions() const { return m_promotions; }
    QList<QWidget*> rows() const { return m_rows; }
    /// Opens the detail dialog of `promotion`.
    static void openDetail(const DiscountPromotionItem& promotion);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> load();
    void rebuild();

    QWidget* m_body;
    QVBoxLayout* m_column;
    QList<QWidget*> m_rows;
    QWidget* m_placeholder = nullptr;
    DiscountState m_state = DiscountState::loading;
    QList<DiscountPromotionItem> m_promotions;
    bool m_started = false;
};

} // namespace zarv
