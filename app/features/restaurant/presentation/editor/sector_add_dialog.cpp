/*
 * Asks for a hall name and has the service add or rename the hall; whether m_sector holds a value
 * decides which. The Return key and the title bar action both lead to handleSave(), which checks
 * the trimmed name, waits for the service, reports the name through the callback and closes the
 * form. A refused request leaves the form open for another try.
 */
#include "features/restaurant/presentation/editor/sector_add_dialog.h"

#include "backend/domain/domain_toasts.h"
#include "features/restaurant/data/restaurant_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace zarv::restaurant {

namespace {

const QString kHallNameMissing = QStringLiteral("Заалны нэр оруулна уу");
const QString kHallFailed = QStringLiteral("Алдаа гарлаа");
const QString kHallAdded = QStringLiteral("Амжилттай нэмэгдлээ");

} // namespace

SectorAddDialog::SectorAddDialog(std::optional<PosSectorModel> sector, std::function<void(QString)> onSaved,
                                 std::shared_ptr<DialogHandler> dialogHandler, QWidget* parent)
    : QWidget(parent), m_sector(std::move(sector)), m_onSaved(std::move(onSaved)), m_handler(std::move(dialogHandler))
{
    setObjectName(QStringLiteral("sectorAddDialog"));
    auto* row = new QFrame(this);
    row->setObjectName(QStringLiteral("sectorAddRow"));
    row->setStyleSheet(QStringLiteral("QFrame#sectorAddRow { border: 1px solid #EEEEEE; } QLineEdit { border: none; padding: 8px; }"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 0, 0, 0);
    line->addWidget(new QLabel(QStringLiteral("Заалны нэр"), row), 1);
    m_name = new QLineEdit(row);
    m_name->setObjectName(QStringLiteral("sectorAddName"));
    if (m_sector)
        m_name->setText(m_sector->name);
    line->addWidget(m_name, 1);
    auto* column = new QVBoxLayout(this);
    column->addWidget(row);
    column->addStretch(1);
    connect(m_name, &QLineEdit::returnPressed, this, [this] { QCoro::Task<> saving = handleSave(); });
    // The handler is shared with the dialog and may outlive the form, so the action holds a
    // QPointer.
    if (m_handler) {
        QPointer<SectorAddDialog> self(this);
        m_handler->change(QList<DialogAction>{DialogAction{[self] {
                                                             if (self)
                                                                 QCoro::Task<> saving = self->handleSave();
                                                         },
                                                         QStringLiteral("Хадгалах")}});
    }
}

void SectorAddDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is set from the event loop, once the showing is over.
    QTimer::singleShot(0, m_name, [name = QPointer<QLineEdit>(m_name)] {
        if (name)
            name->setFocus();
    });
}

QCoro::Task<> SectorAddDialog::handleSave()
{
    // A second Return while the request is under way is ignored.
    if (m_saving)
        co_return;
    const QString name = m_name->text().trimmed();
    // A name of blanks only is as empty as no name.
    if (name.isEmpty()) {
        DomainToasts::error(kHallNameMissing);
        co_return;
    }
    const auto service = getIt.find<RestaurantService>();
    if (!service)
        co_return;
    // The form can be closed during the waits below. The pointer tells whether it still exists,
    // and the copied callback can be called even when it does not.
    QPointer<SectorAddDialog> self(this);
    const std::function<void(QString)> saved = m_onSaved;
    m_saving = true;
    if (!m_sector) {
        PosSectorModel hall;
        hall.name = name;
        QList<PosSectorModel> halls;
        halls.append(hall);
        const QList<FloorItemResult> results = co_await service->addSector(halls);
        if (self)
            self->m_saving = false;
        // An empty result list counts as a failure too; the general text is used unless the first
        // result brings its own.
        const bool added = !results.isEmpty() && results.first().ok;
        if (!added) {
            QString message = kHallFailed;
            if (!results.isEmpty() && !results.first().message.isEmpty())
                message = results.first().message;
            DomainToasts::error(message);
            co_return;
        }
        // A hall found made after a lost reply says so.
        DomainToasts::success(results.first().message.isEmpty() ? kHallAdded : results.first().message);
    } else {
        // An unchanged name needs no request: the form closes and the callback is not called. The
        // flag has to be reset here, as this path skips the reset after the wait.
        if (name == m_sector->name) {
            m_saving = false;
            closeDialog(this);
            co_return;
        }
        const bool renamed = co_await service->renameSector(m_sector->pk, name);
        if (self)
            self->m_saving = false;
        if (!renamed)
            co_return;
    }
    // The owner hears of the change before the form closes, and also when the form is already
    // gone.
    if (saved)
        saved(name);
    if (self)
        closeDialog(self);
}

} // namespace zarv::restaurant
