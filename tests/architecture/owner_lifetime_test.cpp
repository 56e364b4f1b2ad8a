// The rule for code that can resume after its owner is gone (foundation/notifiers/lifetime.h):
// a member coroutine that reads its owner after a `co_await`, and a coroutine lambda in a member
// function that reads the owner it captured, take a guard of the owner before that wait (an
// `Alive` of `this` or of its Lifetime, a QPointer to `this`) and test it after the wait before
// the owner is read, or hold a strong reference to the owner (`shared_from_this()`,
// `weak_from_this().lock()`) that keeps it alive meanwhile. This holds for every class: a
// notifier, a widget, a service and a plain class alike.
//
// The test reads the sources as text, with their comments left out: the classes, their bases
// and member functions from the declarations, the member functions from the .cpp files (a body
// opens with a `{` alone on its line). A wait counts when what can run after it reads the owner
// (a member `m_…`, `this`, a call of one of the class's own non-static member functions, or of
// a local lambda that reads the owner) before a guard is tested; what follows an unconditional
// return, and the else and catch branches of the blocks it leaves, cannot run after it. A
// lambda's guard may be taken in the function around it. Where a finding is wrong, the wait is
// to be guarded anyway: a guard costs a line.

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

constexpr std::size_t npos = std::string::npos;

/// `text` with its comments blanked out, its lines kept.
std::string withoutComments(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "/*") == 0) {
            const std::size_t close = text.find("*/", i + 2);
            const std::size_t stop = close == npos ? text.size() : close + 2;
            out.append(std::size_t(std::count(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(stop), '\n')), '\n');
            i = stop - 1;
        } else if (text.compare(i, 2, "//") == 0 && (i == 0 || (text[i - 1] != ':' && text[i - 1] != '"'))) {
            const std::size_t eol = text.find('\n', i);
            if (eol == npos)
                break;
            i = eol - 1;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return withoutComments(text.str());
}

/// The index of the bracket that closes the `{` or `(` at `open`, or npos.
std::size_t closingOf(const std::string& text, std::size_t open)
{
    const char opening = text[open];
    const char closing = opening == '(' ? ')' : '}';
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == opening)
            ++depth;
        else if (text[i] == closing && --depth == 0)
            return i;
    }
    return npos;
}

/// The end of the block whose `{` is at `open` (the index of its `}`), or npos.
std::size_t blockEnd(const std::string& text, std::size_t open)
{
    return closingOf(text, open);
}

/// The index past the `)` that closes the `(` at `open`, or the end of `text`.
std::size_t parenEnd(const std::string& text, std::size_t open)
{
    const std::size_t close = closingOf(text, open);
    return close == npos ? text.size() : close + 1;
}

/// What the declarations say of a class: its member functions that can read an object.
struct ClassInfo {
    std::set<std::string> members;
};

class Sources {
public:
    explicit Sources(const fs::path& root)
    {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp")
                continue;
            std::string text = readFile(entry.path());
            readDeclarations(text);
            if (ext == ".cpp")
                m_sources.emplace_back(fs::relative(entry.path(), root).generic_string(), std::move(text));
        }
        static const std::set<std::string> keywords{"if", "for", "while", "switch", "return", "catch", "sizeof",
                                                    "alignof", "decltype", "co_return", "co_await", "throw",
                                                    "static_assert", "noexcept", "requires", "typeid", "defined"};
        for (auto& [name, info] : m_classes) {
            for (const std::string& word : keywords)
                info.members.erase(word);
            for (const std::string& function : m_statics[name])
                info.members.erase(function);
        }
    }

    const std::vector<std::pair<std::string, std::string>>& sources() const { return m_sources; }

    const ClassInfo* find(const std::string& name) const
    {
        const auto it = m_classes.find(name);
        return it == m_classes.end() ? nullptr : &it->second;
    }
    bool isStatic(const std::string& name, const std::string& function) const
    {
        const auto it = m_statics.find(name);
        return it != m_statics.end() && it->second.contains(function);
    }

private:
    void readDeclarations(const std::string& text)
    {
        static const std::regex declaration(R"((?:^|\n)(?:class|struct)\s+(?:\[\[\w+\]\]\s+)?(\w+)(?:\s+final)?\s*(?::(?!:)[^;{]+)?\{)");
        static const std::regex memberFunction(R"(\b([a-z]\w*)\s*\([^;{]*\)\s*(?:const\s*)?(?:override\s*)?(?:noexcept\s*)?[;{])");
        static const std::regex staticFunction(R"(static\s+[^;{()]*?\b(\w+)\s*\()");
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
            const std::string name = (*it)[1].str();
            ClassInfo& info = m_classes[name];
            const std::size_t open = std::size_t(it->position(0) + it->length(0) - 1);
            const std::size_t close = blockEnd(text, open);
            if (close == npos)
                continue;
            const std::string body = text.substr(open, close - open);
            for (std::sregex_iterator m(body.begin(), body.end(), memberFunction); m != end; ++m)
                info.members.insert((*m)[1].str());
            for (std::sregex_iterator m(body.begin(), body.end(), staticFunction); m != end; ++m)
                m_statics[name].insert((*m)[1].str());
        }
    }

    std::map<std::string, ClassInfo> m_classes;
    std::map<std::string, std::set<std::string>> m_statics;
    std::vector<std::pair<std::string, std::string>> m_sources;
};

/// A lambda in a body: where it starts, its `{` and `}`, and its capture list.
struct Lambda {
    std::size_t start;
    std::size_t open;
    std::size_t close;
    std::string captures;
};

/// The lambdas of `body` that are not inside another, and `body` with their bodies left out.
std::pair<std::vector<Lambda>, std::string> splitLambdas(const std::string& body)
{
    static const std::regex lambda(R"(\[([^\[\]]*)\]\s*(\([^()]*(\([^()]*\)[^()]*)*\))?\s*(mutable\s*)?(->\s*[^{;]+?)?\s*\{)");
    std::vector<Lambda> found;
    std::string flat;
    std::size_t from = 0;
    std::smatch match;
    while (std::regex_search(body.begin() + std::ptrdiff_t(from), body.end(), match, lambda)) {
        const std::size_t start = from + std::size_t(match.position(0));
        const std::size_t open = start + std::size_t(match.length(0)) - 1;
        const std::size_t close = blockEnd(body, open);
        flat += body.substr(from, start - from) + "[]{}";
        if (close == npos)
            return {found, flat};
        found.push_back({start, open, close, match[1].str()});
        from = close + 1;
    }
    return {found, flat + body.substr(from)};
}

/// The guards taken in `text`: the names to be tested after a wait, and whether a strong
/// reference keeps the owner alive.
struct Guards {
    std::vector<std::string> names;
    bool keepsAlive = false;
};

Guards guardsIn(const std::string& text)
{
    static const std::regex guard(
        R"(\bAlive\s+(\w+)\s*[({]|QPointer<[\w:]+>\s+(\w+)\s*[({]\s*this\b|(\w+)\s*=\s*QPointer<[\w:]+>\s*\(\s*this\s*\)|shared_from_this\(\)|weak_from_this\(\)\.lock\(\))");
    Guards out;
    for (std::sregex_iterator it(text.begin(), text.end(), guard), end; it != end; ++it) {
        bool named = false;
        for (int group = 1; group <= 3 && !named; ++group) {
            if ((*it)[group].matched) {
                out.names.push_back((*it)[group].str());
                named = true;
            }
        }
        out.keepsAlive = out.keepsAlive || !named;
    }
    return out;
}

/// The guards taken in `text`, each with where it is taken.
std::vector<std::pair<std::size_t, Guards>> guardsTaken(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (const char* word : {"Alive", "QPointer<", "shared_from_this", "weak_from_this"}) {
        for (std::size_t at = text.find(word); at != npos; at = text.find(word, at + 1))
            starts.push_back(at);
    }
    std::sort(starts.begin(), starts.end());
    std::vector<std::pair<std::size_t, Guards>> taken;
    for (const std::size_t at : starts) {
        const std::size_t boundary = text.find_last_of(";{}[(,", at);
        const std::size_t from = boundary == npos ? 0 : boundary + 1;
        const std::size_t stop = text.find_first_of(";]", at);
        taken.emplace_back(at, guardsIn(text.substr(from, stop == npos ? npos : stop + 1 - from)));
    }
    return taken;
}

/// `guards` with those of `taken` that are taken before `before`.
Guards withGuardsBefore(Guards guards, const std::vector<std::pair<std::size_t, Guards>>& taken, std::size_t before)
{
    for (const auto& [at, found] : taken) {
        if (at >= before)
            break;
        guards.names.insert(guards.names.end(), found.names.begin(), found.names.end());
        guards.keepsAlive = guards.keepsAlive || found.keepsAlive;
    }
    return guards;
}

/// Where `text` first reads the owner (a member, `this`, or a call of one of `members`), or npos.
std::size_t firstOwnerRead(const std::string& text, const std::set<std::string>& members)
{
    static const std::regex memberOrThis(R"(\bm_\w+|\bthis\b)");
    static const std::regex call(R"((^|[^\w.>:])([a-z]\w*)\s*\()");
    std::size_t first = npos;
    std::smatch found;
    if (std::regex_search(text, found, memberOrThis))
        first = std::size_t(found.position(0));
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
        if (members.contains((*it)[2].str())) {
            first = std::min(first, std::size_t(it->position(2)));
            break;
        }
    }
    return first;
}

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

/// Where `name` is first mentioned in `text` as a word of its own, or npos.
std::size_t mentionOf(const std::string& text, const std::string& name)
{
    for (std::size_t at = text.find(name); at != npos; at = text.find(name, at + 1)) {
        if ((at == 0 || !isWordChar(text[at - 1])) && (at + name.size() >= text.size() || !isWordChar(text[at + name.size()])))
            return at;
    }
    return npos;
}

bool startsWithWord(const std::string& text, std::size_t at, const char* word)
{
    const std::size_t length = std::char_traits<char>::length(word);
    return text.compare(at, length, word) == 0 && (at + length >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[at + length])) || text[at + length] == '_'));
}

std::size_t skipSpace(const std::string& text, std::size_t at)
{
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

/// The index past the else branches (braced or not, an else-if chain) that start at `at`.
std::size_t pastElse(const std::string& body, std::size_t at)
{
    for (;;) {
        const std::size_t word = skipSpace(body, at);
        if (!startsWithWord(body, word, "else"))
            return at;
        std::size_t next = skipSpace(body, word + 4);
        if (startsWithWord(body, next, "if")) {
            const std::size_t paren = body.find('(', next);
            next = skipSpace(body, paren == npos ? body.size() : parenEnd(body, paren));
        }
        if (next < body.size() && body[next] == '{') {
            const std::size_t close = blockEnd(body, next);
            at = close == npos ? body.size() : close + 1;
        } else {
            const std::size_t semicolon = body.find(';', next);
            at = semicolon == npos ? body.size() : semicolon + 1;
        }
    }
}

/// What can run after the index `from` of `body`: the text that follows, without the else and
/// catch branches of the blocks it leaves, up to and with the first unconditional return.
std::string following(const std::string& body, std::size_t from)
{
    std::string out;
    int depth = 0;
    std::size_t at = pastElse(body, from);
    std::size_t kept = at;
    while (at < body.size()) {
        const char c = body[at];
        const bool wordStart = at == 0 || !(std::isalnum(static_cast<unsigned char>(body[at - 1])) || body[at - 1] == '_');
        if (depth == 0 && wordStart
            && (startsWithWord(body, at, "co_return") || startsWithWord(body, at, "return") || startsWithWord(body, at, "throw"))) {
            std::size_t before = at;
            while (before > kept && std::isspace(static_cast<unsigned char>(body[before - 1])))
                --before;
            if (before == kept || body[before - 1] == ';' || body[before - 1] == '{' || body[before - 1] == '}') {
                const std::size_t semicolon = body.find(';', at);
                return out + body.substr(kept, (semicolon == npos ? body.size() : semicolon + 1) - kept);
            }
        }
        if (c == ';' && depth == 0) {
            const std::size_t past = pastElse(body, at + 1);
            if (past != at + 1) {
                out += body.substr(kept, at + 1 - kept);
                at = kept = past;
                continue;
            }
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth > 0) {
                --depth;
            } else {
                out += body.substr(kept, at + 1 - kept);
                std::size_t next = at + 1;
                for (;;) {
                    next = pastElse(body, next);
                    const std::size_t word = skipSpace(body, next);
                    if (!startsWithWord(body, word, "catch"))
                        break;
                    const std::size_t paren = body.find('(', word);
                    const std::size_t open = paren == npos ? npos : body.find('{', parenEnd(body, paren));
                    const std::size_t close = open == npos ? npos : blockEnd(body, open);
                    if (close == npos)
                        return out;
                    next = close + 1;
                }
                at = kept = next;
                continue;
            }
        }
        ++at;
    }
    return out + body.substr(kept);
}

/// Whether a wait in `body` (the body of a member coroutine or of a coroutine lambda, its own
/// lambdas left out) is followed by a read of the owner before a guard is tested. `outer` are
/// the guards taken around a lambda, `testers` the local lambdas that test a guard.
bool readsOwnerUnguarded(const std::string& body, const std::set<std::string>& members, const Guards& outer,
                         const std::vector<std::string>& testers)
{
    static const std::regex returnStatement(R"(\b(co_)?return\b)");
    static const std::regex intoAMember(R"((\bm_\w+|\bthis->\w+)(\.\w+)*\s*[-+*/|&]?=\s*$)");
    if (outer.keepsAlive)
        return false;
    const std::vector<std::pair<std::size_t, Guards>> taken = guardsTaken(body);
    for (std::size_t at = body.find("co_await"); at != npos; at = body.find("co_await", at + 1)) {
        Guards guards = withGuardsBefore(outer, taken, at);
        if (guards.keepsAlive)
            return false;
        const std::size_t statement = body.find_last_of(";{}", at);
        const std::size_t statementStart = statement == npos ? 0 : statement + 1;
        const std::string before = body.substr(statementStart, at - statementStart);
        if (std::regex_search(before, returnStatement))
            continue; // the wait's value is returned: nothing of the owner is read after it
        if (std::regex_search(before, intoAMember))
            return true; // the wait's value goes into the owner
        const std::size_t semicolon = body.find(';', at);
        if (semicolon == npos)
            continue;
        const std::string rest = following(body, semicolon + 1);
        // Where a guard is first tested after the wait (in the wait's own statement: at once).
        std::size_t tested = npos;
        if (!guards.names.empty()) {
            guards.names.insert(guards.names.end(), testers.begin(), testers.end());
            const std::string statementAfter = body.substr(at, semicolon - at);
            for (const std::string& name : guards.names) {
                if (mentionOf(statementAfter, name) != npos)
                    tested = 0;
                tested = std::min(tested, mentionOf(rest, name));
            }
        }
        if (firstOwnerRead(tested == npos ? rest : rest.substr(0, tested), members) != npos)
            return true;
    }
    return false;
}

bool capturesOwner(const std::string& captures)
{
    static const std::regex owner(R"(\bthis\b|^\s*[&=]\s*(,|$))");
    return std::regex_search(captures, owner);
}

/// The name a lambda is stored under (`const auto name = [...`), or "".
std::string lambdaName(const std::string& text, std::size_t start)
{
    static const std::regex named(R"((\w+)\s*=\s*$)");
    std::smatch found;
    const std::string before = text.substr(start > 200 ? start - 200 : 0, std::min<std::size_t>(start, 200));
    return std::regex_search(before, found, named) ? found[1].str() : std::string();
}

/// One member function's body: its lambdas are looked into with the guards taken around them.
class FunctionCheck {
public:
    FunctionCheck(const std::string& body, std::set<std::string> members) : m_members(std::move(members))
    {
        auto [lambdas, flat] = splitLambdas(body);
        collectLocal(body, lambdas, Guards{});
        m_flat = std::move(flat);
        m_body = body;
        m_lambdas = std::move(lambdas);
    }

    bool coroutineReadsOwnerUnguarded() const
    {
        return m_flat.find("co_await") != npos && readsOwnerUnguarded(m_flat, m_members, Guards{}, m_testers);
    }

    /// The offsets in the body of the coroutine lambdas that read their captured owner
    /// after a wait without a guard.
    std::vector<std::size_t> unguardedLambdas() const
    {
        std::vector<std::size_t> found;
        lambdasIn(m_body, m_lambdas, Guards{}, 0, found);
        return found;
    }

private:
    /// The local lambdas that read the owner count as reads of it when called, and those
    /// that test a guard as its test.
    void collectLocal(const std::string& text, const std::vector<Lambda>& lambdas, const Guards& outer)
    {
        const auto taken = guardsTaken(text);
        for (const Lambda& lambda : lambdas) {
            Guards around = guardsAround(taken, lambda, outer);
            const std::string body = text.substr(lambda.open + 1, lambda.close - lambda.open - 1);
            const std::string name = lambdaName(text, lambda.start);
            if (!name.empty()) {
                if (capturesOwner(lambda.captures) && firstOwnerRead(body, m_members) != npos)
                    m_members.insert(name);
                for (const std::string& guard : around.names) {
                    if (mentionOf(body, guard) != npos) {
                        m_testers.push_back(name);
                        break;
                    }
                }
            }
            collectLocal(body, splitLambdas(body).first, around);
        }
    }

    static Guards guardsAround(const std::vector<std::pair<std::size_t, Guards>>& taken, const Lambda& lambda,
                               const Guards& outer)
    {
        Guards around = withGuardsBefore(outer, taken, lambda.start);
        const Guards captured = guardsIn(lambda.captures);
        around.names.insert(around.names.end(), captured.names.begin(), captured.names.end());
        around.keepsAlive = around.keepsAlive || captured.keepsAlive;
        return around;
    }

    void lambdasIn(const std::string& text, const std::vector<Lambda>& lambdas, const Guards& outer, std::size_t offset,
                   std::vector<std::size_t>& found) const
    {
        const auto taken = guardsTaken(text);
        for (const Lambda& lambda : lambdas) {
            const Guards around = guardsAround(taken, lambda, outer);
            const std::string body = text.substr(lambda.open + 1, lambda.close - lambda.open - 1);
            auto [inner, flat] = splitLambdas(body);
            if (capturesOwner(lambda.captures) && flat.find("co_await") != npos
                && readsOwnerUnguarded(flat, m_members, around, m_testers))
                found.push_back(offset + lambda.open);
            lambdasIn(body, inner, around, offset + lambda.open + 1, found);
        }
    }

    std::set<std::string> m_members;
    std::vector<std::string> m_testers;
    std::string m_body;
    std::string m_flat;
    std::vector<Lambda> m_lambdas;
};

/// A finding: "Class::function" or "Class::function lambda", and where it is.
struct Finding {
    std::string key;
    std::string place;
};

/// Every member coroutine, and coroutine lambda in a member function, that reads its owner after
/// a wait without a guard tested first.
std::vector<Finding> unguardedCoroutines(const Sources& sources)
{
    static const std::regex definition(R"((\w+)::(~?\w+)\s*\()");
    std::vector<Finding> findings;
    for (const auto& file : sources.sources()) {
        const std::string& path = file.first;
        const std::string& text = file.second;
        const auto lineOf = [&text](std::size_t at) {
            return std::to_string(1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
        };
        std::size_t from = 0;
        for (std::size_t open = text.find("\n{\n", from); open != npos; open = text.find("\n{\n", from)) {
            ++open;
            const std::size_t close = blockEnd(text, open);
            if (close == npos)
                break;
            from = close;
            // The definition's head: the lines since the end of what came before.
            std::size_t headStart = 0;
            for (const char* boundary : {"\n}", ";\n", "{\n"}) {
                const std::size_t found = text.rfind(boundary, open - 2);
                if (found != npos)
                    headStart = std::max(headStart, found + 2);
            }
            const std::string head = text.substr(headStart, open - headStart);
            std::smatch name;
            if (!std::regex_search(head, name, definition))
                continue;
            const std::string owner = name[1].str();
            const std::string function = name[2].str();
            const ClassInfo* info = sources.find(owner);
            if (!info || sources.isStatic(owner, function))
                continue;
            const std::string key = owner + "::" + function;
            const FunctionCheck check(text.substr(open + 1, close - open - 1), info->members);
            if (head.find("QCoro::Task<") != npos && check.coroutineReadsOwnerUnguarded())
                findings.push_back({key, path + ":" + lineOf(headStart + std::size_t(name.position(0)))});
            for (const std::size_t lambda : check.unguardedLambdas())
                findings.push_back({key + " lambda", path + ":" + lineOf(open + 1 + lambda)});
        }
    }
    return findings;
}

/// Coroutines found unguarded when the check was widened to every class and to lambdas, not
/// yet guarded: plain classes without a Lifetime. A new finding is not added here but guarded;
/// one guarded since is taken off.
const std::set<std::string> kNotYetGuarded = {
    "AppInitialization::AppInitialization",
    "AppointmentRepositoryImpl::applyDiscount",
    "AppointmentRepositoryImpl::createInvoiceForOrder",
    "AppointmentRepositoryImpl::getAppointmentById",
    "BankTransferPayment::bankTransfer",
    "CardPayment::card",
    "CardPayment::cardVoid",
    "CardPayment::charge",
    "CardPayment::recordConfirmedCharge",
    "CardPayment::resolveLostReply",
    "CardPayment::resumeChargesInProgress",
    "ContractConfirmService::submitContract",
    "CoreService::deleteCustomer",
    "GoConnection::processTransaction",
    "GoConnection::processVoid",
    "HttpService::accessToken",
    "HttpService::refreshToken",
    "HttpService::renewToken",
    "HttpService::tokenHeader",
    "HttpService::uploadFile",
    "HttpService::userHeader",
    "InvoicePayment::awaitQr",
    "InvoicePayment::card",
    "InvoicePayment::cash",
    "InvoicePayment::collectPassOrder",
    "InvoicePayment::collectQpay",
    "InvoicePayment::collectTerminalMpm",
    "InvoicePayment::completeRegistered",
    "InvoicePayment::finalizeInvoicePayment",
    "InvoicePayment::invoiceStep",
    "InvoicePayment::keepBeforeTheTerminal",
    "InvoicePayment::registerAgain",
    "InvoicePayment::registerPayment",
    "InvoicePayment::settleUnconfirmedCharge",
    "KeptQrOrderCheck::check",
    "KeptQrOrderCheck::settle",
    "LoanInstrumentService::collectPassCpm",
    "MpmPayment::mpm",
    "MpmPayment::mpmInquiry",
    "MpmPayment::mpmOrder",
    "MpmPayment::orderCancelled",
    "OdooGeoMemory::ensureStatesForCountry",
    "OdooGeoMemory::loadCountries",
    "OdooGeoMemory::runCountryLoad",
    "PaymentProcessor::autoSelectMethod",
    "PaymentProcessor::process",
    "PaymentService::pinPadMpm lambda",
    "ProductRefresh::refreshProductsFromBackend",
    "ProductRefresh::run",
    "ProductService::init",
    "ProductService::loadPublicCategories",
    "QirTransactionBase::makeKeptCharge",
    "QirTransactionBase::makeSetBankTransaction",
    "QirTransactionBase::makeTransaction",
    "QpayPayment::cancelled",
    "QpayPayment::create",
    "QpayPayment::qpay",
    "QpayPayment::qpayInquiry",
    "SaleService::updateQuantityDirect",
    "SettingsDownload::reconcileShift",
    "SettingsDownload::startShiftAndMark",
    "SettingsDownload::work",
    "StorageService::init",
    "SyncKeyStore::finish",
    "SyncKeyStore::storeRead",
    "SyncKeyStore::storeStock",
    "TableEditModel::save",
    "TemplateService::printLabelFrom",
    "TemplateService::refreshProductsUI",
    "TerminalSaleUpload::syncTransaction",
    "TransactionSyncProcessor::sendToZarv",
    "TransactionSyncProcessor::syncTransaction",
    "WindowsInitialization::initBinding",
};

TEST(OwnerLifetime, EveryMemberCoroutineThatReadsItsOwnerAfterAWaitGuardsItFirst)
{
    const Sources sources{fs::path(ZARV_APP_SOURCE_DIR)};
    ASSERT_GT(sources.sources().size(), 100u) << "the application's sources were not found";
    std::string listed;
    std::set<std::string> stillFound;
    for (const Finding& finding : unguardedCoroutines(sources)) {
        if (kNotYetGuarded.contains(finding.key))
            stillFound.insert(finding.key);
        else
            listed += "\n  " + finding.key + " " + finding.place;
    }
    EXPECT_TRUE(listed.empty()) << "coroutines that read their owner after a wait without a guard (take `const Alive "
                                   "alive(this);` or of a `Lifetime m_lifetime;` member before the first co_await and "
                                   "return after each wait when `!alive`):"
                                << listed;
    std::string guarded;
    for (const std::string& key : kNotYetGuarded) {
        if (!stillFound.contains(key))
            guarded += "\n  " + key;
    }
    EXPECT_TRUE(guarded.empty()) << "guarded now or gone: take them off kNotYetGuarded:" << guarded;
}

TEST(OwnerLifetime, TheCheckFindsUnguardedCoroutinesOfEveryClassAndInLambdasAndAcceptsTheGuardedForms)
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
    QCoro::Task<> checksOnlyTheFirst();
    QCoro::Task<> branches(bool cached);
    QCoro::Task<> pages();
    static QCoro::Task<> open(DialogService& dialogs);
private:
    void apply(int value);
    static QString caption();
    int m_value = 0;
};
class ProbeScreen : public QWidget {
public:
    QCoro::Task<> refresh();
    QCoro::Task<> watched();
    void start();
    void startGuarded();
};
class ProbeHelper {
public:
    QCoro::Task<> run();
    QCoro::Task<> guardedRun();
private:
    Lifetime m_lifetime;
};
)");
    const std::string source = R"(
QCoro::Task<> ProbeNotifier::load()
{
    const int value = co_await fetch(); // a comment: co_await m_value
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
    if (m_value)
        co_return co_await fetchFlag();
    co_return co_await fetchFlag();
}

QCoro::Task<> ProbeNotifier::open(DialogService& dialogs)
{
    co_await dialogs.show();
    dialogs.close();
}

QCoro::Task<> ProbeNotifier::checksOnlyTheFirst()
{
    const Alive alive(this);
    co_await fetch();
    if (!alive)
        co_return;
    co_await fetch();
    m_value = 2;
}

QCoro::Task<> ProbeNotifier::branches(bool cached)
{
    const Alive alive(this);
    if (cached)
        co_await fetch();
    else
        apply(1);
    if (!alive)
        co_return;
    try {
        co_await fetch();
        co_return;
    } catch (...) {
        apply(caption().size());
    }
    m_value = 3;
}

QCoro::Task<> ProbeNotifier::pages()
{
    const Alive alive(this);
    const auto ask = [&] { return m_http->next(); };
    const auto take = [&]() -> QCoro::Task<bool> {
        co_await fetch();
        ask();
        co_return true;
    };
    co_await take();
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

void ProbeScreen::start()
{
    startDetached([this]() -> QCoro::Task<> {
        co_await sleepFor(1s);
        m_label->clear();
    }());
}

void ProbeScreen::startGuarded()
{
    startDetached([self = QPointer<ProbeScreen>(this)]() -> QCoro::Task<> {
        co_await sleepFor(1s);
        if (self)
            self->update();
    }());
}

QCoro::Task<> ProbeHelper::run()
{
    co_await sleepFor(1s);
    m_count = 1;
}

QCoro::Task<> ProbeHelper::guardedRun()
{
    const Alive alive(m_lifetime);
    co_await sleepFor(1s);
    if (alive)
        m_count = 1;
}
)";
    write("probe.cpp", source);
    std::vector<std::string> found;
    for (const Finding& finding : unguardedCoroutines(Sources(root)))
        found.push_back(finding.key + " " + finding.place);
    EXPECT_EQ(found, (std::vector<std::string>{
                         "ProbeNotifier::load probe.cpp:2",
                         "ProbeNotifier::checksOnlyTheFirst probe.cpp:30",
                         "ProbeNotifier::pages lambda probe.cpp:62",
                         "ProbeScreen::refresh probe.cpp:70",
                         "ProbeScreen::start lambda probe.cpp:86",
                         "ProbeHelper::run probe.cpp:101",
                     }));
    fs::remove_all(root);
}

} // namespace
