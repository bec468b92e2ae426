#pragma once

#include "SoapTypes.h"
#include "korva_export.h"

#include <QHash>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace korva::soap {

enum class MultiRefOption : quint8 { Default, MultiRef, NoMultiRef };

struct ExternalPropName
{
    QString property;
    QString declaration; // e.g. [ArrayItemName="Item"]
};

struct RegisteredType
{
    const TypeInfo *info = nullptr;
    TypeKind kind = TypeKind::Class;
    QString nameSpace;
    QString internalName;
    QString externalName; // as registered: empty when equal to the internal name
    bool isScalar = false;
    MultiRefOption multiRef = MultiRefOption::Default;
    QList<ExternalPropName> externalProps;

    QString xmlName() const { return externalName.isEmpty() ? internalName : externalName; }
};

// Classes, arrays, enumerations and string aliases with their XML names and
// namespaces. The same XML name may be registered in several namespaces (and
// by several classes in one namespace); lookups go by namespace and name.
class KORVA_EXPORT TypeRegistry
{
public:
    static TypeRegistry &instance();

    void registerClass(const TypeInfo *cls, const QString &nameSpace, const QString &internalName,
                       const QString &externalName, bool isScalar = false,
                       MultiRefOption multiRef = MultiRefOption::Default);
    // Arrays, enumerations and string aliases.
    void registerType(const TypeInfo *type, const QString &nameSpace, const QString &internalName,
                      const QString &externalName);
    void registerExternalPropName(const TypeInfo *cls, const QString &property,
                                  const QString &declaration);

    QList<RegisteredType> types() const; // registration order
    int count() const;
    std::optional<RegisteredType> find(const TypeInfo *type) const;
    // First type registered under this namespace and XML name; null if none.
    const TypeInfo *findByXmlName(const QString &nameSpace, const QString &xmlName) const;
    QList<const TypeInfo *> findAllByXmlName(const QString &nameSpace,
                                             const QString &xmlName) const;

    // Item element name of an array property: its registered ArrayItemName,
    // else the element type's XML name.
    QString arrayItemName(const TypeInfo *cls, const PropertyInfo &prop) const;
    // XML name and namespace; throws SoapError when the type is not registered.
    QString xmlName(const TypeInfo *type) const;
    QString nameSpace(const TypeInfo *type) const;

    void discardUnit(const QString &unit);

private:
    TypeRegistry() = default;
    void add(RegisteredType &&entry);
    void rebuildIndex();

    mutable std::mutex m_mutex;
    std::vector<RegisteredType> m_types;
    QHash<const TypeInfo *, int> m_byInfo;
    QHash<QString, QList<int>> m_byXmlName; // key: namespace + '\n' + name
};

// Parses a declaration like [Namespace="urn:x", ArrayItemName="Item"] into
// name/value pairs; an empty text gives an empty map.
KORVA_EXPORT QHash<QString, QString> parseDeclaration(const QString &declaration);

} // namespace korva::soap
