/*
 * Builds the detail page of one customer and the dialog frame that holds it. The constructor reads
 * the customer once and lays out a header, a strip of three chips and two cards side by side;
 * nothing is updated afterwards, so another customer needs a new widget. Persons and companies
 * share this layout but differ in icon, tag colour, chips and rows. Values pass through small
 * helpers that turn absent data into "-". Each value label is tagged with its caption, and valueOf
 * uses that tag to read the shown text back.
 */
#include "features/customers/presentation/customer_detail_content.h"

#include "backend/domain/customer_helpers.h"
#include "features/customers/domain/customer_display_text.h"
#include "kit/basics/kit_icons.h"
#include "kit/dialogs/dialog_route.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kDetailBlue = 0xFF3B82F6;
constexpr QRgb kDetailViolet = 0xFF8B5CF6;

// Callers that join values or test them for emptiness pass an empty fallback; with the default, a
// missing value would reach them as the text "-".
QString field(const Customer& customer, const char* key, const QString& fallback = QStringLiteral("-"))
{
    return customerStringField(customer, key, fallback);
}

// Trimming only decides whether the text is blank; text that is not blank is returned with its
// outer spaces kept.
QString detailOrDash(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty() ? *text : QStringLiteral("-");
}

// The label stands for "yes": a rank of 1 or more shows it, while 0, a missing key or a value that
// is not an integer shows "-".
QString rankLabel(const Customer& customer, const char* key, const QString& label)
{
    const auto it = customer.additionalData.find(key);
    return it != customer.additionalData.end() && it->is_number_integer() && it->get<qint64>() > 0 ? label
                                                                                                   : QStringLiteral("-");
}

/// A label of `pixelSize` in `colour`; `weight` as in CSS (400 regular … 700 bold).
QLabel* text(const QString& content, int pixelSize, QRgb colour, int weight, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    // QColor(QRgb) ignores the alpha byte and name() gives "#rrggbb", so 0xFF6B7280 becomes
    // "#6b7280" in the style sheet.
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                             .arg(QColor(colour).name())
                             .arg(pixelSize)
                             .arg(weight));
    return label;
}

/// One label/value row of a card; the value carries the label as its object name.
QWidget* detailField(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    QLabel* name = text(label, 13, 0xFF6B7280, 400, row);
    name->setFixedWidth(110);
    name->setWordWrap(true); // a longer label ("Дэлгэрэнгүй хаяг 1") breaks rather than loses its end
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel* shown = text(value, 13, 0xFF111827, 500, row);
    shown->setWordWrap(true);
    shown->setObjectName(QStringLiteral("detail_value"));
    // All value labels share one object name, so this property is what tells them apart; valueOf
    // relies on both.
    shown->setProperty("detailLabel", label);
    layout->addWidget(name);
    layout->addWidget(shown, 1);
    return row;
}

QWidget* detailCard(const QString& title, KitIcon icon, const QList<QWidget*>& rows, QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("detailCard"));
    // The #detailCard selector keeps the border and background on the card itself; a bare rule
    // would be inherited by every label inside it.
    card->setStyleSheet(QStringLiteral("#detailCard { background: white; border-radius: 12px; border: 1px solid #E5E7EB; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    auto* glyph = new QLabel(card);
    glyph->setPixmap(kitPixmap(icon, 0xFF6B7280, 18));
    header->addWidget(glyph);
    header->addWidget(text(title, 13, 0xFF6B7280, 600, card), 1);
    layout->addLayout(header);
    layout->addSpacing(16);
    for (QWidget* row : rows) {
        // The rows arrive as children of the page body; from here the card owns them and deletes
        // them with itself.
        row->setParent(card);
        layout->addWidget(row);
    }
    // Takes up spare height, so the rows of the shorter card stay at the top when its neighbour is
    // taller.
    layout->addStretch(1);
    return card;
}

QWidget* summaryChip(const QString& label, const QString& value, KitIcon icon, QWidget* parent)
{
    auto* chip = new QWidget(parent);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* glyph = new QLabel(chip);
    glyph->setPixmap(kitPixmap(icon, kDetailBlue, 20));
    layout->addWidget(glyph);
    auto* texts = new QVBoxLayout;
    texts->addWidget(text(label, 11, 0xFF9CA3AF, 400, chip));
    QLabel* shown = text(value, 14, 0xFF111827, 600, chip);
    // Same name and property as in detailField, which lets valueOf find chip values as well as
    // card rows.
    shown->setObjectName(QStringLiteral("detail_value"));
    shown->setProperty("detailLabel", label);
    texts->addWidget(shown);
    layout->addLayout(texts, 1);
    return chip;
}

} // namespace

// The stored value must match exactly, in lower case; a missing gender and an unknown word both
// end at "-".
QString CustomerDetailContent::genderLabel(const Customer& customer)
{
    const QString gender = field(customer, "gender");
    if (gender == QLatin1String("male"))
        return QStringLiteral("Эрэгтэй");
    if (gender == QLatin1String("female"))
        return QStringLiteral("Эмэгтэй");
    if (gender == QLatin1String("other"))
        return QStringLiteral("Бусад");
    return QStringLiteral("-");
}

// A company registry number wins over a personal one. When neither is there, the "-" from the
// fallback passes through maskRegisterNo unchanged.
QString CustomerDetailContent::registerNo(const Customer& customer)
{
    const QString company = field(customer, "companyRegistry", QString());
    return maskRegisterNo(!company.isEmpty() ? company : field(customer, "registerNo"));
}

QString CustomerDetailContent::fullAddress(const Customer& customer)
{
    QStringList parts;
    // The array order is the order in the line. Empty parts are skipped, so a customer with only a
    // street "A 1" and a country "B" gives "A 1, B" without stray commas.
    for (const char* key : {"street", "street2", "city", "stateName", "countryName"})
        if (const QString part = field(customer, key, QString()); !part.isEmpty())
            parts.append(part);
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(", "));
}

CustomerDetailContent::CustomerDetailContent(Customer customer, QString displayName, QWidget* parent)
    : QWidget(parent), m_customer(std::move(customer))
{
    setObjectName(QStringLiteral("customer_detail_content"));
    // Refers to the member because the parameter `customer` has already been moved from;
    // everything below must read `c`.
    const Customer& c = m_customer;
    const bool person = isCustomerPerson(c);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("detailHeader"));
    header->setStyleSheet(QStringLiteral("#detailHeader { background: white; border-top-left-radius: 16px; border-top-right-radius: 16px; }"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 16, 16);
    auto* tile = new QLabel(header);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: #EFF6FF; border-radius: 12px;"));
    tile->setPixmap(kitPixmap(person ? KitIcon::person : KitIcon::briefcase, kDetailBlue, 24));
    headerRow->addWidget(tile);
    auto* titles = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    QLabel* name = text(displayName, 18, 0xFF111827, 700, header);
    name->setObjectName(QStringLiteral("detail_display_name"));
    // A name wider than 420 pixels ends in an ellipsis, which leaves room for the kind tag beside
    // it.
    name->setText(name->fontMetrics().elidedText(displayName, Qt::ElideRight, 420));
    nameRow->addWidget(name);
    m_kind = new QLabel(person ? QStringLiteral("Хувь хүн") : QStringLiteral("Байгууллага"), header);
    const QColor tag(person ? kDetailBlue : kDetailViolet);
    // The tag's background is its text colour at an alpha of 30 out of 255, about 12 percent: for
    // a person, 0xFF3B82F6 gives rgba(59,130,246,30).
    m_kind->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,30); border-radius: 8px; padding: 2px 8px; font-size: 11px; font-weight: 600;")
                              .arg(tag.name())
                              .arg(tag.red())
                              .arg(tag.green())
                              .arg(tag.blue()));
    nameRow->addWidget(m_kind);
    nameRow->addStretch(1);
    titles->addLayout(nameRow);
    titles->addWidget(text(detailOrDash(c.phone), 13, 0xFF6B7280, 400, header));
    headerRow->addLayout(titles, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("customer_detail_button_close"));
    close->setToolTip(QStringLiteral("Хаах"));
    close->setIcon(kitIcon(KitIcon::close, 0xFF374151));
    close->setAutoRaise(true);
    // With `this` as the context, the connection ends when the page is destroyed.
    connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    headerRow->addWidget(close, 0, Qt::AlignTop);
    root->addWidget(header);

    // Body.
    auto* scroll = new QScrollArea(this);
    // Makes the body follow the width of the viewport; otherwise it would keep its own size and
    // the cards would not stretch with the dialog.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Clears the viewport and the body inside it, so the rounded background drawn in paintEvent
    // shows through between the cards.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(20, 20, 20, 20);
    bodyLayout->setSpacing(20);

    auto* strip = new QFrame(body);
    strip->setObjectName(QStringLiteral("summaryStrip"));
    strip->setStyleSheet(QStringLiteral("#summaryStrip { background: white; border-radius: 12px; }"));
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    // Only the chosen branch is evaluated, so the other kind's chips are never created under
    // `strip`.
    const QList<QWidget*> chips = person
        ? QList<QWidget*>{summaryChip(QStringLiteral("Регистр"), registerNo(c), KitIcon::badge, strip),
                          summaryChip(QStringLiteral("Хүйс"), genderLabel(c), KitIcon::person, strip),
                          summaryChip(QStringLiteral("Ангилал"), field(c, "customerCategoryValue"), KitIcon::note, strip)}
        : QList<QWidget*>{summaryChip(QStringLiteral("Регистр"), registerNo(c), KitIcon::badge, strip),
                          summaryChip(QStringLiteral("Харилцагч"), rankLabel(c, "customerRank", QStringLiteral("Харилцагч")), KitIcon::person, strip),
                          summaryChip(QStringLiteral("Нийлүүлэгч"), rankLabel(c, "supplierRank", QStringLiteral("Нийлүүлэгч")), KitIcon::briefcase, strip)};
    for (int i = 0; i < chips.size(); ++i) {
        // A divider goes before every chip but the first, giving two lines for three chips.
        if (i > 0) {
            auto* divider = new QFrame(strip);
            divider->setFixedWidth(1);
            divider->setStyleSheet(QStringLiteral("background: #E5E7EB;"));
            stripRow->addWidget(divider);
        }
        stripRow->addWidget(chips[i], 1);
    }
    bodyLayout->addWidget(strip);

    const QString phone = detailOrDash(c.phone);
    const QString email = detailOrDash(c.email);
    QList<QWidget*> personalRows;
    // The list order is the order on screen. Only persons get last name, gender and birth date
    // rows, and the register number is masked for both kinds.
    if (person) {
        // The birth date is fetched with an empty fallback because formatDateOfBirth itself turns
        // empty text into "-".
        personalRows = {detailField(QStringLiteral("Нэр"), c.name, body),
                        detailField(QStringLiteral("Овог"), field(c, "lastName"), body),
                        detailField(QStringLiteral("Регистр"), registerNo(c), body),
                        detailField(QStringLiteral("OP number"), field(c, "tezoAdminId"), body),
                        detailField(QStringLiteral("Утас"), phone, body),
                        detailField(QStringLiteral("Утас 2"), field(c, "phone2"), body),
                        detailField(QStringLiteral("И-мэйл"), email, body),
                        detailField(QStringLiteral("Хүйс"), genderLabel(c), body),
                        detailField(QStringLiteral("Төрсөн огноо"), formatDateOfBirth(field(c, "dateOfBirth", QString())), body)};
    } else {
        personalRows = {detailField(QStringLiteral("Нэр"), c.name, body),
                        detailField(QStringLiteral("Регистр"), registerNo(c), body),
                        detailField(QStringLiteral("Утас"), phone, body),
                        detailField(QStringLiteral("Утас 2"), field(c, "phone2"), body),
                        detailField(QStringLiteral("И-мэйл"), email, body),
                        detailField(QStringLiteral("OP number"), field(c, "tezoAdminId"), body)};
    }
    // This line travels in addressRows like any other row, so detailCard takes it over and places
    // it just above the full address.
    auto* divider = new QFrame(body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E5E7EB;"));
    const QList<QWidget*> addressRows{detailField(QStringLiteral("Улс"), field(c, "countryName"), body),
                                      detailField(QStringLiteral("Аймаг/Хот"), field(c, "stateName"), body),
                                      detailField(QStringLiteral("Хот"), field(c, "city"), body),
                                      detailField(QStringLiteral("Шуудангийн код"), field(c, "zip"), body),
                                      detailField(QStringLiteral("Дэлгэрэнгүй хаяг 1"), field(c, "street"), body),
                                      detailField(QStringLiteral("Дэлгэрэнгүй хаяг 2"), field(c, "street2"), body),
                                      divider,
                                      detailField(QStringLiteral("Бүтэн хаяг"), fullAddress(c), body)};
    auto* cards = new QHBoxLayout;
    cards->setSpacing(20);
    // Both cards get stretch 1, so neither is favoured when the width is shared out.
    cards->addWidget(detailCard(person ? QStringLiteral("Хувийн мэдээлэл") : QStringLiteral("Байгууллагын мэдээлэл"),
                                person ? KitIcon::person : KitIcon::briefcase, personalRows, body),
                     1);
    cards->addWidget(detailCard(QStringLiteral("Хаягийн мэдээлэл"), KitIcon::note, addressRows, body), 1);
    bodyLayout->addLayout(cards);
    bodyLayout->addStretch(1);
    // The scroll area takes ownership of the body. The body's layout has to be set before this
    // call, or the body would not be visible.
    scroll->setWidget(body);
    root->addWidget(scroll, 1);
}

QString CustomerDetailContent::valueOf(const QString& label) const
{
    // The search covers all nested widgets and the first match wins. A person's register number
    // and gender appear both as a chip and as a row, but both come from the same function, so
    // either gives the same text. An unknown label gives a null string.
    for (const QLabel* value : findChildren<QLabel*>(QStringLiteral("detail_value")))
        if (value->property("detailLabel").toString() == label)
            return value->text();
    return QString();
}

QString CustomerDetailContent::kindTag() const
{
    return m_kind->text();
}

void CustomerDetailContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The radius of 16 matches the top corners of the header, so no background shows past them.
    // The area outside the path is left unpainted.
    path.addRoundedRect(QRectF(rect()), 16, 16);
    painter.fillPath(path, QColor(0xFFF1F5F9));
}

CustomerDetailDialogFrame::CustomerDetailDialogFrame(QWidget* content, QWidget* parent) : DialogFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame becomes the owner of the content, so the caller must not delete it separately.
    content->setParent(this);
    layout->addWidget(content);
}

QRect CustomerDetailDialogFrame::placement(const QSize& window) const
{
    // Leaves at least 80 pixels at each side and 40 above and below, and the outer max keeps the
    // size from going negative in a tiny window. A window of 1024 x 768 gives a width of min(720,
    // 864) = 720 and a height of min(700, 688) = 688, placed at x 152, y 40.
    const int width = std::max(0, std::min(720, window.width() - 160));
    const int height = std::max(0, std::min(700, window.height() - 80));
    return QRect((window.width() - width) / 2, (window.height() - height) / 2, width, height);
}

bool CustomerDetailDialogFrame::closeByKey()
{
    // True is returned only when a route was found and told to close; a frame outside any route
    // reports false and stays as it is.
    if (DialogRoute* route = DialogRoute::of(this)) {
        route->close();
        return true;
    }
    return false;
}

} // namespace zarv
