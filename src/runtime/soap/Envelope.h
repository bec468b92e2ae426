#pragma once

#include "SoapCall.h"
#include "SoapXml.h"
#include "korva_export.h"

#include <QByteArray>

// SOAP 1.1 envelopes of registered operations: the request a client sends and
// the reading of the answer. No network here (see SoapClient).
//
// Document style: the body holds one element named after the operation in
// the interface's namespace with the input parameters as child elements
// (qualified unless registered unqualified); the answer's body holds
// "<operation>Response" with the result element (its registered return name)
// and the out parameters.
// RPC style (SOAP encoding): the same wrapper, accessors unqualified and
// typed with xsi:type; in the answer the first accessor is the result,
// whatever its name.

namespace korva::soap {

// Writes the request envelope. Throws SoapCallError(Arguments) naming the
// parameter when an argument is missing, unknown or of the wrong kind.
KORVA_EXPORT QByteArray writeRequest(const OperationBinding &binding, const CallArguments &args);

// Reads an answer. `context` names the call in messages ("ICargas.Op at URL").
// Throws SoapFault for a fault, SoapCallError(NotXml, NotEnvelope,
// BadResponse) for anything else that is not the operation's answer.
KORVA_EXPORT CallResult readResponse(const OperationBinding &binding, const QByteArray &xml,
                                     const QString &context, const XmlLimits &limits = {});

} // namespace korva::soap
