/*
 * Turns XML into Remotable objects in one forward pass over a QXmlStreamReader. The entry
 * functions at the end check the size, build an XmlReaderPrivate and report its refusals as
 * SoapError. readDocument settles the class, readObject matches child elements to properties, and
 * readValue, readItem and readContent fill the slots, recursing through readObjectElement. Tokens
 * are taken through next, which keeps the depth, the element count and the namespace scopes that
 * skipElement and resolvePrefix depend on. A value reader starts on the start tag of its element
 * and leaves the reader on the matching end tag. In SOAP encoding, m_pending holds references
 * still waiting for their value, and m_read holds the places of values already read under an id.
 */
#include "XmlReader.h"
#include "SoapCall.h"
#include "TypeRegistry.h"

#include <QStringDecoder>
#include <cstring>

namespace korva::soap {

namespace {

// Kept as QString so that attribute lookups and namespace comparisons need no conversion from
// Latin-1 for each element.
const QString xsiNs = QString::fromLatin1(XsiNamespace);
const QString xsdNs = QString::fromLatin1(XsdNamespace);
const QString encNs = QString::fromLatin1(SoapEncodingNamespace);

// Such an array travels as one base64 text instead of one element per item, so readArray must test
// for it before it looks for child elements. A null type gives false.
bool isByteArray(const TypeInfo *array)
{
    return array && array->kind == TypeKind::Array && !array->itemType
        && array->itemXsd == XsdType::UnsignedByte;
}

QString qualified(QStringView ns, QStringView name)
{
    // Gives "{urn:a}b" for namespace urn:a and name b, and plain "b" without a namespace. Both
    // values go into one arg call, so a "%2" inside the namespace is not taken for a placeholder.
    return ns.isEmpty() ? name.toString() : QStringLiteral("{%1}%2").arg(ns, name);
}

// Counts the attributes of every start tag without parsing: QXmlStreamReader
// compares each attribute with all before it, so the caps must hold before
// it sees the tag. Comments, CDATA sections and processing instructions are
// passed over; quoted values may hold any character.
void scanAttributes(const QByteArray &xml)
{
    const char *const begin = xml.constData();
    const char *const end = begin + xml.size();
    const char *p = begin;
    qint64 total = 0;
    // Moves p behind the next marker, or to the end of the input when there is none, which ends
    // the scan. The unterminated construct is then left for the parser to refuse.
    const auto skipPast = [&](const char *marker) {
        const qsizetype at = xml.indexOf(marker, p - begin);
        p = at < 0 ? end : begin + at + std::strlen(marker);
    };
    while (p < end) {
        const auto *lt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!lt)
            return;
        p = lt + 1;
        if (p >= end)
            return;
        // A declaration that is neither a comment nor CDATA, such as a DOCTYPE, is not skipped
        // here: the scan just looks for the next '<'. The reader refuses the DOCTYPE itself in
        // next.
        if (*p == '!') {
            if (end - p >= 3 && p[1] == '-' && p[2] == '-')
                skipPast("-->");
            else if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0)
                skipPast("]]>");
            continue;
        }
        if (*p == '?') {
            skipPast("?>");
            continue;
        }
        if (*p == '/')
            continue;
        int count = 0;
        // Holds the quote character that opened the current value, or 0 outside a value. Only the
        // same character closes it, so an apostrophe inside double quotes changes nothing.
        char quote = 0;
        for (; p < end; ++p) {
            const char c = *p;
            if (quote) {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                // Attributes are counted by the '=' signs outside quotes. In <a b="x=1" c='>'> the
                // count is 2: the '=' in the first value and the '>' in the second are both passed
                // over as quoted.
                quote = c;
            } else if (c == '=') {
                // The count is checked as it grows, so an oversized tag is refused without being
                // scanned to its end. The position is 0, 0 because no parser has run yet.
                if (++count > MaxAttributesPerElement)
                    throw XmlReadError(XmlReadError::Malformed,
                                       QStringLiteral("an element with more than %1 attributes")
                                           .arg(MaxAttributesPerElement),
                                       0, 0);
                if (++total > MaxAttributes)
                    throw XmlReadError(XmlReadError::Malformed,
                                       QStringLiteral("more than %1 attributes").arg(MaxAttributes),
                                       0, 0);
            } else if (c == '>' || c == '<') {
                // p stays on this character. If it is a '<', the outer search finds it again and
                // treats it as the start of a new tag.
                break;
            }
        }
    }
}

QString readError(const QString &message, qint64 line, qint64 column)
{
    // The message goes in last because it can quote text from the document. A "%1" in it would
    // otherwise be replaced by a later arg call.
    return QStringLiteral("XML refused at line %1, column %2: %3")
        .arg(line)
        .arg(column)
        .arg(message);
}

Remotable::Value cloneValue(const Remotable::Value &value);

} // namespace

// Deep copy of an object read once and referred to again (SOAP encoding's
// multi-reference values).
static RemotablePtr cloneObject(const Remotable *object);

// Returns the first member whose UTF-8 name equals the text exactly, case included, or -1 when
// none does. Callers must test for -1 before they use the result as an index into members.
int enumMemberIndex(const TypeInfo *enumeration, QStringView member)
{
    for (int k = 0; k < enumeration->memberCount; ++k) {
        if (QAnyStringView::equal(QUtf8StringView(enumeration->members[k]), member))
            return k;
    }
    return -1;
}

// Works out once per class what its properties are called on the wire, so that readObject does not
// repeat the registry lookups for each object of that class. The key is the object's actual type,
// so a derived class gets its own entry with the inherited properties included.
const std::vector<WireProperty> &
wireProperties(QHash<const TypeInfo *, std::vector<WireProperty>> &cache, const Remotable &object)
{
    auto it = cache.find(&object.typeInfo());
    if (it != cache.end())
        return *it;
    const TypeRegistry &reg = TypeRegistry::instance();
    std::vector<WireProperty> wire(size_t(object.propertyCount()));
    for (int i = 0; i < object.propertyCount(); ++i) {
        const PropertyInfo &p = object.property(i);
        WireProperty &w = wire[size_t(i)];
        w.name = QString::fromUtf8(p.name);
        w.where = QString::fromUtf8(object.typeInfo().name) + u'.' + w.name;
        const bool unqualified = hasFlag(p.flags, Flags::Unqualified);
        // The namespace comes from the class that declares the property, not from the object's own
        // class: a property inherited from a base in another namespace keeps that base's
        // namespace. Unqualified properties leave ns empty.
        if (!unqualified)
            w.ns = reg.nameSpace(object.declaringClass(i));
        w.unbounded = hasFlag(p.flags, Flags::Unbounded);
        const SlotKind kind = slotKind(p);
        if (kind == SlotKind::Objects || kind == SlotKind::Scalars) {
            w.itemName = reg.arrayItemName(object.declaringClass(i), p);
            // The items of an unbounded property stand directly in the object, so they share the
            // property's namespace. Items inside a wrapper element take the namespace of the array
            // type.
            if (!unqualified)
                w.itemNs = w.unbounded ? w.ns : reg.nameSpace(p.type);
        }
    }
    return *cache.insert(&object.typeInfo(), std::move(wire));
}

// ---------------------------------------------------------------- reader

XmlReaderPrivate::XmlReaderPrivate(const QByteArray &xml, const XmlLimits &limits)
    : m_limits(limits)
    , m_reg(TypeRegistry::instance())
{
    // Size and attribute counts are checked before the parser gets the data, so input over these
    // limits costs at most one linear scan.
    if (xml.size() > limits.maxBytes)
        throw XmlReadError(XmlReadError::Malformed,
                           QStringLiteral("%1 bytes is more than the limit of %2")
                               .arg(xml.size())
                               .arg(limits.maxBytes),
                           0, 0);
    scanAttributes(xml);
    m_r.addData(xml);
}

// Refuses well-formed XML that does not fit the expected types, at the reader's current position.
// It always throws, and callers rely on that: actualClass, for example, ends with a call to it and
// no return.
void XmlReaderPrivate::fail(const QString &message) const
{
    throw XmlReadError(XmlReadError::Mismatch, message, m_r.lineNumber(), m_r.columnNumber());
}

// Like fail, but for documents that are not acceptable XML or exceed a limit. The different kind
// lets a catcher tell the two apart.
void XmlReaderPrivate::failMalformed(const QString &message) const
{
    throw XmlReadError(XmlReadError::Malformed, message, m_r.lineNumber(), m_r.columnNumber());
}

void XmlReaderPrivate::failRoot(const QString &ns, const QString &name) const
{
    fail(QStringLiteral("the document element is %1, not %2")
             .arg(qualified(m_r.namespaceUri(), m_r.name()), qualified(ns, name)));
}

RemotablePtr XmlReaderPrivate::readDocument(const TypeInfo &cls, const QString &elementName,
                                            const QString &elementNs)
{
    // Comments and processing instructions before the document element are passed over.
    // EndDocument is the only other result nextElement can give.
    if (nextElement() != QXmlStreamReader::StartElement)
        failMalformed(QStringLiteral("the document has no element"));
    const TypeInfo *declared = &cls;
    if (!elementName.isEmpty()) {
        // With an explicit element name only that name in that namespace is accepted. The class
        // can still be narrowed afterwards by an xsi:type on the element.
        if (m_r.name() != elementName || m_r.namespaceUri() != elementNs)
            failRoot(elementNs, elementName);
    } else {
        const QString ns = m_reg.nameSpace(&cls);
        const QString name = m_reg.xmlName(&cls);
        if (m_r.name() != name || m_r.namespaceUri() != ns) {
            // The root carries some other name, so it may stand for a derived class. Several types
            // can share one XML name, hence the search for the first one that is a class and
            // inherits from cls.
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
    // readObjectElement returns null for a nil element, so the refusal here ensures that callers
    // do not get null for a nil root.
    if (isNil())
        fail(QStringLiteral("the document element is nil"));
    RemotablePtr object = readObjectElement(declared);
    // Reading on to the end makes errors after the document element count too. Without this loop,
    // a document broken behind its root would be accepted.
    while (!m_r.atEnd())
        next();
    return object;
}

// Runs the tokens through next for its checks alone and builds no objects.
void XmlReaderPrivate::readAll()
{
    while (!m_r.atEnd())
        next();
    if (m_elements == 0)
        failMalformed(QStringLiteral("the document has no element"));
}

QXmlStreamReader::TokenType XmlReaderPrivate::next()
{
    const QXmlStreamReader::TokenType t = m_r.readNext();
    // The refused tokens need no break because failMalformed throws. If it ever returned, control
    // would run from one case into the next.
    switch (t) {
    case QXmlStreamReader::Invalid:
        failMalformed(m_r.errorString());
    case QXmlStreamReader::DTD:
        failMalformed(QStringLiteral("document type declarations are not accepted"));
    case QXmlStreamReader::EntityReference:
        failMalformed(QStringLiteral("entity references are not accepted"));
    case QXmlStreamReader::StartElement:
        // The limits are tested before the scope is pushed, while the depth already counts the new
        // element. With maxDepth 2 the third nested start tag is refused.
        if (++m_depth > m_limits.maxDepth)
            failMalformed(
                QStringLiteral("elements nest deeper than %1 levels").arg(m_limits.maxDepth));
        if (++m_elements > m_limits.maxElements)
            failMalformed(QStringLiteral("more than %1 elements").arg(m_limits.maxElements));
        // One entry is pushed per element even when it declares nothing, so that the pop at its
        // end tag removes the right one. The current element's own declarations are on top while
        // its attributes are read.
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

// Goes to the next start tag at whatever depth, skipping text and end tags. nextChild is the one
// that stays within the current element.
QXmlStreamReader::TokenType XmlReaderPrivate::nextElement()
{
    for (;;) {
        const auto t = next();
        if (t == QXmlStreamReader::StartElement || t == QXmlStreamReader::EndDocument)
            return t;
    }
}

// Steps to the next child of the current element, or returns false on that element's end tag. The
// caller must consume a child completely, for instance with skipElement, before it asks again;
// otherwise the child's own children are returned as if they were siblings. Whitespace between
// children is ignored and other text is refused.
bool XmlReaderPrivate::nextChild()
{
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::EndElement:
            return false;
        case QXmlStreamReader::Characters:
            if (!m_r.isWhitespace())
                fail(QStringLiteral("text where elements were expected"));
            break;
        case QXmlStreamReader::EndDocument:
            failMalformed(QStringLiteral("unexpected end"));
        default:
            break;
        }
    }
}

void XmlReaderPrivate::skipElement()
{
    // With the reader on a start tag at depth 3, a child raises the depth to 4 and brings it back
    // to 3, and the loop stops when the element's own end tag lowers it to 2. The caller must be
    // on the start tag, as elsewhere the saved depth belongs to another element.
    const int depth = m_depth;
    while (m_depth >= depth)
        next();
}

QString XmlReaderPrivate::readText()
{
    QString text;
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Characters:
            // Text can arrive in several pieces, split by a comment or a CDATA section, so they
            // are joined: 12<!-- x -->3 is read as "123". An empty element gives an empty string.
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

QString XmlReaderPrivate::resolvePrefix(QStringView prefix) const
{
    // The innermost declaration wins, so the scopes are searched from the back. An empty prefix
    // finds the default namespace, and an undeclared prefix gives an empty string.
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

std::pair<QString, QString> XmlReaderPrivate::qname(QStringView text) const
{
    // Without a colon the index is -1, so the prefix is empty and mid(0) keeps the whole text. The
    // name then falls into the default namespace in force, as is usual for QNames in content.
    const qsizetype colon = text.indexOf(u':');
    const QStringView prefix = colon < 0 ? QStringView() : text.left(colon);
    return { resolvePrefix(prefix), text.mid(colon + 1).toString() };
}

bool XmlReaderPrivate::isNil() const
{
    const QStringView nil = m_r.attributes().value(xsiNs, QStringLiteral("nil"));
    return nil == QLatin1String("true") || nil == QLatin1String("1");
}

// Returns the namespace and local name from xsi:type, or two empty strings when the attribute is
// missing. It must be called before anything reads on, since the attributes belong to the current
// start tag.
std::pair<QString, QString> XmlReaderPrivate::xsiType()
{
    const QStringView type = m_r.attributes().value(xsiNs, QStringLiteral("type"));
    if (type.isEmpty())
        return {};
    auto result = qname(type);
    if (type.contains(u':') && result.first.isEmpty())
        fail(QStringLiteral("undeclared prefix in xsi:type \"%1\"").arg(type));
    return result;
}

// Chooses the class to create from xsi:type. A missing type means the declared class. In SOAP
// encoding an unknown name also falls back to it, whereas document/literal refuses it. A known
// class that does not inherit from the declared one is refused in both modes, so the result always
// fits the slot.
const TypeInfo *XmlReaderPrivate::actualClass(const TypeInfo *declared)
{
    const auto [ns, local] = xsiType();
    if (local.isEmpty())
        return declared;
    // SOAP encoding's generic struct, or a peer's own name for the declared
    // type: the accessors decide.
    if (m_encoded && (ns == encNs || ns == xsdNs))
        return declared;
    const TypeInfo *named = m_reg.findByXmlName(ns, local);
    if (!named || named->kind != TypeKind::Class) {
        if (m_encoded)
            return declared;
        fail(QStringLiteral("unknown type %1").arg(qualified(ns, local)));
    }
    // An element twin is registered under the same name as its type.
    for (const TypeInfo *candidate : m_reg.findAllByXmlName(ns, local)) {
        if (inheritsFrom(candidate, declared))
            return candidate;
    }
    fail(QStringLiteral("type %1 is not a %2").arg(local, declared->name));
}

// Converts text to a value and throws a mismatch naming `where` when it does not fit. An
// enumeration gives the member's index, not its name; integers come back as 64-bit values whatever
// their XSD type. Surrounding whitespace is dropped except for aliases and plain text, where it is
// part of the value.
QVariant XmlReaderPrivate::parseScalar(XsdType xsd, const TypeInfo *type, const QString &text,
                                       const QString &where)
{
    const auto bad = [&](const char *what) {
        // At most 40 characters of the offending text are quoted, so a huge value cannot make a
        // huge message.
        return XmlReadError(
            XmlReadError::Mismatch,
            QStringLiteral("\"%1\" in %2 is not %3").arg(text.left(40), where, QLatin1String(what)),
            m_r.lineNumber(), m_r.columnNumber());
    };
    if (type && type->kind == TypeKind::Enumeration) {
        const int k = enumMemberIndex(type, QStringView(text).trimmed());
        if (k < 0)
            throw bad("a member of the enumeration");
        return k;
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
        // The text must first parse as a 64-bit integer and then lie in the range of its own XSD
        // type. An overflow of 64 bits is caught by ok.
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
            // The decimal is passed on as text, since a QVariant holding a double could lose
            // digits. readContent builds the XsDecimal again from this string.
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

// Reads a value whose type only the document knows. A nil element gives an invalid QVariant, which
// readContent stores as an empty slot. Without an xsi:type from the XML Schema namespace, or with
// one that is not handled here, the text is returned unchanged.
QVariant XmlReaderPrivate::readAny(const QString &where)
{
    if (isNil()) {
        skipElement();
        return {};
    }
    // The type is taken before readText, which moves on to the end tag and loses the attributes.
    const auto [ns, local] = xsiType();
    const QString text = readText();
    if (local.isEmpty() || ns != xsdNs)
        return text;
    static const struct
    {
        const char *name;
        XsdType type;
    } known[] = { { "boolean", XsdType::Boolean },  { "int", XsdType::Int },
                  { "long", XsdType::Long },        { "short", XsdType::Short },
                  { "double", XsdType::Double },    { "unsignedByte", XsdType::UnsignedByte },
                  { "dateTime", XsdType::DateTime } };
    for (const auto &k : known) {
        if (local == QLatin1String(k.name)) {
            QVariant v = parseScalar(k.type, nullptr, text, where);
            // parseScalar returns 64-bit integers. The narrowing cannot lose anything, as the
            // range was already checked, and it gives the variant the type int while a long stays
            // 64-bit.
            if (k.type == XsdType::Int || k.type == XsdType::Short)
                return int(v.toLongLong());
            return v;
        }
    }
    if (local == QLatin1String("base64Binary")) {
        const auto decoded = QByteArray::fromBase64Encoding(
            text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(QStringLiteral("%1 is not base64").arg(where));
        return decoded.decoded;
    }
    return text;
}

// Copies one token with its prefixes as written. Declarations are written as ordinary attributes,
// so prefixes used inside text or attribute values keep their meaning, which a writer choosing its
// own prefixes would not ensure.
void copyXmlToken(QXmlStreamWriter &w, const QXmlStreamReader &r, bool root)
{
    if (!r.isStartElement()) {
        w.writeCurrentToken(r);
        return;
    }
    w.writeStartElement(r.qualifiedName().toString());
    bool ownPrefixDeclared = false;
    for (const QXmlStreamNamespaceDeclaration &d : r.namespaceDeclarations()) {
        if (d.prefix() == r.prefix())
            ownPrefixDeclared = true;
        w.writeAttribute(d.prefix().isEmpty() ? QStringLiteral("xmlns")
                                              : QStringLiteral("xmlns:") + d.prefix().toString(),
                         d.namespaceUri().toString());
    }
    // The prefix of the fragment's root may be declared on an ancestor that is not copied. For
    // <x:a> with x declared further out, xmlns:x is added here; if the tag declares x itself, a
    // second declaration would make the XML invalid.
    if (root && !ownPrefixDeclared && !r.namespaceUri().isEmpty())
        w.writeAttribute(r.prefix().isEmpty() ? QStringLiteral("xmlns")
                                              : QStringLiteral("xmlns:") + r.prefix().toString(),
                         r.namespaceUri().toString());
    for (const QXmlStreamAttribute &a : r.attributes())
        w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
}

XmlFragmentPtr XmlReaderPrivate::readFragment()
{
    auto fragment = std::make_shared<XmlFragment>();
    QXmlStreamWriter w(&fragment->xml);
    copyXmlToken(w, m_r, true);
    const int depth = m_depth;
    // The depth drops below the saved value when the element's own end tag is read, and that tag
    // is still copied before the loop tests again. The fragment therefore ends with its root
    // closed.
    while (m_depth >= depth) {
        next();
        copyXmlToken(w, m_r);
    }
    return fragment;
}

// Returns what stands inside the current element, without its own tags. Names are written by
// namespace, so the writer supplies the declarations, including those made outside this element.
// Comments and processing instructions are left out.
QString XmlReaderPrivate::captureContent()
{
    QString out;
    QXmlStreamWriter w(&out);
    const int depth = m_depth;
    for (;;) {
        const auto t = next();
        // Tested before anything is written, so the end tag of the enclosing element, which has no
        // start tag in the output, is left out.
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

RemotablePtr XmlReaderPrivate::readObjectElement(const TypeInfo *declared)
{
    if (isNil()) {
        skipElement();
        return nullptr;
    }
    // actualClass reads the attributes of the start tag, so it has to run before readObject takes
    // the next token.
    RemotablePtr object = createObject(*actualClass(declared));
    readObject(*object);
    return object;
}

void XmlReaderPrivate::readObject(Remotable &object)
{
    const std::vector<WireProperty> &wire = wireProperties(m_wire, object);
    const int count = object.propertyCount();
    std::vector<char> seen(size_t(count), 0);
    // Index at which the search for the next element starts. Elements in the expected order match
    // on the first comparison; others are still found because the search wraps around.
    int hint = 0;
    for (;;) {
        const auto t = next();
        if (t == QXmlStreamReader::EndElement)
            break;
        if (t == QXmlStreamReader::Characters && !m_r.isWhitespace())
            fail(QStringLiteral("text inside %1").arg(object.typeInfo().name));
        if (t != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = m_r.name();
        const QStringView ns = m_r.namespaceUri();
        int match = -1;
        // Elements come in wire order: look from the one after the last.
        for (int k = 0; k < count; ++k) {
            // With four properties and hint 2 the order tried is 2, 3, 0, 1. A class without
            // properties never enters this loop, so there is no division by zero and any child
            // element is refused as unexpected.
            const int i = (hint + k) % count;
            const WireProperty &w = wire[size_t(i)];
            // An unbounded property has no wrapper element: its items appear directly in the
            // object, under the item name.
            if (name != (w.unbounded ? w.itemName : w.name))
                continue;
            // SOAP encoding: accessors are named by their local names
            // (unqualified; some peers qualify them with the type's or the
            // service's namespace); document/literal: as the flags say.
            if (m_encoded || ns == (w.unbounded ? w.itemNs : w.ns)
                || hasFlag(object.property(i).flags, Flags::Reference)) {
                match = i;
                break;
            }
        }
        if (match < 0)
            fail(QStringLiteral("unexpected element %1 in %2")
                     .arg(qualified(ns, name), QLatin1String(object.typeInfo().name)));
        // After an unbounded item the search starts at the same property again, since another item
        // is likely to follow.
        hint = wire[size_t(match)].unbounded ? match : (match + 1) % count;
        const WireProperty &w = wire[size_t(match)];
        const PropertyInfo &p = object.property(match);
        const QString &where = w.where;
        if (seen[size_t(match)] && !w.unbounded)
            fail(QStringLiteral("element %1 appears twice in %2")
                     .arg(name, QLatin1String(object.typeInfo().name)));
        // Set before the value is read, so a nil element also counts as present and satisfies the
        // check for missing elements below.
        seen[size_t(match)] = 1;
        Remotable::Value &slot = object.slotValue(match);
        object.markAssigned(match);
        if (!w.unbounded) {
            readValue(p, slot, where, w.itemName);
            continue;
        }
        size_t index;
        if (slotKind(p) == SlotKind::Objects) {
            if (!std::holds_alternative<ObjectArray>(slot))
                slot = ObjectArray();
            auto &items = std::get<ObjectArray>(slot);
            // A placeholder is appended first so that the item has a fixed index. If the item is a
            // reference whose value comes later, the following items still keep their places.
            items.push_back(nullptr);
            index = items.size() - 1;
        } else {
            if (!std::holds_alternative<QVariantList>(slot))
                slot = QVariantList();
            auto &items = std::get<QVariantList>(slot);
            items.append(QVariant());
            index = size_t(items.size() - 1);
        }
        readItem(p.type, where, slot, index);
    }
    // An always-present element that is missing is an error, never an
    // empty value.
    for (int i = 0; i < count; ++i) {
        const PropertyInfo &p = object.property(i);
        if (!seen[size_t(i)] && !hasFlag(p.flags, Flags::Optional)
            && !hasFlag(p.flags, Flags::Unbounded))
            fail(QStringLiteral("element %1 is missing in %2")
                     .arg(QLatin1String(p.name), QLatin1String(object.typeInfo().name)));
    }
}

void XmlReaderPrivate::readItem(const TypeInfo *array, const QString &where, Remotable::Value &slot,
                                size_t index)
{
    // The id is copied now because the attributes are gone once the content has been read. Outside
    // SOAP encoding ids are not collected.
    const QString id = m_encoded
        ? m_r.attributes().value(QString(), QStringLiteral("id")).toString()
        : QString();
    if (isReference()) {
        // The destination is the slot plus an index, not a pointer to the item, because the array
        // can still grow and move its items. The slot is captured by reference, so the object that
        // owns it must live until the reference is resolved.
        deferReference([this, array, where, &slot, index] { readItem(array, where, slot, index); },
                       { &slot, qsizetype(index) });
        return;
    }
    if (auto *objects = std::get_if<ObjectArray>(&slot)) {
        RemotablePtr item = readObjectElement(array->itemType);
        (*objects)[index] = std::move(item);
    } else {
        QVariant v;
        if (array->itemXsd == XsdType::AnyType) {
            v = readAny(where);
        } else if (isNil()) {
            skipElement();
        } else {
            v = parseScalar(array->itemXsd, array->itemType, readText(), where);
            // Enumerations in scalar lists are stored by member name, while a single enumeration
            // property keeps the index. The index is valid here because parseScalar refuses
            // unknown members.
            if (array->itemType && array->itemType->kind == TypeKind::Enumeration)
                v = QString::fromUtf8(array->itemType->members[v.toInt()]);
        }
        std::get<QVariantList>(slot)[qsizetype(index)] = std::move(v);
    }
    if (!id.isEmpty())
        noteValue(id, { &slot, qsizetype(index) });
}

void XmlReaderPrivate::readArray(const PropertyInfo &p, Remotable::Value &slot,
                                 const QString &where, const QString &itemName)
{
    if (isByteArray(p.type)) {
        const auto decoded = QByteArray::fromBase64Encoding(
            readText().trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(QStringLiteral("%1 is not base64").arg(where));
        QVariantList bytes;
        bytes.reserve(decoded.decoded.size());
        // The cast through quint8 keeps the values in 0 to 255 where char is signed: "/wA="
        // decodes to the bytes FF 00 and gives 255 and 0, not -1 and 0.
        for (char b : decoded.decoded)
            bytes.append(int(quint8(b)));
        slot = std::move(bytes);
        return;
    }
    // SOAP-encoded arrays name their items freely.
    const bool anyItemName
        = m_encoded || !m_r.attributes().value(encNs, QStringLiteral("arrayType")).isEmpty();
    const bool objects = slotKind(p) == SlotKind::Objects;
    // The slot gets an empty list before any item is read, so an empty array element differs from
    // a nil one, which leaves the slot without a value.
    if (objects)
        slot = ObjectArray();
    else
        slot = QVariantList();
    for (;;) {
        const auto t = next();
        if (t == QXmlStreamReader::EndElement)
            break;
        if (t == QXmlStreamReader::Characters && !m_r.isWhitespace())
            fail(QStringLiteral("text inside array %1").arg(where));
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (!anyItemName && m_r.name() != itemName)
            fail(QStringLiteral("element %1 in array %2, whose items are %3")
                     .arg(m_r.name(), where, itemName));
        size_t index;
        if (objects) {
            auto &items = std::get<ObjectArray>(slot);
            items.push_back(nullptr);
            index = items.size() - 1;
        } else {
            auto &items = std::get<QVariantList>(slot);
            items.append(QVariant());
            index = size_t(items.size() - 1);
        }
        readItem(p.type, where, slot, index);
    }
}

void XmlReaderPrivate::readValue(const PropertyInfo &p, Remotable::Value &slot,
                                 const QString &where, const QString &itemName)
{
    const QString id = m_encoded
        ? m_r.attributes().value(QString(), QStringLiteral("id")).toString()
        : QString();
    if (isReference()) {
        // The property description and the strings are captured by value, since the callback runs
        // after this call has returned. Index -1 marks the slot as a whole, as opposed to one item
        // in it.
        deferReference([this, p, &slot, where, itemName] { readValue(p, slot, where, itemName); },
                       { &slot, -1 });
        return;
    }
    readContent(p, slot, where, itemName);
    // Noted only after the content is complete, because references already waiting for this id
    // copy the value at once.
    if (!id.isEmpty())
        noteValue(id, { &slot, -1 });
}

void XmlReaderPrivate::readContent(const PropertyInfo &p, Remotable::Value &slot,
                                   const QString &where, const QString &itemName)
{
    // The order of the tests matters: an any-type value handles nil itself, and a schema fragment
    // is kept as it stands, nil attribute included. For the other kinds nil is handled once,
    // before the content is read.
    const SlotKind kind = slotKind(p);
    if (kind == SlotKind::AnyType) {
        QVariant v = readAny(where);
        if (v.isValid())
            slot = std::move(v);
        else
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
    case SlotKind::Object:
        slot = readObjectElement(p.type);
        return;
    case SlotKind::Objects:
    case SlotKind::Scalars:
        readArray(p, slot, where, itemName);
        return;
    case SlotKind::DateTime: {
        const QString text = readText();
        try {
            // Built directly from the text instead of through parseScalar, which would reduce it
            // to the plain value of the XsDateTime.
            slot = std::make_unique<XsDateTime>(XsDateTime::fromXml(text.trimmed()));
        } catch (const SoapError &) {
            fail(QStringLiteral("\"%1\" in %2 is not a date and time").arg(text.left(40), where));
        }
        return;
    }
    case SlotKind::String:
        if (m_encoded) {
            // SOAP::Lite and others send text outside ASCII as base64.
            const auto [ns, local] = xsiType();
            if ((ns == xsdNs && local == QLatin1String("base64Binary"))
                || (ns == encNs && local == QLatin1String("base64"))) {
                const auto decoded = QByteArray::fromBase64Encoding(
                    readText().trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                // A stateless decoder reports a sequence cut off at the end as an error instead of
                // waiting for more bytes. hasError is meaningful only after the decoded text has
                // been converted to a QString, which the next line does.
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString text = decoded ? utf8.decode(decoded.decoded) : QString();
                if (!decoded || utf8.hasError())
                    fail(QStringLiteral("%1 is not base64 of UTF-8 text").arg(where));
                slot = text;
                return;
            }
        }
        break;
    default:
        break;
    }
    // The remaining kinds are single texts. parseScalar has already refused what does not fit, so
    // the conversions below do not need to check again.
    const QVariant v = parseScalar(p.xsd, p.type, readText(), where);
    switch (kind) {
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
    default:
        slot = v.toString();
        break;
    }
}

// ------------------------------------------------------- multi-references

bool XmlReaderPrivate::isReference() const
{
    // An empty href does not count as a reference; the element is then read as an ordinary value.
    return !m_r.attributes().isEmpty()
        && !m_r.attributes().value(QString(), QStringLiteral("href")).isEmpty();
}

void XmlReaderPrivate::deferReference(std::function<void()> read, Destination dest)
{
    const QStringView href = m_r.attributes().value(QString(), QStringLiteral("href"));
    if (!m_encoded)
        fail(QStringLiteral("a reference (href) outside SOAP encoding"));
    if (!href.startsWith(u'#') || href.size() < 2)
        fail(QStringLiteral("reference \"%1\" is not to a value of this message").arg(href));
    // "#id1" becomes "id1". The string must be copied before skipElement, because href is a view
    // into the attributes of the current token.
    const QString id = href.mid(1).toString();
    skipElement();
    const auto done = m_read.constFind(id);
    // A value that came earlier in the message is copied at once. Otherwise the read waits, and
    // further references to the same id join the same list.
    if (done != m_read.cend()) {
        copyValue(*done, dest, id);
        return;
    }
    m_pending[id].push_back({ std::move(read), dest });
}

// Reads the current element if references wait for its id, and returns false without consuming it
// otherwise, so the caller has to skip it then. The first waiting reader parses the element into
// its own destination, which supplies the expected type; the others receive copies of the result.
bool XmlReaderPrivate::readReferencedValue()
{
    const QString id = m_r.attributes().value(QString(), QStringLiteral("id")).toString();
    if (id.isEmpty())
        return false;
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return false;
    std::vector<PendingRead> readers = std::move(*it);
    // Removed from the map before reading, so that noteValue does not find these readers and copy
    // to them as well. References to the same id met during the read form a new list, which
    // noteValue resolves.
    m_pending.erase(it);
    readers.front().read(); // notes the value under its id
    for (size_t k = 1; k < readers.size(); ++k)
        copyValue(readers.front().dest, readers[k].dest, id);
    return true;
}

void XmlReaderPrivate::noteValue(const QString &id, Destination dest)
{
    // Only the place of the value is recorded, not the value. The object holding the slot must
    // therefore stay alive as long as later references can copy from it.
    m_read.insert(id, dest);
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    std::vector<PendingRead> readers = std::move(*it);
    m_pending.erase(it);
    for (const PendingRead &r : readers)
        copyValue(dest, r.dest, id);
}

// To be called once the whole message has been read, since a value may follow its references. The
// message names one of the ids still waiting.
void XmlReaderPrivate::checkReferences() const
{
    if (!m_pending.isEmpty())
        fail(QStringLiteral("reference #%1 has no value in the message")
                 .arg(m_pending.constBegin().key()));
}

// Copies a value between two places, each either a whole slot (index -1) or an item of a list.
// Objects may go from a slot to an item and back; a scalar item goes only to another scalar list.
// If std::get finds a different kind, the reference is refused as one to a value of another kind.
void XmlReaderPrivate::copyValue(Destination from, Destination to, const QString &id)
{
    try {
        // Two whole slots are cloned without regard to the kind. The mixed cases below have to
        // unpack one side first.
        if (from.index < 0 && to.index < 0) {
            *to.slot = cloneValue(*from.slot);
            return;
        }
        const Remotable *object = nullptr;
        if (from.index < 0) {
            object = std::get<RemotablePtr>(*from.slot).get();
        } else if (const auto *objects = std::get_if<ObjectArray>(from.slot)) {
            object = (*objects)[size_t(from.index)].get();
        } else {
            const QVariant v = std::get<QVariantList>(*from.slot)[from.index];
            std::get<QVariantList>(*to.slot)[to.index] = v;
            return;
        }
        if (to.index < 0)
            *to.slot = cloneObject(object);
        else
            std::get<ObjectArray>(*to.slot)[size_t(to.index)] = cloneObject(object);
    } catch (const std::bad_variant_access &) {
        fail(QStringLiteral("reference #%1 is to a value of another kind").arg(id));
    }
}

namespace {

Remotable::Value cloneValue(const Remotable::Value &value)
{
    return std::visit(
        [](const auto &v) -> Remotable::Value {
            using T = std::decay_t<decltype(v)>;
            // Decimals, date-times and objects are held by pointer and must be duplicated so that
            // the copy shares nothing with the source; null stays null. The other alternatives,
            // plain values and XML fragments, are returned by ordinary copy.
            if constexpr (std::is_same_v<T, std::unique_ptr<XsDecimal>>) {
                return v ? std::make_unique<XsDecimal>(*v) : nullptr;
            } else if constexpr (std::is_same_v<T, std::unique_ptr<XsDateTime>>) {
                return v ? std::make_unique<XsDateTime>(*v) : nullptr;
            } else if constexpr (std::is_same_v<T, RemotablePtr>) {
                return cloneObject(v.get());
            } else if constexpr (std::is_same_v<T, ObjectArray>) {
                ObjectArray items;
                items.reserve(v.size());
                for (const RemotablePtr &item : v)
                    items.push_back(cloneObject(item.get()));
                return items;
            } else {
                return v;
            }
        },
        value);
}

} // namespace

RemotablePtr XmlReaderPrivate::cloneObject(const Remotable *object)
{
    if (!object)
        return nullptr;
    // The copy is created from the object's actual type, so a derived object stays derived even
    // when it was read for a property of its base class.
    RemotablePtr copy = createObject(object->typeInfo());
    for (int i = 0; i < object->propertyCount(); ++i) {
        copy->slotValue(i) = cloneValue(object->value(i));
        // Whether a property was assigned is carried over separately from its value. Without this,
        // the copy would not report the same properties as specified.
        if (object->isSpecified(i))
            copy->markAssigned(i);
    }
    return copy;
}

// Forwards to the member so that cloneValue, a free function declared earlier, can recurse through
// nested objects.
static RemotablePtr cloneObject(const Remotable *object)
{
    return XmlReaderPrivate::cloneObject(object);
}

// ---------------------------------------------------------------- entries

namespace {

void checkSize(const QByteArray &xml, const XmlLimits &limits)
{
    if (xml.size() > limits.maxBytes)
        throw SoapError(QStringLiteral("XML refused: %1 bytes is more than the limit of %2")
                            .arg(xml.size())
                            .arg(limits.maxBytes));
}

// The reader's refusals as the object entries report them.
template<typename F> auto refusing(F &&read)
{
    // Only XmlReadError is translated, with its position written into the text. Other exceptions
    // pass through unchanged.
    try {
        return read();
    } catch (const XmlReadError &e) {
        throw SoapError(readError(e.message(), e.line(), e.column()));
    }
}

} // namespace

RemotablePtr fromXml(const QByteArray &xml, const TypeInfo &cls, const XmlLimits &limits)
{
    // An empty element name makes readDocument accept the class's registered name or that of a
    // derived class.
    return fromXml(xml, cls, {}, {}, limits);
}

RemotablePtr fromXml(const QByteArray &xml, const TypeInfo &cls, const QString &elementName,
                     const QString &elementNs, const XmlLimits &limits)
{
    checkSize(xml, limits);
    return refusing([&] {
        XmlReaderPrivate reader(xml, limits);
        return reader.readDocument(cls, elementName, elementNs);
    });
}

void checkXmlLimits(const QByteArray &xml, const XmlLimits &limits)
{
    // Applies the same limits and refusals as fromXml without needing a class, and returns
    // normally when the document passes.
    checkSize(xml, limits);
    refusing([&] {
        XmlReaderPrivate reader(xml, limits);
        reader.readAll();
        return 0;
    });
}

} // namespace korva::soap
