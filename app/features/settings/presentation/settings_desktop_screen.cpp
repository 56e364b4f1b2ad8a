/*
 * Shows a menu beside one settings page at a time. The constructor builds the menu, puts page 0 on
 * the right and styles the entries; a click then goes through select(), which builds a new page,
 * hands it to the split view and restyles the menu. A position is the link between the parts:
 * menuLabels(), buildPage() and the entry list must keep the same order. The entries paint their
 * own labels so that long ones can wrap.
 */
#include "features/settings/presentation/settings_desktop_screen.h"

#include "features/settings/presentation/other_config_desktop_screen.h"
#include "features/settings/presentation/payment_config_desktop_screen.h"
#include "features/settings/presentation/printer_desktop_screen.h"
#include "features/settings/presentation/settings_sub_screen_wrapper.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/qir_input_field.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/split_screen_wrapper.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "kit/theme/theme_settings.h"
#include "utilities/automation_helper.h"

#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zarv {

namespace {

/// The entries' height, the room at each side of their labels and the lines a label may take.
constexpr int kEntryHeight = 75;
constexpr int kEntryPadding = 16;
constexpr int kEntryLines = 2;

QString settingsAutomationId(const QString& name, const QString& kind, const QString& number = QString())
{
    return AutomationHelper::generateAutomationId(name, kind, QStringLiteral("settings"), number);
}

} // namespace

// The height is fixed, so a label that wraps does not move the entries below it.
SettingsMenuEntry::SettingsMenuEntry(const QString& label, QWidget* parent) : QPushButton(label, parent)
{
    setFlat(true);
    setFixedHeight(kEntryHeight);
    setCursor(Qt::PointingHandCursor);
}

QRect SettingsMenuEntry::textArea() const
{
    return rect().adjusted(kEntryPadding, 0, -kEntryPadding, 0);
}

// Breaks and elides the label for the current width. An entry narrower than its padding would give
// a negative width, for example 20 - 2 x 16 = -12, so at least 1 is passed.
QString SettingsMenuEntry::shownText() const
{
    return elideLines(text(), font(), std::max(1, textArea().width()), kEntryLines);
}

// Asks for room for the whole label on one line; minimumSizeHint() is what lets the menu go
// narrower.
QSize SettingsMenuEntry::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text()) + 2 * kEntryPadding, kEntryHeight);
}

QSize SettingsMenuEntry::minimumSizeHint() const
{
    // The label breaks rather than widening the menu.
    return QSize(2 * kEntryPadding, kEntryHeight);
}

void SettingsMenuEntry::paintEvent(QPaintEvent*)
{
    // The style draws the entry's background (its style sheet) and the label is drawn over it,
    // broken into lines where the entry is narrow.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Without this the style would draw the label as well, on one line beneath the wrapped one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    painter.setFont(font());
    style()->drawItemText(&painter, textArea(), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap), palette(), isEnabled(),
                          shownText(), QPalette::ButtonText);
}

QStringList SettingsDesktopScreen::menuLabels()
{
    return {QStringLiteral("Хэвлэгчийн тохиргоо"), QStringLiteral("Төлбөрийн хэлбэрийн тохиргоо"), QStringLiteral("Бусад")};
}

// The scope is kept by reference and used again whenever select() builds a page, so it must
// outlive the screen.
SettingsDesktopScreen::SettingsDesktopScreen(ProviderScope& scope, Back back, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_onBack(std::move(back))
{
    setObjectName(QStringLiteral("settingsDesktopScreen"));
    const AppLocalizations texts;

    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("settingsMenu"));
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    m_back = new QToolButton(left);
    m_back->setIcon(kitIcon(KitIcon::arrowBack, MaterialColors::black));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(40, 40);
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    AutomationHelper::withAutomationId(m_back, settingsAutomationId(QStringLiteral("back_button"), QStringLiteral("button")));
    m_back->setToolTip(QStringLiteral("Буцах"));
    connect(m_back, &QToolButton::clicked, this, [this] { goBack(); });
    header->addWidget(m_back);
    auto* title = new QLabel(texts.config(), left);
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setPixelSize(20);
    bold.setBold(true);
    title->setFont(bold);
    AutomationHelper::withAutomationId(title, settingsAutomationId(QStringLiteral("title"), QStringLiteral("text")));
    header->addWidget(title, 1);
    // Matches the 40 pixel back button on the other side, so that the title is centred in the
    // header.
    header->addSpacing(40);
    column->addLayout(header);

    QirInputFieldSettings search;
    search.hint = texts.search();
    search.prefixIcon = iconView(KitIcon::search, MaterialColors::greyShade600);
    search.borderType = BorderType::full;
    search.required = false;
    search.onChanged = [this](const QString& text) { filter(text); };
    m_search = new QirInputField(search, left);
    AutomationHelper::withAutomationId(m_search, settingsAutomationId(QStringLiteral("search"), QStringLiteral("input")));
    column->addWidget(m_search);

    const QStringList labels = menuLabels();
    for (int i = 0; i < labels.size(); ++i) {
        auto* entry = new SettingsMenuEntry(labels[i], left);
        // Automation numbers start at 1 while positions start at 0, so the first entry gets "1".
        AutomationHelper::withAutomationId(
            entry, settingsAutomationId(QStringLiteral("sidebar_item"), QStringLiteral("button"), QString::number(i + 1)));
        connect(entry, &QPushButton::clicked, this, [this, i] { select(i); });
        m_entries.append(entry);
        column->addWidget(entry);
    }
    column->addStretch(1);

    // Stretch 1 to 3 gives the page three quarters of the width. Page 0 agrees with the initial
    // value of m_selected.
    m_split = new SplitScreenWrapper(left, buildPage(0), 1, 3, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_split);
    styleEntries();
}

// Makes a new page without a parent on each call; an unknown position gives an empty widget rather
// than null.
QWidget* SettingsDesktopScreen::buildPage(int position)
{
    switch (position) {
    case 0: return new PrinterDesktopScreen(m_scope);
    case 1: return new PaymentConfigDesktopScreen(m_scope);
    case 2: return new OtherConfigDesktopScreen(m_scope);
    default: return new QWidget;
    }
}

// Takes the first item of the right pane's layout, or the pane's first direct child widget when
// that layout is missing or empty.
QWidget* SettingsDesktopScreen::page() const
{
    const QLayout* layout = m_split->rightPane()->layout();
    if (layout && layout->count() > 0)
        return layout->itemAt(0)->widget();
    return m_split->rightPane()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// A position outside the menu is ignored and the current page stays. Selecting the current entry
// again builds its page anew, so whatever the old page widget held is not carried over.
void SettingsDesktopScreen::select(int position)
{
    if (position < 0 || position >= m_entries.size())
        return;
    m_selected = position;
    m_split->setRight(buildPage(position));
    styleEntries();
}

void SettingsDesktopScreen::styleEntries()
{
    const ThemeData& theme = currentTheme();
    // A theme colour of 0 counts as unset and falls back to a fixed one. name() drops the alpha,
    // so 0xFF1976D2 goes into the style sheet as "#1976d2".
    const QString primary = QColor::fromRgba(theme.colorScheme.primary ? theme.colorScheme.primary : 0xFF1976D2).name();
    const QString onSurface = QColor::fromRgba(theme.colorScheme.onSurface ? theme.colorScheme.onSurface : 0xFF212121).name();
    for (int i = 0; i < m_entries.size(); ++i) {
        const bool selected = i == m_selected;
        m_entries[i]->setProperty("selected", selected);
        // The 75px heights repeat kEntryHeight, so they have to be changed together.
        m_entries[i]->setStyleSheet(
            selected ? QStringLiteral("QPushButton { background: #E3F2FD; color: %1; font-weight: bold; font-size: 16px; "
                                      "border: none; border-radius: 8px; min-height: 75px; max-height: 75px; }")
                           .arg(primary)
                     : QStringLiteral("QPushButton { background: transparent; color: %1; font-weight: normal; font-size: 16px; "
                                      "border: none; border-radius: 8px; min-height: 75px; max-height: 75px; }")
                           .arg(onSurface));
    }
}

// Only visibility changes: the entries keep their positions, and the selected page stays open even
// when its entry is hidden. Surrounding spaces are ignored, so a search of blanks shows the full
// menu.
void SettingsDesktopScreen::filter(const QString& text)
{
    const QString wanted = text.trimmed();
    for (QPushButton* entry : m_entries)
        entry->setVisible(wanted.isEmpty() || entry->text().contains(wanted, Qt::CaseInsensitive));
}

void SettingsDesktopScreen::goBack()
{
    if (m_onBack) {
        m_onBack();
        return;
    }
    SettingsSubScreenWrapper::closeEnclosingPage(this);
}

} // namespace zarv
