#pragma once

#include "features/sale/domain/responsive_info.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace zarv {

/// A view laid out by the class of its whole window: it hands its builder the window's
/// ResponsiveInfo and shows what the builder returns. The builder runs again whenever the
/// window's class changes (a resize across a bound, a move to a screen of another scale);
/// infoChanged() tells every change of the info. The view's own size never matters.
class QirResponsiveView : public QWidget {
    Q_OBJECT
public:
    /// Builds the content for `info` as a child of `parent`.
    using Builder = std::function<QWidget*(const ResponsiveInfo& info, QWidget* parent)>;

    explicit QirResponsiveView(Builder builder, QWidget* parent = nullptr);
    ~QirResponsiveView() override;

    /// The info of the window the view is in now.
    const ResponsiveInfo& info() const { return m_info; }
    QWidget* content() const { return m_content; }

    /// The info of the window that holds `widget` (its own size when it is a window).
    static ResponsiveInfo infoOf(const QWidget* widget);

Q_SIGNALS:
    void infoChanged(const ResponsiveInfo& info);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();
    void recompute();
    void rebuild();

    Builder m_builder;
    ResponsiveInfo m_info;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
};

} // namespace zarv
