#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A customs declaration as the customs system lists it, with that system's upper-case keys
/// (record type 30, box "DECLARATION"). Store index 7 is reserved: never written, ignored
/// when read.
struct DeclarationModel {
    /// Import/export declaration number.
    std::optional<QString> IMPEXPDCLRNO{};
    /// Exporter company code.
    std::optional<QString> EXPCOMPCD{};
    std::optional<qint64> R{};
    /// Total number of items.
    std::optional<qint64> TOTITEMCNT{};
    /// Customs office code.
    std::optional<QString> CUSTOMSCD{};
    /// Importer company code and name.
    std::optional<QString> IMPCOMPCD{};
    std::optional<QString> IMPCOMPNM{};
    /// Exporter company name.
    std::optional<QString> EXPCOMPNM{};
    /// Progress status code.
    std::optional<QString> PRGSSTATUSFGCD{};
    /// Declaration type code.
    std::optional<QString> DCLRTYPECD{};
    /// Date of receipt, as text.
    std::optional<QString> RECVDATE{};
    /// Total statistical value, integer or real as held.
    std::optional<Number> TOTALSTATSVAL{};
    /// Goods location code and name.
    std::optional<QString> GOODSLOCCD{};
    std::optional<QString> GOODSLOCNM{};
    /// Sub-customs office code.
    std::optional<QString> SUBCUSTCD{};

    ZARV_STORED_RECORD(DeclarationModel, 30)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(IMPEXPDCLRNO, 0, "IMPEXPDCLRNO"),
            ZARV_FIELD(EXPCOMPCD, 1, "EXPCOMPCD"),
            ZARV_FIELD(R, 2, "R"),
            ZARV_FIELD(TOTITEMCNT, 3, "TOTITEMCNT"),
            ZARV_FIELD(CUSTOMSCD, 4, "CUSTOMSCD"),
            ZARV_FIELD(IMPCOMPCD, 5, "IMPCOMPCD"),
            ZARV_FIELD(IMPCOMPNM, 6, "IMPCOMPNM"),
            ZARV_FIELD(EXPCOMPNM, 8, "EXPCOMPNM"),
            ZARV_FIELD(PRGSSTATUSFGCD, 9, "PRGSSTATUSFGCD"),
            ZARV_FIELD(DCLRTYPECD, 10, "DCLRTYPECD"),
            ZARV_FIELD(RECVDATE, 11, "RECVDATE"),
            ZARV_FIELD(TOTALSTATSVAL, 12, "TOTALSTATSVAL"),
            ZARV_FIELD(GOODSLOCCD, 13, "GOODSLOCCD"),
            ZARV_FIELD(GOODSLOCNM, 14, "GOODSLOCNM"),
            ZARV_FIELD(SUBCUSTCD, 15, "SUBCUSTCD"),
        };
    }
};

} // namespace zarv
