#pragma once

#include "foundation/records/system/user_model.h"

#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace zarv {

class DefaultRadioSelection;

namespace restaurant {

/// The waiter choice of a table: heading "Зөөгч сонгох", subtitle "Зөөгч сонгоно уу", a search
/// field and one option per waiter ("code - name"). A pick calls `onChoose` and closes the
/// dialog the choice is shown in.
class WaiterChoice : public QWidget {
    Q_OBJECT
public:
    WaiterChoice(QList<UserModel> waiters, std::function<void(const UserModel&)> onChoose, QWidget* parent = nullptr);

    /// The label of a waiter's option.
    static QString optionLabel(const UserModel& waiter);
    /// Shows only the waiters whose label contains `text` (any case).
    void filter(const QString& text);
    DefaultRadioSelection* list() const { return m_list; }

private:
    void rebuild(const QList<UserModel>& shown);

    QList<UserModel> m_waiters;
    std::function<void(const UserModel&)> m_onChoose;
    QVBoxLayout* m_column = nullptr;
    DefaultRadioSelection* m_list = nullptr;
};

} // namespace restaurant
} // namespace zarv
