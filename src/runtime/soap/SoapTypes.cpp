/*
 * Implements the SOAP error's constructor and two lookups over the static type tables: a walk up
 * the base classes and the schema name of a built-in type.
 */
#include "SoapTypes.h"
#include "SoapError.h"

namespace korva::soap {

SoapError::SoapError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }

bool inheritsFrom(const TypeInfo *type, const TypeInfo *base)
{
    // Compares addresses, not names; a null `type` skips the loop and gives false.
    for (; type; type = type->base) {
        if (type == base)
            return true;
    }
    return false;
}

const char *xsdTypeName(XsdType type)
{
    switch (type) {
    case XsdType::String:
        return "string";
    case XsdType::Int:
        return "int";
    case XsdType::Long:
        return "long";
    case XsdType::Short:
        return "short";
    case XsdType::UnsignedByte:
        return "unsignedByte";
    case XsdType::Double:
        return "double";
    case XsdType::Boolean:
        return "boolean";
    case XsdType::Decimal:
        return "decimal";
    case XsdType::DateTime:
        return "dateTime";
    case XsdType::AnyType:
        return "anyType";
    case XsdType::Schema:
        return "schema";
    case XsdType::None:
    case XsdType::User:
        break;
    }
    // Empty rather than null, so callers can wrap it in QLatin1String and print it.
    return "";
}

} // namespace korva::soap
