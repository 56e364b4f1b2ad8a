#include "foundation/runtime/hook_tables.h"

#include <map>

namespace zarv::HookTables {

namespace {

// Built on first use: the tables add themselves while the program loads, in no set order.
std::map<std::string, Listed>& listed()
{
    static std::map<std::string, Listed> tables;
    return tables;
}

} // namespace

bool add(const char* name, const char* type, Probe probe)
{
    listed()[name] = Listed{name, type, probe};
    return true;
}

std::vector<Listed> all()
{
    std::vector<Listed> tables;
    for (const auto& [name, table] : listed())
        tables.push_back(table);
    return tables;
}

} // namespace zarv::HookTables
