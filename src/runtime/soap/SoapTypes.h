#pragma once

#include "korva_export.h"

#include <QtGlobal>

// Static descriptions of service interfaces and contract types. They are
// plain constant data (generated tables), so a service module describes
// thousands of types without code of its own; their addresses are the type
// identities that the registries and the remotable objects work with.

namespace korva::soap {

// Built-in XML Schema types, plus the kinds that refer to a TypeInfo.
enum class XsdType : quint8 {
    None, // no type (an operation without a result)
    String,
    Int,
    Long,
    Short,
    UnsignedByte,
    Double,
    Boolean,
    Decimal,
    DateTime,
    AnyType,
    Schema, // an XML document held by reference (xs:schema)
    User, // a class, array, enumeration or string alias: see TypeInfo
};

// Property and parameter flag word.
namespace Flags {
constexpr int None = -1; // no flag word at all: an always-present, plain element
constexpr int Optional = 1;
constexpr int Unbounded = 2;
constexpr int Nillable = 4;
constexpr int Unqualified = 8;
constexpr int Reference = 128;
} // namespace Flags

inline bool hasFlag(int flags, int flag)
{
    return flags != Flags::None && (flags & flag);
}

enum class TypeKind : quint8 { Class, Array, Enumeration, Alias };

struct TypeInfo;

struct PropertyInfo
{
    const char *name;
    XsdType xsd;
    const TypeInfo *type; // set when xsd is User
    int flags; // Flags::None or a combination of the flag bits
};

struct TypeInfo
{
    TypeKind kind;
    const char *name; // internal name: the class or type name in its module
    const char *unit; // the module that declares it
    // Class: base class (or none) and its own properties in wire order.
    const TypeInfo *base = nullptr;
    const PropertyInfo *properties = nullptr;
    int propertyCount = 0;
    // Array: element type.
    XsdType itemXsd = XsdType::None;
    const TypeInfo *itemType = nullptr;
    // Enumeration: members in order; each name is its XML value.
    const char *const *members = nullptr;
    int memberCount = 0;
};

enum class ParamDirection : quint8 { In, InOut, Out };

struct ParamInfo
{
    const char *name;
    XsdType xsd;
    const TypeInfo *type;
    ParamDirection direction;
};

struct MethodInfo
{
    const char *name;
    const ParamInfo *params;
    int paramCount;
    XsdType resultXsd; // None: no result
    const TypeInfo *resultType;
};

struct InterfaceInfo
{
    const char *name;
    const char *guid;
    const char *unit;
    const MethodInfo *methods;
    int methodCount;
};

// True when `type` is `base` or derives from it.
KORVA_EXPORT bool inheritsFrom(const TypeInfo *type, const TypeInfo *base);

// XML Schema name of a built-in type ("int", "dateTime", ...); empty for User/None.
KORVA_EXPORT const char *xsdTypeName(XsdType type);

} // namespace korva::soap
