// The wrapper stage: one header per service with a class per contract class
// (typed accessors over the object's properties) and a class per interface
// (one method per operation over SoapClient::call). Everything is inline and
// thin, so a program pays only for the wrappers it includes.

#include "EmitWrappers.h"

#include "EmitTables.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace soapgen {

namespace {

// What the wrapper stage needs of a service: its classes and interfaces with
// the wrapper kind of every type they name.

struct WrapType
{
    enum Kind { None, Scalar, Enum, Class, ClassArray, ScalarArray } kind = None;
    std::string builtin; // Scalar: XML Schema name (an alias is "string")
    std::string cls; // Class, ClassArray: the wrapper class (entity name)
};

struct WrapProp
{
    std::string name;
    WrapType type;
};

struct WrapClass
{
    std::string name; // registered class name, unique in the service
    std::string base; // wrapper it derives from: the base class, or for an
                      // element twin the class it repeats; empty for none
    bool twin = false; // same properties as `base`, registered apart
    std::vector<WrapProp> props; // declared by this class (not its base)
};

struct WrapParam
{
    std::string name;
    WrapType type;
    std::string direction; // In, InOut, Out
};

struct WrapOp
{
    std::string name;
    std::vector<WrapParam> params;
    WrapType result; // None: no result
};

struct WrapIface
{
    std::string name;
    std::vector<WrapOp> ops;
};

struct WrapService
{
    std::string name;
    std::vector<WrapClass> classes; // bases before the classes deriving from them
    std::vector<WrapIface> ifaces;
};

// What the wrapper stage needs of a service's layout.
WrapType wrapType(const ServiceLayout &L, const TypeRef &t, int entity = -1)
{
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

WrapService wrapService(const ServiceLayout &L)
{
    WrapService w;
    w.name = L.service.name;
    for (const Entity &e : L.entities) {
        if (e.kind == Entity::Twin) {
            w.classes.push_back({ e.name, L.entities[e.typeEntity].name, true, {} });
            continue;
        }
        if (e.kind != Entity::TypeClass)
            continue;
        WrapClass c { e.name, {}, false, {} };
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
    for (const Iface &i : L.service.ifaces) {
        WrapIface wi { i.name, {} };
        for (const Op &o : i.ops) {
            WrapOp wo { o.name, {}, {} };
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

const std::set<std::string> &reserved()
{
    static const std::set<std::string> words
        = { "alignas", "alignof", "and", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
            "catch", "char", "class", "compl", "concept", "const", "consteval", "constexpr",
            "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype",
            "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit",
            "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int",
            "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr", "operator", "or",
            "private", "protected", "public", "register", "reinterpret_cast", "requires", "return",
            "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
            "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef",
            "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
            "wchar_t", "while", "xor",
            // members of the wrapper base and the interface classes
            "type", "view", "object", "isNull", "release", "client", "self", "outputs",
            // macros and names the generated code uses
            "emit", "signals", "slots", "foreach", "korva", "std", "soap_args", "soap_result" };
    return words;
}

// A C++ identifier for a contract name.
std::string ident(const std::string &name)
{
    std::string s;
    for (char c : name)
        s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
        s = "_" + s;
    if (reserved().count(s))
        s += '_';
    return s;
}

std::string upperFirst(std::string s)
{
    if (!s.empty())
        s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

bool isInteger(const std::string &b)
{
    return b == "int" || b == "short" || b == "unsignedByte" || b == "long";
}

class Writer
{
public:
    explicit Writer(const WrapService &service)
        : m(service)
        , api("::korva::services::" + service.name + "::api::")
    {
        for (const WrapClass &c : m.classes)
            classes[c.name] = &c;
    }

    std::string run()
    {
        o << "// Generated by soapgen from the service descriptions. Do not edit.\n"
          << "// Typed wrappers of service " << m.name << ".\n#pragma once\n\n"
          << "#include \"" << DeclarationsHeader << "\"\n#include \"TypedWrappers.h\"\n\n"
          << "namespace korva::services::" << m.name << "::api {\n\n";
        for (const WrapClass &c : m.classes)
            o << "class " << cls(c.name) << ";\n";
        o << "\n";
        for (const WrapClass &c : m.classes)
            emitOrdered(c);
        o << later.str();
        for (const WrapIface &i : m.ifaces)
            emitIface(i);
        o << "} // namespace korva::services::" << m.name << "::api\n";
        return o.str();
    }

private:
    std::string cls(const std::string &name) const
    {
        std::string s = ident(name);
        return s;
    }

    std::string qualified(const std::string &name) const { return api + cls(name); }

    void emitOrdered(const WrapClass &c)
    {
        if (!done.insert(c.name).second)
            return;
        if (!c.base.empty())
            emitOrdered(*classes.at(c.base));
        emitClass(c);
    }

    // Getter and setter of one property.
    void accessors(const WrapProp &p, std::set<std::string> &used)
    {
        std::string get = ident(p.name);
        while (!used.insert(get).second)
            get += '_';
        std::string set = "set" + upperFirst(ident(p.name));
        while (!used.insert(set).second)
            set += '_';
        const std::string key = "u" + cstr(p.name);
        const WrapType &t = p.type;
        std::string type, getter, setter;
        switch (t.kind) {
        case WrapType::Scalar:
            if (t.builtin == "string") {
                type = "QString";
                getter = "self().string(" + key + ")";
                setter = "self().setString(" + key + ", v)";
            } else if (isInteger(t.builtin)) {
                type = t.builtin == "long" ? "qint64" : "int";
                getter = type + "(self().integer(" + key + "))";
                setter = "self().setInteger(" + key + ", v)";
            } else if (t.builtin == "double") {
                type = "double";
                getter = "self().real(" + key + ")";
                setter = "self().setDouble(" + key + ", v)";
            } else if (t.builtin == "boolean") {
                type = "bool";
                getter = "self().boolean(" + key + ")";
                setter = "self().setBoolean(" + key + ", v)";
            } else if (t.builtin == "decimal") {
                type = "QString";
                getter = "::korva::soap::typed::text(self().decimal(" + key + "))";
                setter = "self().setDecimal(" + key + ", v)";
            } else if (t.builtin == "dateTime") {
                type = "QDateTime";
                getter = "::korva::soap::typed::value(self().dateTime(" + key + "))";
                setter = "self().setDateTime(" + key + ", v)";
            } else if (t.builtin == "anyType") {
                type = "QVariant";
                getter = "self().anyType(" + key + ")";
                setter = "self().setAnyType(" + key + ", v)";
            } else {
                type = "::korva::soap::XmlFragmentPtr";
                getter = "self().schema(" + key + ")";
                setter = "self().setSchema(" + key + ", std::move(v))";
            }
            break;
        case WrapType::Enum:
            type = "QString";
            getter = "self().enumMember(" + key + ")";
            setter = "self().setEnum(" + key + ", v)";
            break;
        case WrapType::Class:
            type = qualified(t.cls);
            getter = type + "::view(self().object(" + key + "))";
            setter = "self().setObject(" + key + ", v.release())";
            break;
        case WrapType::ClassArray:
            type = "std::vector<" + qualified(t.cls) + ">";
            getter = "::korva::soap::typed::views<" + qualified(t.cls) + ">(self().objects(" + key
                + "))";
            setter = "self().setObjects(" + key + ", ::korva::soap::typed::release(std::move(v)))";
            break;
        case WrapType::ScalarArray:
            type = "QVariantList";
            getter = "self().scalars(" + key + ")";
            setter = "self().setScalars(" + key + ", v)";
            break;
        case WrapType::None:
            return;
        }
        const bool byValue = t.kind == WrapType::Class || t.kind == WrapType::ClassArray
            || type == "int" || type == "qint64" || type == "double" || type == "bool"
            || type == "::korva::soap::XmlFragmentPtr";
        const std::string param = byValue ? type : "const " + type + " &";
        if (t.kind == WrapType::Class || t.kind == WrapType::ClassArray) {
            // another class may be complete only after this one: defined below
            o << "    " << type << " " << get << "() const;\n"
              << "    void " << set << "(" << param << " v);\n";
            const std::string owner = qualified(current).substr(2); // no leading "::"
            later << "inline " << type << " " << owner << "::" << get << "() const\n{\n    return "
                  << getter << ";\n}\n\ninline void " << owner << "::" << set << "(" << param
                  << " v)\n{\n    " << setter << ";\n}\n\n";
            return;
        }
        o << "    " << type << " " << get << "() const { return " << getter << "; }\n"
          << "    void " << set << "(" << param << " v) { " << setter << "; }\n";
    }

    void emitClass(const WrapClass &c)
    {
        const std::string name = cls(c.name);
        const std::string parent
            = c.base.empty() ? "::korva::soap::typed::Object" : qualified(c.base);
        o << "class " << name << " : public " << parent << "\n{\npublic:\n"
          << "    static const ::korva::soap::TypeInfo &type()\n    {\n"
          << "        return ::korva::soap::typed::require(::korva::services::" << m.name
          << "::findType(" << cstr(c.name) << "), " << cstr(c.name) << ");\n    }\n"
          << "    " << name << "()\n        : " << parent << "(type())\n    { }\n"
          << "    explicit " << name << "(::korva::soap::RemotablePtr object)\n        : " << parent
          << "(std::move(object))\n    { }\n"
          << "    // A view of an object owned elsewhere (null when there is none).\n"
          << "    static " << name << " view(::korva::soap::Remotable *object)\n    {\n"
          << "        return " << name << "(object, nullptr);\n    }\n";
        if (c.twin)
            o << "    // Element twin of " << c.base << ": its accessors are shared.\n";
        std::set<std::string> used;
        current = c.name;
        for (const WrapProp &p : c.props)
            accessors(p, used);
        o << "\nprotected:\n"
          << "    explicit " << name << "(const ::korva::soap::TypeInfo &cls)\n        : " << parent
          << "(cls)\n    { }\n"
          << "    " << name
          << "(::korva::soap::Remotable *object, std::nullptr_t)\n        : " << parent
          << "(object, nullptr)\n    { }\n"
          << "};\n\n";
    }

    // Parameter type and the SoapValue it becomes.
    std::pair<std::string, std::string> argument(const WrapType &t, const std::string &v) const
    {
        const auto in = [&](const std::string &alt, const std::string &expr) {
            return "::korva::soap::SoapValue(std::in_place_type<" + alt + ">, " + expr + ")";
        };
        switch (t.kind) {
        case WrapType::Scalar:
            if (t.builtin == "string")
                return { "const QString &", in("QString", v) };
            if (isInteger(t.builtin))
                return { t.builtin == "long" ? "qint64" : "int", in("qint64", v) };
            if (t.builtin == "double")
                return { "double", in("double", v) };
            if (t.builtin == "boolean")
                return { "bool", in("bool", v) };
            if (t.builtin == "decimal")
                return { "const QString &", "::korva::soap::typed::decimal(" + v + ")" };
            if (t.builtin == "dateTime")
                return { "const QDateTime &", "::korva::soap::typed::dateTime(" + v + ")" };
            if (t.builtin == "anyType")
                return { "const QVariant &", in("QVariant", v) };
            return { "::korva::soap::XmlFragmentPtr", in("::korva::soap::XmlFragmentPtr", v) };
        case WrapType::Enum:
            return { "const QString &", in("QString", v) };
        case WrapType::Class:
            return { qualified(t.cls), in("::korva::soap::RemotablePtr", v + ".release()") };
        case WrapType::ClassArray:
            return { "std::vector<" + qualified(t.cls) + ">",
                     in("::korva::soap::ObjectArray",
                        "::korva::soap::typed::release(std::move(" + v + "))") };
        case WrapType::ScalarArray:
            return { "const QVariantList &", in("QVariantList", v) };
        case WrapType::None:
            break;
        }
        return {};
    }

    // Result type and how it is taken from the call's result.
    std::pair<std::string, std::string> result(const WrapType &t) const
    {
        const std::string r = "soap_result.result";
        switch (t.kind) {
        case WrapType::Scalar:
            if (t.builtin == "string")
                return { "QString", "::korva::soap::typed::take<QString>(" + r + ")" };
            if (isInteger(t.builtin)) {
                const std::string type = t.builtin == "long" ? "qint64" : "int";
                return { type, type + "(::korva::soap::typed::take<qint64>(" + r + "))" };
            }
            if (t.builtin == "double")
                return { "double", "::korva::soap::typed::take<double>(" + r + ")" };
            if (t.builtin == "boolean")
                return { "bool", "::korva::soap::typed::take<bool>(" + r + ")" };
            if (t.builtin == "decimal")
                return { "QString", "::korva::soap::typed::decimalText(" + r + ")" };
            if (t.builtin == "dateTime")
                return { "QDateTime", "::korva::soap::typed::dateTimeValue(" + r + ")" };
            if (t.builtin == "anyType")
                return { "QVariant", "::korva::soap::typed::take<QVariant>(" + r + ")" };
            return { "::korva::soap::XmlFragmentPtr",
                     "::korva::soap::typed::take<::korva::soap::XmlFragmentPtr>(" + r + ")" };
        case WrapType::Enum:
            return { "QString", "::korva::soap::typed::take<QString>(" + r + ")" };
        case WrapType::Class:
            return { qualified(t.cls),
                     "::korva::soap::typed::object<" + qualified(t.cls) + ">(" + r + ")" };
        case WrapType::ClassArray:
            return { "std::vector<" + qualified(t.cls) + ">",
                     "::korva::soap::typed::objects<" + qualified(t.cls) + ">(" + r + ")" };
        case WrapType::ScalarArray:
            return { "QVariantList", "::korva::soap::typed::take<QVariantList>(" + r + ")" };
        case WrapType::None:
            break;
        }
        return { "void", "" };
    }

    void emitIface(const WrapIface &i)
    {
        std::string name = ident(i.name);
        if (classes.count(i.name))
            name += "Service";
        o << "// Calls of interface " << i.name << " through a client of its endpoint.\n"
          << "class " << name << "\n{\npublic:\n"
          << "    explicit " << name << "(::korva::soap::SoapClient &client)\n"
          << "        : m_client(client)\n    { }\n"
          << "    ::korva::soap::SoapClient &client() const { return m_client; }\n";
        std::set<std::string> used;
        for (const WrapOp &op : i.ops) {
            std::string method = ident(op.name);
            if (method == name)
                method += '_';
            used.insert(method);
            const auto [type, take] = result(op.result);
            bool outputs = false;
            std::set<std::string> names;
            std::ostringstream params, body;
            for (const WrapParam &p : op.params) {
                if (p.direction != "In")
                    outputs = true;
                if (p.direction == "Out")
                    continue;
                std::string pn = ident(p.name);
                while (!names.insert(pn).second)
                    pn += '_';
                const auto [ptype, value] = argument(p.type, pn);
                params << (params.tellp() > 0 ? ", " : "") << ptype << " " << pn;
                body << "        soap_args.emplace(QStringLiteral(" << cstr(p.name) << "), "
                     << value << ");\n";
            }
            if (outputs)
                params << (params.tellp() > 0 ? ", " : "")
                       << "std::map<QString, ::korva::soap::SoapValue> *outputs = nullptr";
            o << "    " << type << " " << method << "(" << params.str() << ")\n    {\n"
              << "        ::korva::soap::CallArguments soap_args;\n"
              << body.str() << "        ";
            if (type != "void" || outputs)
                o << "::korva::soap::CallResult soap_result = ";
            o << "m_client.call(QStringLiteral(" << cstr(i.name) << "), QStringLiteral("
              << cstr(op.name) << "), soap_args);\n";
            if (outputs)
                o << "        if (outputs)\n            *outputs = "
                     "std::move(soap_result.outputs);\n";
            if (type != "void")
                o << "        return " << take << ";\n";
            o << "    }\n";
        }
        o << "\nprivate:\n    ::korva::soap::SoapClient &m_client;\n};\n\n";
    }

    const WrapService &m;
    const std::string api;
    std::map<std::string, const WrapClass *> classes;
    std::set<std::string> done;
    std::ostringstream o;
    std::ostringstream later; // accessors of class-typed properties
    std::string current; // class being written
};

// TypedWrappers.h: what every service's wrappers share.
const char *const supportHeader = R"(// Generated by soapgen. Do not edit.
// What the typed service wrappers share: the owner (or view) of a contract
// object and the conversions between typed values and call values.
#pragma once

#include "soap/Remotable.h"
#include "soap/SoapClient.h"

#include <QDateTime>
#include <map>
#include <utility>
#include <vector>

namespace korva::soap::typed {

// Base of every typed class: owns its contract object, or views one that a
// holder owns (a nested object read through a getter).
class Object
{
public:
    Object(Object &&other) noexcept
        : m_own(std::move(other.m_own))
        , m_obj(std::exchange(other.m_obj, nullptr))
    { }
    Object &operator=(Object &&other) noexcept
    {
        m_own = std::move(other.m_own);
        m_obj = std::exchange(other.m_obj, nullptr);
        return *this;
    }

    bool isNull() const { return !m_obj; }
    Remotable *object() const { return m_obj; }
    // The object, to be held by a property or passed as an argument; only an
    // owner can give it away.
    RemotablePtr release()
    {
        if (m_obj && !m_own)
            throw SoapError(QStringLiteral("a %1 held by another object cannot be given away")
                                .arg(QLatin1String(m_obj->typeInfo().name)));
        m_obj = nullptr;
        return std::move(m_own);
    }

protected:
    explicit Object(const TypeInfo &cls)
        : m_own(createObject(cls))
        , m_obj(m_own.get())
    { }
    explicit Object(RemotablePtr object)
        : m_own(std::move(object))
        , m_obj(m_own.get())
    { }
    Object(Remotable *view, std::nullptr_t)
        : m_obj(view)
    { }
    Remotable &self() const
    {
        if (!m_obj)
            throw SoapError(QStringLiteral("the object is null"));
        return *m_obj;
    }

private:
    RemotablePtr m_own;
    Remotable *m_obj = nullptr;
};

inline const TypeInfo &require(const TypeInfo *type, const char *name)
{
    if (!type)
        throw SoapError(QStringLiteral("class %1 is not generated").arg(QLatin1String(name)));
    return *type;
}

inline QString text(const XsDecimal *value)
{
    return value ? value->toString() : QString();
}

inline QDateTime value(const XsDateTime *value)
{
    return value ? value->value() : QDateTime();
}

// A null text or an invalid date-time is a null argument.
inline SoapValue decimal(const QString &text)
{
    if (text.isNull())
        return {};
    return SoapValue(std::in_place_type<std::unique_ptr<XsDecimal>>,
                     std::make_unique<XsDecimal>(text));
}

inline SoapValue dateTime(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    return SoapValue(std::in_place_type<std::unique_ptr<XsDateTime>>,
                     std::make_unique<XsDateTime>(value));
}

template <class T>
T take(SoapValue &value)
{
    if (auto *v = std::get_if<T>(&value))
        return std::move(*v);
    return T();
}

inline QString decimalText(SoapValue &value)
{
    auto *v = std::get_if<std::unique_ptr<XsDecimal>>(&value);
    return v ? text(v->get()) : QString();
}

inline QDateTime dateTimeValue(SoapValue &value)
{
    auto *v = std::get_if<std::unique_ptr<XsDateTime>>(&value);
    return v ? typed::value(v->get()) : QDateTime();
}

template <class T>
T object(SoapValue &value)
{
    return T(take<RemotablePtr>(value));
}

template <class T>
std::vector<T> objects(SoapValue &value)
{
    std::vector<T> out;
    for (RemotablePtr &item : take<ObjectArray>(value))
        out.emplace_back(std::move(item));
    return out;
}

template <class T>
std::vector<T> views(const ObjectArray &items)
{
    std::vector<T> out;
    out.reserve(items.size());
    for (const RemotablePtr &item : items)
        out.push_back(T::view(item.get()));
    return out;
}

template <class T>
ObjectArray release(std::vector<T> items)
{
    ObjectArray out;
    out.reserve(items.size());
    for (T &item : items)
        out.push_back(item.release());
    return out;
}

} // namespace korva::soap::typed
)";

} // namespace

std::string wrappersHeader(const ServiceLayout &layout)
{
    return Writer(wrapService(layout)).run();
}

std::string wrappersSource(const std::string &service)
{
    return "// Generated by soapgen. Do not edit.\n#include \"" + service + ".wrappers.h\"\n";
}

std::string wrappersSupportHeader()
{
    return supportHeader;
}

} // namespace soapgen
