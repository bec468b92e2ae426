// Typed C++ wrappers of one service module: what the wrapper stage needs of
// the module's layout, and the stage itself.
#pragma once

#include <string>
#include <vector>

namespace soapgen {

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
    std::string name; // registered class name, unique in the module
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

struct WrapModule
{
    std::string name;
    std::vector<WrapClass> classes; // bases before the classes deriving from them
    std::vector<WrapIface> ifaces;
};

// <Module>.wrappers.h: inline classes over the contract objects and the
// generic call API.
std::string wrappersHeader(const WrapModule &module);
// TypedWrappers.h: the base and conversions every module's wrappers share.
std::string wrappersSupportHeader();

} // namespace soapgen
