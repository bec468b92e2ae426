#pragma once

#include "SoapTypes.h"
#include "korva_export.h"

#include <QHash>
#include <QString>
#include <cstddef>

namespace korva::soap {

// One call of a registry operation, as a row of a generated table; a service
// module registers itself by running its table in order.
enum class RegistrationOp : quint8 {
    Interface, // a = namespace, b = WSDL encoding, c = documentation, d = external name
    DefaultSoapAction, // a = action pattern
    InvokeOptions, // flags = InvokeOption
    MethodInfo, // a = operation, b = external name, c = return declaration, flags
    ParamInfo, // a = operation, b = parameter, c = external name, d = declaration, flags
    Class, // type, a = namespace, b = internal name, c = external name
    Type, // type, a = namespace, b = internal name, c = external name
    ExternalPropName, // type, a = property, b = declaration
};

struct RegistrationStep
{
    RegistrationOp op;
    const InterfaceInfo *intf;
    const TypeInfo *type;
    const char *a;
    const char *b;
    const char *c;
    const char *d;
    int flags;
};

KORVA_EXPORT void runRegistration(const RegistrationStep *steps, std::size_t count);

// Namespaces that registrations made from now on carry instead of the ones
// in their tables: each key, where a namespace, SOAP action pattern or
// parameter declaration starts with or names it, is replaced by its value.
// For the outside providers' addresses, which the contracts leave as
// placeholders. An empty map restores the tables' own.
KORVA_EXPORT void setNamespaceSubstitutions(const QHash<QString, QString> &substitutions);

// Removes a module's registrations from both registries.
KORVA_EXPORT void discardRegistrations(const char *unit);

} // namespace korva::soap
