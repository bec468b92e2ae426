/*
 * Writes contract objects as XML, in document/literal or SOAP encoded style, and provides the text
 * forms of strings, doubles and variants. Each write function builds a short-lived Writer on the
 * caller's stream; its writeContent goes through an object's properties, and writeNested leads
 * back into it for object values. The pointer to the encoded names selects the style: with it
 * accessors are unqualified and typed, without it names are qualified and a type appears where it
 * is needed. Depth, prefix counter and current property are shared across the recursion. A failure
 * throws SoapError and leaves what was already written in the stream.
 */
#include "SoapXml.h"
#include "SoapError.h"
#include "SoapValueKind.h"
#include "TypeRegistry.h"
#include "XmlReader.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <charconv>
#include <cmath>

namespace korva::soap {

namespace {

const QString xsiNs = QString::fromLatin1(XsiNamespace);
const QString xsdNs = QString::fromLatin1(XsdNamespace);
const QString encNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");

QString formatDouble(double v)
{
    return xsdDoubleText(v);
}

// A data set: a class holding a required inline schema. Without the schema
// it cannot be written as its schema asks, so it has no default value.
bool isDataSet(const TypeInfo *cls)
{
    // The bases are searched too, because a TypeInfo lists only its own properties. A property
    // with Flags::None counts as required, since hasFlag is false for it.
    for (const TypeInfo *t = cls; t; t = t->base) {
        for (int i = 0; i < t->propertyCount; ++i) {
            const PropertyInfo &p = t->properties[i];
            if (p.xsd == XsdType::Schema && !hasFlag(p.flags, Flags::Optional))
                return true;
        }
    }
    return false;
}

// Looks at the instance where isDataSet looks at the type: true when a required schema is null.
// writeContent then treats the whole object as having no value.
bool isEmptyDataSet(const Remotable &object)
{
    for (int i = 0; i < object.propertyCount(); ++i) {
        const PropertyInfo &p = object.property(i);
        if (p.xsd == XsdType::Schema && !hasFlag(p.flags, Flags::Optional) && object.isNull(i))
            return true;
    }
    return false;
}

// Accepts null, which gives false. An array with an item type of its own, such as an enumeration,
// is not a byte array.
bool isByteArray(const TypeInfo *array)
{
    return array && array->kind == TypeKind::Array && !array->itemType
        && array->itemXsd == XsdType::UnsignedByte;
}

// ---------------------------------------------------------------- writer

class Writer
{
public:
    // The stream and `encoded` are held by reference and pointer, so both must outlive the Writer.
    explicit Writer(QXmlStreamWriter &w, const EncodedNames *encoded = nullptr)
        : m_w(w)
        , m_reg(TypeRegistry::instance())
        , m_encoded(encoded)
    { }

    // SOAP encoding: the object as an accessor named `name` (unqualified),
    // typed with xsi:type; its members are unqualified accessors, its arrays
    // SOAP-ENC arrays.
    void writeEncoded(const Remotable &object, const QString &name)
    {
        m_w.writeStartElement(name);
        // Attributes have to follow the start tag directly; once content is written, the stream
        // has closed the tag.
        typeAttribute(m_reg.nameSpace(&object.typeInfo()), m_reg.xmlName(&object.typeInfo()));
        writeContent(object);
        m_w.writeEndElement();
    }

    // Document/literal: the object as an element named `name` in `ns`
    // (empty: unqualified), inside a document whose prefixes are declared.
    void writeLiteral(const Remotable &object, const QString &name, const QString &ns)
    {
        start(ns, name);
        writeContent(object);
        m_w.writeEndElement();
    }

    // For an object that heads its own XML: it declares the xsi and xsd prefixes that nil and type
    // attributes further down rely on. An empty `ns` means the type's own namespace here, while in
    // writeLiteral it means unqualified.
    void writeRoot(const Remotable &object, QString name, QString ns)
    {
        if (name.isEmpty())
            name = m_reg.xmlName(&object.typeInfo());
        if (ns.isEmpty())
            ns = m_reg.nameSpace(&object.typeInfo());
        start(ns, name);
        // Comes after the start tag, so that the declaration belongs to this element and covers
        // all that is inside it.
        m_w.writeNamespace(xsiNs, QStringLiteral("xsi"));
        m_w.writeNamespace(xsdNs, QStringLiteral("xsd"));
        writeContent(object);
        m_w.writeEndElement();
    }

private:
    void start(const QString &ns, const QString &name)
    {
        if (ns.isEmpty())
            m_w.writeStartElement(name);
        else
            m_w.writeStartElement(ns, name);
    }

    // Prefix of a type namespace for an xsi:type or arrayType value: one
    // declared around the body, else declared on the current element.
    QString typePrefix(const QString &ns)
    {
        // The xsd prefix is taken as already declared around the object.
        if (ns == xsdNs)
            return QStringLiteral("xsd");
        // Reads m_encoded without a test, so this method may be called in encoded style only.
        if (const auto it = m_encoded->prefixes.constFind(ns); it != m_encoded->prefixes.cend())
            return *it;
        // The counter runs on for the Writer's whole life (t1, t2, ...), so an inner element never
        // redefines a generated prefix that an outer one uses.
        const QString prefix = QStringLiteral("t%1").arg(++m_prefixes);
        m_w.writeNamespace(ns, prefix);
        return prefix;
    }

    void typeAttribute(const QString &ns, const QString &name)
    {
        // typePrefix runs while the arguments are evaluated, so a namespace declaration it makes
        // is written before the attribute that uses it.
        m_w.writeAttribute(xsiNs, QStringLiteral("type"), typePrefix(ns) + u':' + name);
    }

    // xsi:type of a scalar (or enumeration) accessor.
    void scalarType(XsdType xsd, const TypeInfo *type)
    {
        // In literal style scalars carry no type attribute.
        if (!m_encoded)
            return;
        // An enumeration has a registered name of its own. An alias goes out as xsd:string; its
        // XsdType would be no help, because xsdTypeName gives an empty name for User.
        if (type && type->kind == TypeKind::Enumeration)
            typeAttribute(m_reg.nameSpace(type), m_reg.xmlName(type));
        else if (type && type->kind == TypeKind::Alias)
            typeAttribute(xsdNs, QStringLiteral("string"));
        else
            typeAttribute(xsdNs, QLatin1String(xsdTypeName(xsd)));
    }

    void writeNil(const QString &ns, const QString &name)
    {
        start(ns, name);
        m_w.writeAttribute(xsiNs, QStringLiteral("nil"), QStringLiteral("true"));
        m_w.writeEndElement();
    }

    void writeText(const QString &ns, const QString &name, const QString &text,
                   XsdType xsd = XsdType::None, const TypeInfo *type = nullptr)
    {
        start(ns, name);
        // writeDefault passes neither argument, so a default value has no type attribute in either
        // style.
        if (xsd != XsdType::None || type)
            scalarType(xsd, type);
        writeCharacters(text);
        m_w.writeEndElement();
    }

    void writeCharacters(const QString &text) { writeXmlText(m_w, text, m_where); }

    // A property to be written that has no value and may not be nil takes
    // its type's default (the XML Schema zero, the earliest date, an empty
    // object).
    void writeDefault(const QString &ns, const QString &name, SlotKind kind)
    {
        switch (kind) {
        case SlotKind::Decimal:
        case SlotKind::Integer:
        case SlotKind::Double:
            writeText(ns, name, QStringLiteral("0"));
            break;
        case SlotKind::Boolean:
            writeText(ns, name, QStringLiteral("false"));
            break;
        case SlotKind::DateTime:
            writeText(ns, name, QStringLiteral("0001-01-01T00:00:00"));
            break;
        case SlotKind::Schema:
            break;
        // A string or an object gets here and becomes an empty element; writeContent has dealt
        // with arrays, variants and enumerations before.
        default:
            start(ns, name);
            m_w.writeEndElement();
            break;
        }
    }

    QString scalarText(const PropertyInfo &p, XsdType xsd, const TypeInfo *type, const QVariant &v)
    {
        // Text is already the member name, the form in which JSON items are stored; a number is an
        // ordinal to look up.
        if (type && type->kind == TypeKind::Enumeration) {
            if (v.typeId() == QMetaType::QString)
                return v.toString();
            const int ordinal = v.toInt();
            // An ordinal outside the table would read past the members. The property `p` serves
            // only to name the place.
            if (ordinal < 0 || ordinal >= type->memberCount)
                throw SoapError(QStringLiteral("Bad value in %1").arg(p.name));
            return QString::fromUtf8(type->members[ordinal]);
        }
        switch (xsd) {
        case XsdType::Double:
            return formatDouble(v.toDouble());
        case XsdType::Boolean:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case XsdType::Decimal:
            // The stored text is parsed once more, so what is sent is XsDecimal's own spelling.
            return XsDecimal(v.toString()).toString();
        case XsdType::DateTime:
            return XsDateTime(v.toDateTime()).toXml();
        default:
            return v.toString();
        }
    }

    void writeAny(const QString &ns, const QString &name, const QVariant &v)
    {
        if (!v.isValid() || v.isNull()) {
            writeNil(ns, name);
            return;
        }
        QString type;
        const QString text = anyTypeText(v, &type);
        start(ns, name);
        // The prefix is fixed rather than taken from typePrefix, because this method also runs in
        // literal style.
        m_w.writeAttribute(xsiNs, QStringLiteral("type"), QStringLiteral("xsd:") + type);
        writeCharacters(text);
        m_w.writeEndElement();
    }

    void writeNested(const QString &ns, const QString &name, const Remotable &object,
                     const TypeInfo *declared)
    {
        // Bounds the recursion. The limit is the default of XmlLimits, not a configured one, and
        // the outermost object is not counted. A throw leaves the counter raised, but the Writer
        // ends with the call.
        if (++m_depth > XmlLimits().maxDepth)
            throw SoapError(
                QStringLiteral("Objects nest deeper than %1 levels").arg(XmlLimits().maxDepth));
        start(ns, name);
        const TypeInfo *actual = &object.typeInfo();
        if (m_encoded) {
            // Names the class actually held, so the reader can tell a derived object from the
            // declared one.
            typeAttribute(m_reg.nameSpace(actual), m_reg.xmlName(actual));
        } else if (actual != declared) {
            const QString actualName = m_reg.xmlName(actual);
            const QString actualNs = m_reg.nameSpace(actual);
            // Two descriptions at different addresses can share one XML name, and then no type is
            // needed. Otherwise a property declared as Shape that holds a Circle gets
            // xsi:type="t1:Circle".
            if (actualName != m_reg.xmlName(declared) || actualNs != m_reg.nameSpace(declared)) {
                // Literal style has no table of prefixes, so a new one is declared on this
                // element.
                const QString prefix = QStringLiteral("t%1").arg(++m_prefixes);
                m_w.writeNamespace(actualNs, prefix);
                m_w.writeAttribute(xsiNs, QStringLiteral("type"), prefix + u':' + actualName);
            }
        }
        writeContent(object);
        m_w.writeEndElement();
        --m_depth;
    }

    void writeFragment(const XmlFragment &fragment)
    {
        QXmlStreamReader r(fragment.xml);
        while (!r.atEnd()) {
            r.readNext();
            // The fragment is parsed while it is copied, so the tokens before the fault are
            // already in the output when this throws.
            if (r.hasError())
                throw SoapError(
                    QStringLiteral("Held XML document is malformed: %1").arg(r.errorString()));
            // An XML declaration or a DTD is not allowed inside another document, so only what
            // lies between is copied.
            if (r.isStartDocument() || r.isEndDocument() || r.isDTD())
                continue;
            copyXmlToken(m_w, r);
        }
    }

    // Settles each property in a fixed order: unspecified ones are left out, arrays and variants
    // handle their own nulls, then come the remaining nulls, and last the values by slot kind. The
    // std::get calls at the end rely on the nulls being gone by then.
    void writeContent(const Remotable &object)
    {
        const std::vector<WireProperty> &wire = wireProperties(m_wire, object);
        for (int i = 0; i < object.propertyCount(); ++i) {
            const PropertyInfo &p = object.property(i);
            if (!object.isSpecified(i))
                continue;
            const bool nillable = hasFlag(p.flags, Flags::Nillable);
            const WireProperty &w = wire[size_t(i)];
            const QString ns = m_encoded ? QString() : w.ns;
            const QString &name = w.name;
            const Remotable::Value &value = object.value(i);
            const SlotKind kind = slotKind(p);
            // std::monostate is tested first, because std::get would throw on it. A data set
            // without its schema counts as null too.
            const bool null = std::holds_alternative<std::monostate>(value)
                || (kind == SlotKind::Object && isEmptyDataSet(*std::get<RemotablePtr>(value)));
            // Set anew for each property, since a nested object leaves the name of its own last
            // property here.
            m_where = QStringLiteral("%1.%2").arg(QLatin1String(object.typeInfo().name),
                                                  QLatin1String(p.name));

            // Kept ahead of the null test because a null array can still need an empty wrapper
            // element.
            if (kind == SlotKind::Objects || kind == SlotKind::Scalars) {
                writeArray(object, i, w, ns, nillable, null);
                continue;
            }
            // A variant without a value becomes nil even when the property is not flagged
            // nillable.
            if (kind == SlotKind::AnyType) {
                writeAny(ns, name, null ? QVariant() : std::get<QVariant>(value));
                continue;
            }
            if (null) {
                // Present without a value: nil where allowed, else the type's
                // default; what has none is left out where optional.
                const bool dataSet = kind == SlotKind::Object && isDataSet(p.type);
                // A null integer that may not be nil is written as 0. A null enumeration has no
                // default: it is left out when optional and is an error when required. The same
                // goes for a schema and for a data set.
                if (nillable)
                    writeNil(ns, name);
                else if (kind != SlotKind::Enum && kind != SlotKind::Schema && !dataSet)
                    writeDefault(ns, name, kind);
                else if (!hasFlag(p.flags, Flags::Optional))
                    throw SoapError(QStringLiteral("%1 needs a value: %2 may be neither left "
                                                   "out nor nil")
                                        .arg(m_where,
                                             kind == SlotKind::Enum
                                                 ? QStringLiteral("an enumeration")
                                                 : kind == SlotKind::Schema
                                                 ? QStringLiteral("a data set's schema")
                                                 : QStringLiteral("an empty data set")));
                continue;
            }
            switch (kind) {
            case SlotKind::Object:
                writeNested(ns, name, *std::get<RemotablePtr>(value), p.type);
                break;
            case SlotKind::Schema:
                // The fragment brings its own root element, so the property's name and namespace
                // are not used.
                writeFragment(*std::get<XmlFragmentPtr>(value));
                break;
            case SlotKind::Decimal:
                writeText(ns, name, std::get<std::unique_ptr<XsDecimal>>(value)->toString(), p.xsd);
                break;
            case SlotKind::DateTime:
                writeText(ns, name, std::get<std::unique_ptr<XsDateTime>>(value)->toXml(), p.xsd);
                break;
            case SlotKind::String:
                // The type goes along so that an alias is marked as xsd:string in encoded style.
                writeText(ns, name, std::get<QString>(value), p.xsd, p.type);
                break;
            case SlotKind::Integer:
                writeText(ns, name, QString::number(std::get<qint64>(value)), p.xsd);
                break;
            case SlotKind::Double:
                writeText(ns, name, formatDouble(std::get<double>(value)), p.xsd);
                break;
            case SlotKind::Boolean:
                writeText(ns, name,
                          std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false"),
                          p.xsd);
                break;
            case SlotKind::Enum:
                writeText(ns, name, QString::fromUtf8(p.type->members[std::get<qint64>(value)]),
                          p.xsd, p.type);
                break;
            default:
                break;
            }
        }
    }

    // Writes one of two shapes. A wrapped array is an element with the property's name around its
    // items; an unbounded one puts its items straight into the parent. Three items thus make three
    // siblings, and an empty or null unbounded array leaves no trace.
    void writeArray(const Remotable &object, int i, const WireProperty &wire, const QString &ns,
                    bool nillable, bool null)
    {
        const QString &name = wire.name;
        const PropertyInfo &p = object.property(i);
        const bool unbounded = hasFlag(p.flags, Flags::Unbounded);
        // An unbounded array has no element of its own that could be nil. A null array that is not
        // nillable goes on and ends as an empty wrapper.
        if (null && nillable && !unbounded) {
            writeNil(ns, name);
            return;
        }
        const TypeInfo *array = p.type;
        if (isByteArray(array) && !unbounded) {
            // Bytes travel as one base64 text, as xs:base64Binary does.
            QByteArray bytes;
            // A null array yields no list here, so its text is empty. The bytes 1, 2, 255 become
            // "AQL/".
            if (const auto *scalars = std::get_if<QVariantList>(&object.value(i))) {
                for (const QVariant &b : *scalars)
                    bytes.append(char(b.toInt()));
            }
            writeText(ns, name, QString::fromLatin1(bytes.toBase64()),
                      m_encoded ? XsdType::String : XsdType::None);
            return;
        }
        const QString &itemName = wire.itemName;
        const QString itemNs = m_encoded ? QString() : wire.itemNs;
        if (!unbounded) {
            start(ns, name);
            if (m_encoded)
                arrayType(array, object.value(i));
            else if (!itemNs.isEmpty() && itemNs != ns)
                m_w.writeNamespace(itemNs); // once here rather than on every item
        }
        const Remotable::Value &value = object.value(i);
        // A null array matches neither branch and writes no items.
        if (const auto *objects = std::get_if<ObjectArray>(&value)) {
            for (const RemotablePtr &item : *objects) {
                if (item)
                    writeNested(itemNs, itemName, *item, array->itemType);
                else
                    writeNil(itemNs, itemName);
            }
        } else if (const auto *scalars = std::get_if<QVariantList>(&value)) {
            for (const QVariant &item : *scalars) {
                // Variants go first, because writeAny handles a missing value itself and adds the
                // type.
                if (array->itemXsd == XsdType::AnyType)
                    writeAny(itemNs, itemName, item);
                else if (!item.isValid() || item.isNull())
                    writeNil(itemNs, itemName);
                else
                    writeText(itemNs, itemName,
                              scalarText(p, array->itemXsd, array->itemType, item), array->itemXsd,
                              array->itemType);
            }
        }
        // Must test the same condition as the start tag above, or the elements no longer balance.
        if (!unbounded)
            m_w.writeEndElement();
    }

    // SOAP-ENC array attributes: xsi:type and arrayType with the count.
    void arrayType(const TypeInfo *array, const Remotable::Value &value)
    {
        // The count is part of the start tag, so it is needed before any item is written: three
        // integers declared as Int give "xsd:int[3]", and a null array gives a count of 0.
        qsizetype count = 0;
        if (const auto *objects = std::get_if<ObjectArray>(&value))
            count = qsizetype(objects->size());
        else if (const auto *scalars = std::get_if<QVariantList>(&value))
            count = scalars->size();
        // This typePrefix call also makes sure that the encoding namespace has a prefix for the
        // arrayType attribute below.
        m_w.writeAttribute(xsiNs, QStringLiteral("type"),
                           typePrefix(encNs) + QStringLiteral(":Array"));
        QString item;
        // Names the declared item type; an item of a derived class states its own type in
        // writeNested.
        if (array->itemType)
            item = typePrefix(m_reg.nameSpace(array->itemType)) + u':'
                + m_reg.xmlName(array->itemType);
        else if (array->itemXsd == XsdType::AnyType)
            item = QStringLiteral("xsd:anyType");
        else
            item = QStringLiteral("xsd:") + QLatin1String(xsdTypeName(array->itemXsd));
        m_w.writeAttribute(encNs, QStringLiteral("arrayType"),
                           item + u'[' + QString::number(count) + u']');
    }

    QXmlStreamWriter &m_w;
    const TypeRegistry &m_reg;
    // Null in literal style.
    const EncodedNames *m_encoded;
    QHash<const TypeInfo *, std::vector<WireProperty>> m_wire;
    // Objects now open through writeNested.
    int m_depth = 0;
    int m_prefixes = 0;
    QString m_where; // Class.property being written, for errors
};

} // namespace

// Gives the index of the first UTF-16 unit that XML 1.0 does not allow, or -1 when there is none,
// as for empty text.
qsizetype firstNonXmlChar(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Settles ordinary text with one test; the surrogates begin at 0xD800.
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (c < 0x20) {
            if (c == u'\t' || c == u'\n' || c == u'\r')
                continue;
            return i;
        }
        // A pair stands for one character above U+FFFF and is stepped over as a whole. A high half
        // at the end, or before anything but a low half, is refused.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                ++i;
                continue;
            }
            return i;
        }
        // A low half seen here has no high half before it, because pairs were consumed above.
        // U+FFFE and U+FFFF are not XML characters.
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            return i;
    }
    return -1;
}

// The whole text is checked before any of it is written, so a refused text leaves no part of
// itself in the stream.
void writeXmlText(QXmlStreamWriter &writer, const QString &text, const QString &where)
{
    if (const qsizetype bad = firstNonXmlChar(text); bad >= 0) {
        // The code is padded to four digits, so character 1 shows as U+0001. The position counts
        // UTF-16 units from 1.
        const QString code
            = QString::number(text.at(bad).unicode(), 16).toUpper().rightJustified(4, u'0');
        throw SoapError(QStringLiteral("%1 holds a character that XML cannot carry "
                                       "(U+%2 at position %3)")
                            .arg(where, code)
                            .arg(bad + 1));
    }
    qsizetype from = 0;
    // An XML parser turns a literal carriage return into a line feed, so each one is written as a
    // character reference. "a\r\nb" goes out as "a", the reference, then "\nb".
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
        writer.writeCharacters(text.mid(from, cr - from));
        writer.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    writer.writeCharacters(from ? text.mid(from) : text);
}

void writeObject(QXmlStreamWriter &writer, const Remotable &object, const QString &elementName,
                 const QString &elementNs)
{
    // Each call has a fresh Writer, so the depth starts at 0 and generated prefixes start again at
    // t1.
    Writer(writer).writeRoot(object, elementName, elementNs);
}

void writeLiteralObject(QXmlStreamWriter &writer, const Remotable &object, const QString &name,
                        const QString &ns)
{
    Writer(writer).writeLiteral(object, name, ns);
}

void writeEncodedObject(QXmlStreamWriter &writer, const Remotable &object, const QString &name,
                        const EncodedNames &names)
{
    Writer(writer, &names).writeEncoded(object, name);
}

QByteArray toXml(const Remotable &object, const QString &elementName, const QString &elementNs)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    writeObject(w, object, elementName, elementNs);
    w.writeEndDocument();
    return out;
}

QString xsdDoubleText(double v)
{
    // std::to_chars would spell these values "nan" and "inf", which XML Schema does not accept.
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Gives the shortest text that reads back as the same double, whatever the locale: 0.1 stays
    // "0.1". That form takes far fewer than 64 characters, so the buffer suffices.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Returns the text and, when `xsdType` is not null, the schema type name without a prefix;
// writeAny adds the prefix. Types without a case of their own go out as strings.
QString anyTypeText(const QVariant &v, QString *xsdType)
{
    QString type = QStringLiteral("string");
    QString text;
    switch (v.typeId()) {
    case QMetaType::Bool:
        type = QStringLiteral("boolean");
        text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        type = QStringLiteral("int");
        text = v.toString();
        break;
    // An unsigned int is named long because its upper half does not fit xsd:int.
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
        type = QStringLiteral("long");
        text = v.toString();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        type = QStringLiteral("double");
        text = xsdDoubleText(v.toDouble());
        break;
    case QMetaType::QDateTime:
        type = QStringLiteral("dateTime");
        text = XsDateTime(v.toDateTime()).toXml();
        break;
    case QMetaType::QByteArray:
        type = QStringLiteral("base64Binary");
        text = QString::fromLatin1(v.toByteArray().toBase64());
        break;
    default:
        text = v.toString();
        break;
    }
    if (xsdType)
        *xsdType = type;
    return text;
}

} // namespace korva::soap
