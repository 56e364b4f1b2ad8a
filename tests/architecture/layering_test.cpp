// The include rules of the layers. A file's layer is its first folder under app/:
// utilities, foundation, backend, kit, then the features and the shell side by side at the
// top. A file includes only files of its own layer or of the layers below it; the shell and
// the features never include each other; and a feature includes of another feature only that
// feature's public header, features/<name>/<name>_feature.h. Every include form counts: "…"
// (beside the file or from app/), <…> and relative paths through "../".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/// Where a file stands: its rank and the unit that owns it ("kit", "feature sale", "shell").
struct Placement {
    int rank = 0;
    std::string unit;
    std::string feature; ///< the feature's name, for files under features/
};

/// One file and the project headers it includes ("foundation/store/box.h", …).
struct Source {
    std::string path;
    std::vector<std::pair<int, std::string>> includes; ///< line number, included path
};

/// The placement of `path` (relative to app/), or none when it lies outside the layers.
std::optional<Placement> placementOf(const std::string& path)
{
    static const std::vector<std::string> ranked{"utilities", "foundation", "backend", "kit"};
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const std::string top = path.substr(0, slash);
    for (std::size_t rank = 0; rank < ranked.size(); ++rank) {
        if (top == ranked[rank])
            return Placement{int(rank), top, {}};
    }
    const int highest = int(ranked.size());
    if (top == "shell")
        return Placement{highest, "shell", {}};
    if (top == "features") {
        const std::size_t next = path.find('/', slash + 1);
        if (next == std::string::npos)
            return std::nullopt;
        const std::string name = path.substr(slash + 1, next - slash - 1);
        return Placement{highest, "feature " + name, name};
    }
    return std::nullopt;
}

std::string publicHeaderOf(const std::string& feature)
{
    return "features/" + feature + "/" + feature + "_feature.h";
}

/// Every broken rule, one line each; empty when the sources keep the layering.
std::vector<std::string> violations(const std::vector<Source>& sources)
{
    std::vector<std::string> found;
    for (const Source& source : sources) {
        const std::optional<Placement> own = placementOf(source.path);
        if (!own) {
            found.push_back(source.path + " lies outside the layers (app/utilities, foundation, backend, kit, "
                                          "features/<name> or shell)");
            continue;
        }
        for (const auto& [line, included] : source.includes) {
            const std::optional<Placement> target = placementOf(included);
            if (!target)
                continue; // a header outside the layers is reported as its own file
            const std::string where = source.path + ":" + std::to_string(line) + " includes " + included;
            if (target->rank > own->rank) {
                found.push_back(where + ": " + own->unit + " may not use the higher " + target->unit);
            } else if (target->rank == own->rank && own->unit != target->unit) {
                // Side by side: the shell and the features never include each other, and a
                // feature reaches another only through that feature's public header.
                if (own->feature.empty() || target->feature.empty())
                    found.push_back(where + ": " + own->unit + " and " + target->unit
                                    + " stand side by side and may not include each other");
                else if (included != publicHeaderOf(target->feature))
                    found.push_back(where + ": another feature is reached only through " + publicHeaderOf(target->feature));
            }
        }
    }
    return found;
}

/// The project header that `spelled` names when `file` (relative to `root`) includes it, as
/// the compiler finds it: a quoted include first beside the including file, then, like an
/// angle-bracket one, under `root` (the application's include folder). None for a header
/// outside the application (Qt, the standard library, a generated file).
std::optional<std::string> resolveInclude(const std::filesystem::path& root, const std::string& file,
                                          const std::string& spelled, bool quoted)
{
    namespace fs = std::filesystem;
    const auto inApplication = [&root](const fs::path& candidate) -> std::optional<std::string> {
        const fs::path relative = candidate.lexically_normal().lexically_relative(root.lexically_normal());
        if (relative.empty() || *relative.begin() == ".." || !fs::is_regular_file(candidate))
            return std::nullopt;
        return relative.generic_string();
    };
    if (quoted) {
        if (auto beside = inApplication((root / file).parent_path() / spelled))
            return beside;
    }
    return inApplication(root / spelled);
}

std::vector<Source> readSources(const std::filesystem::path& root)
{
    // Both forms, "…" and <…>: an angle-bracket include of a project header is resolved too.
    static const std::regex include(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
    std::vector<Source> sources;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        Source source{std::filesystem::relative(entry.path(), root).generic_string(), {}};
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, include))
                continue;
            if (auto resolved = resolveInclude(root, source.path, match[2].str(), match[1].str() == "\""))
                source.includes.emplace_back(number, *resolved);
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

TEST(Layering, TheApplicationKeepsItsLayers)
{
    const std::vector<Source> sources = readSources(ZARV_APP_SOURCE_DIR);
    ASSERT_GT(sources.size(), 100u) << "no sources under " << ZARV_APP_SOURCE_DIR;
    std::string report;
    for (const std::string& violation : violations(sources))
        report += "\n  " + violation;
    EXPECT_TRUE(report.empty()) << "broken layering:" << report;
}

TEST(Layering, EachFolderUnderTheApplicationIsOneLayer)
{
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(ZARV_APP_SOURCE_DIR)) {
        if (entry.is_directory())
            folders.push_back(entry.path().filename().string());
    }
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"backend", "features", "foundation", "kit", "shell", "utilities"}));
}

TEST(Layering, TheRulesCatchWhatTheyMust)
{
    struct Case {
        const char* name;
        std::string file;
        std::string included;
        bool allowed;
    };
    const Case cases[] = {
        {"a layer below", "kit/basics/kit_text.h", "foundation/store/box.h", true},
        {"its own layer", "backend/network/http_service.h", "backend/settings/constants.h", true},
        {"the kit from the backend", "backend/network/http_service.cpp", "kit/overlay/toast_service.h", false},
        {"the shell from the kit", "kit/basics/kit_text.h", "shell/root/base_root.h", false},
        {"the kit from the utilities", "utilities/clock.h", "kit/basics/kit_text.h", false},
        {"the backend from the foundation", "foundation/records/record.h", "backend/state/user_notifier.h", false},
        {"another feature's public header", "features/others/presentation/others.cpp", "features/home/home_feature.h", true},
        {"another feature's internals", "features/others/presentation/others.cpp",
         "features/home/presentation/home_pages.h", false},
        {"its own feature's internals", "features/home/home_feature.h", "features/home/presentation/home_pages.h", true},
        {"a file outside the layers", "core/unlisted.cpp", "foundation/store/box.h", false},
        {"a feature from the shell", "shell/entry/app_entry.cpp", "features/home/home_feature.h", false},
        {"the shell from a feature", "features/others/presentation/others.cpp", "shell/root/base_root.h", false},
        {"the kit from a feature", "features/others/presentation/others.cpp", "kit/basics/kit_text.h", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Source> sources{{c.file, {{1, c.included}}}};
        EXPECT_EQ(violations(sources).empty(), c.allowed);
    }
}

/// A small application tree in a temporary folder, removed afterwards.
class SourceTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "layering-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    void write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories((m_root / path).parent_path());
        std::ofstream(m_root / path) << text;
    }
    std::vector<std::string> violationsInTree() { return violations(readSources(m_root)); }

    std::filesystem::path m_root;
};

TEST_F(SourceTree, EveryIncludeFormOfAProjectHeaderIsRead)
{
    write("features/sale/domain/sale_service.h", "#pragma once\n");
    write("kit/controls/same_folder.h", "#pragma once\n");
    write("kit/controls/own.h", "#pragma once\n");
    struct Case {
        const char* name;
        std::string line;
        std::string reported; ///< the resolved header named in the report, empty when allowed
    };
    const Case cases[] = {
        {"quoted from the application's root", "#include \"features/sale/domain/sale_service.h\"",
         "features/sale/domain/sale_service.h"},
        {"angle brackets", "#include <features/sale/domain/sale_service.h>", "features/sale/domain/sale_service.h"},
        {"a relative path", "#include \"../../features/sale/domain/sale_service.h\"",
         "features/sale/domain/sale_service.h"},
        {"a relative path through another folder", "  #  include \"../controls/../../features/sale/domain/sale_service.h\"",
         "features/sale/domain/sale_service.h"},
        {"beside the file", "#include \"same_folder.h\"", ""},
        {"a header outside the application", "#include <vector>", ""},
        {"angle brackets never look beside the file", "#include <same_folder.h>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("kit/controls/own.h", "#pragma once\n" + c.line + "\n");
        const std::vector<std::string> found = violationsInTree();
        if (c.reported.empty()) {
            EXPECT_TRUE(found.empty()) << found.front();
        } else {
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found.front(), "kit/controls/own.h:2 includes " + c.reported + ": kit may not use the higher feature sale");
        }
    }
}

} // namespace
