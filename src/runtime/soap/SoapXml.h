#pragma once

#include "Remotable.h"
#include "korva_export.h"

#include <QByteArray>
#include <QString>

class QXmlStreamWriter;

namespace korva::soap {

inline constexpr char XsiNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char XsdNamespace[] = "http://www.w3.org/2001/XMLSchema";

// Bounds for reading XML from outside: the input is refused before any work
// when it is too large, and while reading when it nests too deep or holds too
// many elements. Document type declarations and entity references are
// always refused.
struct XmlLimits
{
    qint64 maxBytes = 32 * 1024 * 1024;
    int maxDepth = 256;
    qint64 maxElements = 500000;
};

// Writes the object as one element, following its properties' flags. An
// empty name or namespace means the class's registered XML name / namespace.
// Throws SoapError when a class is not registered or a required value is
// missing.
KORVA_EXPORT void writeObject(QXmlStreamWriter &writer, const Remotable &object,
                              const QString &elementName = {}, const QString &elementNs = {});
KORVA_EXPORT QByteArray toXml(const Remotable &object, const QString &elementName = {},
                              const QString &elementNs = {});

// Reads one element as an object of `cls` (or of the registered class named
// by its xsi:type, which must derive from `cls`). Throws SoapError with the
// line and column for malformed, hostile or mistyped XML.
KORVA_EXPORT RemotablePtr fromXml(const QByteArray &xml, const TypeInfo &cls,
                                  const XmlLimits &limits = {});

} // namespace korva::soap
