#pragma once

#include <QObject>
#include <QString>

namespace zarv {

/// The text of an input, held apart from the control that edits it, so that a screen keeps
/// (and reads or sets) the text while the control comes and goes. Whoever creates it owns
/// it; a control handed one by its caller never deletes it.
class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QString text = {}, QObject* parent = nullptr)
        : QObject(parent), m_text(std::move(text)) {}

    const QString& text() const { return m_text; }
    /// Replaces the text; `changed` follows only when it differs.
    void setText(const QString& text)
    {
        if (text == m_text)
            return;
        m_text = text;
        Q_EMIT changed(m_text);
    }
    void clear() { setText(QString()); }

Q_SIGNALS:
    /// After every change, whoever made it (the user typing or a call of setText).
    void changed(const QString& text);

private:
    QString m_text;
};

} // namespace zarv
