#pragma once

#include "foundation/records/catalogue/pos_sector_model.h"

#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace zarv {
class DialogHandler;
}

namespace zarv::restaurant {

/// The one-field form that adds a hall or renames one. With a dialog handler it puts its
/// "Хадгалах" action into the card's title bar.
class SectorAddDialog : public QWidget {
    Q_OBJECT
public:
    SectorAddDialog(std::optional<PosSectorModel> sector, std::function<void(QString)> onSaved,
                    std::shared_ptr<DialogHandler> dialogHandler = nullptr, QWidget* parent = nullptr);

    /// Checks the name and adds or renames the hall; the form closes once it succeeded.
    QCoro::Task<> handleSave();

    QLineEdit* nameField() const { return m_name; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<PosSectorModel> m_sector;
    std::function<void(QString)> m_onSaved;
    std::shared_ptr<DialogHandler> m_handler;
    QLineEdit* m_name;
    bool m_saving = false;
};

} // namespace zarv::restaurant
