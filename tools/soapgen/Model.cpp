#include "Model.h"

namespace soapgen {

const std::set<std::string> &builtins()
{
    static const std::set<std::string> b
        = { "string",  "int",     "long",     "short",   "unsignedByte", "double",
            "boolean", "decimal", "dateTime", "anyType", "schema" };
    return b;
}

} // namespace soapgen
