/*
 * Implements a generic object whose properties are described by a TypeInfo table instead of C++
 * members. The constructor flattens the inheritance chain into a property list with a parallel
 * slot list, and the same index addresses both. Named accessors resolve the name, check the
 * property's kind, then read or write the slot; setters also mark it as assigned, which is how an
 * optional property that was set is told from one left alone. Objects own their nested objects,
 * and destruction flattens that tree into a work list so that deep nesting does not exhaust the
 * stack.
 */
#include "Remotable.h"
#include "SoapError.h"
#include "SoapValueKind.h"

#include <atomic>

namespace korva::soap {

namespace {

// Atomic because objects may be created and destroyed on different threads.
std::atomic<qint64> s_live { 0 };

// Objects whose destruction is pending while an outer destructor runs; lets
// arbitrarily deep nesting be destroyed without recursion.
thread_local std::vector<RemotablePtr> *t_pending = nullptr;

// objects() returns a reference, so a slot holding no array needs an empty one that outlives the
// call.
const ObjectArray &emptyObjects()
{
    static const ObjectArray empty;
    return empty;
}

} // namespace

// Reduces the declared XSD type to the kind of value a slot stores. Setters, getters and the
// constructor all depend on this mapping, so a change here must be matched in each of them.
SlotKind slotKind(const PropertyInfo &p)
{
    switch (p.xsd) {
    case XsdType::String:
        return SlotKind::String;
    case XsdType::Int:
    case XsdType::Long:
    case XsdType::Short:
    case XsdType::UnsignedByte:
        return SlotKind::Integer;
    case XsdType::Double:
        return SlotKind::Double;
    case XsdType::Boolean:
        return SlotKind::Boolean;
    case XsdType::Decimal:
        return SlotKind::Decimal;
    case XsdType::DateTime:
        return SlotKind::DateTime;
    case XsdType::AnyType:
        return SlotKind::AnyType;
    case XsdType::Schema:
        return SlotKind::Schema;
    case XsdType::None:
        break;
    case XsdType::User:
        switch (p.type->kind) {
        case TypeKind::Class:
            return SlotKind::Object;
        case TypeKind::Array:
            // An array without an item type, or with one that is not a class, holds plain values
            // rather than owned objects.
            return p.type->itemType && p.type->itemType->kind == TypeKind::Class
                ? SlotKind::Objects
                : SlotKind::Scalars;
        case TypeKind::Enumeration:
            return SlotKind::Enum;
        // Aliases are stored as text, and so are properties of type None, which leave the switch
        // and reach the final return.
        case TypeKind::Alias:
            return SlotKind::String;
        }
    }
    return SlotKind::String;
}

// Slots store every integer type as qint64, so the narrower declared range has to be checked
// separately: 300 fits the slot but is refused for UnsignedByte, which ends at 255.
bool integerInRange(XsdType type, qint64 value)
{
    switch (type) {
    case XsdType::Int:
        return value >= INT32_MIN && value <= INT32_MAX;
    case XsdType::Short:
        return value >= INT16_MIN && value <= INT16_MAX;
    case XsdType::UnsignedByte:
        return value >= 0 && value <= 255;
    default:
        // Long covers the full range of qint64, so there is nothing to check.
        return true;
    }
}

Remotable::Remotable(const TypeInfo &cls)
    : m_type(&cls)
{
    if (cls.kind != TypeKind::Class)
        throw SoapError(QStringLiteral("%1 is not a class").arg(cls.name));
    // The chain is gathered from the class up to its root and then walked backwards, so inherited
    // properties come first. If a root has 2 properties and the derived class 3, the root takes
    // indexes 0 and 1 and the derived class 2 to 4.
    std::vector<const TypeInfo *> chain;
    for (const TypeInfo *t = &cls; t; t = t->base)
        chain.push_back(t);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (int i = 0; i < (*it)->propertyCount; ++i)
            m_props.push_back(&(*it)->properties[i]);
    }
    m_slots.resize(m_props.size());
    // Simple kinds start with a typed zero or empty value; the others keep the slot's default.
    // markAssigned is not called here, so these initial values do not count as assignments.
    for (size_t i = 0; i < m_props.size(); ++i) {
        switch (slotKind(*m_props[i])) {
        case SlotKind::String:
            m_slots[i].value = QString();
            break;
        case SlotKind::Integer:
        case SlotKind::Enum:
            m_slots[i].value = qint64(0);
            break;
        case SlotKind::Double:
            m_slots[i].value = 0.0;
            break;
        case SlotKind::Boolean:
            m_slots[i].value = false;
            break;
        default:
            break;
        }
    }
    // Counted last: if the constructor throws, the destructor does not run and the count stays
    // balanced.
    ++s_live;
}

// The outermost destructor on a thread owns the work list, and destructors started from it just
// add their children and return. For A holding B holding C, A queues B; the loop destroys B, which
// queues C; the loop then destroys C. The call depth stays the same however long the chain is.
Remotable::~Remotable()
{
    std::vector<RemotablePtr> pending;
    const bool outermost = !t_pending;
    if (outermost)
        t_pending = &pending;
    for (Slot &slot : m_slots) {
        if (auto *object = std::get_if<RemotablePtr>(&slot.value)) {
            RemotablePtr owned = std::move(*object); // the slot is empty from here on
            t_pending->push_back(std::move(owned));
        } else if (auto *array = std::get_if<ObjectArray>(&slot.value)) {
            // Null elements are legal in an array and are left out of the list.
            for (RemotablePtr &element : *array) {
                RemotablePtr owned = std::move(element); // clear the slot first
                if (owned)
                    t_pending->push_back(std::move(owned));
            }
            array->clear();
        }
    }
    if (outermost) {
        while (!pending.empty()) {
            // Taken out of the vector before it is destroyed, because its destructor pushes to the
            // same vector and may reallocate it.
            RemotablePtr next = std::move(pending.back());
            pending.pop_back();
            next.reset(); // its own children land in `pending`
        }
        // Must be cleared before the local vector dies, or the next destructor on this thread
        // would push into a dead list.
        t_pending = nullptr;
    }
    --s_live;
}

qint64 Remotable::liveCount()
{
    return s_live.load();
}

RemotablePtr createObject(const TypeInfo &cls)
{
    return std::make_unique<Remotable>(cls);
}

// Compares names exactly, case included, and returns the first match. Since inherited properties
// come first, a base property wins over a derived one of the same name.
int Remotable::indexOf(QStringView name) const
{
    for (int i = 0; i < int(m_props.size()); ++i) {
        if (QLatin1String(m_props[i]->name) == name)
            return i;
    }
    return -1;
}

const TypeInfo *Remotable::declaringClass(int index) const
{
    const PropertyInfo *p = m_props[index];
    // The list holds pointers into the classes' own property tables, so the table whose address
    // range contains the pointer tells which class declared it.
    for (const TypeInfo *t = m_type; t; t = t->base) {
        if (p >= t->properties && p < t->properties + t->propertyCount)
            return t;
    }
    return m_type;
}

// Turns the -1 of indexOf into an exception, so the named accessors can use the result as an index
// straight away.
int Remotable::require(QStringView name) const
{
    const int index = indexOf(name);
    if (index < 0)
        throw SoapError(QStringLiteral("%1 has no property %2").arg(m_type->name, name));
    return index;
}

static QString kindName(SlotKind kind)
{
    switch (kind) {
    case SlotKind::String:
        return QStringLiteral("text");
    case SlotKind::Integer:
        return QStringLiteral("an integer");
    case SlotKind::Double:
        return QStringLiteral("a double");
    case SlotKind::Boolean:
        return QStringLiteral("a boolean");
    case SlotKind::Decimal:
        return QStringLiteral("a decimal");
    case SlotKind::DateTime:
        return QStringLiteral("a date-time");
    case SlotKind::AnyType:
        return QStringLiteral("a variant");
    case SlotKind::Schema:
        return QStringLiteral("an XML document");
    case SlotKind::Enum:
        return QStringLiteral("an enumeration");
    case SlotKind::Object:
        return QStringLiteral("an object");
    case SlotKind::Objects:
        return QStringLiteral("an array of objects");
    case SlotKind::Scalars:
        return QStringLiteral("an array of values");
    }
    return {};
}

// Index of the property, checked to be of the given kind.
static int checkedIndex(const Remotable &self, int index, SlotKind wanted)
{
    // Guards the variant: a getter or setter for one kind cannot reach a property of another, and
    // the exception names both kinds in words.
    const SlotKind actual = slotKind(self.property(index));
    if (actual != wanted)
        throw SoapError(QStringLiteral("Property %1 of %2 is %3, not %4")
                            .arg(self.property(index).name, self.typeInfo().name, kindName(actual),
                                 kindName(wanted)));
    return index;
}

void Remotable::markAssigned(int index)
{
    m_slots[index].specified = true;
}

bool Remotable::isSpecified(int index) const
{
    // A property without the Optional flag counts as specified even if it was never set; an
    // optional one needs an assignment, and setting it to null is one.
    return !hasFlag(m_props[index]->flags, Flags::Optional) || m_slots[index].specified;
}

bool Remotable::isSpecified(QStringView name) const
{
    return isSpecified(require(name));
}

// An empty array counts as null, but an empty string, zero or false does not.
bool Remotable::isNull(int index) const
{
    const Value &v = m_slots[index].value;
    if (std::holds_alternative<std::monostate>(v))
        return true;
    if (const auto *a = std::get_if<ObjectArray>(&v))
        return a->empty();
    if (const auto *s = std::get_if<QVariantList>(&v))
        return s->isEmpty();
    return false;
}

bool Remotable::isNull(QStringView name) const
{
    return isNull(require(name));
}

// Expands to several statements and declares i, so it fits once in a function body and not under
// an unbraced if. The name and kind checks come first, which means a failed call leaves the slot
// as it was and has not moved from the argument.
#define KORVA_SET(kind, expr)                                                                      \
    const int i = checkedIndex(*this, require(name), kind);                                        \
    m_slots[i].value = expr;                                                                       \
    markAssigned(i)

void Remotable::setString(QStringView name, const QString &value)
{
    KORVA_SET(SlotKind::String, value);
}

void Remotable::setInteger(QStringView name, qint64 value)
{
    const int i = checkedIndex(*this, require(name), SlotKind::Integer);
    // Checked before storing, so a refused value leaves the old one in place. For a Short, 32767
    // is accepted and 32768 throws.
    if (!integerInRange(m_props[i]->xsd, value))
        throw SoapError(QStringLiteral("%1 is out of range for %2 (%3)")
                            .arg(value)
                            .arg(m_props[i]->name, xsdTypeName(m_props[i]->xsd)));
    m_slots[i].value = value;
    markAssigned(i);
}

void Remotable::setDouble(QStringView name, double value)
{
    KORVA_SET(SlotKind::Double, value);
}

void Remotable::setBoolean(QStringView name, bool value)
{
    KORVA_SET(SlotKind::Boolean, value);
}

void Remotable::setDecimal(QStringView name, std::unique_ptr<XsDecimal> value)
{
    KORVA_SET(SlotKind::Decimal, std::move(value));
}

void Remotable::setDecimal(QStringView name, const QString &text)
{
    setDecimal(name, std::make_unique<XsDecimal>(text));
}

void Remotable::setDateTime(QStringView name, std::unique_ptr<XsDateTime> value)
{
    KORVA_SET(SlotKind::DateTime, std::move(value));
}

void Remotable::setDateTime(QStringView name, const QDateTime &value)
{
    setDateTime(name, std::make_unique<XsDateTime>(value));
}

void Remotable::setAnyType(QStringView name, const QVariant &value)
{
    KORVA_SET(SlotKind::AnyType, value);
}

void Remotable::setEnum(QStringView name, const QString &member)
{
    const int i = checkedIndex(*this, require(name), SlotKind::Enum);
    const TypeInfo *e = m_props[i]->type;
    // The slot keeps the member's position, not its text; enumMember turns it back into the name.
    if (const int k = enumMemberIndex(e, member); k >= 0) {
        m_slots[i].value = qint64(k);
        markAssigned(i);
        return;
    }
    throw SoapError(QStringLiteral("\"%1\" is not a member of %2").arg(member, e->name));
}

void Remotable::setEnumOrdinal(QStringView name, int ordinal)
{
    const int i = checkedIndex(*this, require(name), SlotKind::Enum);
    // enumMember later indexes the member table with this number unchecked, so the valid range of
    // 0 to memberCount - 1 is enforced here.
    if (ordinal < 0 || ordinal >= m_props[i]->type->memberCount)
        throw SoapError(
            QStringLiteral("%1 is not an ordinal of %2").arg(ordinal).arg(m_props[i]->type->name));
    m_slots[i].value = qint64(ordinal);
    markAssigned(i);
}

// Accepts the wanted class and its descendants. Null passes, since an object property or an array
// element may be empty.
static void checkClass(const PropertyInfo &p, const Remotable *value, const TypeInfo *wanted)
{
    if (value && !inheritsFrom(&value->typeInfo(), wanted))
        throw SoapError(QStringLiteral("%1 cannot hold a %2 (it takes %3)")
                            .arg(p.name, value->typeInfo().name, wanted->name));
}

void Remotable::setObject(QStringView name, RemotablePtr value)
{
    const int i = checkedIndex(*this, require(name), SlotKind::Object);
    checkClass(*m_props[i], value.get(), m_props[i]->type);
    if (value)
        m_slots[i].value = std::move(value);
    else
        m_slots[i].value = std::monostate();
    markAssigned(i);
}

void Remotable::setObjects(QStringView name, ObjectArray values)
{
    const int i = checkedIndex(*this, require(name), SlotKind::Objects);
    // All elements are checked before the slot changes, so one of the wrong class leaves the
    // former array intact.
    for (const RemotablePtr &v : values)
        checkClass(*m_props[i], v.get(), m_props[i]->type->itemType);
    m_slots[i].value = std::move(values);
    markAssigned(i);
}

void Remotable::appendObject(QStringView name, RemotablePtr value)
{
    const int i = checkedIndex(*this, require(name), SlotKind::Objects);
    checkClass(*m_props[i], value.get(), m_props[i]->type->itemType);
    // The slot has no array until the first append or after setNull, so one is created before the
    // push.
    if (!std::holds_alternative<ObjectArray>(m_slots[i].value))
        m_slots[i].value = ObjectArray();
    std::get<ObjectArray>(m_slots[i].value).push_back(std::move(value));
    markAssigned(i);
}

void Remotable::setScalars(QStringView name, const QVariantList &values)
{
    KORVA_SET(SlotKind::Scalars, values);
}

void Remotable::setSchema(QStringView name, XmlFragmentPtr value)
{
    KORVA_SET(SlotKind::Schema, std::move(value));
}

// Works for a property of any kind, as no kind is checked. It still marks the property as
// assigned, so an optional property set to null is specified, unlike one never touched.
void Remotable::setNull(QStringView name)
{
    const int i = require(name);
    m_slots[i].value = std::monostate();
    markAssigned(i);
}

#undef KORVA_SET

// Yields null when the slot holds another alternative, as after setNull. The getters below use
// this to return an empty, zero or null result instead of throwing.
template<typename T> static const T *get(const Remotable::Value &v)
{
    return std::get_if<T>(&v);
}

QString Remotable::string(QStringView name) const
{
    const auto *v
        = get<QString>(m_slots[checkedIndex(*this, require(name), SlotKind::String)].value);
    return v ? *v : QString();
}

qint64 Remotable::integer(QStringView name) const
{
    const auto *v
        = get<qint64>(m_slots[checkedIndex(*this, require(name), SlotKind::Integer)].value);
    return v ? *v : 0;
}

double Remotable::real(QStringView name) const
{
    const auto *v
        = get<double>(m_slots[checkedIndex(*this, require(name), SlotKind::Double)].value);
    return v ? *v : 0.0;
}

bool Remotable::boolean(QStringView name) const
{
    const auto *v = get<bool>(m_slots[checkedIndex(*this, require(name), SlotKind::Boolean)].value);
    return v && *v;
}

const XsDecimal *Remotable::decimal(QStringView name) const
{
    const auto *v = get<std::unique_ptr<XsDecimal>>(
        m_slots[checkedIndex(*this, require(name), SlotKind::Decimal)].value);
    // The slot keeps ownership, so the pointer must not be used after the property is set again or
    // the object is destroyed.
    return v ? v->get() : nullptr;
}

const XsDateTime *Remotable::dateTime(QStringView name) const
{
    const auto *v = get<std::unique_ptr<XsDateTime>>(
        m_slots[checkedIndex(*this, require(name), SlotKind::DateTime)].value);
    return v ? v->get() : nullptr;
}

QVariant Remotable::anyType(QStringView name) const
{
    const auto *v
        = get<QVariant>(m_slots[checkedIndex(*this, require(name), SlotKind::AnyType)].value);
    return v ? *v : QVariant();
}

QString Remotable::enumMember(QStringView name) const
{
    const int i = checkedIndex(*this, require(name), SlotKind::Enum);
    const auto *v = get<qint64>(m_slots[i].value);
    // A nulled enumeration gives a null string, while one never set holds ordinal 0 and gives the
    // first member's name.
    return v ? QString::fromUtf8(m_props[i]->type->members[*v]) : QString();
}

// Lends the nested object without giving up ownership; it can be modified through the pointer even
// though this method is const.
Remotable *Remotable::object(QStringView name) const
{
    const auto *v
        = get<RemotablePtr>(m_slots[checkedIndex(*this, require(name), SlotKind::Object)].value);
    return v ? v->get() : nullptr;
}

const ObjectArray &Remotable::objects(QStringView name) const
{
    const auto *v
        = get<ObjectArray>(m_slots[checkedIndex(*this, require(name), SlotKind::Objects)].value);
    // The reference points into the slot, so a later append to the property changes the array it
    // shows.
    return v ? *v : emptyObjects();
}

QVariantList Remotable::scalars(QStringView name) const
{
    const auto *v
        = get<QVariantList>(m_slots[checkedIndex(*this, require(name), SlotKind::Scalars)].value);
    return v ? *v : QVariantList();
}

XmlFragmentPtr Remotable::schema(QStringView name) const
{
    const auto *v
        = get<XmlFragmentPtr>(m_slots[checkedIndex(*this, require(name), SlotKind::Schema)].value);
    return v ? *v : XmlFragmentPtr();
}

// Compares by content where the variant's own comparison would compare pointers. Two null pointers
// are equal; a null and a non-null one are not.
static bool valuesEqual(const Remotable::Value &a, const Remotable::Value &b)
{
    const auto emptyArray = [](const Remotable::Value &v) {
        if (std::holds_alternative<std::monostate>(v))
            return true;
        if (const auto *o = std::get_if<ObjectArray>(&v))
            return o->empty();
        if (const auto *s = std::get_if<QVariantList>(&v))
            return s->isEmpty();
        return false;
    };
    // Different alternatives are equal only if both count as empty, so a nulled array property
    // equals one holding an empty list, but a nulled string does not equal an empty string.
    if (a.index() != b.index())
        return emptyArray(a) && emptyArray(b);
    if (const auto *x = std::get_if<std::unique_ptr<XsDecimal>>(&a)) {
        const auto &y = std::get<std::unique_ptr<XsDecimal>>(b);
        return (!*x && !y) || (*x && y && **x == *y);
    }
    if (const auto *x = std::get_if<std::unique_ptr<XsDateTime>>(&a)) {
        const auto &y = std::get<std::unique_ptr<XsDateTime>>(b);
        return (!*x && !y) || (*x && y && **x == *y);
    }
    if (const auto *x = std::get_if<RemotablePtr>(&a)) {
        const auto &y = std::get<RemotablePtr>(b);
        return (!*x && !y) || (*x && y && (*x)->equals(*y));
    }
    if (const auto *x = std::get_if<ObjectArray>(&a)) {
        const auto &y = std::get<ObjectArray>(b);
        if (x->size() != y.size())
            return false;
        // Order matters, and null elements must sit at the same positions in both arrays.
        for (size_t i = 0; i < x->size(); ++i) {
            const auto &p = (*x)[i];
            const auto &q = y[i];
            if (bool(p) != bool(q) || (p && !p->equals(*q)))
                return false;
        }
        return true;
    }
    if (const auto *x = std::get_if<XmlFragmentPtr>(&a)) {
        const auto &y = std::get<XmlFragmentPtr>(b);
        return (!*x && !y) || (*x && y && (*x)->xml == y->xml);
    }
    // Reached by the plain alternatives, such as text, numbers and variants, and by two empty
    // states, which are equal.
    return a == b;
}

bool Remotable::equals(const Remotable &other) const
{
    // Both objects must share the very same class description, which also guarantees that their
    // slots line up index by index; a derived object never equals a base one.
    if (m_type != other.m_type)
        return false;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        // An optional property left unset differs from one explicitly set to the same value, for
        // instance to an empty string.
        if (isSpecified(int(i)) != other.isSpecified(int(i)))
            return false;
        if (!valuesEqual(m_slots[i].value, other.m_slots[i].value))
            return false;
    }
    return true;
}

} // namespace korva::soap
