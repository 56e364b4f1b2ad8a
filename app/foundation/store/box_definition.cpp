/*
 * Expands the rows of the box table into a constant array at compile time and answers lookups in
 * it. Callers find a row by its exact name or walk the whole span, then ask the row for its file
 * name and whether the value under a key is sealed. BoxFile puts that last question both when it
 * writes and when it reads an entry, so the answer for a key must not change between the two. The
 * array is static, so the pointers and spans handed out stay valid.
 */
#include "foundation/store/box_definition.h"

#include "foundation/store/box_table.h"

#include <array>
#include <iterator>

namespace zarv {

namespace {

using namespace std::string_view_literals;

/// Secrets kept among the settings: the pairing password and the sign-up pairing token.
constexpr std::array kConfigSecretKeys{"AUTH_PASS"sv, "initialSeqToken"sv};

/// How the values of a box are sealed: the sealing column of the box table.
namespace sealing {
struct Sealing {
    ValueProtection protection = ValueProtection::none;
    std::span<const std::string_view> keys = {};
    bool sealsClearRecords = false;
};
constexpr Sealing plain{};
constexpr Sealing sealed{ValueProtection::allValues};
constexpr Sealing sealedOnceClear{ValueProtection::allValues, {}, true};
constexpr Sealing configSecrets{ValueProtection::listedKeys, kConfigSecretKeys};
} // namespace sealing

// Uses only the name and seal columns; seal must be one of the constants in namespace sealing.
#define ZARV_BOX_DEFINITION(member, name, V, wipe, seal, ladder) \
    BoxDefinition{name, sealing::seal.protection, sealing::seal.keys, sealing::seal.sealsClearRecords},
constexpr BoxDefinition kBoxes[] = {ZARV_BOX_TABLE(ZARV_BOX_DEFINITION)};
#undef ZARV_BOX_DEFINITION

constexpr char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

/// No two boxes share a name, nor a file name on a file system that ignores case.
constexpr bool boxNamesDistinct()
{
    for (size_t i = 0; i < std::size(kBoxes); ++i) {
        for (size_t j = i + 1; j < std::size(kBoxes); ++j) {
            const std::string_view a = kBoxes[i].name;
            const std::string_view b = kBoxes[j].name;
            bool same = a.size() == b.size();
            // "Ab" and "aB" count as the same name, because both would give the file ab.db.
            for (size_t k = 0; same && k < a.size(); ++k)
                same = lowerAscii(a[k]) == lowerAscii(b[k]);
            if (same)
                return false;
        }
    }
    return true;
}
static_assert(boxNamesDistinct(), "two rows of the box table name the same file");

} // namespace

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
        // An integer key is never listed; its toText() would be just an empty text.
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
    // Compares case exactly, unlike the check above: "ab" does not find a box named "Ab".
    for (const BoxDefinition& definition : kBoxes) {
        if (name == QLatin1StringView(definition.name.data(), qsizetype(definition.name.size())))
            return &definition;
    }
    return nullptr;
}

} // namespace zarv
