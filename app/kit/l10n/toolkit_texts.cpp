/*
 * Supplies Mongolian texts for a few of Qt's built-in edit-menu and spin-box entries through a
 * translator installed on the application. A lookup has to match both the context and the source
 * text exactly; otherwise it yields a null string, on which Qt asks the next translator.
 */
#include "kit/l10n/toolkit_texts.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstring>

namespace zarv {

namespace {

struct ToolkitText {
    const char* source;
    const char* shown;
};

// The texts of the edit menus of QLineEdit, QTextEdit and QPlainTextEdit, and of the spin
// boxes' steps, as Qt writes them (with their mnemonics).
constexpr ToolkitText kEditTexts[] = {
    {"&Undo", "Буцаах"},
    {"&Redo", "Дахин хийх"},
    {"Cu&t", "Хайчлах"},
    {"&Copy", "Хуулах"},
    {"Copy &Link Location", "Холбоосыг хуулах"},
    {"&Paste", "Буулгах"},
    {"Delete", "Устгах"},
    {"Select All", "Бүгдийг сонгох"},
    {"&Select All", "Бүгдийг сонгох"},
    {"&Step up", "Нэмэх"},
    {"Step &down", "Хасах"},
};

constexpr const char* kEditContexts[] = {"QLineEdit", "QWidgetTextControl", "QAbstractSpinBox"};

} // namespace

void ToolkitTexts::install()
{
    // The application owns the translator as its child; when it is deleted the QPointer becomes
    // null, so a later application object gets a translator of its own.
    static QPointer<ToolkitTexts> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installed)
        return;
    installed = new ToolkitTexts(app);
    QCoreApplication::installTranslator(installed);
}

QString ToolkitTexts::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (!context || !sourceText)
        return {};
    bool known = false;
    for (const char* edit : kEditContexts)
        known = known || std::strcmp(context, edit) == 0;
    if (!known)
        return {};
    // The mnemonic is part of the key: "Select All" and "&Select All" need an entry each.
    for (const ToolkitText& text : kEditTexts)
        if (std::strcmp(sourceText, text.source) == 0)
            return QString::fromUtf8(text.shown);
    return {};
}

} // namespace zarv
