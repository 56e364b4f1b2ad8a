#pragma once

#include <QTranslator>

namespace zarv {

/// The toolkit's own words in Mongolian: the context menu of a text field (undo, copy,
/// paste, …) and the steps of a spin box, which Qt would show in English. Other texts are
/// left to the next translator.
class ToolkitTexts : public QTranslator {
    Q_OBJECT
public:
    /// Installs the one translator on the application; later calls do nothing.
    static void install();

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;

private:
    using QTranslator::QTranslator;
};

} // namespace zarv
