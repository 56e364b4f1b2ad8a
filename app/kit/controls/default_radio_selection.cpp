/*
 * Shows a short list of options as rows with radios and reports each pick through a callback. The
 * constructor settles the shown options and the starting choice first, then builds one row and one
 * radio per option, so the three lists share one index. A tap on either part of a row arrives at
 * the same handler, which stores the option, redraws the radios from it and then calls out. The
 * list's height is settled only when the widget is shown, since it depends on the window.
 */
#include "kit/controls/default_radio_selection.h"

#include "kit/basics/kit_text.h"
#include "kit/controls/option_row.h"
#include "kit/theme/theme_data.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarv {


QirRadio::QirRadio(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("qirRadio"));
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

// Changes the drawn state alone and emits nothing. The button is not made checkable, so a click
// leaves the mark as it is until the owning list calls this.
void QirRadio::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void QirRadio::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QColor primary = QColor::fromRgba(currentTheme().colorScheme.primary);
    // The pressed halo has radius 20 and so just fills the 40 × 40 button; it is drawn first to
    // lie under the ring.
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(withOpacity(currentTheme().colorScheme.primary, 0.12)));
        p.drawEllipse(centre, 20, 20);
    }
    QColor ring = m_selected ? primary : QColor::fromRgba(MaterialColors::greyShade600);
    if (!isEnabled())
        ring = QColor::fromRgba(withOpacity(MaterialColors::grey, 0.5));
    // A pen 2 wide on radius 9 covers radii 8 to 10, which leaves a gap of 3 around the dot of
    // radius 5.
    p.setPen(QPen(ring, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 9, 9);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(primary);
        p.drawEllipse(centre, 5, 5);
    }
}

DefaultRadioSelection::DefaultRadioSelection(DefaultRadioSelectionSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("defaultRadioSelection"));
    m_all = m_settings.options;
    // Must come before the row loop and refreshRadios(), which read the shown options and the
    // choice it sets.
    initList();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("radioSelectionList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(m_scroll);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0); // the list's inner spacing is always zero
    list->setSpacing(0);
    for (int i = 0; i < m_visible.size(); ++i) {
        const DefaultRadioSelectionOption& option = m_visible[i];
        // The handler keeps the index, not the option. That holds because the shown options are
        // not changed after construction.
        auto* row = new OptionRow(QStringLiteral("radioSelectionRow"), [this, i] { onTap(i); }, body);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 6, 4, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* label = new QLabel(option.label, row);
        label->setObjectName(QStringLiteral("radioSelectionLabel"));
        setTextLook(label, 16, FontWeight::w600, MaterialColors::black87);
        texts->addWidget(label);
        if (option.extraText && !option.extraText->isEmpty()) {
            auto* extra = new QLabel(*option.extraText, row);
            extra->setObjectName(QStringLiteral("radioSelectionExtra"));
            setTextLook(extra, 14, FontWeight::w400, MaterialColors::grey);
            texts->addWidget(extra);
        }
        rowLayout->addLayout(texts, 1);
        auto* radio = new QirRadio(row);
        connect(radio, &QAbstractButton::clicked, this, [this, i] { onTap(i); });
        rowLayout->addWidget(radio, 0, Qt::AlignVCenter);
        list->addWidget(row);
        m_rows.append(row);
        m_radios.append(radio);
        // Lines go between rows only: three options get two lines, and the last row has none below
        // it.
        if (i + 1 < m_visible.size()) {
            auto* line = new QFrame(body);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                    .arg(cssColour(withOpacity(MaterialColors::grey, 0.25))));
            list->addWidget(line);
        }
    }
    list->addStretch(1);
    m_scroll->setWidget(body);
    column->addWidget(m_scroll);
    refreshRadios();
}

void DefaultRadioSelection::initList()
{
    // With 20 options the first 15 stay and the rest get no row. A preselected option is taken
    // without looking it up here, so one beyond the cut is still returned by chosen() while no
    // radio shows it.
    m_visible = m_all.size() <= kMaxShown ? m_all : m_all.mid(0, kMaxShown);
    if (m_settings.preselected)
        m_chosen = m_settings.preselected;
}

// The height is worked out at show time because the window is known by then. In a window 720 high
// the limit is 720 / 2.5 = 288: rows needing 200 get 200, rows needing 500 get 288 and scroll.
// When this widget is itself the window, 720 stands in for the window height, as the widget's own
// height would say nothing about the room around it.
void DefaultRadioSelection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const QWidget* w = window();
    const int screen = (w && w != this) ? w->height() : 720;
    const int wanted = m_scroll->widget()->sizeHint().height();
    m_scroll->setFixedHeight(std::min(wanted, int(screen / 2.5)));
}

void DefaultRadioSelection::onTap(int index)
{
    if (index < 0 || index >= m_visible.size())
        return;
    // The choice is stored and drawn before the callback runs, so a callback that reads chosen()
    // sees the new option. Tapping the option already chosen calls onSelect again.
    m_chosen = m_visible[index];
    refreshRadios();
    if (m_settings.onSelect)
        m_settings.onSelect(*m_chosen);
}

void DefaultRadioSelection::refreshRadios()
{
    // Options are compared by key, label and extra text together. A preselected option that
    // differs in one of them marks no row, and identical entries are marked together.
    for (int i = 0; i < m_radios.size(); ++i)
        m_radios[i]->setSelected(m_chosen && *m_chosen == m_visible[i]);
}

} // namespace zarv
