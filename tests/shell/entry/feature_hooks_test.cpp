// Every hook the program calls is filled in the running program: the start-up's services,
// then every feature's registration exactly as the start-up runs them, and then each entry of
// every hook table and seam is set, but for the few listed below with the reason they stay
// empty. The tables and seams are the ones the code lists where it defines them
// (ZARV_HOOK_TABLE, ZARV_HOOK_SEAM, ZARV_HOOK_PROBE); their fields are read from the headers.
#include "shell/entry/unified_service_locator.h"

#include "startup_fixture.h"

#include "foundation/notifiers/provider_scope.h"
#include "foundation/runtime/hook_tables.h"
#include "kit/navigation/feature_registry.h"
#include "kit/navigation/zarv_router.h"
#include "shell/root/base_root.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zarv;
using namespace zarv::test;

namespace {

/// The entries that may stay empty in this build, each with its reason. When the part that
/// fills one lands, its line goes (the test fails while it stays).
const std::map<std::string, std::string>& mayStayEmpty()
{
    static const std::map<std::string, std::string> entries{
        {"sessionExitHooks().clearUserState",
         "no other part holds the signed-in cashier: the POS users' screens follow the user notifier and "
         "UserService is cleared beside it; tests watch the sign-out through it"},
        // Seams with a default of their own: unset, the program uses the registered service.
        {"saleCompletionHooks().printer", "unset, the payment pages print through the printer facade"},
        {"masterSyncSteps().syncBankList", "unset, the registered AppService fills the bank list"},
        {"masterSyncSteps().rebuildProductIndex", "unset, the registered ProductCacheService is rebuilt"},
        {"SecondaryDisplayEntry::setContentFactory()",
         "unset, the customer-display window shows the package's own screen"},
        // Filled by the program's start before the registrations run, with the main window.
        {"BaseRootNotifier::serviceReRegistration()",
         "installed by the start-up beside the window (startApp), which this test does not open"},
    };
    return entries;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// `text` without its comments.
std::string withoutComments(const std::string& text)
{
    std::string code;
    code.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0) {
            i = std::min(text.find('\n', i), text.size()) - 1;
            code += ' ';
        } else if (text.compare(i, 2, "/*") == 0) {
            i = std::min(text.find("*/", i + 2), text.size() - 2) + 1;
            code += ' ';
        } else {
            code += text[i];
        }
    }
    return code;
}

/// The data members of a struct body, in order: each declaration at the body's own level,
/// but for functions, types, aliases and static members.
std::vector<std::string> fieldsOfBody(const std::string& body)
{
    static const std::regex skipped(R"(^\s*(using|static|friend|typedef|enum|struct|class|template)\b)");
    static const std::regex trailingName(R"((\w+)\s*$)");
    std::vector<std::string> fields;
    std::string declaration;
    std::size_t cut = std::string::npos; // where an initialiser starts
    bool function = false;               // a parameter list at the body's level
    int depth = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (depth == 0 && c == ';') {
            const std::string head = declaration.substr(0, cut);
            std::smatch name;
            if (!std::regex_search(declaration, skipped) && !function && std::regex_search(head, name, trailingName))
                fields.push_back(name[1].str());
            declaration.clear();
            cut = std::string::npos;
            function = false;
            continue;
        }
        if (depth == 0 && cut == std::string::npos) {
            if (c == '=' || c == '{')
                cut = declaration.size();
            else if (c == '(')
                function = true;
        }
        if (c == '(' || c == '{' || c == '[' || c == '<')
            ++depth;
        else if (c == ')' || c == '}' || c == ']' || (c == '>' && (i == 0 || body[i - 1] != '-')))
            --depth;
        declaration += c;
    }
    return fields;
}

/// The fields of the struct `type` as declared under `root`; empty when no header declares it.
std::vector<std::string> fieldsOf(const std::string& type, const std::vector<std::string>& headers)
{
    const std::regex opening("\\bstruct\\s+" + type + "\\s*(final\\s*)?\\{");
    for (const std::string& header : headers) {
        std::smatch match;
        if (header.find(type) == std::string::npos || !std::regex_search(header, match, opening))
            continue;
        const std::size_t start = std::size_t(match.position(0) + match.length(0));
        int depth = 1;
        std::size_t end = start;
        for (; end < header.size() && depth > 0; ++end)
            depth += header[end] == '{' ? 1 : header[end] == '}' ? -1 : 0;
        return fieldsOfBody(header.substr(start, end - 1 - start));
    }
    return {};
}

/// Every header under app/, without its comments.
const std::vector<std::string>& applicationHeaders()
{
    static const std::vector<std::string> headers = [] {
        std::vector<std::string> all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(ZARV_APP_SOURCE_DIR)) {
            if (entry.is_regular_file() && entry.path().extension() == ".h")
                all.push_back(withoutComments(readFile(entry.path())));
        }
        return all;
    }();
    return headers;
}

using FeatureHooksTest = StartupFixture;

} // namespace

TEST_F(FeatureHooksTest, EveryHookTheProgramCallsIsFilledByTheFeatures)
{
    const StartupResult started = runTask(UnifiedServiceLocator::initialize());
    ASSERT_TRUE(started.ok()) << started.error().step.toStdString() << ": " << started.error().message.toStdString();
    ProviderScope session;
    FeatureRegistry::registerAll(session);

    const std::vector<HookTables::Listed> tables = HookTables::all();
    ASSERT_FALSE(tables.empty()) << "the program lists no hook table";
    std::set<std::string> entries;
    std::string unset;
    std::string filledButListed;
    for (const HookTables::Listed& table : tables) {
        const std::vector<bool> set = table.probe();
        const std::vector<std::string> fields =
            table.type.empty() ? std::vector<std::string>{""} : fieldsOf(table.type, applicationHeaders());
        ASSERT_EQ(fields.size(), set.size()) << table.name << ": the fields of " << table.type
                                             << " read from its header do not match the table";
        for (std::size_t i = 0; i < set.size(); ++i) {
            const std::string name = fields[i].empty() ? table.name : table.name + "." + fields[i];
            entries.insert(name);
            const bool allowed = mayStayEmpty().contains(name);
            if (!set[i] && !allowed)
                unset += "\n  " + name;
            if (set[i] && allowed)
                filledButListed += "\n  " + name;
        }
    }
    EXPECT_TRUE(unset.empty()) << "hooks that no registration fills:" << unset;
    EXPECT_TRUE(filledButListed.empty()) << "filled now, so their lines in mayStayEmpty() go:" << filledButListed;
    for (const auto& [name, reason] : mayStayEmpty())
        EXPECT_TRUE(entries.contains(name)) << name << " is no hook the program lists: its line in mayStayEmpty() goes";
}

TEST_F(FeatureHooksTest, EveryNamedRouteOfTheRouterHasItsScreen)
{
    const StartupResult started = runTask(UnifiedServiceLocator::initialize());
    ASSERT_TRUE(started.ok()) << started.error().step.toStdString() << ": " << started.error().message.toStdString();
    ProviderScope session;
    FeatureRegistry::registerAll(session);
    BaseRoot::registerShellRoute();
    for (const auto& [route, name] : ZarvRouter::map())
        EXPECT_TRUE(ZarvRouter::hasScreen(route)) << name.toStdString() << " leads to no screen";
}

// A table declared the plain way (its own static behind `XxxHooks& xxxHooks();`) would be
// invisible to the test above.
TEST(FeatureHooks, EveryHookTableIsMadeInTheHookForm)
{
    std::set<std::string> listed;
    for (const HookTables::Listed& table : HookTables::all())
        listed.insert(table.name);
    static const std::regex declaration(R"((\w+Hooks)\s*&\s*(\w+)\s*\(\s*\)\s*;)");
    std::string plain;
    for (const std::string& header : applicationHeaders()) {
        if (header.find("Hooks") == std::string::npos)
            continue;
        for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration); it != std::sregex_iterator();
             ++it) {
            const std::string accessor = (*it)[2].str() + "()";
            if (!listed.contains(accessor))
                plain += "\n  " + (*it)[1].str() + "& " + accessor;
        }
    }
    EXPECT_TRUE(plain.empty()) << "hook tables not made with ZARV_HOOK_TABLE:" << plain;
}

TEST(FeatureHooks, TheFieldsOfATableAreReadInOrder)
{
    const std::vector<std::string> headers{withoutComments(R"(
        struct Other { int x; };
        struct SampleHooks {
            /// A callback; its comment has a ; and a { in it.
            std::function<QWidget*(std::optional<Item> item, bool editable)> open{};
            std::function<std::optional<double>()> total;
            std::map<QString, std::function<void()>> lists{};
            std::function<void(int)> withDefault = [](int) -> void {};
            static SampleHooks& instance();
            void call() const;
            using Callback = std::function<void()>;
        };)")};
    EXPECT_EQ(fieldsOf("SampleHooks", headers), (std::vector<std::string>{"open", "total", "lists", "withDefault"}));
    EXPECT_TRUE(fieldsOf("Missing", headers).empty());
}
