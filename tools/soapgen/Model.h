// What the description files define, as read and then resolved: namespaces,
// types and services with their interfaces and operations.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace soapgen {

// A wrong description, or a file that cannot be read or written; the text
// names the file and the first line of the statement where it has one.
struct Error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Property flags: no flag word at all.
constexpr int NoFlags = -1;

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

// One service: its interfaces and the groups its operations' types come from.
struct Service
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
    std::vector<Service> services; // in definition order
};

// XML Schema types written bare in a description.
const std::set<std::string> &builtins();

// A C++ string literal holding the text.
std::string cstr(const std::string &s);

} // namespace soapgen
