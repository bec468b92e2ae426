// The contract generator as a product: small descriptions, one per feature,
// generated at build time as the services are and checked through the
// registries they fill; and broken descriptions, each refused with exit
// status 1 and a message naming the file and the line.

#include "ServiceDeclarations.h"
#include "ServiceTable.h"
#include "soapgen/Checks.h"
#include "soapgen/Reader.h"

#include "soap/InvokeRegistry.h"
#include "soap/Remotable.h"
#include "soap/SoapXml.h"
#include "soap/TypeRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace korva::soap;
namespace fx = korva::services;

namespace {

// Checks the generator from both ends: what its generated code puts into the registries, and how
// it treats descriptions, good and broken. The fixture services are registered once in
// initTestCase, and the slots then compare the type and invoke registries with what the fixtures
// declare. Both registries are shared by the whole process, so a slot that unregisters services
// has to register them again for the slots after it. The later slots call the generator's stages
// directly or run it as a program on small files written to a temporary directory. The lookup
// helpers end the whole run when an entry is missing, which lets the slots use the results without
// testing them.
const TypeInfo &typeOf(const TypeInfo *t)
{
    if (!t)
        qFatal("fixture type missing");
    return *t;
}

// QVERIFY returns without a value and so fits only void functions, hence qFatal here. The result
// is a copy of the registration, though the method descriptions it points to are not copied.
RegisteredInterface intf(const char *name)
{
    const auto i = InvokeRegistry::instance().find(QLatin1String(name));
    if (!i)
        qFatal("interface %s not registered", name);
    return *i;
}

// Goes from the generated description of a type to what was registered for it, such as its
// namespace, its external name and its property declarations. The lookup takes the TypeInfo itself
// and not a name, because several classes may share one XML name.
RegisteredType registered(const TypeInfo &t)
{
    const auto r = TypeRegistry::instance().find(&t);
    if (!r)
        qFatal("type %s not registered", t.name);
    return *r;
}

// Keeps the order of the list, so comparing the result checks the order of the classes as well as
// their names.
QStringList names(const QList<const TypeInfo *> &types)
{
    QStringList out;
    for (const TypeInfo *t : types)
        out << QLatin1String(t->name);
    return out;
}

// Gives a null string for a property without a registered declaration, so a missing entry shows up
// as a failed comparison.
QString declarationOf(const RegisteredType &t, const QString &property)
{
    for (const ExternalPropName &p : t.externalProps) {
        if (p.property == property)
            return p.declaration;
    }
    return {};
}

// Parameter information as "name|declaration|flags", in registration order.
QStringList paramInfos(const RegisteredMethod &m)
{
    // "Login||4", for example, is a parameter Login with no declaration and the flags 4.
    QStringList out;
    for (const RegisteredParamInfo &p : m.paramInfos)
        out << QStringLiteral("%1|%2|%3").arg(p.name, p.declaration).arg(p.flags);
    return out;
}

// This list must name the same services as KORVA_FIXTURE_SERVICES. serviceTable() registers the
// whole generated table and expects the earlier total again, so a service left out here would make
// that total too large.
void (*const registerFixtures[])() = {
    fx::FxNamespaces::registerService, fx::FxStyles::registerService,
    fx::FxFlags::registerService,      fx::FxArrays::registerService,
    fx::FxShared::registerService,     fx::FxSharedOther::registerService,
    fx::FxContinued::registerService,
};

// Registered types and interfaces per unit (service).
QMap<QString, int> registrationsByUnit()
{
    // Types and interfaces are added up under one key. The map's ++ starts a new key at 0, and a
    // unit with no registrations has no key at all, which serviceTable() relies on when it calls
    // contains().
    QMap<QString, int> units;
    for (const RegisteredType &t : TypeRegistry::instance().types())
        ++units[QLatin1String(t.info->unit)];
    for (const RegisteredInterface &i : InvokeRegistry::instance().interfaces())
        ++units[i.unit];
    return units;
}

// The same total that the values of registrationsByUnit() add up to, taken from the registries'
// own counts.
int registrationCount()
{
    return TypeRegistry::instance().count() + InvokeRegistry::instance().count();
}

} // namespace

// Qt Test runs the slots in the order of their declaration, so the registry contents one slot
// leaves behind are what the next one finds.
class TstSoapgen : public QObject
{
    Q_OBJECT

private slots:
    // Each service is registered exactly once, which puts its counter at 1;
    // initializationCounter() and serviceTable() both start from that value.
    void initTestCase()
    {
        for (auto registerService : registerFixtures)
            registerService();
    }

    void namespaceExpressions()
    {
        // The two interfaces form their actions differently: here the namespace, a "#" and the
        // operation; for IFxRoot below, the namespace followed by the interface name, a slash and
        // the operation.
        const RegisteredInterface urn = intf("IFxUrn");
        QCOMPARE(urn.nameSpace, QStringLiteral("urn:U_FX-IFxUrn"));
        QCOMPARE(urn.soapAction(QStringLiteral("Echo")), QStringLiteral("urn:U_FX-IFxUrn#Echo"));
        QCOMPARE(urn.guid, QStringLiteral("{0A1B2C3D-0000-4000-8000-000000000001}"));
        QCOMPARE(urn.wsdlEncoding, QStringLiteral("utf-8"));

        const RegisteredInterface root = intf("IFxRoot");
        QCOMPARE(root.nameSpace, QStringLiteral("http://fixture.example/"));
        QCOMPARE(root.wsdlEncoding, QString());
        QCOMPARE(root.soapAction(QStringLiteral("Echo")),
                 QStringLiteral("http://fixture.example/IFxRoot/Echo"));

        const TypeInfo &ping = typeOf(fx::FxNamespaces::findType("Ping"));
        QCOMPARE(registered(ping).nameSpace,
                 QStringLiteral("http://fixture.example/2004/07/Dominio.Carga"));
    }

    void rpcAndDocumentStyles()
    {
        // RPC: no invoke option, no method information, directions kept.
        const RegisteredInterface rpc = intf("IFxRpc");
        QCOMPARE(rpc.invokeOption, InvokeOption::Rpc);
        QCOMPARE(rpc.methods.size(), 3);
        for (const RegisteredMethod &m : rpc.methods)
            QVERIFY(!m.hasMethodInfo && m.paramInfos.isEmpty());
        // Methods are reached by position here, so the order of the operations in the fixture
        // matters: index 0 has the three parameters, index 1 has none, and index 2 returns
        // nothing.
        const MethodInfo &trocar = *rpc.methods[0].info;
        QCOMPARE(trocar.paramCount, 3);
        QCOMPARE(trocar.params[0].direction, ParamDirection::In);
        QCOMPARE(trocar.params[1].direction, ParamDirection::InOut);
        QCOMPARE(trocar.params[1].xsd, XsdType::AnyType);
        QCOMPARE(trocar.params[2].direction, ParamDirection::Out);
        QCOMPARE(trocar.params[2].xsd, XsdType::Int);
        QCOMPARE(rpc.methods[1].info->paramCount, 0);
        QCOMPARE(rpc.methods[1].info->resultXsd, XsdType::AnyType);
        // None marks an operation without a result, as opposed to AnyType, a result whose type is
        // left open.
        QCOMPARE(rpc.methods[2].info->resultXsd, XsdType::None);

        // Document style with the data-contract services' method information.
        const RegisteredInterface doc = intf("IFxDoc");
        QCOMPARE(doc.invokeOption, InvokeOption::Document);
        const RegisteredMethod &buscar = *doc.method(QStringLiteral("Buscar"));
        QVERIFY(buscar.hasMethodInfo);
        QCOMPARE(buscar.returnDeclaration, QStringLiteral("[ReturnName=\"BuscarResult\"]"));
        QCOMPARE(buscar.returnFlags, 5);
        // Numbers and a plain boolean take the defaults; the result comes last.
        QCOMPARE(paramInfos(buscar),
                 (QStringList { "Login||4", "Filtro|[Namespace=\"urn:fx-style\"]|4",
                                "Ids|[Namespace=\"urn:fx-style\", ArrayItemName=\"int\"]|4",
                                "Estado|[Namespace=\"urn:fx-style\"]|0",
                                "BuscarResult|[Namespace=\"urn:fx-style\"]|4" }));
        const RegisteredMethod &enviar = *doc.method(QStringLiteral("Enviar"));
        QCOMPARE(paramInfos(enviar),
                 (QStringList { "Corpo|[Namespace=\"urn:fx-message\"]|0",
                                "EnviarResult|[Namespace=\"urn:fx-style\"]|4" }));
        // "-> element": the result is the element twin of the type.
        const TypeInfo &pedido = typeOf(fx::FxStyles::findType("Pedido2"));
        // The twin is a TypeInfo of its own whose base is Pedido2. Comparing addresses tells the
        // two apart, which their XML names could not.
        const TypeInfo *element = enviar.info->resultType;
        QVERIFY(element && element != &pedido && element->base == &pedido);
        QCOMPARE(registered(*element).xmlName(), QStringLiteral("Pedido"));
        // Buscar has no arrow form, so its result is the type itself and not the twin.
        QCOMPARE(buscar.info->resultType, &pedido);
        const RegisteredMethod &limpar = *doc.method(QStringLiteral("Limpar"));
        // Method information that exists but lists no parameters differs from the RPC case above,
        // where hasMethodInfo is false.
        QVERIFY(limpar.hasMethodInfo && limpar.paramInfos.isEmpty());

        // Method information written by hand.
        const RegisteredInterface custom = intf("IFxCustom");
        QCOMPARE(custom.invokeOption, InvokeOption::Document);
        QCOMPARE(custom.soapAction(QStringLiteral("execute")), QString());
        const RegisteredMethod &execute = custom.methods[0];
        QCOMPARE(execute.returnDeclaration, QStringLiteral("[ReturnName=\"return\"]"));
        QCOMPARE(execute.returnFlags, 9);
        // The flags are those written in the description, 8 here and 9 for the return value, and
        // not the 4 and 5 seen with the data-contract form.
        QCOMPARE(paramInfos(execute),
                 (QStringList { "arg0||8", "return|[ArrayItemName=\"int\"]|8" }));
    }

    // A row names a property by its position in the class, so adding one to the fixture in the
    // middle shifts the rows after it. Flags of -1 mean that the property has no flags word.
    void propertyFlags_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("xsd");
        QTest::addColumn<int>("flags");
        // The default word joins the two marks below it: o gives 1, n gives 4, and 1 + 4 is 5.
        QTest::newRow("default word") << "Marcas" << 0 << "Padrao" << int(XsdType::String) << 5;
        QTest::newRow("o") << "Marcas" << 1 << "Opcional" << int(XsdType::String) << 1;
        QTest::newRow("n") << "Marcas" << 2 << "Nulo" << int(XsdType::String) << 4;
        QTest::newRow("r: no word") << "Marcas" << 3 << "Simples" << int(XsdType::Int) << -1;
        QTest::newRow("ref") << "Marcas" << 4 << "Ref" << int(XsdType::Schema) << 128;
        QTest::newRow("flags n") << "Marcas" << 5 << "Numero" << int(XsdType::Int) << 9;
        QTest::newRow("last mark wins") << "Marcas" << 6 << "Ultima" << int(XsdType::String) << 8;
        QTest::newRow("default none") << "Plana" << 0 << "Campo" << int(XsdType::String) << -1;
        // With the default switched off, the mark starts from nothing and gives 1 by itself.
        QTest::newRow("o after none") << "Plana" << 1 << "Outro" << int(XsdType::String) << 1;
    }
    void propertyFlags()
    {
        QFETCH(QString, cls);
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, xsd);
        QFETCH(int, flags);
        const TypeInfo &t = typeOf(fx::FxFlags::findType(cls.toLatin1().constData()));
        // Checked before indexing, since the properties are a plain array with no bounds check of
        // its own.
        QCOMPARE(t.propertyCount, cls == QLatin1String("Marcas") ? 7 : 2);
        const PropertyInfo &p = t.properties[index];
        // Comparing the name first makes a shifted position fail as a wrong name and not as a
        // puzzling flags value.
        QCOMPARE(QLatin1String(p.name), name);
        QCOMPARE(int(p.xsd), xsd);
        QCOMPARE(p.flags, flags);
    }

    void arrayItemNames()
    {
        const TypeRegistry &reg = TypeRegistry::instance();
        const TypeInfo &caixa = typeOf(fx::FxArrays::findType("Caixa"));
        const TypeInfo &pacote = typeOf(fx::FxArrays::findType("Pacote"));
        // By hand only (auto-items off): Linhas keeps the runtime's default.
        QCOMPARE(registered(caixa).externalProps.size(), 2);
        QCOMPARE(declarationOf(registered(caixa), QStringLiteral("Nomes")),
                 QStringLiteral("[ArrayItemName=\"Nome\"]"));
        QCOMPARE(declarationOf(registered(caixa), QStringLiteral("Soltas")),
                 QStringLiteral("[ArrayItemName=\"linha\"]"));
        // Linhas has no declaration of its own, yet the registry still answers with the name of
        // the element type. Pacote below gets the same name as an explicit entry.
        QCOMPARE(reg.arrayItemName(&caixa, caixa.properties[0]), QStringLiteral("Linha"));
        // auto-items on: every array property registers its element type's name.
        QCOMPARE(declarationOf(registered(pacote), QStringLiteral("Linhas")),
                 QStringLiteral("[ArrayItemName=\"Linha\"]"));
        QCOMPARE(declarationOf(registered(pacote), QStringLiteral("Numeros")),
                 QStringLiteral("[ArrayItemName=\"int\"]"));
        // The array type is registered too, in a namespace of its own.
        QCOMPARE(registered(typeOf(fx::FxArrays::findType("ArrayOfstring"))).nameSpace,
                 QStringLiteral("urn:fx-arrays/serialization"));

        // On the wire: the wrapped array in the array's namespace, the
        // unbounded one as bare items, and both read back.
        RemotablePtr c = createObject(caixa);
        // Nomes is the wrapped array of two strings; the loop below fills Soltas, the unbounded
        // one, with two objects.
        c->setScalars(u"Nomes", { QStringLiteral("a"), QStringLiteral("b") });
        for (int code : { 1, 2 }) {
            RemotablePtr linha = createObject(typeOf(fx::FxArrays::findType("Linha")));
            linha->setInteger(u"Codigo", code);
            // The move hands the object over to c, so linha must not be used after this line.
            c->appendObject(u"Soltas", std::move(linha));
        }
        const QByteArray xml = toXml(*c);
        // The search text begins after any namespace prefix, so both <Nome> and <x:Nome> match.
        QVERIFY2(xml.contains("Nome>a</") && xml.contains("Nome>b</"), xml.constData());
        // Two items with an opening and a closing tag each make four.
        QCOMPARE(xml.count("linha>"), 4);
        // The items stand directly in the holder, so the name of the property must not appear as
        // an element around them.
        QVERIFY(!xml.contains("Soltas"));
        // Comparing whole objects after reading back also catches values that were written but
        // assigned to the wrong property.
        QVERIFY(fromXml(xml, caixa)->equals(*c));
    }

    void sharedNamesAndTwins()
    {
        const TypeRegistry &reg = TypeRegistry::instance();
        const QString a = QStringLiteral("urn:fx-a"), b = QStringLiteral("urn:fx-b");
        // Element classes are named first; the type class is registered
        // first and its twin derives from it, adding nothing.
        QCOMPARE(names(reg.findAllByXmlName(a, QStringLiteral("Carga"))),
                 (QStringList { "Carga3", "Carga" }));
        // All three share the XML name Carga and differ in class name. The last one belongs to
        // FxSharedOther, which registers its own Carga for this namespace, so a lookup crosses the
        // borders between services.
        QCOMPARE(names(reg.findAllByXmlName(b, QStringLiteral("Carga"))),
                 (QStringList { "Carga4", "Carga2", "Carga" }));
        const TypeInfo &twin = typeOf(fx::FxShared::findType("Carga2"));
        QCOMPARE(twin.base, fx::FxShared::findType("Carga4"));
        // The twin has no properties of its own and gets them from its base.
        QCOMPARE(twin.propertyCount, 0);
        // The class name carries a number that the XML must not show, so the external name is
        // registered. The other service's class is already called Carga and needs none.
        QCOMPARE(registered(twin).externalName, QStringLiteral("Carga"));
        // The other service numbers its own classes: plain "Carga" there.
        const TypeInfo &other = typeOf(fx::FxSharedOther::findType("Carga"));
        QCOMPARE(registered(other).nameSpace, b);
        QCOMPARE(registered(other).externalName, QString());
        QCOMPARE(QLatin1String(other.unit), QLatin1String("FxSharedOther"));
        // A bare name in a class resolves in the line's namespace.
        const TypeInfo &resumo = typeOf(fx::FxShared::findType("Resumo2"));
        QCOMPARE(resumo.properties[0].type, fx::FxShared::findType("Carga3"));
        QCOMPARE(resumo.properties[1].type, fx::FxShared::findType("Carga4"));
        // The anonymous dataset is a class of its own in each holder.
        const TypeInfo &ra = typeOf(fx::FxShared::findType("ResultadoA2"));
        const TypeInfo &rb = typeOf(fx::FxShared::findType("ResultadoB2"));
        // Different addresses mean different classes, although the next two checks find the same
        // XML name for both.
        QVERIFY(ra.properties[0].type != rb.properties[0].type);
        QCOMPARE(registered(*ra.properties[0].type).xmlName(), QStringLiteral("Conjunto"));
        QCOMPARE(registered(*rb.properties[0].type).xmlName(), QStringLiteral("Conjunto"));
    }

    void continuedLines()
    {
        // The counts and the last entry of each list show that nothing was lost or run together
        // where the description goes on to another line.
        const TypeInfo &longa = typeOf(fx::FxContinued::findType("Longa"));
        QCOMPARE(registered(longa).nameSpace, QStringLiteral("urn:fx-continued"));
        QCOMPARE(longa.propertyCount, 3);
        // The three properties carry 1, no word and 9, so a mark that slipped to its neighbour
        // would be noticed.
        QCOMPARE(longa.properties[0].flags, 1);
        QCOMPARE(longa.properties[1].flags, -1);
        QCOMPARE(QLatin1String(longa.properties[2].name), QLatin1String("Tres"));
        QCOMPARE(longa.properties[2].flags, 9);
        const TypeInfo &cor = typeOf(fx::FxContinued::findType("Cor"));
        QCOMPARE(cor.memberCount, 3);
        QCOMPARE(QLatin1String(cor.members[2]), QLatin1String("Azul"));
        const MethodInfo &gravar = *intf("IFxContinued").methods[0].info;
        QCOMPARE(gravar.paramCount, 3);
        QCOMPARE(QLatin1String(gravar.params[2].name), QLatin1String("C"));
        // The enum is used as a parameter type and the class as the result, both checked by
        // address, so the references must lead to the same descriptions that findType() returns.
        QCOMPARE(gravar.params[2].type, &cor);
        QCOMPARE(gravar.resultType, &longa);
    }

    void initializationCounter()
    {
        // Registered once by initTestCase; a second registration only counts.
        const int types = TypeRegistry::instance().count();
        fx::FxContinued::registerService();
        // The second call raised the counter from 1 to 2, and the next check shows that it added
        // no type.
        QCOMPARE(fx::FxContinued::initCount(), 2);
        QCOMPARE(TypeRegistry::instance().count(), types);
        // Lowers the counter to 1, so the interface must still be found; the next call brings it
        // to 0 and removes the registrations.
        fx::FxContinued::unregisterService();
        QVERIFY(InvokeRegistry::instance().find(QStringLiteral("IFxContinued")));
        fx::FxContinued::unregisterService();
        QCOMPARE(fx::FxContinued::initCount(), 0);
        QVERIFY(!InvokeRegistry::instance().find(QStringLiteral("IFxContinued")));
        // The two are Longa and Cor, the class and the enum of this service.
        QCOMPARE(TypeRegistry::instance().count(), types - 2);
        fx::FxContinued::unregisterService(); // one too many: nothing happens
        QCOMPARE(fx::FxContinued::initCount(), 0);
        // Puts the service back with a counter of 1. Without this, the single unregistering in
        // serviceTable() and the total it expects would no longer fit.
        fx::FxContinued::registerService();
        QCOMPARE(TypeRegistry::instance().count(), types);
    }

    // The generated table lists the services in the build's order (which is
    // not the descriptions' order), and each entry carries its own service's
    // functions: unregistered last to first, each takes away exactly its own
    // registrations; registered again, each adds only its own.
    void serviceTable()
    {
        const auto &table = korva::service_table::services;
        QStringList order;
        for (const korva::service_table::Entry &s : table)
            order << QLatin1String(s.name);
        // The names are compared as split at the commas, so the build must pass them without
        // spaces.
        QCOMPARE(order, QString::fromLatin1(KORVA_FIXTURE_SERVICES).split(u','));

        const int before = registrationCount();
        // One call per service is enough, since each counter stands at 1. If an entry carried
        // another service's function, its own unit would still be in the map and the check would
        // name it.
        for (auto it = table.rbegin(); it != table.rend(); ++it) {
            it->unregisterService();
            QVERIFY2(!registrationsByUnit().contains(QLatin1String(it->name)), it->name);
        }
        QCOMPARE(registrationCount(), 0);
        QStringList loaded;
        for (const korva::service_table::Entry &s : table) {
            // Taken before the call, so the difference afterwards is what this entry alone added.
            const int count = registrationCount();
            s.registerService();
            loaded << QLatin1String(s.name);
            const QMap<QString, int> units = registrationsByUnit();
            // A unit that is present but not yet in the loaded list must have come from the wrong
            // function.
            for (const QString &unit : units.keys())
                QVERIFY2(loaded.contains(unit), qPrintable(unit + " registered by " + s.name));
            // The increase has to equal what is now filed under this service's unit; a shortfall
            // would mean that some of it was there before the call.
            QCOMPARE(registrationCount() - count, units.value(QLatin1String(s.name)));
        }
        QCOMPARE(registrationCount(), before);
    }

    // The check and order stages on their own: the table follows the first
    // mention of each service in --services; without the option, the
    // descriptions' order.
    void loadOrder_data()
    {
        // A null list stands for a run without the option, while a given list is passed to
        // checkServices() as well.
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("descriptions' order") << QString() << QStringList { "A", "B", "C" };
        QTest::newRow("as listed") << "B,C,A" << QStringList { "B", "C", "A" };
        // The spaces are dropped, giving C, A, B, C; the second C changes nothing, because its
        // first mention has fixed its place.
        QTest::newRow("spaces, named twice") << " C, A ,B,C" << QStringList { "C", "A", "B" };
    }
    void loadOrder()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, order);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("three.contract"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("module A\nmodule B\nmodule C\n");
        // Closing flushes the text to disk, so that the reader, which opens the file by its path,
        // sees all of it.
        file.close();

        // The stages share one model: reading fills it, resolving follows, and the check and the
        // order work on the result.
        soapgen::Model model;
        soapgen::readDescription(model, path.toStdString());
        soapgen::resolve(model);
        const std::string names = list.toStdString();
        if (!list.isNull())
            soapgen::checkServices(model, names);
        QStringList got;
        for (const soapgen::Service *s : soapgen::loadOrder(model, soapgen::splitList(names)))
            got << QString::fromStdString(s->name);
        QCOMPARE(got, order);
    }

    void brokenDescriptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("message");
        const QString types = QStringLiteral("namespace n = \"urn:n\"\ngroup g\ntypes n\n");
        const QString service
            = QStringLiteral("module M\n  scope g\n"
                             "  interface I {0A1B2C3D-0000-4000-8000-000000000001}"
                             "\n    namespace n\n");
        QTest::newRow("unknown line") << types + "klass A: x int" << 4 << "unknown line";
        QTest::newRow("unknown namespace")
            << "namespace a = b + \"x\"" << 1 << "unknown namespace 'b'";
        QTest::newRow("namespace twice")
            << types + "namespace n = \"urn:m\"" << 4 << "namespace 'n' defined twice";
        QTest::newRow("type outside types") << "class A: x int" << 1 << "outside a 'types'";
        QTest::newRow("property without type")
            << types + "class A: x" << 4 << "needs a name and a type";
        QTest::newRow("property twice") << types + "class A: x int; y int;\n  x string" << 4
                                        << "property x of A declared twice";
        QTest::newRow("unknown mark") << types + "class A: x int (q)" << 4 << "unknown mark 'q'";
        QTest::newRow("flags not a number")
            << types + "class A: x int (flags 1x)" << 4 << "'1x' is not a number";
        QTest::newRow("default-flags not a number")
            << "default-flags some" << 1 << "'some' is not a number";
        QTest::newRow("unknown property type")
            << types + "\nclass A: x Nope" << 5 << "unknown type Nope";
        QTest::newRow("ambiguous type")
            << "namespace a = \"urn:a\"\nnamespace b = \"urn:b\"\ngroup g\ntypes a\nclass X: v "
               "int\n"
               "types b\nclass X: v int\nmodule M\n  scope g\n"
               "  interface I {0A1B2C3D-0000-4000-8000-000000000001}\n    namespace a\n"
               "    - Op() -> X"
            << 12 << "type X is ambiguous";
        QTest::newRow("type twice")
            << types + "class A: x int\nclass A: y int" << 5 << "type n:A declared twice";
        QTest::newRow("base not a class")
            << types + "array L of int\nclass A extends L: x int" << 5 << "base L is not a class";
        QTest::newRow("derives from itself")
            << types + "class A extends B: x int\nclass B extends A: y int" << 4
            << "class A derives from itself";
        // The colon at the end asks for more members and the text stops there. The message points
        // to the start of the enum.
        QTest::newRow("ends inside a continued line") << types + "enum E:\n"
                                                      << 4 << "ends inside a continued line";
        QTest::newRow("enum empty member") << types + "enum E: A, , B" << 4 << "empty member";
        QTest::newRow("array syntax") << types + "array L int" << 4 << "array <Name> of <type>";
        QTest::newRow("operation outside interface") << "- Op()" << 1 << "outside an interface";
        QTest::newRow("operation without parameters")
            << types + service + "    - Op" << 8 << "needs a parameter list";
        QTest::newRow("operation twice") << types + service + "    - Op()\n    - Op(a int)" << 9
                                         << "operation Op declared twice";
        QTest::newRow("unknown parameter type")
            << types + service + "    - Op(a Nope)" << 8 << "unknown type Nope";
        QTest::newRow("unknown parameter mark")
            << types + service + "    - Op(a int (x))" << 8 << "unknown parameter mark 'x'";
        QTest::newRow("continued parameters")
            << types + service + "    - Op(a int,\n        b Nope)" << 8 << "unknown type Nope";
        QTest::newRow("bad guid") << "module M\n  interface I {not-a-guid}" << 2
                                  << "not an interface identifier";
        // The identifiers differ, so the clash is in the name alone.
        QTest::newRow("interface twice")
            << "module M\n  interface I {0A1B2C3D-0000-4000-8000-000000000001}\n"
               "  interface I {0A1B2C3D-0000-4000-8000-000000000002}"
            << 3 << "interface I declared twice";
        QTest::newRow("style") << types + service + "    style documnet" << 8
                               << "style document|rpc";
        QTest::newRow("methodinfo")
            << types + service + "    methodinfo all" << 8 << "methodinfo none|wcf|custom";
        QTest::newRow("returninfo flags") << types + service
                + "    - Op()\n"
                  "      returninfo '[x]' nine"
                                          << 9 << "'nine' is not a number";
        QTest::newRow("returninfo outside operation")
            << types + service + "    returninfo '' 1" << 8 << "outside an operation";
        QTest::newRow("module twice") << "module M\nmodule M" << 2 << "module M defined twice";
        // The program is run with the service list M, so a module of another name is refused
        // although its syntax is right.
        QTest::newRow("service not built") << "module Other" << 1 << "not among --services";
    }
    void brokenDescriptions()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("broken.contract"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();

        QProcess gen;
        gen.start(QStringLiteral(KORVA_SOAPGEN),
                  { QStringLiteral("--out"), dir.path(), QStringLiteral("--services"),
                    QStringLiteral("M"), path });
        // Also false when the program could not be started, so a wrong KORVA_SOAPGEN path fails
        // here.
        QVERIFY(gen.waitForFinished(30000));
        const QString err = QString::fromUtf8(gen.readAllStandardError());
        // Comes before the exit code, which has no meaning after a crash.
        QCOMPARE(gen.exitStatus(), QProcess::NormalExit);
        QCOMPARE(gen.exitCode(), 1);
        // Gives the form "path:4: ", so both the file and the line must be right, and not just the
        // wording.
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(line);
        QVERIFY2(err.contains(where), qPrintable(err));
        QVERIFY2(err.contains(message), qPrintable(err));
        // The output directory is the one that holds the description, so a generated source would
        // be found beside it.
        QVERIFY2(QDir(dir.path()).entryList({ QStringLiteral("*.gen.cpp") }).isEmpty(),
                 "nothing is written for a broken description");
    }

    void usageAndFiles()
    {
        QTemporaryDir dir;
        QProcess gen;
        gen.start(QStringLiteral(KORVA_SOAPGEN), { QStringLiteral("--out"), dir.path() });
        QVERIFY(gen.waitForFinished(30000));
        // Wrong usage, here a call without a description, exits with 2; a description that cannot
        // be read or accepted exits with 1.
        QCOMPARE(gen.exitCode(), 2);
        QVERIFY(gen.readAllStandardError().contains("usage: soapgen"));

        const QString missing = dir.filePath(QStringLiteral("missing.contract"));
        // The same QProcess can be started again, because the previous run has finished.
        gen.start(QStringLiteral(KORVA_SOAPGEN), { QStringLiteral("--out"), dir.path(), missing });
        QVERIFY(gen.waitForFinished(30000));
        QCOMPARE(gen.exitCode(), 1);
        QVERIFY(QString::fromUtf8(gen.readAllStandardError()).contains(missing));

        // A service the build expects but no description defines.
        const QString empty = dir.filePath(QStringLiteral("empty.contract"));
        QFile file(empty);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A comment line alone is a valid description, so the refusal comes from the service list
        // and not from the reader.
        file.write("# nothing\n");
        file.close();
        gen.start(QStringLiteral(KORVA_SOAPGEN),
                  { QStringLiteral("--out"), dir.path(), QStringLiteral("--services"),
                    QStringLiteral("M"), empty });
        QVERIFY(gen.waitForFinished(30000));
        QCOMPARE(gen.exitCode(), 1);
        QVERIFY(gen.readAllStandardError().contains("no description defines service M"));
    }
};

// Builds a main() with a QCoreApplication, so the tests need no display. The .moc file has to be
// included because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstSoapgen)
#include "tst_soapgen.moc"
