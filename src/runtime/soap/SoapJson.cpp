/*
 * Turns JSON arguments into the typed values of a SOAP call, and turns objects and results back
 * into JSON. Inbound, argumentsFromJson looks up each key among the operation's input parts and
 * hands its value to valueFromJson, which picks a converter by slot kind and recurses through
 * objectFromJson for nested classes. Objects and arrays extend a path on the way down, so a
 * refusal names the exact value. Outbound, valueToJson branches on the alternative held and
 * recurses through objectToJson. Nothing is kept between calls; the static type tables drive both
 * directions.
 */
#include "SoapJson.h"
#include "SoapValueKind.h"

#include <QJsonArray>
#include <cmath>

namespace korva::soap {

namespace {

// Throws instead of returning, so a converter can end in it without a return statement. The path
// stands before the reason, as in "Order.lines[2].count: expected an integer, got a boolean".
[[noreturn]] void wrong(const QString &path, const QString &what)
{
    throw SoapCallError(SoapCallError::Arguments, QStringLiteral("%1: %2").arg(path, what));
}

QString jsonKind(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // Undefined lands here; QJsonValue keeps it apart from an explicit null.
    default:
        return QStringLiteral("nothing");
    }
}

[[noreturn]] void expected(const QString &path, const char *what, const QJsonValue &v)
{
    wrong(path, QStringLiteral("expected %1, got %2").arg(QLatin1String(what), jsonKind(v)));
}

// Reads an integer from text or from a number, then checks it against the declared type. Text must
// be a whole integer once trimmed: " 42 " gives 42, while "4.0" and "" are refused.
qint64 toInteger(const QString &path, XsdType xsd, const QJsonValue &v)
{
    qint64 i = 0;
    if (v.isString()) {
        bool ok = false;
        i = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            wrong(path, QStringLiteral("\"%1\" is not an integer").arg(v.toString()));
    } else if (v.isDouble()) {
        // The variant shows whether the number is held as a 64-bit integer. Only that route keeps
        // a value such as 9007199254740993 exact; a double would round it.
        const QVariant var = v.toVariant();
        if (var.typeId() == QMetaType::LongLong) {
            i = var.toLongLong();
        } else {
            const double d = v.toDouble();
            // Past 2^53 neighbouring integers share one double, so the value may already be
            // rounded. The check also keeps the cast below within qint64. 3.0 passes and becomes
            // 3; 3.5 is refused.
            if (d != std::trunc(d) || std::fabs(d) > 9007199254740992.0)
                wrong(path,
                      QStringLiteral("%1 is not an exact integer (pass large values as "
                                     "strings)")
                          .arg(d, 0, 'g', 17));
            i = qint64(d);
        }
    } else {
        expected(path, "an integer", v);
    }
    // Applies to text and numbers alike: a value that fits qint64 can still be too large for the
    // narrower declared type.
    if (!integerInRange(xsd, i))
        wrong(path,
              QStringLiteral("%1 is out of the range of %2")
                  .arg(i)
                  .arg(QLatin1String(xsdTypeName(xsd))));
    return i;
}

// JSON has no literal for NaN or the infinities, so their XML Schema spellings are accepted as
// text, matched exactly. Other text, even "1.5", is refused.
double toDouble(const QString &path, const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        const QString s = v.toString();
        if (s == QLatin1String("NaN"))
            return qQNaN();
        if (s == QLatin1String("INF"))
            return qInf();
        if (s == QLatin1String("-INF"))
            return -qInf();
    }
    expected(path, "a number", v);
}

// Returns text rather than an XsDecimal because array items are stored as text; valueFromJson
// wraps it again for a single value.
QString toDecimalText(const QString &path, const QJsonValue &v)
{
    // A SoapError from parsing carries no path, so it is caught here and thrown again with one.
    try {
        if (v.isString())
            return XsDecimal(v.toString().trimmed()).toString();
        if (v.isDouble()) {
            const QVariant var = v.toVariant();
            // An integer is printed directly, since a detour through double would lose digits past
            // 2^53.
            if (var.typeId() == QMetaType::LongLong)
                return QString::number(var.toLongLong());
            return XsDecimal::fromDouble(v.toDouble()).toString();
        }
    } catch (const SoapError &) {
        wrong(path, QStringLiteral("\"%1\" is not a decimal number").arg(v.toString()));
    }
    expected(path, "a decimal (string or number)", v);
}

// Only a string will do; a numeric timestamp is refused. The message quotes the text as given,
// before trimming.
XsDateTime toDateTime(const QString &path, const QJsonValue &v)
{
    if (!v.isString())
        expected(path, "an ISO 8601 date-time string", v);
    try {
        return XsDateTime::fromXml(v.toString().trimmed());
    } catch (const SoapError &) {
        wrong(path, QStringLiteral("\"%1\" is not an ISO 8601 date-time").arg(v.toString()));
    }
}

// Takes the member's name only, so a number is refused even if it would be a valid ordinal. With
// the members Open and Closed, "Closed" gives 1. The text is not trimmed.
qint64 toEnumOrdinal(const QString &path, const TypeInfo *e, const QJsonValue &v)
{
    if (!v.isString())
        expected(path, "an enumeration member name", v);
    const QString s = v.toString();
    if (const int k = enumMemberIndex(e, s); k >= 0)
        return k;
    wrong(path, QStringLiteral("\"%1\" is not a member of %2").arg(s, QLatin1String(e->name)));
}

// A variant has no declared type, so the kind of JSON value decides what is held.
QVariant anyFromJson(const QString &path, const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return {};
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const QVariant var = v.toVariant();
        if (var.typeId() == QMetaType::LongLong) {
            const qint64 i = var.toLongLong();
            // 5 is held as int and 5000000000 as qint64. The difference matters later: anyTypeText
            // names the first xsd:int and the second xsd:long.
            if (i >= INT32_MIN && i <= INT32_MAX)
                return int(i);
            return i;
        }
        return v.toDouble();
    }
    default:
        wrong(path, QStringLiteral("a variant holds a scalar, not %1").arg(jsonKind(v)));
    }
}

// Items are plain variants, unlike single values: a decimal is held as text and an enumeration
// value as its member name. The XML writer's scalarText reads these same forms.
QVariant scalarItemFromJson(const QString &path, const TypeInfo *array, const QJsonValue &v)
{
    // An invalid variant keeps the item's place, so later items do not shift; the XML writer makes
    // it a nil element.
    if (v.isNull())
        return {};
    // Tested before the switch because an enumeration is recognised by its item type, not by
    // itemXsd. Going through the ordinal makes sure that the name exists.
    if (array->itemType && array->itemType->kind == TypeKind::Enumeration)
        return QString::fromUtf8(array->itemType->members[toEnumOrdinal(path, array->itemType, v)]);
    switch (array->itemXsd) {
    case XsdType::Int:
    case XsdType::Long:
    case XsdType::Short:
    case XsdType::UnsignedByte:
        return toInteger(path, array->itemXsd, v);
    case XsdType::Double:
        return toDouble(path, v);
    case XsdType::Boolean:
        if (!v.isBool())
            expected(path, "a boolean", v);
        return v.toBool();
    case XsdType::Decimal:
        return toDecimalText(path, v);
    case XsdType::DateTime:
        return toDateTime(path, v).value();
    case XsdType::AnyType:
        return anyFromJson(path, v);
    default:
        if (!v.isString())
            expected(path, "a string", v);
        return v.toString();
    }
}

// Yields the alternative that assign later takes out for the same slot kind. Null gives
// std::monostate whatever the type; whether the target may be null is not decided here.
SoapValue valueFromJson(const QString &path, XsdType xsd, const TypeInfo *type, const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return std::monostate();
    // slotKind takes a property, but a call argument has none, so a nameless one is built around
    // the type.
    const PropertyInfo prop { "", xsd, type, Flags::None };
    switch (slotKind(prop)) {
    case SlotKind::String:
        if (!v.isString())
            expected(path, "a string", v);
        return v.toString();
    case SlotKind::Integer:
        return toInteger(path, xsd, v);
    case SlotKind::Double:
        return toDouble(path, v);
    case SlotKind::Boolean:
        if (!v.isBool())
            expected(path, "a boolean", v);
        return v.toBool();
    case SlotKind::Decimal:
        return std::make_unique<XsDecimal>(toDecimalText(path, v));
    case SlotKind::DateTime:
        return std::make_unique<XsDateTime>(toDateTime(path, v));
    case SlotKind::AnyType:
        return anyFromJson(path, v);
    case SlotKind::Schema: {
        if (!v.isString())
            expected(path, "an XML document as a string", v);
        // The text is stored unparsed, so malformed XML only shows when the fragment is written.
        auto fragment = std::make_shared<XmlFragment>();
        fragment->xml = v.toString();
        return XmlFragmentPtr(std::move(fragment));
    }
    case SlotKind::Enum:
        return toEnumOrdinal(path, type, v);
    case SlotKind::Object:
        if (!v.isObject())
            expected(path, "an object", v);
        // Creates the declared class. The JSON cannot name a derived one, so a key that only a
        // subclass has is refused.
        return objectFromJson(*type, v.toObject(), path);
    case SlotKind::Objects: {
        if (!v.isArray())
            expected(path, "an array", v);
        ObjectArray items;
        const QJsonArray array = v.toArray();
        items.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString itemPath = QStringLiteral("%1[%2]").arg(path).arg(i);
            const QJsonValue item = array.at(i);
            // A null item stays in the list as an empty pointer, which keeps the positions of the
            // others.
            if (item.isNull()) {
                items.push_back(nullptr);
                continue;
            }
            if (!item.isObject())
                expected(itemPath, "an object", item);
            items.push_back(objectFromJson(*type->itemType, item.toObject(), itemPath));
        }
        return items;
    }
    case SlotKind::Scalars: {
        QVariantList items;
        // A byte array is the one array that also accepts a string: "AQL/" gives 1, 2, 255.
        if (v.isString() && !type->itemType && type->itemXsd == XsdType::UnsignedByte) {
            // Without the abort flag Qt skips characters outside the base64 alphabet and would
            // return wrong bytes instead of an error.
            const auto decoded = QByteArray::fromBase64Encoding(
                v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                wrong(path, QStringLiteral("the string is not base64"));
            // The step through quint8 is needed where char is signed: 0xFF would otherwise become
            // -1 instead of 255. The items are qint64, as in a list read from numbers.
            for (char b : decoded.decoded)
                items.append(qint64(quint8(b)));
            return items;
        }
        if (!v.isArray())
            expected(path, "an array", v);
        const QJsonArray array = v.toArray();
        items.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            items.append(
                scalarItemFromJson(QStringLiteral("%1[%2]").arg(path).arg(i), type, array.at(i)));
        return items;
    }
    }
    wrong(path, QStringLiteral("unsupported type"));
}

// Hands a converted value to the setter of its slot kind. The value must come from valueFromJson
// for the same xsd and type, since std::get throws on another alternative. The owning pointers are
// moved, so `value` is spent afterwards.
void assign(Remotable &object, const PropertyInfo &p, SoapValue value)
{
    const QString name = QString::fromUtf8(p.name);
    // Has to come first: a null holds std::monostate for every slot kind, and the std::get calls
    // below would throw on it.
    if (std::holds_alternative<std::monostate>(value)) {
        object.setNull(name);
        return;
    }
    switch (slotKind(p)) {
    case SlotKind::String:
        object.setString(name, std::get<QString>(value));
        break;
    case SlotKind::Integer:
        object.setInteger(name, std::get<qint64>(value));
        break;
    case SlotKind::Double:
        object.setDouble(name, std::get<double>(value));
        break;
    case SlotKind::Boolean:
        object.setBoolean(name, std::get<bool>(value));
        break;
    case SlotKind::Decimal:
        object.setDecimal(name, std::move(std::get<std::unique_ptr<XsDecimal>>(value)));
        break;
    case SlotKind::DateTime:
        object.setDateTime(name, std::move(std::get<std::unique_ptr<XsDateTime>>(value)));
        break;
    case SlotKind::AnyType:
        object.setAnyType(name, std::get<QVariant>(value));
        break;
    case SlotKind::Schema:
        object.setSchema(name, std::get<XmlFragmentPtr>(value));
        break;
    case SlotKind::Enum:
        // The ordinal began as an int index in toEnumOrdinal, so narrowing loses nothing.
        object.setEnumOrdinal(name, int(std::get<qint64>(value)));
        break;
    case SlotKind::Object:
        object.setObject(name, std::move(std::get<RemotablePtr>(value)));
        break;
    case SlotKind::Objects:
        object.setObjects(name, std::move(std::get<ObjectArray>(value)));
        break;
    case SlotKind::Scalars:
        object.setScalars(name, std::get<QVariantList>(value));
        break;
    }
}

QJsonValue doubleToJson(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    return d;
}

// The type held picks the JSON form; a type without a case of its own goes out as QVariant's text.
QJsonValue variantToJson(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return doubleToJson(v.toDouble());
    case QMetaType::QDateTime:
        return XsDateTime(v.toDateTime()).toXml();
    case QMetaType::QByteArray: {
        QJsonArray bytes;
        for (char b : v.toByteArray())
            bytes.append(int(quint8(b)));
        return bytes;
    }
    default:
        return v.toString();
    }
}

} // namespace

// Fills only the properties that the JSON names; the others stay as createObject left them. An
// unknown key is an error rather than being skipped.
RemotablePtr objectFromJson(const TypeInfo &cls, const QJsonObject &json, const QString &path)
{
    RemotablePtr object = createObject(cls);
    // At the top there is no path yet, so the class name starts it, as in "Order.lines"; a nested
    // call brings its own.
    const QString at = path.isEmpty() ? QString::fromUtf8(cls.name) : path;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString propPath = at + u'.' + it.key();
        const int index = object->indexOf(it.key());
        if (index < 0)
            wrong(propPath, QStringLiteral("%1 has no property %2").arg(cls.name, it.key()));
        const PropertyInfo &p = object->property(index);
        SoapValue value = valueFromJson(propPath, p.xsd, p.type, it.value());
        try {
            assign(*object, p, std::move(value));
        } catch (const SoapCallError &) {
            // Passed on unchanged, so the handler below does not wrap it a second time.
            throw;
        } catch (const SoapError &e) {
            wrong(propPath, e.message());
        }
    }
    return object;
}

// An input parameter absent from the JSON is not reported here; `args` just has no entry for it.
CallArguments argumentsFromJson(const OperationBinding &binding, const QJsonObject &arguments)
{
    CallArguments args;
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        const MessagePart *part = binding.input(it.key());
        if (!part)
            wrong(it.key(),
                  QStringLiteral("%1.%2 has no input parameter of that name")
                      .arg(binding.interfaceName, binding.operation));
        args[it.key()] = valueFromJson(it.key(), part->xsd, part->type, it.value());
    }
    return args;
}

// The alternative held selects the branch, so `type` is needed only for enumeration names and
// array items.
QJsonValue valueToJson(XsdType xsd, const TypeInfo *type, const SoapValue &value)
{
    return std::visit(
        [&](const auto &v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QJsonValue::Null;
            } else if constexpr (std::is_same_v<T, QString>) {
                return v;
            } else if constexpr (std::is_same_v<T, qint64>) {
                // Ordinal 1 of Open and Closed gives "Closed". One outside the table goes out as a
                // number instead of reading past the members.
                if (type && type->kind == TypeKind::Enumeration && v >= 0 && v < type->memberCount)
                    return QString::fromUtf8(type->members[v]);
                return v;
            } else if constexpr (std::is_same_v<T, double>) {
                return doubleToJson(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return v;
            } else if constexpr (std::is_same_v<T, std::unique_ptr<XsDecimal>>) {
                return v ? QJsonValue(v->toString()) : QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<T, std::unique_ptr<XsDateTime>>) {
                return v ? QJsonValue(v->toXml()) : QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<T, QVariant>) {
                return variantToJson(v);
            } else if constexpr (std::is_same_v<T, RemotablePtr>) {
                return v ? QJsonValue(objectToJson(*v)) : QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<T, ObjectArray>) {
                QJsonArray items;
                for (const RemotablePtr &item : v)
                    items.append(item ? QJsonValue(objectToJson(*item))
                                      : QJsonValue(QJsonValue::Null));
                return items;
            } else if constexpr (std::is_same_v<T, QVariantList>) {
                QJsonArray items;
                for (const QVariant &item : v) {
                    if (type && type->itemXsd == XsdType::DateTime
                        && item.typeId() == QMetaType::QDateTime)
                        items.append(XsDateTime(item.toDateTime()).toXml());
                    else
                        items.append(variantToJson(item));
                }
                return items;
            } else {
                // The alternative left over is the XML fragment pointer.
                return v ? QJsonValue(v->xml) : QJsonValue(QJsonValue::Null);
            }
        },
        value);
    Q_UNUSED(xsd);
}

// An unspecified property is left out, while a specified one without a value appears as null.
// objectFromJson keeps that difference, as it touches only the keys present.
QJsonObject objectToJson(const Remotable &object)
{
    QJsonObject json;
    for (int i = 0; i < object.propertyCount(); ++i) {
        if (!object.isSpecified(i))
            continue;
        const PropertyInfo &p = object.property(i);
        json.insert(QString::fromUtf8(p.name), valueToJson(p.xsd, p.type, object.value(i)));
    }
    return json;
}

QJsonValue resultToJson(const OperationBinding &binding, const CallResult &result)
{
    const MessagePart *r = binding.result();
    // The result counts among the outputs. A result alone gives 1 > 1, false, and is returned
    // bare; a single out parameter without a result gives 1 > 0 and so an object.
    const bool outs = binding.outputs.size() > (r ? 1u : 0u);
    if (!outs)
        return r ? valueToJson(r->xsd, r->type, result.result) : QJsonValue(QJsonValue::Null);
    QJsonObject json;
    if (r)
        json.insert(r->name, valueToJson(r->xsd, r->type, result.result));
    for (const MessagePart &p : binding.outputs) {
        if (p.isResult)
            continue;
        // An out parameter that the answer did not carry is listed as null, so the keys are the
        // same for each answer of an operation.
        const auto it = result.outputs.find(p.name);
        json.insert(p.name,
                    it == result.outputs.end() ? QJsonValue(QJsonValue::Null)
                                               : valueToJson(p.xsd, p.type, it->second));
    }
    return json;
}

} // namespace korva::soap
