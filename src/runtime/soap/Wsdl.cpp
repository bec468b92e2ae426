/*
 * Writes the WSDL 1.1 description of one registered interface, either document/literal or
 * rpc/encoded depending on its invoke option. The interface's methods become operation bindings
 * first; a collecting pass then walks the types they reach and fixes schema names, namespace
 * prefixes and array variants. The sections are written after that, from schema types through
 * messages, port type and binding to the service, and refer to one another by names built the same
 * way in each place. The collecting pass has to come first, because prefixes are declared on the
 * root element and the schema section lists what was collected.
 */
#include "Wsdl.h"
#include "SoapCall.h"
#include "SoapXml.h"
#include "TypeRegistry.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamWriter>
#include <map>

namespace korva::soap {

namespace {

const QString wsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString soapNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
const QString xsdNs = QString::fromLatin1(XsdNamespace);
const QString encNs = QString::fromLatin1(SoapEncodingNamespace);

// An array of unsigned bytes counts as binary data: it becomes a base64Binary simple type instead
// of a list of items, and so needs no item name.
bool isByteArray(const TypeInfo *t)
{
    return t && t->kind == TypeKind::Array && !t->itemType && t->itemXsd == XsdType::UnsignedByte;
}

// A schema name before a prefix is chosen; qualified() turns it into prefix:name.
struct QName
{
    QString ns;
    QString name;
};

// The shape of a wrapped array as one property or part uses it: the item
// element's name and whether it is qualified.
struct ArrayShape
{
    // Stored in canonical form, so shapes can be compared by pointer.
    const TypeInfo *array;
    QString itemName;
    bool qualified;
    QString typeName; // schema type name in the array's namespace
};

// Writes one document per instance. It keeps a reference to the interface, which must outlive it.
class WsdlWriter
{
public:
    WsdlWriter(const RegisteredInterface &intf, const QString &address)
        : m_intf(intf)
        , m_address(address)
        , m_reg(TypeRegistry::instance())
    {
        // Described once, in method order; the collecting pass and the later sections loop over
        // this same list, so their operations and parts agree.
        for (const RegisteredMethod &m : intf.methods)
            m_ops.push_back(describeOperation(intf, m));
    }

    QByteArray write()
    {
        // Fills m_prefixOrder and m_names. A prefix first handed out after the root start tag
        // would be used without a declaration.
        collect();
        QByteArray out;
        QXmlStreamWriter w(&out);
        w.setAutoFormatting(true);
        w.setAutoFormattingIndent(1);
        w.writeStartDocument();
        // Comes before the start element so that the root itself is written with the wsdl prefix;
        // the declarations after it are added to the open root tag.
        w.writeNamespace(wsdlNs, QStringLiteral("wsdl"));
        w.writeStartElement(wsdlNs, QStringLiteral("definitions"));
        w.writeNamespace(soapNs, QStringLiteral("soap"));
        w.writeNamespace(xsdNs, QStringLiteral("xsd"));
        w.writeNamespace(m_intf.nameSpace, QStringLiteral("tns"));
        if (!document())
            w.writeNamespace(encNs, QStringLiteral("soapenc"));
        // Goes through the list, not the hash, so the declarations come out in first-use order and
        // do not vary with hashing.
        for (const QString &ns : m_prefixOrder)
            w.writeNamespace(ns, m_prefixes.value(ns));
        w.writeAttribute(QStringLiteral("name"), m_intf.name);
        w.writeAttribute(QStringLiteral("targetNamespace"), m_intf.nameSpace);
        writeTypes(w);
        writeMessages(w);
        writePortType(w);
        writeBinding(w);
        writeService(w);
        w.writeEndElement();
        w.writeEndDocument();
        return out;
    }

private:
    // Decides between literal and encoded output throughout the writer: an invoke option other
    // than Document gives rpc/encoded.
    bool document() const { return m_intf.invokeOption == InvokeOption::Document; }

    // Hands out s0, s1 and so on in first-use order; the number is the count of prefixes stored
    // before the insertion. The xsd and tns prefixes are fixed and not stored, so they do not use
    // up numbers.
    QString prefixOf(const QString &ns)
    {
        if (ns == xsdNs)
            return QStringLiteral("xsd");
        if (ns == m_intf.nameSpace)
            return QStringLiteral("tns");
        auto it = m_prefixes.find(ns);
        if (it == m_prefixes.end()) {
            it = m_prefixes.insert(ns, QStringLiteral("s%1").arg(m_prefixes.size()));
            m_prefixOrder.append(ns);
        }
        return it.value();
    }

    QString qualified(const QString &ns, const QString &name) { return prefixOf(ns) + u':' + name; }

    // ------------------------------------------------------------ types

    QString keyOf(const TypeInfo *t) const { return m_reg.nameSpace(t) + u'\n' + m_reg.xmlName(t); }

    // A class that only repeats its base's name (an element twin) shares
    // the base's schema type.
    const TypeInfo *canonical(const TypeInfo *t) const
    {
        // Climbs while namespace and XML name both match the base's, so a chain of same-named
        // classes ends at its topmost one. The registry throws SoapError if a class or base
        // compared here is not registered.
        while (t->kind == TypeKind::Class && t->base && keyOf(t->base) == keyOf(t))
            t = t->base;
        return t;
    }

    // Gives a type its schema name on first use and queues it for output; later calls return the
    // same name. Two different types registered as Order in one namespace become Order and
    // Order_2, a third Order_3.
    QName typeName(const TypeInfo *t)
    {
        t = canonical(t);
        const auto it = m_names.constFind(t);
        if (it != m_names.cend())
            return it.value();
        const QString ns = m_reg.nameSpace(t);
        const QString base = m_reg.xmlName(t);
        QString name = base;
        for (int n = 2; m_taken.contains(ns + u'\n' + name); ++n)
            name = base + u'_' + QString::number(n);
        m_taken.insert(ns + u'\n' + name);
        // Called for its side effect: the prefix is reserved while the root element is still
        // unwritten.
        prefixOf(ns);
        m_names.insert(t, { ns, name });
        // This queue drives the loop in collect(), which then looks at the type's own base,
        // properties or items.
        m_order.push_back(t);
        return { ns, name };
    }

    QString defaultItemName(const TypeInfo *array) const
    {
        if (array->itemType)
            return m_reg.xmlName(array->itemType);
        return QString::fromLatin1(xsdTypeName(array->itemXsd));
    }

    // Picks the schema type for an array as used in one place. With a base name ArrayOfItem, an
    // item name Row that is not the default gives ArrayOfItem_Row, or ArrayOfItem_Row_u when the
    // items are unqualified. The default name with qualified items keeps ArrayOfItem.
    QName shapeName(const TypeInfo *array, const QString &itemName, bool qualifiedItems)
    {
        // Runs even if a variant is returned in the end, because this is what queues the array
        // and, through it, its item type.
        const QName base = typeName(array);
        // SOAP-encoded arrays name their items freely: one type each.
        if ((itemName == defaultItemName(array) && qualifiedItems) || !document())
            return base;
        // The same use asked for again finds its earlier shape, so repeated calls while writing
        // add no new types.
        for (const ArrayShape &s : m_shapes) {
            if (s.array == canonical(array) && s.itemName == itemName
                && s.qualified == qualifiedItems)
                return { base.ns, s.typeName };
        }
        QString name
            = base.name + u'_' + itemName + (qualifiedItems ? QString() : QStringLiteral("_u"));
        // Shape names share m_taken with ordinary types, so a registered type that already has the
        // composed name pushes the shape to one with a trailing underscore.
        while (m_taken.contains(base.ns + u'\n' + name))
            name += u'_';
        m_taken.insert(base.ns + u'\n' + name);
        m_shapes.push_back({ canonical(array), itemName, qualifiedItems, name });
        return { base.ns, name };
    }

    // Schema type of a value: a built-in type or one of the contract's.
    QString typeRef(XsdType xsd, const TypeInfo *type, const QString &itemName = {},
                    bool qualifiedItems = true)
    {
        // Built-in types are answered without touching `type`, which callers pass as null when an
        // array has built-in items.
        if (xsd != XsdType::User) {
            if (xsd == XsdType::Schema)
                return QStringLiteral("xsd:anyType");
            return QStringLiteral("xsd:") + QLatin1String(xsdTypeName(xsd));
        }
        // An empty item name means the array's default. Byte arrays skip this branch and are
        // referred to by name like classes, enumerations and aliases.
        if (type->kind == TypeKind::Array && !isByteArray(type)) {
            const QName n = shapeName(type, itemName.isEmpty() ? defaultItemName(type) : itemName,
                                      qualifiedItems);
            return qualified(n.ns, n.name);
        }
        const QName n = typeName(type);
        return qualified(n.ns, n.name);
    }

    // Runs typeRef and typeName for what they record and ignores their results. The operations'
    // parts are the starting points, and the second loop follows whatever those types refer to. It
    // ends even for classes that refer to each other, since typeName queues a type once.
    void collect()
    {
        for (const OperationBinding &op : m_ops) {
            for (const MessagePart &p : op.inputs)
                typeRef(p.xsd, p.type, p.itemName, !hasFlag(p.flags, Flags::Unqualified));
            for (const MessagePart &p : op.outputs)
                typeRef(p.xsd, p.type, p.itemName, !hasFlag(p.flags, Flags::Unqualified));
        }
        // Close over bases, properties and array items (m_order grows).
        for (size_t i = 0; i < m_order.size(); ++i) {
            // The pointer is copied out and the loop goes by index because typeName can append to
            // m_order, and a reallocation would invalidate iterators and references.
            const TypeInfo *t = m_order[i];
            if (t->kind == TypeKind::Array && t->itemType)
                typeName(t->itemType);
            if (t->kind != TypeKind::Class)
                continue;
            if (const TypeInfo *b = baseOf(t))
                typeName(b);
            // Covers the class's own properties; inherited ones are reached when the base queued
            // above gets its turn.
            for (int k = 0; k < t->propertyCount; ++k)
                propertyType(t, t->properties[k]);
        }
    }

    // The schema base of a class: the nearest ancestor with a name of its own.
    const TypeInfo *baseOf(const TypeInfo *cls) const
    {
        const TypeInfo *b = cls->base;
        return b ? canonical(b) : nullptr;
    }

    // Records what writeProperty will later ask for, so item name and qualification must be worked
    // out alike in both. A shape first met while writing could belong to a schema already finished
    // and would then be left undefined.
    void propertyType(const TypeInfo *cls, const PropertyInfo &p)
    {
        if (p.xsd != XsdType::User)
            return;
        if (p.type->kind == TypeKind::Array && !isByteArray(p.type)) {
            // An unbounded array has no element of its own, so just its item type is needed and
            // the array is not queued from here.
            if (hasFlag(p.flags, Flags::Unbounded)) {
                if (p.type->itemType)
                    typeName(p.type->itemType);
                return;
            }
            typeRef(p.xsd, p.type, m_reg.arrayItemName(cls, p),
                    !hasFlag(p.flags, Flags::Unqualified));
            return;
        }
        typeName(p.type);
    }

    // Writes an attribute just where it departs from the XML Schema default: an element without
    // them occurs exactly once, is not nillable and follows the schema's elementFormDefault.
    void element(QXmlStreamWriter &w, const QString &name, const QString &type, bool optional,
                 bool nillable, bool unqualified, bool unbounded = false)
    {
        w.writeStartElement(xsdNs, QStringLiteral("element"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeAttribute(QStringLiteral("type"), type);
        if (optional)
            w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
        if (unbounded)
            w.writeAttribute(QStringLiteral("maxOccurs"), QStringLiteral("unbounded"));
        if (nillable)
            w.writeAttribute(QStringLiteral("nillable"), QStringLiteral("true"));
        if (unqualified)
            w.writeAttribute(QStringLiteral("form"), QStringLiteral("unqualified"));
        w.writeEndElement();
    }

    void writeProperty(QXmlStreamWriter &w, const TypeInfo *cls, const PropertyInfo &p)
    {
        const bool optional = hasFlag(p.flags, Flags::Optional);
        const bool nillable = hasFlag(p.flags, Flags::Nillable);
        const bool unqualified = hasFlag(p.flags, Flags::Unqualified);
        const QString name = QString::fromUtf8(p.name);
        // The property's name does not appear in the schema here, as the held document brings its
        // own root element. With processContents set to skip, a validator does not check the
        // content.
        if (p.xsd == XsdType::Schema) {
            // A held XML document (a data set's schema): any one element.
            w.writeStartElement(xsdNs, QStringLiteral("any"));
            if (optional)
                w.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
            w.writeAttribute(QStringLiteral("processContents"), QStringLiteral("skip"));
            w.writeEndElement();
            return;
        }
        // The items stand directly in the parent with no wrapping element. A property Lines with
        // item name Line gives one element Line with minOccurs 0 and maxOccurs unbounded. It is
        // optional and nillable whatever the property's flags say, so an empty array can simply
        // produce no elements.
        if (p.xsd == XsdType::User && p.type->kind == TypeKind::Array
            && hasFlag(p.flags, Flags::Unbounded)) {
            const TypeInfo *array = p.type;
            const QString itemType = array->itemType ? typeRef(XsdType::User, array->itemType)
                                                     : typeRef(array->itemXsd, nullptr);
            element(w, m_reg.arrayItemName(cls, p), itemType, true, true, unqualified, true);
            return;
        }
        // Passes the same item name and qualification as propertyType did, so the shape recorded
        // then is found again.
        const QString type = p.xsd == XsdType::User && p.type->kind == TypeKind::Array
            ? typeRef(p.xsd, p.type, m_reg.arrayItemName(cls, p), !unqualified)
            : typeRef(p.xsd, p.type);
        element(w, name, type, optional, nillable, unqualified);
    }

    void writeType(QXmlStreamWriter &w, const TypeInfo *t, const QString &name)
    {
        switch (t->kind) {
        case TypeKind::Class: {
            w.writeStartElement(xsdNs, QStringLiteral("complexType"));
            w.writeAttribute(QStringLiteral("name"), name);
            const TypeInfo *base = baseOf(t);
            // A derived class is written as an extension of its base, so its sequence lists just
            // the properties it declares itself.
            if (base) {
                w.writeStartElement(xsdNs, QStringLiteral("complexContent"));
                w.writeStartElement(xsdNs, QStringLiteral("extension"));
                w.writeAttribute(QStringLiteral("base"), typeRef(XsdType::User, base));
            }
            w.writeStartElement(xsdNs, QStringLiteral("sequence"));
            for (int k = 0; k < t->propertyCount; ++k)
                writeProperty(w, t, t->properties[k]);
            w.writeEndElement();
            if (base) {
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
            break;
        }
        case TypeKind::Array:
            if (isByteArray(t)) {
                simpleType(w, name, QStringLiteral("xsd:base64Binary"), nullptr);
                break;
            }
            // Writes the default form. Variants with another item name or unqualified items come
            // from m_shapes in writeTypes.
            arrayType(w, name, t, defaultItemName(t), true);
            break;
        case TypeKind::Enumeration:
            simpleType(w, name, QStringLiteral("xsd:string"), t);
            break;
        case TypeKind::Alias:
            simpleType(w, name, QStringLiteral("xsd:string"), nullptr);
            break;
        }
    }

    // With `enumeration` null, as for byte arrays and aliases, the loop does not run and the
    // result is a plain restriction of the base with no value list.
    void simpleType(QXmlStreamWriter &w, const QString &name, const QString &base,
                    const TypeInfo *enumeration)
    {
        w.writeStartElement(xsdNs, QStringLiteral("simpleType"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeStartElement(xsdNs, QStringLiteral("restriction"));
        w.writeAttribute(QStringLiteral("base"), base);
        for (int k = 0; enumeration && k < enumeration->memberCount; ++k) {
            w.writeStartElement(xsdNs, QStringLiteral("enumeration"));
            w.writeAttribute(QStringLiteral("value"), QString::fromUtf8(enumeration->members[k]));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
    }

    void arrayType(QXmlStreamWriter &w, const QString &name, const TypeInfo *array,
                   const QString &itemName, bool qualifiedItems)
    {
        // The item name plays no part in this branch, which is why shapeName needs no variants for
        // encoded arrays.
        if (!document()) {
            // SOAP 1.1 section 5: a restriction of SOAP-ENC:Array that names
            // its items' type, so that toolkits build the same shapes.
            const QString itemType = array->itemType ? typeRef(XsdType::User, array->itemType)
                                                     : typeRef(array->itemXsd, nullptr);
            w.writeStartElement(xsdNs, QStringLiteral("complexType"));
            w.writeAttribute(QStringLiteral("name"), name);
            w.writeStartElement(xsdNs, QStringLiteral("complexContent"));
            w.writeStartElement(xsdNs, QStringLiteral("restriction"));
            w.writeAttribute(QStringLiteral("base"), QStringLiteral("soapenc:Array"));
            w.writeStartElement(xsdNs, QStringLiteral("attribute"));
            w.writeAttribute(QStringLiteral("ref"), QStringLiteral("soapenc:arrayType"));
            // For items of type xsd:int the value is xsd:int[]. The attribute is in the WSDL
            // namespace because WSDL 1.1 defines it to carry the item type of an encoded array.
            w.writeAttribute(wsdlNs, QStringLiteral("arrayType"), itemType + QStringLiteral("[]"));
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
            return;
        }
        w.writeStartElement(xsdNs, QStringLiteral("complexType"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeStartElement(xsdNs, QStringLiteral("sequence"));
        const QString itemType = array->itemType ? typeRef(XsdType::User, array->itemType)
                                                 : typeRef(array->itemXsd, nullptr);
        // Items may occur zero or more times and may be nil, so both an empty array and an array
        // holding null items match the schema.
        element(w, itemName, itemType, true, true, !qualifiedItems, true);
        w.writeEndElement();
        w.writeEndElement();
    }

    // Whether a document-style part may be left out (as writeRequest does).
    static bool partOptional(const MessagePart &p)
    {
        // The order of the tests matters. An explicit optional flag wins, and after that other
        // flags or nillable make the part required. The remaining rules thus apply to parts
        // without flags: a result or a string may be left out, while a numeric input must be
        // present.
        if (p.optional())
            return true;
        if (p.flags != Flags::None || p.nillable())
            return false;
        if (p.isResult)
            return true;
        switch (p.xsd) {
        case XsdType::String:
        case XsdType::AnyType:
        case XsdType::Schema:
            return true;
        case XsdType::User:
            // Classes, arrays and aliases can have no value and be omitted; an enumeration has no
            // such state and stays required.
            return p.type->kind != TypeKind::Enumeration;
        default:
            return false;
        }
    }

    // Two separate qualifications meet here: the part's own element follows its namespace, while
    // the flag governs the items inside an array part. Results are nillable even when the part
    // does not say so.
    void writePartElement(QXmlStreamWriter &w, const MessagePart &p)
    {
        const bool unqualified = p.elementNs.isEmpty();
        const QString type
            = typeRef(p.xsd, p.type, p.itemName, !hasFlag(p.flags, Flags::Unqualified));
        element(w, p.name, type, partOptional(p), p.nillable() || p.isResult, unqualified);
    }

    // Declares the element that encloses a request or response in document style, with the parts
    // as its children. An operation without parts still gets one, with an empty sequence.
    void wrapper(QXmlStreamWriter &w, const QString &name, const std::vector<MessagePart> &parts,
                 bool inputs)
    {
        w.writeStartElement(xsdNs, QStringLiteral("element"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeStartElement(xsdNs, QStringLiteral("complexType"));
        w.writeStartElement(xsdNs, QStringLiteral("sequence"));
        for (const MessagePart &p : parts) {
            // A response leaves out parts that are input parameters alone; a request takes the
            // whole list it is given.
            if (inputs || p.isResult || p.direction != ParamDirection::In)
                writePartElement(w, p);
        }
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    }

    // Writes one schema per namespace. The map groups the types while nsOrder sets the output
    // order, so the schemas follow first use and not the alphabet.
    void writeTypes(QXmlStreamWriter &w)
    {
        // Schemas by namespace, each type once, in first-use order.
        std::map<QString, std::vector<const TypeInfo *>> byNs;
        QStringList nsOrder;
        // The interface's namespace is listed even if no type lives in it, because its schema
        // holds the request and response elements.
        if (document())
            nsOrder.append(m_intf.nameSpace);
        for (const TypeInfo *t : m_order) {
            const QString ns = m_names.value(t).ns;
            if (!nsOrder.contains(ns))
                nsOrder.append(ns);
            byNs[ns].push_back(t);
        }
        w.writeStartElement(wsdlNs, QStringLiteral("types"));
        for (const QString &ns : nsOrder) {
            w.writeStartElement(xsdNs, QStringLiteral("schema"));
            w.writeAttribute(QStringLiteral("targetNamespace"), ns);
            // SOAP encoding's accessors are unqualified.
            w.writeAttribute(QStringLiteral("elementFormDefault"),
                             document() ? QStringLiteral("qualified")
                                        : QStringLiteral("unqualified"));
            // Encoded arrays are based on soapenc:Array, and a schema must import a namespace
            // before referring to its components.
            if (!document()) {
                w.writeStartElement(xsdNs, QStringLiteral("import"));
                w.writeAttribute(QStringLiteral("namespace"), encNs);
                w.writeEndElement();
            }
            // Imports the other schemas' namespaces whether or not this one refers to them; its
            // own is skipped, as a schema may not import its target namespace.
            for (const QString &other : nsOrder) {
                if (other == ns)
                    continue;
                w.writeStartElement(xsdNs, QStringLiteral("import"));
                w.writeAttribute(QStringLiteral("namespace"), other);
                w.writeEndElement();
            }
            if (document() && ns == m_intf.nameSpace) {
                for (const OperationBinding &op : m_ops) {
                    wrapper(w, op.requestElement, op.inputs, true);
                    wrapper(w, op.responseElement, op.outputs, false);
                }
            }
            for (const TypeInfo *t : byNs[ns])
                writeType(w, t, m_names.value(t).name);
            // A shape goes into the schema of the array it varies, matching the namespace
            // shapeName returned. In encoded style the list is empty.
            for (const ArrayShape &s : m_shapes) {
                if (m_names.value(s.array).ns == ns)
                    arrayType(w, s.typeName, s.array, s.itemName, s.qualified);
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }

    // ------------------------------------------------------------ WSDL

    QString messageName(const OperationBinding &op, bool input) const
    {
        // An operation Add gives AddSoapIn and AddSoapOut. The port type builds its references
        // with this method too, so both sides match.
        return op.operation + (input ? QLatin1String("SoapIn") : QLatin1String("SoapOut"));
    }

    // `attr` is "element" in document style, pointing at a wrapper element, and "type" in encoded
    // style, pointing at a schema type.
    void part(QXmlStreamWriter &w, const QString &name, const QString &attr, const QString &ref)
    {
        w.writeStartElement(wsdlNs, QStringLiteral("part"));
        w.writeAttribute(QStringLiteral("name"), name);
        w.writeAttribute(attr, ref);
        w.writeEndElement();
    }

    void writeMessages(QXmlStreamWriter &w)
    {
        for (const OperationBinding &op : m_ops) {
            for (const bool input : { true, false }) {
                w.writeStartElement(wsdlNs, QStringLiteral("message"));
                w.writeAttribute(QStringLiteral("name"), messageName(op, input));
                if (document()) {
                    part(w, QStringLiteral("parameters"), QStringLiteral("element"),
                         QStringLiteral("tns:") + (input ? op.requestElement : op.responseElement));
                } else {
                    // Encoded style has one message part per parameter. The type references repeat
                    // the arguments used in collect(), so they resolve to names already declared.
                    for (const MessagePart &p : input ? op.inputs : op.outputs)
                        part(w, p.name, QStringLiteral("type"),
                             typeRef(p.xsd, p.type, p.itemName,
                                     !hasFlag(p.flags, Flags::Unqualified)));
                }
                w.writeEndElement();
            }
        }
    }

    void writePortType(QXmlStreamWriter &w)
    {
        w.writeStartElement(wsdlNs, QStringLiteral("portType"));
        w.writeAttribute(QStringLiteral("name"), m_intf.name);
        for (const OperationBinding &op : m_ops) {
            w.writeStartElement(wsdlNs, QStringLiteral("operation"));
            w.writeAttribute(QStringLiteral("name"), op.operation);
            // Lists the input part names separated by spaces, which tells client generators the
            // order of the arguments. Without inputs the attribute is left out.
            if (!document()) {
                QStringList order;
                for (const MessagePart &p : op.inputs)
                    order.append(p.name);
                if (!order.isEmpty())
                    w.writeAttribute(QStringLiteral("parameterOrder"), order.join(u' '));
            }
            // Input has to come before output: in WSDL 1.1 that order marks a request-response
            // operation, and the reverse means the server sends first.
            w.writeStartElement(wsdlNs, QStringLiteral("input"));
            w.writeAttribute(QStringLiteral("message"),
                             QStringLiteral("tns:") + messageName(op, true));
            w.writeEndElement();
            w.writeStartElement(wsdlNs, QStringLiteral("output"));
            w.writeAttribute(QStringLiteral("message"),
                             QStringLiteral("tns:") + messageName(op, false));
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
    }

    // Used for both directions. Literal bodies take their names from the wrapper elements, while
    // encoded ones must state the encoding and the namespace of the enclosing call element.
    void body(QXmlStreamWriter &w)
    {
        w.writeStartElement(soapNs, QStringLiteral("body"));
        if (document()) {
            w.writeAttribute(QStringLiteral("use"), QStringLiteral("literal"));
        } else {
            w.writeAttribute(QStringLiteral("use"), QStringLiteral("encoded"));
            w.writeAttribute(QStringLiteral("encodingStyle"), encNs);
            w.writeAttribute(QStringLiteral("namespace"), m_intf.nameSpace);
        }
        w.writeEndElement();
    }

    // Ties the port type to SOAP over HTTP. Two different elements are called binding here, the
    // WSDL one and the SOAP one nested in it that carries style and transport.
    void writeBinding(QXmlStreamWriter &w)
    {
        const QString style = document() ? QStringLiteral("document") : QStringLiteral("rpc");
        w.writeStartElement(wsdlNs, QStringLiteral("binding"));
        w.writeAttribute(QStringLiteral("name"), m_intf.name + QLatin1String("Binding"));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("tns:") + m_intf.name);
        w.writeStartElement(soapNs, QStringLiteral("binding"));
        w.writeAttribute(QStringLiteral("style"), style);
        w.writeAttribute(QStringLiteral("transport"),
                         QStringLiteral("http://schemas.xmlsoap.org/soap/http"));
        w.writeEndElement();
        for (const OperationBinding &op : m_ops) {
            w.writeStartElement(wsdlNs, QStringLiteral("operation"));
            // Must equal the operation name in the port type, as the two are matched by it.
            w.writeAttribute(QStringLiteral("name"), op.operation);
            w.writeStartElement(soapNs, QStringLiteral("operation"));
            w.writeAttribute(QStringLiteral("soapAction"), op.soapAction);
            w.writeAttribute(QStringLiteral("style"), style);
            w.writeEndElement();
            w.writeStartElement(wsdlNs, QStringLiteral("input"));
            body(w);
            w.writeEndElement();
            w.writeStartElement(wsdlNs, QStringLiteral("output"));
            body(w);
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
    }

    // For an interface Calc this writes CalcService with a port CalcPort that refers to
    // CalcBinding, the name given in writeBinding.
    void writeService(QXmlStreamWriter &w)
    {
        w.writeStartElement(wsdlNs, QStringLiteral("service"));
        w.writeAttribute(QStringLiteral("name"), m_intf.name + QLatin1String("Service"));
        w.writeStartElement(wsdlNs, QStringLiteral("port"));
        w.writeAttribute(QStringLiteral("name"), m_intf.name + QLatin1String("Port"));
        w.writeAttribute(QStringLiteral("binding"),
                         QStringLiteral("tns:") + m_intf.name + QLatin1String("Binding"));
        w.writeStartElement(soapNs, QStringLiteral("address"));
        // An empty address gives a location built from the interface name, so the attribute has a
        // value either way.
        w.writeAttribute(QStringLiteral("location"),
                         m_address.isEmpty()
                             ? QStringLiteral("http://service.example/") + m_intf.name
                             : m_address);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    }

    const RegisteredInterface &m_intf;
    QString m_address;
    const TypeRegistry &m_reg;
    std::vector<OperationBinding> m_ops;
    QHash<QString, QString> m_prefixes; // namespace -> prefix
    QStringList m_prefixOrder;
    // Keyed by canonical type, so a class and its same-named base share one entry; look-ups must
    // use the canonical pointer.
    QHash<const TypeInfo *, QName> m_names;
    // Holds namespace, line feed and name for types and array shapes together, which keeps type
    // names unique within a schema.
    QSet<QString> m_taken;
    // First-use order: the work queue during collect(), then the output order in writeTypes.
    std::vector<const TypeInfo *> m_order;
    std::vector<ArrayShape> m_shapes;
};

} // namespace

// Throws SoapError for an unknown interface, and also when a type that the interface reaches is
// not registered. The local copy of the interface stays alive until write() returns, as the writer
// refers to it.
QByteArray writeWsdl(const QString &interfaceName, const QString &address)
{
    const std::optional<RegisteredInterface> intf = InvokeRegistry::instance().find(interfaceName);
    if (!intf)
        throw SoapError(QStringLiteral("Unknown interface %1").arg(interfaceName));
    return WsdlWriter(*intf, address).write();
}

} // namespace korva::soap
