/*
 * Assembles the library panel inside a barcode listener: search field, option bar, category chips,
 * product grid and, in the mobile layout, a pay bar. Typed text goes to the grid as a text search,
 * while scans and long enough submitted texts go through onBarcodeEntry(), which drops the
 * category filter first. The active category is kept in the view and passed on to the chips and
 * the grid; the chips themselves are read from storage and read again after the category box
 * changes. The pay button follows the cart, and checkout opens a page made by a factory that has
 * to be set beforehand.
 */
#include "features/sale/presentation/qir_library_view.h"

#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/domain/sale_service.h"
#include "features/sale/presentation/qir_hid_barcode_listener.h"
#include "features/sale/presentation/qir_library_dynamic_view.h"
#include "features/sale/presentation/qir_main_sidebar.h"
#include "features/sale/presentation/qir_responsive_view.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"
#include "utilities/clock.h"
#include "utilities/qir_utils.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zarv {

namespace {

// A theme colour of 0 counts as not set and falls back to a fixed blue.
QRgb chipPrimaryColour()
{
    const QRgb primary = currentTheme().primaryColor;
    return primary ? primary : 0xFF2196F3;
}

// One factory shared by all library views. As a function-local static it is created on first use,
// so it can be set before any view exists.
QirLibraryView::CheckoutPageFactory& checkoutPageFactory()
{
    static QirLibraryView::CheckoutPageFactory factory;
    return factory;
}

QString chipStyle(bool selected)
{
    return selected ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 16px;"
                                     " padding: 6px 14px; }")
                          .arg(QColor(chipPrimaryColour()).name())
                    : QStringLiteral("QPushButton { background: #f1f3f6; color: #212121; border: none;"
                                     " border-radius: 16px; padding: 6px 14px; }");
}

} // namespace

// ---- Category chips --------------------------------------------------------------------------

QirLibraryCategoryFilter::QirLibraryCategoryFilter(std::optional<QString> selectedPk, OnSelected onSelected, bool mobile,
                                                   QWidget* parent)
    : QWidget(parent), m_selectedPk(std::move(selectedPk)), m_onSelected(std::move(onSelected)), m_mobile(mobile)
{
    setObjectName(QStringLiteral("library_category_filter"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 4);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    // Lets the strip follow the width of its chips as they are rebuilt; whatever does not fit is
    // scrolled sideways.
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFixedHeight(m_mobile ? 40 : 44);
    auto* strip = new QWidget(area);
    m_chips = new QHBoxLayout(strip);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(8);
    area->setWidget(strip);
    outer->addWidget(area);

    m_reload = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    connect(m_reload, &ClockTimer::timeout, this, [this] { load(); });
    // The first load runs at once, so the chips are there before the widget is shown; only later
    // changes go through the timer.
    load();
    // A change starts the timer instead of calling load(), so a burst of box changes need not
    // rebuild the chips for each one. Without a storage service or category box at this moment no
    // connection is made, and later changes are not followed.
    if (const auto storage = getIt.find<StorageService>(); storage && storage->categoryBox())
        m_boxChanges = connect(storage->categoryBox().get(), &BoxBase::changed, this,
                               [this](const BoxChange&) { m_reload->start(kReloadDelay); });
}

QirLibraryCategoryFilter::~QirLibraryCategoryFilter()
{
    // If no connection was made this is a default Connection, which disconnect() accepts.
    disconnect(m_boxChanges);
}

// Orders by rank, then name, then pk. A missing rank counts as 0, so "B" without a rank comes
// after "A" with rank 0 and before anything with rank 1. The pk settles equal names, because
// std::sort does not keep the order of equal elements and chips could otherwise swap places
// between loads.
bool QirLibraryCategoryFilter::chipOrder(const ItemCategoryModel& a, const ItemCategoryModel& b)
{
    const qint64 rankA = a.erembe.value_or(0);
    const qint64 rankB = b.erembe.value_or(0);
    if (rankA != rankB)
        return rankA < rankB;
    const int byName = QString::compare(a.name.value_or(QString()), b.name.value_or(QString()), Qt::CaseSensitive);
    if (byName != 0)
        return byName < 0;
    return a.pk.value_or(QString()) < b.pk.value_or(QString());
}

void QirLibraryCategoryFilter::load()
{
    ++m_loads;
    const auto storage = getIt.find<StorageService>();
    // Without a storage service the list is empty, and rebuildChips() then hides the whole filter.
    QList<ItemCategoryModel> categories =
        storage ? storage->safeValues(storage->categoryBox(), QStringLiteral("categoryBox")) : QList<ItemCategoryModel>();
    std::sort(categories.begin(), categories.end(), &QirLibraryCategoryFilter::chipOrder);
    m_categories = std::move(categories);
    rebuildChips();
}

// Changes only what is shown and does not call m_onSelected, so the library can call it while
// handling a chip's tap without starting a loop.
void QirLibraryCategoryFilter::setSelected(const std::optional<QString>& pk)
{
    if (pk == m_selectedPk)
        return;
    m_selectedPk = pk;
    rebuildChips();
}

void QirLibraryCategoryFilter::rebuildChips()
{
    // A rebuild can start from the click of one of these very chips, through m_onSelected and
    // setSelected(). Deleting the button directly would destroy it while its signal is still
    // running.
    for (QPushButton* button : std::as_const(m_chipButtons))
        button->deleteLater();
    m_chipButtons.clear();
    // takeAt() hands over the layout item, which must be deleted here. This frees the items and
    // the trailing stretch, not the buttons, which are already due for deletion.
    while (QLayoutItem* item = m_chips->takeAt(0))
        delete item;
    // With no categories the chip for everything disappears as well, since there would be nothing
    // to choose between.
    setVisible(!m_categories.isEmpty());
    if (m_categories.isEmpty())
        return;

    // `onTap` is the selection that a tap asks for, with none meaning all categories.
    const auto addChip = [this](const QString& label, bool selected, std::optional<QString> onTap) {
        auto* chip = new QPushButton(label, m_chips->parentWidget());
        chip->setObjectName(QStringLiteral("category_chip"));
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(chipStyle(selected));
        chip->setMaximumWidth(220);
        // The chip is at most 220 wide and its style pads 14 on each side, which leaves 192;
        // eliding at 190 keeps the text inside.
        const QString shown = chip->fontMetrics().elidedText(label, Qt::ElideRight, 190);
        chip->setText(shown);
        chip->setToolTip(label);
        // The button's text may be elided, so the full label is kept here for chipLabels() and
        // chip() to read.
        chip->setProperty("chipLabel", label);
        connect(chip, &QPushButton::clicked, this, [this, onTap] {
            if (m_onSelected)
                m_onSelected(onTap);
        });
        m_chips->addWidget(chip);
        m_chipButtons.append(chip);
    };
    addChip(QStringLiteral("Бүгд"), !m_selectedPk, std::nullopt);
    for (const ItemCategoryModel& category : std::as_const(m_categories)) {
        // The first test matters for a category without a pk: with nothing selected, two empty
        // optionals would compare equal and its chip would look selected.
        const bool selected = m_selectedPk && category.pk == m_selectedPk;
        const QString label = category.name.value_or(QStringLiteral("Ангилал"));
        // Tapping the selected chip clears the filter: with A selected, A's chip asks for none and
        // B's chip asks for B.
        addChip(label, selected, selected ? std::nullopt : category.pk);
    }
    m_chips->addStretch(1);
}

QStringList QirLibraryCategoryFilter::chipLabels() const
{
    QStringList labels;
    // isHidden() is true only after an explicit hide, so the labels are also returned while the
    // window around the filter is not shown yet.
    if (isHidden())
        return labels;
    for (const QPushButton* button : m_chipButtons)
        labels.append(button->property("chipLabel").toString());
    return labels;
}

// Returns the first match from the left, so for equal labels the chip for everything wins over a
// category of the same name. Null if there is none.
QPushButton* QirLibraryCategoryFilter::chip(const QString& label) const
{
    for (QPushButton* button : m_chipButtons)
        if (button->property("chipLabel").toString() == label)
            return button;
    return nullptr;
}

// ---- The library -----------------------------------------------------------------------------

void QirLibraryView::setCheckoutPageFactory(CheckoutPageFactory factory)
{
    // Replaces the factory for every library view. While it is empty, openCheckout() does nothing.
    checkoutPageFactory() = std::move(factory);
}

QirLibraryView::QirLibraryView(ProviderScope& scope, QirLibraryNavigation navigation, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_navigation(std::move(navigation))
{
    setObjectName(QStringLiteral("qir_library_view"));
    // Read once: the constructor picks the layout, the field's buttons and the pay bar by it, and
    // a later resize does not change them.
    m_mobile = QirResponsiveView::infoOf(parent ? parent : this).isMobile();
    // Starts from the category the sale service already holds, so the chips show the filter in
    // force.
    if (const auto sale = getIt.find<SaleService>())
        m_activeCategoryPk = sale->selectedCategory();

    // The returned action keeps the bare route pointer, so routes must be string literals or live
    // as long as the view. The navigation callback is looked up at the tap and may be empty.
    const auto push = [this](const char* route) {
        return [this, route] {
            if (m_navigation.push)
                m_navigation.push(QString::fromLatin1(route));
        };
    };
    m_options = {
        {QStringLiteral("Бараа"), QStringLiteral("assets/icons/box.svg"), push("/product")},
        {QStringLiteral("Үйлчилгээ"), QStringLiteral("assets/icons/date_range.svg"), push("/service")},
        {QStringLiteral("Ангилал"), QStringLiteral("assets/icons/ticket.svg"), push("/category")},
        {QStringLiteral("Хямдрал"), QStringLiteral("assets/icons/label.svg"), push("/discount")},
    };

    // The column is built inside the listener: moved there once filled, every widget of it
    // (the first page's tiles too) would be styled again.
    m_listener = new QirHidBarcodeListener(
        nullptr, [this](const QString& code) { onBarcodeEntry(code); }, std::chrono::milliseconds(150),
        kBarcodeMinLength, QirHidBarcodeListener::defaultEndKeys(), this);
    auto* column = new QWidget(m_listener);
    column->setObjectName(QStringLiteral("library_column"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Created before the field and the grid because both share it: the field edits the text and
    // the grid empties it on a reset.
    m_searchController = new TextController(QString(), this);
    m_heldSearchTimer = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    connect(m_heldSearchTimer, &ClockTimer::timeout, this, [this] {
        // The held text is taken out first, so it is searched once at most. If the field has
        // changed in the meantime, the text is out of date and is dropped.
        const std::optional<QString> held = std::exchange(m_heldSearch, std::nullopt);
        if (held && m_grid && m_searchController->text() == *held)
            m_grid->onTypicalSearch(*held);
    });
    QirInputFieldSettings field;
    field.controller = m_searchController;
    field.prefixIcon = iconView(KitIcon::search, 0xFF757575, 22);
    field.borderType = BorderType::none;
    field.maxLines = 1;
    field.onChanged = [this](const QString& text) {
        if (m_listener && m_listener->isScanning()) {
            // A scanner types faster than a search per character could follow: its barcode
            // search comes at its end; a scan dropped as too short is searched as text then.
            m_heldSearch = text;
            // Waits longer than the listener's own timeout, so a completed scan reaches
            // onBarcodeEntry() first, and that stops this timer.
            m_heldSearchTimer->start(m_listener->timeout() + QirHidBarcodeListener::kRapidGap);
            return;
        }
        // Ordinary typing replaces any held text; left running, the timer could repeat a search
        // that has already been made.
        m_heldSearch.reset();
        m_heldSearchTimer->stop();
        if (m_grid)
            m_grid->onTypicalSearch(text);
    };
    field.onSubmitted = [this](const QString& text) {
        // A shorter text is not taken for a barcode; the search made while typing already covers
        // it.
        if (text.size() >= kBarcodeMinLength)
            onBarcodeEntry(text);
    };
    if (m_mobile) {
        field.addMenu = true;
        field.onCreate = [](CreateEntry entry, bool mobile) {
            QirSaleState& sale = QirSaleState::instance();
            switch (entry) {
            case CreateEntry::createItem: sale.addProduct(mobile); break;
            case CreateEntry::addService: sale.addService(mobile); break;
            case CreateEntry::addCategory: sale.addCategory(mobile); break;
            }
        };
    } else {
        field.suffixIcon = [](QWidget* slotParent) -> QWidget* {
            auto* qr = new QToolButton(slotParent);
            qr->setText(QStringLiteral("QR"));
            qr->setAutoRaise(true);
            qr->setCursor(Qt::PointingHandCursor);
            AutomationHelper::withAutomationId(
                qr, AutomationHelper::generateAutomationId(QStringLiteral("qr_code_button"), QStringLiteral("button"),
                                                           QString::fromLatin1(kScreen)));
            // The button is also the context object, so the connection ends with it.
            QObject::connect(qr, &QToolButton::clicked, qr, [] { QirSaleState::instance().stockQrCheck(); });
            return qr;
        };
    }
    m_searchField = new QirInputField(std::move(field), column);
    AutomationHelper::withAutomationId(
        m_searchField, AutomationHelper::generateAutomationId(QStringLiteral("search_input"), QStringLiteral("input"),
                                                              QString::fromLatin1(kScreen)));
    layout->addWidget(m_searchField);
    layout->addSpacing(1);

    auto* options = new QWidget(column);
    // The casts give both branches one type, since the conditional operator finds no common type
    // for the two layout pointers.
    QBoxLayout* optionLayout = m_mobile ? static_cast<QBoxLayout*>(new QVBoxLayout(options))
                                        : static_cast<QBoxLayout*>(new QHBoxLayout(options));
    optionLayout->setContentsMargins(0, 0, 0, 0);
    optionLayout->setSpacing(0);
    for (const QirLibraryItemConfig& option : std::as_const(m_options))
        optionLayout->addWidget(new QirLibraryOptionItem(option, m_mobile, options), 1);
    layout->addWidget(options);
    if (m_mobile)
        layout->addSpacing(10);

    // A chip's tap comes back through onCategorySelected(), which updates the chips and the grid
    // together. The grid does not exist yet at this point, hence the null check there.
    m_categoryFilter = new QirLibraryCategoryFilter(
        m_activeCategoryPk, [this](const std::optional<QString>& pk) { onCategorySelected(pk); }, m_mobile, column);
    layout->addWidget(m_categoryFilter);

    m_grid = new QirLibraryDynamicView(m_scope, m_searchController, column);
    // Next to the pay bar's stretch of 2 the grid gets about four fifths of the spare height;
    // without the bar it gets all of it.
    layout->addWidget(m_grid, 8);

    if (m_mobile) {
        auto* bar = new QWidget(column);
        bar->setObjectName(QStringLiteral("library_pay_bar"));
        auto* barLayout = new QVBoxLayout(bar);
        barLayout->setContentsMargins(12, 8, 12, 8);
        m_payButton = new QirDynamicButton(QirDynamicButtonSettings{.fullWidth = true}, bar);
        AutomationHelper::withAutomationId(
            m_payButton, AutomationHelper::generateAutomationId(QStringLiteral("pay_button"), QStringLiteral("button"),
                                                                QString::fromLatin1(kScreen)));
        barLayout->addWidget(m_payButton);
        layout->addWidget(bar, 2);
        // The subscription covers later cart changes; the direct call after it fills the button
        // for the cart as it is now.
        m_cartSubscription = m_scope.read(cartBHProvider).listen([this](const OpenCarts&) { refreshPayButton(); });
        refreshPayButton();
    }

    m_listener->setChild(column);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_listener);

    // The listener re-arms itself; the library only notes the return.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                qDebug().noquote() << QStringLiteral("📱 App resumed - checking focus for Android barcode reader");
        });
}

QirLibraryView::~QirLibraryView() = default;

void QirLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    QPointer<QirLibraryView> self(this);
    // Waits for the next turn of the event loop, so the width is measured after the show has been
    // handled. On a narrow width the grid becomes a list. This happens only after the first show,
    // so a grid chosen later is not undone by hiding and showing the view.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const double width = QirResponsiveView::infoOf(self).size.width();
        if (width < kNarrowWidth && QirSaleState::instance().viewType() == QirLibraryViewType::grid)
            QirSaleState::instance().changeViewType();
    });
}

void QirLibraryView::callFocus()
{
    // Goes back to the root page first, so the focus lands in a field that is not covered by
    // another page.
    if (m_navigation.popToRoot)
        m_navigation.popToRoot();
    if (QWidget* editor = m_searchField->editor())
        editor->setFocus(Qt::ShortcutFocusReason);
}

// Handles a choice made on the chips: the view's own copy first, then the chips, then the grid,
// which starts its query again from page 0.
void QirLibraryView::onCategorySelected(const std::optional<QString>& categoryPk)
{
    m_activeCategoryPk = categoryPk;
    m_categoryFilter->setSelected(categoryPk);
    if (m_grid)
        m_grid->onCategorySelected(categoryPk);
}

void QirLibraryView::clearCategoryForBarcode()
{
    if (!m_activeCategoryPk)
        return;
    m_activeCategoryPk.reset();
    m_categoryFilter->setSelected(std::nullopt);
    // Writes to the service directly rather than through the grid's onCategorySelected(), which
    // would start a listing just before the barcode search.
    if (const auto sale = getIt.find<SaleService>())
        sale->setSelectedCategory(std::nullopt);
}

QString QirLibraryView::scanWhileCartHiddenMessage()
{
    return QStringLiteral("Бараа уншуулахын өмнө сагс руугаа буцна уу");
}

void QirLibraryView::onBarcodeEntry(const QString& code)
{
    // A text search still held from the same key strokes would otherwise run shortly after and
    // replace the barcode search.
    m_heldSearch.reset();
    m_heldSearchTimer->stop();
    // The sale screen's sidebar beside the library: a page over its cart hides what the
    // scan would add.
    for (const QirMainSidebar* sidebar : window()->findChildren<QirMainSidebar*>()) {
        // Looks through the whole top-level window, as the sidebar is not a child of the library.
        // A refused scan returns before the category is cleared, so the filter and the grid stay
        // as they were.
        if (sidebar->isVisible() && !sidebar->showsCart()) {
            if (const auto toasts = getIt.find<ToastService>())
                toasts->showWarningToastMessage(scanWhileCartHiddenMessage());
            return;
        }
    }
    // Has to come before the search: with a category still set, an item of another category would
    // not be found by its barcode.
    clearCategoryForBarcode();
    if (m_grid)
        m_grid->onBarcodeSearch(code);
}

void QirLibraryView::refreshPayButton()
{
    // Only the mobile layout creates the button.
    if (!m_payButton)
        return;
    const CartRef cart = m_scope.read(cartBHProvider).selectedCart();
    // No selected cart counts as a total of 0, which gives the idle state; a total of 1500 gives
    // the confirm state. The tap action is set in both, and openCheckout() checks the total
    // itself.
    const double total = cart ? cart->totalAmount : 0.0;
    const QString label = QStringLiteral("Төлбөр хийх ") + QirUtils::currency(total);
    QirDynamicButtonSettings settings;
    settings.label = label;
    settings.fullWidth = true;
    settings.buttonStyle = QirButtonStyle::main;
    settings.buttonState = total > 0 ? QirButtonState::confirm : QirButtonState::idle;
    settings.onTap = [this] { openCheckout(); };
    m_payButton->setSettings(std::move(settings));
}

void QirLibraryView::openCheckout()
{
    const CartRef cart = m_scope.read(cartBHProvider).selectedCart();
    // Reads the cart again at the tap instead of relying on what the button shows. Written as a
    // negated "greater than", the test also turns away a total that is not a number.
    if (!cart || !(cart->totalAmount > 0))
        return;
    const CheckoutPageFactory& factory = checkoutPageFactory();
    const auto dialogs = getIt.find<DialogService>();
    // Checked before the factory is called, so no checkout page is built without a dialog service
    // to show it.
    if (!factory || !dialogs)
        return;
    dialogs->showFullscreenDialogBox(factory(m_scope), QStringLiteral("Төлбөр хийх ") + QirUtils::currency(cart->totalAmount));
}

} // namespace zarv
