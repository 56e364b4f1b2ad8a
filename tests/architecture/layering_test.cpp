// The include rules of the layers: a file includes only files of its own layer or of the
// layers below it; the shell and the features, side by side at the top, never include each
// other; and a feature includes of another feature only that feature's public header,
// features/<name>/<name>_feature.h.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Placement {
    int rank = 0;
    std::string target; ///< zarv_kit, feature_home, …
};

using LayerMap = std::map<std::string, Placement>;

/// One file and the project headers it includes ("core/storage/box.h", …).
struct Source {
    std::string path;
    std::vector<std::pair<int, std::string>> includes; ///< line number, included path
};

bool isFeature(const Placement& placement)
{
    return placement.target.rfind("feature_", 0) == 0;
}

std::string publicHeaderOf(const std::string& featureTarget)
{
    const std::string name = featureTarget.substr(std::string("feature_").size());
    return "features/" + name + "/" + name + "_feature.h";
}

/// Every broken rule, one line each; empty when the sources keep the layering.
std::vector<std::string> violations(const LayerMap& layers, const std::vector<Source>& sources)
{
    std::vector<std::string> found;
    for (const Source& source : sources) {
        const auto own = layers.find(source.path);
        if (own == layers.end()) {
            found.push_back(source.path + " belongs to no layer (list it in its folder's CMakeLists.txt)");
            continue;
        }
        for (const auto& [line, included] : source.includes) {
            const auto target = layers.find(included);
            if (target == layers.end())
                continue; // a header outside the layers is reported as its own file
            const std::string where = source.path + ":" + std::to_string(line) + " includes " + included;
            if (target->second.rank > own->second.rank) {
                found.push_back(where + ": " + own->second.target + " may not use the higher " + target->second.target);
            } else if (target->second.rank == own->second.rank && own->second.target != target->second.target) {
                // Side by side: the shell and the features never include each other, and a
                // feature reaches another only through that feature's public header.
                if (!isFeature(own->second) || !isFeature(target->second))
                    found.push_back(where + ": " + own->second.target + " and " + target->second.target
                                    + " stand side by side and may not include each other");
                else if (included != publicHeaderOf(target->second.target))
                    found.push_back(where + ": another feature is reached only through "
                                    + publicHeaderOf(target->second.target));
            }
        }
    }
    return found;
}

LayerMap readLayerMap(const std::string& file)
{
    LayerMap layers;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Placement placement;
        std::string path;
        if (fields >> placement.rank >> placement.target >> path)
            layers[path] = placement;
    }
    return layers;
}

std::vector<Source> readSources(const std::filesystem::path& root)
{
    static const std::regex include(R"(^\s*#\s*include\s+"([^"]+)\")");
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
            if (std::regex_search(line, match, include) && std::filesystem::exists(root / match[1].str()))
                source.includes.emplace_back(number, match[1].str());
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

TEST(Layering, TheApplicationKeepsItsLayers)
{
    const LayerMap layers = readLayerMap(ZARV_LAYER_MAP);
    ASSERT_GT(layers.size(), 100u) << "the layer map " << ZARV_LAYER_MAP << " is missing or short";
    const std::vector<Source> sources = readSources(ZARV_APP_SOURCE_DIR);
    ASSERT_FALSE(sources.empty());
    std::string report;
    for (const std::string& violation : violations(layers, sources))
        report += "\n  " + violation;
    EXPECT_TRUE(report.empty()) << "broken layering:" << report;
}

TEST(Layering, TheRulesCatchWhatTheyMust)
{
    const LayerMap layers{
        {"core/utilities/clock.h", {0, "zarv_utilities"}},
        {"core/storage/box.h", {1, "zarv_foundation"}},
        {"shared/ui/kit_text.h", {3, "zarv_kit"}},
        {"features/home/home_feature.h", {4, "feature_home"}},
        {"features/home/presentation/home_pages.h", {4, "feature_home"}},
        {"features/others/presentation/others.cpp", {4, "feature_others"}},
        {"core/components/base_root.h", {4, "zarv_shell"}},
        {"core/entry/app_entry.cpp", {4, "zarv_shell"}},
    };
    struct Case {
        const char* name;
        std::string file;
        std::string included;
        bool allowed;
    };
    const Case cases[] = {
        {"a layer below", "shared/ui/kit_text.h", "core/storage/box.h", true},
        {"the shell from the kit", "shared/ui/kit_text.h", "core/components/base_root.h", false},
        {"the kit from the utilities", "core/utilities/clock.h", "shared/ui/kit_text.h", false},
        {"another feature's public header", "features/others/presentation/others.cpp", "features/home/home_feature.h", true},
        {"another feature's internals", "features/others/presentation/others.cpp",
         "features/home/presentation/home_pages.h", false},
        {"its own feature's internals", "features/home/home_feature.h", "features/home/presentation/home_pages.h", true},
        {"a file of no layer", "shared/ui/unlisted.cpp", "core/storage/box.h", false},
        {"a feature from the shell", "core/entry/app_entry.cpp", "features/home/home_feature.h", false},
        {"the shell from a feature", "features/others/presentation/others.cpp", "core/components/base_root.h", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Source> sources{{c.file, {{1, c.included}}}};
        EXPECT_EQ(violations(layers, sources).empty(), c.allowed);
    }
}

} // namespace
