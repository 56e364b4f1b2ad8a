#include "shell/entry/main_window.h"

#include "kit/l10n/toolkit_texts.h"
#include "kit/overlay/popup_bounds.h"

#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>

namespace zarv {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("main_window"));
    setWindowTitle(QStringLiteral("ZARV Shop"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window keeps the size its screen gave it: a view that asks for more room is laid
    // out inside it and never pushes the window past the screen's edge.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // Menus opened at the window's edge stay inside it, also where the screen is wider, and
    // the toolkit's own menus (a text field's) speak Mongolian.
    PopupBounds::install();
    ToolkitTexts::install();
}

void MainWindow::setContent(QWidget* view)
{
    if (m_content == view)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = view;
    if (view) {
        view->setParent(this);
        layout()->addWidget(view);
        view->show();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (m_closeHandler)
        m_closeHandler();
    else
        QApplication::exit(1);
}

} // namespace zarv
