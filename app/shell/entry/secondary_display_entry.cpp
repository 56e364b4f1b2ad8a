/*
 * Recognises a launch meant for the customer display and builds that process's window.
 * isSecondaryDisplayLaunch looks for the marker in the arguments, and createWindow then puts one
 * content widget into a black window and shows it. The content comes from the stored factory or,
 * when that is empty, from the package's own screen. The factory is read once per window, so
 * setContentFactory has to run before createWindow to have an effect.
 */
#include "shell/entry/secondary_display_entry.h"

#include "backend/customer_display/secondary_display_app.h"
#include "foundation/runtime/hook_tables.h"

#include <QVBoxLayout>

namespace zarv::SecondaryDisplayEntry {

namespace {

ContentFactory& contentFactory()
{
    // Built on first use, so the factory exists even when other static initialisation asks for it
    // early.
    static ContentFactory factory;
    return factory;
}

ZARV_HOOK_PROBE(contentFactory, "SecondaryDisplayEntry::setContentFactory()", "",
                [] { return std::vector<bool>{static_cast<bool>(contentFactory())}; })

} // namespace

QString marker()
{
    return QStringLiteral("secondary_display");
}

bool isSecondaryDisplayLaunch(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument.contains(marker()))
            return true;
    }
    return false;
}

void setContentFactory(ContentFactory factory)
{
    contentFactory() = std::move(factory);
}

QWidget* createWindow(const QStringList& arguments)
{
    auto* window = new QWidget();
    window->setObjectName(QStringLiteral("secondary_display_window"));
    window->setWindowTitle(QStringLiteral("ZarvPOS Customer Display"));
    // The object name in the selector limits the black background to the window itself; the white
    // text applies to the labels inside it.
    window->setStyleSheet(QStringLiteral("QWidget#secondary_display_window { background: black; }"
                                         "QLabel { color: white; }"));
    window->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // No feature registration runs in this process: the package's screen is the content
    // unless a factory was installed.
    QWidget* content = contentFactory() ? contentFactory()(arguments) : createSecondaryDisplayApp();
    layout->addWidget(content);
    window->resize(1024, 600);
    window->show();
    return window;
}

} // namespace zarv::SecondaryDisplayEntry
