#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace zarv {

/// Answers "which of these texts contain this text" for a fixed list of texts without
/// testing every one of them. Each run of `shortestRun` to `longestRun` UTF-16 code units
/// that occurs in a text lists the texts it occurs in; a needle of such a length is answered
/// by its own list, a longer one by testing only the texts listed under all of its runs of
/// the longest length, rarest first, a shorter one by testing every text. Texts are compared
/// code unit by code unit, exactly as QStringView::contains does.
///
/// Each run's list of texts is kept as the gaps between their positions, seven bits a byte
/// (most gaps take one byte instead of four).
///
/// Holds views of the texts: they must outlive the index and stay unchanged. The list of
/// views is its own or shared with the caller's key table (kept alive, never copied).
/// Immutable once built, so it may be read from any thread.
class SubstringIndex {
public:
    /// Which runs are listed.
    enum class Units {
        /// Runs of any units, one to three long.
        any,
        /// Only runs of the digits 0 to 9, two to five long: for texts that are searched for
        /// digits only (barcodes, codes), where a single digit is in most of them (its
        /// answer is found by testing the texts in turn). A needle holding anything else is
        /// answered by testing every text.
        digits,
    };

private:
    /// Where the texts holding one run are listed in m_postings (bytes of gaps).
    struct Range {
        quint32 begin = 0;
        quint32 end = 0;
        quint32 size() const { return end - begin; }
    };
    /// Reads the positions of one run's list, ascending.
    class PostingsReader {
    public:
        PostingsReader() = default;
        PostingsReader(const quint8* begin, const quint8* end) : m_at(begin), m_end(end) {}
        bool next(quint32& position);

    private:
        const quint8* m_at = nullptr;
        const quint8* m_end = nullptr;
        quint32 m_current = 0;
        bool m_started = false;
    };

public:
    SubstringIndex() = default;
    explicit SubstringIndex(std::vector<QStringView> texts, Units units = Units::any);
    /// Over the list `texts` shared with its owner: the positions are its positions.
    explicit SubstringIndex(std::shared_ptr<const std::vector<QStringView>> texts, Units units = Units::any);

    qsizetype size() const { return qsizetype(m_texts.size()); }
    QStringView text(qsizetype position) const { return m_texts[size_t(position)]; }

    /// The positions of the texts that contain `needle`, ascending; every position when the
    /// needle is empty.
    std::vector<quint32> find(QStringView needle) const;

    /// The same positions one at a time, found as they are asked for: a needle no longer than
    /// the longest run walks its own list, a longer one tests the texts of its rarest run's
    /// list in turn. For a caller that may want only the first few. Holds a copy of the
    /// needle; valid while the index lives.
    class Matches {
    public:
        /// The next position, ascending; false once there is none.
        bool next(quint32& position);

    private:
        friend class SubstringIndex;
        enum class Mode { none, every, listed, tested, testEvery };
        Matches(const SubstringIndex& index, Mode mode, QStringView needle, Range range);

        const SubstringIndex* m_index = nullptr;
        Mode m_mode = Mode::none;
        QString m_needle;
        PostingsReader m_listed;
        /// The next text to test or hand out (every, testEvery).
        quint32 m_nextText = 0;
    };
    Matches matches(QStringView needle) const;

private:

    /// The number of the run of `length` units at `units` (each with a symbol).
    quint64 runId(const char16_t* units, qsizetype length) const;
    Range rangeOf(quint64 id) const;
    /// The positions listed in `range`, ascending.
    std::vector<quint32> positionsIn(Range range) const;
    std::vector<quint32> testEveryText(QStringView needle) const;

    /// Keeps the list that m_texts views alive.
    std::shared_ptr<const std::vector<QStringView>> m_textList;
    std::span<const QStringView> m_texts;
    Units m_units = Units::any;
    qsizetype m_shortestRun = 1;
    qsizetype m_longestRun = 3;
    /// The symbol (from 1) of each UTF-16 unit that is listed; 0 for the others.
    std::vector<quint32> m_symbolOf;
    quint64 m_base = 1;
    /// Run numbers are slots themselves when their range is small, else mapped by m_slotOf.
    bool m_direct = true;
    std::unordered_map<quint64, quint32> m_slotOf;
    /// Per slot, the start of its texts in m_postings (one more entry than slots).
    std::vector<quint32> m_offsets;
    /// Per slot, the positions of its texts ascending: the first one, then the gap to each
    /// next one, each as seven bits a byte, lowest first, the high bit set on all but the last.
    std::vector<quint8> m_postings;
};

} // namespace zarv
