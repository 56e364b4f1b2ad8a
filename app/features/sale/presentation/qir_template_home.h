#pragma once

#include "backend/settings/pos_type.h"

#include <QWidget>

#include <functional>

namespace zarv {

class ProviderScope;

/// The placeholder home of the activities that are not built yet: the page with the white
/// text "This type development in progress", centred, under the platform menu bar (menus
/// "Үйл ажиллагаа" and "Тохиргоо", whose items do nothing).
class UnderConstructionHome : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kText = "This type development in progress";

    explicit UnderConstructionHome(QWidget* parent = nullptr);
};

/// The home view of the POS activity in the sale template: the sale home for the sale
/// activity, an empty view for service and restaurant (their shells bring their own
/// screens), and the placeholder for pharmacy, petrol station, hotel, appointment and any
/// later activity.
class QirTemplateHome : public QWidget {
    Q_OBJECT
public:
    /// Builds the sale home as a child of `parent`.
    using SaleHomeFactory = std::function<QWidget*(ProviderScope& scope, QWidget* parent)>;

    /// What kind of view the home of an activity's position (in QirPosType order) is.
    enum class HomeKind { saleHome, empty, underConstruction };
    static HomeKind homeKindFor(int position);

    QirTemplateHome(QirPosType posType, ProviderScope& scope, QWidget* parent = nullptr);
    /// The same for a position in QirPosType order (positions above 6 included).
    QirTemplateHome(int position, ProviderScope& scope, QWidget* parent = nullptr);

    HomeKind homeKind() const { return m_kind; }
    QWidget* view() const { return m_view; }

    /// Installs the sale home's factory (the sale home registers it). Until one is
    /// installed the sale activity shows the "not part of this build" stand-in.
    static void setSaleHomeFactory(SaleHomeFactory factory);

private:
    HomeKind m_kind;
    QWidget* m_view = nullptr;
};

} // namespace zarv
