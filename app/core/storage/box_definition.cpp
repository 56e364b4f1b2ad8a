/*
 * Holds the fixed table of storage boxes and answers lookups over it. Each row names a box and may
 * say which of its values are protected, and protects() applies that rule to a single key. The
 * lookups hand out views and pointers into the static table, which stay valid for the whole run
 * and must not be freed.
 */
#include "core/storage/box_definition.h"

#include <array>

namespace zarv {

namespace {

using namespace std::string_view_literals;

/// Secrets kept among the settings: the pairing password and the sign-up pairing token.
constexpr std::array kConfigSecretKeys{"AUTH_PASS"sv, "initialSeqToken"sv};

constexpr BoxDefinition kBoxes[] = {
    {"app"},
    {"config", ValueProtection::listedKeys, kConfigSecretKeys},
    {"pos_info", ValueProtection::allValues},
    {"elys"},
    {"selected_company"},
    {"oauth", ValueProtection::allValues},
    {"USERS"},
    {"purchase_item"},
    {"branch"},
    {"ITEMS"},
    {"SELECTED_KITCHEN_CATEGORY"},
    {"SELECTED_TEK_CATEGORY"},
    {"DECLARATION"},
    {"CATEGORY"},
    {"CUSTOMER"},
    {"BANK"},
    {"transaction"},
    {"table"},
    {"uom"},
    {"bank_list"},
    {"item_tag"},
    {"has_vat_public_category"},
    {"vat_free_public_category"},
    {"vat_zero_public_category"},
    {"sector"},
    {"settings"},
    {"temp_cart"},
    {"failed_card_txn"},
    {"epos_health_check"},
    {"inventory_item"},
    {"loan_payment"},
    {"FOOD_VOUCHERS_PRODUCT"},
    {"MEAT_PRODUCT"},
    {"CITY"},
    {"PRINTER_CONFIG"},
    {"payment_config"},
    {"FAVOURITE_ITEM"},
    {"restaurant_order"},
};

} // namespace

// Lower-cases the name, so "ITEMS" is kept in "items.db"; two boxes whose names differ only in
// case would end up with the same file.
QString BoxDefinition::fileName() const
{
    return qName().toLower() + QStringLiteral(".db");
}

bool BoxDefinition::protects(const BoxKey& key) const
{
    switch (protection) {
    case ValueProtection::none:
        return false;
    case ValueProtection::allValues:
        return true;
    case ValueProtection::listedKeys:
        // Listed keys are texts, so a key of another type can't match. In "config", "AUTH_PASS" is
        // protected but "auth_pass" is not, as the comparison is case-sensitive.
        if (!key.isText())
            return false;
        for (std::string_view listed : protectedKeys) {
            if (key.toText() == QLatin1StringView(listed.data(), qsizetype(listed.size())))
                return true;
        }
        return false;
    }
    return false;
}

std::span<const BoxDefinition> boxDefinitions()
{
    return kBoxes;
}

const BoxDefinition* findBoxDefinition(QStringView name)
{
    // Names match exactly, case included: "items" finds nothing although "ITEMS" exists, and the
    // caller gets null.
    for (const BoxDefinition& definition : kBoxes) {
        if (name == QLatin1StringView(definition.name.data(), qsizetype(definition.name.size())))
            return &definition;
    }
    return nullptr;
}

} // namespace zarv
