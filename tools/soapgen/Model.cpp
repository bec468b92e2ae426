/*
 * Supplies the names of the built-in schema types and quotes text for generated C++.
 */
#include "Model.h"

namespace soapgen {

const std::set<std::string> &builtins()
{
    static const std::set<std::string> b
        = { "string",  "int",     "long",     "short",   "unsignedByte", "double",
            "boolean", "decimal", "dateTime", "anyType", "schema" };
    return b;
}

std::string cstr(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        // The text a"b comes out as "a\"b", with its outer quotes included.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace soapgen
