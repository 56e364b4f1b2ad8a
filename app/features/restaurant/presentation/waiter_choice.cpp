/*
 * Builds a searchable radio list of waiters and reports the one picked. The constructor lays out
 * the heading and search bar, then rebuild() appends the list below them. Typing goes through
 * filter(), which narrows the full m_waiters and has rebuild() replace the list. A pick is looked
 * up by key in m_waiters, so that list stays whole while the shown options change.
 */
#include "features/restaurant/presentation/waiter_choice.h"

#include "kit/basics/kit_text.h"
#include "kit/controls/default_radio_selection.h"
#include "kit/controls/qir_search_bar.h"
#include "kit/dialogs/dialog_route.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zarv::restaurant {

WaiterChoice::WaiterChoice(QList<UserModel> waiters, std::function<void(const UserModel&)> onChoose, QWidget* parent)
    : QWidget(parent), m_waiters(std::move(waiters)), m_onChoose(std::move(onChoose))
{
    setObjectName(QStringLiteral("waiterChoice"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Зөөгч сонгох"), this);
    setTextLook(heading, 18, FontWeight::w600, 0xFF000000);
    auto* subtitle = new QLabel(QStringLiteral("Зөөгч сонгоно уу"), this);
    setTextLook(subtitle, 14, FontWeight::w400, 0xFF757575);
    m_column->addWidget(heading);
    m_column->addWidget(subtitle);
    QirSearchBarSettings search;
    search.onChanged = [this](const QString& text) { filter(text); };
    search.onClear = [this] { filter(QString()); };
    auto* bar = new QirSearchBar(search, this);
    bar->setObjectName(QStringLiteral("waiterSearch"));
    m_column->addWidget(bar);
    rebuild(m_waiters);
}

QString WaiterChoice::optionLabel(const UserModel& waiter)
{
    // A missing code or name counts as empty, so the separator is present in every label. The
    // search matches this same text: code "07" and name "Bat" give "07 - Bat", found by "bat" as
    // well as by "7 - b".
    return waiter.code.value_or(QString()) + QStringLiteral(" - ") + waiter.name.value_or(QString());
}

void WaiterChoice::filter(const QString& text)
{
    QList<UserModel> shown;
    // Starts from every waiter, not from those shown, so deleting letters brings options back.
    // Empty or blank text matches all.
    for (const UserModel& waiter : m_waiters)
        if (optionLabel(waiter).contains(text.trimmed(), Qt::CaseInsensitive))
            shown.append(waiter);
    rebuild(shown);
}

void WaiterChoice::rebuild(const QList<UserModel>& shown)
{
    if (m_list) {
        // The old list is destroyed later, by the event loop; m_list moves on to its successor at
        // once.
        m_list->deleteLater();
        m_list = nullptr;
    }
    DefaultRadioSelectionSettings settings;
    for (const UserModel& waiter : shown)
        settings.options.append({waiter.pk.value_or(QString()), optionLabel(waiter), std::nullopt});
    QPointer<WaiterChoice> self(this);
    settings.onSelect = [self](const DefaultRadioSelectionOption& option) {
        if (!self)
            return;
        for (const UserModel& waiter : self->m_waiters)
            if (waiter.pk.value_or(QString()) == option.key) {
                const auto choose = self->m_onChoose;
                closeDialog(self);
                if (choose)
                    choose(waiter);
                return;
            }
    };
    m_list = new DefaultRadioSelection(settings, this);
    m_list->setObjectName(QStringLiteral("waiterList"));
    m_column->addWidget(m_list, 1);
}

} // namespace zarv::restaurant
