/*
 * Downloads the promotion list once, keeps the confirmed entries and shows a row for each. The
 * constructor draws the loading state, the first show event queues `load`, and `load` filters the
 * reply through `confirmedOf`, stores the result and calls `rebuild`. `m_state` and `m_promotions`
 * decide between the loading view, the empty view and the rows. A tap on a row goes to
 * `openDetail`, which needs no page object.
 */
#include "features/sale/presentation/catalogue/qir_discount_page.h"

#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/catalogue/catalogue_paged_list.h"
#include "features/sale/presentation/catalogue/qir_detail_page.h"
#include "features/sale/presentation/catalogue/qir_navigation_screen_wrapper.h"
#include "features/sale/presentation/item_data.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_service.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

QString toString(DiscountState state)
{
    return state == DiscountState::loading ? QStringLiteral("DiscountState.loading")
                                           : QStringLiteral("DiscountState.ready");
}

// Checks each level's type before going deeper, so a malformed reply gives an empty list instead
// of an exception. Of two entries with the status keys "confirmed" and "draft", only the first is
// returned.
QList<DiscountPromotionItem> QirDiscountPage::confirmedOf(const nlohmann::ordered_json& reply)
{
    QList<DiscountPromotionItem> confirmed;
    if (!reply.is_object())
        return confirmed;
    const auto ret = reply.find("ret");
    if (ret == reply.end() || !ret->is_object())
        return confirmed;
    const auto data = ret->find("data");
    if (data == ret->end() || !data->is_array())
        return confirmed;
    for (const nlohmann::ordered_json& entry : *data) {
        if (!entry.is_object())
            continue;
        const auto status = entry.find("status");
        if (status == entry.end() || !status->is_object())
            continue;
        const auto key = status->find("key");
        // The type test must stay before `get<std::string>`, which throws on a value that is not a
        // string.
        if (key == status->end() || !key->is_string() || key->get<std::string>() != "confirmed")
            continue;
        // One unreadable promotion is logged and skipped; the others still reach the list.
        if (auto read = DiscountPromotionItem::fromJson(entry))
            confirmed.append(std::move(read).value());
        else
            logWarning(QStringLiteral("⚠️ [QirDiscountPage] A promotion could not be read: ") + read.error().message);
    }
    return confirmed;
}

QirDiscountPage::QirDiscountPage(bool withNavigation, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qir_discount_page"));
    auto* content = new QScrollArea();
    content->setWidgetResizable(true);
    content->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget();
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(0);
    // This stretch stays the last item: `rebuild` inserts everything before it, which holds a
    // short list at the top.
    m_column->addStretch(1);
    content->setWidget(m_body);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Either way the scroll area, created without a parent, gets an owner: the wrapper adopts it
    // as its body, or the page does so itself.
    if (withNavigation) {
        layout->addWidget(new QirNavigationScreenWrapper(title(), content, nullptr, this));
    } else {
        content->setParent(this);
        layout->addWidget(content);
    }
    rebuild();
}

void QirDiscountPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    QPointer<QirDiscountPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            startDetached(self->load(), QStringLiteral("[QirDiscountPage] promotions"));
    });
}

// The page may be gone when the reply arrives, so the list is kept in a local until `self` is
// checked. A missing download function or a failed download also ends in the ready state, with the
// empty view.
QCoro::Task<> QirDiscountPage::load()
{
    QPointer<QirDiscountPage> self(this);
    QList<DiscountPromotionItem> promotions;
    if (const ControllerCore::DownloadDiscounts download = ControllerCore::instance().downloadDiscounts()) {
        try {
            auto downloading = download();
            const nlohmann::ordered_json reply = co_await downloading;
            promotions = confirmedOf(reply);
        } catch (const std::exception& e) {
            logWarning(QStringLiteral("⚠️ [QirDiscountPage] The promotions could not be downloaded: ") +
                       QString::fromUtf8(e.what()));
        }
    }
    if (!self)
        co_return;
    m_promotions = std::move(promotions);
    m_state = DiscountState::ready;
    rebuild();
}

void QirDiscountPage::rebuild()
{
    for (QWidget* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    delete m_placeholder;
    // Must be null again here, because the test further down uses this pointer to decide whether
    // rows are drawn at all.
    m_placeholder = nullptr;

    if (m_state == DiscountState::loading) {
        QirLoadingSettings settings;
        settings.caption = QStringLiteral("Хямдрал татаж байна...");
        m_placeholder = new QirLoading(settings, m_body);
    } else if (m_promotions.isEmpty()) {
        m_placeholder = catalogueEmptyView(QStringLiteral("Хямдралын жагсаалт"), m_body);
    }
    if (m_placeholder) {
        m_column->insertWidget(0, m_placeholder);
        // A child created under an already visible parent starts hidden in Qt, so it is shown
        // explicitly.
        m_placeholder->show();
        return;
    }
    int at = 0;
    for (const DiscountPromotionItem& promotion : std::as_const(m_promotions)) {
        // The lambda holds its own copy of the promotion, so a tap does not depend on
        // `m_promotions` staying unchanged.
        auto* row = new QirLibraryItemData(ItemData::fromDiscount(promotion, [promotion] { openDetail(promotion); }), m_body);
        m_column->insertWidget(at++, row);
        row->show();
        m_rows.append(row);
    }
}

void QirDiscountPage::openDetail(const DiscountPromotionItem& promotion)
{
    // Looked up before the detail page is created, so without a dialog service nothing is
    // allocated and the tap has no effect.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    startDetached(dialogs->showDialogBox(new QirDetailPage(promotion), QStringLiteral("Хямдрал мэдээлэл")),
                  QStringLiteral("[QirDiscountPage] detail"));
}

} // namespace zarv
