/*
 * Builds a SOAP request envelope from call arguments and turns the bytes of an answer into a
 * CallResult, both steered by the same OperationBinding. On the way out, writeRequest picks the
 * character encoding and RequestWriter walks the binding's inputs in order, choosing a form for
 * each from its slot kind. On the way back, readResponse checks the size, then ResponseReader goes
 * through envelope, body and wrapper, sharing one stream with XmlReaderPrivate. The binding's
 * document flag splits both directions: literal elements when set, SOAP-encoded accessors with
 * xsi:type when not. Failures leave as SoapCallError, whose kind says what went wrong, and a fault
 * in the answer as SoapFault.
 */
#include "Envelope.h"
#include "SoapValueKind.h"
#include "TypeRegistry.h"
#include "XmlReader.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <charconv>
#include <cmath>

namespace korva::soap {

namespace {

// These strings are built during static initialisation, so a static constructor in another source
// file must not write a request or read an answer: it could run first and find them empty.
const QString envNs = QString::fromLatin1(SoapEnvelopeNamespace);
const QString encNs = QString::fromLatin1(SoapEncodingNamespace);
const QString xsiNs = QString::fromLatin1(XsiNamespace);
const QString xsdNs = QString::fromLatin1(XsdNamespace);

// Shared by single values and list items, so that both spell a double the same way.
QString formatDouble(double v)
{
    return xsdDoubleText(v);
}

// True for an array of unsignedByte that has no item type of its own. writeArray sends such an
// array as one base64 text instead of one element per item. A null type gives false.
bool isByteArray(const TypeInfo *t)
{
    return t && t->kind == TypeKind::Array && !t->itemType && t->itemXsd == XsdType::UnsignedByte;
}

// Completes the sentence "must be ..." in argument errors, which is why the texts carry their
// article. The switch has no default, so a compiler can warn when a new SlotKind is not listed;
// the last return serves a value outside the enumeration.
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
    case SlotKind::Objects:
        return "a list of objects";
    case SlotKind::Scalars:
        return "a list of values";
    }
    return "a value";
}

// ---------------------------------------------------------------- request

class RequestWriter
{
public:
    // Keeps references to the writer and the binding, so both must outlive this object.
    RequestWriter(QXmlStreamWriter &w, const OperationBinding &b)
        : m_w(w)
        , m_b(b)
        , m_reg(TypeRegistry::instance())
    { }

    // Writes the envelope from start to end tag. Argument names are checked before the envelope is
    // begun, so an unknown one is refused early. Errors found later leave the output half written;
    // writeRequest keeps that output in a local buffer, which the exception discards.
    void write(const CallArguments &args)
    {
        for (const auto &[name, value] : args) {
            if (!m_b.input(name))
                argumentError(name, QStringLiteral("is not a parameter of the operation"));
        }
        // QXmlStreamWriter attaches a declaration to the element whose start tag is open, or to
        // the next element if none is. This one therefore comes before Envelope, which itself
        // needs the prefix, while the following ones come after it and land on Envelope too.
        m_w.writeNamespace(envNs, QStringLiteral("soap"));
        m_w.writeStartElement(envNs, QStringLiteral("Envelope"));
        m_w.writeNamespace(xsiNs, QStringLiteral("xsi"));
        m_w.writeNamespace(xsdNs, QStringLiteral("xsd"));
        if (!m_b.document)
            m_w.writeNamespace(encNs, QStringLiteral("soapenc"));
        // The operation's namespace is declared on Body, so the wrapper and anything below it in
        // that namespace can share the prefix ns.
        m_w.writeStartElement(envNs, QStringLiteral("Body"));
        if (!m_b.nameSpace.isEmpty())
            m_w.writeNamespace(m_b.nameSpace, QStringLiteral("ns"));
        // Records the prefixes just declared, for typePrefix and for writeEncodedObject. The table
        // must match the declarations really in scope, or a type name would carry a prefix that
        // means nothing in the document.
        if (!m_b.document) {
            m_names.prefixes.insert(encNs, QStringLiteral("soapenc"));
            if (!m_b.nameSpace.isEmpty())
                m_names.prefixes.insert(m_b.nameSpace, QStringLiteral("ns"));
        }
        start(m_b.nameSpace, m_b.requestElement);
        if (!m_b.document)
            m_w.writeAttribute(envNs, QStringLiteral("encodingStyle"), encNs);
        // An input without an argument goes through writePart with this value, so its absence is
        // judged there. As an lvalue of the same const type as the map's value, it lets the
        // conditional below pick a reference; a copy is impossible, since some alternatives hold a
        // unique_ptr.
        static const SoapValue null;
        // Parts go out in the binding's order, whatever order the arguments came in. m_part is set
        // before each one because chars puts it into its messages.
        for (const MessagePart &part : m_b.inputs) {
            const auto it = args.find(part.name);
            m_part = part.name;
            try {
                writePart(part, it == args.end() ? null : it->second);
            } catch (const SoapCallError &) {
                // These errors already name the operation and the parameter, so they pass
                // unchanged. A plain SoapError, such as the one copyFragment throws, gets both
                // added below.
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
    // Does not return, and the callers depend on that: after a failed std::get_if they call it and
    // then dereference the pointer with no else branch.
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

    // An empty namespace selects the overload that writes an unqualified name, as rpc array items
    // need.
    void start(const QString &ns, const QString &name)
    {
        if (ns.isEmpty())
            m_w.writeStartElement(name);
        else
            m_w.writeStartElement(ns, name);
    }

    // An object as one element: an rpc accessor in SOAP encoding, else the
    // literal element the flags describe.
    void writeObjectElement(const Remotable &object, const QString &name, const QString &ns)
    {
        // The namespace matters to the literal form alone; the encoded form takes the prefix table
        // instead, so type names inside the object can reuse declared prefixes.
        if (!m_b.document)
            writeEncodedObject(m_w, object, name, m_names);
        else
            writeLiteralObject(m_w, object, name, ns);
    }

    // Writes an empty element marked xsi:nil="true". Besides nillable parts, this is how an rpc
    // call sends a missing value and how a list keeps the place of a null item.
    void writeNil(const QString &ns, const QString &name)
    {
        start(ns, name);
        m_w.writeAttribute(xsiNs, QStringLiteral("nil"), QStringLiteral("true"));
        m_w.writeEndElement();
    }

    // xsi:type of an RPC accessor.
    void writeXsiType(const MessagePart &part)
    {
        // Must be called while the start tag is open, that is after start and before any text,
        // because it writes attributes. Literal messages get no type from here.
        if (m_b.document)
            return;
        // Built-in types are named straight from the part. For User the name comes from part.type,
        // which must then be set; an alias has no type name of its own on the wire and travels as
        // a string.
        if (part.xsd != XsdType::User) {
            m_w.writeAttribute(xsiNs, QStringLiteral("type"),
                               QStringLiteral("xsd:") + QLatin1String(xsdTypeName(part.xsd)));
            return;
        }
        if (part.type->kind == TypeKind::Alias) {
            m_w.writeAttribute(xsiNs, QStringLiteral("type"), QStringLiteral("xsd:string"));
            return;
        }
        m_w.writeAttribute(xsiNs, QStringLiteral("type"),
                           typePrefix(m_reg.nameSpace(part.type)) + u':'
                               + m_reg.xmlName(part.type));
    }

    // Returns a prefix for ns that is valid on the element now open. An unknown namespace is
    // declared there as t. That is not recorded in m_names, because the declaration ends with the
    // element and a later sibling has to make it again.
    QString typePrefix(const QString &ns)
    {
        if (const auto it = m_names.prefixes.constFind(ns); it != m_names.prefixes.cend())
            return *it;
        m_w.writeNamespace(ns, QStringLiteral("t"));
        return QStringLiteral("t");
    }

    // SOAP-ENC array attributes of an rpc array accessor.
    void writeArrayType(const TypeInfo *array, qsizetype count)
    {
        // The item count is part of the attribute, so it must be known before the first item is
        // written. Two items of a type whose XML name is Row, in the operation's namespace, give
        // arrayType="ns:Row[2]".
        m_w.writeAttribute(xsiNs, QStringLiteral("type"), QStringLiteral("soapenc:Array"));
        QString item;
        if (array->itemType)
            item = typePrefix(m_reg.nameSpace(array->itemType)) + u':'
                + m_reg.xmlName(array->itemType);
        else
            item = QStringLiteral("xsd:") + QLatin1String(xsdTypeName(array->itemXsd));
        m_w.writeAttribute(encNs, QStringLiteral("arrayType"),
                           item + u'[' + QString::number(count) + u']');
    }

    // xsi:type of an rpc array item.
    void writeItemType(const TypeInfo *array)
    {
        // Used for lists of plain values, where an item type, if there is one, supplies the name;
        // objects are written by writeObjectElement and do not come through here.
        if (m_b.document)
            return;
        if (const TypeInfo *e = array->itemType)
            m_w.writeAttribute(xsiNs, QStringLiteral("type"),
                               typePrefix(m_reg.nameSpace(e)) + u':' + m_reg.xmlName(e));
        else
            m_w.writeAttribute(xsiNs, QStringLiteral("type"),
                               QStringLiteral("xsd:") + QLatin1String(xsdTypeName(array->itemXsd)));
    }

    // Whether a part may be left out when it has no value.
    bool mayOmit(const MessagePart &part, SlotKind kind) const
    {
        // An rpc accessor is never left out; writePart sends nil in its place.
        if (!m_b.document)
            return false;
        if (part.optional())
            return true;
        // Once a part that is not optional carries any flag or is nillable, its element is
        // expected, so silence is not an answer.
        if (part.flags != Flags::None || part.nillable())
            return false;
        // With no flags to go by, the kind decides. A string with no value simply produces no
        // element, while an integer or a boolean has no natural absent state and makes writePart
        // report "needs a value".
        switch (kind) {
        case SlotKind::String:
        case SlotKind::Object:
        case SlotKind::Objects:
        case SlotKind::Scalars:
        case SlotKind::AnyType:
        case SlotKind::Schema:
            return true;
        default:
            return false;
        }
    }

    // Settles a missing value first, then the kinds with a form of their own, each of which
    // returns. What is left is a single value written as the text of one element.
    void writePart(const MessagePart &part, const SoapValue &value)
    {
        const PropertyInfo prop = part.asProperty();
        const SlotKind kind = slotKind(prop);
        const QString &ns = part.elementNs;
        if (std::holds_alternative<std::monostate>(value)) {
            // The order matters: nil wins wherever it is allowed, so a nillable part is sent as
            // nil even if it is also optional. Next comes silent omission, and an error is the
            // last resort.
            if (!m_b.document || part.nillable())
                writeNil(ns, part.name);
            else if (!mayOmit(part, kind))
                argumentError(part.name, QStringLiteral("needs a value"));
            return;
        }
        // Throws through argumentError, so the lines after a call to it can rely on the tested
        // pointer.
        const auto wrong
            = [&] { argumentError(part.name, QStringLiteral("must be %1").arg(kindName(kind))); };
        switch (kind) {
        case SlotKind::Object: {
            const auto *object = std::get_if<RemotablePtr>(&value);
            if (!object)
                wrong();
            // A null object pointer is treated exactly like a value that was not given.
            if (!*object) {
                if (part.nillable() || !m_b.document)
                    writeNil(ns, part.name);
                else if (!mayOmit(part, kind))
                    argumentError(part.name, QStringLiteral("needs a value"));
                return;
            }
            // The check uses the object's actual type, so an instance of a derived type is
            // accepted where its base is declared.
            if (!inheritsFrom(&(*object)->typeInfo(), part.type))
                argumentError(part.name,
                              QStringLiteral("must be a %1, not a %2")
                                  .arg(part.type->name, (*object)->typeInfo().name));
            writeObjectElement(**object, part.name, ns);
            return;
        }
        case SlotKind::Objects:
        case SlotKind::Scalars:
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
            // A null document pointer is an error here, unlike a null object. To get nil or
            // omission the value itself must be unset.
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
        // The text is made before the element is started, so a range or type error is raised
        // before this part has written anything. Below, the type attribute has to come before the
        // characters, which close the start tag.
        const QString text = scalarText(part, kind, value);
        start(ns, part.name);
        writeXsiType(part);
        chars(text);
        m_w.writeEndElement();
    }

    QString scalarText(const MessagePart &part, SlotKind kind, const SoapValue &value)
    {
        // Never returns in fact; the QString return type lets it stand in a conditional or a
        // return statement beside real text.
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
            // A whole number is accepted for a double and written from its own digits. Passing it
            // through double would lose some: 9007199254740993 would become 9007199254740992.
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
            // A null pointer counts as a wrong value, not as a missing one; the same holds for
            // dates below.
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
            // A member may be given by name or by number, and its name is what is sent in both
            // cases.
            const TypeInfo *e = part.type;
            if (const auto *s = std::get_if<QString>(&value)) {
                if (enumMemberIndex(e, *s) >= 0)
                    return *s;
                argumentError(
                    part.name,
                    QStringLiteral("\"%1\" is not a member of %2").arg(*s, QLatin1String(e->name)));
            }
            if (const auto *i = std::get_if<qint64>(&value)) {
                // The number indexes the member table, so it must be checked first. With three
                // members, 0 to 2 are valid and 3 is refused.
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
        // A variant without a value becomes nil in both message styles, without asking whether the
        // part is nillable.
        if (!v.isValid() || v.isNull()) {
            writeNil(ns, name);
            return;
        }
        QString type;
        const QString text = anyTypeText(v, &type);
        start(ns, name);
        // Written for literal messages too, because the declared type says nothing about what a
        // variant holds.
        m_w.writeAttribute(xsiNs, QStringLiteral("type"), QStringLiteral("xsd:") + type);
        chars(text);
        m_w.writeEndElement();
    }

    void writeArray(const MessagePart &part, SlotKind kind, const SoapValue &value)
    {
        const QString &ns = part.elementNs;
        const TypeInfo *array = part.type;
        // Bytes form one base64 text: the list 1, 2, 3 is sent as AQID. This branch comes before
        // the item handling because such an array has no item elements at all.
        if (isByteArray(array)) {
            const auto *bytes = std::get_if<QVariantList>(&value);
            if (!bytes)
                argumentError(part.name, QStringLiteral("must be a list of bytes"));
            QByteArray raw;
            raw.reserve(bytes->size());
            for (const QVariant &b : *bytes) {
                bool ok = false;
                const int v = b.toInt(&ok);
                // The range is tested before the cast to char, which would otherwise fold 256 to 0
                // without notice. A variant that converts to an integer, such as the string "7",
                // is accepted.
                if (!ok || v < 0 || v > 255)
                    argumentError(part.name, QStringLiteral("holds a value that is not a byte"));
                raw.append(char(v));
            }
            start(ns, part.name);
            chars(QString::fromLatin1(raw.toBase64()));
            m_w.writeEndElement();
            return;
        }
        // Items are unqualified in rpc messages and when the part says so; otherwise they belong
        // to the namespace of the array type, which can differ from that of the part's element.
        const QString itemNs = !m_b.document || hasFlag(part.flags, Flags::Unqualified)
            ? QString()
            : m_reg.nameSpace(array);
        start(ns, part.name);
        // Either alternative may hold the items at this point, and a value of the wrong kind
        // counts as 0. That count is never sent, since the checks below then throw.
        if (!m_b.document) {
            const auto *objects = std::get_if<ObjectArray>(&value);
            const auto *scalars = std::get_if<QVariantList>(&value);
            writeArrayType(array,
                           objects       ? qsizetype(objects->size())
                               : scalars ? scalars->size()
                                         : 0);
        } else if (!itemNs.isEmpty() && itemNs != ns) {
            // Declared once on the array's element so the items share it. Without it
            // QXmlStreamWriter would make up a prefix and declare it on the items themselves.
            m_w.writeNamespace(itemNs, QStringLiteral("a"));
        }
        if (kind == SlotKind::Objects) {
            const auto *objects = std::get_if<ObjectArray>(&value);
            if (!objects)
                argumentError(part.name, QStringLiteral("must be a list of objects"));
            for (const RemotablePtr &item : *objects) {
                // A null item is written as nil, not skipped, so the items after it keep their
                // positions.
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
                // Variant items go first because writeAny handles both their null case and their
                // own type attribute.
                if (array->itemXsd == XsdType::AnyType) {
                    writeAny(itemNs, part.itemName, item);
                    continue;
                }
                if (!item.isValid() || item.isNull()) {
                    writeNil(itemNs, part.itemName);
                    continue;
                }
                start(itemNs, part.itemName);
                writeItemType(array);
                chars(itemText(part, array, item));
                m_w.writeEndElement();
            }
        }
        m_w.writeEndElement();
    }

    // Converts one list item, held as a QVariant, to its XML text or refuses it with an error
    // naming the parameter. Null items have been dealt with by the caller.
    QString itemText(const MessagePart &part, const TypeInfo *array, const QVariant &v)
    {
        // Items of an enumeration are matched by name alone; unlike a single value in scalarText,
        // a member number is not looked up.
        if (const TypeInfo *e = array->itemType; e && e->kind == TypeKind::Enumeration) {
            const QString s = v.toString();
            if (enumMemberIndex(e, s) >= 0)
                return s;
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
            // The last test refuses fractions. Converting 2.5 to an integer succeeds, but the
            // result no longer equals 2.5, so it is an error instead of a silently changed value;
            // 3.0 passes and is sent as 3.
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
            // The variant must really hold a boolean. QVariant would convert almost any non-empty
            // string to true, which would hide a mistake.
            if (v.typeId() != QMetaType::Bool)
                argumentError(part.name,
                              QStringLiteral("holds \"%1\", not a boolean").arg(v.toString()));
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case XsdType::Decimal:
            try {
                // Parsing and printing again checks the text and sends it in XsDecimal's own
                // spelling.
                return XsDecimal(v.toString()).toString();
            } catch (const SoapError &) {
                // argumentError does not return, so control cannot run on into the next case.
                argumentError(part.name,
                              QStringLiteral("holds \"%1\", not a decimal").arg(v.toString()));
            }
        case XsdType::DateTime:
            // A QDateTime is used directly; anything else must have a string form that parses as
            // an XML date and time.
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

    // Replays the held document event by event instead of pasting its text. Names are written by
    // namespace, so the writer supplies declarations that fit the surrounding envelope. The XML
    // declaration, comments and processing instructions are dropped, since an XML declaration is
    // not allowed inside another document.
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
    // Namespace to prefix, as declared for the whole rpc message; filled in write before the first
    // part.
    EncodedNames m_names;
    QString m_part; // the parameter being written, for messages
};

// Latin-1 text of an XML document held as a string; what Latin-1 cannot carry
// becomes a character reference (names and markup are ASCII).
QByteArray toLatin1Xml(const QString &xml)
{
    QByteArray out;
    out.reserve(xml.size() + 64);
    // Written by hand because the text arrives without a declaration, and the encoding named here
    // has to match the bytes appended below.
    out.append("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    for (qsizetype i = 0; i < xml.size(); ++i) {
        const QChar c = xml.at(i);
        // The first 256 Unicode characters have the same numbers in Latin-1, so é (U+00E9) is the
        // single byte E9. The euro sign (U+20AC) lies beyond and becomes &#8364;.
        if (c.unicode() < 0x100) {
            out.append(char(c.unicode()));
            continue;
        }
        char32_t code = c.unicode();
        // A character outside the basic plane takes two QChars but needs a single reference. D83D
        // followed by DE00 combines to U+1F600 and gives &#128512;. The increment consumes the
        // second half, which would otherwise be written again.
        if (c.isHighSurrogate() && i + 1 < xml.size() && xml.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, xml.at(++i));
        out.append("&#").append(QByteArray::number(quint32(code))).append(';');
    }
    return out;
}

} // namespace

QByteArray writeRequest(const OperationBinding &binding, const CallArguments &args)
{
    // The name is compared without regard to case. Any other encoding named by the binding results
    // in UTF-8.
    const bool latin1
        = binding.encoding.compare(QLatin1String("ISO-8859-1"), Qt::CaseInsensitive) == 0;
    if (latin1) {
        // Writing to a QString keeps characters rather than bytes, so toLatin1Xml can decide on
        // each one. writeStartDocument is left out because that function adds its own declaration.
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

// Reads an answer with the runtime's one XML reader: the envelope here, the
// values by the reader itself from the same stream.
//
// What is skipped: header entries that need not be understood, and body
// entries after the answer that nothing in it refers to. Everything else that
// the operation does not describe is refused: an unknown element in the
// answer's wrapper or in an object, a header entry marked mustUnderstand, a
// reference to a value the message does not hold.
class ResponseReader
{
public:
    ResponseReader(const OperationBinding &b, const QByteArray &xml, const QString &context,
                   const XmlLimits &limits)
        : m_b(b)
        , m_x(xml, limits)
        , m_r(m_x.stream())
        , m_context(context)
    {
        // Must be set before reading begins, since it tells the reader whether the answer uses
        // SOAP encoding.
        m_x.setEncoded(!b.document);
    }

    // Reads the one answer this object was made for. The loops here and below share a pattern:
    // nextChild moves to the next child element, and the body must consume that child completely
    // before asking again.
    CallResult read()
    {
        if (m_x.nextElement() != QXmlStreamReader::StartElement)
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
        while (m_x.nextChild()) {
            // A header is accepted only ahead of the body. One that comes later fails the next
            // test, as does a second Body.
            if (m_r.namespaceUri() == envNs && m_r.name() == QLatin1String("Header") && !body) {
                readHeader();
                continue;
            }
            if (m_r.namespaceUri() != envNs || m_r.name() != QLatin1String("Body") || body)
                notEnvelope(QStringLiteral("unexpected element %1 in the envelope")
                                .arg(m_r.qualifiedName()));
            body = true;
            readBody(result);
        }
        if (!body)
            notEnvelope(QStringLiteral("the envelope has no body"));
        // Reads on to the end of the document, so whatever follows the envelope is parsed as well
        // before the result is handed out.
        while (!m_r.atEnd())
            m_x.next();
        return result;
    }

    // The three reporters below differ in the kind they give the error: not XML at all, XML that
    // is not a SOAP envelope, or an envelope that does not match the binding.
    [[noreturn]] void notXml(const QString &what) const
    {
        throw SoapCallError(SoapCallError::NotXml,
                            QStringLiteral("%1: the answer is not XML (line %2: %3)")
                                .arg(m_context)
                                .arg(m_r.lineNumber())
                                .arg(what));
    }
    [[noreturn]] void notEnvelope(const QString &what) const
    {
        throw SoapCallError(
            SoapCallError::NotEnvelope,
            QStringLiteral("%1: the answer is not a SOAP answer: %2").arg(m_context, what));
    }
    [[noreturn]] void bad(const QString &what) const
    {
        throw SoapCallError(
            SoapCallError::BadResponse,
            QStringLiteral("%1: the answer does not fit the operation (line %2): %3")
                .arg(m_context)
                .arg(m_r.lineNumber())
                .arg(what));
    }

private:
    void readHeader()
    {
        while (m_x.nextChild()) {
            const QStringView must
                = m_r.attributes().value(envNs, QStringLiteral("mustUnderstand"));
            // Both spellings of a true boolean count. The attribute is looked up in the envelope's
            // namespace, so one of the same name elsewhere has no effect.
            if (must == QLatin1String("1") || must == QLatin1String("true"))
                bad(QStringLiteral("header entry %1 must be understood").arg(m_r.qualifiedName()));
            m_x.skipElement();
        }
    }

    void readBody(CallResult &result)
    {
        // An empty body is a complete answer when the operation has no outputs.
        if (!m_x.nextChild()) {
            if (!m_b.outputs.empty())
                bad(QStringLiteral("the body is empty"));
            return;
        }
        // Tested before the expected name, because a fault replaces the answer's wrapper.
        // readFault always throws, so control does not come back here.
        if (m_r.namespaceUri() == envNs && m_r.name() == QLatin1String("Fault"))
            readFault();
        if (m_r.name() != m_b.responseElement || m_r.namespaceUri() != m_b.nameSpace)
            bad(QStringLiteral("%1 where {%2}%3 was expected")
                    .arg(m_r.qualifiedName(), m_b.nameSpace, m_b.responseElement));
        readWrapper(result);
        // Further entries: the multi-reference values the answer refers to.
        // Independent elements that nothing refers to carry nothing for
        // this call (SOAP::Lite writes copies of shared members so).
        while (m_x.nextChild()) {
            if (!m_x.readReferencedValue())
                m_x.skipElement();
        }
        // Has to wait until the entries after the wrapper are read, because a reference in the
        // answer may point forward to one of them.
        m_x.checkReferences();
    }

    void readWrapper(CallResult &result)
    {
        // Runs parallel to the binding's outputs. It catches duplicates during the loop and
        // missing elements after it.
        std::vector<bool> seen(m_b.outputs.size(), false);
        bool first = true;
        while (m_x.nextChild()) {
            int index = -1;
            if (!m_b.document && first && m_b.result()) {
                // Here the position decides and the element's name is not looked at. This relies
                // on the binding listing its result as the first output.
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
            if (index < 0)
                bad(QStringLiteral("unexpected element %1 in %2")
                        .arg(m_r.qualifiedName(), m_b.responseElement));
            if (seen[size_t(index)])
                bad(QStringLiteral("element %1 appears twice").arg(m_r.name()));
            seen[size_t(index)] = true;
            const MessagePart &part = m_b.outputs[size_t(index)];
            // An output gets its entry in the map when its element is met, so one that was left
            // out of the answer has no entry at all.
            SoapValue &slot = part.isResult ? result.result : result.outputs[part.name];
            readPart(part, slot);
        }
        for (size_t i = 0; i < m_b.outputs.size(); ++i) {
            const MessagePart &p = m_b.outputs[i];
            // Parts that are optional or nillable may be absent; their values then stay unset.
            if (!seen[i] && !p.optional() && !p.nillable())
                bad(QStringLiteral("no %1 element %2")
                        .arg(p.isResult ? QStringLiteral("result") : QStringLiteral("output"),
                             p.name));
        }
    }

    void readPart(const MessagePart &part, SoapValue &slot)
    {
        const PropertyInfo prop = part.asProperty();
        if (slotKind(prop) == SlotKind::Schema) {
            // A held document travels inside its part's element.
            if (m_x.isNil()) {
                // The nil element still has to be consumed, or the next call to nextChild would
                // start from inside it.
                m_x.skipElement();
                slot = std::monostate();
                return;
            }
            auto fragment = std::make_shared<XmlFragment>();
            // Takes what is inside the part's element, not the element itself, which mirrors how
            // writePart wraps a document when sending.
            fragment->xml = m_x.captureContent();
            slot = XmlFragmentPtr(std::move(fragment));
            return;
        }
        m_x.readValue(prop, slot, part.name, part.itemName);
    }

    // Collects the fault's children in whatever order they come and throws them as a SoapFault.
    // Unknown children are skipped, and missing ones leave their text empty.
    [[noreturn]] void readFault()
    {
        QString code, codeNs, string, actor, detail;
        while (m_x.nextChild()) {
            const QStringView name = m_r.name();
            if (name == QLatin1String("faultcode")) {
                // The code's prefix may be declared on faultcode itself.
                const QXmlStreamNamespaceDeclarations own = m_r.namespaceDeclarations();
                // Reading the text moves the stream past faultcode, so the declarations had to be
                // fetched before this line.
                const QString text = m_x.readText().trimmed();
                auto [ns, local] = m_x.qname(text);
                // The prefix is the part before the colon: soap for soap:Client. Without a colon
                // indexOf gives -1, which is raised to 0, so the prefix is empty and matches a
                // default namespace declared on the element. A match overrides the namespace that
                // qname returned.
                const QStringView prefix
                    = QStringView(text).left(std::max<qsizetype>(0, text.indexOf(u':')));
                for (const QXmlStreamNamespaceDeclaration &d : own) {
                    if (d.prefix() == prefix)
                        ns = d.namespaceUri().toString();
                }
                code = local;
                codeNs = ns;
            } else if (name == QLatin1String("faultstring")) {
                string = m_x.readText();
            } else if (name == QLatin1String("faultactor")) {
                actor = m_x.readText();
            } else if (name == QLatin1String("detail")) {
                // Kept as XML, because the detail may hold elements of any shape.
                detail = m_x.captureContent();
            } else {
                m_x.skipElement();
            }
        }
        throw SoapFault(m_context, code, codeNs, string, actor, detail);
    }

    const OperationBinding &m_b;
    // Must stay declared before m_r, which is bound to this reader's stream; members are
    // initialised in declaration order.
    XmlReaderPrivate m_x;
    QXmlStreamReader &m_r;
    QString m_context;
};

} // namespace

// Reads an answer within the given limits. context begins the messages built here and is passed
// into SoapFault, so it should tell the user which call failed.
CallResult readResponse(const OperationBinding &binding, const QByteArray &xml,
                        const QString &context, const XmlLimits &limits)
{
    // Checked before any parsing. An answer of exactly maxBytes is still accepted.
    if (xml.size() > limits.maxBytes)
        throw SoapCallError(SoapCallError::NotXml,
                            QStringLiteral("%1: the answer of %2 bytes is larger than the limit "
                                           "of %3")
                                .arg(context)
                                .arg(xml.size())
                                .arg(limits.maxBytes));
    // An answer of nothing but white space counts as empty too, which gives a clearer message than
    // a parser error at its end.
    if (xml.trimmed().isEmpty())
        throw SoapCallError(SoapCallError::NotXml,
                            QStringLiteral("%1: the answer is empty").arg(context));
    try {
        ResponseReader reader(binding, xml, context, limits);
        return reader.read();
    } catch (const XmlReadError &e) {
        // Translates the reader's own errors to the kinds used by notXml and bad, with the same
        // wording, so a caller cannot tell which layer found the problem. Malformed input is not
        // XML; any other kind means the XML was readable but did not fit.
        if (e.kind() == XmlReadError::Malformed)
            throw SoapCallError(SoapCallError::NotXml,
                                QStringLiteral("%1: the answer is not XML (line %2: %3)")
                                    .arg(context)
                                    .arg(e.line())
                                    .arg(e.message()));
        throw SoapCallError(
            SoapCallError::BadResponse,
            QStringLiteral("%1: the answer does not fit the operation (line %2): %3")
                .arg(context)
                .arg(e.line())
                .arg(e.message()));
    }
}

} // namespace korva::soap
