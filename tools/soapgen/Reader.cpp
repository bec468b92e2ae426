// The read stage: the description language, line by line, into the model.

#include "Reader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>

namespace soapgen {

namespace {

// Tokenising helpers.

std::string trim(const std::string &s)
{
    // The text kept is the half-open range from a to b. On all-blank input a reaches b and the
    // result is empty.
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

bool startsWith(const std::string &s, const std::string &p)
{
    // compare shortens the range when s is shorter than p, so a short s gives false and not an
    // exception.
    return s.compare(0, p.size(), p) == 0;
}

// Splits on `sep` outside quotes and parentheses.
std::vector<std::string> splitTop(const std::string &s, char sep)
{
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    char quote = 0;
    // Quotes and parentheses stay in the pieces; only the separators are dropped. With ',' the
    // text a (b, c), d gives "a (b, c)" and "d".
    for (char c : s) {
        if (quote) {
            // Only the character that opened the quote closes it, so a double quote may stand
            // inside single quotes.
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == sep && depth == 0) {
            parts.push_back(trim(cur));
            cur.clear();
            continue;
        }
        cur += c;
    }
    // Blank text gives no parts, but once a separator was seen the last piece counts even when
    // empty: "a," gives "a" and "". Callers decide whether an empty part is an error.
    if (!trim(cur).empty() || !parts.empty())
        parts.push_back(trim(cur));
    return parts;
}

std::vector<std::string> words(const std::string &s)
{
    // Splits on white space alone; quotes have no effect here, which is why splitWordsQuoted
    // exists.
    std::istringstream in(s);
    std::vector<std::string> w;
    std::string x;
    while (in >> x)
        w.push_back(x);
    return w;
}

// A whole decimal number (flags); anything else is an error naming the text.
int number(const std::string &text)
{
    const std::string t = trim(text);
    size_t used = 0;
    int value = 0;
    try {
        // stoi stops at the first character it can't use and reports how many it took. For "12x"
        // used is 2 against a size of 3, so the text is rejected below. A sign is accepted, so
        // "-1" gives the same value as NoFlags.
        value = std::stoi(t, &used);
    } catch (const std::exception &) {
        // Reached when there are no digits or the value does not fit an int; zero makes the length
        // check fail, so both cases give the same message.
        used = 0;
    }
    if (t.empty() || used != t.size())
        throw Error("'" + t + "' is not a number");
    return value;
}

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} with hexadecimal digits.
bool isGuid(const std::string &s)
{
    // 32 digits, 4 dashes and 2 braces make 38 characters.
    if (s.size() != 38 || s.front() != '{' || s.back() != '}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        // Index 0 is the brace, so the first eight digits fill 1 to 8 and the first dash is at 9.
        // Groups of four digits then put the others at 14, 19 and 24.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

// The parser: one statement (a line with its continuations) at a time.

class Parser
{
public:
    explicit Parser(Model &model)
        : m(model)
    { }

    void parseFile(const std::string &path)
    {
        std::ifstream in(path);
        if (!in)
            throw Error("cannot read " + path);
        // Settings and open blocks start afresh for each file, so a default-flags or types line
        // has no effect on the next one. What was already stored in the model stays.
        file = path;
        group = path;
        defaultFlags = NoFlags;
        autoItems = false;
        typesNs.clear();
        service = nullptr;
        iface = nullptr;
        op = nullptr;
        std::string raw;
        line = 0;
        std::string text;
        while (std::getline(in, raw)) {
            ++line;
            // A line ending in ':', ';', ',', '=' or '+' continues on the next one;
            // blank and comment lines in between are passed over.
            const std::string piece = trim(stripComment(raw));
            if (piece.empty())
                continue;
            // A statement is reported at its first line, so the number is taken only when nothing
            // is pending from a continued line.
            if (text.empty())
                startLine = line;
            text += piece;
            if (std::string_view(":;,=+").find(text.back()) != std::string_view::npos) {
                // The space keeps the last word of this line apart from the first of the next. The
                // pending text is kept for the next pass.
                text += ' ';
                continue;
            }
            try {
                // Parsing throws without a position; the catch adds file and line in one place,
                // also for exceptions from the standard library.
                parseLine(text);
            } catch (const std::exception &e) {
                throw Error(where() + ": " + e.what());
            }
            text.clear();
        }
        if (!text.empty()) {
            // Here the error points to the last line read, where the file ended, not to the start
            // of the statement.
            startLine = line;
            throw Error(where() + ": the description ends inside a continued line");
        }
    }

private:
    // File and first line of the statement being read.
    std::string where() const { return file + ":" + std::to_string(startLine); }

    static std::string stripComment(const std::string &s)
    {
        // A '#' inside quotes is text: "a#b" # note keeps "a#b". The quote state covers a single
        // physical line.
        char quote = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (quote) {
                if (s[i] == quote)
                    quote = 0;
            } else if (s[i] == '"' || s[i] == '\'') {
                quote = s[i];
            } else if (s[i] == '#') {
                return s.substr(0, i);
            }
        }
        return s;
    }

    // "text" | 'text' | alias, joined with '+'.
    std::string expr(const std::string &s)
    {
        // Parts are joined without a space: with core standing for x, core + "/types" gives
        // x/types. An empty expression gives an empty string.
        std::string result;
        for (const std::string &part : splitTop(s, '+')) {
            if (part.size() >= 2 && (part[0] == '"' || part[0] == '\'') && part.back() == part[0]) {
                result += part.substr(1, part.size() - 2);
            } else {
                // Aliases are looked up while reading, so each must be defined before its use, in
                // this file or one read earlier into the same model.
                auto it = m.namespaces.find(part);
                if (it == m.namespaces.end())
                    throw Error("unknown namespace '" + part + "'");
                result += it->second;
            }
        }
        return result;
    }

    static std::string unquote(const std::string &s)
    {
        // The size check keeps a lone quote character from counting as both opening and closing
        // quote. Only the outer pair is removed; there are no escapes.
        if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0])
            return s.substr(1, s.size() - 2);
        throw Error("expected a quoted text: " + s);
    }

    // Leading keyword and the rest.
    static std::pair<std::string, std::string> head(const std::string &s)
    {
        // For a line with a keyword alone, sp ends at the size and the rest is empty.
        size_t sp = 0;
        while (sp < s.size() && !std::isspace(static_cast<unsigned char>(s[sp])))
            ++sp;
        return { s.substr(0, sp), trim(s.substr(sp)) };
    }

    void parseLine(const std::string &text)
    {
        if (startsWith(text, "- ")) {
            parseOperation(trim(text.substr(2)));
            return;
        }
        const auto [kw, rest] = head(text);
        // The keyword has two uses. With '=' it defines an alias and closes the current interface;
        // without '=' inside an interface it falls through to the later branch and sets that
        // interface's namespace.
        if (kw == "namespace" && (!iface || rest.find('=') != std::string::npos)) {
            iface = nullptr;
            op = nullptr;
            const size_t eq = rest.find('=');
            if (eq == std::string::npos)
                throw Error("namespace needs '= value'");
            const std::string alias = trim(rest.substr(0, eq));
            // The model is shared by the files read into it, so this also catches an alias defined
            // in another file.
            if (m.namespaces.count(alias))
                throw Error("namespace '" + alias + "' defined twice");
            m.namespaces[alias] = expr(trim(rest.substr(eq + 1)));
        } else if (kw == "group") {
            group = rest;
        } else if (kw == "default-flags") {
            defaultFlags = rest == "none" ? NoFlags : number(rest);
        } else if (kw == "auto-items") {
            if (rest != "on" && rest != "off")
                throw Error("auto-items on|off");
            autoItems = rest == "on";
        } else if (kw == "types") {
            if (!m.namespaces.count(rest))
                throw Error("unknown namespace '" + rest + "'");
            typesNs = rest;
            // Closing the service here means that scope, twins or interface lines after a types
            // line need a new module line first.
            service = nullptr;
            iface = nullptr;
            op = nullptr;
        } else if (kw == "class" || kw == "array" || kw == "enum" || kw == "alias") {
            parseType(kw, rest);
        } else if (kw == "module") {
            // A service; the messages name the statement as written.
            if (rest.empty() || words(rest).size() != 1)
                throw Error("module <Name>");
            for (const Service &other : m.services) {
                if (other.name == rest)
                    throw Error("module " + rest + " defined twice (first at " + other.where + ")");
            }
            // Growing the vector may move the services, so pointers into it must not be used
            // afterwards. service is taken again from the new last element, and iface and op are
            // cleared.
            m.services.push_back(Service {});
            service = &m.services.back();
            service->name = rest;
            service->where = where();
            iface = nullptr;
            op = nullptr;
            typesNs.clear();
        } else if (kw == "scope") {
            // Repeated scope lines add to the list and do not replace it.
            needService();
            for (const std::string &g : splitTop(rest, ','))
                service->scopes.push_back(g);
        } else if (kw == "twins") {
            needService();
            if (rest != "all" && rest != "none")
                throw Error("twins all|none");
            service->twinsAll = rest == "all";
        } else if (kw == "interface") {
            needService();
            const auto w = words(rest);
            if (w.size() != 2)
                throw Error("interface <Name> {<GUID>}");
            if (!isGuid(w[1]))
                throw Error("'" + w[1] + "' is not an interface identifier {XXXXXXXX-XXXX-...}");
            // Interface names need to be unique within a module only; another module may use the
            // same one.
            for (const Iface &other : service->ifaces) {
                if (other.name == w[0])
                    throw Error("interface " + w[0] + " declared twice in module " + service->name);
            }
            service->ifaces.push_back(Iface {});
            iface = &service->ifaces.back();
            iface->name = w[0];
            iface->guid = w[1];
            // Without this, a returninfo line before the new interface's first operation would
            // attach to the last operation of the previous one.
            op = nullptr;
        } else if (kw == "namespace") {
            // No check for an open interface is needed: without one, the first namespace branch
            // has already taken the line.
            iface->ns = expr(rest);
        } else if (kw == "encoding") {
            needIface();
            iface->encoding = expr(rest);
        } else if (kw == "action") {
            needIface();
            iface->action = expr(rest);
        } else if (kw == "style") {
            needIface();
            if (rest != "document" && rest != "rpc")
                throw Error("style document|rpc");
            iface->document = rest == "document";
        } else if (kw == "methodinfo") {
            needIface();
            if (rest != "none" && rest != "wcf" && rest != "custom")
                throw Error("methodinfo none|wcf|custom");
            iface->methodInfo = rest;
        } else if (kw == "returninfo" || kw == "paraminfo") {
            // These lines belong to the operation read last, so they must follow it directly or
            // after others of their kind or other interface settings.
            if (!op)
                throw Error(kw + " outside an operation");
            // The declaration is quoted and may contain spaces, which plain word splitting would
            // break up.
            const auto parts = splitWordsQuoted(rest);
            if (kw == "returninfo") {
                if (parts.size() != 2)
                    throw Error("returninfo <declaration> <flags>");
                // A second returninfo for the same operation replaces the first, while paraminfo
                // lines accumulate. The return entry has no name.
                op->hasReturnInfo = true;
                op->returnInfo = { "", unquote(parts[0]), number(parts[1]) };
            } else {
                if (parts.size() != 3)
                    throw Error("paraminfo <name> <declaration> <flags>");
                op->paramInfos.push_back({ parts[0], unquote(parts[1]), number(parts[2]) });
            }
        } else {
            throw Error("unknown line: " + text);
        }
    }

    static std::vector<std::string> splitWordsQuoted(const std::string &s)
    {
        std::vector<std::string> out;
        size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            if (i >= s.size())
                break;
            size_t j = i;
            if (s[i] == '"' || s[i] == '\'') {
                // Quotes matter only at the start of a piece. The search begins after the opening
                // quote and stops at the next one of the same kind.
                j = s.find(s[i], i + 1);
                if (j == std::string::npos)
                    throw Error("unterminated text");
                // Moves past the closing quote so that the piece keeps both quotes, which unquote
                // then requires.
                ++j;
            } else {
                while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])))
                    ++j;
            }
            out.push_back(s.substr(i, j - i));
            i = j;
        }
        return out;
    }

    void needService()
    {
        if (!service)
            throw Error("outside a module");
    }
    void needIface()
    {
        if (!iface)
            throw Error("outside an interface");
    }

    // Marks in parentheses after a property's type.
    static void applyMarks(const std::string &marks, Prop &p)
    {
        // Splitting at top level lets several marks share one pair of parentheses, as in (o, item
        // x).
        for (std::string mark : splitTop(marks, ',')) {
            mark = trim(mark);
            // The flag marks overwrite what default-flags gave the property, and the last one
            // wins. The mark r goes back to no flag word at all, whatever the default. An item
            // mark leaves the flags alone.
            if (mark == "o")
                p.flags = 1;
            else if (mark == "n")
                p.flags = 4;
            else if (mark == "r")
                p.flags = NoFlags;
            else if (mark == "ref")
                p.flags = 128;
            else if (startsWith(mark, "flags "))
                p.flags = number(mark.substr(6));
            else if (startsWith(mark, "item "))
                p.item = trim(mark.substr(5));
            else
                throw Error("unknown mark '" + mark + "'");
        }
    }

    void parseType(const std::string &kw, const std::string &rest)
    {
        if (typesNs.empty())
            throw Error("type outside a 'types' block");
        auto t = std::make_unique<TypeDecl>();
        t->nsAlias = typesNs;
        // The types line has checked that the alias exists, so this lookup does not insert an
        // empty entry.
        t->ns = m.namespaces[typesNs];
        t->group = group;
        t->where = where();
        t->autoItems = autoItems;
        // The position in the model's list is a unique, rising number across files; the layout
        // stage sorts by it.
        t->order = int(m.types.size());
        std::string headPart = rest, body;
        const size_t colon = rest.find(':');
        // Only class and enum have a body after a colon. For array and alias a colon stays part of
        // the words.
        if (kw != "array" && kw != "alias" && colon != std::string::npos) {
            headPart = trim(rest.substr(0, colon));
            body = trim(rest.substr(colon + 1));
        }
        const auto w = words(headPart);
        if (w.empty())
            throw Error("type without a name");
        t->name = w[0];
        if (kw == "class") {
            t->kind = TypeDecl::Class;
            for (size_t i = 1; i < w.size(); ++i) {
                // extends takes the following word as well, so i moves twice. As the last word it
                // has no base to take and ends in the error below. Only the base's text is stored;
                // the pointer stays null here.
                if (w[i] == "extends" && i + 1 < w.size())
                    t->baseText = w[++i];
                else if (w[i] == "anonymous")
                    t->anonymous = true;
                else
                    throw Error("unexpected '" + w[i] + "'");
            }
            // A line ending in ':' would continue into the next statement, so an empty class
            // either omits the colon or says "no properties" after it.
            if (!body.empty() && body != "no properties") {
                for (const std::string &ps : splitTop(body, ';')) {
                    if (ps.empty())
                        continue;
                    Prop p;
                    // Set before the marks are read, so that they can override it.
                    p.flags = defaultFlags;
                    const size_t paren = ps.find('(');
                    // Name and type are the two words before the first parenthesis. For Id int (o)
                    // (item x) they are Id and int, and the rest goes to the mark loop.
                    const auto pw = words(ps.substr(0, paren));
                    if (pw.size() != 2)
                        throw Error("property '" + ps + "' needs a name and a type");
                    p.name = pw[0];
                    p.type.text = pw[1];
                    for (const Prop &other : t->props) {
                        if (other.name == p.name)
                            throw Error("property " + p.name + " of " + t->name
                                        + " declared twice");
                    }
                    std::string marks = paren == std::string::npos ? "" : ps.substr(paren);
                    // Takes one group per pass. After trimming, the remainder must start with '('
                    // again, so stray text between or after groups is an error. A group ends at
                    // the first ')', so marks cannot nest.
                    while (!marks.empty()) {
                        const size_t close = marks.find(')');
                        if (marks[0] != '(' || close == std::string::npos)
                            throw Error("bad marks in '" + ps + "'");
                        applyMarks(marks.substr(1, close - 1), p);
                        marks = trim(marks.substr(close + 1));
                    }
                    t->props.push_back(std::move(p));
                }
            }
        } else if (kw == "array") {
            t->kind = TypeDecl::Array;
            if (w.size() != 3 || w[1] != "of")
                throw Error("array <Name> of <type>");
            // The item type is kept as text only, which allows it to be declared later.
            t->item.text = w[2];
        } else if (kw == "enum") {
            t->kind = TypeDecl::Enum;
            // With no body there are no parts, and the check after the loop reports it. "A,,B"
            // gives an empty middle part and fails inside the loop.
            for (const std::string &member : splitTop(body, ',')) {
                if (member.empty())
                    throw Error("enumeration " + t->name + " has an empty member");
                if (std::find(t->members.begin(), t->members.end(), member) != t->members.end())
                    throw Error("member " + member + " of " + t->name + " listed twice");
                t->members.push_back(member);
            }
            if (t->members.empty())
                throw Error("enumeration without members");
        } else {
            t->kind = TypeDecl::Alias;
            if (w.size() != 3 || w[1] != "of" || w[2] != "string")
                throw Error("alias <Name> of string");
        }
        // The vector owns the types through unique_ptr, so a TypeDecl keeps its address when the
        // vector grows and other types can point to it.
        m.types.push_back(std::move(t));
    }

    TypeRef typeRef(const std::string &text) { return TypeRef { text, "", nullptr }; }

    void parseOperation(const std::string &text)
    {
        needIface();
        Op o;
        o.where = where();
        // The first '(' and the last ')' enclose the list, because parameters may have marks in
        // parentheses: in Get(Id int (n)) -> int the last one closes the list.
        const size_t open = text.find('(');
        const size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            throw Error("operation needs a parameter list");
        o.name = trim(text.substr(0, open));
        if (o.name.empty() || words(o.name).size() != 1)
            throw Error("operation needs one name");
        for (const Op &other : iface->ops) {
            if (other.name == o.name)
                throw Error("operation " + o.name + " declared twice in " + iface->name);
        }
        // An empty list gives no parts, so an operation without parameters is valid. Commas inside
        // a mark's parentheses do not split.
        for (const std::string &ps : splitTop(text.substr(open + 1, close - open - 1), ',')) {
            if (ps.empty())
                continue;
            Param p;
            std::string s = ps;
            std::string marks;
            // Marks are cut off first, so that the word count below sees only direction, name and
            // type.
            if (const size_t paren = s.find('('); paren != std::string::npos) {
                marks = s.substr(paren);
                s = s.substr(0, paren);
            }
            auto w = words(s);
            // Without a direction word the parameter keeps the default "In". Removing the word
            // leaves exactly name and type to check.
            if (!w.empty() && (w[0] == "in/out" || w[0] == "out")) {
                p.direction = w[0] == "out" ? "Out" : "InOut";
                w.erase(w.begin());
            }
            if (w.size() != 2)
                throw Error("parameter '" + ps + "' needs a name and a type");
            p.name = w[0];
            p.type = typeRef(w[1]);
            for (size_t at = marks.find('('); at != std::string::npos; at = marks.find('(', at)) {
                const size_t end = marks.find(')', at);
                if (end == std::string::npos)
                    throw Error("unclosed mark in '" + ps + "'");
                const std::string mark = trim(marks.substr(at + 1, end - at - 1));
                // The next search starts at this closing parenthesis, so each pass moves forward
                // and the loop ends.
                at = end;
                if (mark == "n")
                    p.nillable = true;
                else if (mark == "unqualified")
                    p.unqualified = true;
                else
                    throw Error("unknown parameter mark '" + mark + "'");
            }
            o.params.push_back(std::move(p));
        }
        std::string after = trim(text.substr(close + 1));
        if (!after.empty()) {
            if (!startsWith(after, "->"))
                throw Error("expected '-> <result type>'");
            auto w = words(after.substr(2));
            // The word element is always read as the marker, so "-> element" alone leaves no type
            // and is an error.
            if (!w.empty() && w[0] == "element") {
                o.resultElement = true;
                w.erase(w.begin());
            }
            if (w.size() != 1)
                throw Error("bad result type");
            o.hasResult = true;
            o.result = typeRef(w[0]);
        }
        iface->ops.push_back(std::move(o));
        // Taken after the push, since growing the vector may move the operations. It stays the
        // target of returninfo and paraminfo until another operation or block replaces it.
        op = &iface->ops.back();
    }

    Model &m;
    std::string file;
    // The physical line just read; startLine is where the current statement began, and errors use
    // that one.
    int line = 0;
    int startLine = 0;
    std::string group;
    int defaultFlags = NoFlags;
    bool autoItems = false;
    // Empty means that no types block is open, and type statements are then refused.
    std::string typesNs;
    // These three point to the last elements of vectors inside the model, and null means none is
    // open. Whenever one of those vectors grows, the pointer into it must be taken again and the
    // inner ones cleared.
    Service *service = nullptr;
    Iface *iface = nullptr;
    Op *op = nullptr;
};

} // namespace

std::vector<std::string> splitList(const std::string &text)
{
    // Gives callers outside the parser the same list rules: parts are trimmed, and commas in
    // quotes or parentheses do not split.
    return splitTop(text, ',');
}

void readDescription(Model &model, const std::string &path)
{
    // The parser writes straight into the model, so after an error the statements read before it
    // remain there.
    Parser(model).parseFile(path);
}

} // namespace soapgen
