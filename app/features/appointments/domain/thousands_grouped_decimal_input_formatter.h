#pragma once

#include <QString>

namespace zarv {

/// The input formatter of the discount fields: a decimal number with its whole part grouped
/// by "," in threes and at most `maxDecimalDigits` decimals after a "." (1500.5 → "1,500.5",
/// "1,2,3" → "123", "." → "0.", "0005" → "5", "1.2.3" → "1.23"). Any other character, a sign
/// included, is dropped. The grouping is always "," and "."; `locale` is kept as given and
/// not consulted.
class ThousandsGroupedDecimalInputFormatter {
public:
    explicit ThousandsGroupedDecimalInputFormatter(int maxDecimalDigits, QString locale = QStringLiteral("en_US"))
        : m_maxDecimalDigits(maxDecimalDigits), m_locale(std::move(locale))
    {}

    /// The text to show for the edited text `newValue` (the text before is not used); the
    /// cursor belongs at its end.
    QString formatEditUpdate(const QString& oldValue, const QString& newValue) const;
    /// `text` without any "," or " ", trimmed.
    static QString stripThousandsGrouping(const QString& text);

    int maxDecimalDigits() const { return m_maxDecimalDigits; }
    const QString& locale() const { return m_locale; }

private:
    /// The digits grouped by three from the right with ","; under 4 characters unchanged.
    static QString fallbackGroupDigits(const QString& digits);

    int m_maxDecimalDigits;
    QString m_locale;
};

} // namespace zarv
