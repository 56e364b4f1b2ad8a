// The rule for code that can resume after its owner is gone (foundation/notifiers/lifetime.h):
// a member coroutine of a notifier or of a QObject (a widget, a dialog, a service) that reads
// its owner after a `co_await` takes a guard of it before that wait: an `Alive` of `this`
// (or of its Lifetime), a QPointer to `this`, or a strong reference to itself
// (`shared_from_this()`, `weak_from_this().lock()`) that keeps it alive meanwhile.
//
// The test reads the sources as text: the classes and their bases from the headers, the
// member coroutines from the .cpp files. A wait counts when what follows it reads the owner
// (a member `m_…`, `this`, or a call of one of the class's own member functions) and it is
// not the operand of a return; waits inside lambdas are left to the lambda's own guard.
// Where a finding is wrong, the function's first wait is to be guarded anyway: a guard costs
// a line.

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

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The end of the block whose `{` is at `open` (the index of its `}`), or npos.
std::size_t blockEnd(const std::string& text, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return i;
    }
    return std::string::npos;
}

/// What the headers say of a class: its bases, its member functions and its static ones.
struct ClassInfo {
    std::string bases;
    std::set<std::string> members;
    std::set<std::string> statics;
};

class Sources {
public:
    explicit Sources(const fs::path& root)
    {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            const std::string ext = entry.path().extension().string();
            if (ext == ".h")
                readHeader(readFile(entry.path()));
            else if (ext == ".cpp")
                m_sources.emplace_back(fs::relative(entry.path(), root).generic_string(), readFile(entry.path()));
        }
    }

    const std::vector<std::pair<std::string, std::string>>& sources() const { return m_sources; }

    const ClassInfo* find(const std::string& name) const
    {
        const auto it = m_classes.find(name);
        return it == m_classes.end() ? nullptr : &it->second;
    }

    /// "notifier" or "qobject" for a class whose owner can go while its coroutines wait
    /// (through its own bases or those of the project classes it derives from), else "".
    std::string ownerKind(const std::string& name) const
    {
        static const std::regex notifierBase(R"(\b(Derived)?Notifier<)");
        static const std::regex qtBase(R"(\bQ[A-Z]\w*\b)");
        static const std::regex projectName(R"(\b[A-Z]\w*\b)");
        std::set<std::string> seen;
        std::vector<std::string> todo{name};
        while (!todo.empty()) {
            const std::string current = todo.back();
            todo.pop_back();
            if (!seen.insert(current).second)
                continue;
            const ClassInfo* info = find(current);
            if (!info)
                continue;
            if (std::regex_search(info->bases, notifierBase))
                return "notifier";
            if (std::regex_search(info->bases, qtBase))
                return "qobject";
            for (std::sregex_iterator it(info->bases.begin(), info->bases.end(), projectName), end; it != end; ++it)
                todo.push_back(it->str());
        }
        return {};
    }

private:
    void readHeader(const std::string& text)
    {
        static const std::regex declaration(R"((?:^|\n)(?:class|struct)\s+(?:\[\[\w+\]\]\s+)?(\w+)(?:\s+final)?\s*:\s*([^;{]+)\{)");
        static const std::regex memberFunction(R"(\b([a-z]\w*)\s*\([^;{]*\)\s*(?:const\s*)?(?:override\s*)?(?:noexcept\s*)?[;{])");
        static const std::regex staticFunction(R"(static\s+[^;{()]*?\b(\w+)\s*\()");
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
            ClassInfo& info = m_classes[(*it)[1].str()];
            info.bases = (*it)[2].str();
            const std::size_t open = std::size_t(it->position(0) + it->length(0) - 1);
            const std::size_t close = blockEnd(text, open);
            if (close == std::string::npos)
                continue;
            const std::string body = text.substr(open, close - open);
            for (std::sregex_iterator m(body.begin(), body.end(), memberFunction); m != end; ++m)
                info.members.insert((*m)[1].str());
            for (std::sregex_iterator m(body.begin(), body.end(), staticFunction); m != end; ++m)
                info.statics.insert((*m)[1].str());
        }
    }

    std::map<std::string, ClassInfo> m_classes;
    std::vector<std::pair<std::string, std::string>> m_sources;
};

/// `body` with the bodies of its lambdas left out.
std::string withoutLambdas(const std::string& body)
{
    static const std::regex lambda(R"(\[[^\[\]]*\]\s*(\([^()]*(\([^()]*\)[^()]*)*\))?\s*(mutable\s*)?(->\s*[^{;]+?)?\s*\{)");
    std::string out;
    std::size_t from = 0;
    std::smatch found;
    while (std::regex_search(body.begin() + std::ptrdiff_t(from), body.end(), found, lambda)) {
        const std::size_t start = from + std::size_t(found.position(0));
        const std::size_t open = start + std::size_t(found.length(0)) - 1;
        const std::size_t close = blockEnd(body, open);
        out += body.substr(from, start - from) + "[]{}";
        if (close == std::string::npos)
            return out;
        from = close + 1;
    }
    return out + body.substr(from);
}

/// Whether `text` reads the owner: a member, `this`, or a call of one of `members`.
bool readsOwner(const std::string& text, const std::set<std::string>& members)
{
    static const std::regex memberOrThis(R"(\bm_\w+|\bthis\b)");
    if (std::regex_search(text, memberOrThis))
        return true;
    static const std::regex call(R"((^|[^\w.>:])([a-z]\w*)\s*\()");
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
        if (members.contains((*it)[2].str()))
            return true;
    }
    return false;
}

/// "Class::function file:line" of every member coroutine of an owner that reads it after a
/// wait without a guard taken before that wait.
std::vector<std::string> unguardedCoroutines(const Sources& sources)
{
    static const std::regex definition(R"((?:^|\n)QCoro::Task<[^\n]*?>\s+((?:\w+::)*\w+)::(\w+)\s*\()");
    static const std::regex guard(
        R"(\bAlive\s+\w+\s*\(|QPointer<[\w:]+>\s+\w+\s*[({]\s*this\b|QPointer<[\w:]+>\s*\(\s*this\s*\)|shared_from_this\(\)|weak_from_this\(\)\.lock\(\))");
    static const std::regex returnStatement(R"(^\s*(co_)?return\b)");
    static const std::regex trivialReturn(R"(^\s*co_return\b[^;]*;)");
    static const std::regex returnReadingOwner(R"(^\s*co_return\b[^;]*(\bm_\w+|\bthis\b))");
    std::vector<std::string> findings;
    for (const auto& [path, text] : sources.sources()) {
        for (std::sregex_iterator it(text.begin(), text.end(), definition), end; it != end; ++it) {
            std::string owner = (*it)[1].str();
            owner = owner.substr(owner.rfind(':') == std::string::npos ? 0 : owner.rfind(':') + 1);
            const std::string function = (*it)[2].str();
            const ClassInfo* info = sources.find(owner);
            if (!info || info->statics.contains(function) || sources.ownerKind(owner).empty())
                continue;
            const std::size_t open = text.find('{', std::size_t(it->position(0) + it->length(0)));
            const std::size_t close = open == std::string::npos ? open : blockEnd(text, open);
            if (close == std::string::npos)
                continue;
            const std::string body = withoutLambdas(text.substr(open + 1, close - open - 1));
            std::smatch guarded;
            const bool hasGuard = std::regex_search(body, guarded, guard);
            const std::size_t guardAt = hasGuard ? std::size_t(guarded.position(0)) : std::string::npos;
            for (std::size_t at = body.find("co_await"); at != std::string::npos; at = body.find("co_await", at + 1)) {
                if (at > guardAt)
                    break;
                const std::size_t statement = body.find_last_of(";{}", at);
                const std::string before = body.substr(statement == std::string::npos ? 0 : statement + 1,
                                                       at - (statement == std::string::npos ? 0 : statement + 1));
                if (std::regex_search(before, returnStatement))
                    continue; // the wait's value is returned: nothing of the owner is read after it
                const std::size_t semicolon = body.find(';', at);
                const std::string rest = semicolon == std::string::npos ? std::string() : body.substr(semicolon + 1);
                if (std::regex_search(rest, trivialReturn, std::regex_constants::match_continuous)
                    && !std::regex_search(rest, returnReadingOwner, std::regex_constants::match_continuous))
                    continue;
                if (readsOwner(rest, info->members)) {
                    const auto line = 1 + std::count(text.begin(), text.begin() + it->position(0) + 1, '\n');
                    findings.push_back(owner + "::" + function + " " + path + ":" + std::to_string(line));
                    break;
                }
            }
        }
    }
    return findings;
}

TEST(OwnerLifetime, EveryMemberCoroutineThatReadsItsOwnerAfterAWaitGuardsItFirst)
{
    const Sources sources{fs::path(ZARV_APP_SOURCE_DIR)};
    ASSERT_GT(sources.sources().size(), 100u) << "the application's sources were not found";
    std::string listed;
    for (const std::string& finding : unguardedCoroutines(sources))
        listed += "\n  " + finding;
    EXPECT_TRUE(listed.empty()) << "member coroutines that read their owner after a wait without a guard (take "
                                   "`const Alive alive(this);` before the first co_await and return after each wait "
                                   "when `!alive`):"
                                << listed;
}

TEST(OwnerLifetime, TheCheckFindsAnUnguardedNotifierAndWidgetAndAcceptsTheGuardedForms)
{
    const fs::path root = fs::temp_directory_path() / "zarv_owner_lifetime_probe";
    fs::remove_all(root);
    fs::create_directories(root);
    const auto write = [&](const char* name, const std::string& text) { std::ofstream(root / name) << text; };
    write("probe.h", R"(
class ProbeNotifier : public Notifier<ProbeState> {
public:
    QCoro::Task<> load();
    QCoro::Task<> guarded();
    QCoro::Task<bool> forwards();
    static QCoro::Task<> open(DialogService& dialogs);
private:
    void apply(int value);
    int m_value = 0;
};
class ProbeScreen : public QWidget {
public:
    QCoro::Task<> refresh();
    QCoro::Task<> watched();
};
class ProbeHelper {
public:
    QCoro::Task<> run();
};
)");
    const std::string source = R"(
QCoro::Task<> ProbeNotifier::load()
{
    const int value = co_await fetch();
    apply(value);
}

QCoro::Task<> ProbeNotifier::guarded()
{
    const Alive alive(this);
    const int value = co_await fetch();
    if (!alive)
        co_return;
    m_value = value;
}

QCoro::Task<bool> ProbeNotifier::forwards()
{
    co_return co_await fetchFlag();
}

QCoro::Task<> ProbeNotifier::open(DialogService& dialogs)
{
    co_await dialogs.show();
    dialogs.close();
}

QCoro::Task<> ProbeScreen::refresh()
{
    co_await sleepFor(1s);
    m_label->setText(QString());
}

QCoro::Task<> ProbeScreen::watched()
{
    QPointer<ProbeScreen> self(this);
    co_await sleepFor(1s);
    if (self)
        update();
}

QCoro::Task<> ProbeHelper::run()
{
    co_await sleepFor(1s);
    m_count = 1;
}
)";
    write("probe.cpp", source);
    const std::vector<std::string> found = unguardedCoroutines(Sources(root));
    EXPECT_EQ(found, (std::vector<std::string>{"ProbeNotifier::load probe.cpp:2", "ProbeScreen::refresh probe.cpp:28"}));
    fs::remove_all(root);
}

} // namespace
