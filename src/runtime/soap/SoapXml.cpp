#include "SoapXml.h"
#include "SoapError.h"
#include "SoapValueKind.h"
#include "TypeRegistry.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <charconv>
#include <cmath>

namespace korva::soap {

namespace {

const QString xsiNs = QString::fromLatin1(XsiNamespace);
const QString xsdNs = QString::fromLatin1(XsdNamespace);

QString formatDouble(double v)
{
    return xsdDoubleText(v);
}

// A data set: a class holding a required inline schema. Without the schema
// it cannot be written as its schema asks, so it has no default value.
bool isDataSet(const TypeInfo *cls)
{
    for (const TypeInfo *t = cls; t; t = t->base) {
        for (int i = 0; i < t->propertyCount; ++i) {
            const PropertyInfo &p = t->properties[i];
            if (p.xsd == XsdType::Schema && !hasFlag(p.flags, Flags::Optional))
                return true;
        }
    }
    return false;
}

bool isEmptyDataSet(const Remotable &object)
{
    for (int i = 0; i < object.propertyCount(); ++i) {
        const PropertyInfo &p = object.property(i);
        if (p.xsd == XsdType::Schema && !hasFlag(p.flags, Flags::Optional) && object.isNull(i))
            return true;
    }
    return false;
}

bool isByteArray(const TypeInfo *array)
{
    return array && array->kind == TypeKind::Array && !array->itemType
        && array->itemXsd == XsdType::UnsignedByte;
}

// ---------------------------------------------------------------- writer

// Copies one token of a held document. Start elements keep their own
// prefixes and declarations as written (QXmlStreamWriter::writeCurrentToken
// would add declarations of its own beside the copied ones and write a
// namespace twice). The fragment's root also declares the prefix of its own
// name when an ancestor outside the fragment declared it.
void copyToken(QXmlStreamWriter &w, const QXmlStreamReader &r, bool root = false)
{
    if (!r.isStartElement()) {
        w.writeCurrentToken(r);
        return;
    }
    w.writeStartElement(r.qualifiedName().toString());
    const auto declarations = r.namespaceDeclarations();
    bool ownPrefixDeclared = false;
    for (const QXmlStreamNamespaceDeclaration &d : declarations) {
        if (d.prefix() == r.prefix())
            ownPrefixDeclared = true;
        w.writeAttribute(d.prefix().isEmpty() ? QStringLiteral("xmlns")
                                              : QStringLiteral("xmlns:") + d.prefix().toString(),
                         d.namespaceUri().toString());
    }
    if (root && !ownPrefixDeclared && !r.namespaceUri().isEmpty())
        w.writeAttribute(r.prefix().isEmpty() ? QStringLiteral("xmlns")
                                              : QStringLiteral("xmlns:") + r.prefix().toString(),
                         r.namespaceUri().toString());
    for (const QXmlStreamAttribute &a : r.attributes())
        w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
}

class Writer
{
public:
    explicit Writer(QXmlStreamWriter &w)
        : m_w(w)
        , m_reg(TypeRegistry::instance())
    { }

    void writeRoot(const Remotable &object, QString name, QString ns)
    {
        if (name.isEmpty())
            name = m_reg.xmlName(&object.typeInfo());
        if (ns.isEmpty())
            ns = m_reg.nameSpace(&object.typeInfo());
        start(ns, name);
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

    void writeNil(const QString &ns, const QString &name)
    {
        start(ns, name);
        m_w.writeAttribute(xsiNs, QStringLiteral("nil"), QStringLiteral("true"));
        m_w.writeEndElement();
    }

    void writeText(const QString &ns, const QString &name, const QString &text)
    {
        start(ns, name);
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
        default:
            start(ns, name);
            m_w.writeEndElement();
            break;
        }
    }

    QString scalarText(const PropertyInfo &p, XsdType xsd, const TypeInfo *type, const QVariant &v)
    {
        if (type && type->kind == TypeKind::Enumeration) {
            if (v.typeId() == QMetaType::QString)
                return v.toString();
            const int ordinal = v.toInt();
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
        m_w.writeAttribute(xsiNs, QStringLiteral("type"), QStringLiteral("xsd:") + type);
        writeCharacters(text);
        m_w.writeEndElement();
    }

    void writeNested(const QString &ns, const QString &name, const Remotable &object,
                     const TypeInfo *declared)
    {
        if (++m_depth > XmlLimits().maxDepth)
            throw SoapError(
                QStringLiteral("Objects nest deeper than %1 levels").arg(XmlLimits().maxDepth));
        start(ns, name);
        const TypeInfo *actual = &object.typeInfo();
        if (actual != declared) {
            const QString actualName = m_reg.xmlName(actual);
            const QString actualNs = m_reg.nameSpace(actual);
            if (actualName != m_reg.xmlName(declared) || actualNs != m_reg.nameSpace(declared)) {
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
            if (r.hasError())
                throw SoapError(
                    QStringLiteral("Held XML document is malformed: %1").arg(r.errorString()));
            if (r.isStartDocument() || r.isEndDocument() || r.isDTD())
                continue;
            copyToken(m_w, r);
        }
    }

    void writeContent(const Remotable &object)
    {
        for (int i = 0; i < object.propertyCount(); ++i) {
            const PropertyInfo &p = object.property(i);
            if (!object.isSpecified(i))
                continue;
            const bool nillable = hasFlag(p.flags, Flags::Nillable);
            const QString declNs = m_reg.nameSpace(object.declaringClass(i));
            const QString ns = hasFlag(p.flags, Flags::Unqualified) ? QString() : declNs;
            const QString name = QString::fromUtf8(p.name);
            const Remotable::Value &value = object.value(i);
            const SlotKind kind = slotKind(p);
            const bool null = std::holds_alternative<std::monostate>(value)
                || (kind == SlotKind::Object && isEmptyDataSet(*std::get<RemotablePtr>(value)));
            m_where = QStringLiteral("%1.%2").arg(QLatin1String(object.typeInfo().name),
                                                  QLatin1String(p.name));

            if (kind == SlotKind::ObjectArray || kind == SlotKind::ScalarArray) {
                writeArray(object, i, ns, name, nillable, null);
                continue;
            }
            if (kind == SlotKind::AnyType) {
                writeAny(ns, name, null ? QVariant() : std::get<QVariant>(value));
                continue;
            }
            if (null) {
                // Present without a value: nil where allowed, else the type's
                // default; what has none is left out where optional.
                const bool dataSet = kind == SlotKind::Object && isDataSet(p.type);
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
                writeFragment(*std::get<XmlFragmentPtr>(value));
                break;
            case SlotKind::Decimal:
                writeText(ns, name, std::get<std::unique_ptr<XsDecimal>>(value)->toString());
                break;
            case SlotKind::DateTime:
                writeText(ns, name, std::get<std::unique_ptr<XsDateTime>>(value)->toXml());
                break;
            case SlotKind::String:
                writeText(ns, name, std::get<QString>(value));
                break;
            case SlotKind::Integer:
                writeText(ns, name, QString::number(std::get<qint64>(value)));
                break;
            case SlotKind::Double:
                writeText(ns, name, formatDouble(std::get<double>(value)));
                break;
            case SlotKind::Boolean:
                writeText(ns, name,
                          std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false"));
                break;
            case SlotKind::Enum:
                writeText(ns, name, QString::fromUtf8(p.type->members[std::get<qint64>(value)]));
                break;
            default:
                break;
            }
        }
    }

    void writeArray(const Remotable &object, int i, const QString &ns, const QString &name,
                    bool nillable, bool null)
    {
        const PropertyInfo &p = object.property(i);
        const bool unbounded = hasFlag(p.flags, Flags::Unbounded);
        if (null && nillable && !unbounded) {
            writeNil(ns, name);
            return;
        }
        const TypeInfo *array = p.type;
        if (isByteArray(array) && !unbounded) {
            // Bytes travel as one base64 text, as xs:base64Binary does.
            QByteArray bytes;
            if (const auto *scalars = std::get_if<QVariantList>(&object.value(i))) {
                for (const QVariant &b : *scalars)
                    bytes.append(char(b.toInt()));
            }
            writeText(ns, name, QString::fromLatin1(bytes.toBase64()));
            return;
        }
        const QString itemName = m_reg.arrayItemName(object.declaringClass(i), p);
        QString itemNs;
        if (!hasFlag(p.flags, Flags::Unqualified))
            itemNs = unbounded ? ns : m_reg.nameSpace(array);
        if (!unbounded) {
            start(ns, name);
            if (!itemNs.isEmpty() && itemNs != ns)
                m_w.writeNamespace(itemNs); // once here rather than on every item
        }
        const Remotable::Value &value = object.value(i);
        if (const auto *objects = std::get_if<ObjectArray>(&value)) {
            for (const RemotablePtr &item : *objects) {
                if (item)
                    writeNested(itemNs, itemName, *item, array->itemType);
                else
                    writeNil(itemNs, itemName);
            }
        } else if (const auto *scalars = std::get_if<QVariantList>(&value)) {
            for (const QVariant &item : *scalars) {
                if (array->itemXsd == XsdType::AnyType)
                    writeAny(itemNs, itemName, item);
                else if (!item.isValid() || item.isNull())
                    writeNil(itemNs, itemName);
                else
                    writeText(itemNs, itemName,
                              scalarText(p, array->itemXsd, array->itemType, item));
            }
        }
        if (!unbounded)
            m_w.writeEndElement();
    }

    QXmlStreamWriter &m_w;
    const TypeRegistry &m_reg;
    int m_depth = 0;
    int m_prefixes = 0;
    QString m_where; // Class.property being written, for errors
};

} // namespace

qsizetype firstNonXmlChar(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (c < 0x20) {
            if (c == u'\t' || c == u'\n' || c == u'\r')
                continue;
            return i;
        }
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                ++i;
                continue;
            }
            return i;
        }
        if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            return i;
    }
    return -1;
}

void writeXmlText(QXmlStreamWriter &writer, const QString &text, const QString &where)
{
    if (const qsizetype bad = firstNonXmlChar(text); bad >= 0) {
        const QString code
            = QString::number(text.at(bad).unicode(), 16).toUpper().rightJustified(4, u'0');
        throw SoapError(QStringLiteral("%1 holds a character that XML cannot carry "
                                       "(U+%2 at position %3)")
                            .arg(where, code)
                            .arg(bad + 1));
    }
    qsizetype from = 0;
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
    Writer(writer).writeRoot(object, elementName, elementNs);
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

// ---------------------------------------------------------------- reader

class XmlReaderPrivate
{
public:
    XmlReaderPrivate(const QByteArray &xml, const XmlLimits &limits)
        : m_r(xml)
        , m_limits(limits)
        , m_reg(TypeRegistry::instance())
    { }

    // Reads the document element as `cls`. Without an expected element name
    // it must be the class's own element or that of a registered class
    // derived from it.
    RemotablePtr readDocument(const TypeInfo &cls, const QString &elementName,
                              const QString &elementNs)
    {
        while (next() != QXmlStreamReader::StartElement) {
            if (m_r.atEnd())
                fail(QStringLiteral("The document has no element"));
        }
        const TypeInfo *declared = &cls;
        if (!elementName.isEmpty()) {
            if (m_r.name() != elementName || m_r.namespaceUri() != elementNs)
                failRoot(elementNs, elementName);
        } else {
            const QString ns = m_reg.nameSpace(&cls);
            const QString name = m_reg.xmlName(&cls);
            if (m_r.name() != name || m_r.namespaceUri() != ns) {
                declared = nullptr;
                const QList<const TypeInfo *> named
                    = m_reg.findAllByXmlName(m_r.namespaceUri().toString(), m_r.name().toString());
                for (const TypeInfo *candidate : named) {
                    if (candidate->kind == TypeKind::Class && inheritsFrom(candidate, &cls)) {
                        declared = candidate;
                        break;
                    }
                }
                if (!declared)
                    failRoot(ns, name);
            }
        }
        if (isNil())
            fail(QStringLiteral("The document element is nil"));
        RemotablePtr object = createObject(*actualClass(declared));
        readObject(*object);
        while (!m_r.atEnd())
            next();
        return object;
    }

    // Reads to the end, applying the limits.
    void readAll()
    {
        while (!m_r.atEnd())
            next();
        if (m_elements == 0)
            fail(QStringLiteral("The document has no element"));
    }

private:
    SoapError error(const QString &message) const
    {
        return SoapError(QStringLiteral("XML refused at line %1, column %2: %3")
                             .arg(m_r.lineNumber())
                             .arg(m_r.columnNumber())
                             .arg(message));
    }

    [[noreturn]] void fail(const QString &message) { throw error(message); }

    [[noreturn]] void failRoot(const QString &ns, const QString &name)
    {
        fail(QStringLiteral("the document element is {%1}%2, not {%3}%4")
                 .arg(m_r.namespaceUri(), m_r.name(), ns, name));
    }

    QXmlStreamReader::TokenType next()
    {
        const QXmlStreamReader::TokenType t = m_r.readNext();
        switch (t) {
        case QXmlStreamReader::Invalid:
            fail(m_r.errorString());
        case QXmlStreamReader::DTD:
            fail(QStringLiteral("document type declarations are not accepted"));
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("entity references are not accepted"));
        case QXmlStreamReader::StartElement:
            if (++m_depth > m_limits.maxDepth)
                fail(QStringLiteral("elements nest deeper than %1 levels").arg(m_limits.maxDepth));
            if (++m_elements > m_limits.maxElements)
                fail(QStringLiteral("more than %1 elements").arg(m_limits.maxElements));
            m_scopes.push_back(m_r.namespaceDeclarations());
            break;
        case QXmlStreamReader::EndElement:
            --m_depth;
            m_scopes.pop_back();
            break;
        default:
            break;
        }
        return t;
    }

    QString resolvePrefix(QStringView prefix) const
    {
        for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
            for (const QXmlStreamNamespaceDeclaration &d : *scope) {
                if (d.prefix() == prefix)
                    return d.namespaceUri().toString();
            }
        }
        if (prefix == QLatin1String("xml"))
            return QStringLiteral("http://www.w3.org/XML/1998/namespace");
        return {};
    }

    bool isNil() const
    {
        const QStringView nil = m_r.attributes().value(xsiNs, QStringLiteral("nil"));
        return nil == QLatin1String("true") || nil == QLatin1String("1");
    }

    // (namespace, local name) of the xsi:type attribute; empty if none.
    std::pair<QString, QString> xsiType()
    {
        const QString type = m_r.attributes().value(xsiNs, QStringLiteral("type")).toString();
        if (type.isEmpty())
            return {};
        const qsizetype colon = type.indexOf(u':');
        const QString prefix = colon < 0 ? QString() : type.left(colon);
        const QString local = type.mid(colon + 1);
        const QString ns = resolvePrefix(prefix);
        if (!prefix.isEmpty() && ns.isEmpty())
            fail(QStringLiteral("undeclared prefix in xsi:type \"%1\"").arg(type));
        return { ns, local };
    }

    const TypeInfo *actualClass(const TypeInfo *declared)
    {
        const auto [ns, local] = xsiType();
        if (local.isEmpty())
            return declared;
        const TypeInfo *named = m_reg.findByXmlName(ns, local);
        if (!named || named->kind != TypeKind::Class)
            fail(QStringLiteral("unknown type {%1}%2").arg(ns, local));
        // An element twin is registered under the same name as its type.
        for (const TypeInfo *candidate : m_reg.findAllByXmlName(ns, local)) {
            if (inheritsFrom(candidate, declared))
                return candidate;
        }
        fail(QStringLiteral("type %1 is not a %2").arg(local, declared->name));
    }

    void skipElement()
    {
        const int depth = m_depth;
        while (m_depth >= depth)
            next();
    }

    QString readText()
    {
        QString text;
        for (;;) {
            switch (next()) {
            case QXmlStreamReader::Characters:
                text += m_r.text();
                break;
            case QXmlStreamReader::EndElement:
                return text;
            case QXmlStreamReader::StartElement:
                fail(QStringLiteral("element %1 where a value was expected").arg(m_r.name()));
            default:
                break;
            }
        }
    }

    QVariant parseScalar(XsdType xsd, const TypeInfo *type, const QString &text,
                         const QString &where)
    {
        const auto bad = [&](const char *what) {
            return error(QStringLiteral("\"%1\" in %2 is not %3").arg(text.left(40), where, what));
        };
        if (type && type->kind == TypeKind::Enumeration) {
            const QString t = text.trimmed();
            for (int k = 0; k < type->memberCount; ++k) {
                if (QLatin1String(type->members[k]) == t)
                    return k;
            }
            throw bad("a member of the enumeration");
        }
        if (type && type->kind == TypeKind::Alias)
            return text;
        const QString t = text.trimmed();
        bool ok = true;
        switch (xsd) {
        case XsdType::String:
            return text;
        case XsdType::Int:
        case XsdType::Long:
        case XsdType::Short:
        case XsdType::UnsignedByte: {
            const qint64 v = t.toLongLong(&ok);
            if (!ok || !integerInRange(xsd, v))
                throw bad(xsdTypeName(xsd));
            return v;
        }
        case XsdType::Double: {
            if (t == QLatin1String("INF"))
                return qInf();
            if (t == QLatin1String("-INF"))
                return -qInf();
            if (t == QLatin1String("NaN"))
                return qQNaN();
            const double v = t.toDouble(&ok);
            if (!ok)
                throw bad("a double");
            return v;
        }
        case XsdType::Boolean:
            if (t == QLatin1String("true") || t == QLatin1String("1"))
                return true;
            if (t == QLatin1String("false") || t == QLatin1String("0"))
                return false;
            throw bad("a boolean");
        case XsdType::Decimal:
            try {
                return XsDecimal(t).toString();
            } catch (const SoapError &) {
                throw bad("a decimal");
            }
        case XsdType::DateTime:
            try {
                return XsDateTime::fromXml(t).value();
            } catch (const SoapError &) {
                throw bad("a date and time");
            }
        default:
            return text;
        }
    }

    QVariant readAny(const QString &where)
    {
        if (isNil()) {
            skipElement();
            return {};
        }
        const auto [ns, local] = xsiType();
        const QString text = readText();
        if (local.isEmpty() || ns != xsdNs)
            return text;
        static const struct
        {
            const char *name;
            XsdType type;
        } known[] = { { "boolean", XsdType::Boolean }, { "int", XsdType::Int },
                      { "long", XsdType::Long },       { "short", XsdType::Short },
                      { "double", XsdType::Double },   { "unsignedByte", XsdType::UnsignedByte } };
        for (const auto &k : known) {
            if (local == QLatin1String(k.name)) {
                QVariant v = parseScalar(k.type, nullptr, text, where);
                if (k.type == XsdType::Int || k.type == XsdType::Short)
                    return int(v.toLongLong());
                return v;
            }
        }
        if (local == QLatin1String("dateTime"))
            return XsDateTime::fromXml(text).value();
        if (local == QLatin1String("base64Binary"))
            return QByteArray::fromBase64(text.toLatin1());
        return text;
    }

    XmlFragmentPtr readFragment()
    {
        auto fragment = std::make_shared<XmlFragment>();
        QXmlStreamWriter w(&fragment->xml);
        copyToken(w, m_r, true);
        const int depth = m_depth;
        while (m_depth >= depth) {
            next();
            copyToken(w, m_r);
        }
        return fragment;
    }

    RemotablePtr readItemObject(const TypeInfo *declared)
    {
        if (isNil()) {
            skipElement();
            return nullptr;
        }
        RemotablePtr item = createObject(*actualClass(declared));
        readObject(*item);
        return item;
    }

    QVariant readItemScalar(const TypeInfo *array, const QString &where)
    {
        if (array->itemXsd == XsdType::AnyType)
            return readAny(where);
        if (isNil()) {
            skipElement();
            return {};
        }
        QVariant v = parseScalar(array->itemXsd, array->itemType, readText(), where);
        if (array->itemType && array->itemType->kind == TypeKind::Enumeration)
            return QString::fromUtf8(array->itemType->members[v.toInt()]);
        return v;
    }

    void readWrappedArray(Remotable &object, int i, const QString &itemName)
    {
        const PropertyInfo &p = object.property(i);
        const QString where = QString::fromUtf8(p.name);
        Remotable::Value &slot = slotOf(object, i);
        if (isByteArray(p.type)) {
            const auto decoded = QByteArray::fromBase64Encoding(
                readText().trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                fail(QStringLiteral("%1 is not base64").arg(where));
            QVariantList bytes;
            bytes.reserve(decoded.decoded.size());
            for (char b : decoded.decoded)
                bytes.append(int(quint8(b)));
            slot = std::move(bytes);
            return;
        }
        const bool objects = slotKind(p) == SlotKind::ObjectArray;
        ObjectArray objectItems;
        QVariantList scalarItems;
        for (;;) {
            const auto t = next();
            if (t == QXmlStreamReader::EndElement)
                break;
            if (t == QXmlStreamReader::Characters && !m_r.isWhitespace())
                fail(QStringLiteral("text inside array %1").arg(where));
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (m_r.name() != itemName)
                fail(QStringLiteral("element %1 in array %2, whose items are %3")
                         .arg(m_r.name(), where, itemName));
            if (objects)
                objectItems.push_back(readItemObject(p.type->itemType));
            else
                scalarItems.append(readItemScalar(p.type, where));
        }
        if (objects)
            slot = std::move(objectItems);
        else
            slot = std::move(scalarItems);
    }

    static Remotable::Value &slotOf(Remotable &object, int i) { return object.slotValue(i); }

    struct Expected
    {
        QString ns;
        QString name;
        int index;
        bool item; // an item of an unbounded array
    };

    void readObject(Remotable &object)
    {
        // What each child element may be, for this object's class.
        std::vector<Expected> expected;
        std::vector<QString> itemNames(object.propertyCount());
        for (int i = 0; i < object.propertyCount(); ++i) {
            const PropertyInfo &p = object.property(i);
            const QString ns = hasFlag(p.flags, Flags::Unqualified)
                ? QString()
                : m_reg.nameSpace(object.declaringClass(i));
            const SlotKind kind = slotKind(p);
            if (kind == SlotKind::ObjectArray || kind == SlotKind::ScalarArray)
                itemNames[i] = m_reg.arrayItemName(object.declaringClass(i), p);
            if (hasFlag(p.flags, Flags::Unbounded))
                expected.push_back({ ns, itemNames[i], i, true });
            else
                expected.push_back({ ns, QString::fromUtf8(p.name), i, false });
        }
        std::vector<bool> seen(object.propertyCount(), false);
        for (;;) {
            const auto t = next();
            if (t == QXmlStreamReader::EndElement)
                return;
            if (t == QXmlStreamReader::Characters && !m_r.isWhitespace())
                fail(QStringLiteral("text inside %1").arg(object.typeInfo().name));
            if (t != QXmlStreamReader::StartElement)
                continue;
            const Expected *match = nullptr;
            for (const Expected &e : expected) {
                const PropertyInfo &p = object.property(e.index);
                const bool reference = hasFlag(p.flags, Flags::Reference);
                if (m_r.name() == e.name && (reference || m_r.namespaceUri() == e.ns)) {
                    match = &e;
                    break;
                }
            }
            if (!match) {
                skipElement(); // unknown elements are passed over
                continue;
            }
            const int i = match->index;
            if (seen[i] && !match->item)
                fail(QStringLiteral("element %1 appears twice").arg(m_r.name()));
            seen[i] = true;
            readProperty(object, i, match->item, itemNames[i]);
        }
    }

    void readProperty(Remotable &object, int i, bool unboundedItem, const QString &itemName)
    {
        const PropertyInfo &p = object.property(i);
        const QString where = QStringLiteral("%1.%2").arg(object.typeInfo().name, p.name);
        Remotable::Value &slot = slotOf(object, i);
        object.markAssigned(i);
        const SlotKind kind = slotKind(p);
        if (unboundedItem) {
            if (kind == SlotKind::ObjectArray) {
                if (!std::holds_alternative<ObjectArray>(slot))
                    slot = ObjectArray();
                std::get<ObjectArray>(slot).push_back(readItemObject(p.type->itemType));
            } else {
                if (!std::holds_alternative<QVariantList>(slot))
                    slot = QVariantList();
                std::get<QVariantList>(slot).append(readItemScalar(p.type, where));
            }
            return;
        }
        if (kind == SlotKind::AnyType) {
            slot = readAny(where);
            if (!std::get<QVariant>(slot).isValid())
                slot = std::monostate();
            return;
        }
        if (kind == SlotKind::Schema) {
            slot = readFragment();
            return;
        }
        if (isNil()) {
            skipElement();
            slot = std::monostate();
            return;
        }
        switch (kind) {
        case SlotKind::Object: {
            RemotablePtr child = createObject(*actualClass(p.type));
            readObject(*child);
            slot = std::move(child);
            return;
        }
        case SlotKind::ObjectArray:
        case SlotKind::ScalarArray:
            readWrappedArray(object, i, itemName);
            return;
        default:
            break;
        }
        const QVariant v = parseScalar(p.xsd, p.type, readText(), where);
        switch (kind) {
        case SlotKind::String:
            slot = v.toString();
            break;
        case SlotKind::Integer:
        case SlotKind::Enum:
            slot = v.toLongLong();
            break;
        case SlotKind::Double:
            slot = v.toDouble();
            break;
        case SlotKind::Boolean:
            slot = v.toBool();
            break;
        case SlotKind::Decimal:
            slot = std::make_unique<XsDecimal>(v.toString());
            break;
        case SlotKind::DateTime: {
            // Keep whether the text carried a zone.
            slot = std::make_unique<XsDateTime>(v.toDateTime());
            break;
        }
        default:
            break;
        }
    }

    QXmlStreamReader m_r;
    XmlLimits m_limits;
    const TypeRegistry &m_reg;
    int m_depth = 0;
    qint64 m_elements = 0;
    std::vector<QXmlStreamNamespaceDeclarations> m_scopes;
};

namespace {

void checkSize(const QByteArray &xml, const XmlLimits &limits)
{
    if (xml.size() > limits.maxBytes)
        throw SoapError(QStringLiteral("XML refused: %1 bytes is more than the limit of %2")
                            .arg(xml.size())
                            .arg(limits.maxBytes));
}

} // namespace

RemotablePtr fromXml(const QByteArray &xml, const TypeInfo &cls, const XmlLimits &limits)
{
    checkSize(xml, limits);
    XmlReaderPrivate reader(xml, limits);
    return reader.readDocument(cls, {}, {});
}

RemotablePtr fromXml(const QByteArray &xml, const TypeInfo &cls, const QString &elementName,
                     const QString &elementNs, const XmlLimits &limits)
{
    if (elementName.isEmpty())
        return fromXml(xml, cls, limits);
    checkSize(xml, limits);
    XmlReaderPrivate reader(xml, limits);
    return reader.readDocument(cls, elementName, elementNs);
}

void checkXmlLimits(const QByteArray &xml, const XmlLimits &limits)
{
    checkSize(xml, limits);
    XmlReaderPrivate reader(xml, limits);
    reader.readAll();
}

QString xsdDoubleText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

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
