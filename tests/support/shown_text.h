#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace zarv::test {

/// The words of `text` that carry a Latin letter: none in a failure shown to the cashier,
/// whose sentence is Mongolian (an id or a code it names is listed, for the test to allow).
inline QStringList latinWords(const QString& text)
{
    static const QRegularExpression latin(QStringLiteral("\\S*[A-Za-z]\\S*"));
    QStringList words;
    for (auto it = latin.globalMatch(text); it.hasNext();)
        words.append(it.next().captured());
    return words;
}

} // namespace zarv::test
