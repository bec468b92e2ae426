// The SOAP runtime on a small contract of its own: registries, presence
// flags, ownership, the XML forms of the built-in types and refusal of
// malformed or hostile XML.

#include "XmlChildren.h"

#include "soap/InvokeRegistry.h"
#include "soap/Registration.h"
#include "soap/Remotable.h"
#include "soap/SoapError.h"
#include "soap/SoapXml.h"
#include "soap/TypeRegistry.h"

#include <QElapsedTimer>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>

using namespace korva::soap;

namespace {

// Every type and interface description below carries this unit name, and
// discardRegistrations(Unit) uses it to find what to drop. A description with another name would
// survive the cleanup.
constexpr char Unit[] = "tst_soap_runtime";
constexpr char Ns[] = "urn:test";
constexpr char OtherNs[] = "urn:other";

// A const object can be named ahead of its definition only through extern. tNode's properties
// point to tNodes and tNodes points back to tNode, so no order of definitions would do without it.
// Only addresses are taken here, so it does not matter which one is initialized first.
extern const TypeInfo tItem, tItems, tInts, tColor, tSample, tDerived, tOtherItem, tPairs, tPair,
    tNode, tNodes;

// Values are set and read by these names. "Purple" is not among them, which the refusal tests rely
// on.
const char *const colorMembers[] = { "Red", "Green", "Blue" };
// The closing 3 is the length of colorMembers and must grow with it, since a plain pointer carries
// no size.
const TypeInfo tColor = { TypeKind::Enumeration, "Color", Unit,         nullptr, nullptr, 0,
                          XsdType::None,         nullptr, colorMembers, 3 };

// The last field is a set of bits. With 1 an element is left out until its property is assigned,
// with 4 a null is written as xsi:nil, and 5 is both. Flags::None means the element is always
// written, so Code appears even when nobody set it.
const PropertyInfo itemProps[] = {
    { "Code", XsdType::Int, nullptr, Flags::None },
    { "Name", XsdType::String, nullptr, 5 },
};
// The 2 counts the entries of itemProps; the null before it says that there is no base class.
const TypeInfo tItem = { TypeKind::Class, "Item", Unit, nullptr, itemProps, 2 };
// An array keeps its element type in the last two fields: XsdType::User plus a description for
// classes, or a built-in type alone as in tInts.
const TypeInfo tItems
    = { TypeKind::Array, "ArrayOfItem", Unit, nullptr, nullptr, 0, XsdType::User, &tItem };
// Registered under OtherNs, unlike the other array of values in elements, so XML written by hand
// for Numbers has to put its int items in urn:other.
const TypeInfo tInts = { TypeKind::Array, "ArrayOfint", Unit, nullptr, nullptr, 0, XsdType::Int };
// Same XML name as Item, another namespace.
const PropertyInfo otherProps[] = { { "Other", XsdType::Boolean, nullptr, Flags::None } };
// The internal name must differ from Item's, as both belong to one unit. The shared XML name is
// given only at registration.
const TypeInfo tOtherItem = { TypeKind::Class, "Item2", Unit, nullptr, otherProps, 1 };

// With 9 the elements are optional and also written without a namespace prefix: roundTrip expects
// a bare <key>, while builtInForms looks for a prefixed :Ratio>.
const PropertyInfo pairProps[] = {
    { "key", XsdType::String, nullptr, 9 },
    { "value", XsdType::String, nullptr, 9 },
};
const TypeInfo tPair = { TypeKind::Class, "Pair", Unit, nullptr, pairProps, 2 };
// Used by Sample.Pairs, whose flags drop the wrapper element, so the array's own name does not
// show in the XML.
const TypeInfo tPairs
    = { TypeKind::Array, "ArrayOfPair", Unit, nullptr, nullptr, 0, XsdType::User, &tPair };

// Elements are written in this order, which presenceFlags compares against. Count and Amount are
// the only two without the optional bit, so any Sample written by hand must contain both or it is
// refused. Pairs, with 15, repeats its items directly inside Sample instead of wrapping them.
const PropertyInfo sampleProps[] = {
    { "Text", XsdType::String, nullptr, 5 },   { "Count", XsdType::Int, nullptr, Flags::None },
    { "Small", XsdType::Short, nullptr, 1 },   { "Byte", XsdType::UnsignedByte, nullptr, 1 },
    { "Big", XsdType::Long, nullptr, 1 },      { "Ratio", XsdType::Double, nullptr, 1 },
    { "Flag", XsdType::Boolean, nullptr, 1 },  { "Amount", XsdType::Decimal, nullptr, 4 },
    { "When", XsdType::DateTime, nullptr, 1 }, { "Any", XsdType::AnyType, nullptr, 1 },
    { "Color", XsdType::User, &tColor, 1 },    { "Child", XsdType::User, &tItem, 5 },
    { "Items", XsdType::User, &tItems, 5 },    { "Numbers", XsdType::User, &tInts, 1 },
    { "Pairs", XsdType::User, &tPairs, 15 },
};
const TypeInfo tSample = { TypeKind::Class, "Sample", Unit, nullptr, sampleProps, 15 };
// Lists only what Derived adds. Code and Name come from tItem through the base pointer, and the
// count of 1 leaves them out.
const PropertyInfo derivedProps[] = { { "Extra", XsdType::String, nullptr, 1 } };
const TypeInfo tDerived = { TypeKind::Class, "Derived", Unit, &tItem, derivedProps, 1 };

// A node holds an array of nodes, which lets the tests build trees of any depth from a single
// class.
const PropertyInfo nodeProps[] = {
    { "Label", XsdType::String, nullptr, 1 },
    { "Children", XsdType::User, &tNodes, 1 },
};
const TypeInfo tNode = { TypeKind::Class, "Node", Unit, nullptr, nodeProps, 2 };
const TypeInfo tNodes
    = { TypeKind::Array, "ArrayOfNode", Unit, nullptr, nullptr, 0, XsdType::User, &tNode };

// An array of unsigned bytes is written as one base64 text, not as an element for each item.
const TypeInfo tBytes
    = { TypeKind::Array, "StreamBody", Unit, nullptr, nullptr, 0, XsdType::UnsignedByte };
// Nothing here is optional or nillable, so an untouched object shows the default of each type.
const PropertyInfo requiredProps[] = {
    { "Must", XsdType::Decimal, nullptr, Flags::None },
    { "Stamp", XsdType::DateTime, nullptr, Flags::None },
    { "Body", XsdType::User, &tBytes, Flags::None },
};
const TypeInfo tRequired = { TypeKind::Class, "Required", Unit, nullptr, requiredProps, 3 };

// A data set: an inline schema that its schema requires.
const PropertyInfo dataSetProps[] = { { "schema", XsdType::Schema, nullptr, Flags::Reference } };
const TypeInfo tDataSet = { TypeKind::Class, "DataSet", Unit, nullptr, dataSetProps, 1 };
// Two types without a default value, the data set and the enumeration, each under the three flag
// settings: optional, nillable and neither. valuesWithoutDefault walks through all six
// combinations.
const PropertyInfo holderProps[] = {
    { "Optional", XsdType::User, &tDataSet, 1 },
    { "Nillable", XsdType::User, &tDataSet, 4 },
    { "Plain", XsdType::User, &tDataSet, Flags::None },
    { "Shade", XsdType::User, &tColor, 1 },
    { "NilShade", XsdType::User, &tColor, 4 },
    { "MustShade", XsdType::User, &tColor, Flags::None },
};
const TypeInfo tHolder = { TypeKind::Class, "Holder", Unit, nullptr, holderProps, 6 };

const MethodInfo methods[] = { { "Ping", nullptr, 0, XsdType::None, nullptr } };
// The final 1 is the number of entries in methods.
const InterfaceInfo iTest = { "ITest", "{00000000-0000-0000-0000-000000000001}", Unit, methods, 1 };

// Replayed by runRegistration to fill both registries. The fourth field is mostly the namespace,
// the fifth the name and the sixth a different XML name, so Item2 appears as Item in urn:other.
// For a member step the fourth field names the method or property, and the sixth or fifth holds
// its declaration text. Fifteen steps register a type and one an interface; discardForgetsTheUnit
// counts on these totals, so a new type here means a new number there.
const RegistrationStep steps[] = {
    { RegistrationOp::Interface, &iTest, nullptr, Ns, "utf-8", "", "", 0 },
    { RegistrationOp::DefaultSoapAction, &iTest, nullptr, "urn:test#%operationName%", nullptr,
      nullptr, nullptr, 0 },
    { RegistrationOp::MethodInfo, &iTest, nullptr, "Ping", "", "[ReturnName=\"PingResult\"]",
      nullptr, 5 },
    { RegistrationOp::Type, nullptr, &tColor, Ns, "Color", "", nullptr, 0 },
    { RegistrationOp::Class, nullptr, &tItem, Ns, "Item", "", nullptr, 0 },
    { RegistrationOp::Class, nullptr, &tOtherItem, OtherNs, "Item2", "Item", nullptr, 0 },
    { RegistrationOp::Type, nullptr, &tItems, Ns, "ArrayOfItem", "", nullptr, 0 },
    { RegistrationOp::Type, nullptr, &tInts, OtherNs, "ArrayOfint", "", nullptr, 0 },
    { RegistrationOp::Class, nullptr, &tPair, Ns, "Pair", "", nullptr, 0 },
    { RegistrationOp::Type, nullptr, &tPairs, Ns, "ArrayOfPair", "", nullptr, 0 },
    { RegistrationOp::Class, nullptr, &tSample, Ns, "Sample", "", nullptr, 0 },
    { RegistrationOp::ExternalPropName, nullptr, &tSample, "Pairs", "[ArrayItemName=\"pair\"]",
      nullptr, nullptr, 0 },
    { RegistrationOp::Class, nullptr, &tDerived, OtherNs, "Derived", "", nullptr, 0 },
    { RegistrationOp::Class, nullptr, &tNode, Ns, "Node", "", nullptr, 0 },
    { RegistrationOp::Type, nullptr, &tNodes, Ns, "ArrayOfNode", "", nullptr, 0 },
    { RegistrationOp::Class, nullptr, &tRequired, Ns, "Required", "", nullptr, 0 },
    { RegistrationOp::Type, nullptr, &tBytes, OtherNs, "StreamBody", "", nullptr, 0 },
    { RegistrationOp::Class, nullptr, &tDataSet, Ns, "DataSet", "", nullptr, 0 },
    { RegistrationOp::Class, nullptr, &tHolder, Ns, "Holder", "", nullptr, 0 },
};

// Returns an owning pointer with both properties of an Item set; callers move it into a parent or
// let it go out of scope.
RemotablePtr item(int code, const QString &name)
{
    RemotablePtr i = createObject(tItem);
    i->setInteger(u"Code", code);
    i->setString(u"Name", name);
    return i;
}

// Everything set, for round trips.
RemotablePtr fullSample()
{
    // Values sit at the edges of their types on purpose: -32768 for short, 255 for unsignedByte,
    // the smallest qint64 for long.
    RemotablePtr s = createObject(tSample);
    s->setString(u"Text", QStringLiteral("ação & <x>"));
    s->setInteger(u"Count", -7);
    s->setInteger(u"Small", -32768);
    s->setInteger(u"Byte", 255);
    s->setInteger(u"Big", std::numeric_limits<qint64>::min());
    s->setDouble(u"Ratio", 0.1);
    // False is also the default, so this shows that an assigned default survives the trip.
    s->setBoolean(u"Flag", false);
    // The extra zeros are there to be dropped: roundTrip expects -12.34 back.
    s->setDecimal(u"Amount", QStringLiteral("-0012.3400"));
    // A leap day with milliseconds in UTC, which has to come out as 2024-02-29T23:59:58.120Z.
    s->setDateTime(u"When", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 120), Qt::UTC));
    s->setAnyType(u"Any", 42);
    s->setEnum(u"Color", QStringLiteral("Blue"));
    s->setObject(u"Child", item(1, QStringLiteral("one")));
    ObjectArray items;
    items.push_back(item(2, QStringLiteral("two")));
    // An empty slot in the middle must keep its place, so that the array still has three entries
    // after reading.
    items.push_back(nullptr);
    items.push_back(item(3, QString()));
    s->setObjects(u"Items", std::move(items));
    // 2147483647 is the largest value an int item can hold.
    s->setScalars(u"Numbers", { 1, -2, 2147483647 });
    for (int k = 0; k < 2; ++k) {
        RemotablePtr p = createObject(tPair);
        p->setString(u"key", QStringLiteral("k%1").arg(k));
        p->setString(u"value", QStringLiteral("v%1").arg(k));
        // Ownership of the pair passes to the sample, so p must not be used after this.
        s->appendObject(u"Pairs", std::move(p));
    }
    return s;
}

using korva::test::childNames;

} // namespace

// Qt Test calls initTestCase first, then the private slots in the order of declaration, and
// cleanupTestCase last; a slot ending in _data supplies the rows for the slot of the same name.
// All tests share the registries filled at the start, so a test that changes them has to restore
// them. Most tests build an object from a description, write it with toXml and read it back with
// fromXml, or hand fromXml text that it must refuse with SoapError.
class TstSoapRuntime : public QObject
{
    Q_OBJECT

private slots:
    // Must run before any toXml or fromXml, because the namespace and XML name of a class come
    // from its registration.
    void initTestCase() { runRegistration(steps, std::size(steps)); }
    // Works by unit name and so needs no list of what was registered.
    void cleanupTestCase() { discardRegistrations(Unit); }

    // The key of a lookup is the pair of namespace and name: the same "Item" yields two
    // descriptions, and an unknown namespace yields null without falling back to either.
    void registriesKeepNamespacesApart()
    {
        const TypeRegistry &reg = TypeRegistry::instance();
        QCOMPARE(reg.findByXmlName(QString::fromLatin1(Ns), QStringLiteral("Item")), &tItem);
        QCOMPARE(reg.findByXmlName(QString::fromLatin1(OtherNs), QStringLiteral("Item")),
                 &tOtherItem);
        QCOMPARE(reg.findByXmlName(QStringLiteral("urn:none"), QStringLiteral("Item")), nullptr);
        const auto other = reg.find(&tOtherItem);
        QVERIFY(other);
        // The two names come from separate fields of the registration step: Item2 identifies the
        // type inside the program, Item is what the XML shows.
        QCOMPARE(other->internalName, QStringLiteral("Item2"));
        QCOMPARE(other->xmlName(), QStringLiteral("Item"));
        // The single entry is the ArrayItemName declaration registered for Pairs.
        QCOMPARE(reg.find(&tSample)->externalProps.size(), 1);

        const auto intf = InvokeRegistry::instance().find(QStringLiteral("ITest"));
        QVERIFY(intf);
        // The default action is a pattern: "urn:test#%operationName%" with Ping put in place of
        // the marker gives urn:test#Ping.
        QCOMPARE(intf->soapAction(QStringLiteral("Ping")), QStringLiteral("urn:test#Ping"));
        // Comes from the last field of the MethodInfo step.
        QCOMPARE(intf->method(QStringLiteral("Ping"))->returnFlags, 5);
        // The comma inside the quotes belongs to the value, so splitting the text at every comma
        // would break urn:a,b in two.
        QCOMPARE(
            parseDeclaration(QStringLiteral("[Namespace=\"urn:a,b\", ArrayItemName=\"X\"]")),
            (QHash<QString, QString> { { QStringLiteral("Namespace"), QStringLiteral("urn:a,b") },
                                       { QStringLiteral("ArrayItemName"), QStringLiteral("X") } }));
    }

    // Being specified is a record of assignment, kept apart from the value: setting 0 or null
    // turns it on, and only then does an optional property reach the XML.
    void presenceFlags()
    {
        RemotablePtr s = createObject(tSample);
        QVERIFY(!s->isSpecified(u"Small"));
        QVERIFY(s->isSpecified(u"Count")); // plain property: always present
        s->setInteger(u"Small", 0); // a default value still counts
        QVERIFY(s->isSpecified(u"Small"));
        // Null and unspecified are different states; after this call Child is both specified and
        // null.
        s->setNull(u"Child");
        QVERIFY(s->isSpecified(u"Child"));
        QVERIFY(s->isNull(u"Child"));
        s->setNull(u"When"); // assigned "no value": still written

        // Unspecified optional properties are omitted; a nillable null is nil,
        // any other null takes its type's default.
        const QByteArray xml = toXml(*s);
        // Declaration order, not the order of the calls above. Amount was never touched but lacks
        // the optional bit, so it is written as well; Text is optional and unassigned, so it is
        // missing.
        QCOMPARE(childNames(xml), (QStringList { "Count", "Small", "Amount", "When", "Child" }));
        // When is not nillable, so its null falls back to the default date; Child has the nillable
        // bit and becomes nil.
        QVERIFY(xml.contains("When>0001-01-01T00:00:00<"));
        QVERIFY(xml.contains("Child xsi:nil=\"true\""));
    }

    // The number picks a case of the switch in the test, so rows and cases have to be kept in
    // step.
    void badValuesAreRefused_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("short out of range") << 0;
        QTest::newRow("unsignedByte negative") << 1;
        QTest::newRow("int too big") << 2;
        QTest::newRow("unknown property") << 3;
        QTest::newRow("wrong kind") << 4;
        QTest::newRow("not a member") << 5;
        QTest::newRow("object of another class") << 6;
        QTest::newRow("bad decimal") << 7;
    }
    void badValuesAreRefused()
    {
        QFETCH(int, which);
        RemotablePtr s = createObject(tSample);
        // Wrapped in a lambda so that one check covers every row, and so that creating the sample
        // stays outside of what is expected to throw.
        const auto act = [&] {
            switch (which) {
            case 0:
                // A short ends at 32767. The setter takes a wider integer and has to check the
                // range itself instead of cutting the value down.
                s->setInteger(u"Small", 40000);
                break;
            case 1:
                s->setInteger(u"Byte", -1);
                break;
            case 2:
                // 2147483648, one past the largest int. The shift is done in 64 bits because in a
                // plain int it would not fit.
                s->setInteger(u"Count", qint64(1) << 31);
                break;
            case 3:
                s->setString(u"Nope", QString());
                break;
            case 4:
                // Text is not converted, even when it spells a valid number: the setter has to
                // match the kind of the property.
                s->setString(u"Count", QStringLiteral("1"));
                break;
            case 5:
                s->setEnum(u"Color", QStringLiteral("Purple"));
                break;
            case 6:
                // Pair is neither Item nor derived from it. A Derived is accepted in the same
                // property, as derivedTypeByXsiType shows.
                s->setObject(u"Child", createObject(tPair));
                break;
            case 7:
                // The XML decimal type has no exponent form.
                s->setDecimal(u"Amount", QStringLiteral("1e5"));
                break;
            }
        };
        QVERIFY_THROWS_EXCEPTION(SoapError, act());
    }

    void plainPropertiesAreAlwaysWritten()
    {
        // Never assigned: written with their types' defaults.
        RemotablePtr r = createObject(tRequired);
        // Nothing has been assigned yet, so every value in this text is a default.
        const QByteArray xml = toXml(*r);
        QVERIFY2(xml.contains("Must>0<") && xml.contains("Stamp>0001-01-01T00:00:00<"),
                 xml.constData());
        // Bytes travel as base64 text.
        r->setScalars(u"Body", { 0, 255, 65 });
        const QByteArray bytes = toXml(*r);
        // The bytes 00 FF 41 split into the six-bit groups 0, 15, 61 and 1, which base64 spells A,
        // P, 9 and B. Three bytes fill four characters exactly, so there is no padding.
        QVERIFY(bytes.contains(">AP9B<"));
        QCOMPARE(fromXml(bytes, tRequired)->scalars(u"Body"), (QVariantList { 0, 255, 65 }));
        QVERIFY_THROWS_EXCEPTION(
            SoapError,
            fromXml("<Required xmlns=\"urn:test\"><Body>*</Body></Required>", tRequired));
        // An unregistered class cannot be written.
        const TypeInfo unregistered = { TypeKind::Class, "Loose", Unit, nullptr, nullptr, 0 };
        QVERIFY_THROWS_EXCEPTION(SoapError, toXml(*createObject(unregistered)));
    }

    // Writes a sample with every property set, reads it back and compares, then checks a few
    // values by hand so that the test does not rest on equals alone.
    void roundTrip()
    {
        RemotablePtr s = fullSample();
        const QByteArray xml = toXml(*s);
        RemotablePtr back = fromXml(xml, tSample);
        // The XML is printed on failure, since equals says only that something differs.
        QVERIFY2(back->equals(*s), xml.constData());
        QCOMPARE(back->decimal(u"Amount")->toString(), QStringLiteral("-12.34"));
        QCOMPARE(back->objects(u"Items").size(), size_t(3));
        // The empty slot comes back as a null pointer, not as an Item with default values.
        QVERIFY(!back->objects(u"Items")[1]);
        QCOMPARE(back->anyType(u"Any"), QVariant(42));
        // Unbounded pairs: no wrapper, unqualified items named by the registered item name.
        QVERIFY(xml.contains("<pair><key>k0</key><value>v0</value></pair>"));
        // The property name must not appear at all: each item stands directly in Sample under the
        // name pair.
        QVERIFY(!xml.contains("Pairs"));
        QVERIFY(xml.contains("2024-02-29T23:59:58.120Z"));
    }

    // Each row gives a property, a text to read, and the text expected when the value is written
    // again; the last two differ where XML allows several spellings of one value.
    void builtInForms_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written"); // canonical form written back
        QTest::newRow("double INF") << "Ratio"
                                    << "INF"
                                    << "INF";
        QTest::newRow("double -INF") << "Ratio"
                                     << "-INF"
                                     << "-INF";
        QTest::newRow("double NaN") << "Ratio"
                                    << "NaN"
                                    << "NaN";
        // Both spellings are valid for a double; the writer uses a small e and an explicit sign.
        QTest::newRow("double exponent") << "Ratio"
                                         << "1.5E300"
                                         << "1.5e+300";
        QTest::newRow("boolean 1") << "Flag"
                                   << "1"
                                   << "true";
        // The plus sign and the outer zeros carry no value and are dropped, while the zero before
        // the point stays.
        QTest::newRow("decimal zeros") << "Amount"
                                       << "+000.500"
                                       << "0.5";
        // Decimals have no negative zero, so the sign goes as well.
        QTest::newRow("decimal minus zero") << "Amount"
                                            << "-0.0"
                                            << "0";
        // A time without a zone must stay without one; adding Z or an offset would turn it into a
        // different instant.
        QTest::newRow("dateTime local") << "When"
                                        << "2023-01-02T03:04:05"
                                        << "2023-01-02T03:04:05";
        // The offset is kept as it was read, not converted to UTC.
        QTest::newRow("dateTime offset") << "When"
                                         << "2023-01-02T03:04:05-03:00"
                                         << "2023-01-02T03:04:05-03:00";
        // A fraction is written with three digits, so .5 becomes .500.
        QTest::newRow("dateTime fraction") << "When"
                                           << "2023-01-02T03:04:05.5Z"
                                           << "2023-01-02T03:04:05.500Z";
        QTest::newRow("long min") << "Big"
                                  << "-9223372036854775808"
                                  << "-9223372036854775808";
        QTest::newRow("enum") << "Color"
                              << "Green"
                              << "Green";
    }
    void builtInForms()
    {
        QFETCH(QString, property);
        QFETCH(QString, text);
        QFETCH(QString, written);
        // Count and Amount have to be present in any Sample, so Amount is added here unless it is
        // the property under test, where a second one would be refused as a duplicate. It comes
        // ahead of Ratio although it is declared later, so these rows also depend on reading in
        // any order.
        const QByteArray xml
            = QStringLiteral("<Sample xmlns=\"urn:test\"><Count>0</Count>%3<%1>%2</%1>"
                             "</Sample>")
                  .arg(property, text,
                       property == QLatin1String("Amount") ? QString()
                                                           : QStringLiteral("<Amount>0</Amount>"))
                  .toUtf8();
        RemotablePtr s = fromXml(xml, tSample);
        QVERIFY(s->isSpecified(property));
        const QByteArray out = toXml(*s);
        // The colon before the name is the end of the namespace prefix, and the </ pins the end of
        // the value: an expected 0.5 would not match 0.500.
        QVERIFY2(out.contains(QStringLiteral(":%1>%2</").arg(property, written).toUtf8()),
                 out.constData());
        // NaN compares unequal to everything, itself included, so the value is tested with isnan.
        if (property == QLatin1String("Ratio") && text == QLatin1String("NaN"))
            QVERIFY(std::isnan(s->real(u"Ratio")));
    }

    // Child is declared as Item but holds a Derived. The writer has to state the real class in
    // xsi:type, and the reader has to create that class, or Extra would have no place to go.
    void derivedTypeByXsiType()
    {
        RemotablePtr s = createObject(tSample);
        RemotablePtr d = createObject(tDerived);
        d->setInteger(u"Code", 5);
        d->setString(u"Extra", QStringLiteral("more"));
        s->setObject(u"Child", std::move(d));
        const QByteArray xml = toXml(*s);
        QVERIFY(xml.contains("xsi:type="));
        RemotablePtr back = fromXml(xml, tSample);
        // Descriptions are compared by address: there is one TypeInfo object for each class.
        QCOMPARE(&back->object(u"Child")->typeInfo(), &tDerived);
        QVERIFY(back->equals(*s));
        // Base properties first, then the derived class's own.
        const int code = xml.indexOf("Code>"), extra = xml.indexOf("Extra>");
        // indexOf gives -1 when nothing is found, so the first condition also makes sure that Code
        // was written.
        QVERIFY(code > 0 && extra > code);
    }

    // Each row is a document that fromXml must refuse for a Sample.
    void hostileOrMalformedXmlIsRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // Supplies the two elements that must be present and leaves Sample open. A row adds its
        // own mistake and the closing tag, so that a missing Count or Amount is not what gets it
        // refused.
        const QByteArray head = "<Sample xmlns=\"urn:test\"><Count>0</Count><Amount>0</Amount>";
        // The reference to b stands for ten references to a of ten letters each, 100 letters in
        // all; more levels of the same kind would multiply further.
        QTest::newRow("entity expansion")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE Sample [<!ENTITY a \"aaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                          "<Sample xmlns=\"urn:test\"><Text>&b;</Text></Sample>");
        // The entity names a local file, whose content must not find its way into Text.
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE Sample [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                          "<Sample xmlns=\"urn:test\"><Text>&x;</Text></Sample>");
        QTest::newRow("unclosed") << head + "<Text>x</Sample>";
        QTest::newRow("not xml") << QByteArray("hello");
        QTest::newRow("empty") << QByteArray();
        // The first element is complete and valid, so the reader has to go on past its end to
        // notice the second.
        QTest::newRow("trailing garbage") << head + "</Sample><Sample/>";
        QTest::newRow("int text") << QByteArray(head).replace("<Count>0", "<Count>abc");
        // One above the largest short.
        QTest::newRow("short range") << head + "<Small>32768</Small></Sample>";
        // Taking either value would silently lose the other. Only an unbounded property such as
        // Pairs may repeat.
        QTest::newRow("duplicate") << head + "<Small>1</Small><Small>2</Small></Sample>";
        QTest::newRow("text in object") << head + "stray</Sample>";
        // The name after i:type matches no registered type, so there is no class to create; using
        // the declared Item instead would hide that.
        QTest::newRow("unknown xsi:type")
            << head + "<Child xmlns:i=\"" + XsiNamespace + "\" i:type=\"Nope\"/></Sample>";
        QTest::newRow("enum member") << head + "<Color>Purple</Color></Sample>";
        QTest::newRow("element in value") << head + "<Small><b>1</b></Small></Sample>";
        // February has no 30th day in any year, so the text has the right shape but names no date.
        QTest::newRow("bad date") << head + "<When>2023-02-30T00:00:00</When></Sample>";
        // The first item is good, so the name has to be checked for each item and not only for the
        // first.
        QTest::newRow("array item under another name") << head
                + "<Items><Item><Code>1</Code></Item><Thing><Code>2</Code></Thing></Items>"
                  "</Sample>";
        // The int is placed in urn:other because that is where ArrayOfint is registered; the long
        // after it is the item to refuse.
        QTest::newRow("scalar item under another name")
            << head + "<Numbers><int xmlns=\"urn:other\">1</int><long>2</long></Numbers></Sample>";
        // XML 1.0 forbids most control characters even when they are written as a reference.
        QTest::newRow("character reference XML cannot carry")
            << head + "<Text>a&#1;b</Text></Sample>";
        // Nothing is dropped: what the class does not have, or lacks what it
        // always has, is an error.
        QTest::newRow("unknown element") << head + "<Future><a><b/></a></Future></Sample>";
        // The local name is right and only the namespace is wrong, so matching by local name alone
        // would accept it.
        QTest::newRow("element of another namespace")
            << head + "<Text xmlns=\"urn:other\">x</Text></Sample>";
        // Amount is nillable but not optional: its value may be nil, yet the element itself has to
        // be there.
        QTest::newRow("always-present element missing")
            << QByteArray("<Sample xmlns=\"urn:test\"><Count>0</Count></Sample>");
        QTest::newRow("reference outside SOAP encoding") << head + "<Child href=\"#a\"/></Sample>";
        // Attributes are counted before parsing (the parser's duplicate check
        // is quadratic in their number).
        QByteArray many = head + "<Text";
        // The names a0 to a64 are all different, so the row is about the number of attributes and
        // not about a repeated one.
        for (int i = 0; i < 65; ++i)
            many += " a" + QByteArray::number(i) + "=\"1\"";
        many += ">x</Text></Sample>";
        QTest::newRow("too many attributes on one element") << many;
    }
    void hostileOrMalformedXmlIsRefused()
    {
        QFETCH(QByteArray, xml);
        QVERIFY_THROWS_EXCEPTION(SoapError, fromXml(xml, tSample));
    }

    // Every row is read as an Item. Its own registered element and that of a derived class are
    // accepted, and all others are refused by name before their content matters.
    void documentElementIsChecked_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("own element")
            << QByteArray("<Item xmlns=\"urn:test\"><Code>1</Code></Item>") << true;
        // The item inside is valid, but fromXml expects it to be the root and does not unwrap an
        // envelope.
        QTest::newRow("whole envelope")
            << QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<s:Body><Item xmlns=\"urn:test\"><Code>1</Code></Item></s:Body>"
                          "</s:Envelope>")
            << false;
        QTest::newRow("unrelated document") << QByteArray("<html><body/></html>") << false;
        // This is a correct document of the class registered as Item2.
        QTest::newRow("same name, other namespace")
            << QByteArray("<Item xmlns=\"urn:other\"><Other>true</Other></Item>") << false;
        // Without an xmlns the element is in no namespace, which is different from urn:test.
        QTest::newRow("unqualified") << QByteArray("<Item><Code>1</Code></Item>") << false;
        QTest::newRow("another class's element")
            << QByteArray("<Pair xmlns=\"urn:test\"><key>k</key></Pair>") << false;
        // Each property belongs to the namespace of the class that declares it: Code is inherited
        // from Item in urn:test, Extra is declared by Derived in urn:other.
        QTest::newRow("derived class's element")
            << QByteArray("<Derived xmlns=\"urn:other\"><Code xmlns=\"urn:test\">1</Code>"
                          "<Extra>x</Extra></Derived>")
            << true;
    }
    void documentElementIsChecked()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, accepted);
        // Uses try and catch because the text of the error matters too: it has to name the element
        // that was expected, as {namespace}name.
        if (!accepted) {
            try {
                fromXml(xml, tItem);
                QFAIL("read as an Item");
            } catch (const SoapError &e) {
                QVERIFY2(e.message().contains(QLatin1String("not {urn:test}Item")),
                         qPrintable(e.message()));
            }
            return;
        }
        const RemotablePtr item = fromXml(xml, tItem);
        // Holds for both accepted rows, as Derived inherits Code.
        QCOMPARE(item->integer(u"Code"), 1);
        // A derived object written on its own reads back as itself.
        if (&item->typeInfo() == &tDerived)
            QCOMPARE(item->string(u"Extra"), QStringLiteral("x"));
    }

    void namedDocumentElement()
    {
        // A result element carries the object under a name of its own.
        const QByteArray xml = toXml(*item(4, QStringLiteral("four")), QStringLiteral("GetResult"),
                                     QStringLiteral("urn:service"));
        // The reader must be given the same name and namespace as the writer, since neither is
        // part of the registration of Item.
        const RemotablePtr back
            = fromXml(xml, tItem, QStringLiteral("GetResult"), QStringLiteral("urn:service"));
        QCOMPARE(back->string(u"Name"), QStringLiteral("four"));
        // Without a given name the reader expects {urn:test}Item, so GetResult is refused.
        QVERIFY_THROWS_EXCEPTION(SoapError, fromXml(xml, tItem));
        QVERIFY_THROWS_EXCEPTION(
            SoapError,
            fromXml(xml, tItem, QStringLiteral("GetResult"), QStringLiteral("urn:other")));
    }

    // A row with a message must fail on writing with an error that contains it; a row without one
    // must come back unchanged.
    void charactersXmlCannotCarry_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: written and read back unchanged
        // The two halves that UTF-16 uses for U+1F600. Together they are one valid character,
        // while either half alone is none.
        const QChar high(0xD83D), low(0xDE00);
        // Positions count from 1: the a is at 1 and the lone half at 2.
        QTest::newRow("lone high surrogate")
            << "Text" << QStringLiteral("a") + high + QLatin1Char('b')
            << "Sample.Text holds a character that XML cannot "
               "carry (U+D83D at position 2)";
        QTest::newRow("lone low surrogate") << "Text" << QString(low) << "U+DE00 at position 1";
        QTest::newRow("high at the end") << "Text" << QStringLiteral("ab") + high << "U+D83D";
        // Both halves are present but in the wrong order, so a check that only looks for a
        // neighbor would miss it.
        QTest::newRow("swapped pair") << "Text" << QString(low) + high << "U+DE00";
        // Built from a QChar so that the string has length 1; a literal would end at the zero.
        QTest::newRow("nul") << "Text" << QString(QChar(0)) << "U+0000";
        QTest::newRow("control") << "Text" << QStringLiteral("x\u0001") << "U+0001";
        QTest::newRow("escape") << "Text" << QStringLiteral("\u001b[0m") << "U+001B";
        QTest::newRow("U+FFFF") << "Text" << QStringLiteral("\uffff") << "U+FFFF";
        QTest::newRow("U+FFFE") << "Text" << QStringLiteral("\ufffe") << "U+FFFE";
        QTest::newRow("variant text") << "Any" << QStringLiteral("\u0002") << "Sample.Any";
        // The error names the class that owns the property, so a nested Name is reported as
        // Item.Name and not by its path from Sample.
        QTest::newRow("nested object")
            << "Child.Name" << QStringLiteral("\u0008") << "Item.Name holds";
        QTest::newRow("surrogate pair") << "Text" << QString(high) + low << "";
        // An XML reader turns a bare return, or a return with a line feed, into a single line
        // feed. To come back unchanged, the return has to be written in a form that escapes this.
        QTest::newRow("tab, line feed, return")
            << "Text" << QStringLiteral("a\tb\nc\r\nd\re") << "";
        // Unusual, but allowed by XML 1.0, so refusing them would lose valid text.
        QTest::newRow("DEL and C1") << "Text" << QStringLiteral("\u007f\u0085\u009f") << "";
        QTest::newRow("return in a variant") << "Any" << QStringLiteral("x\r") << "";
    }
    void charactersXmlCannotCarry()
    {
        QFETCH(QString, property);
        QFETCH(QString, text);
        QFETCH(QString, message);
        RemotablePtr s = createObject(tSample);
        // "Child.Name" is a label of this test and not a property name, so it is translated here
        // into a nested item.
        if (property == QLatin1String("Any"))
            s->setAnyType(u"Any", text);
        else if (property == QLatin1String("Child.Name"))
            s->setObject(u"Child", item(1, text));
        else
            s->setString(property, text);
        if (!message.isEmpty()) {
            try {
                // The setters above accept the text; the refusal comes only when it is written.
                toXml(*s);
                QFAIL("written");
            } catch (const SoapError &e) {
                QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            }
            return;
        }
        // Count and Amount were not set, but the writer adds both, so the reader finds the
        // elements it insists on.
        const RemotablePtr back = fromXml(toXml(*s), tSample);
        if (property == QLatin1String("Any"))
            QCOMPARE(back->anyType(u"Any").toString(), text);
        else
            QCOMPARE(back->string(property), text);
    }

    void valuesWithoutDefault()
    {
        // An enumeration or a data set without its schema has no default:
        // left out where optional, nil where nillable, refused otherwise.
        auto schema = std::make_shared<XmlFragment>();
        schema->xml = QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                     "id=\"Set\"/>");
        RemotablePtr h = createObject(tHolder);
        // Assigned, but without its schema it has nothing to write; as the property is optional,
        // it disappears from the XML.
        h->setObject(u"Optional", createObject(tDataSet));
        // The same empty data set under the nillable bit turns into xsi:nil.
        h->setObject(u"Nillable", createObject(tDataSet));
        RemotablePtr full = createObject(tDataSet);
        full->setSchema(u"schema", schema);
        h->setObject(u"Plain", std::move(full));
        h->setNull(u"Shade");
        h->setNull(u"NilShade");
        h->setEnum(u"MustShade", QStringLiteral("Green"));
        const QByteArray xml = toXml(*h);
        // Optional and Shade are left out although both were assigned, because neither has a value
        // to write nor may be nil.
        QCOMPARE(childNames(xml), (QStringList { "Nillable", "Plain", "NilShade", "MustShade" }));
        QVERIFY2(xml.contains("Nillable xsi:nil=\"true\"") && xml.contains("NilShade xsi:nil"),
                 xml.constData());
        const RemotablePtr back = fromXml(xml, tHolder);
        // What was left out on writing counts as never assigned after reading.
        QVERIFY(!back->isSpecified(u"Optional") && !back->isSpecified(u"Shade"));
        QVERIFY(back->object(u"Plain")->schema(u"schema"));

        // True only if writing fails and the message contains the given text, so an error about
        // another property does not pass for the expected one.
        const auto refused = [](const Remotable &object, const QString &property) {
            try {
                toXml(object);
            } catch (const SoapError &e) {
                return e.message().contains(property);
            }
            return false;
        };
        h->setObject(u"Plain", createObject(tDataSet));
        QVERIFY(refused(*h, QStringLiteral("Holder.Plain needs a value")));
        // A new Holder lacks both Plain and MustShade; Plain is declared earlier and is the one
        // reported.
        QVERIFY(refused(*createObject(tHolder), QStringLiteral("Holder.Plain")));
        // Starts again from the good XML, because h can no longer be written after Plain lost its
        // schema.
        RemotablePtr noShade = fromXml(xml, tHolder);
        noShade->setNull(u"MustShade");
        QVERIFY(refused(*noShade, QStringLiteral("Holder.MustShade")));
        QVERIFY(refused(*createObject(tDataSet), QStringLiteral("DataSet.schema")));
    }

    // checkXmlLimits looks at text without knowing any class, so an envelope is accepted here
    // although fromXml refuses it as an Item.
    void limitsApartFromReading_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("accepted");
        QByteArray deep;
        for (int i = 0; i < 300; ++i)
            deep += "<a>";
        QTest::newRow("envelope") << QByteArray(
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<s:Body><r xmlns=\"urn:x\"/></s:Body></s:Envelope>")
                                  << true;
        QTest::newRow("doctype") << QByteArray("<!DOCTYPE s [<!ENTITY a \"x\">]><s>&a;</s>")
                                 << false;
        QTest::newRow("undeclared entity") << QByteArray("<s>&a;</s>") << false;
        QTest::newRow("deep") << deep << false;
        // 600,000 elements of four bytes are about 2.4 MB, small beside the next row, so the
        // number of elements is what counts here.
        QTest::newRow("too many") << "<s>" + QByteArray("<a/>").repeated(600000) + "</s>" << false;
        // The opposite case: 33 MiB in a single element.
        QTest::newRow("too large") << "<s>" + QByteArray(33 * 1024 * 1024, 'x') + "</s>" << false;
        QTest::newRow("trailing element") << QByteArray("<s/><t/>") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void limitsApartFromReading()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, accepted);
        if (accepted)
            checkXmlLimits(xml);
        else
            QVERIFY_THROWS_EXCEPTION(SoapError, checkXmlLimits(xml));
    }

    void limitsBoundTheWork()
    {
        // Deep nesting, many elements, large input: each refused by its limit.
        QByteArray deep = "<Node xmlns=\"urn:test\">";
        // Each round adds two levels, so with the root the nesting goes 601 deep.
        for (int i = 0; i < 300; ++i)
            deep += "<Children><Node>";
        QVERIFY_THROWS_EXCEPTION(SoapError, fromXml(deep, tNode));

        QByteArray many = "<Node xmlns=\"urn:test\"><Children>";
        for (int i = 0; i < 2000; ++i)
            many += "<Node/>";
        many += "</Children></Node>";
        XmlLimits limits;
        // The document has 2002 elements: the root, Children and 2000 nodes. It fails a cap of
        // 1000 and passes under the default limits.
        limits.maxElements = 1000;
        QVERIFY_THROWS_EXCEPTION(SoapError, fromXml(many, tNode, limits));
        QCOMPARE(fromXml(many, tNode)->objects(u"Children").size(), size_t(2000));

        // Restores the defaults first, so that the next refusal comes from the byte limit and not
        // from the lowered element count.
        limits = {};
        // The 2000 nodes alone take 14,000 bytes.
        limits.maxBytes = 100;
        QVERIFY_THROWS_EXCEPTION(SoapError, fromXml(many, tNode, limits));
    }

    // 100,000 attributes in 1.2 MB: refused at once, not parsed for seconds.
    void attributeFloodIsRefusedInLinearTime()
    {
        QByteArray xml = "<Sample xmlns=\"urn:test\"><Count>0</Count><Amount>0</Amount><Text";
        // All names differ, which is the costly case for a duplicate check that compares each name
        // with those before it.
        for (int i = 0; i < 100000; ++i)
            xml += " a" + QByteArray::number(i) + "='1'";
        xml += ">x</Text></Sample>";
        QElapsedTimer timer;
        timer.start();
        try {
            fromXml(xml, tSample);
            QFAIL("read");
        } catch (const SoapError &e) {
            // The message has to mention attributes, which shows that the cap refused the text and
            // not some later error.
            QVERIFY2(e.message().contains("attributes"), qPrintable(e.message()));
        }
        // The clock was started after the text was built, so only fromXml is measured.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // Many elements with few attributes each stay within the caps.
        QByteArray items = "<Sample xmlns=\"urn:test\"><Count>0</Count><Amount>0</Amount><Items>";
        // Two attributes on each of 2000 items make 4000 in total, so the caps must leave room for
        // ordinary large documents.
        for (int i = 0; i < 2000; ++i)
            items += "<Item a='1' b='2'><Code>1</Code></Item>";
        items += "</Items></Sample>";
        QCOMPARE(fromXml(items, tSample)->objects(u"Items").size(), size_t(2000));
    }

    void ownershipReleasesEverything()
    {
        // Taken as a baseline, so the test looks at the difference and does not assume that no
        // object is alive.
        const qint64 before = Remotable::liveCount();
        {
            RemotablePtr s = fullSample();
            QVERIFY(Remotable::liveCount() > before);
        }
        // The block has ended and destroyed the sample; its children, array items and pairs must
        // have gone with it.
        QCOMPARE(Remotable::liveCount(), before);

        // A chain far deeper than any stack allows recursion for.
        {
            RemotablePtr root = createObject(tNode);
            // A plain pointer to the last node, valid because the chain under root owns that node.
            Remotable *tip = root.get();
            for (int i = 0; i < 200000; ++i) {
                RemotablePtr child = createObject(tNode);
                // The address has to be taken before the move, which leaves child empty.
                Remotable *next = child.get();
                tip->appendObject(u"Children", std::move(child));
                tip = next;
            }
            // The 200,000 children and the root.
            QCOMPARE(Remotable::liveCount(), before + 200001);
        }
        // Destroying root has to release the whole chain without one nested call for each level,
        // or the stack would run out.
        QCOMPARE(Remotable::liveCount(), before);
    }

    // Removes everything of the unit, checks the counts and registers it again.
    void discardForgetsTheUnit()
    {
        const int interfaces = InvokeRegistry::instance().count();
        const int types = TypeRegistry::instance().count();
        discardRegistrations(Unit);
        // One interface, iTest, belongs to the unit.
        QCOMPARE(InvokeRegistry::instance().count(), interfaces - 1);
        // One for each Type and Class step; the steps for a property name, a method or an action
        // add no type.
        QCOMPARE(TypeRegistry::instance().count(), types - 15);
        QCOMPARE(
            TypeRegistry::instance().findByXmlName(QString::fromLatin1(Ns), QStringLiteral("Item")),
            nullptr);
        // Puts the registrations back, so that the shared state is the same after this test as
        // before it.
        runRegistration(steps, std::size(steps));
        QCOMPARE(TypeRegistry::instance().count(), types);
    }
};

// Supplies main with a core application and no GUI, so the test runs without a display. The moc
// file has to be included after it because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TstSoapRuntime)
#include "tst_soap_runtime.moc"
