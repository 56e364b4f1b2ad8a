/*
 * Builds the form that adds or edits several tables together and gathers its fields into one input
 * for registerTables. The constructor resolves the products and the hall's tables, lays out a form
 * page and a warning page in one stack, prefills from the first edited table, and then connects
 * the signals and runs both refresh methods once. A count change goes through
 * updateTableControllers, which matches the number of name fields and ends in rebuildNameBlock.
 * The paid box and the product choice go through refreshPaid, which also picks the page.
 * Registering either shows an error and keeps the form, or closes the dialog and passes the
 * records to the callback.
 */
#include "features/restaurant/presentation/editor/table_add_dialog.h"

#include "backend/domain/domain_toasts.h"
#include "backend/domain/product_service.h"
#include "features/restaurant/data/restaurant_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/default_check_selection.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zarv::restaurant {

namespace {

// Set on the whole dialog, so it reaches each row by object name. The name block sets its own
// sheet further down, and that nearer sheet wins for the line edits inside it.
const QString kRowStyle = QStringLiteral("QFrame#tableAddRow { border: 0.5px solid #BDBDBD; }"
                                         "QLabel#tableAddLabel { background: #F5F5F5; color: #616161; font-weight: 500; padding: 8px; }"
                                         "QLineEdit { border: none; padding: 8px; }");

// Puts a label cell and an input side by side in a bordered row, with stretch 2 to 3: about 200
// and 300 pixels of a 500 pixel row when the size hints allow it.
QWidget* formRow(const QString& label, QWidget* input, QWidget* parent)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("tableAddRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* cell = new QLabel(label, row);
    cell->setObjectName(QStringLiteral("tableAddLabel"));
    cell->setWordWrap(true);
    line->addWidget(cell, 2);
    // Callers pass inputs built without a parent. From here the row owns the input, so it is
    // deleted together with the dialog.
    input->setParent(row);
    line->addWidget(input, 3);
    return row;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TableAddDialog::TableAddDialog(QList<TableHiveModel> tables, Registered onRegistered, std::optional<QList<ItemRef>> items,
                               std::optional<QList<TableHiveModelPtr>> hallTables, QWidget* parent)
    : QWidget(parent), m_tables(std::move(tables)), m_onRegistered(std::move(onRegistered))
{
    setObjectName(QStringLiteral("tableAddDialog"));
    setStyleSheet(kRowStyle);
    // Only a missing list falls back to the service; a list that is given but empty is kept as
    // empty. If the service is not registered either, the list stays empty. The hall tables below
    // follow the same rule.
    if (items)
        m_items = *items;
    else if (const auto products = getIt.find<ProductService>())
        m_items = products->items();
    if (hallTables)
        m_hallTables = *hallTables;
    else if (const auto restaurant = getIt.find<RestaurantService>())
        m_hallTables = restaurant->currentTables();

    // Both pages live in one stack and are built up front; refreshPaid later switches between
    // them, so the text typed into the form survives.
    m_stack = new QStackedLayout(this);
    m_form = new QWidget(this);
    auto* column = new QVBoxLayout(m_form);
    column->setSpacing(8);

    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("tableAddName"));
    m_name->setPlaceholderText(QStringLiteral("тек, заал, .гм"));
    column->addWidget(formRow(QStringLiteral("Ширээний нэр"), m_name, m_form));
    column->addWidget(heading(QStringLiteral("Ширээ"), m_form));
    auto* modes = new QWidget;
    auto* modeColumn = new QVBoxLayout(modes);
    m_auto = new QRadioButton(QStringLiteral("Нэр автоматаар үүсгэх"), modes);
    m_manual = new QRadioButton(QStringLiteral("Нэр сонголтоор"), modes);
    // Set before the toggled signal of the automatic button is connected, so this default triggers
    // no rebuild of a block that does not exist yet.
    m_manual->setChecked(true);
    modeColumn->addWidget(m_auto);
    modeColumn->addWidget(m_manual);
    column->addWidget(formRow(QStringLiteral("Нэр"), modes, m_form));
    // The validator limits what is typed, yet it lets the field be emptied; updateTableControllers
    // then reads the count as 0.
    m_count = new QLineEdit(QStringLiteral("5"));
    m_count->setObjectName(QStringLiteral("tableAddCount"));
    // A hall holds at most 150 tables: the count cannot go beyond the places left.
    m_count->setValidator(new QIntValidator(0, tableCountLimit(m_hallTables, m_tables), m_count));
    column->addWidget(formRow(QStringLiteral("Үүсгэх ширээний тоо"), m_count, m_form));
    m_seats = new QLineEdit(QStringLiteral("5"));
    m_seats->setObjectName(QStringLiteral("tableAddSeats"));
    m_seats->setValidator(new QIntValidator(0, 9999, m_seats));
    column->addWidget(formRow(QStringLiteral("Суудлын тоо"), m_seats, m_form));
    column->addWidget(heading(QStringLiteral("Төлбөр"), m_form));
    m_paid = new QCheckBox;
    m_paid->setObjectName(QStringLiteral("tableAddPaid"));
    column->addWidget(formRow(QStringLiteral("Төлбөр тооцох эсэх"), m_paid, m_form));

    // Holds everything that matters only for a time charge, so refreshPaid can show or hide it as
    // one widget.
    m_paidBlock = new QWidget(m_form);
    auto* paidColumn = new QVBoxLayout(m_paidBlock);
    paidColumn->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel(QStringLiteral("Ширээний тооцоо хийх үед сонгосон бараа нь бүртэгсэн минут тутамд автоматаар захиалгын "
                                           "төлбөрт нэмэгдэж тооцогдохыг анхаарна уу."),
                            m_paidBlock);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("QLabel { background: #E3F2FD; border: 0.5px solid #42A5F5; border-top-left-radius: 5px;"
                                       " border-top-right-radius: 5px; color: #676A6C; padding: 8px; }"));
    paidColumn->addWidget(note);
    m_minutes = new QLineEdit;
    m_minutes->setObjectName(QStringLiteral("tableAddMinutes"));
    m_minutes->setValidator(new QIntValidator(0, 1000000, m_minutes));
    paidColumn->addWidget(formRow(QStringLiteral("Төлбөр тооцох хугацаа (минут)"), m_minutes, m_paidBlock));
    m_itemRow = new QPushButton(QStringLiteral("Бараа сонгох"), m_paidBlock);
    m_itemRow->setObjectName(QStringLiteral("tableAddItem"));
    m_itemRow->setFixedHeight(55);
    m_itemRow->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 12px; border: 0.5px solid #BDBDBD; background: white; }"));
    connect(m_itemRow, &QPushButton::clicked, this, [this] { showItemSelection(); });
    paidColumn->addWidget(m_itemRow);
    column->addWidget(m_paidBlock);

    m_namesBlock = new QFrame(m_form);
    m_namesBlock->setStyleSheet(QStringLiteral("QFrame { background: #F5F5F5; border: 0.5px solid #F5F5F5; }"
                                               "QLineEdit { background: #EEEEEE; border: none; padding: 6px; }"));
    auto* namesRow = new QHBoxLayout(m_namesBlock);
    namesRow->addWidget(new QLabel(QStringLiteral("Ширээнүүд"), m_namesBlock), 2, Qt::AlignTop);
    m_namesColumn = new QVBoxLayout;
    namesRow->addLayout(m_namesColumn, 3);
    column->addWidget(m_namesBlock);

    QirDynamicButtonSettings save;
    save.label = QStringLiteral("Бүртгэх");
    save.onTap = [this] { onRegister(); };
    auto* register_ = new QirDynamicButton(save, m_form);
    register_->setObjectName(QStringLiteral("tableAddRegister"));
    column->addWidget(register_, 0, Qt::AlignRight);
    column->addStretch(1);
    m_stack->addWidget(m_form);

    m_warning = new QWidget(this);
    auto* warning = new QVBoxLayout(m_warning);
    auto* sign = new QLabel(QStringLiteral("⚠"), m_warning);
    sign->setStyleSheet(QStringLiteral("color: orange; font-size: 40px;"));
    warning->addWidget(sign, 0, Qt::AlignHCenter);
    auto* empty = new QLabel(QStringLiteral("Бараа олдсонгүй. Барааны жагсаалт хоосон байна."), m_warning);
    empty->setObjectName(QStringLiteral("tableAddEmptyCatalogue"));
    empty->setAlignment(Qt::AlignCenter);
    warning->addWidget(empty);
    QirDynamicButtonSettings close;
    close.label = QStringLiteral("Хаах");
    close.onTap = [this] { closeDialog(this); };
    warning->addWidget(new QirDynamicButton(close, m_warning), 0, Qt::AlignHCenter);
    m_stack->addWidget(m_warning);

    // When editing, the first table alone supplies the shared values and the list size gives the
    // count. Three tables whose first has 4 people show count 3 and seats 4; a missing people
    // count shows 5, and a missing time rate leaves the minutes blank.
    if (!m_tables.isEmpty()) {
        const TableHiveModel& first = m_tables.first();
        m_name->setText(tableBaseName(first.name));
        m_paid->setChecked(first.tableType == QLatin1String("paid"));
        // Only the id is stored here; the button gets the product's name from the refreshPaid call
        // at the end of the constructor.
        m_selectedItemId = first.inventoryItemId;
        if (first.timeRate)
            m_minutes->setText(QString::number(*first.timeRate));
        m_count->setText(QString::number(m_tables.size()));
        m_seats->setText(QString::number(first.peopleCount.value_or(5)));
    }
    // Connected after the prefill, so the setText calls above do not run the handlers on a
    // half-filled form. That is why both refresh methods are called by hand below.
    connect(m_count, &QLineEdit::textChanged, this, [this] { updateTableControllers(); });
    connect(m_seats, &QLineEdit::textChanged, this, [this] { updateTableControllers(); });
    connect(m_minutes, &QLineEdit::textChanged, this, [this] { updateTableControllers(); });
    // The base name changes only the placeholders, so the name fields themselves need no syncing
    // here.
    connect(m_name, &QLineEdit::textChanged, this, [this] { rebuildNameBlock(); });
    // The two radio buttons share a parent and so exclude each other. Choosing either one toggles
    // this button, which makes a single connection enough.
    connect(m_auto, &QRadioButton::toggled, this, [this] { rebuildNameBlock(); });
    connect(m_paid, &QCheckBox::toggled, this, [this] { refreshPaid(); });
    // Creates the first name fields; the next call sets the visible page, the paid block and the
    // product label. Without them the form would open with no name fields.
    updateTableControllers();
    refreshPaid();
}

// Makes the list of name fields match the count. syncTableNameFields gets the current texts, the
// count and the edited tables and returns the wanted texts; widgets are then removed or added at
// the end only. If five fields become seven, the first five widgets stay and two are created from
// texts[5] and texts[6].
void TableAddDialog::updateTableControllers()
{
    QStringList texts;
    for (QLineEdit* field : m_nameFields)
        texts.append(field->text());
    // Typed names stay; only a field that is added takes the edited table's name.
    texts = syncTableNameFields(texts, m_count->text().toInt(), m_tables);
    // Deleting at once is fine because the signals leading here come from the count, seat and
    // minute fields, not from a name field. A deleted widget also leaves its layout.
    while (m_nameFields.size() > texts.size())
        delete m_nameFields.takeLast();
    while (m_nameFields.size() < texts.size()) {
        auto* field = new QLineEdit(m_namesBlock);
        field->setObjectName(QStringLiteral("tableAddTableName"));
        // The field is appended only after this, so the list's size is still the index of the new
        // field: with three fields present it takes texts[3].
        field->setText(texts[m_nameFields.size()]);
        m_namesColumn->addWidget(field);
        m_nameFields.append(field);
    }
    // Numbering and visibility depend on the list just changed, so this must come last.
    rebuildNameBlock();
}

// Numbers the placeholders from the base name: "тек" gives "тек 1", "тек 2" and so on. A
// placeholder shows only while its field is empty, so typed names are untouched. The block is
// hidden for automatic naming or when there are no fields, but hidden fields keep their text.
void TableAddDialog::rebuildNameBlock()
{
    for (qsizetype i = 0; i < m_nameFields.size(); ++i)
        m_nameFields[i]->setPlaceholderText(m_name->text() + QLatin1Char(' ') + QString::number(i + 1));
    m_namesBlock->setVisible(!m_auto->isChecked() && !m_nameFields.isEmpty());
}

void TableAddDialog::refreshPaid()
{
    m_paidBlock->setVisible(m_paid->isChecked());
    // Asking for a time charge with no products replaces the whole form by the warning page, whose
    // one button closes the dialog. This can happen on opening too, when the first edited table is
    // already paid.
    m_stack->setCurrentWidget(showsEmptyCatalogue() ? m_warning : m_form);
    // This prompt stays if nothing is selected or the selected id is not in the list. A matching
    // product without a name leaves the button blank.
    QString label = QStringLiteral("Бараа сонгох");
    for (const ItemRef& item : m_items)
        if (item && m_selectedItemId && item->pk == *m_selectedItemId)
            label = item->name.value_or(QString());
    m_itemRow->setText(label);
}

bool TableAddDialog::showsEmptyCatalogue() const
{
    return m_items.isEmpty() && m_paid->isChecked();
}

// Stores the id as given; refreshPaid then looks up its name for the button.
void TableAddDialog::chooseItem(const QString& pk)
{
    m_selectedItemId = pk;
    refreshPaid();
}

// Offers the products as a single searchable choice and feeds the saved one to chooseItem. Without
// a dialog service it does nothing, and null products are left out.
void TableAddDialog::showItemSelection()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    // The same handler goes to the selection widget and to the dialog service, so both refer to
    // the same dialog.
    auto handler = std::make_shared<DialogHandler>();
    DefaultCheckSelectionSettings settings;
    settings.title = QStringLiteral("Бараа");
    settings.searchable = true;
    settings.handler = handler;
    for (const ItemRef& item : m_items) {
        if (!item)
            continue;
        auto option = std::make_shared<DefaultCheckSelectionOption>();
        option->key = item->pk.value_or(QString());
        option->label = item->name.value_or(QString());
        // A product without an id compares unequal to any selected id, so it is never preselected.
        option->selected = m_selectedItemId && *m_selectedItemId == item->pk;
        if (option->selected)
            settings.preselected = option;
        settings.options.append(option);
    }
    // The selection may outlive this dialog. The guarded pointer turns null when the dialog is
    // destroyed, and a late save is then ignored.
    QPointer<TableAddDialog> self(this);
    settings.onSave = [self](const CheckSelectionOption& chosen) {
        if (self && chosen)
            self->chooseItem(chosen->key);
    };
    dialogs->showCustomDialogBox(new DefaultCheckSelection(settings), QString(), {.handler = handler, .withTitle = false});
}

// Collects the fields as raw text and leaves the checking to registerTables. On an error nothing
// is closed or cleared, so the user can correct the input and try again.
void TableAddDialog::onRegister()
{
    TableAddInput input;
    input.baseName = m_name->text();
    // 1 stands for automatic names, 2 for the names typed per table. The name texts below are
    // gathered in both modes, so this value has to tell them apart.
    input.namingMode = m_auto->isChecked() ? 1 : 2;
    for (QLineEdit* field : m_nameFields)
        input.nameFields.append(field->text());
    input.seatText = m_seats->text();
    input.isPaid = m_paid->isChecked();
    input.minutesText = m_minutes->text();
    input.selectedItemId = m_selectedItemId;
    TableAddResult result = registerTables(input, m_tables, m_hallTables);
    if (result.error) {
        DomainToasts::error(*result.error);
        return;
    }
    // Copied to a local because closing may destroy this dialog and its members with it. After
    // closeDialog only locals are used, so keep member access above that call.
    const Registered registered = m_onRegistered;
    closeDialog(this);
    if (registered)
        registered(result.records);
}

} // namespace zarv::restaurant
