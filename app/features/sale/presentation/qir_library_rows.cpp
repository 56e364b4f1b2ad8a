/*
 * Builds the tappable rows of the library: option buttons, customer rows and user rows. Each
 * constructor moves its record and callback into members, sets an automation id and fills the
 * layout once, so showing another record or selection takes a new widget. Customer and user rows
 * share personBlock() for their two lines of text, which lets the mouse through to the row
 * underneath. Painting reads the stored layout or selection flag, and a release that
 * isTapRelease() accepts runs the callback.
 */
#include "features/sale/presentation/qir_library_rows.h"

#include "features/sale/domain/item_display_text.h"
#include "features/sale/presentation/elided_label.h"
#include "features/sale/presentation/sale_palette.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/theme/theme_data.h"
#include "utilities/app_paths.h"
#include "utilities/automation_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kRowDivider = 0xFFE0E0E0;

/// The asset's path in the asset folder ("assets/icons/x.svg" → "<asset dir>/icons/x.svg").
QString assetFile(const QString& path)
{
    QString inside = path;
    // Cuts only the word "assets" and keeps the slash after it, so "assets/icons/x.svg" becomes
    // "/icons/x.svg".
    if (inside.startsWith(QLatin1String("assets/")))
        inside = inside.mid(int(qstrlen("assets")));
    // A path without the prefix, such as "icons/x.svg", has no leading slash yet and would run
    // into the folder name.
    if (!inside.startsWith(QLatin1Char('/')))
        inside.prepend(QLatin1Char('/'));
    return AppPaths::assetDir() + inside;
}

/// A label that shrinks its font until the text fits its width ("scaled down to fit").
class FittedLabel : public QLabel {
public:
    FittedLabel(const QString& text, double pixelSize, FontWeight weight, QRgb colour, QWidget* parent)
        : QLabel(text, parent), m_pixelSize(pixelSize), m_weight(weight), m_colour(colour)
    {
        // QLabel would otherwise guess the format, and a name that looks like markup would be
        // drawn as rich text.
        setTextFormat(Qt::PlainText);
        setTextLook(this, pixelSize, weight, colour);
        // The width must come from the layout, not from the text: a label that insisted on its
        // text's width would never have to shrink.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Each resize starts from the full size and not from the last fitted one, so a label that
        // shrank can grow back when it gets wider.
        const int whole = int(m_pixelSize);
        const int fitted = fittedPixelSize(font(), text(), width(), whole, 7);
        // Fitting works in whole pixels. If nothing had to shrink, the exact size is restored:
        // with 12.5, `whole` is 12, and a fitted 12 sets 12.5 again.
        setTextLook(this, fitted == whole ? m_pixelSize : double(fitted), m_weight, m_colour);
    }

private:
    double m_pixelSize;
    FontWeight m_weight;
    QRgb m_colour;
};

/// The two lines of a customer or user row.
QWidget* personBlock(const QString& title, const QString& second, bool selected, QWidget* parent)
{
    auto* block = new QWidget(parent);
    // Covers the labels inside too, so a press on the text reaches the row, which handles the tap.
    block->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QRgb strong = selected ? selectedRowColor : mainBlackTextColor;
    const QRgb faint = selected ? selectedRowColor : mainGreyTextColor;
    auto* name = new ElidedLabel(title, block);
    name->setObjectName(QStringLiteral("rowTitle"));
    setTextLook(name, 14, FontWeight::w500, strong);
    column->addWidget(name);
    auto* contact = new FittedLabel(second, 12, FontWeight::w400, faint, block);
    contact->setObjectName(QStringLiteral("rowContact"));
    column->addWidget(contact);
    return block;
}

void paintSelection(QWidget& row, bool selected)
{
    if (!selected)
        return;
    QPainter painter(&row);
    // QColor's constructor from a QRgb ignores alpha; fromRgba() keeps it, so the tint stays faint
    // instead of solid.
    painter.fillRect(row.rect(), QColor::fromRgba(withOpacity(selectedRowColor, 0.08)));
}

// A tap counts when the left button is released inside the row, so dragging off the row before
// letting go cancels it.
bool isTapRelease(const QWidget& row, const QMouseEvent& event)
{
    return event.button() == Qt::LeftButton && row.rect().contains(event.position().toPoint());
}

} // namespace

// ---- QirLibraryOptionItem ----------------------------------------------------------------

QirLibraryOptionItem::QirLibraryOptionItem(QirLibraryItemConfig config, bool mobileLayout, QWidget* parent)
    : QWidget(parent), m_config(std::move(config)), m_mobileLayout(mobileLayout)
{
    // Reads the title from m_config, because the `config` parameter has already been moved from.
    AutomationHelper::withAutomationId(
        this, AutomationHelper::generateAutomationId(QStringLiteral("library_option_item"), QStringLiteral("button"),
                                                     QStringLiteral("qir_library_option_item"), m_config.title));
    setFixedHeight(mobileLayout ? kMobileHeight : kHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    // Outside the mobile layout, equal stretches on both sides centre the icon and title. In the
    // mobile layout the title itself takes the spare width, which keeps the icon at the left.
    if (!mobileLayout)
        row->addStretch(1);
    auto* icon = new SvgPicture(assetFile(m_config.icon), this);
    icon->setObjectName(QStringLiteral("optionIcon"));
    icon->setFixedSize(18, 18);
    row->addWidget(icon);
    const QRgb text = mobileLayout ? mainBlackTextColor : mainWhiteColor;
    auto* title = new FittedLabel(m_config.title, 14, FontWeight::w500, text, this);
    title->setObjectName(QStringLiteral("optionTitle"));
    // Replaces the label's Ignored policy: between two stretches a title that reports no wanted
    // width would be squeezed away.
    title->setSizePolicy(mobileLayout ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(title, mobileLayout ? 1 : 0);
    if (!mobileLayout)
        row->addStretch(1);
}

void QirLibraryOptionItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_mobileLayout) {
        painter.fillRect(rect(), QColor(mainWhiteColor));
        painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(kRowDivider));
    } else {
        painter.fillRect(rect(), QColor(currentTheme().colorScheme.primary));
        // The line is 40% white over the primary colour, so neighbouring buttons stay apart.
        painter.fillRect(QRect(0, 0, 1, height()), QColor::fromRgba(withOpacity(mainWhiteColor, 0.4)));
    }
}

void QirLibraryOptionItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Calling an empty std::function throws, so an option without an action is skipped.
    if (isTapRelease(*this, *event) && m_config.onTap)
        m_config.onTap();
    QWidget::mouseReleaseEvent(event);
}

// ---- QirLibraryCustomer ------------------------------------------------------------------

QirLibraryCustomer::QirLibraryCustomer(PosCustomerModel customer, std::function<void()> onTap, bool selected,
                                       QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent), m_customer(std::move(customer)), m_onTap(std::move(onTap)), m_selected(selected)
{
    AutomationHelper::withAutomationId(
        this, AutomationHelper::generateAutomationId(QStringLiteral("customer_item"), QStringLiteral("button"),
                                                     QStringLiteral("qir_library_customer"),
                                                     m_customer.name.value_or(QString())));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(personBlock(ItemDisplayText::customerDisplayName(m_customer),
                               ItemDisplayText::contactLine(m_customer.code, m_customer.phone), selected, this),
                   1);
    // The actions must not be null; the row becomes their parent and deletes them with itself.
    // They stand beside the text block, not in it, so they still receive their own clicks.
    for (QWidget* action : actions) {
        action->setParent(this);
        row->addWidget(action);
    }
}

void QirLibraryCustomer::paintEvent(QPaintEvent*)
{
    paintSelection(*this, m_selected);
}

void QirLibraryCustomer::mouseReleaseEvent(QMouseEvent* event)
{
    // The row is used again after the callback, so a callback that removes the row has to do it
    // with deleteLater().
    if (isTapRelease(*this, *event) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

// ---- QirLibraryUser ----------------------------------------------------------------------

QirLibraryUser::QirLibraryUser(UserModel user, std::function<void()> onTap, bool selected, QWidget* parent)
    : QWidget(parent), m_user(std::move(user)), m_onTap(std::move(onTap)), m_selected(selected)
{
    AutomationHelper::withAutomationId(
        this, AutomationHelper::generateAutomationId(QStringLiteral("user_item"), QStringLiteral("button"),
                                                     QStringLiteral("qir_library_user"),
                                                     m_user.name.value_or(QString())));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    // A user without a name gets an empty title line; the customer row takes its title from
    // customerDisplayName() instead.
    row->addWidget(personBlock(m_user.name.value_or(QString()), ItemDisplayText::contactLine(m_user.code, m_user.phone),
                               selected, this),
                   1);
}

void QirLibraryUser::paintEvent(QPaintEvent*)
{
    paintSelection(*this, m_selected);
}

void QirLibraryUser::mouseReleaseEvent(QMouseEvent* event)
{
    // The same tap rule as for customers, without action buttons that could take the click first.
    if (isTapRelease(*this, *event) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

} // namespace zarv
