#pragma once

#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/records/system/user_model.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace zarv {

/// One option of the library's option bar: its title, the vector icon's asset path
/// ("assets/icons/…svg") and what a tap does.
struct QirLibraryItemConfig {
    QString title{};
    QString icon{};
    std::function<void()> onTap{};
};

/// One button of the library's option bar: the icon and the title, scaled down to fit. In
/// the mobile layout a light row 36 high with a divider along its bottom edge; otherwise a
/// button in the theme's primary colour with white text, 40 high, with a divider along its
/// left edge. A tap runs the option's action; a long press does nothing.
class QirLibraryOptionItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMobileHeight = 36;
    static constexpr int kHeight = 40;

    QirLibraryOptionItem(QirLibraryItemConfig config, bool mobileLayout, QWidget* parent = nullptr);

    const QirLibraryItemConfig& config() const { return m_config; }
    bool mobileLayout() const { return m_mobileLayout; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QirLibraryItemConfig m_config;
    bool m_mobileLayout;
};

/// A customer row: the display name over "Код: <code> | <phone>", then the given actions;
/// drawn in the highlight colour on a faint background when selected. The whole block is
/// tappable.
class QirLibraryCustomer : public QWidget {
    Q_OBJECT
public:
    QirLibraryCustomer(PosCustomerModel customer, std::function<void()> onTap, bool selected,
                       QList<QWidget*> actions = {}, QWidget* parent = nullptr);

    const PosCustomerModel& customer() const { return m_customer; }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PosCustomerModel m_customer;
    std::function<void()> m_onTap;
    bool m_selected;
};

/// A user row (sellers, waiters): the user's name over "Код: <code> | <phone>", with the
/// same highlight when selected.
class QirLibraryUser : public QWidget {
    Q_OBJECT
public:
    QirLibraryUser(UserModel user, std::function<void()> onTap, bool selected, QWidget* parent = nullptr);

    const UserModel& user() const { return m_user; }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    UserModel m_user;
    std::function<void()> m_onTap;
    bool m_selected;
};

} // namespace zarv
