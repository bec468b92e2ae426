#pragma once

#include "SoapTypes.h"
#include "XsdValues.h"
#include "korva_export.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <variant>
#include <vector>

namespace korva::soap {

class Remotable;
using RemotablePtr = std::unique_ptr<Remotable>;
using ObjectArray = std::vector<RemotablePtr>;

// A held XML document (an inline schema): shared, released with its last holder.
struct KORVA_EXPORT XmlFragment
{
    QString xml; // one element with its content
};
using XmlFragmentPtr = std::shared_ptr<const XmlFragment>;

// The object of a contract class. One generic class serves every contract
// class: the TypeInfo gives the properties (the base class's first), and the
// object keeps one slot per property.
//
// Optional properties (flag 1) carry a presence flag: any assignment sets it,
// also of a default value, and only a present property is written.
// Ownership: the object owns its nested objects, decimal and date-time values
// and the elements of its object arrays; destroying it destroys them, each
// array slot being cleared before its element goes, at any nesting depth.
class KORVA_EXPORT Remotable
{
public:
    explicit Remotable(const TypeInfo &cls);
    virtual ~Remotable();
    Remotable(const Remotable &) = delete;
    Remotable &operator=(const Remotable &) = delete;

    const TypeInfo &typeInfo() const { return *m_type; }

    // Properties, base class first.
    int propertyCount() const { return int(m_props.size()); }
    const PropertyInfo &property(int index) const { return *m_props[index]; }
    int indexOf(QStringView name) const; // -1 if none
    // The class that declares the property at index.
    const TypeInfo *declaringClass(int index) const;

    bool isSpecified(QStringView name) const;
    bool isSpecified(int index) const;
    bool isNull(QStringView name) const;
    bool isNull(int index) const;

    // Setters throw SoapError for an unknown property, a value of the wrong
    // kind or an integer out of the property's range.
    void setString(QStringView name, const QString &value);
    void setInteger(QStringView name, qint64 value);
    void setDouble(QStringView name, double value);
    void setBoolean(QStringView name, bool value);
    void setDecimal(QStringView name, std::unique_ptr<XsDecimal> value);
    void setDecimal(QStringView name, const QString &text);
    void setDateTime(QStringView name, std::unique_ptr<XsDateTime> value);
    void setDateTime(QStringView name, const QDateTime &value);
    void setAnyType(QStringView name, const QVariant &value);
    void setEnum(QStringView name, const QString &member);
    void setEnumOrdinal(QStringView name, int ordinal);
    void setObject(QStringView name, RemotablePtr value);
    void setObjects(QStringView name, ObjectArray values);
    void appendObject(QStringView name, RemotablePtr value);
    void setScalars(QStringView name, const QVariantList &values);
    void setSchema(QStringView name, XmlFragmentPtr value);
    // Clears the value: objects are released, arrays emptied, scalars
    // become null (written as nil where the property is nillable).
    void setNull(QStringView name);

    QString string(QStringView name) const;
    qint64 integer(QStringView name) const;
    double real(QStringView name) const;
    bool boolean(QStringView name) const;
    const XsDecimal *decimal(QStringView name) const;
    const XsDateTime *dateTime(QStringView name) const;
    QVariant anyType(QStringView name) const;
    QString enumMember(QStringView name) const;
    Remotable *object(QStringView name) const;
    const ObjectArray &objects(QStringView name) const;
    QVariantList scalars(QStringView name) const;
    XmlFragmentPtr schema(QStringView name) const;

    // Deep comparison of class, presence flags and values.
    bool equals(const Remotable &other) const;

    // Contract objects alive in this process (for leak checks).
    static qint64 liveCount();

    // Value kinds of a slot.
    using Value = std::variant<std::monostate, QString, qint64, double, bool,
                               std::unique_ptr<XsDecimal>, std::unique_ptr<XsDateTime>, QVariant,
                               RemotablePtr, ObjectArray, QVariantList, XmlFragmentPtr>;
    const Value &value(int index) const { return m_slots[index].value; }

protected:
    // Used by the XML reader; `specified` follows the property's flags.
    friend class XmlReaderPrivate;
    Value &slotValue(int index) { return m_slots[index].value; }
    void markAssigned(int index);

private:
    struct Slot
    {
        Value value;
        bool specified = false;
    };
    int require(QStringView name) const;

    const TypeInfo *m_type;
    std::vector<const PropertyInfo *> m_props;
    std::vector<Slot> m_slots;
};

// A new object of the class (contract objects are always created through this).
KORVA_EXPORT RemotablePtr createObject(const TypeInfo &cls);

} // namespace korva::soap
