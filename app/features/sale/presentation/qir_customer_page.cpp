/*
 * Builds a searchable customer list over the customers held by ControllerCore and turns clicks
 * into cart commands. The constructor draws what the controller already holds, then queues a
 * download whose result goes into the controller, not into the page. Each change signal of the
 * controller and each edit of the search text ends in rebuildList(), which throws the rows away
 * and builds them again.
 */
#include "features/sale/presentation/qir_customer_page.h"

#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/qir_library_rows.h"
#include "features/sale/presentation/sale_palette.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/l10n/app_localizations.h"
#include "kit/theme/theme_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

// Touches only ControllerCore and no page member, so it can run detached and finish after the page
// is gone. Without a download function it ends at once and the current list stays.
QCoro::Task<> downloadPageCustomers()
{
    ControllerCore& core = ControllerCore::instance();
    const ControllerCore::DownloadCustomers download = core.downloadCustomers();
    if (!download)
        co_return;
    try {
        QList<PosCustomerModel> customers = co_await download(true);
        ControllerCore::instance().setCustomers(std::move(customers));
    } catch (...) {
        // A failed download keeps the list shown.
    }
}

// An absent field never matches, while an empty text matches any field that is present.
bool holdsText(const std::optional<QString>& field, const QString& text)
{
    return field && field->contains(text, Qt::CaseInsensitive);
}

} // namespace

QirCustomerPage::QirCustomerPage(std::optional<PosCustomerModel> selected, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_selected(std::move(selected)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("qirCustomerPage"));
    setAutoFillBackground(true);
    const AppLocalizations texts;
    const QRgb ink = currentTheme().colorScheme.onSurface;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("customerBack"));
    back->setIcon(kitIcon(KitIcon::arrowBack, ink));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    header->addWidget(back);
    auto* title = new QLabel(texts.customers(), this);
    title->setAlignment(Qt::AlignCenter);
    setTextLook(title, 16, FontWeight::w600, ink);
    header->addWidget(title, 1);
    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("customerAdd"));
    m_add->setIcon(kitIcon(KitIcon::add, ink));
    m_add->setIconSize(QSize(24, 24));
    m_add->setAutoRaise(true);
    header->addWidget(m_add);
    column->addLayout(header);

    QirInputFieldSettings search;
    search.hint = texts.search();
    search.borderType = BorderType::full;
    search.prefixIcon = iconView(KitIcon::search, mainGreyTextColor);
    search.onChanged = [this](const QString& text) { onSearchChanged(text); };
    m_search = new QirInputField(search, this);
    column->addWidget(m_search);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHolder = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    scroll->setWidget(m_listHolder);
    column->addWidget(scroll, 1);

    connect(back, &QToolButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    connect(m_add, &QToolButton::clicked, this, [] { QirSaleState::instance().addCustomer(); });
    // rebuildList() reads m_search and m_list, so both are created before this connection and the
    // first call below.
    connect(&ControllerCore::instance(), &ControllerCore::changed, this, [this] { rebuildList(); });
    rebuildList();
    // Runs from the event loop, after the constructor has returned. With the page as context, a
    // page destroyed before then starts no download.
    QTimer::singleShot(0, this, [] { startDetached(downloadPageCustomers(), QStringLiteral("customer page download")); });
}

// One matching field is enough: "99" finds a customer by the phone "99112233" whatever the names
// are. A customer with none of the three fields is left out even for an empty text, which is why
// rebuildList() doesn't use the filtered list when the search is empty.
QList<PosCustomerModel> QirCustomerPage::filterCustomers(const QList<PosCustomerModel>& all, const QString& text)
{
    QList<PosCustomerModel> out;
    for (const PosCustomerModel& customer : all)
        if (holdsText(customer.name, text) || holdsText(customer.lastName, text) || holdsText(customer.phone, text))
            out.append(customer);
    return out;
}

void QirCustomerPage::onSearchChanged(const QString& text)
{
    m_filtered = filterCustomers(ControllerCore::instance().customers(), text);
    rebuildList();
}

void QirCustomerPage::rebuildList()
{
    // Deletion is deferred because a rebuild may be reached from a click on one of these rows,
    // whose handler must be able to return first.
    for (QirLibraryCustomer* row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    if (m_placeholder) {
        m_placeholder->deleteLater();
        m_placeholder = nullptr;
    }
    // Deletes only the layout items, including the old stretch; the widgets themselves are covered
    // by the deleteLater() calls above.
    while (QLayoutItem* item = m_list->takeAt(0))
        delete item;

    const QList<PosCustomerModel>& all = ControllerCore::instance().customers();
    // Tests the whole list, not the filtered one: a search without a match leaves the area blank,
    // with no placeholder.
    if (all.isEmpty()) {
        m_placeholder = new QirNoItemFound(QStringLiteral("жагсаалт\nхоосон байна"), m_listHolder);
        m_list->addWidget(m_placeholder);
        m_list->addStretch(1);
        return;
    }
    const QList<PosCustomerModel>& shown = m_search->text().isEmpty() ? all : m_filtered;
    const QRgb secondary = currentTheme().colorScheme.secondary;
    for (const PosCustomerModel& customer : shown) {
        auto* note = new QPushButton(QStringLiteral("Тэмдэглэл нэмэх"));
        note->setObjectName(QStringLiteral("customerNote"));
        note->setFlat(true);
        note->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(cssColour(secondary)));
        // The handlers keep their own copy of the customer, so a click doesn't depend on the
        // lists, which may be replaced meanwhile.
        connect(note, &QPushButton::clicked, this, [customer] { QirTemplateCommands::customerNoteAdd(customer); });
        const bool selected = m_selected && m_selected->pk == customer.pk;
        auto* row = new QirLibraryCustomer(customer, [this, customer] { tapCustomer(customer); }, selected, {note}, m_listHolder);
        m_list->addWidget(row);
        m_rows.append(row);
    }
    m_list->addStretch(1);
}

// Compares with the customer given at construction, which taps don't update. With pk 7 selected, a
// tap on 7 removes it and a tap on 9 adds 9.
void QirCustomerPage::tapCustomer(const PosCustomerModel& customer)
{
    if (m_selected && m_selected->pk == customer.pk)
        QirTemplateCommands::removeCustomerFromCart();
    else
        QirTemplateCommands::addCustomerToCart(customer);
    // The command goes out first; the visibility check then avoids closing a page that is already
    // hidden.
    if (m_close && isVisible())
        m_close();
}

} // namespace zarv
