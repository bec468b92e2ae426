#pragma once

#include "SoapTypes.h"

#include <QStringView>

namespace korva::soap {

// How a property's value is held in a contract object (internal).
enum class SlotKind {
    String,
    Integer,
    Double,
    Boolean,
    Decimal,
    DateTime,
    AnyType,
    Schema,
    Enum,
    Object,
    Objects, // an array of objects
    Scalars, // an array of scalars
};

SlotKind slotKind(const PropertyInfo &p);
bool integerInRange(XsdType type, qint64 value);
// Index of an enumeration member given as text (the tables hold UTF-8); -1
// when it is none.
int enumMemberIndex(const TypeInfo *enumeration, QStringView member);

} // namespace korva::soap
