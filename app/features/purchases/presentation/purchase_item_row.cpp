/*
 * Shows the lines of the purchase being entered as editable rows and hands what is typed or picked
 * back to the purchase notifier. A state change arrives in render, which rebuilds the row widgets
 * when the list of quantity inputs has changed and otherwise rewrites only the figures, names and
 * delete buttons. A typed number passes the formatter, then onEdited, which puts it in the line
 * and asks the notifier to calculate. Rows are matched to lines by position, so callbacks look the
 * position up afresh at each tap or edit instead of keeping an index.
 */
#include "features/purchases/presentation/purchase_item_row.h"

#include "backend/domain/product_service.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/layout/first_show.h"
#include "kit/layout/qir_responsive.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"
#include "utilities/format.h"

#include <QGraphicsOpacityEffect>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

namespace {

/// A line's widgets together with the inputs they edit: the inputs outlive the fields.
class LineView : public QWidget {
public:
    LineView(TextControllerRef quantity, TextControllerRef price, QWidget* parent)
        : QWidget(parent), m_quantity(std::move(quantity)), m_price(std::move(price))
    {
    }
    // QWidget deletes its children in its own destructor, which runs after the members of this
    // class are gone; without the explicit delete the fields would for a moment outlive m_quantity
    // and m_price.
    ~LineView() override
    {
        // The fields go before the inputs they point to.
        qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    }

private:
    TextControllerRef m_quantity;
    TextControllerRef m_price;
};

QLabel* amountLabel(QWidget* parent, bool primary = false)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (primary)
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(QColor(currentTheme().colorScheme.primary).name()));
    return label;
}

double lineAmount(const std::optional<Number>& value)
{
    return value ? value->toReal() : 0.0;
}

/// The characters each number input holds.
constexpr int kQuantityLength = 5;
// The decimal point counts as a character: 123456789.12 fills the price input exactly.
constexpr int kPriceLength = 12;

int lengthOf(PurchaseNumber input)
{
    return input == PurchaseNumber::quantity ? kQuantityLength : kPriceLength;
}

bool isDecimalCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

} // namespace

QString purchaseDecimalInput(const QString& before, const QString& after)
{
    QString text;
    for (const QChar c : after)
        if (isDecimalCharacter(c))
            text.append(c);
    if (text.isEmpty())
        return text;
    if (text.count(QLatin1Char('.')) > 1)
        return before;
    // The zero goes in before the point's position is measured, since it shifts the point by one:
    // ".567" becomes "0.567" and then "0.56".
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // For "12.345" the point is at 2 and three characters follow it, so the text is cut to 2 + 3 =
    // 5 characters, "12.34", without rounding.
    if (dot >= 0 && text.size() - dot - 1 > 2)
        text.truncate(dot + 3);
    return text;
}

QString purchaseNumberInput(const QString& before, const QString& after)
{
    if (!std::all_of(after.begin(), after.end(), isDecimalCharacter) || after.count(QLatin1Char('.')) > 1)
        return after;
    // Whatever gets this far holds only digits and at most one point, so purchaseDecimalInput
    // finds nothing to drop and does not fall back to the earlier text; only its leading zero and
    // its cut to two decimals take effect.
    return purchaseDecimalInput(before, after);
}

// The order of the checks decides the message: a negative number would also fail the digits
// pattern, and the length is judged only once the text is known to be a number.
std::optional<QString> purchaseNumberRefusal(PurchaseNumber input, const QString& text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return std::nullopt;
    const bool quantity = input == PurchaseNumber::quantity;
    // At least one digit must follow the minus: "-3" and "- .5" count as negative numbers, while a
    // lone "-" falls through to the digits-only message.
    static const QRegularExpression negative(QStringLiteral("^-\\s*[0-9.]*[0-9][0-9.]*$"));
    if (negative.match(typed).hasMatch())
        return quantity ? QStringLiteral("Тоо ширхэг сөрөг байж болохгүй.") : QStringLiteral("Нэгж үнэ сөрөг байж болохгүй.");
    static const QRegularExpression number(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    // The pattern runs on the text as typed, so a space before or after the number is refused too.
    // It would accept a lone ".", which is why that is tested separately.
    if (!number.match(text).hasMatch() || typed == QLatin1String("."))
        return quantity ? QStringLiteral("Тоо ширхэгийг зөвхөн тоогоор оруулна уу.") : QStringLiteral("Нэгж үнийг зөвхөн тоогоор оруулна уу.");
    // Counts characters and not digits: a quantity of "12345" passes, "123.45" has six characters
    // and is refused.
    if (text.size() > lengthOf(input))
        return (quantity ? QStringLiteral("Тоо ширхэг %1 оронгоос урт байж болохгүй.") : QStringLiteral("Нэгж үнэ %1 оронгоос урт байж болохгүй."))
            .arg(lengthOf(input));
    return std::nullopt;
}

PurchaseItemRow::PurchaseItemRow(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_notifier(scope.read(purchaseNotifierProvider))
{
    setObjectName(QStringLiteral("purchase_item_row"));
    // The catalogue is read once here; without a ProductService the list stays empty, product
    // names stay blank and the choice offers nothing.
    if (const auto products = getIt.find<ProductService>())
        m_products = products->items();
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_mobile = screenStateOf(this) != ScreenState::desktop;
    m_watch = m_notifier.listen([this](const PurchaseState& state) { render(state); }, Fire::onChange);
    // An empty purchase gets its first line only once the table is on screen. The list is tested
    // at that moment, so lines already entered are not added to, and the QPointer covers a table
    // deleted before the callback runs.
    afterFirstShow(this, [self = QPointer<PurchaseItemRow>(this)] {
        if (self && self->m_notifier.state().purchaseItemList.isEmpty())
            self->m_notifier.addItem();
    });
}

// m_watch is declared last and is therefore destroyed first, before the rows and inputs that its
// callback works on.
PurchaseItemRow::~PurchaseItemRow() = default;

void PurchaseItemRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool mobile = screenStateOf(this) != ScreenState::desktop;
    // Rebuilding replaces the fields and takes the focus from the one in use, so it happens on the
    // first call and when the layout changes between desktop and the narrower kinds, not at every
    // resize.
    if (!m_built || mobile != m_mobile) {
        m_built = true;
        m_mobile = mobile;
        rebuildRows(m_notifier.state());
    }
}

void PurchaseItemRow::render(const PurchaseState& state)
{
    // The controllers serve as the identity of the lines: adding or removing a line changes their
    // list, while typing leaves it as it is. Before the first resize there may be no rows to
    // refresh, so that case builds them too.
    if (state.qtyCntrllrList != m_shownControllers || !m_built)
        rebuildRows(state);
    else
        refreshRows(state);
}

QWidget* PurchaseItemRow::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    const auto title = [header](const QString& text, Qt::Alignment alignment) {
        auto* label = new QLabel(text, header);
        label->setProperty("qirTextRole", "titleSmall");
        label->setAlignment(alignment | Qt::AlignVCenter);
        return label;
    };
    row->addWidget(title(QStringLiteral("Бараа"), Qt::AlignLeft), 3);
    row->addWidget(title(QStringLiteral("Тоо ширхэг"), Qt::AlignLeft), 1);
    row->addWidget(title(QStringLiteral("Нэгж үнэ"), Qt::AlignLeft), 1);
    row->addWidget(title(QStringLiteral("НӨАТ"), Qt::AlignRight), 1);
    row->addWidget(title(QStringLiteral("Нийт"), Qt::AlignRight), 1);
    // Leaves the width of the delete button, which buildRow fixes at 48, so that the headings
    // stand over their columns; the stretch factors 3, 1, 1, 1, 1 must match those in buildRow as
    // well.
    row->addSpacing(48);
    return header;
}

void PurchaseItemRow::rebuildRows(const PurchaseState& state)
{
    for (Row& row : m_rows) {
        if (row.widget) {
            // deleteLater acts only when control is back in the event loop; hiding takes the old
            // row out of the layout until then.
            row.widget->hide();
            row.widget->deleteLater(); // the delete button may be running its own tap
        }
    }
    m_rows.clear();
    if (m_header) {
        m_header->hide();
        m_header->deleteLater();
    }
    // This drops the references to the earlier inputs while their fields may still await deletion;
    // each LineView holds its own, so the fields stay valid.
    m_shownControllers = state.qtyCntrllrList;
    if (!m_mobile) {
        m_header = buildHeader();
        m_column->addWidget(m_header);
    }
    // The three lists belong together by index. Taking the shortest keeps the accesses in range:
    // three lines with two price inputs give two rows.
    const int count = int(std::min({state.purchaseItemList.size(), state.qtyCntrllrList.size(), state.priceCntrllrList.size()}));
    for (int i = 0; i < count; ++i) {
        Row row = buildRow(state, i);
        m_column->addWidget(row.widget);
        m_rows.append(row);
    }
    refreshRows(state);
}

PurchaseItemRow::Row PurchaseItemRow::buildRow(const PurchaseState& state, int position)
{
    const TextControllerRef quantity = state.qtyCntrllrList.at(position);
    const TextControllerRef price = state.priceCntrllrList.at(position);
    auto* view = new LineView(quantity, price, this);
    view->setObjectName(QStringLiteral("purchase_line_%1").arg(position));
    Row row;
    row.widget = view;
    QPointer<PurchaseItemRow> self(this);

    row.product = new DefaultSelectOptionTile(
        {.minHeight = 50,
         .label = m_mobile ? QStringLiteral("Бараа") : chooseProductText(),
         .value = QString(),
         .chevron = true,
         .borderType = SelectionOptionBorderType::full,
         .onTap =
             [self, view] {
                 if (!self)
                     return;
                 // The position is found by the view at the time of the tap; a view that has been
                 // replaced matches no row and the tap has no effect.
                 for (int i = 0; i < self->m_rows.size(); ++i)
                     if (self->m_rows.at(i).widget == view)
                         self->showItemSelectionDialog(i);
             }},
        view);
    const auto input = [&](const TextControllerRef& controller, bool isQuantity) {
        const PurchaseNumber kind = isQuantity ? PurchaseNumber::quantity : PurchaseNumber::unitPrice;
        QirInputFieldSettings settings{
            .controller = controller.get(),
            .hint = m_mobile ? (isQuantity ? QStringLiteral("Тоо, ширхэг") : QStringLiteral("Нэгж үнэ")) : QStringLiteral("0"),
            .borderType = BorderType::full,
            .onChanged =
                [self, controller, isQuantity](const QString& text) {
                    if (self)
                        self->onEdited(controller, isQuantity, text);
                },
            .inputFormatters = {InputFormatter(purchaseNumberInput)},
            .maxLength = lengthOf(kind),
            // A number too long is refused with its reason, not cut to another number.
            .enforceMaxLength = false,
            .keyboardType = KeyboardType::number,
            .showErrorText = true,
            // On the narrow layout no column heading names the field.
            .labelWhenFilled = m_mobile,
        };
        settings.validator = [kind](const QString& text) -> std::optional<QString> {
            // A blank text is caught here because purchaseNumberRefusal gives no reason for it.
            if (text.trimmed().isEmpty())
                return QString(); // required: the outline alone
            return purchaseNumberRefusal(kind, text);
        };
        auto* field = new QirInputField(std::move(settings), view);
        field->setObjectName(isQuantity ? QStringLiteral("purchase_quantity") : QStringLiteral("purchase_price"));
        return field;
    };
    row.quantity = input(quantity, true);
    row.price = input(price, false);
    row.vat = amountLabel(view);
    row.total = amountLabel(view, m_mobile);
    row.remove = new QToolButton(view);
    row.remove->setIcon(kitIcon(KitIcon::trash, currentTheme().colorScheme.error));
    row.remove->setIconSize(QSize(18, 18));
    row.remove->setAutoRaise(true);
    row.remove->setObjectName(QStringLiteral("purchase_line_delete"));
    connect(row.remove, &QToolButton::clicked, this, [self, view] {
        if (!self)
            return;
        for (int i = 0; i < self->m_rows.size(); ++i) {
            if (self->m_rows.at(i).widget != view)
                continue;
            const QList<PurchaseLineRef>& lines = self->m_notifier.state().purchaseItemList;
            if (lines.size() > 1 && i < lines.size())
                self->m_notifier.removeItem(i, lines.at(i));
            // Must leave the loop now, since removing the line can make render rebuild m_rows.
            return;
        }
    });

    if (!m_mobile) {
        auto* line = new QHBoxLayout(view);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(row.product, 3);
        line->addWidget(row.quantity, 1);
        line->addWidget(row.price, 1);
        line->addWidget(row.vat, 1);
        line->addWidget(row.total, 1);
        row.remove->setFixedSize(48, 48);
        line->addWidget(row.remove);
        return row;
    }
    view->setProperty("qirRole", "card");
    auto* card = new QVBoxLayout(view);
    card->setContentsMargins(12, 8, 12, 8);
    auto* head = new QHBoxLayout;
    auto* number = new QLabel(QStringLiteral("МӨР %1").arg(position + 1), view);
    number->setProperty("qirTextRole", "titleSmall");
    head->addWidget(number, 1);
    head->addWidget(row.remove);
    card->addLayout(head);
    card->addWidget(row.product);
    auto* inputs = new QHBoxLayout;
    inputs->addWidget(row.quantity, 1);
    inputs->addWidget(row.price, 1);
    card->addLayout(inputs);
    const auto figure = [view, card](const QString& label, QLabel* value) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(label, view), 1);
        line->addWidget(value);
        card->addLayout(line);
    };
    figure(QStringLiteral("НӨАТ"), row.vat);
    figure(QStringLiteral("НИЙТ"), row.total);
    return row;
}

void PurchaseItemRow::refreshRows(const PurchaseState& state)
{
    const bool single = state.purchaseItemList.size() == 1;
    for (int i = 0; i < m_rows.size() && i < state.purchaseItemList.size(); ++i) {
        const Row& row = m_rows.at(i);
        const PurchaseLine& line = *state.purchaseItemList.at(i);
        if (row.vat)
            row.vat->setText(Format::formatCurrency(lineAmount(line.vat)));
        if (row.total)
            row.total->setText(Format::formatCurrency(lineAmount(line.totalAmount)));
        if (row.product && row.product->valueView()) {
            const QString name = productName(line.itemId);
            row.product->valueView()->setText(name.isEmpty() && !m_mobile ? chooseProductText() : name);
        }
        if (row.remove) {
            row.remove->setEnabled(!single);
            row.remove->setToolTip(single ? QString() : deleteTooltip());
            // setGraphicsEffect takes ownership and deletes the effect set before, so a new one at
            // each refresh does not pile up.
            auto* fade = new QGraphicsOpacityEffect(row.remove);
            fade->setOpacity(single ? 0.4 : 1.0);
            row.remove->setGraphicsEffect(fade);
        }
    }
}

void PurchaseItemRow::onEdited(const TextControllerRef& controller, bool quantity, const QString& text)
{
    const PurchaseState& state = m_notifier.state();
    // indexOf gives -1 when the line has been removed since the field was built, and the edit is
    // then dropped.
    const qsizetype at = (quantity ? state.qtyCntrllrList : state.priceCntrllrList).indexOf(controller);
    if (at < 0 || at >= state.purchaseItemList.size())
        return;
    const PurchaseLineRef line = state.purchaseItemList.at(at);
    bool ok = false;
    double value = text.toDouble(&ok);
    if (!ok)
        value = 0.0;
    // A refused number counts as none, and its reason shows at once under the input.
    const std::optional<QString> refusal = purchaseNumberRefusal(quantity ? PurchaseNumber::quantity : PurchaseNumber::unitPrice, text);
    if (refusal)
        value = 0.0;
    // The field is validated only to show a refusal or to update an error already on display; a
    // blank field without one stays unmarked while typing.
    if (at < m_rows.size())
        if (QirInputField* field = quantity ? m_rows.at(at).quantity.data() : m_rows.at(at).price.data(); field && (refusal || field->error()))
            field->validate();
    if (quantity)
        line->qty = value;
    else
        line->priceUnit = value;
    m_notifier.calculateNoatAndTotal(line);
}

// An id that is not in the catalogue gives the same empty name as no choice at all. The whole
// catalogue is searched, so a product that purchasableProducts does not offer still shows its
// name.
QString PurchaseItemRow::productName(const std::optional<QString>& itemId) const
{
    if (!itemId)
        return QString();
    for (const ItemRef& product : m_products)
        if (product && product->pk == itemId)
            return product->name.value_or(QString());
    return QString();
}

QList<ItemRef> PurchaseItemRow::purchasableProducts() const
{
    QList<ItemRef> offered;
    for (const ItemRef& product : m_products)
        if (product && product->itemTypeKey == QStringLiteral("product") && product->isForPurchase == true)
            offered.append(product);
    return offered;
}

void PurchaseItemRow::showItemSelectionDialog(int position)
{
    const QList<PurchaseLineRef>& lines = m_notifier.state().purchaseItemList;
    const auto dialogs = getIt.find<DialogService>();
    if (position < 0 || position >= lines.size() || !dialogs)
        return;
    // The dialog can stay open while lines come and go, so onSave keeps this line itself and not
    // its position.
    const PurchaseLineRef line = lines.at(position);
    QList<CheckSelectionOption> options;
    CheckSelectionOption preselected;
    for (const ItemRef& product : purchasableProducts()) {
        QStringList others;
        for (const ValueMap& entry : product->barcodes.value_or(QList<ValueMap>()))
            if (const QString barcode = entry.value(QStringLiteral("barcode")).toText(); !barcode.isEmpty())
                others.append(barcode);
        // Joined below into one text: name Tea, code T1, barcode 111 and a further barcode 222
        // give "Tea T1 111 222". An absent name, code or barcode leaves only an extra space.
        QStringList search{product->name.value_or(QString()), product->code.value_or(QString()),
                           product->barcode.value_or(QString())};
        if (!others.isEmpty())
            search.append(others.join(QLatin1Char(' ')));
        auto option = std::make_shared<DefaultCheckSelectionOption>(DefaultCheckSelectionOption{
            .key = product->pk.value_or(QString()),
            .label = product->name.value_or(QString()),
            .firstExtraText = product->barcode,
            .secondExtraText = search.join(QLatin1Char(' ')),
        });
        if (line->itemId && option->key == *line->itemId)
            preselected = option;
        options.append(option);
    }
    auto handler = std::make_shared<DialogHandler>();
    QPointer<PurchaseItemRow> self(this);
    auto* selection = new DefaultCheckSelection(
        {.title = QStringLiteral("Бараа"),
         .searchable = true,
         .handler = handler,
         .preselected = preselected,
         .onSave =
             [self, line](const CheckSelectionOption& chosen) {
                 if (!chosen)
                     return;
                 // The line is updated even if the table is gone by then; the refresh is called
                 // directly because the id is written to the line without going through the
                 // notifier.
                 line->itemId = chosen->key;
                 if (self)
                     self->refreshRows(self->m_notifier.state());
             },
         .options = options});
    dialogs->showCustomDialogBox(selection, QString(), {.handler = handler});
}

// The QPointer also yields null for a widget that has been deleted, so callers must test the
// result even for a valid position.
QirInputField* PurchaseItemRow::quantityField(int position) const
{
    return position >= 0 && position < m_rows.size() ? m_rows.at(position).quantity.data() : nullptr;
}

QirInputField* PurchaseItemRow::priceField(int position) const
{
    return position >= 0 && position < m_rows.size() ? m_rows.at(position).price.data() : nullptr;
}

DefaultSelectOptionTile* PurchaseItemRow::productTile(int position) const
{
    return position >= 0 && position < m_rows.size() ? m_rows.at(position).product.data() : nullptr;
}

QToolButton* PurchaseItemRow::deleteButton(int position) const
{
    return position >= 0 && position < m_rows.size() ? m_rows.at(position).remove.data() : nullptr;
}

QLabel* PurchaseItemRow::vatLabel(int position) const
{
    return position >= 0 && position < m_rows.size() ? m_rows.at(position).vat.data() : nullptr;
}

QLabel* PurchaseItemRow::totalLabel(int position) const
{
    return position >= 0 && position < m_rows.size() ? m_rows.at(position).total.data() : nullptr;
}

} // namespace zarv
