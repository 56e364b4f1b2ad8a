/*
 * Turns one promotion's JSON record into a read-only page of sections and tables. `contentOf` maps
 * the record to a plain `Content` value without touching a widget, and `rebuild` draws that value
 * through `sectionView` and `tableView`. The constructor draws the waiting state, the first show
 * event queues `load`, and `load` stores its outcome and calls `rebuild` again. `m_loading` and
 * `m_detail` are the state they share: together they decide whether the progress bar, the
 * not-found text or the content appears.
 */
#include "features/sale/presentation/catalogue/qir_detail_page.h"

#include "features/sale/domain/qir_template_controller.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/qir_utils.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// The returned pointer points into `record`, so it is valid only while that record lives
// unchanged. A key whose value is JSON null still gives a non-null pointer; callers that treat
// null like absent must test `is_null` or the type they need.
const Json* detailField(const Json& record, const char* key)
{
    if (!record.is_object())
        return nullptr;
    const auto found = record.find(key);
    return found == record.end() ? nullptr : &*found;
}

// Only a JSON `true` counts. A number 1 or the text "true" reads as false, because the type is
// checked before `get<bool>`, which would throw on another type.
bool detailFlag(const Json& record, const char* key)
{
    const Json* value = detailField(record, key);
    return value && value->is_boolean() && value->get<bool>();
}

QString detailYesNo(bool value)
{
    return value ? QStringLiteral("Тийм") : QStringLiteral("Үгүй");
}

/// The "key" or "value" of a key-value object; empty when absent.
QString detailPairPart(const Json& record, const char* key, const char* part)
{
    const Json* pair = detailField(record, key);
    if (!pair || !pair->is_object())
        return QString();
    // A part that is not a string, such as a numeric key, also ends as the empty text, so
    // comparing the result with a known key simply fails.
    const Json* value = detailField(*pair, part);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

/// The "value" of a key-value object as a row text ("null" when absent).
QString detailPairValue(const Json& record, const char* key)
{
    // A field that is not an object, for instance a bare string, is passed on as a null pointer
    // and so shows as "null" too.
    const Json* pair = detailField(record, key);
    return QirDetailPage::valueText(pair && pair->is_object() ? detailField(*pair, "value") : nullptr);
}

// An empty string counts as missing here, unlike in `valueText`, which returns it as it is.
// Numbers and other types also give the fallback.
QString detailTextOr(const Json* value, const QString& fallback)
{
    if (value && value->is_string() && !value->get<std::string>().empty())
        return QString::fromStdString(value->get<std::string>());
    return fallback;
}

/// One chip per entry of the list `key`, named by `name` (`fallback` without one); the
/// text `fallback` alone for an absent or empty list.
QirDetailPage::Row detailChips(const QString& label, const Json& record, const char* key, const char* name,
                           const QString& fallback)
{
    const Json* list = detailField(record, key);
    if (!list || !list->is_array() || list->empty())
        return {label, std::nullopt, fallback};
    QStringList chips;
    // An entry without a usable name keeps its chip, so the chips match the list in number:
    // `[{"location_name":"A"},{}]` with the fallback "-" gives "A" and "-".
    for (const Json& entry : *list)
        chips.append(detailTextOr(detailField(entry, name), fallback));
    return {label, chips, QString()};
}

// Whatever is not a JSON number, a numeric string like "5" included, is handed over as `nullopt`,
// leaving the text for a missing quantity to `QirUtils::quantity`.
QString detailQuantity(const Json* value)
{
    if (!value || !value->is_number())
        return QirUtils::quantity(std::nullopt);
    return QirUtils::quantity(value->get<double>());
}

QLabel* detailChip(const QString& text, QWidget* parent)
{
    auto* chip = new QLabel(text, parent);
    chip->setObjectName(QStringLiteral("detail_chip"));
    chip->setStyleSheet(QStringLiteral("background-color: #E3F2FD; color: #1565C0; border-radius: 10px; padding: 3px 10px;"));
    return chip;
}

} // namespace

// Engaged chips win over `text`, even when the list is empty: such a row reads "label: []".
QString QirDetailPage::Row::describe() const
{
    if (chips)
        return label + QStringLiteral(": [") + chips->join(QStringLiteral(", ")) + QLatin1Char(']');
    return label + QStringLiteral(": ") + text;
}

QString QirDetailPage::valueText(const Json* value)
{
    if (!value || value->is_null())
        return QStringLiteral("null");
    // Strings must be taken out before `dump`, which would put quotes and escapes around them.
    // `dump` then covers the rest: true gives "true", 12.5 gives "12.5", and a list or an object
    // gives its compact JSON.
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(value->dump());
}

// Reads the record only through the helpers above, which check types first, so a field of an
// unexpected type ends as a fallback text instead of an exception. Rows are appended in display
// order, and some exist only for certain flags or keys.
QirDetailPage::Content QirDetailPage::contentOf(const Json& d)
{
    Content content;

    Section general{QStringLiteral("Үндсэн мэдээлэл"), {}};
    general.rows.append({QStringLiteral("Хямдралын нэр"), std::nullopt, valueText(detailField(d, "name"))});
    general.rows.append({QStringLiteral("Хямдралын тайлбар"), std::nullopt, valueText(detailField(d, "description"))});
    general.rows.append({QStringLiteral("Эхлэх огноо"), std::nullopt, valueText(detailField(d, "start_date"))});
    general.rows.append({QStringLiteral("Дуусах огноо"), std::nullopt, valueText(detailField(d, "end_date"))});
    general.rows.append({QStringLiteral("Эрэмбэ"), std::nullopt, valueText(detailField(d, "priority"))});
    // With none of the three flags set the list stays empty but engaged, so the row is drawn with
    // a blank value cell, not with "-" or "null".
    QStringList platforms;
    if (detailFlag(d, "available_on_sales"))
        platforms.append(QStringLiteral("Борлуулалт"));
    if (detailFlag(d, "available_on_pos"))
        platforms.append(QStringLiteral("POS"));
    if (detailFlag(d, "available_on_website"))
        platforms.append(QStringLiteral("WebSite"));
    general.rows.append({QStringLiteral("Хямдрал тооцох платформ"), platforms, QString()});
    general.rows.append(detailChips(QStringLiteral("Салбар байршил"), d, "locations", "location_name", QStringLiteral("-")));
    // The presence of the key decides, not its value: `"customer_type": null` still adds the row,
    // while a record without the key has no such row. An absent or empty customer list then reads
    // as the fallback text.
    if (detailField(d, "customer_type"))
        general.rows.append(detailChips(QStringLiteral("Урамшуулал тооцох үйлчлүүлэгч"), d, "customers", "customer_name",
                                    QStringLiteral("Бүх гүйлгээнд")));
    content.sections.append(general);

    Section settings{QStringLiteral("Хямдралын тохиргоо"), {}};
    QStringList weekdays;
    if (detailFlag(d, "is_limit_weekday")) {
        // Pairs each flag's key in the record with its label; the chips follow the order of this
        // table, not the order of the keys in the record.
        static const std::pair<const char*, const char*> days[] = {
            {"monday", "Даваа"}, {"tuesday", "Мягмар"}, {"wednesday", "Лхагва"}, {"thursday", "Пүрэв"}, {"friday", "Баасан"}};
        for (const auto& [key, name] : days) {
            if (detailFlag(d, key))
                weekdays.append(QString::fromUtf8(name));
        }
    } else {
        // Without the limit one chip stands for all days, and the day flags are not read at all.
        weekdays.append(QStringLiteral("Бүх гараг"));
    }
    settings.rows.append({QStringLiteral("Гарагийн хязгаар"), weekdays, QString()});
    const bool limitTime = detailFlag(d, "is_limit_time");
    settings.rows.append({QStringLiteral("Цагийн хязгаартай эсэх"), std::nullopt, detailYesNo(limitTime)});
    // The two times appear only under a set flag, so times left in a record whose limit is off are
    // not shown.
    if (limitTime) {
        settings.rows.append({QStringLiteral("Эхлэх цаг"), std::nullopt, valueText(detailField(d, "start_time"))});
        settings.rows.append({QStringLiteral("Дуусах цаг"), std::nullopt, valueText(detailField(d, "end_time"))});
    }
    content.sections.append(settings);

    Section conditions{QStringLiteral("Хямдралын нөхцөл"), {}};
    conditions.rows.append({QStringLiteral("Төрөл"), std::nullopt, detailPairValue(d, "condition_type")});
    conditions.rows.append({QStringLiteral("Нөхцөл бодох арга"), std::nullopt, detailPairValue(d, "condition_and_or_type")});
    conditions.rows.append({QStringLiteral("Нөхцөл (дүнгээр/тоогоор)"), std::nullopt, detailPairValue(d, "condition_qty_type")});
    conditions.rows.append({QStringLiteral("Тэгш шатлалтай эсэх"), std::nullopt, detailYesNo(detailFlag(d, "is_even_level"))});
    conditions.rows.append({QStringLiteral("Урамшууллын төрөл"), std::nullopt, detailPairValue(d, "reward_type")});
    // The "key" of a pair steers which rows follow, while its "value" is only displayed. A change
    // of the displayed wording therefore does not alter the choice of rows.
    const QString rewardKey = detailPairPart(d, "reward_type", "key");
    if (rewardKey == QLatin1String("discount"))
        conditions.rows.append({QStringLiteral("Хөнгөлөлтийн хувь"), std::nullopt, valueText(detailField(d, "discount_percent"))});
    const bool byCategory = detailPairPart(d, "condition_type", "key") == QLatin1String("category");
    // A category condition always gets both rows, the amount reading "null" when absent. Any other
    // condition gets just the amount row, and only if the key is present: key "product" without
    // `condition_amount_qty` adds nothing, key "category" without it adds the chips and "null".
    if (byCategory || detailField(d, "condition_amount_qty")) {
        if (byCategory)
            conditions.rows.append(detailChips(QStringLiteral("Сонгогдсон ангилал"), d, "category_ids", "value", QStringLiteral("-")));
        conditions.rows.append(
            {QStringLiteral("Дүн / Тоо хэмжээ/ Хувь"), std::nullopt, valueText(detailField(d, "condition_amount_qty"))});
    }
    // Read once for two uses: the yes/no row below, shown for free products only, and the two
    // extra reward columns further down, which follow the flag whatever the reward type is.
    const bool limitFree = detailFlag(d, "is_limit_free_product");
    if (rewardKey == QLatin1String("free_product"))
        conditions.rows.append({QStringLiteral("Барааны хязгаартай эсэх"), std::nullopt, detailYesNo(limitFree)});
    content.sections.append(conditions);

    content.selected.heading = QStringLiteral("Сонгосон бараа");
    if (const Json* lines = detailField(d, "condition_item_line"); lines && lines->is_array()) {
        for (const Json& line : *lines) {
            // A line without a name is left out of the table altogether, whereas a named line
            // without a quantity stays. A list that is not an array counts as empty.
            const Json* name = detailField(line, "item_name");
            if (!name || name->is_null())
                continue;
            content.selected.entries.append({valueText(name), detailQuantity(detailField(line, "qty")) + QStringLiteral(" ширхэг")});
        }
    }
    // The header is filled only when there are entries, because `tableView` takes an empty header
    // as the sign to draw "-" in place of a grid.
    if (!content.selected.entries.isEmpty())
        content.selected.header = {QStringLiteral("Барааны нэр"), QStringLiteral("Тоо хэмжээ")};

    content.rewards.heading = QStringLiteral("Урамшууллын бараа");
    if (const Json* lines = detailField(d, "reward_item_line"); lines && lines->is_array()) {
        for (const Json& line : *lines) {
            const Json* name = detailField(line, "item_name");
            if (!name || name->is_null())
                continue;
            QStringList cells{valueText(name), detailQuantity(detailField(line, "qty"))};
            // The limit cells must go together with the two header cells added below: with the
            // flag set both entry and header have four cells, otherwise both have two. `tableView`
            // takes its column count from the header but places the cells by the entry.
            if (limitFree) {
                cells.append(detailQuantity(detailField(line, "qty_limit")));
                cells.append(detailQuantity(detailField(line, "available_limit")));
            }
            content.rewards.entries.append(cells);
        }
    }
    if (!content.rewards.entries.isEmpty()) {
        content.rewards.header = {QStringLiteral("Барааны нэр"), QStringLiteral("Тоо хэмжээ")};
        if (limitFree)
            content.rewards.header << QStringLiteral("Хязгаар") << QStringLiteral("Үлдэгдэл");
    }
    return content;
}

QirDetailPage::QirDetailPage(DiscountPromotionItem promotion, QWidget* parent)
    : QWidget(parent), m_promotion(std::move(promotion))
{
    setObjectName(QStringLiteral("qir_detail_page"));
    setMinimumSize(560, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because `QScrollArea::setWidget` takes ownership of it.
    auto* body = new QWidget();
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(16, 12, 16, 16);
    scroll->setWidget(body);
    layout->addWidget(scroll);
    // Must come last, as it adds to `m_column`. `m_loading` is still true here, so this first call
    // draws the progress bar.
    rebuild();
}

void QirDetailPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page is shown again; the flag keeps it to one download
    // per page object.
    if (m_started)
        return;
    m_started = true;
    QPointer<QirDetailPage> self(this);
    // The zero timer lets the current event finish before the download starts. With the page as
    // context object the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            startDetached(self->load(), QStringLiteral("[QirDetailPage] detail"));
    });
}

// The page can be destroyed while the coroutine waits for the reply. The result is therefore
// collected in locals, and no member is touched after the wait until `self` has been checked.
QCoro::Task<> QirDetailPage::load()
{
    QPointer<QirDetailPage> self(this);
    std::optional<Json> detail;
    // If no download function is set, the block is skipped and the page ends with the not-found
    // text instead of waiting forever.
    if (const ControllerCore::DownloadDiscountDetail download = ControllerCore::instance().downloadDiscountDetail()) {
        try {
            auto downloading = download(m_promotion.pk.value_or(QString()));
            const Json reply = co_await downloading;
            // The record is expected as `{"ret":{"data":{...}}}`. A reply of any other shape
            // leaves `detail` empty without a log entry.
            if (const Json* ret = detailField(reply, "ret"); ret && ret->is_object()) {
                if (const Json* data = detailField(*ret, "data"); data && data->is_object())
                    detail = *data;
            }
        } catch (const std::exception& e) {
            // A failure is only logged; `detail` stays empty, so the user sees the same text as
            // for a record that was not found.
            logWarning(QStringLiteral("⚠️ [QirDetailPage] The promotion could not be downloaded: ") +
                       QString::fromUtf8(e.what()));
        }
    }
    if (!self)
        co_return;
    // Both members must be set before `rebuild`, which reads them to choose what to draw.
    m_detail = std::move(detail);
    m_loading = false;
    rebuild();
}

void QirDetailPage::rebuild()
{
    // Everything drawn below has this one widget as its ancestor, so a single delete clears the
    // previous state and takes it out of `m_column`. On the first call the pointer is null and the
    // delete does nothing.
    delete m_shown;
    auto* shown = new QWidget();
    m_shown = shown;
    auto* column = new QVBoxLayout(shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_column->addWidget(shown);

    // Tested before `m_detail`, which is also empty while loading; the other order would show the
    // not-found text during the download.
    if (m_loading) {
        auto* busy = new QProgressBar(shown);
        // An empty range makes Qt show a moving busy indicator instead of a percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(160);
        column->addStretch(1);
        column->addWidget(busy, 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    }
    if (!m_detail) {
        auto* text = new QLabel(notFoundText(), shown);
        text->setObjectName(QStringLiteral("detail_not_found"));
        text->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(text);
        column->addStretch(1);
        return;
    }
    const Content content = contentOf(*m_detail);
    for (const Section& section : content.sections)
        column->addWidget(sectionView(section, shown));
    column->addWidget(tableView(content.selected, false, shown));
    column->addSpacing(12);
    // The header size tells whether the limit columns are there: four cells give true, two cells
    // or an empty header give false. The selected items never have more than two, hence the fixed
    // false above.
    column->addWidget(tableView(content.rewards, content.rewards.header.size() > 2, shown));
    column->addStretch(1);
}

QWidget* QirDetailPage::sectionView(const Section& section, QWidget* parent) const
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(section.title, box);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    title->setFont(bold);
    column->addWidget(title);

    auto* table = new QFrame(box);
    table->setObjectName(QStringLiteral("detail_section_table"));
    // The selector by object name keeps the border on the frame itself; a bare rule would be
    // inherited by the labels inside.
    table->setStyleSheet(QStringLiteral("#detail_section_table { border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Labels and values share the width 2 to 3, so a 500 pixel table gives about 200 to the labels
    // and 300 to the values.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    int row = 0;
    for (const Row& entry : section.rows) {
        auto* label = new QLabel(entry.label, table);
        QFont semi = label->font();
        semi.setWeight(QFont::DemiBold);
        label->setFont(semi);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("background-color: #F5F5F5; padding: 8px;"));
        grid->addWidget(label, row, 0);
        QWidget* value = nullptr;
        // The test is for an engaged optional, not for a filled one, so an empty chip list leaves
        // a blank cell and `text` is ignored.
        if (entry.chips) {
            value = new QWidget(table);
            auto* chips = new QHBoxLayout(value);
            chips->setContentsMargins(8, 4, 8, 4);
            for (const QString& chip : *entry.chips)
                chips->addWidget(detailChip(chip, value));
            // The stretch takes up the remaining width and so keeps the chips together at the
            // left.
            chips->addStretch(1);
        } else {
            auto* text = new QLabel(entry.text, table);
            text->setWordWrap(true);
            text->setStyleSheet(QStringLiteral("padding: 8px;"));
            value = text;
        }
        grid->addWidget(value, row, 1);
        ++row;
    }
    column->addWidget(table);
    return box;
}

QWidget* QirDetailPage::tableView(const Table& table, bool limited, QWidget* parent) const
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(table.heading, box);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    heading->setFont(bold);
    column->addWidget(heading);
    if (table.header.isEmpty()) {
        column->addWidget(new QLabel(QStringLiteral("-"), box));
        return box;
    }
    // Has no parent yet; `addLayout` at the end hands it to the column. The cells get `box` as
    // their parent directly, so they are owned even before that.
    auto* grid = new QGridLayout();
    grid->setColumnStretch(0, 2);
    for (int c = 1; c < table.header.size(); ++c)
        grid->setColumnStretch(c, 1);
    // With limits the four columns are aligned left, centre, centre, right; without them every
    // column is aligned left. Header and entries both use this, which keeps them in line.
    const auto alignment = [&](int c) -> Qt::Alignment {
        if (c == 0)
            return Qt::AlignLeft | Qt::AlignVCenter;
        if (limited && c == 3)
            return Qt::AlignRight | Qt::AlignVCenter;
        return limited ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
    };
    for (int c = 0; c < table.header.size(); ++c) {
        auto* cell = new QLabel(table.header[c], box);
        QFont headerFont = cell->font();
        headerFont.setBold(true);
        cell->setFont(headerFont);
        grid->addWidget(cell, 0, c, alignment(c));
    }
    // Row 0 holds the header. Each entry takes two grid rows, its cells and a dotted line beneath:
    // the first entry uses rows 1 and 2, the second 3 and 4, hence the step of two.
    int row = 1;
    for (const QStringList& entry : table.entries) {
        for (int c = 0; c < entry.size(); ++c)
            grid->addWidget(new QLabel(entry[c], box), row, c, alignment(c));
        auto* dots = new QFrame(box);
        dots->setFixedHeight(1);
        dots->setStyleSheet(QStringLiteral("border-top: 1px dotted #BDBDBD;"));
        // Spans as many columns as the header has, so the line runs under the limit columns as
        // well.
        grid->addWidget(dots, row + 1, 0, 1, int(table.header.size()));
        row += 2;
    }
    column->addLayout(grid);
    return box;
}

} // namespace zarv
