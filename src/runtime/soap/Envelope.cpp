#include "Envelope.h"
#include "SoapValueKind.h"
#include "TypeRegistry.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <charconv>
#include <cmath>

namespace korva::soap {

namespace {

const QString envNs = QString::fromLatin1(SoapEnvelopeNamespace);
const QString encNs = QString::fromLatin1(SoapEncodingNamespace);
const QString xsiNs = QString::fromLatin1(XsiNamespace);
const QString xsdNs = QString::fromLatin1(XsdNamespace);

QString formatDouble(double v)
{
    return xsdDoubleText(v);
}

bool isByteArray(const TypeInfo *t)
{
    return t && t->kind == TypeKind::Array && !t->itemType && t->itemXsd == XsdType::UnsignedByte;
}

const char *kindName(SlotKind kind)
{
    switch (kind) {
    case SlotKind::String:
        return "a string";
    case SlotKind::Integer:
        return "an integer";
    case SlotKind::Double:
        return "a number";
    case SlotKind::Boolean:
        return "a boolean";
    case SlotKind::Decimal:
        return "a decimal";
    case SlotKind::DateTime:
        return "a date and time";
    case SlotKind::AnyType:
        return "a variant";
    case SlotKind::Schema:
        return "an XML document";
    case SlotKind::Enum:
        return "an enumeration member";
    case SlotKind::Object:
        return "an object";
    case SlotKind::ObjectArray:
        return "a list of objects";
    case SlotKind::ScalarArray:
        return "a list of values";
    }
    return "a value";
}

// ---------------------------------------------------------------- request

class RequestWriter
{
public:
    RequestWriter(QXmlStreamWriter &w, const OperationBinding &b)
        : m_w(w)
        , m_b(b)
        , m_reg(TypeRegistry::instance())
    { }

    void write(const CallArguments &args)
    {
        for (const auto &[name, value] : args) {
            if (!m_b.input(name))
                argumentError(name, QStringLiteral("is not a parameter of the operation"));
        }
        m_w.writeNamespace(envNs, QStringLiteral("soap"));
        m_w.writeStartElement(envNs, QStringLiteral("Envelope"));
        m_w.writeNamespace(xsiNs, QStringLiteral("xsi"));
        m_w.writeNamespace(xsdNs, QStringLiteral("xsd"));
        if (!m_b.document)
            m_w.writeNamespace(encNs, QStringLiteral("soapenc"));
        m_w.writeStartElement(envNs, QStringLiteral("Body"));
        if (!m_b.nameSpace.isEmpty())
            m_w.writeNamespace(m_b.nameSpace, QStringLiteral("ns"));
        start(m_b.nameSpace, m_b.requestElement);
        if (!m_b.document)
            m_w.writeAttribute(envNs, QStringLiteral("encodingStyle"), encNs);
        static const SoapValue null;
        for (const MessagePart &part : m_b.inputs) {
            const auto it = args.find(part.name);
            m_part = part.name;
            try {
                writePart(part, it == args.end() ? null : it->second);
            } catch (const SoapCallError &) {
                throw;
            } catch (const SoapError &e) {
                // an object's own writer names the property
                throw SoapCallError(
                    SoapCallError::Arguments,
                    QStringLiteral("%1.%2: parameter %3: %4")
                        .arg(m_b.interfaceName, m_b.operation, part.name, e.message()));
            }
        }
        m_w.writeEndElement(); // wrapper
        m_w.writeEndElement(); // Body
        m_w.writeEndElement(); // Envelope
    }

private:
    [[noreturn]] void argumentError(const QString &param, const QString &what) const
    {
        throw SoapCallError(SoapCallError::Arguments,
                            QStringLiteral("%1.%2: parameter %3 %4")
                                .arg(m_b.interfaceName, m_b.operation, param, what));
    }

    // Character data of the parameter being written: what XML cannot carry
    // is refused naming it, a carriage return travels as a reference.
    void chars(const QString &text)
    {
        try {
            writeXmlText(m_w, text,
                         QStringLiteral("%1.%2: parameter %3")
                             .arg(m_b.interfaceName, m_b.operation, m_part));
        } catch (const SoapError &e) {
            throw SoapCallError(SoapCallError::Arguments, e.message());
        }
    }

    void start(const QString &ns, const QString &name)
    {
        if (ns.isEmpty())
            m_w.writeStartElement(name);
        else
            m_w.writeStartElement(ns, name);
    }

    // An object as one element. The contract writer names an element without
    // namespace by the class's own namespace, so an unqualified element is
    // written under a stand-in namespace and copied without it.
    void writeObjectElement(const Remotable &object, const QString &name, const QString &ns)
    {
        if (!ns.isEmpty()) {
            writeObject(m_w, object, name, ns);
            return;
        }
        static const QString standIn = QStringLiteral("urn:x-korva:unqualified");
        QXmlStreamReader r(toXml(object, name, standIn));
        while (!r.atEnd()) {
            switch (r.readNext()) {
            case QXmlStreamReader::StartElement: {
                const QString elementNs = r.namespaceUri().toString();
                if (elementNs.isEmpty() || elementNs == standIn)
                    m_w.writeStartElement(r.name().toString());
                else
                    m_w.writeStartElement(elementNs, r.name().toString());
                for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations()) {
                    if (!d.prefix().isEmpty() && d.namespaceUri() != standIn)
                        m_w.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
                }
                for (const QXmlStreamAttribute &a : r.attributes())
                    m_w.writeAttribute(a);
                break;
            }
            case QXmlStreamReader::EndElement:
                m_w.writeEndElement();
                break;
            case QXmlStreamReader::Characters:
                chars(r.text().toString());
                break;
            default:
                break;
            }
        }
    }

    void writeNil(const QString &ns, const QString &name)
    {
        start(ns, name);
        m_w.writeAttribute(xsiNs, QStringLiteral("nil"), QStringLiteral("true"));
        m_w.writeEndElement();
    }

    // xsi:type of an RPC accessor.
    void writeXsiType(const MessagePart &part)
    {
        if (m_b.document)
            return;
        if (part.xsd != XsdType::User) {
            m_w.writeAttribute(xsiNs, QStringLiteral("type"),
                               QStringLiteral("xsd:") + QLatin1String(xsdTypeName(part.xsd)));
            return;
        }
        if (part.type->kind == TypeKind::Alias) {
            m_w.writeAttribute(xsiNs, QStringLiteral("type"), QStringLiteral("xsd:string"));
            return;
        }
        const QString ns = m_reg.nameSpace(part.type);
        m_w.writeNamespace(ns, QStringLiteral("t"));
        m_w.writeAttribute(xsiNs, QStringLiteral("type"),
                           QStringLiteral("t:") + m_reg.xmlName(part.type));
    }

    // Whether a part may be left out when it has no value.
    bool mayOmit(const MessagePart &part, SlotKind kind) const
    {
        if (!m_b.document)
            return false;
        if (part.optional())
            return true;
        if (part.flags != Flags::None || part.nillable())
            return false;
        switch (kind) {
        case SlotKind::String:
        case SlotKind::Object:
        case SlotKind::ObjectArray:
        case SlotKind::ScalarArray:
        case SlotKind::AnyType:
        case SlotKind::Schema:
            return true;
        default:
            return false;
        }
    }

    void writePart(const MessagePart &part, const SoapValue &value)
    {
        const PropertyInfo prop = part.asProperty();
        const SlotKind kind = slotKind(prop);
        const QString &ns = part.elementNs;
        if (std::holds_alternative<std::monostate>(value)) {
            if (!m_b.document || part.nillable())
                writeNil(ns, part.name);
            else if (!mayOmit(part, kind))
                argumentError(part.name, QStringLiteral("needs a value"));
            return;
        }
        const auto wrong
            = [&] { argumentError(part.name, QStringLiteral("must be %1").arg(kindName(kind))); };
        switch (kind) {
        case SlotKind::Object: {
            const auto *object = std::get_if<RemotablePtr>(&value);
            if (!object)
                wrong();
            if (!*object) {
                if (part.nillable() || !m_b.document)
                    writeNil(ns, part.name);
                else if (!mayOmit(part, kind))
                    argumentError(part.name, QStringLiteral("needs a value"));
                return;
            }
            if (!inheritsFrom(&(*object)->typeInfo(), part.type))
                argumentError(part.name,
                              QStringLiteral("must be a %1, not a %2")
                                  .arg(part.type->name, (*object)->typeInfo().name));
            writeObjectElement(**object, part.name, ns);
            return;
        }
        case SlotKind::ObjectArray:
        case SlotKind::ScalarArray:
            writeArray(part, kind, value);
            return;
        case SlotKind::AnyType: {
            const auto *v = std::get_if<QVariant>(&value);
            if (!v)
                wrong();
            writeAny(ns, part.name, *v);
            return;
        }
        case SlotKind::Schema: {
            const auto *fragment = std::get_if<XmlFragmentPtr>(&value);
            if (!fragment || !*fragment)
                wrong();
            start(ns, part.name);
            copyFragment((*fragment)->xml);
            m_w.writeEndElement();
            return;
        }
        default:
            break;
        }
        const QString text = scalarText(part, kind, value);
        start(ns, part.name);
        writeXsiType(part);
        chars(text);
        m_w.writeEndElement();
    }

    QString scalarText(const MessagePart &part, SlotKind kind, const SoapValue &value)
    {
        const auto wrong = [&]() -> QString {
            argumentError(part.name, QStringLiteral("must be %1").arg(kindName(kind)));
        };
        switch (kind) {
        case SlotKind::String: {
            const auto *s = std::get_if<QString>(&value);
            return s ? *s : wrong();
        }
        case SlotKind::Integer: {
            const auto *i = std::get_if<qint64>(&value);
            if (!i)
                return wrong();
            if (!integerInRange(part.xsd, *i))
                argumentError(part.name,
                              QStringLiteral("is out of the range of %1")
                                  .arg(QLatin1String(xsdTypeName(part.xsd))));
            return QString::number(*i);
        }
        case SlotKind::Double: {
            if (const auto *d = std::get_if<double>(&value))
                return formatDouble(*d);
            if (const auto *i = std::get_if<qint64>(&value))
                return QString::number(*i);
            return wrong();
        }
        case SlotKind::Boolean: {
            const auto *b = std::get_if<bool>(&value);
            if (!b)
                return wrong();
            return *b ? QStringLiteral("true") : QStringLiteral("false");
        }
        case SlotKind::Decimal: {
            const auto *d = std::get_if<std::unique_ptr<XsDecimal>>(&value);
            if (!d || !*d)
                return wrong();
            return (*d)->toString();
        }
        case SlotKind::DateTime: {
            const auto *d = std::get_if<std::unique_ptr<XsDateTime>>(&value);
            if (!d || !*d)
                return wrong();
            return (*d)->toXml();
        }
        case SlotKind::Enum: {
            const TypeInfo *e = part.type;
            if (const auto *s = std::get_if<QString>(&value)) {
                for (int k = 0; k < e->memberCount; ++k) {
                    if (QLatin1String(e->members[k]) == *s)
                        return *s;
                }
                argumentError(
                    part.name,
                    QStringLiteral("\"%1\" is not a member of %2").arg(*s, QLatin1String(e->name)));
            }
            if (const auto *i = std::get_if<qint64>(&value)) {
                if (*i < 0 || *i >= e->memberCount)
                    argumentError(part.name, QStringLiteral("has no member number %1").arg(*i));
                return QString::fromUtf8(e->members[*i]);
            }
            return wrong();
        }
        default:
            return wrong();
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
        chars(text);
        m_w.writeEndElement();
    }

    void writeArray(const MessagePart &part, SlotKind kind, const SoapValue &value)
    {
        const QString &ns = part.elementNs;
        const TypeInfo *array = part.type;
        if (isByteArray(array)) {
            const auto *bytes = std::get_if<QVariantList>(&value);
            if (!bytes)
                argumentError(part.name, QStringLiteral("must be a list of bytes"));
            QByteArray raw;
            raw.reserve(bytes->size());
            for (const QVariant &b : *bytes) {
                bool ok = false;
                const int v = b.toInt(&ok);
                if (!ok || v < 0 || v > 255)
                    argumentError(part.name, QStringLiteral("holds a value that is not a byte"));
                raw.append(char(v));
            }
            start(ns, part.name);
            chars(QString::fromLatin1(raw.toBase64()));
            m_w.writeEndElement();
            return;
        }
        const QString itemNs
            = hasFlag(part.flags, Flags::Unqualified) ? QString() : m_reg.nameSpace(array);
        start(ns, part.name);
        if (!itemNs.isEmpty() && itemNs != ns)
            m_w.writeNamespace(itemNs, QStringLiteral("a"));
        if (kind == SlotKind::ObjectArray) {
            const auto *objects = std::get_if<ObjectArray>(&value);
            if (!objects)
                argumentError(part.name, QStringLiteral("must be a list of objects"));
            for (const RemotablePtr &item : *objects) {
                if (!item) {
                    writeNil(itemNs, part.itemName);
                    continue;
                }
                if (!inheritsFrom(&item->typeInfo(), array->itemType))
                    argumentError(part.name,
                                  QStringLiteral("holds a %1 where a %2 belongs")
                                      .arg(item->typeInfo().name, array->itemType->name));
                writeObjectElement(*item, part.itemName, itemNs);
            }
        } else {
            const auto *scalars = std::get_if<QVariantList>(&value);
            if (!scalars)
                argumentError(part.name, QStringLiteral("must be a list of values"));
            for (const QVariant &item : *scalars) {
                if (array->itemXsd == XsdType::AnyType) {
                    writeAny(itemNs, part.itemName, item);
                    continue;
                }
                if (!item.isValid() || item.isNull()) {
                    writeNil(itemNs, part.itemName);
                    continue;
                }
                start(itemNs, part.itemName);
                chars(itemText(part, array, item));
                m_w.writeEndElement();
            }
        }
        m_w.writeEndElement();
    }

    QString itemText(const MessagePart &part, const TypeInfo *array, const QVariant &v)
    {
        if (const TypeInfo *e = array->itemType; e && e->kind == TypeKind::Enumeration) {
            const QString s = v.toString();
            for (int k = 0; k < e->memberCount; ++k) {
                if (QLatin1String(e->members[k]) == s)
                    return s;
            }
            argumentError(part.name,
                          QStringLiteral("\"%1\" is not a member of %2").arg(s, e->name));
        }
        bool ok = true;
        switch (array->itemXsd) {
        case XsdType::Int:
        case XsdType::Long:
        case XsdType::Short:
        case XsdType::UnsignedByte: {
            const qint64 i = v.toLongLong(&ok);
            if (!ok || !integerInRange(array->itemXsd, i)
                || (v.typeId() == QMetaType::Double && double(i) != v.toDouble()))
                argumentError(part.name,
                              QStringLiteral("holds \"%1\", not %2")
                                  .arg(v.toString(), QLatin1String(xsdTypeName(array->itemXsd))));
            return QString::number(i);
        }
        case XsdType::Double: {
            const double d = v.toDouble(&ok);
            if (!ok)
                argumentError(part.name,
                              QStringLiteral("holds \"%1\", not a number").arg(v.toString()));
            return formatDouble(d);
        }
        case XsdType::Boolean:
            if (v.typeId() != QMetaType::Bool)
                argumentError(part.name,
                              QStringLiteral("holds \"%1\", not a boolean").arg(v.toString()));
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case XsdType::Decimal:
            try {
                return XsDecimal(v.toString()).toString();
            } catch (const SoapError &) {
                argumentError(part.name,
                              QStringLiteral("holds \"%1\", not a decimal").arg(v.toString()));
            }
        case XsdType::DateTime:
            if (v.typeId() == QMetaType::QDateTime)
                return XsDateTime(v.toDateTime()).toXml();
            try {
                return XsDateTime::fromXml(v.toString()).toXml();
            } catch (const SoapError &) {
                argumentError(
                    part.name,
                    QStringLiteral("holds \"%1\", not a date and time").arg(v.toString()));
            }
        default:
            return v.toString();
        }
    }

    void copyFragment(const QString &xml)
    {
        QXmlStreamReader r(xml);
        while (!r.atEnd()) {
            r.readNext();
            if (r.hasError())
                throw SoapError(
                    QStringLiteral("Held XML document is malformed: %1").arg(r.errorString()));
            if (r.isStartElement()) {
                start(r.namespaceUri().toString(), r.name().toString());
                for (const QXmlStreamAttribute &a : r.attributes())
                    m_w.writeAttribute(a);
            } else if (r.isEndElement()) {
                m_w.writeEndElement();
            } else if (r.isCharacters()) {
                chars(r.text().toString());
            }
        }
    }

    QXmlStreamWriter &m_w;
    const OperationBinding &m_b;
    const TypeRegistry &m_reg;
    QString m_part; // the parameter being written, for messages
};

// Latin-1 text of an XML document held as a string; what Latin-1 cannot carry
// becomes a character reference (names and markup are ASCII).
QByteArray toLatin1Xml(const QString &xml)
{
    QByteArray out;
    out.reserve(xml.size() + 64);
    out.append("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    for (qsizetype i = 0; i < xml.size(); ++i) {
        const QChar c = xml.at(i);
        if (c.unicode() < 0x100) {
            out.append(char(c.unicode()));
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < xml.size() && xml.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, xml.at(++i));
        out.append("&#").append(QByteArray::number(quint32(code))).append(';');
    }
    return out;
}

} // namespace

QByteArray writeRequest(const OperationBinding &binding, const CallArguments &args)
{
    const bool latin1
        = binding.encoding.compare(QLatin1String("ISO-8859-1"), Qt::CaseInsensitive) == 0;
    if (latin1) {
        QString text;
        QXmlStreamWriter w(&text);
        RequestWriter(w, binding).write(args);
        return toLatin1Xml(text);
    }
    QByteArray out;
    out.reserve(1024);
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    RequestWriter(w, binding).write(args);
    w.writeEndDocument();
    return out;
}

// ---------------------------------------------------------------- response

namespace {

class ResponseReader
{
public:
    ResponseReader(const OperationBinding &b, const QByteArray &xml, const QString &context,
                   const XmlLimits &limits)
        : m_b(b)
        , m_r(xml)
        , m_context(context)
        , m_limits(limits)
        , m_reg(TypeRegistry::instance())
    { }

    CallResult read()
    {
        if (nextElement() != QXmlStreamReader::StartElement)
            notXml(QStringLiteral("no document element"));
        if (m_r.name() != QLatin1String("Envelope") || m_r.namespaceUri() != envNs) {
            if (m_r.name() == QLatin1String("Envelope"))
                notEnvelope(QStringLiteral("an envelope of namespace %1, not SOAP 1.1")
                                .arg(m_r.namespaceUri()));
            notEnvelope(QStringLiteral("document element %1 is not a SOAP envelope")
                            .arg(m_r.qualifiedName()));
        }
        CallResult result;
        bool body = false;
        while (nextChild()) {
            if (m_r.namespaceUri() == envNs && m_r.name() == QLatin1String("Header")) {
                skipElement();
                continue;
            }
            if (m_r.namespaceUri() != envNs || m_r.name() != QLatin1String("Body"))
                notEnvelope(QStringLiteral("unexpected element %1 in the envelope")
                                .arg(m_r.qualifiedName()));
            body = true;
            readBody(result);
        }
        if (!body)
            notEnvelope(QStringLiteral("the envelope has no body"));
        while (!m_r.atEnd())
            next();
        return result;
    }

private:
    [[noreturn]] void notXml(const QString &what)
    {
        throw SoapCallError(SoapCallError::NotXml,
                            QStringLiteral("%1: the answer is not XML (line %2: %3)")
                                .arg(m_context)
                                .arg(m_r.lineNumber())
                                .arg(what));
    }
    [[noreturn]] void notEnvelope(const QString &what)
    {
        throw SoapCallError(
            SoapCallError::NotEnvelope,
            QStringLiteral("%1: the answer is not a SOAP answer: %2").arg(m_context, what));
    }
    [[noreturn]] void bad(const QString &what)
    {
        throw SoapCallError(
            SoapCallError::BadResponse,
            QStringLiteral("%1: the answer does not fit the operation (line %2): %3")
                .arg(m_context)
                .arg(m_r.lineNumber())
                .arg(what));
    }

    [[noreturn]] void badValue(const QString &text, const QString &where, const char *what)
    {
        bad(QStringLiteral("\"%1\" in %2 is not %3")
                .arg(text.left(40), where, QLatin1String(what)));
    }

    QXmlStreamReader::TokenType next()
    {
        const auto t = m_r.readNext();
        switch (t) {
        case QXmlStreamReader::Invalid:
            notXml(m_r.errorString());
        case QXmlStreamReader::DTD:
            notXml(QStringLiteral("document type declarations are not accepted"));
        case QXmlStreamReader::EntityReference:
            notXml(QStringLiteral("entity references are not accepted"));
        case QXmlStreamReader::StartElement:
            if (++m_depth > m_limits.maxDepth)
                notXml(
                    QStringLiteral("elements nest deeper than %1 levels").arg(m_limits.maxDepth));
            if (++m_elements > m_limits.maxElements)
                notXml(QStringLiteral("more than %1 elements").arg(m_limits.maxElements));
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

    QXmlStreamReader::TokenType nextElement()
    {
        for (;;) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement || t == QXmlStreamReader::EndDocument)
                return t;
        }
    }

    // Moves to the next child element of the current element; false at its end.
    bool nextChild()
    {
        for (;;) {
            switch (next()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_r.isWhitespace())
                    bad(QStringLiteral("text where elements were expected"));
                break;
            case QXmlStreamReader::EndDocument:
                notXml(QStringLiteral("unexpected end"));
            default:
                break;
            }
        }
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
                bad(QStringLiteral("element %1 where a value was expected").arg(m_r.name()));
            default:
                break;
            }
        }
    }

    QString resolvePrefix(QStringView prefix) const
    {
        for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
            for (const QXmlStreamNamespaceDeclaration &d : *scope) {
                if (d.prefix() == prefix)
                    return d.namespaceUri().toString();
            }
        }
        return {};
    }

    bool isNil() const
    {
        const QStringView nil = m_r.attributes().value(xsiNs, QStringLiteral("nil"));
        return nil == QLatin1String("true") || nil == QLatin1String("1");
    }

    std::pair<QString, QString> qname(const QString &text) const
    {
        const qsizetype colon = text.indexOf(u':');
        const QString prefix = colon < 0 ? QString() : text.left(colon);
        return { resolvePrefix(prefix), text.mid(colon + 1) };
    }

    void readBody(CallResult &result)
    {
        if (!nextChild()) {
            if (!m_b.outputs.empty())
                bad(QStringLiteral("the body is empty"));
            return;
        }
        if (m_r.namespaceUri() == envNs && m_r.name() == QLatin1String("Fault"))
            readFault();
        if (m_r.name() != m_b.responseElement)
            bad(QStringLiteral("%1 where %2 was expected").arg(m_r.name(), m_b.responseElement));
        readWrapper(result);
        while (nextChild())
            skipElement(); // further body entries carry nothing for this call
    }

    void readWrapper(CallResult &result)
    {
        std::vector<bool> seen(m_b.outputs.size(), false);
        bool first = true;
        while (nextChild()) {
            int index = -1;
            if (!m_b.document && first && m_b.result()) {
                index = 0; // the first accessor of an RPC answer is the result
            } else {
                for (size_t i = 0; i < m_b.outputs.size(); ++i) {
                    if (m_b.outputs[i].name == m_r.name()) {
                        index = int(i);
                        break;
                    }
                }
            }
            first = false;
            if (index < 0) {
                skipElement();
                continue;
            }
            if (seen[index])
                bad(QStringLiteral("element %1 appears twice").arg(m_r.name()));
            seen[index] = true;
            const MessagePart &part = m_b.outputs[index];
            SoapValue value = readPart(part);
            if (part.isResult)
                result.result = std::move(value);
            else
                result.outputs[part.name] = std::move(value);
        }
        if (const MessagePart *r = m_b.result(); r && !seen[0] && !r->optional() && !r->nillable())
            bad(QStringLiteral("no result element %1").arg(r->name));
    }

    [[noreturn]] void readFault()
    {
        QString code, codeNs, string, actor, detail;
        while (nextChild()) {
            const QStringView name = m_r.name();
            if (name == QLatin1String("faultcode")) {
                // The code's prefix may be declared on faultcode itself.
                const QXmlStreamNamespaceDeclarations own = m_r.namespaceDeclarations();
                const QString text = readText().trimmed();
                auto [ns, local] = qname(text);
                const QStringView prefix
                    = QStringView(text).left(std::max<qsizetype>(0, text.indexOf(u':')));
                for (const QXmlStreamNamespaceDeclaration &d : own) {
                    if (d.prefix() == prefix)
                        ns = d.namespaceUri().toString();
                }
                code = local;
                codeNs = ns;
            } else if (name == QLatin1String("faultstring")) {
                string = readText();
            } else if (name == QLatin1String("faultactor")) {
                actor = readText();
            } else if (name == QLatin1String("detail")) {
                detail = captureContent();
            } else {
                skipElement();
            }
        }
        throw SoapFault(m_context, code, codeNs, string, actor, detail);
    }

    // The content of the current element as XML text (for a fault's detail).
    QString captureContent()
    {
        QString out;
        QXmlStreamWriter w(&out);
        const int depth = m_depth;
        for (;;) {
            const auto t = next();
            if (m_depth < depth)
                break;
            if (t == QXmlStreamReader::StartElement) {
                w.writeStartElement(m_r.namespaceUri().toString(), m_r.name().toString());
                for (const QXmlStreamAttribute &a : m_r.attributes())
                    w.writeAttribute(a);
            } else if (t == QXmlStreamReader::EndElement) {
                w.writeEndElement();
            } else if (t == QXmlStreamReader::Characters) {
                writeXmlText(w, m_r.text().toString(), QString());
            }
        }
        return out;
    }

    // The current element as a document of its own whose root is named as
    // the class is registered, for the contract reader. Prefixed namespace
    // declarations in scope are repeated on the root so that xsi:type values
    // still resolve.
    QByteArray captureObject(const TypeInfo *cls)
    {
        QByteArray out;
        out.reserve(512);
        QXmlStreamWriter w(&out);
        w.writeStartDocument();
        w.writeStartElement(m_reg.nameSpace(cls), m_reg.xmlName(cls));
        QString defaultNs;
        for (const auto &scope : m_scopes) {
            for (const QXmlStreamNamespaceDeclaration &d : scope) {
                if (d.prefix().isEmpty())
                    defaultNs = d.namespaceUri().toString();
                else
                    w.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
            }
        }
        if (!defaultNs.isEmpty())
            w.writeNamespace(defaultNs, QStringLiteral("kvdefault"));
        const auto copyAttributes = [&] {
            for (const QXmlStreamAttribute &a : m_r.attributes()) {
                if (a.namespaceUri() == xsiNs && a.name() == QLatin1String("type")
                    && !a.value().contains(u':')) {
                    // An unprefixed type name is in the default namespace.
                    const QString ns = resolvePrefix(QStringView());
                    w.writeAttribute(xsiNs, QStringLiteral("type"),
                                     ns.isEmpty()
                                         ? a.value().toString()
                                         : QStringLiteral("kvdefault:") + a.value().toString());
                    continue;
                }
                w.writeAttribute(a);
            }
        };
        copyAttributes();
        const int depth = m_depth;
        for (;;) {
            const auto t = next();
            if (m_depth < depth)
                break;
            if (t == QXmlStreamReader::StartElement) {
                const QString ns = m_r.namespaceUri().toString();
                if (ns.isEmpty())
                    w.writeStartElement(m_r.name().toString());
                else
                    w.writeStartElement(ns, m_r.name().toString());
                for (const QXmlStreamNamespaceDeclaration &d : m_r.namespaceDeclarations()) {
                    if (!d.prefix().isEmpty())
                        w.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
                }
                copyAttributes();
            } else if (t == QXmlStreamReader::EndElement) {
                w.writeEndElement();
            } else if (t == QXmlStreamReader::Characters) {
                writeXmlText(w, m_r.text().toString(), QString());
            }
        }
        w.writeEndElement();
        w.writeEndDocument();
        return out;
    }

    RemotablePtr readObject(const TypeInfo *cls)
    {
        const QByteArray xml = captureObject(cls);
        try {
            return fromXml(xml, *cls, m_limits);
        } catch (const SoapError &e) {
            bad(e.message());
        }
    }

    QVariant parseScalar(XsdType xsd, const TypeInfo *type, const QString &text,
                         const QString &where)
    {
        const auto fail = [&](const char *what) { badValue(text, where, what); };
        if (type && type->kind == TypeKind::Enumeration) {
            const QString t = text.trimmed();
            for (int k = 0; k < type->memberCount; ++k) {
                if (QLatin1String(type->members[k]) == t)
                    return t;
            }
            fail("a member of the enumeration");
        }
        if (type && type->kind == TypeKind::Alias)
            return text;
        const QString t = text.trimmed();
        bool ok = true;
        switch (xsd) {
        case XsdType::Int:
        case XsdType::Long:
        case XsdType::Short:
        case XsdType::UnsignedByte: {
            const qint64 v = t.toLongLong(&ok);
            if (!ok || !integerInRange(xsd, v))
                fail(xsdTypeName(xsd));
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
                fail("a double");
            return v;
        }
        case XsdType::Boolean:
            if (t == QLatin1String("true") || t == QLatin1String("1"))
                return true;
            if (t == QLatin1String("false") || t == QLatin1String("0"))
                return false;
            badValue(text, where, "a boolean");
        case XsdType::Decimal:
            try {
                return XsDecimal(t).toString();
            } catch (const SoapError &) {
                badValue(text, where, "a decimal");
            }
        case XsdType::DateTime:
            try {
                return XsDateTime::fromXml(t).toXml();
            } catch (const SoapError &) {
                badValue(text, where, "a date and time");
            }
        default:
            return text;
        }
    }

    QVariant readAny(const QString &where)
    {
        const QString type = m_r.attributes().value(xsiNs, QStringLiteral("type")).toString();
        const auto [ns, local] = qname(type);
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
                const QVariant v = parseScalar(k.type, nullptr, text, where);
                if (k.type == XsdType::Int || k.type == XsdType::Short)
                    return int(v.toLongLong());
                return v;
            }
        }
        if (local == QLatin1String("dateTime")) {
            try {
                return XsDateTime::fromXml(text.trimmed()).value();
            } catch (const SoapError &) {
                bad(QStringLiteral("\"%1\" in %2 is not a date and time")
                        .arg(text.left(40), where));
            }
        }
        if (local == QLatin1String("base64Binary"))
            return QByteArray::fromBase64(text.toLatin1());
        return text;
    }

    SoapValue scalarValue(const MessagePart &part, SlotKind kind, const QString &text)
    {
        const QVariant v = parseScalar(part.xsd, part.type, text, part.name);
        switch (kind) {
        case SlotKind::String:
            return v.toString();
        case SlotKind::Integer:
            return v.toLongLong();
        case SlotKind::Double:
            return v.toDouble();
        case SlotKind::Boolean:
            return v.toBool();
        case SlotKind::Decimal:
            return std::make_unique<XsDecimal>(v.toString());
        case SlotKind::DateTime:
            return std::make_unique<XsDateTime>(XsDateTime::fromXml(v.toString()));
        case SlotKind::Enum: {
            for (int k = 0; k < part.type->memberCount; ++k) {
                if (QLatin1String(part.type->members[k]) == v.toString())
                    return qint64(k);
            }
            return std::monostate();
        }
        default:
            return v.toString();
        }
    }

    SoapValue readPart(const MessagePart &part)
    {
        const PropertyInfo prop = part.asProperty();
        const SlotKind kind = slotKind(prop);
        if (kind == SlotKind::AnyType) {
            if (isNil()) {
                skipElement();
                return std::monostate();
            }
            return readAny(part.name);
        }
        if (isNil()) {
            skipElement();
            return std::monostate();
        }
        switch (kind) {
        case SlotKind::Object:
            return readObject(part.type);
        case SlotKind::ObjectArray:
        case SlotKind::ScalarArray:
            return readArray(part, kind);
        case SlotKind::Schema: {
            auto fragment = std::make_shared<XmlFragment>();
            fragment->xml = captureContent();
            return XmlFragmentPtr(std::move(fragment));
        }
        default:
            break;
        }
        return scalarValue(part, kind, readText());
    }

    SoapValue readArray(const MessagePart &part, SlotKind kind)
    {
        const TypeInfo *array = part.type;
        if (isByteArray(array)) {
            const auto decoded = QByteArray::fromBase64Encoding(
                readText().trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                bad(QStringLiteral("%1 is not base64").arg(part.name));
            QVariantList bytes;
            bytes.reserve(decoded.decoded.size());
            for (char b : decoded.decoded)
                bytes.append(int(quint8(b)));
            return bytes;
        }
        ObjectArray objects;
        QVariantList scalars;
        while (nextChild()) {
            // SOAP-encoded arrays name their items freely.
            if (m_b.document && m_r.name() != part.itemName)
                bad(QStringLiteral("item %1 in %2 where %3 was expected")
                        .arg(m_r.name(), part.name, part.itemName));
            if (kind == SlotKind::ObjectArray) {
                if (isNil()) {
                    skipElement();
                    objects.push_back(nullptr);
                } else {
                    objects.push_back(readObject(array->itemType));
                }
                continue;
            }
            if (array->itemXsd == XsdType::AnyType) {
                if (isNil()) {
                    skipElement();
                    scalars.append(QVariant());
                } else {
                    scalars.append(readAny(part.name));
                }
                continue;
            }
            if (isNil()) {
                skipElement();
                scalars.append(QVariant());
                continue;
            }
            QVariant v = parseScalar(array->itemXsd, array->itemType, readText(), part.name);
            if (array->itemXsd == XsdType::DateTime)
                v = XsDateTime::fromXml(v.toString()).value();
            scalars.append(v);
        }
        if (kind == SlotKind::ObjectArray)
            return objects;
        return scalars;
    }

    const OperationBinding &m_b;
    QXmlStreamReader m_r;
    QString m_context;
    XmlLimits m_limits;
    const TypeRegistry &m_reg;
    int m_depth = 0;
    qint64 m_elements = 0;
    std::vector<QXmlStreamNamespaceDeclarations> m_scopes;
};

} // namespace

CallResult readResponse(const OperationBinding &binding, const QByteArray &xml,
                        const QString &context, const XmlLimits &limits)
{
    if (xml.size() > limits.maxBytes)
        throw SoapCallError(SoapCallError::NotXml,
                            QStringLiteral("%1: the answer of %2 bytes is larger than the limit "
                                           "of %3")
                                .arg(context)
                                .arg(xml.size())
                                .arg(limits.maxBytes));
    if (xml.trimmed().isEmpty())
        throw SoapCallError(SoapCallError::NotXml,
                            QStringLiteral("%1: the answer is empty").arg(context));
    return ResponseReader(binding, xml, context, limits).read();
}

} // namespace korva::soap
