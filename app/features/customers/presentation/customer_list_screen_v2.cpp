/*
 * Lays out the whole customer page once in the constructor, then lets the notifier's state drive
 * what it shows. Clicks, typing and paging go to the notifier, and each state it publishes comes
 * back through one listener into render(), which rebuilds the sort header and the rows, picks the
 * loading, empty or table view and refills the footer. Handlers therefore change no rows
 * themselves. The listener is attached as the constructor's last step, since render() uses widgets
 * built throughout it. Apart from that state, a resize switches the page header between a row and
 * a column.
 */
#include "features/customers/presentation/customer_list_screen_v2.h"

#include "backend/domain/appointment_customer_repository.h"
#include "backend/domain/customer_helpers.h"
#include "features/customers/presentation/customer_detail_content.h"
#include "features/customers/presentation/customer_insert_dialog.h"
#include "features/customers/presentation/customer_table.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/pagination_footer.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/controls/text_controller.h"
#include "kit/controls/tezo_header_bar.h"
#include "kit/dialogs/dialog_service.h"
#include "utilities/automation_helper.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

namespace zarv {

namespace {

const QString kScreen = QStringLiteral("customer_list");

// Two controls here share the element name "search"; the kind, input or button, is what keeps
// their ids apart.
QString automationId(const QString& element, const QString& kind)
{
    return AutomationHelper::generateAutomationId(element, kind, kScreen);
}

QToolButton* iconButton(KitIcon icon, const QString& tooltip, const QString& id, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    AutomationHelper::withAutomationId(button, id);
    button->setToolTip(tooltip);
    button->setIcon(kitIcon(icon, 0xFF374151));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(40, 40);
    // Draws the button flat until the pointer is over it, so the icons stand without a frame in
    // the bar and the search box.
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

/// The white rounded card with a light border around the table.
class TableCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0xFFE5E7EB));
        painter.setBrush(Qt::white);
        // The pen is one pixel wide and centred on the path, so the half-pixel inset keeps the
        // outline inside the widget: on a card 100 wide the path runs from 0.5 to 99.5 and the
        // line covers 0 to 1 and 99 to 100. Without it, half of the border would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

QWidget* emptyState(QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    // Equal stretches above and below hold the block in the vertical middle whatever the height of
    // the card.
    layout->addStretch(1);
    auto* tile = new QLabel(view);
    tile->setFixedSize(64, 64);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: #F3F4F6; border-radius: 16px;"));
    tile->setPixmap(kitPixmap(KitIcon::search, 0xFF9CA3AF, 32));
    layout->addWidget(tile, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Харилцагч олдсонгүй"), view);
    title->setObjectName(QStringLiteral("customer_list_empty_title"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: #111827;"));
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(QStringLiteral("Хайлтын нөхцөлөө өөрчлөөд дахин оролдоно уу."), view);
    hint->setStyleSheet(QStringLiteral("font-size: 13px; color: #6B7280;"));
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

/// The scope's repository; the scope outlives every screen it is handed to.
std::shared_ptr<AppointmentCustomerRepositoryV2> repositoryOf(ProviderScope& scope)
{
    // The empty deleter makes this a borrowed handle: when the last copy goes, the repository
    // itself is left alone and stays with the scope.
    return std::shared_ptr<AppointmentCustomerRepositoryV2>(&scope.read(appointmentCustomerRepositoryV2Provider),
                                                            [](AppointmentCustomerRepositoryV2*) {});
}

} // namespace

// Offsets count rows from zero and pages count from one: offset 40 with limit 20 gives 40 / 20 + 1
// = page 3. The limit is tested first so that a zero never becomes the divisor.
QString CustomerListScreenV2::pageLabel(qint64 offset, qint64 limit)
{
    const qint64 page = limit < 1 ? 1 : offset / limit + 1;
    return QStringLiteral("Хуудас ") + QString::number(page);
}

// A notifier passed in is used as it is; the scope's repository is read only when none is given
// and one has to be made here.
CustomerListScreenV2::CustomerListScreenV2(ProviderScope& scope, QWidget* parent, std::shared_ptr<CustomerListNotifierV2> notifier)
    : QWidget(parent), m_notifier(notifier ? std::move(notifier) : std::make_shared<CustomerListNotifierV2>(repositoryOf(scope))),
      m_searchText(new TextController(QString(), this))
{
    setObjectName(QStringLiteral("CustomerListScreenV2"));
    // The Window colour set below is painted only with this flag on; without it a plain child
    // widget lets its parent show through.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The bar's refresh action: a spinner in place of its icon while a page loads.
    auto* refreshHolder = new QWidget;
    // The button and the spinner share this fixed square, so the bar's layout does not move when
    // render() swaps them. The spinner of 20 is centred by hand: (40 - 20) / 2 = 10.
    refreshHolder->setFixedSize(40, 40);
    m_refresh = iconButton(KitIcon::sync, QStringLiteral("Шинэчлэх"), automationId(QStringLiteral("refresh"), QStringLiteral("button")),
                           refreshHolder);
    m_refresh->setToolTip(QStringLiteral("Шинэчлэх"));
    m_refreshSpinner = new BusySpinner(SpinnerKind::circular, 0xFF448AFF, 20, refreshHolder);
    m_refreshSpinner->move(10, 10);
    // The result of the refresh is not used here; its progress and its rows reach the screen
    // through the state listener.
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        startDetached(m_notifier->refreshCustomers(), QStringLiteral("[CustomerListV2] refresh"));
    });
    m_bar = new TezoHeaderBar(scope, {refreshHolder}, this);
    root->addWidget(m_bar);

    auto* page = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);
    pageLayout->setSpacing(20);
    root->addWidget(page, 1);

    // Header: title block, search field, add button.
    auto* header = new QWidget(page);
    // A plain QBoxLayout rather than a QHBoxLayout, because layoutHeader() turns its direction at
    // run time.
    m_headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* titleBlock = new QWidget(header);
    auto* titleLayout = new QVBoxLayout(titleBlock);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Харилцагчийн жагсаалт"), titleBlock);
    title->setObjectName(QStringLiteral("customer_list_title"));
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; color: #111827;"));
    titleLayout->addWidget(title);
    m_page = new QLabel(titleBlock);
    m_page->setObjectName(QStringLiteral("customer_list_page_label"));
    m_page->setStyleSheet(QStringLiteral("background: #EFF6FF; color: #2563EB; border-radius: 10px; padding: 2px 10px; font-size: 12px; font-weight: 600;"));
    titleLayout->addWidget(m_page, 0, Qt::AlignLeft);

    m_searchBox = new QWidget(header);
    m_searchBox->setMaximumWidth(480);
    m_searchBox->setMinimumWidth(320);
    m_searchBox->setFixedHeight(48);
    auto* searchRow = new QHBoxLayout(m_searchBox);
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(0);
    // Each edit only hands the text to updateSearchText(). Enter goes through triggerSearch(),
    // which ignores the submitted argument and reads the controller, so Enter and the search
    // button send the same trimmed text.
    m_search = new QirInputField(
        QirInputFieldSettings{
            .controller = m_searchText,
            .prefixIcon = iconView(KitIcon::search, 0xFF9CA3AF, 20),
            .height = 48,
            .hint = QStringLiteral("Нэр / Код / Утас / Tezo ID"),
            .borderType = BorderType::full,
            .radius = 12,
            .onChanged = [this](const QString& text) { m_notifier->updateSearchText(text); },
            .required = false,
            .keyboardType = KeyboardType::text,
            .onSubmitted = [this](const QString&) { triggerSearch(); },
        },
        m_searchBox);
    AutomationHelper::withAutomationId(m_search, automationId(QStringLiteral("search"), QStringLiteral("input")));
    searchRow->addWidget(m_search, 1);
    m_clear = iconButton(KitIcon::clear, QStringLiteral("Цэвэрлэх"), automationId(QStringLiteral("clear"), QStringLiteral("button")),
                         m_searchBox);
    m_clear->setToolTip(QStringLiteral("Цэвэрлэх"));
    // The controller has to be emptied before triggerSearch(), which reads it; in the other order
    // the old text would be searched once more.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_searchText->clear();
        m_notifier->updateSearchText(QString());
        triggerSearch();
    });
    searchRow->addWidget(m_clear);
    m_searchButton = iconButton(KitIcon::search, QStringLiteral("Хайх"), automationId(QStringLiteral("search"), QStringLiteral("button")),
                                m_searchBox);
    m_searchButton->setToolTip(QStringLiteral("Хайх"));
    connect(m_searchButton, &QToolButton::clicked, this, [this] { triggerSearch(); });
    searchRow->addWidget(m_searchButton);
    connect(m_searchText, &TextController::changed, this, [this] { refreshClearButton(); });

    m_add = new QirDynamicButton(
        QirDynamicButtonSettings{
            .height = 48,
            .label = QStringLiteral("Харилцагч нэмэх"),
            .onTap = [this] { showCustomerDialog(); },
            .leadingIcon = KitIcon::add,
            .buttonStyle = QirButtonStyle::main,
            .borderRadius = 12,
        },
        header);
    AutomationHelper::withAutomationId(m_add, automationId(QStringLiteral("add"), QStringLiteral("button")));

    // The title block alone has a stretch factor, so in the row layout it takes the spare width
    // and pushes the search box and the add button to the right.
    m_headerLayout->addWidget(titleBlock, 1);
    m_headerLayout->addWidget(m_searchBox);
    m_headerLayout->addWidget(m_add);
    pageLayout->addWidget(header);

    // The table card.
    auto* card = new TableCard(page);
    auto* cardLayout = new QVBoxLayout(card);
    // One pixel on each side keeps the stack and the footer off the border that TableCard paints.
    cardLayout->setContentsMargins(1, 1, 1, 1);
    cardLayout->setSpacing(0);
    m_cardStack = new QStackedWidget(card);
    m_loading = new QirLoading(QirLoadingSettings{}, m_cardStack);
    m_loading->setObjectName(QStringLiteral("customer_list_loading"));
    m_empty = emptyState(m_cardStack);
    m_empty->setObjectName(QStringLiteral("customer_list_empty"));

    // Two scroll areas are nested: this outer one moves header and rows sideways together, so the
    // columns stay under their titles, while m_rowsArea inside it moves only the rows up and down,
    // so the header stays in sight.
    m_tableArea = new QScrollArea(m_cardStack);
    m_tableArea->setObjectName(QStringLiteral("customer_list_table_area"));
    m_tableArea->setFrameShape(QFrame::NoFrame);
    m_tableArea->setWidgetResizable(true);
    // A table wider than the card shows its sideways scroll bar: the view column at its end is
    // reached in sight.
    m_tableArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tableArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table = new QWidget(m_tableArea);
    m_table->setObjectName(QStringLiteral("customer_list_table"));
    // With a resizable scroll area the table fills a wide card, but it is never squeezed below
    // this width; from there on the outer area scrolls instead.
    m_table->setMinimumWidth(CustomerTableColumns::kMinWidth);
    m_tableLayout = new QVBoxLayout(m_table);
    m_tableLayout->setContentsMargins(0, 0, 0, 0);
    m_tableLayout->setSpacing(0);
    m_rowsArea = new QScrollArea(m_table);
    m_rowsArea->setFrameShape(QFrame::NoFrame);
    m_rowsArea->setWidgetResizable(true);
    m_rowsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsBody = new QWidget(m_rowsArea);
    m_rowsLayout = new QVBoxLayout(m_rowsBody);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // Keeps a short page's rows at the top. It must stay the last item: render() clears the layout
    // down to this one and inserts the rows in front of it.
    m_rowsLayout->addStretch(1);
    m_rowsArea->setWidget(m_rowsBody);
    m_tableLayout->addWidget(m_rowsArea, 1);
    m_tableArea->setWidget(m_table);

    m_cardStack->addWidget(m_loading);
    m_cardStack->addWidget(m_empty);
    m_cardStack->addWidget(m_tableArea);
    cardLayout->addWidget(m_cardStack, 1);
    m_footer = new PaginationFooter(PaginationFooterSettings{}, card);
    m_footer->setObjectName(QStringLiteral("customer_list_footer"));
    cardLayout->addWidget(m_footer);
    pageLayout->addWidget(card, 1);

    // No text change has happened yet, so the clear button's first visibility is set by hand.
    refreshClearButton();
    // Has to come after everything above: the listener also fires for the current state, and
    // render() uses the footer, the stack and the row layout, whose pointers start out null.
    m_subscription = m_notifier->listen([this](const CustomerListStateV2& s) { render(s); }, Fire::nowAndOnChange);
}

// Members are destroyed in reverse order of declaration, so the subscription goes before the
// notifier it listens to, and both go before QWidget's destructor deletes the child widgets.
CustomerListScreenV2::~CustomerListScreenV2() = default;

void CustomerListScreenV2::render(const CustomerListStateV2& s)
{
    // The button and the spinner are exact opposites: while a page loads there is no button to
    // press for a second refresh.
    m_refresh->setVisible(!s.isLoading);
    m_refresh->setEnabled(!s.isLoading);
    m_refreshSpinner->setVisible(s.isLoading);
    m_page->setText(pageLabel(s.offset, s.limit));

    // Rows: rebuilt whole from the state.
    delete m_header;
    // A header takes its sort arrow and colours at construction, so a changed sort needs a new
    // one. Index 0 puts it above the rows area again.
    m_header = new CustomerTableHeader(s.sortColumn, s.isAscending, [this](const QString& key) { m_notifier->setSortColumn(key); },
                                       m_table);
    m_tableLayout->insertWidget(0, m_header);
    // Stops at one item, the trailing stretch. A layout item does not own its widget, so the row
    // and its item are deleted separately.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QList<Customer>& shown = s.filteredCustomers;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        // Copied, and captured by value below, because the row's click handler is used long after
        // this call and its state reference are gone.
        const Customer customer = shown[i];
        // The position counts through the whole list, not the page: with offset 20 the first row
        // gets position 20 and shows number 21.
        auto* row = new CustomerTableRow(int(s.offset + i), customer, getCustomerDisplayName(customer),
                                         [this, customer] { showCustomerDetail(customer); }, m_rowsBody);
        m_rowsLayout->insertWidget(int(i), row);
    }

    // Loading is tested before emptiness, so an empty row list during a fetch does not show the
    // "not found" text.
    if (s.isLoading)
        m_cardStack->setCurrentWidget(m_loading);
    else if (shown.isEmpty())
        m_cardStack->setCurrentWidget(m_empty);
    else
        m_cardStack->setCurrentWidget(m_tableArea);

    // With a total of zero there are no pages to move between, so the footer disappears along with
    // the table.
    m_footer->setVisible(s.total > 0);
    // The settings are replaced as a whole on each state. The callbacks only ask the notifier for
    // another page; the footer's numbers change when the resulting state arrives here.
    m_footer->setSettings(PaginationFooterSettings{
        .offset = int(s.offset),
        .pageSize = int(s.limit),
        .total = int(s.total),
        .rowsOnPage = int(shown.size()),
        .loading = s.isLoading,
        .onFirst = [this] { m_notifier->goToFirstPage(); },
        .onPrevious = [this] { m_notifier->previousPage(); },
        .onNext = [this] { m_notifier->nextPage(); },
        .onLast = [this] { m_notifier->goToLastPage(); },
        .onPage = [this](int page) { m_notifier->goToPage(page); },
    });
}

QList<QWidget*> CustomerListScreenV2::rows() const
{
    QList<QWidget*> found;
    // The closing stretch is a layout item without a widget, so the null test leaves it out of the
    // result.
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (QWidget* w = m_rowsLayout->itemAt(i)->widget())
            found.append(w);
    return found;
}

void CustomerListScreenV2::triggerSearch()
{
    // Blanks at both ends are dropped, so "  12 " is searched as "12" and a field of blanks as an
    // empty text.
    m_notifier->triggerSearch(m_searchText->text().trimmed());
}

void CustomerListScreenV2::refreshClearButton()
{
    // Uses the same trimming as triggerSearch(): a field holding only blanks counts as empty and
    // offers nothing to clear.
    m_clear->setVisible(!m_searchText->text().trimmed().isEmpty());
}

bool CustomerListScreenV2::headerInRow() const
{
    // Read from the layout itself, so there is no separate flag that could disagree with what is
    // on screen.
    return m_headerLayout->direction() == QBoxLayout::LeftToRight;
}

void CustomerListScreenV2::layoutHeader()
{
    // The 48 is the page's left and right margin of 24 each, which the header cannot use. A screen
    // 1128 wide leaves 1080 and gets the row; at 1127 the parts are stacked.
    const bool row = width() - 48 >= kRowLayoutWidth;
    if (row == headerInRow() && m_headerLayout->spacing() >= 0)
        return;
    m_headerLayout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_headerLayout->setSpacing(row ? 20 : 16);
    // Stacked, the search box keeps to the left and the add button to the right instead of filling
    // the width. In the row both alignments are cleared again, or they would carry over from the
    // column.
    m_headerLayout->setAlignment(m_searchBox, row ? Qt::Alignment() : Qt::AlignLeft);
    m_headerLayout->setAlignment(m_add, row ? Qt::Alignment() : Qt::AlignRight);
}

void CustomerListScreenV2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutHeader();
}

void CustomerListScreenV2::showCustomerDetail(const Customer& customer)
{
    // Looked up before the content is created, so that without a dialog service nothing is built
    // that no dialog would take over.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto* content = new CustomerDetailContent(customer, getCustomerDisplayName(customer));
    dialogs->showModal(new CustomerDetailDialogFrame(content), Barrier::dismissible, DialogTransition::frame());
}

void CustomerListScreenV2::showCustomerDialog()
{
    // Held weakly so that an open dialog does not keep the notifier alive after the screen is
    // gone. If the notifier still exists on saving, the locked pointer is a local of the coroutine
    // and holds it until the refresh has finished.
    const std::weak_ptr<CustomerListNotifierV2> notifier = m_notifier;
    CustomerInsertDialog::open(QStringLiteral("Харилцагч бүртгэх"), [notifier](Customer) -> QCoro::Task<> {
        // The saved record itself is not shown: the first page is read again.
        if (const auto list = notifier.lock())
            co_await list->refreshCustomers();
    });
}

} // namespace zarv
