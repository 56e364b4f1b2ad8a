#pragma once

#include <QHash>
#include <QStringView>

#include <vector>

namespace zarv {

/// Answers "which of these texts contain this text" for a fixed list of texts without
/// testing every one of them. Each run of one to three UTF-16 code units that occurs in a
/// text lists the texts it occurs in; a needle of up to three units is answered by its own
/// list, a longer one by testing only the texts listed under its rarest three-unit run.
/// Texts are compared code unit by code unit, exactly as QStringView::contains does.
///
/// Holds views of the texts: they must outlive the index and stay unchanged. Immutable once
/// built, so it may be read from any thread.
class SubstringIndex {
public:
    SubstringIndex() = default;
    explicit SubstringIndex(std::vector<QStringView> texts);

    qsizetype size() const { return qsizetype(m_texts.size()); }
    QStringView text(qsizetype position) const { return m_texts[size_t(position)]; }

    /// The positions of the texts that contain `needle`, ascending; every position when the
    /// needle is empty.
    std::vector<quint32> find(QStringView needle) const;

private:
    /// Where the texts holding one run are listed in m_postings.
    struct Range {
        quint32 begin = 0;
        quint32 end = 0;
        quint32 size() const { return end - begin; }
    };

    /// The dense number of a run of one to three symbols (each 1..m_symbols).
    quint64 runId(const char16_t* units, qsizetype length) const;
    Range rangeOf(quint64 id) const;
    /// True when every unit of `needle` occurs somewhere in the texts.
    bool knowsAllUnits(QStringView needle) const;

    std::vector<QStringView> m_texts;
    /// Symbol of each UTF-16 unit that occurs in the texts (1-based), 0 for the others.
    std::vector<quint32> m_symbolOf;
    quint64 m_base = 1;
    /// Runs are numbered directly when their id space is small, else through m_slotOf.
    bool m_direct = true;
    QHash<quint64, quint32> m_slotOf;
    /// Per slot, the start of its texts in m_postings (one more entry than slots).
    std::vector<quint32> m_offsets;
    std::vector<quint32> m_postings;
};

} // namespace zarv
