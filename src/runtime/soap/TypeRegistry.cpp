/*
 * Keeps one process-wide table of types for SOAP messages and answers lookups by type or by
 * namespace and XML name. Entries sit in a vector in registration order, and two hashes hold
 * positions into it, so removing entries means rebuilding both. Public methods that touch the
 * table take the mutex themselves, while the private helpers expect it to be held; it is not
 * recursive, so code holding it must not call those public methods. A class has to be registered
 * before declarations can be attached to its properties, and array item names are later read from
 * these.
 */
#include "TypeRegistry.h"
#include "SoapError.h"

namespace korva::soap {

namespace {

// The line feed keeps pairs apart that plain joining would merge: "ab" with "c" and "a" with "bc"
// would otherwise share one key.
QString xmlKey(const QString &nameSpace, const QString &name)
{
    return nameSpace + QLatin1Char('\n') + name;
}

} // namespace

// For [Namespace="urn:x", ArrayItemName="Item"] the brackets go first, then the loop stores
// Namespace as urn:x, skips the comma and the space, and stores ArrayItemName as Item. A repeated
// name keeps its last value.
QHash<QString, QString> parseDeclaration(const QString &declaration)
{
    QHash<QString, QString> result;
    QString text = declaration.trimmed();
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (text[i].isSpace() || text[i] == QLatin1Char(',')))
            ++i;
        const qsizetype keyStart = i;
        while (i < n && text[i] != QLatin1Char('='))
            ++i;
        const QString key = text.mid(keyStart, i - keyStart).trimmed();
        if (i >= n || key.isEmpty())
            break;
        ++i; // '='
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && text[i] == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
            // Commas inside quotes belong to the value. Without a closing quote the value runs to
            // the end of the text, and i then becomes n + 1, which ends the outer loop.
            const qsizetype end = close < 0 ? n : close;
            value = text.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != QLatin1Char(','))
                ++i;
            value = text.mid(start, i - start).trimmed();
        }
        result.insert(key, value);
    }
    return result;
}

TypeRegistry &TypeRegistry::instance()
{
    static TypeRegistry registry;
    return registry;
}

// The caller holds m_mutex. The first registration of a type wins and a repeat is dropped without
// an error. Position and XML name are taken before the entry is moved into the vector.
void TypeRegistry::add(RegisteredType &&entry)
{
    if (m_byInfo.contains(entry.info))
        return;
    const int index = int(m_types.size());
    m_byInfo.insert(entry.info, index);
    m_byXmlName[xmlKey(entry.nameSpace, entry.xmlName())].append(index);
    m_types.push_back(std::move(entry));
}

void TypeRegistry::registerClass(const TypeInfo *cls, const QString &nameSpace,
                                 const QString &internalName, const QString &externalName,
                                 bool isScalar, MultiRefOption multiRef)
{
    if (cls->kind != TypeKind::Class)
        throw SoapError(QStringLiteral("%1 is not a class").arg(cls->name));
    RegisteredType e;
    e.info = cls;
    e.kind = TypeKind::Class;
    e.nameSpace = nameSpace;
    e.internalName = internalName;
    e.externalName = externalName;
    e.isScalar = isScalar;
    e.multiRef = multiRef;
    std::lock_guard lock(m_mutex);
    add(std::move(e));
}

void TypeRegistry::registerType(const TypeInfo *type, const QString &nameSpace,
                                const QString &internalName, const QString &externalName)
{
    if (type->kind == TypeKind::Class)
        throw SoapError(QStringLiteral("%1 is a class").arg(type->name));
    RegisteredType e;
    e.info = type;
    e.kind = type->kind;
    e.nameSpace = nameSpace;
    e.internalName = internalName;
    e.externalName = externalName;
    std::lock_guard lock(m_mutex);
    add(std::move(e));
}

void TypeRegistry::registerExternalPropName(const TypeInfo *cls, const QString &property,
                                            const QString &declaration)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_byInfo.constFind(cls);
    if (it == m_byInfo.cend())
        throw SoapError(QStringLiteral("Class %1 is not registered").arg(cls->name));
    QList<ExternalPropName> &props = m_types[*it].externalProps;
    // A second declaration for the same property replaces the first, so a property has at most one
    // entry here.
    for (ExternalPropName &p : props) {
        if (p.property == property) {
            p.declaration = declaration;
            return;
        }
    }
    props.append({ property, declaration });
}

QList<RegisteredType> TypeRegistry::types() const
{
    std::lock_guard lock(m_mutex);
    return QList<RegisteredType>(m_types.begin(), m_types.end());
}

int TypeRegistry::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_types.size());
}

std::optional<RegisteredType> TypeRegistry::find(const TypeInfo *type) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_byInfo.constFind(type);
    if (it == m_byInfo.cend())
        return std::nullopt;
    // Returned by value: a reference into the vector could dangle once another thread registers a
    // type.
    return m_types[*it];
}

const TypeInfo *TypeRegistry::findByXmlName(const QString &nameSpace, const QString &xmlName) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_byXmlName.constFind(xmlKey(nameSpace, xmlName));
    if (it == m_byXmlName.cend() || it->isEmpty())
        return nullptr;
    return m_types[it->first()].info;
}

QList<const TypeInfo *> TypeRegistry::findAllByXmlName(const QString &nameSpace,
                                                       const QString &xmlName) const
{
    std::lock_guard lock(m_mutex);
    QList<const TypeInfo *> result;
    for (int index : m_byXmlName.value(xmlKey(nameSpace, xmlName)))
        result.append(m_types[index].info);
    return result;
}

QString TypeRegistry::arrayItemName(const TypeInfo *cls, const PropertyInfo &prop) const
{
    {
        // The braces release the lock before the fallback below, where xmlName locks the same
        // mutex and would otherwise deadlock.
        std::lock_guard lock(m_mutex);
        // The property may be inherited: look at the class that declares it.
        for (const TypeInfo *t = cls; t; t = t->base) {
            // Finds the declaring class by address: the property must lie inside that class's
            // table. A copied PropertyInfo would match no class and get the default name.
            if (&prop < t->properties || &prop >= t->properties + t->propertyCount)
                continue;
            const auto it = m_byInfo.constFind(t);
            if (it == m_byInfo.cend())
                break;
            const QString name = QString::fromUtf8(prop.name);
            for (const ExternalPropName &p : m_types[*it].externalProps) {
                if (p.property == name) {
                    const QString item
                        = parseDeclaration(p.declaration).value(QStringLiteral("ArrayItemName"));
                    if (!item.isEmpty())
                        return item;
                }
            }
            break;
        }
    }
    const TypeInfo *array = prop.type;
    if (!array || array->kind != TypeKind::Array)
        return QString::fromUtf8(prop.name);
    if (array->itemType)
        return xmlName(array->itemType);
    return QString::fromLatin1(xsdTypeName(array->itemXsd));
}

QString TypeRegistry::xmlName(const TypeInfo *type) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_byInfo.constFind(type);
    if (it == m_byInfo.cend())
        throw SoapError(QStringLiteral("Type %1 is not registered").arg(type->name));
    return m_types[*it].xmlName();
}

QString TypeRegistry::nameSpace(const TypeInfo *type) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_byInfo.constFind(type);
    if (it == m_byInfo.cend())
        throw SoapError(QStringLiteral("Type %1 is not registered").arg(type->name));
    return m_types[*it].nameSpace;
}

// The caller holds m_mutex. Removing entry 1 of 0, 1, 2 moves the last entry to position 1, so
// stored positions cannot be kept after an erase.
void TypeRegistry::rebuildIndex()
{
    m_byInfo.clear();
    m_byXmlName.clear();
    for (int i = 0; i < int(m_types.size()); ++i) {
        m_byInfo.insert(m_types[i].info, i);
        m_byXmlName[xmlKey(m_types[i].nameSpace, m_types[i].xmlName())].append(i);
    }
}

void TypeRegistry::discardUnit(const QString &unit)
{
    std::lock_guard lock(m_mutex);
    const QByteArray u = unit.toUtf8();
    // Reads the TypeInfo behind each entry, so those must still be in memory. Survivors keep their
    // order, and so findByXmlName still returns the earliest registration left.
    std::erase_if(m_types, [&](const RegisteredType &e) { return u == e.info->unit; });
    rebuildIndex();
}

} // namespace korva::soap
