// Draws the pictures the program ships and the demo back-office serves: the Others menu's
// icons (vector pictures, and images rendered from the same kind of drawing), the sign-in
// promotion slides of an appointment terminal, the library's option bar icons, and the
// back-office's promotion content.
//
//   asset_painter <source folder>
//
// writes assets/icons/*.svg|png, assets/images/tezo1…5.png, promo.png, img1…4.png,
// tools/fake_backoffice/media/*.png and host/win/resources/zarvposv2.ico under the source
// folder. The results are kept in the repository; run it again after changing a drawing here.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// ---- the icons: 24 × 24 line drawings ------------------------------------------------------

constexpr const char* kInk = "#212121";
constexpr const char* kAccent = "#007AFF";

QByteArray svg(const QByteArray& body)
{
    return QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
                             "fill=\"none\" stroke=\"") +
        kInk + QByteArrayLiteral("\" stroke-width=\"1.6\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n") + body +
        QByteArrayLiteral("</svg>\n");
}

QByteArray accent(QByteArray body)
{
    return body.replace("ACCENT", kAccent);
}

/// A shop front: a scalloped awning over a house with a door.
const QByteArray kShop = svg(accent(
    "  <path d=\"M3.5 9.5 5.2 4h13.6l1.7 5.5z\" fill=\"#E3F0FF\"/>\n"
    "  <path d=\"M3.5 9.5a2.83 2.83 0 0 0 5.67 0a2.83 2.83 0 0 0 5.67 0a2.83 2.83 0 0 0 5.66 0\" fill=\"#E3F0FF\"/>\n"
    "  <path d=\"M9.2 4 8.4 9.5M14.8 4l.8 5.5\" stroke=\"ACCENT\"/>\n"
    "  <path d=\"M5 12.6V20h14v-7.4\"/>\n"
    "  <path d=\"M10 20v-4.6h4V20\"/>\n"));

/// A parcel with its tape.
const QByteArray kBox = svg(
    "  <path d=\"M12 2.8 20.5 7v10L12 21.2 3.5 17V7z\"/>\n"
    "  <path d=\"M3.5 7 12 11.2 20.5 7\"/>\n"
    "  <path d=\"M12 11.2v10\"/>\n"
    "  <path d=\"M7.8 4.9l8.5 4.3v3.4\"/>\n");

/// A pencil over a sheet (in ink only: the menu shows it tinted black, like the parcel).
const QByteArray kEdit = svg(
    "  <path d=\"M12.5 4H6a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-6.5\"/>\n"
    "  <path d=\"M17.6 3.4a2.05 2.05 0 0 1 2.9 2.9L12 14.8l-3.8 1 1-3.8z\"/>\n");

/// Two people, one behind the other.
const QByteArray kUserGroup = svg(accent(
    "  <circle cx=\"9\" cy=\"8\" r=\"3.3\"/>\n"
    "  <path d=\"M2.8 19.5c.6-3.4 3.1-5.4 6.2-5.4s5.6 2 6.2 5.4\"/>\n"
    "  <path d=\"M15.4 4.9a3.2 3.2 0 0 1 0 6.2\" stroke=\"ACCENT\"/>\n"
    "  <path d=\"M17.6 14.4c2 .6 3.3 2.4 3.6 5.1\" stroke=\"ACCENT\"/>\n"));

/// Three bars on a base line.
const QByteArray kChart = svg(accent(
    "  <path d=\"M3.5 20.5h17\"/>\n"
    "  <rect x=\"5\" y=\"12\" width=\"3.2\" height=\"6\" rx=\".7\"/>\n"
    "  <rect x=\"10.4\" y=\"6.5\" width=\"3.2\" height=\"11.5\" rx=\".7\" fill=\"#E3F0FF\" stroke=\"ACCENT\"/>\n"
    "  <rect x=\"15.8\" y=\"9.5\" width=\"3.2\" height=\"8.5\" rx=\".7\"/>\n"));

/// A receipt with a red cross badge.
const QByteArray kFailedTransaction = svg(
    "  <path d=\"M5.5 2.8h9.8l3.2 3.3v5.4\"/>\n"
    "  <path d=\"M11 21l-1.4-.9-2 1.3-2.1-1.3V2.8\"/>\n"
    "  <path d=\"M8.3 7.5h6.4M8.3 11h4.2M8.3 14.5h2\"/>\n"
    "  <circle cx=\"17\" cy=\"17\" r=\"5\" fill=\"#E53935\" stroke=\"none\"/>\n"
    "  <path d=\"M15.2 15.2l3.6 3.6M18.8 15.2l-3.6 3.6\" stroke=\"#FFFFFF\" stroke-width=\"1.7\"/>\n");

/// A clock face with a turning arrow around it.
const QByteArray kShift = svg(accent(
    "  <circle cx=\"12\" cy=\"12.5\" r=\"6.8\"/>\n"
    "  <path d=\"M12 8.8v3.7l2.6 1.6\" stroke=\"ACCENT\"/>\n"
    "  <path d=\"M3.2 9.3A9.3 9.3 0 0 1 18.6 5.4\"/>\n"
    "  <path d=\"M19.3 2.6l-.5 3-3-.6\"/>\n"));

/// A shopping cart with a plus in its basket.
const QByteArray kAddToCart = svg(accent(
    "  <path d=\"M2.5 3.5h2.6l2.3 11h10.4l2-7.5H6.3\"/>\n"
    "  <circle cx=\"9.5\" cy=\"19\" r=\"1.5\"/>\n"
    "  <circle cx=\"16.5\" cy=\"19\" r=\"1.5\"/>\n"
    "  <path d=\"M12.9 8.3v4.4M10.7 10.5h4.4\" stroke=\"ACCENT\" stroke-width=\"1.8\"/>\n"));

// The library's option bar: services, categories and discounts (the items use the parcel).
/// A calendar with a range of days marked.
const QByteArray kDateRange = svg(
    "  <rect x=\"3.5\" y=\"5\" width=\"17\" height=\"15.5\" rx=\"2\"/>\n"
    "  <path d=\"M3.5 9.8h17M8 3v4M16 3v4\"/>\n"
    "  <path d=\"M7.5 13.8h2M11 13.8h2M14.5 13.8h2M7.5 17h2M11 17h2\"/>\n");
/// A ticket with notched sides and a perforation.
const QByteArray kTicket = svg(
    "  <path d=\"M3.5 7.5a1 1 0 0 1 1-1h15a1 1 0 0 1 1 1V10a2 2 0 0 0 0 4v2.5a1 1 0 0 1-1 1h-15a1 1 0 0 1-1-1V14a2 2 0 0 "
    "0 0-4z\"/>\n"
    "  <path d=\"M14.5 6.5v2M14.5 11v2M14.5 15.5v2\"/>\n");
/// A label pointing right.
const QByteArray kLabel = svg(
    "  <path d=\"M3.5 7A1.5 1.5 0 0 1 5 5.5h10.6a1.5 1.5 0 0 1 1.2.6L20.5 12l-3.7 5.9a1.5 1.5 0 0 1-1.2.6H5A1.5 1.5 0 0 "
    "1 3.5 17z\"/>\n");

// Pictograms that only the promotion slides use.
const QByteArray kCalendar = svg(
    "  <rect x=\"3.5\" y=\"5\" width=\"17\" height=\"15.5\" rx=\"2\"/>\n"
    "  <path d=\"M3.5 9.8h17M8 3v4M16 3v4\"/>\n"
    "  <path d=\"M8.8 14.6l2.2 2.2 4.3-4.3\"/>\n");
const QByteArray kGift = svg(
    "  <rect x=\"3.5\" y=\"8\" width=\"17\" height=\"4\" rx=\"1\"/>\n"
    "  <path d=\"M5 12v8.5h14V12M12 8v12.5\"/>\n"
    "  <path d=\"M12 8C10.5 4.4 6.6 4 7 6.5 7.3 8 12 8 12 8zm0 0c1.5-3.6 5.4-4 5-1.5C16.7 8 12 8 12 8z\"/>\n");
const QByteArray kCard = svg(
    "  <rect x=\"2.8\" y=\"5.5\" width=\"18.4\" height=\"13\" rx=\"2\"/>\n"
    "  <path d=\"M2.8 9.8h18.4M6.5 15h4\"/>\n");
const QByteArray kTag = svg(
    "  <path d=\"M3.5 12.2V4.5a1 1 0 0 1 1-1h7.7l8.3 8.3a1.4 1.4 0 0 1 0 2l-6.7 6.7a1.4 1.4 0 0 1-2 0z\"/>\n"
    "  <circle cx=\"8\" cy=\"8\" r=\"1.4\"/>\n"
    "  <path d=\"M10.5 15.5l5-5M11 11.2h.01M15 15.2h.01\"/>\n");
const QByteArray kPhonePercent = svg(
    "  <rect x=\"6\" y=\"2.5\" width=\"12\" height=\"19\" rx=\"2\"/>\n"
    "  <circle cx=\"10\" cy=\"8.2\" r=\"1.3\"/>\n"
    "  <circle cx=\"14\" cy=\"13.8\" r=\"1.3\"/>\n"
    "  <path d=\"M14.3 7.2 9.7 14.8M11 18.3h2\"/>\n");

/// The drawing in white, for the slides.
QByteArray white(QByteArray drawing)
{
    return drawing.replace(kInk, "#FFFFFF").replace(kAccent, "#FFFFFF").replace("#E3F0FF", "none");
}

// ---- writing -----------------------------------------------------------------------------

bool failed = false;

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "asset_painter: cannot write %s\n", qPrintable(path));
        failed = true;
        return;
    }
    std::printf("wrote %s\n", qPrintable(path));
}

void save(const QString& path, const QImage& image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "asset_painter: cannot write %s\n", qPrintable(path));
        failed = true;
        return;
    }
    std::printf("wrote %s\n", qPrintable(path));
}

/// A square image of `side` pixels of the drawing.
QImage rendered(const QByteArray& drawing, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(drawing);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    return image;
}

// ---- the Windows program's icon: one 256 × 256 PNG in an ICO file ------------------------

/// The shop pictogram in white on a rounded accent square.
QImage programIcon()
{
    constexpr int kSide = 256;
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QString::fromLatin1(kAccent)));
    painter.drawRoundedRect(QRectF(8, 8, kSide - 16, kSide - 16), 48, 48);
    painter.drawImage(QRectF(40, 40, kSide - 80, kSide - 80), rendered(white(kShop), kSide - 80));
    return image;
}

/// An ICO file of one 256 × 256 image stored as PNG: the directory (reserved 0, type 1,
/// count 1), its one entry (width and height 0 for 256, no palette, 1 plane, 32 bits, the
/// PNG's size and offset 22) and the PNG.
QByteArray icoOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray ico;
    const auto u16 = [&ico](quint16 v) { ico.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&u16](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
    u16(0);
    u16(1);
    u16(1);
    ico.append(char(0)).append(char(0)).append(char(0)).append(char(0));
    u16(1);
    u16(32);
    u32(quint32(png.size()));
    u32(22);
    return ico + png;
}

// ---- the promotion slides: 1280 × 720 ----------------------------------------------------

struct Slide {
    const char* file;
    QRgb colour;
    const char* brand;
    const char* headline;
    const char* subline;
    QByteArray pictogram;
};

QFont font(int pixels, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QImage slide(const Slide& s)
{
    const QSize size(1280, 720);
    QImage image(size, QImage::Format_RGB32);
    const QColor base = QColor::fromRgb(s.colour);
    image.fill(base);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);

    // Two soft discs in the corners.
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawEllipse(QPointF(1190, -40), 320, 320);
    p.setBrush(QColor(255, 255, 255, 16));
    p.drawEllipse(QPointF(-60, 770), 280, 280);

    // The brand in a pill.
    const QFont brand = font(28, true);
    p.setFont(brand);
    const QString brandText = QString::fromUtf8(s.brand);
    const int pillWidth = QFontMetrics(brand).horizontalAdvance(brandText) + 48;
    p.setBrush(QColor(255, 255, 255, 46));
    p.drawRoundedRect(QRectF(96, 88, pillWidth, 52), 26, 26);
    p.setPen(Qt::white);
    p.drawText(QRectF(96, 88, pillWidth, 52), Qt::AlignCenter, brandText);

    // Headline and subline on the left.
    p.setFont(font(68, true));
    p.drawText(QRectF(96, 200, 700, 220), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, QString::fromUtf8(s.headline));
    p.setPen(QColor(255, 255, 255, 225));
    p.setFont(font(34, false));
    p.drawText(QRectF(96, 446, 700, 140), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromUtf8(s.subline));

    // The pictogram in a disc on the right.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QPointF(1000, 370), 190, 190);
    QSvgRenderer picture(white(s.pictogram));
    picture.render(&p, QRectF(1000 - 115, 370 - 115, 230, 230));
    return image;
}

/// The citizen registry's lookup button: an identity card and "ХУР" in the accent colour,
/// drawn at twice the 92 × 42 the button gives its picture.
QImage registryLookup()
{
    const QSize size(184, 84);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor accentColour(QString::fromLatin1(kAccent));
    // The card: a rounded outline with a portrait and two lines.
    p.setPen(QPen(accentColour, 4));
    p.setBrush(QColor(0xE3, 0xF0, 0xFF));
    p.drawRoundedRect(QRectF(8, 18, 64, 48), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(accentColour);
    p.drawEllipse(QPointF(26, 36), 7, 7);
    p.drawPie(QRectF(14, 44, 24, 20), 0, 180 * 16);
    p.drawRoundedRect(QRectF(44, 32, 20, 4), 2, 2);
    p.drawRoundedRect(QRectF(44, 44, 14, 4), 2, 2);
    // The name the screens give the registry.
    p.setPen(accentColour);
    p.setFont(font(40, true));
    p.drawText(QRectF(80, 0, 104, 84), Qt::AlignCenter, QStringLiteral("ХУР"));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: asset_painter <source folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString icons = root + QStringLiteral("/assets/icons/");
    const QString images = root + QStringLiteral("/assets/images/");
    const QString media = root + QStringLiteral("/tools/fake_backoffice/media/");

    // The Others menu: vector pictures of 28 × 28 and images of 24 or 28, drawn at twice
    // their size for sharp screens.
    write(icons + QStringLiteral("shop.svg"), kShop);
    write(icons + QStringLiteral("box.svg"), kBox);
    write(icons + QStringLiteral("edit.svg"), kEdit);
    write(icons + QStringLiteral("user_group.svg"), kUserGroup);
    write(icons + QStringLiteral("chart.svg"), kChart);
    // The library's option bar: vector pictures of 18 × 18.
    write(icons + QStringLiteral("date_range.svg"), kDateRange);
    write(icons + QStringLiteral("ticket.svg"), kTicket);
    write(icons + QStringLiteral("label.svg"), kLabel);
    save(icons + QStringLiteral("failed_transaction.png"), rendered(kFailedTransaction, 48));
    save(icons + QStringLiteral("shift.png"), rendered(kShift, 56));
    save(icons + QStringLiteral("add_to_cart.png"), rendered(kAddToCart, 48));
    // The customer dialog's citizen registry button.
    save(icons + QStringLiteral("hur_icon.png"), registryLookup());

    // The sign-in slides of an appointment terminal.
    const Slide tezo[] = {
        {"tezo1.png", 0xFF007AFF, "TEZO", "Цаг захиалга", "Үйлчлүүлэгчийнхээ цагийг хялбар товлоорой", kCalendar},
        {"tezo2.png", 0xFF00977A, "TEZO", "Харилцагчийн бүртгэл", "Бүх үйлчлүүлэгчийн мэдээлэл нэг дор", kUserGroup},
        {"tezo3.png", 0xFFD63E72, "TEZO", "Бэлгийн карт", "Бэлэг барих хамгийн амар арга", kGift},
        {"tezo4.png", 0xFF5146D6, "TEZO", "Төлбөр тооцоо", "Бэлэн, карт, QR — бүгд нэг дор", kCard},
        {"tezo5.png", 0xFFE07B0E, "TEZO", "Тайлан", "Өдрийн борлуулалтаа шууд хараарай", kChart},
    };
    for (const Slide& s : tezo)
        save(images + QString::fromLatin1(s.file), slide(s));

    // The customer display's promotions: the shop's default image and the four images the
    // customer window starts with.
    const Slide display[] = {
        {"promo.png", 0xFF23A058, "ZarvPOS", "Тавтай морил", "Өнөөдрийн онцлох санал", kTag},
        {"img1.png", 0xFF007AFF, "ZarvPOS", "Шинэ бараа", "Шинээр ирсэн бараатай танилцаарай", kBox},
        {"img2.png", 0xFFD63E72, "ZarvPOS", "Бэлгийн карт", "Бэлэг барих хамгийн амар арга", kGift},
        {"img3.png", 0xFF5146D6, "ZarvPOS", "Карт, QR", "Бэлэн, карт, QR — бүгд нэг дор", kCard},
        {"img4.png", 0xFF6A3FD1, "ZarvPOS", "5% буцаан ав", "QPay-ээр төлөхөд", kPhonePercent},
    };
    for (const Slide& s : display)
        save(images + QString::fromLatin1(s.file), slide(s));

    // The demo back-office's promotion content (its content list names these files).
    const Slide content[] = {
        {"spring_sale.png", 0xFF23A058, "ZarvShop", "Хаврын хямдрал", "Бүх бараа 10% хямд", kTag},
        {"new_arrivals.png", 0xFF007AFF, "ZarvShop", "Шинэ бараа", "Шинээр ирсэн бараатай танилцаарай", kBox},
        {"qpay_cashback.png", 0xFF6A3FD1, "ZarvShop", "5% буцаан ав", "QPay-ээр төлөхөд", kPhonePercent},
    };
    for (const Slide& s : content)
        save(media + QString::fromLatin1(s.file), slide(s));

    // The Windows program's icon (resource 101 of zarvposv2.exe).
    write(root + QStringLiteral("/host/win/resources/zarvposv2.ico"), icoOf(programIcon()));
    return failed ? 1 : 0;
}
