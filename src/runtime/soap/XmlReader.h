#pragma once

// The one XML reader of the SOAP runtime (internal): contract objects from
// documents (SoapXml) and the parts of an answer's envelope (Envelope) are
// read by it from the same stream, with the same limits and the same words
// for what is wrong.

#include "Remotable.h"
#include "SoapError.h"
#include "SoapValueKind.h"
#include "SoapXml.h"

#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>
#include <vector>

namespace korva::soap {

class TypeRegistry;

// What the reader refused: XML that is malformed or breaks the limits, or
// well-formed XML that does not fit the contract. The message names the
// place (Class.property, line and column).
class XmlReadError : public SoapError
{
public:
    enum Kind { Malformed, Mismatch };
    XmlReadError(Kind kind, const QString &message, qint64 line, qint64 column)
        : SoapError(message)
        , m_kind(kind)
        , m_line(line)
        , m_column(column)
    { }
    Kind kind() const { return m_kind; }
    qint64 line() const { return m_line; }
    qint64 column() const { return m_column; }

private:
    Kind m_kind;
    qint64 m_line;
    qint64 m_column;
};

// How a property of a class travels: element name and namespace, and for an
// array the name and namespace of its items. Writer and reader both ask here.
struct WireProperty
{
    QString name;
    QString ns; // empty: unqualified
    QString itemName;
    QString itemNs;
    QString where; // Class.property, for messages
    bool unbounded = false;
};
const std::vector<WireProperty> &
wireProperties(QHash<const TypeInfo *, std::vector<WireProperty>> &cache, const Remotable &object);

// Copies one token of a held document to a writer (start elements keep their
// prefixes and declarations; a fragment's root declares its own prefix).
void copyXmlToken(QXmlStreamWriter &w, const QXmlStreamReader &r, bool root = false);

// SOAP encoding's writing of an object as an accessor (unqualified, typed
// with xsi:type; members unqualified, arrays as SOAP-ENC arrays). `prefixes`
// are the type namespaces declared around the body, with their prefixes;
// xsi, xsd and the SOAP-ENC prefix must be declared there too.
struct EncodedNames
{
    QHash<QString, QString> prefixes; // namespace -> prefix
};
void writeEncodedObject(QXmlStreamWriter &writer, const Remotable &object, const QString &name,
                        const EncodedNames &names);
// Document/literal: the object as element {ns}name (empty ns: unqualified)
// inside a document that declares xsi already.
void writeLiteralObject(QXmlStreamWriter &writer, const Remotable &object, const QString &name,
                        const QString &ns);

// Attributes each element and a whole document may carry.
inline constexpr int MaxAttributesPerElement = 64;
inline constexpr qint64 MaxAttributes = 2000000;

class XmlReaderPrivate
{
public:
    // Refuses the input before any parsing when it is larger than the limit
    // or carries more attributes than the caps allow (a linear scan).
    XmlReaderPrivate(const QByteArray &xml, const XmlLimits &limits);

    // SOAP encoding (rpc/encoded): accessors are read qualified or not,
    // array items under any name, and href="#id" references are resolved
    // against the multi-reference values that follow.
    void setEncoded(bool encoded) { m_encoded = encoded; }

    RemotablePtr readDocument(const TypeInfo &cls, const QString &elementName,
                              const QString &elementNs);
    void readAll();

    // Token level, for the envelope.
    QXmlStreamReader &stream() { return m_r; }
    QXmlStreamReader::TokenType next();
    // The next start element, or the end of the document.
    QXmlStreamReader::TokenType nextElement();
    // Moves to the next child element of the current one; false at its end.
    // Text between elements is refused.
    bool nextChild();
    void skipElement();
    QString readText();
    bool isNil() const;
    // (namespace, local name) of a prefixed name in scope.
    std::pair<QString, QString> qname(QStringView text) const;
    // The content of the current element as XML text (a fault's detail).
    QString captureContent();

    // Reads the current element as the value of `p` into `slot`; `where`
    // names it in messages. Array items are named `itemName` (any name in
    // SOAP encoding).
    void readValue(const PropertyInfo &p, Remotable::Value &slot, const QString &where,
                   const QString &itemName);
    // The current element is an independent element of the body: read it
    // when it is a multi-reference value that an accessor referred to.
    bool readReferencedValue();
    // Throws when an href was left without its value.
    void checkReferences() const;

    // A deep copy (a multi-reference value referred to more than once).
    static RemotablePtr cloneObject(const Remotable *object);

    [[noreturn]] void fail(const QString &message) const;
    [[noreturn]] void failMalformed(const QString &message) const;

private:
    void failRoot(const QString &ns, const QString &name) const;
    QString resolvePrefix(QStringView prefix) const;
    std::pair<QString, QString> xsiType();
    const TypeInfo *actualClass(const TypeInfo *declared);
    QVariant parseScalar(XsdType xsd, const TypeInfo *type, const QString &text,
                         const QString &where);
    QVariant readAny(const QString &where);
    XmlFragmentPtr readFragment();
    RemotablePtr readObjectElement(const TypeInfo *declared);
    void readObject(Remotable &object);
    void readItem(const TypeInfo *array, const QString &where, Remotable::Value &slot,
                  size_t index);
    void readArray(const PropertyInfo &p, Remotable::Value &slot, const QString &where,
                   const QString &itemName);
    void readContent(const PropertyInfo &p, Remotable::Value &slot, const QString &where,
                     const QString &itemName);
    // Where a value goes: a slot, or an item of the array in a slot.
    struct Destination
    {
        Remotable::Value *slot;
        qsizetype index; // < 0: the slot itself
    };
    struct PendingRead
    {
        std::function<void()> read;
        Destination dest;
    };
    // An href="#id" on the current element: the value is copied from the
    // element with that id, read now or when it comes.
    bool isReference() const;
    void deferReference(std::function<void()> read, Destination dest);
    void noteValue(const QString &id, Destination dest);
    void copyValue(Destination from, Destination to, const QString &id);

    QXmlStreamReader m_r;
    XmlLimits m_limits;
    const TypeRegistry &m_reg;
    bool m_encoded = false;
    int m_depth = 0;
    qint64 m_elements = 0;
    std::vector<QXmlStreamNamespaceDeclarations> m_scopes;
    QHash<const TypeInfo *, std::vector<WireProperty>> m_wire;
    QHash<QString, std::vector<PendingRead>> m_pending; // ids referred to, not yet read
    QHash<QString, Destination> m_read; // ids read, and where their values went
};

} // namespace korva::soap
