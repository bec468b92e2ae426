#pragma once

#include "korva_export.h"

#include <QByteArray>
#include <QString>

namespace korva::soap {

// A WSDL 1.1 document of one registered interface: its types as XML Schema
// (one schema per namespace), messages, port type, a SOAP 1.1 binding with
// each operation's style, use and SOAP action, and a service whose address is
// `address` (a placeholder when empty). It describes exactly the envelopes
// that writeRequest sends and readResponse expects. Throws SoapError for an
// unknown interface.
KORVA_EXPORT QByteArray writeWsdl(const QString &interfaceName, const QString &address = {});

} // namespace korva::soap
