/*
 * Puts two widgets side by side in holder panes whose widths follow stretch factors. Each holder
 * has a one-column layout, through which the constructor adds the content and setRight later swaps
 * that of the right pane alone.
 */
#include "kit/layout/split_screen_wrapper.h"

#include "kit/layout/kit_layout.h"
#include "kit/theme/theme_settings.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace zarv {

namespace {

/// A pane holder; the left one draws the dividing line in its last pixel column.
class Pane : public QWidget {
public:
    Pane(const char* name, bool dividerAtRight, QWidget* parent) : QWidget(parent), m_divider(dividerAtRight)
    {
        setObjectName(QLatin1String(name));
        // Ignored drops the content's width hint, so the wrapper's stretch factors decide the
        // width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        auto* column = new QVBoxLayout(this);
        // Children paint over their parent, so the last pixel column is kept free of them for the
        // line.
        column->setContentsMargins(0, 0, dividerAtRight ? 1 : 0, 0);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_divider)
            return;
        QPainter p(this);
        // The alpha is replaced by 0x80, 128 of 255: about half opaque.
        p.setPen(QColor::fromRgba((MaterialColors::grey & 0x00FFFFFFu) | 0x80000000u));
        p.drawLine(width() - 1, 0, width() - 1, height());
    }

private:
    bool m_divider;
};

} // namespace

SplitScreenWrapper::SplitScreenWrapper(QWidget* left, QWidget* right, int leftFlex, int rightFlex, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("splitScreenWrapper"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_leftPane = new Pane("splitLeftPane", true, this);
    m_rightPane = new Pane("splitRightPane", false, this);
    if (left)
        m_leftPane->layout()->addWidget(left);
    if (right)
        m_rightPane->layout()->addWidget(right);
    // A factor of 0 or less counts as 1, so 0 and 3 share the width 1 : 3.
    row->addWidget(m_leftPane, std::max(1, leftFlex));
    row->addWidget(m_rightPane, std::max(1, rightFlex));
}

void SplitScreenWrapper::setRight(QWidget* view)
{
    QLayout* column = m_rightPane->layout();
    clearLayout(column);
    if (view) {
        column->addWidget(view);
        view->show();
    }
}

} // namespace zarv
