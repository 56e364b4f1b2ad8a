/*
 * Holds three independent layout helpers: emptying a layout, keeping a scroll area's content at
 * its preferred height, and dividing a table's width among its columns. The height helper works
 * through an event filter that lives as a child of the content and recomputes the minimum height
 * whenever the content is resized or its layout asks for a new pass.
 */
#include "kit/layout/kit_layout.h"

#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace zarv {

namespace {

/// Sets its content's minimum height to what the content's layout wants at its width.
class PreferredHeight : public QObject {
public:
    explicit PreferredHeight(QWidget* content) : QObject(content), m_content(content) { content->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // LayoutRequest covers changed contents, Resize covers a changed width, at which wrapped
        // texts need another height.
        if (watched == m_content && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
            if (const QLayout* layout = m_content->layout()) {
                const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(m_content->width())
                                                               : layout->totalSizeHint().height();
                // Setting the minimum height can bring on a further resize or layout request; the
                // comparison ends that circle once the height has settled.
                if (m_content->minimumHeight() != wanted)
                    m_content->setMinimumHeight(wanted);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_content;
};

} // namespace

void clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // A nested layout is its own item, so it is only emptied here and the delete below
            // destroys it once.
            clearLayout(inner);
        }
        delete item;
    }
}

void keepPreferredHeight(QWidget* content)
{
    // The property marks the content, so a second call does not add a second filter.
    if (!content || content->property("zarvKeepsPreferredHeight").toBool())
        return;
    content->setProperty("zarvKeepsPreferredHeight", true);
    new PreferredHeight(content);
}

QList<double> shareColumns(const QList<SharedColumn>& columns, double room)
{
    QList<bool> pinned(columns.size(), false);
    double perWeight = 0;
    // Pinning one column shrinks the share of the others, so the pass repeats until no further
    // column falls below its minimum. With room 300, three weights of 1 and a minimum of 150 on
    // the first, the first pass gives 100 each and pins the first; the second shares 150 between
    // two, giving 150, 75, 75. Pins are never undone, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        double left = room;
        double weights = 0;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns[i].fixed > 0)
                left -= columns[i].fixed;
            else if (pinned[i])
                left -= columns[i].minimum;
            else
                weights += columns[i].weight;
        }
        perWeight = weights > 0 ? std::max(0.0, left) / weights : 0;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns[i].fixed <= 0 && !pinned[i] && columns[i].weight * perWeight < columns[i].minimum) {
                pinned[i] = true;
                changed = true;
            }
    }
    QList<double> widths;
    widths.reserve(columns.size());
    for (qsizetype i = 0; i < columns.size(); ++i)
        widths.append(columns[i].fixed > 0 ? columns[i].fixed : pinned[i] ? columns[i].minimum : columns[i].weight * perWeight);
    return widths;
}

} // namespace zarv
