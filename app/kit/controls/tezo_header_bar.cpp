/*
 * Builds the two top bars and the user details panel from plain Qt layouts and labels.
 * TezoHeaderBar creates its labels once, then keeps them current through render(), which runs from
 * the notifier subscription and from refresh(). render() also keeps a copy of the current user in
 * m_user, and the "more" button passes that copy to a new UserInfoDialogContent. The dialog
 * content and MobileAppBar are filled in their constructors and do not follow later changes.
 * Missing or blank data is replaced by a fallback text or leaves its label or row out.
 */
#include "kit/controls/tezo_header_bar.h"

#include "backend/state/pos_info_notifier.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/one_line_label.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr QRgb kAvatarBackground = MaterialColors::blueShade50;

// Folds a missing value and a blank one into the same empty string, so callers need a single
// isEmpty() test.
QString trimmedOrEmpty(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

// The icon takes half of `side`, rendered for the parent's pixel ratio. A round avatar gets a
// radius of half its side, so 64 gives 32 and a full circle; otherwise the corners have a fixed
// radius of 10.
QLabel* avatar(QWidget* parent, int side, bool round)
{
    auto* box = new QLabel(parent);
    box->setObjectName(QStringLiteral("userAvatar"));
    box->setFixedSize(side, side);
    box->setAlignment(Qt::AlignCenter);
    box->setPixmap(kitPixmap(KitIcon::person, TezoHeaderBar::kAccentBlue, side / 2, parent->devicePixelRatioF()));
    box->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                           .arg(cssColour(kAvatarBackground))
                           .arg(round ? side / 2 : 10));
    return box;
}

// Returns null before creating a widget when the value is missing or empty, so the caller must
// test the result. The value is not trimmed: one made of spaces still gets a row. `index` only
// goes into the object name.
QWidget* infoRow(QWidget* parent, KitIcon icon, const QString& label, const std::optional<QString>& value, int index)
{
    if (!value || value->isEmpty())
        return nullptr;
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("userInfoRow_%1").arg(index));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    layout->addWidget(kitIconLabel(icon, TezoHeaderBar::kAccentBlue, 18, row));
    auto* name = new QLabel(label + QLatin1Char(':'), row);
    name->setObjectName(QStringLiteral("userInfoLabel"));
    setTextLook(name, 13, FontWeight::w500, MaterialColors::grey);
    layout->addWidget(name);
    auto* shown = new QLabel(*value, row);
    shown->setObjectName(QStringLiteral("userInfoValue"));
    shown->setWordWrap(true);
    setTextLook(shown, 13, FontWeight::w600, MaterialColors::greyShade800);
    // The stretch gives the value the width left over by the icon and label, and word wrap then
    // breaks long text inside it.
    layout->addWidget(shown, 1);
    return row;
}

} // namespace

// --- TezoHeaderBar -------------------------------------------------------------------------

TezoHeaderBar::TezoHeaderBar(ProviderScope& scope, QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent), m_info(scope.read(posInfoNotifierProvider))
{
    setObjectName(QStringLiteral("tezoHeaderBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    m_title = new OneLineLabel(this);
    m_title->setObjectName(QStringLiteral("tezoHeaderTitle"));
    // Ignoring the label's own width hint keeps a long company name from widening the bar; the
    // stretch of 1 below gives it the space the actions and chip leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextLook(m_title, 22, FontWeight::w700, kAccentBlue);
    row->addWidget(m_title, 1);
    for (QWidget* action : actions) {
        // Reparenting is what makes the bar the owner, so each action is deleted along with it.
        action->setParent(this);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    if (!actions.isEmpty())
        row->addSpacing(12);

    auto* chip = new QWidget(this);
    chip->setObjectName(QStringLiteral("userInfoChip"));
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(10);
    chipRow->addWidget(avatar(chip, 50, false));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(4);
    m_name = new OneLineLabel(chip);
    m_name->setObjectName(QStringLiteral("userInfoName"));
    // Caps the name so that a long one cannot push the title out of the row.
    m_name->setMaximumWidth(220);
    setTextLook(m_name, 14, FontWeight::w600, MaterialColors::greyShade800);
    nameLine->addWidget(m_name);
    m_more = new QToolButton(chip);
    m_more->setObjectName(QStringLiteral("userInfoMore"));
    m_more->setIcon(kitIcon(KitIcon::moreHorizontal, MaterialColors::greyShade600));
    m_more->setIconSize(QSize(20, 20));
    m_more->setAutoRaise(true);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setFocusPolicy(Qt::StrongFocus);
    // m_user is read at the click, not here, so the dialog shows the user of the latest render().
    connect(m_more, &QToolButton::clicked, this, [this] { showUserInfoDialog(); });
    nameLine->addWidget(m_more);
    texts->addLayout(nameLine);
    m_role = new QLabel(chip);
    m_role->setObjectName(QStringLiteral("userInfoRole"));
    setTextLook(m_role, 12, FontWeight::w400, MaterialColors::grey);
    texts->addWidget(m_role);
    chipRow->addLayout(texts);
    row->addWidget(chip, 0, Qt::AlignVCenter);
    // Stays at the end of the constructor: render() writes to m_title, m_name and m_role, so they
    // must exist before the listener can fire.
    m_info.load();
    m_subscription = m_info.listen([this](const PosInfoState& state) { render(state); }, Fire::nowAndOnChange);
}

// The width comes from the layout, while the height is pinned to kHeight to agree with the fixed
// height set in the constructor.
QSize TezoHeaderBar::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), kHeight);
}

// Renders the notifier's state directly after asking for the load, so the labels are rewritten
// even if the subscription does not fire.
void TezoHeaderBar::refresh()
{
    m_info.load();
    render(m_info.state());
}

// Rewrites everything that depends on the state, so it can run any number of times. A user whose
// name is blank gets the same placeholder as no user at all, and a blank level hides the role
// label instead of leaving an empty line.
void TezoHeaderBar::render(const PosInfoState& state)
{
    m_title->setText(titleFor(state.posInfo));
    // Kept for the dialog, which is built later from this copy and not from the notifier.
    m_user = state.currentUser;
    const QString name = m_user ? trimmedOrEmpty(m_user->name) : QString();
    const QString level = m_user ? trimmedOrEmpty(m_user->userLevel) : QString();
    m_name->setText(name.isEmpty() ? QStringLiteral("Тодорхойгүй") : name);
    m_role->setText(roleLabel(level));
    m_role->setVisible(!level.isEmpty());
    update();
}

// A name made only of spaces counts as none: " Abc " gives "Abc", "  " gives "TEZO".
QString TezoHeaderBar::titleFor(const std::optional<InfoModel>& info)
{
    const QString name = info ? info->companyName.trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("TEZO") : name;
}

QString TezoHeaderBar::roleLabel(const std::optional<QString>& level)
{
    if (!level)
        return QString();
    const QString trimmed = level->trimmed();
    if (trimmed == QStringLiteral("manager"))
        return QStringLiteral("Ахлах хөтөч");
    if (trimmed == QStringLiteral("cashier"))
        return QStringLiteral("Хөтөч");
    // Trimming serves the comparison only: " cashier " matches above, but an unknown level comes
    // back with its spaces intact.
    return *level;
}

// Does nothing when no DialogService is registered. The content receives its own copy of the user,
// so a render() while the dialog is open does not alter it.
void TezoHeaderBar::showUserInfoDialog()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    dialogs->showCustomDialogBox(new UserInfoDialogContent(m_user), QStringLiteral("Хэрэглэгчийн мэдээлэл"));
}

void TezoHeaderBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The fill comes first, or it would cover the line. With a height of 70 the line lies at y =
    // 69, the last pixel row.
    p.fillRect(rect(), QColor::fromRgba(MaterialColors::white));
    p.setPen(QPen(QColor::fromRgba(MaterialColors::greyShade300), 1));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// --- UserInfoDialogContent -----------------------------------------------------------------

UserInfoDialogContent::UserInfoDialogContent(std::optional<UserModel> user, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("userInfoDialogContent"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    // Without a user the message is the whole content; returning here also keeps the code below
    // from dereferencing an empty optional.
    if (!user) {
        auto* none = new QLabel(QStringLiteral("Хэрэглэгчийн мэдээлэл олдсонгүй"), this);
        none->setObjectName(QStringLiteral("userInfoNone"));
        none->setAlignment(Qt::AlignCenter);
        setTextLook(none, 14, FontWeight::w400, MaterialColors::grey);
        column->addWidget(none);
        return;
    }
    column->addWidget(avatar(this, 64, true), 0, Qt::AlignHCenter);
    auto* name = new QLabel(fullName(*user), this);
    name->setObjectName(QStringLiteral("userInfoFullName"));
    name->setAlignment(Qt::AlignCenter);
    setTextLook(name, 18, FontWeight::w700, MaterialColors::black);
    column->addWidget(name);
    const QString level = trimmedOrEmpty(user->userLevel);
    if (!level.isEmpty()) {
        auto* role = new QLabel(TezoHeaderBar::roleLabel(level), this);
        role->setObjectName(QStringLiteral("userInfoDialogRole"));
        role->setAlignment(Qt::AlignCenter);
        setTextLook(role, 13, FontWeight::w400, MaterialColors::grey);
        column->addWidget(role);
    }
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColour(MaterialColors::greyShade300)));
    column->addWidget(line);
    // `value` refers to fields of the `user` parameter, which is fine only because the table is
    // used up within this constructor. The labels are UTF-8 bytes, hence the fromUtf8 call below.
    const struct {
        KitIcon icon;
        const char* label;
        const std::optional<QString>& value;
    } rows[] = {
        {KitIcon::badge, "Код", user->code},
        {KitIcon::phone, "Утас", user->phone},
        {KitIcon::card, "Регистр", user->regNo},
        {KitIcon::briefcase, "Ажилтны ID", user->employeeId},
        {KitIcon::note, "Тэмдэглэл", user->notes},
    };
    int index = 0;
    for (const auto& r : rows) {
        // Counts before the row is tried, so object names stay tied to the field: with no phone,
        // the third entry is still userInfoRow_3.
        ++index;
        if (QWidget* row = infoRow(this, r.icon, QString::fromUtf8(r.label), r.value, index))
            column->addWidget(row);
    }
}

// The last name comes first. Neither part is trimmed, and with both missing the result is an empty
// string.
QString UserInfoDialogContent::fullName(const UserModel& user)
{
    QStringList parts;
    if (user.lastName && !user.lastName->isEmpty())
        parts << *user.lastName;
    if (user.name && !user.name->isEmpty())
        parts << *user.name;
    return parts.join(QLatin1Char(' '));
}

// --- MobileAppBar --------------------------------------------------------------------------

MobileAppBar::MobileAppBar(const QString& title, bool canGoBack, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mobileAppBar"));
    setFixedHeight(kHeight);
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // selector by object name keeps the colour off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#mobileAppBar { background: #ff121212; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    if (canGoBack) {
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("mobileAppBarBack"));
        m_back->setIcon(kitIcon(KitIcon::arrowBack, MaterialColors::white));
        m_back->setIconSize(QSize(24, 24));
        m_back->setAutoRaise(true);
        m_back->setFixedSize(48, 48);
        // The callback is moved into the connection, so it lives as long as the button does. An
        // empty one makes the tap do nothing.
        connect(m_back, &QToolButton::clicked, this, [onBack = std::move(onBack)] {
            if (onBack)
                onBack();
        });
    }
    // The title stays centred on the bar whether or not the arrow is there.
    auto* left = new QWidget(this);
    left->setFixedWidth(48);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    // Adding the arrow to this layout moves it from the bar into the fixed box; without an arrow
    // the box stays empty but keeps its 48.
    if (m_back)
        leftRow->addWidget(m_back);
    row->addWidget(left);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("mobileAppBarTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    setTextLook(m_title, 18, FontWeight::w700, MaterialColors::white);
    row->addWidget(m_title, 1);
    // Mirrors the 48 of the left box, so the stretching title has equal space on both sides.
    row->addSpacing(48);
}

} // namespace zarv
