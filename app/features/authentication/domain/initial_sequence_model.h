#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// The pairing reply: the terminal's back-office credentials (for the OAuth2 password
/// grant) and its branch and POS registration codes (sent later as the "brc" and "prc"
/// headers). `toJson` writes the four keys in this order, null where a field is absent.
struct InitialSequenceModel {
    std::optional<QString> authUser{};
    std::optional<QString> authPass{};
    std::optional<QString> brc{};
    std::optional<QString> prc{};

    ZARV_RECORD(InitialSequenceModel)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(authUser, notStored, "auth_user"),
            ZARV_FIELD(authPass, notStored, "auth_pass").masked(),
            ZARV_FIELD(brc, notStored, "brc"),
            ZARV_FIELD(prc, notStored, "prc"),
        };
    }
};

} // namespace zarv
