#pragma once

#include "SoapTypes.h"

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
    ObjectArray,
    ScalarArray,
};

SlotKind slotKind(const PropertyInfo &p);
bool integerInRange(XsdType type, qint64 value);

} // namespace korva::soap
