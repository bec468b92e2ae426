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
// Attributes are capped too, per element and in all (XmlReader.h).
struct XmlLimits
{
    qint64 maxBytes = 32 * 1024 * 1024;
    int maxDepth = 256;
    qint64 maxElements = 500000;
};

// Writes the object as one element, following its properties' flags. An
// empty name or namespace means the class's registered XML name / namespace.
// Throws SoapError when a class is not registered, a required value is
// missing or a text holds a character that XML cannot carry (the error names
// the property). A property assigned no value is written as nil where it is
// nillable, else with its type's default; an enumeration or a data set (a
// class holding a required inline schema) has no default: without a value it
// is left out where optional and refused where it may be neither.
KORVA_EXPORT void writeObject(QXmlStreamWriter &writer, const Remotable &object,
                              const QString &elementName = {}, const QString &elementNs = {});
KORVA_EXPORT QByteArray toXml(const Remotable &object, const QString &elementName = {},
                              const QString &elementNs = {});

// Reads one element as an object of `cls` (or of the registered class named
// by its xsi:type, which must derive from `cls`). The document element must
// be the class's registered element (XML name and namespace) or that of a
// registered class derived from it. Throws SoapError with the line and column
// for malformed, hostile or mistyped XML, another document element, array
// items under another element name, an element the class does not have or an
// always-present element that is missing.
KORVA_EXPORT RemotablePtr fromXml(const QByteArray &xml, const TypeInfo &cls,
                                  const XmlLimits &limits = {});
// The same for a document whose element is named otherwise (a message part or
// a result element): the document element must be {elementNs}elementName.
KORVA_EXPORT RemotablePtr fromXml(const QByteArray &xml, const TypeInfo &cls,
                                  const QString &elementName, const QString &elementNs,
                                  const XmlLimits &limits = {});

// Applies the reader's limits to a whole document without reading it into
// objects: size, no DTD or entity references, depth, element count and
// well-formedness. For XML from outside that is taken apart by other means
// (an envelope): call this first. Throws SoapError as fromXml does.
KORVA_EXPORT void checkXmlLimits(const QByteArray &xml, const XmlLimits &limits = {});

// Position of the first character in `text` that an XML 1.0 document cannot
// carry (a control character other than tab, line feed and carriage return,
// U+FFFE, U+FFFF or a lone UTF-16 surrogate); -1 when there is none.
KORVA_EXPORT qsizetype firstNonXmlChar(QStringView text);

// Writes `text` as character data the way the contract writer does: refused
// with SoapError naming `where` when firstNonXmlChar finds a character, and a
// carriage return as a character reference (a reader would turn a literal one
// into a line feed).
KORVA_EXPORT void writeXmlText(QXmlStreamWriter &writer, const QString &text, const QString &where);

// An xsd:double as text: shortest round-trip digits, NaN, INF and -INF.
KORVA_EXPORT QString xsdDoubleText(double v);
// A value of an untyped (anyType) slot as text, and its XML Schema type name
// ("string", "int", "long", "double", "boolean", "dateTime", "base64Binary").
KORVA_EXPORT QString anyTypeText(const QVariant &v, QString *xsdType);

} // namespace korva::soap
