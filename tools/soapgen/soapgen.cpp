// soapgen: turns the service description files into registration tables.
//
//   soapgen --out <dir> [--modules <Module>,...] [--wrappers] <file>...
//
// For every module of the descriptions it writes <dir>/<Module>.gen.cpp (the
// constant type, interface and registration tables and the module's
// register/unregister functions) and one <dir>/ServiceModules.h declaring
// them. The tables are plain data read by the SOAP runtime, so even large
// contracts compile quickly. With --modules, the descriptions must define
// exactly the modules listed (the files the build compiles). With --wrappers
// it also writes typed C++ wrappers: <dir>/<Module>.wrappers.h (a class per
// contract class and per interface, in korva::services::<Module>::api),
// <dir>/<Module>.wrappers.cpp (includes it, so the build checks it) and
// <dir>/TypedWrappers.h (what they share).
//
// Exit status: 0 done, 1 a description is wrong (the message names the file
// and the first line of the statement) or a file cannot be read or written,
// 2 bad arguments.
//
// Description language (line based, '#' starts a comment; a line ending in
// ':', ';', ',', '=' or '+' continues on the next):
//
//   namespace <alias> = <expr>          expr: "text" | <alias> | expr + expr
//   group <name>                        type group of the following blocks
//   default-flags <n>|none              flags of a property without a mark
//   auto-items on|off                   array properties register their item name
//   types <alias>                       the following types lie in that namespace
//     class <Name> [extends <Base>] [anonymous] [: <prop>; <prop>; ...]
//         <prop> = <name> <type> [(<mark>, ...)]...
//         marks: o (1), n (4), r (no flag word), ref (128), flags <n>, item <Name>
//     array <Name> of <type>
//     enum <Name>: <Member>, <Member>, ...
//     alias <Name> of string
//   module <Name>
//     scope <group>[, <group>...]       where operation types are looked up
//     twins all|none                    element twin class for every class
//     interface <Name> {<GUID>}
//       namespace <expr>
//       encoding <expr>                 WSDL encoding; "" for none
//       action <expr>                   default SOAP action pattern
//       style document|rpc
//       methodinfo none|wcf|custom
//       - <Op>(<param>, ...) [-> [element] <type>]
//           <param> = [in/out|out] <name> <type> [(n)] [(unqualified)]
//         returninfo <declaration> <flags>          (custom method information)
//         paraminfo <name> <declaration> <flags>
//
// A type written bare is found in the namespace of the line that names it,
// else it must be unique in the group (in the module's scope for operations);
// "<alias>:<Name>" names a type of another namespace.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "wrappers.h"

namespace {

struct Error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

constexpr int NoFlags = -1;

// ------------------------------------------------------------------ model

struct TypeDecl;

struct TypeRef
{
    std::string text; // as written
    std::string builtin; // XML Schema name when built in
    TypeDecl *decl = nullptr; // otherwise
};

struct Prop
{
    std::string name;
    TypeRef type;
    int flags = NoFlags;
    std::string item; // explicit item name
};

struct TypeDecl
{
    enum Kind { Class, Array, Enum, Alias } kind = Class;
    std::string name;
    std::string nsAlias;
    std::string ns;
    std::string group;
    std::string where;
    bool anonymous = false;
    bool autoItems = false;
    int order = 0;
    // class
    std::string baseText;
    TypeDecl *base = nullptr;
    std::vector<Prop> props;
    // array
    TypeRef item;
    // enum
    std::vector<std::string> members;
};

struct Param
{
    std::string name;
    TypeRef type;
    std::string direction = "In";
    bool nillable = false;
    bool unqualified = false;
};

struct CustomInfo
{
    std::string name;
    std::string declaration;
    int flags = 0;
};

struct Op
{
    std::string name;
    std::vector<Param> params;
    bool hasResult = false;
    bool resultElement = false;
    TypeRef result;
    bool hasReturnInfo = false;
    CustomInfo returnInfo;
    std::vector<CustomInfo> paramInfos;
    std::string where;
};

struct Iface
{
    std::string name;
    std::string guid;
    std::string ns;
    std::string encoding;
    std::string action;
    bool document = false;
    std::string methodInfo = "none";
    std::vector<Op> ops;
};

struct Module
{
    std::string name;
    std::vector<std::string> scopes;
    bool twinsAll = false;
    std::vector<Iface> ifaces;
    std::string where;
};

struct Model
{
    std::map<std::string, std::string> namespaces;
    std::vector<std::unique_ptr<TypeDecl>> types;
    std::vector<Module> modules;
};

const std::set<std::string> &builtins()
{
    static const std::set<std::string> b
        = { "string",  "int",     "long",     "short",   "unsignedByte", "double",
            "boolean", "decimal", "dateTime", "anyType", "schema" };
    return b;
}

// ------------------------------------------------------------------ lexing helpers

std::string trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

bool startsWith(const std::string &s, const std::string &p)
{
    return s.compare(0, p.size(), p) == 0;
}

// Splits on `sep` outside quotes and parentheses.
std::vector<std::string> splitTop(const std::string &s, char sep)
{
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    char quote = 0;
    for (char c : s) {
        if (quote) {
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
    if (!trim(cur).empty() || !parts.empty())
        parts.push_back(trim(cur));
    return parts;
}

std::vector<std::string> words(const std::string &s)
{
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
        value = std::stoi(t, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (t.empty() || used != t.size())
        throw Error("'" + t + "' is not a number");
    return value;
}

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} with hexadecimal digits.
bool isGuid(const std::string &s)
{
    if (s.size() != 38 || s.front() != '{' || s.back() != '}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ parser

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
        file = path;
        group = path;
        defaultFlags = NoFlags;
        autoItems = false;
        typesNs.clear();
        module = nullptr;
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
            if (text.empty())
                startLine = line;
            text += piece;
            if (std::string_view(":;,=+").find(text.back()) != std::string_view::npos) {
                text += ' ';
                continue;
            }
            try {
                parseLine(text);
            } catch (const std::exception &e) {
                throw Error(where() + ": " + e.what());
            }
            text.clear();
        }
        if (!text.empty()) {
            startLine = line;
            throw Error(where() + ": the description ends inside a continued line");
        }
    }

private:
    // File and first line of the statement being read.
    std::string where() const { return file + ":" + std::to_string(startLine); }

    static std::string stripComment(const std::string &s)
    {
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
        std::string result;
        for (const std::string &part : splitTop(s, '+')) {
            if (part.size() >= 2 && (part[0] == '"' || part[0] == '\'') && part.back() == part[0]) {
                result += part.substr(1, part.size() - 2);
            } else {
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
        if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0])
            return s.substr(1, s.size() - 2);
        throw Error("expected a quoted text: " + s);
    }

    // Leading keyword and the rest.
    static std::pair<std::string, std::string> head(const std::string &s)
    {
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
        if (kw == "namespace" && (!iface || rest.find('=') != std::string::npos)) {
            iface = nullptr;
            op = nullptr;
            const size_t eq = rest.find('=');
            if (eq == std::string::npos)
                throw Error("namespace needs '= value'");
            const std::string alias = trim(rest.substr(0, eq));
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
            module = nullptr;
            iface = nullptr;
            op = nullptr;
        } else if (kw == "class" || kw == "array" || kw == "enum" || kw == "alias") {
            parseType(kw, rest);
        } else if (kw == "module") {
            if (rest.empty() || words(rest).size() != 1)
                throw Error("module <Name>");
            for (const Module &other : m.modules) {
                if (other.name == rest)
                    throw Error("module " + rest + " defined twice (first at " + other.where + ")");
            }
            m.modules.push_back(Module {});
            module = &m.modules.back();
            module->name = rest;
            module->where = where();
            iface = nullptr;
            op = nullptr;
            typesNs.clear();
        } else if (kw == "scope") {
            needModule();
            for (const std::string &g : splitTop(rest, ','))
                module->scopes.push_back(g);
        } else if (kw == "twins") {
            needModule();
            if (rest != "all" && rest != "none")
                throw Error("twins all|none");
            module->twinsAll = rest == "all";
        } else if (kw == "interface") {
            needModule();
            const auto w = words(rest);
            if (w.size() != 2)
                throw Error("interface <Name> {<GUID>}");
            if (!isGuid(w[1]))
                throw Error("'" + w[1] + "' is not an interface identifier {XXXXXXXX-XXXX-...}");
            for (const Iface &other : module->ifaces) {
                if (other.name == w[0])
                    throw Error("interface " + w[0] + " declared twice in module " + module->name);
            }
            module->ifaces.push_back(Iface {});
            iface = &module->ifaces.back();
            iface->name = w[0];
            iface->guid = w[1];
            op = nullptr;
        } else if (kw == "namespace") {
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
            if (!op)
                throw Error(kw + " outside an operation");
            const auto parts = splitWordsQuoted(rest);
            if (kw == "returninfo") {
                if (parts.size() != 2)
                    throw Error("returninfo <declaration> <flags>");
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
                j = s.find(s[i], i + 1);
                if (j == std::string::npos)
                    throw Error("unterminated text");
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

    void needModule()
    {
        if (!module)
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
        for (std::string mark : splitTop(marks, ',')) {
            mark = trim(mark);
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
        t->ns = m.namespaces[typesNs];
        t->group = group;
        t->where = where();
        t->autoItems = autoItems;
        t->order = int(m.types.size());
        std::string headPart = rest, body;
        const size_t colon = rest.find(':');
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
                if (w[i] == "extends" && i + 1 < w.size())
                    t->baseText = w[++i];
                else if (w[i] == "anonymous")
                    t->anonymous = true;
                else
                    throw Error("unexpected '" + w[i] + "'");
            }
            if (!body.empty() && body != "no properties") {
                for (const std::string &ps : splitTop(body, ';')) {
                    if (ps.empty())
                        continue;
                    Prop p;
                    p.flags = defaultFlags;
                    const size_t paren = ps.find('(');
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
            t->item.text = w[2];
        } else if (kw == "enum") {
            t->kind = TypeDecl::Enum;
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
        m.types.push_back(std::move(t));
    }

    TypeRef typeRef(const std::string &text) { return TypeRef { text, "", nullptr }; }

    void parseOperation(const std::string &text)
    {
        needIface();
        Op o;
        o.where = where();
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
        for (const std::string &ps : splitTop(text.substr(open + 1, close - open - 1), ',')) {
            if (ps.empty())
                continue;
            Param p;
            std::string s = ps;
            std::string marks;
            if (const size_t paren = s.find('('); paren != std::string::npos) {
                marks = s.substr(paren);
                s = s.substr(0, paren);
            }
            auto w = words(s);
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
        op = &iface->ops.back();
    }

    Model &m;
    std::string file;
    int line = 0;
    int startLine = 0;
    std::string group;
    int defaultFlags = NoFlags;
    bool autoItems = false;
    std::string typesNs;
    Module *module = nullptr;
    Iface *iface = nullptr;
    Op *op = nullptr;
};

// ------------------------------------------------------------------ resolution

class Resolver
{
public:
    explicit Resolver(Model &model)
        : m(model)
    {
        for (auto &t : m.types) {
            const std::string key = t->nsAlias + ":" + t->name;
            if (byQualified.count(key))
                throw Error(t->where + ": type " + key + " declared twice");
            byQualified[key] = t.get();
            byName[t->name].push_back(t.get());
        }
    }

    void resolveTypes()
    {
        for (auto &t : m.types) {
            const std::vector<std::string> groups { t->group };
            try {
                if (!t->baseText.empty()) {
                    TypeRef base { t->baseText, "", nullptr };
                    resolve(base, t->nsAlias, groups);
                    if (!base.decl || base.decl->kind != TypeDecl::Class)
                        throw Error("base " + t->baseText + " is not a class");
                    t->base = base.decl;
                }
                for (Prop &p : t->props)
                    resolve(p.type, t->nsAlias, groups);
                if (t->kind == TypeDecl::Array)
                    resolve(t->item, t->nsAlias, groups);
            } catch (const Error &e) {
                throw Error(t->where + ": " + e.what());
            }
        }
        // A class may not derive from itself, directly or not.
        for (auto &t : m.types) {
            size_t steps = 0;
            for (const TypeDecl *b = t->base; b; b = b->base) {
                if (b == t.get() || ++steps > m.types.size())
                    throw Error(t->where + ": class " + t->name + " derives from itself");
            }
        }
    }

    void resolveOperations()
    {
        for (Module &mod : m.modules) {
            for (Iface &i : mod.ifaces) {
                for (Op &o : i.ops) {
                    try {
                        for (Param &p : o.params)
                            resolve(p.type, "", mod.scopes);
                        if (o.hasResult)
                            resolve(o.result, "", mod.scopes);
                    } catch (const Error &e) {
                        throw Error(o.where + ": " + e.what());
                    }
                }
            }
        }
    }

private:
    void resolve(TypeRef &ref, const std::string &nsAlias, const std::vector<std::string> &groups)
    {
        if (builtins().count(ref.text)) {
            ref.builtin = ref.text;
            return;
        }
        const size_t colon = ref.text.rfind(':');
        if (colon != std::string::npos) {
            auto it = byQualified.find(ref.text);
            if (it == byQualified.end())
                throw Error("unknown type " + ref.text);
            ref.decl = it->second;
            return;
        }
        if (!nsAlias.empty()) {
            auto it = byQualified.find(nsAlias + ":" + ref.text);
            if (it != byQualified.end()) {
                ref.decl = it->second;
                return;
            }
        }
        std::vector<TypeDecl *> found;
        for (TypeDecl *t : byName[ref.text]) {
            if (std::find(groups.begin(), groups.end(), t->group) != groups.end())
                found.push_back(t);
        }
        if (found.empty())
            throw Error("unknown type " + ref.text);
        if (found.size() > 1)
            throw Error("type " + ref.text + " is ambiguous; write <namespace>:" + ref.text);
        ref.decl = found.front();
    }

    Model &m;
    std::map<std::string, TypeDecl *> byQualified;
    std::map<std::string, std::vector<TypeDecl *>> byName;
};

// ------------------------------------------------------------------ module layout

// One registered class or type of a module.
struct Entity
{
    enum Kind { TypeClass, Twin, Array, ElementArray, Enum, Alias };
    Entity(Kind kind, TypeDecl *decl)
        : kind(kind)
        , decl(decl)
    { }
    Kind kind;
    TypeDecl *decl;
    int holder = -1; // anonymous class: entity index of the class holding it
    int holderProp = -1; // ... and the property index
    int typeEntity = -1; // twin / element array: the entity it repeats
    std::string name; // class (internal) name, unique in the module
    int index = 0; // position in the TypeInfo table
};

std::string lower(std::string s)
{
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class ModuleLayout
{
public:
    ModuleLayout(const Module &mod, const Model &model)
        : mod(mod)
        , model(model)
    {
        collect();
        build();
        name();
    }

    const Module &mod;
    const Model &model;
    std::vector<Entity> entities; // emission (registration) order

    int entityOf(const TypeDecl *d) const
    {
        auto it = typeEntity.find(d);
        if (it == typeEntity.end())
            throw Error("internal: type " + d->name + " outside the closure of " + mod.name);
        return it->second;
    }
    int elementOf(const TypeDecl *d) const
    {
        auto it = elementEntity.find(d);
        if (it == elementEntity.end())
            throw Error("internal: no element for " + d->name);
        return it->second;
    }
    // Entity of the type of property `prop` of class entity `owner`.
    int propertyEntity(int owner, int prop) const
    {
        const TypeDecl *t = entities[owner].decl->props[prop].type.decl;
        if (t->anonymous) {
            auto it = anonymousEntity.find({ owner, prop });
            if (it == anonymousEntity.end())
                throw Error("internal: anonymous type without holder");
            return it->second;
        }
        return entityOf(t);
    }

private:
    void reach(TypeDecl *t)
    {
        if (!t || !closure.insert(t).second)
            return;
        reach(t->base);
        for (Prop &p : t->props)
            reach(p.type.decl);
        if (t->kind == TypeDecl::Array)
            reach(t->item.decl);
    }

    void collect()
    {
        for (const Iface &i : mod.ifaces) {
            for (const Op &o : i.ops) {
                for (const Param &p : o.params)
                    reach(p.type.decl);
                if (o.hasResult && o.result.decl) {
                    reach(o.result.decl);
                    if (o.resultElement)
                        elements.insert(o.result.decl);
                }
            }
        }
    }

    void build()
    {
        std::vector<TypeDecl *> ordered(closure.begin(), closure.end());
        std::sort(ordered.begin(), ordered.end(),
                  [](const TypeDecl *a, const TypeDecl *b) { return a->order < b->order; });
        // Anonymous classes are repeated once per holder; collect holders first.
        std::vector<TypeDecl *> anonymousTypes;
        for (TypeDecl *t : ordered) {
            if (t->anonymous) {
                anonymousTypes.push_back(t);
                continue;
            }
            switch (t->kind) {
            case TypeDecl::Class: {
                typeEntity[t] = add({ Entity::TypeClass, t });
                if (mod.twinsAll || elements.count(t)) {
                    Entity twin { Entity::Twin, t };
                    twin.typeEntity = typeEntity[t];
                    elementEntity[t] = add(twin);
                }
                break;
            }
            case TypeDecl::Array: {
                typeEntity[t] = add({ Entity::Array, t });
                if (elements.count(t)) {
                    Entity again { Entity::ElementArray, t };
                    again.typeEntity = typeEntity[t];
                    elementEntity[t] = add(again);
                }
                break;
            }
            case TypeDecl::Enum:
                typeEntity[t] = add({ Entity::Enum, t });
                break;
            case TypeDecl::Alias:
                typeEntity[t] = add({ Entity::Alias, t });
                break;
            }
        }
        for (TypeDecl *anon : anonymousTypes) {
            const size_t count = entities.size();
            for (size_t owner = 0; owner < count; ++owner) {
                if (entities[owner].kind != Entity::TypeClass)
                    continue;
                const auto &props = entities[owner].decl->props;
                for (size_t p = 0; p < props.size(); ++p) {
                    if (props[p].type.decl != anon)
                        continue;
                    Entity e { Entity::TypeClass, anon };
                    e.holder = int(owner);
                    e.holderProp = int(p);
                    anonymousEntity[{ int(owner), int(p) }] = add(e);
                }
            }
        }
        for (size_t i = 0; i < entities.size(); ++i)
            entities[i].index = int(i);
    }

    int add(Entity e)
    {
        entities.push_back(e);
        return int(entities.size()) - 1;
    }

    // Class names: XML names, numbered 2, 3, ... on repetition within the
    // module; element classes are named before the type classes.
    void name()
    {
        std::set<std::string> used;
        const auto give = [&](Entity &e) {
            std::string candidate = e.decl->name;
            for (int n = 2; used.count(lower(candidate)); ++n)
                candidate = e.decl->name + std::to_string(n);
            used.insert(lower(candidate));
            e.name = candidate;
        };
        for (Entity &e : entities) {
            if (e.kind == Entity::Twin || e.kind == Entity::ElementArray)
                give(e);
        }
        for (Entity &e : entities) {
            if (e.kind != Entity::Twin && e.kind != Entity::ElementArray)
                give(e);
        }
    }

    std::set<TypeDecl *> closure;
    std::set<const TypeDecl *> elements;
    std::map<const TypeDecl *, int> typeEntity;
    std::map<const TypeDecl *, int> elementEntity;
    std::map<std::pair<int, int>, int> anonymousEntity;
};

// ------------------------------------------------------------------ emitter

std::string cstr(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string xsdEnum(const std::string &builtin)
{
    static const std::map<std::string, std::string> names = { { "string", "String" },
                                                              { "int", "Int" },
                                                              { "long", "Long" },
                                                              { "short", "Short" },
                                                              { "unsignedByte", "UnsignedByte" },
                                                              { "double", "Double" },
                                                              { "boolean", "Boolean" },
                                                              { "decimal", "Decimal" },
                                                              { "dateTime", "DateTime" },
                                                              { "anyType", "AnyType" },
                                                              { "schema", "Schema" } };
    return "XsdType::" + names.at(builtin);
}

class Emitter
{
public:
    Emitter(const ModuleLayout &layout)
        : L(layout)
    { }

    std::string emit()
    {
        std::ostringstream o;
        const std::string ns = "gen_" + L.mod.name;
        o << "// Generated by soapgen from the service descriptions. Do not edit.\n"
          << "#include \"soap/Registration.h\"\n\n#include <cstring>\n#include <iterator>\n\n"
          << "using namespace korva::soap;\n\nnamespace " << ns << " {\n\n"
          << "constexpr const char Unit[] = " << cstr(L.mod.name) << ";\n";
        const size_t typeCount = L.entities.size();
        o << "extern const TypeInfo T[" << std::max<size_t>(typeCount, 1) << "];\n\n";

        // Properties of every class entity (twins have none).
        std::vector<int> propStart(typeCount, -1);
        std::ostringstream props;
        int propCount = 0;
        for (const Entity &e : L.entities) {
            if (e.kind != Entity::TypeClass || e.decl->props.empty())
                continue;
            propStart[e.index] = propCount;
            for (size_t p = 0; p < e.decl->props.size(); ++p) {
                const Prop &pr = e.decl->props[p];
                props << "    {" << cstr(pr.name) << ", ";
                if (pr.type.decl)
                    props << "XsdType::User, &T[" << L.propertyEntity(e.index, int(p)) << "]";
                else
                    props << xsdEnum(pr.type.builtin) << ", nullptr";
                props << ", " << pr.flags << "},\n";
                ++propCount;
            }
        }
        if (propCount) {
            o << "const PropertyInfo P[] = {\n" << props.str() << "};\n\n";
        }

        // Enumeration members.
        std::vector<int> memberStart(typeCount, -1);
        std::ostringstream members;
        int memberCount = 0;
        for (const Entity &e : L.entities) {
            if (e.kind != Entity::Enum)
                continue;
            memberStart[e.index] = memberCount;
            for (const std::string &mb : e.decl->members) {
                members << "    " << cstr(mb) << ",\n";
                ++memberCount;
            }
        }
        if (memberCount)
            o << "const char *const M[] = {\n" << members.str() << "};\n\n";

        // Types.
        o << "const TypeInfo T[" << std::max<size_t>(typeCount, 1) << "] = {\n";
        for (const Entity &e : L.entities) {
            o << "    {";
            switch (e.kind) {
            case Entity::TypeClass:
            case Entity::Twin: {
                o << "TypeKind::Class, " << cstr(e.name) << ", Unit, ";
                const TypeDecl *base = nullptr;
                if (e.kind == Entity::Twin)
                    o << "&T[" << e.typeEntity << "]";
                else if ((base = e.decl->base))
                    o << "&T[" << L.entityOf(base) << "]";
                else
                    o << "nullptr";
                if (e.kind == Entity::TypeClass && propStart[e.index] >= 0)
                    o << ", &P[" << propStart[e.index] << "], " << e.decl->props.size();
                else
                    o << ", nullptr, 0";
                break;
            }
            case Entity::Array:
            case Entity::ElementArray: {
                o << "TypeKind::Array, " << cstr(e.name) << ", Unit, nullptr, nullptr, 0, ";
                const TypeRef &item = e.decl->item;
                if (item.decl)
                    o << "XsdType::User, &T[" << L.entityOf(item.decl) << "]";
                else
                    o << xsdEnum(item.builtin) << ", nullptr";
                break;
            }
            case Entity::Enum:
                o << "TypeKind::Enumeration, " << cstr(e.name)
                  << ", Unit, nullptr, nullptr, 0, XsdType::None, nullptr, &M["
                  << memberStart[e.index] << "], " << e.decl->members.size();
                break;
            case Entity::Alias:
                o << "TypeKind::Alias, " << cstr(e.name) << ", Unit";
                break;
            }
            o << "},\n";
        }
        if (!typeCount)
            o << "    {TypeKind::Alias, \"\", Unit},\n";
        o << "};\n\n";

        // Operations.
        std::ostringstream params, methods, ifaces;
        int paramCount = 0, methodCount = 0;
        std::vector<int> methodStart;
        for (const Iface &i : L.mod.ifaces) {
            methodStart.push_back(methodCount);
            for (const Op &op : i.ops) {
                methods << "    {" << cstr(op.name) << ", ";
                if (op.params.empty())
                    methods << "nullptr, 0, ";
                else
                    methods << "&A[" << paramCount << "], " << op.params.size() << ", ";
                if (!op.hasResult)
                    methods << "XsdType::None, nullptr";
                else
                    methods << typeOf(op.result, op.resultElement);
                methods << "},\n";
                ++methodCount;
                for (const Param &p : op.params) {
                    params << "    {" << cstr(p.name) << ", " << typeOf(p.type, false)
                           << ", ParamDirection::" << p.direction << "},\n";
                    ++paramCount;
                }
            }
        }
        if (paramCount)
            o << "const ParamInfo A[] = {\n" << params.str() << "};\n\n";
        if (methodCount)
            o << "const MethodInfo O[] = {\n" << methods.str() << "};\n\n";
        o << "const InterfaceInfo I[] = {\n";
        for (size_t k = 0; k < L.mod.ifaces.size(); ++k) {
            const Iface &i = L.mod.ifaces[k];
            o << "    {" << cstr(i.name) << ", " << cstr(i.guid) << ", Unit, &O[" << methodStart[k]
              << "], " << i.ops.size() << "},\n";
        }
        o << "};\n\n";

        // Registration steps, in order.
        o << "const RegistrationStep S[] = {\n";
        for (size_t k = 0; k < L.mod.ifaces.size(); ++k)
            emitInterfaceSteps(o, L.mod.ifaces[k], int(k));
        for (const Entity &e : L.entities)
            emitTypeSteps(o, e);
        o << "};\n\nint initCount = 0;\n\n} // namespace " << ns << "\n\n";

        o << "namespace korva::services::" << L.mod.name << " {\n\n"
          << "void registerModule()\n{\n    if (" << ns << "::initCount++ == 0)\n"
          << "        runRegistration(" << ns << "::S, std::size(" << ns << "::S));\n}\n\n"
          << "void unregisterModule()\n{\n    if (" << ns << "::initCount > 0 && --" << ns
          << "::initCount == 0)\n        discardRegistrations(" << ns << "::Unit);\n}\n\n"
          << "int initCount()\n{\n    return " << ns << "::initCount;\n}\n\n"
          << "const TypeInfo *findType(const char *name)\n{\n"
          << "    for (const TypeInfo &t : " << ns << "::T) {\n"
          << "        if (std::strcmp(t.name, name) == 0)\n            return &t;\n    }\n"
          << "    return nullptr;\n}\n\n"
          << "const InterfaceInfo *findInterface(const char *name)\n{\n"
          << "    for (const InterfaceInfo &i : " << ns << "::I) {\n"
          << "        if (std::strcmp(i.name, name) == 0)\n            return &i;\n    }\n"
          << "    return nullptr;\n}\n\n} // namespace korva::services::" << L.mod.name << "\n";
        return o.str();
    }

private:
    std::string typeOf(const TypeRef &t, bool element) const
    {
        if (!t.decl)
            return xsdEnum(t.builtin) + ", nullptr";
        const int e = element ? L.elementOf(t.decl) : L.entityOf(t.decl);
        return "XsdType::User, &T[" + std::to_string(e) + "]";
    }

    static std::string step(const std::string &op, const std::string &intf, const std::string &type,
                            const std::vector<std::string> &texts, int flags)
    {
        std::string s = "    {RegistrationOp::" + op + ", " + intf + ", " + type;
        for (size_t k = 0; k < 4; ++k)
            s += ", " + (k < texts.size() ? cstr(texts[k]) : std::string("nullptr"));
        return s + ", " + std::to_string(flags) + "},\n";
    }

    std::string itemNameOf(const TypeDecl *array) const
    {
        const TypeRef &item = array->item;
        return item.decl ? item.decl->name : item.builtin;
    }

    // Method and parameter information of a data-contract service's operation.
    void wcfInfo(std::ostream &o, const std::string &intf, const Op &op) const
    {
        o << step("MethodInfo", intf, "nullptr",
                  { op.name, "", "[ReturnName=\"" + op.name + "Result\"]" }, 5);
        for (const Param &p : op.params) {
            const TypeDecl *t = p.type.decl;
            std::string decl;
            int flags = 0;
            if (p.nillable) {
                flags = 4;
                if (t && t->kind == TypeDecl::Class)
                    decl = "[Namespace=\"" + t->ns + "\"]";
                else if (t && t->kind == TypeDecl::Array)
                    decl = "[Namespace=\"" + t->ns + "\", ArrayItemName=\"" + itemNameOf(t) + "\"]";
            } else if (t && t->kind == TypeDecl::Enum) {
                decl = "[Namespace=\"" + t->ns + "\"]";
            } else if (t && t->kind == TypeDecl::Array) {
                decl = "[Namespace=\"" + t->ns + "\"]"; // a stream body
            } else {
                continue; // numbers and plain values take the defaults
            }
            o << step("ParamInfo", intf, "nullptr", { op.name, p.name, "", decl }, flags);
        }
        if (op.hasResult) {
            const TypeDecl *t = op.result.decl;
            std::string decl;
            if (t) {
                decl = "[Namespace=\"" + t->ns + "\"";
                if (t->kind == TypeDecl::Array)
                    decl += ", ArrayItemName=\"" + itemNameOf(t) + "\"";
                decl += "]";
            }
            o << step("ParamInfo", intf, "nullptr", { op.name, op.name + "Result", "", decl }, 4);
        }
    }

    void emitInterfaceSteps(std::ostream &o, const Iface &i, int k) const
    {
        const std::string intf = "&I[" + std::to_string(k) + "]";
        o << step("Interface", intf, "nullptr", { i.ns, i.encoding, "", "" }, 0);
        o << step("DefaultSoapAction", intf, "nullptr", { i.action }, 0);
        if (i.document)
            o << step("InvokeOptions", intf, "nullptr", {}, 1);
        for (const Op &op : i.ops) {
            if (i.methodInfo == "wcf") {
                wcfInfo(o, intf, op);
            } else if (i.methodInfo == "custom" && op.hasReturnInfo) {
                o << step("MethodInfo", intf, "nullptr", { op.name, "", op.returnInfo.declaration },
                          op.returnInfo.flags);
                for (const CustomInfo &c : op.paramInfos)
                    o << step("ParamInfo", intf, "nullptr", { op.name, c.name, "", c.declaration },
                              c.flags);
            }
        }
    }

    void emitTypeSteps(std::ostream &o, const Entity &e) const
    {
        const std::string type = "&T[" + std::to_string(e.index) + "]";
        const std::string xmlName = e.decl->name;
        const std::string external = e.name == xmlName ? "" : xmlName;
        const bool isClass = e.kind == Entity::TypeClass || e.kind == Entity::Twin;
        o << step(isClass ? "Class" : "Type", "nullptr", type, { e.decl->ns, e.name, external }, 0);
        if (e.kind != Entity::TypeClass)
            return;
        for (const Prop &p : e.decl->props) {
            const TypeDecl *t = p.type.decl;
            if (!t || t->kind != TypeDecl::Array)
                continue;
            std::string item = p.item;
            if (item.empty() && e.decl->autoItems)
                item = itemNameOf(t);
            if (!item.empty())
                o << step("ExternalPropName", "nullptr", type,
                          { p.name, "[ArrayItemName=\"" + item + "\"]" }, 0);
        }
    }

    const ModuleLayout &L;
};

std::string header(const Model &m)
{
    std::ostringstream o;
    o << "// Generated by soapgen from the service descriptions. Do not edit.\n#pragma once\n\n"
      << "#include \"soap/SoapTypes.h\"\n\n";
    for (const Module &mod : m.modules) {
        o << "namespace korva::services::" << mod.name << " {\n"
          << "void registerModule();\nvoid unregisterModule();\nint initCount();\n"
          << "const korva::soap::TypeInfo *findType(const char *name);\n"
          << "const korva::soap::InterfaceInfo *findInterface(const char *name);\n"
          << "} // namespace korva::services::" << mod.name << "\n\n";
    }
    return o.str();
}

void writeIfChanged(const std::string &path, const std::string &text)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream old;
            old << in.rdbuf();
            if (old.str() == text)
                return;
        }
    }
    std::ofstream out(path, std::ios::binary);
    if (!(out << text))
        throw Error("cannot write " + path);
}

// The build compiles the files of the modules it names: every module the
// descriptions define must be among them, and each of them defined.
void checkModules(const Model &model, const std::string &list)
{
    std::vector<std::string> expected;
    for (const std::string &name : splitTop(list, ','))
        expected.push_back(name);
    for (const Module &mod : model.modules) {
        if (std::find(expected.begin(), expected.end(), mod.name) == expected.end())
            throw Error(mod.where + ": module " + mod.name + " is not among --modules " + list);
    }
    for (const std::string &name : expected) {
        const bool defined = std::any_of(model.modules.begin(), model.modules.end(),
                                         [&](const Module &mod) { return mod.name == name; });
        if (!defined)
            throw Error("no description defines module " + name + " named by --modules");
    }
}

// What the wrapper stage needs of a module's layout.
soapgen::WrapType wrapType(const ModuleLayout &L, const TypeRef &t, int entity = -1)
{
    using soapgen::WrapType;
    WrapType w;
    if (!t.builtin.empty()) {
        w.kind = WrapType::Scalar;
        w.builtin = t.builtin;
        return w;
    }
    switch (t.decl->kind) {
    case TypeDecl::Class:
        w.kind = WrapType::Class;
        w.cls = L.entities[entity >= 0 ? entity : L.entityOf(t.decl)].name;
        break;
    case TypeDecl::Array:
        if (t.decl->item.decl && t.decl->item.decl->kind == TypeDecl::Class) {
            w.kind = WrapType::ClassArray;
            w.cls = L.entities[L.entityOf(t.decl->item.decl)].name;
        } else {
            w.kind = WrapType::ScalarArray;
        }
        break;
    case TypeDecl::Enum:
        w.kind = WrapType::Enum;
        break;
    case TypeDecl::Alias:
        w.kind = WrapType::Scalar;
        w.builtin = "string";
        break;
    }
    return w;
}

soapgen::WrapModule wrapModule(const ModuleLayout &L)
{
    soapgen::WrapModule w;
    w.name = L.mod.name;
    for (const Entity &e : L.entities) {
        if (e.kind == Entity::Twin) {
            w.classes.push_back({ e.name, L.entities[e.typeEntity].name, true, {} });
            continue;
        }
        if (e.kind != Entity::TypeClass)
            continue;
        soapgen::WrapClass c { e.name, {}, false, {} };
        if (e.decl->base)
            c.base = L.entities[L.entityOf(e.decl->base)].name;
        for (size_t p = 0; p < e.decl->props.size(); ++p) {
            const Prop &prop = e.decl->props[p];
            const bool anonymous = prop.type.decl && prop.type.decl->anonymous;
            c.props.push_back(
                { prop.name,
                  wrapType(L, prop.type, anonymous ? L.propertyEntity(e.index, int(p)) : -1) });
        }
        w.classes.push_back(std::move(c));
    }
    for (const Iface &i : L.mod.ifaces) {
        soapgen::WrapIface wi { i.name, {} };
        for (const Op &o : i.ops) {
            soapgen::WrapOp wo { o.name, {}, {} };
            for (const Param &p : o.params)
                wo.params.push_back({ p.name, wrapType(L, p.type), p.direction });
            if (o.hasResult) {
                const bool twin
                    = o.resultElement && o.result.decl && o.result.decl->kind == TypeDecl::Class;
                wo.result = wrapType(L, o.result, twin ? L.elementOf(o.result.decl) : -1);
            }
            wi.ops.push_back(std::move(wo));
        }
        w.ifaces.push_back(std::move(wi));
    }
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    std::string outDir;
    std::string modules;
    bool checkModuleList = false;
    bool wrappers = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            outDir = argv[++i];
        } else if (a == "--wrappers") {
            wrappers = true;
        } else if (a == "--modules" && i + 1 < argc) {
            modules = argv[++i];
            checkModuleList = true;
        } else if (a.size() > 1 && a[0] == '-') {
            outDir.clear();
            break;
        } else {
            files.push_back(a);
        }
    }
    if (outDir.empty() || files.empty()) {
        std::cerr << "usage: soapgen --out <dir> [--modules <Module>,...] [--wrappers] "
                     "<description>...\n";
        return 2;
    }
    try {
        Model model;
        Parser parser(model);
        for (const std::string &f : files)
            parser.parseFile(f);
        Resolver resolver(model);
        resolver.resolveTypes();
        resolver.resolveOperations();
        if (checkModuleList)
            checkModules(model, modules);
        for (const Module &mod : model.modules) {
            ModuleLayout layout(mod, model);
            writeIfChanged(outDir + "/" + mod.name + ".gen.cpp", Emitter(layout).emit());
            if (wrappers) {
                writeIfChanged(outDir + "/" + mod.name + ".wrappers.h",
                               soapgen::wrappersHeader(wrapModule(layout)));
                // compiled with the tables, so that every wrapper is checked
                writeIfChanged(outDir + "/" + mod.name + ".wrappers.cpp",
                               "// Generated by soapgen. Do not edit.\n#include \"" + mod.name
                                   + ".wrappers.h\"\n");
            }
        }
        if (wrappers)
            writeIfChanged(outDir + "/TypedWrappers.h", soapgen::wrappersSupportHeader());
        writeIfChanged(outDir + "/ServiceModules.h", header(model));
    } catch (const std::exception &e) {
        std::cerr << "soapgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
