#pragma once

#include <QHashFunctions>
#include <QString>

#include <compare>
#include <variant>

namespace zarv {

/// The key of a box entry: an integer or a text. Integer keys and text keys never equal
/// each other (12 and "12" are two keys). The order is the box's key order: every integer
/// key before every text key, integers ascending, texts in the byte order of their UTF-8
/// form (which is code-point order).
///
/// Conversions from integers and texts are implicit so that call sites read as
/// `box.get("AUTH_PASS")` or `box.get(0)`.
class BoxKey {
public:
    BoxKey() : m_key(qint64(0)) {}
    BoxKey(int key) : m_key(qint64(key)) {}
    BoxKey(qint64 key) : m_key(key) {}
    BoxKey(QString key) : m_key(std::move(key)) {}
    BoxKey(const char* utf8) : m_key(QString::fromUtf8(utf8)) {}
    BoxKey(QLatin1StringView key) : m_key(QString(key)) {}
    BoxKey(bool) = delete;

    bool isInt() const { return m_key.index() == 0; }
    bool isText() const { return m_key.index() == 1; }
    /// The integer of an integer key; 0 for a text key.
    qint64 toInt() const { return isInt() ? std::get<0>(m_key) : 0; }
    /// The text of a text key; empty for an integer key.
    QString toText() const { return isText() ? std::get<1>(m_key) : QString(); }
    /// For messages: 12 for an integer key, "abc" (with the quotes) for a text key.
    QString debugText() const;

    friend bool operator==(const BoxKey& a, const BoxKey& b) = default;
    friend std::strong_ordering operator<=>(const BoxKey& a, const BoxKey& b);

private:
    std::variant<qint64, QString> m_key;
};

/// Compares two texts in the byte order of their UTF-8 forms without converting them.
std::strong_ordering compareUtf8Order(QStringView a, QStringView b);

size_t qHash(const BoxKey& key, size_t seed = 0);

} // namespace zarv
