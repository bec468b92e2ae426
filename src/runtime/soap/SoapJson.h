#pragma once

#include "SoapCall.h"
#include "korva_export.h"

#include <QJsonObject>
#include <QJsonValue>

// Call arguments and results as JSON. A class is an object keyed by its
// property names, an array a JSON array, an enumeration value its member
// name, a date-time an ISO 8601 string, a decimal a string (a number is
// accepted), a 64-bit integer a number or a string (kept exactly), bytes a
// list of numbers (a base64 string is accepted), a held XML document its text.
// Unset optional properties are left out; null is null.

namespace korva::soap {

// Throws SoapCallError(Arguments) naming the path of a value that does not
// fit (unknown parameter or property, wrong type, out of range).
KORVA_EXPORT CallArguments argumentsFromJson(const OperationBinding &binding,
                                             const QJsonObject &arguments);
KORVA_EXPORT RemotablePtr objectFromJson(const TypeInfo &cls, const QJsonObject &json,
                                         const QString &path = {});

KORVA_EXPORT QJsonValue valueToJson(XsdType xsd, const TypeInfo *type, const SoapValue &value);
KORVA_EXPORT QJsonObject objectToJson(const Remotable &object);
// The bare result; with out parameters an object keyed by the result's and
// the out parameters' names; null for an operation without either.
KORVA_EXPORT QJsonValue resultToJson(const OperationBinding &binding, const CallResult &result);

} // namespace korva::soap
