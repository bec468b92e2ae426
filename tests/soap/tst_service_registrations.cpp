// What the services register at load: interfaces in order with their
// namespaces, actions, styles and encodings; operations with method and
// parameter information; exactly the types each service's operations reach.

#include "XmlChildren.h"

#include "ServiceDeclarations.h"
#include "services/Services.h"

#include "soap/InvokeRegistry.h"
#include "soap/SoapError.h"
#include "soap/SoapXml.h"
#include "soap/TypeRegistry.h"

#include <QTest>
#include <QXmlStreamReader>

using namespace korva::soap;
namespace services = korva::services;

namespace {

// Checks the process-wide InvokeRegistry and TypeRegistry against literal expectations after
// initTestCase has run the service registration once. Table-driven tests compare one interface,
// module, property or parameter per row. Other tests create objects from the registered type
// information, write them with toXml and read them back with fromXml, so the metadata is proved by
// the XML it produces. The test functions share both registries and the registration count, and
// initializationCounters, which unregisters everything and registers again, relies on exactly one
// registration before it and therefore stands last.
const QString tracking = QStringLiteral("http://ws.sivira.example/sivirafull/Service.asmx");
const QString tempuri = QStringLiteral("http://tempuri.org/");
// Only a prefix: the tests append the rest, so dc + "RUV.WebService" gives the full namespace of
// the wrapper types.
const QString dc = QStringLiteral("http://schemas.datacontract.org/2004/07/");

// Tallies for one unit. The first four members count registered types by kind, while itemNames
// adds up the entries in their externalProps, so one type can add several to it or none.
struct Counts
{
    int classes = 0, arrays = 0, enums = 0, aliases = 0, itemNames = 0;
};

// Walks the whole type registry and keeps the entries whose unit matches exactly. A unit that
// registers no types comes back with zeros throughout, which is what the rows for interfaces
// without types of their own expect.
Counts countsOf(const QString &unit)
{
    Counts c;
    for (const RegisteredType &t : TypeRegistry::instance().types()) {
        if (QLatin1String(t.info->unit) != unit)
            continue;
        switch (t.kind) {
        case TypeKind::Class:
            ++c.classes;
            break;
        case TypeKind::Array:
            ++c.arrays;
            break;
        case TypeKind::Enumeration:
            ++c.enums;
            break;
        case TypeKind::Alias:
            ++c.aliases;
            break;
        }
        // Added outside the switch, so the sum covers the externalProps of each type in the unit
        // whatever its kind.
        c.itemNames += int(t.externalProps.size());
    }
    return c;
}

// Turns a lookup result into a reference. A null pointer becomes a SoapError that leaves the test
// function, so the lines after a failed lookup don't dereference null.
const TypeInfo &type(const TypeInfo *t)
{
    if (!t)
        throw SoapError(QStringLiteral("no such type"));
    return *t;
}

using korva::test::childNames;

// Searches the properties that cls itself declares and doesn't follow base, so an inherited
// property gives null, and so does any name asked of an element twin, which declares none. The
// match is exact in case. The result points into the type's own property table and belongs to it.
const PropertyInfo *prop(const TypeInfo &cls, const char *name)
{
    for (int i = 0; i < cls.propertyCount; ++i) {
        if (qstrcmp(cls.properties[i].name, name) == 0)
            return &cls.properties[i];
    }
    return nullptr;
}

// Whether the document element's child `name` is written as nil.
bool isNilChild(const QByteArray &xml, const QString &name)
{
    // The reader also reports atEnd after a parse error, so malformed input ends the loop below
    // instead of hanging it.
    QXmlStreamReader r(xml);
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        // The increment runs only for start elements because of the short circuit. The document
        // element brings depth to 1 and its children to 2, so an element of the same name nested
        // deeper isn't mistaken for the child. The first match decides the answer, and only the
        // literal "true" counts as nil.
        if (r.isStartElement() && ++depth == 2 && r.name() == name)
            return r.attributes().value(QLatin1String(XsiNamespace), QLatin1String("nil"))
                == QLatin1String("true");
        // Undoes the increment when an element closes, so the next sibling is again seen at depth
        // 2. An empty element also yields an end event and stays balanced.
        if (r.isEndElement())
            --depth;
    }
    // Also the answer when the child isn't there at all, so callers that need it present use the
    // true result.
    return false;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data isn't a
// test itself: it fills the table for the slot of the same name, which then runs once per row.
class TstServiceRegistrations : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots. It brings the registration count to 1, the
    // starting point that the counter test at the end depends on.
    void initTestCase() { korva_register_services(); }

    // Compares the complete list, so an interface that is missing, added, repeated or moved fails,
    // not just a wrong name.
    void interfacesInLoadOrder()
    {
        QStringList names;
        for (const RegisteredInterface &i : InvokeRegistry::instance().interfaces())
            names << i.name;
        QCOMPARE(names,
                 (QStringList { "SiviraFullWebServiceSoap", "SiviraFullWebServiceHttpGet",
                                "SiviraFullWebServiceHttpPost", "LeitorCarnesWS", "IXVQCep",
                                "ICargas", "INFe", "ICTe", "IMDFe", "InvoiceCareServicesSoap",
                                "IXVQ", "VisiLog_Rotas_PRO_WSSoap", "ISMP", "WSTransacional",
                                "ATMWebSvrPortType" }));
        int operations = 0;
        for (const RegisteredInterface &i : InvokeRegistry::instance().interfaces())
            operations += int(i.methods.size());
        // The sum of the operations column in the next table: 27 + 11 + 11 + 1 + 9 + 101 + 34 + 42
        // + 11 + 2 + 9 + 3 + 12 + 1 + 7 = 281. A change to one interface's operations means
        // changing both places.
        QCOMPARE(operations, 281);
    }

    // One row for each of the fifteen interfaces. The values streamed into a row must match the
    // column types in number and order; Qt Test converts the plain string literals to QString for
    // the text columns.
    void interfaceSettings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("ns");
        QTest::addColumn<QString>("action"); // for operation "Op"
        QTest::addColumn<bool>("document");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("operations");
        QTest::newRow("tracking soap") << "SiviraFullWebServiceSoap"
                                       << "WSIntegracaoRavex"
                                       << "{E24CA0A5-92F0-51BF-1AA6-0E95E3A55D99}" << tracking
                                       << tracking + "/Op" << true << "utf-8" << 27;
        // The two HTTP bindings share the unit and namespace of the SOAP one but have no action,
        // aren't document style and offer 11 operations instead of 27.
        QTest::newRow("tracking get")
            << "SiviraFullWebServiceHttpGet"
            << "WSIntegracaoRavex"
            << "{B967EE7D-5068-8102-A688-E873E4CF59D9}" << tracking << "" << false << "utf-8" << 11;
        QTest::newRow("tracking post")
            << "SiviraFullWebServiceHttpPost"
            << "WSIntegracaoRavex"
            << "{6C49A10C-1583-6431-6EDC-3E776CC236E0}" << tracking << "" << false << "utf-8" << 11;
        // Document style doesn't imply an action: this one is empty. The encoding is compared with
        // its case, so "UTF-8" here and "utf-8" elsewhere aren't interchangeable.
        QTest::newRow("traceability") << "LeitorCarnesWS"
                                      << "WSIntegracaoSafeTrace"
                                      << "{A48CE8A4-A109-2C0F-7C19-6F8A7CD753CD}"
                                      << "http://leitorcarnes.example/"
                                      << "" << true << "UTF-8" << 1;
        // The urn interfaces join namespace and operation with '#', and they are the ones with an
        // action that aren't document style.
        QTest::newRow("cep") << "IXVQCep"
                             << "WS_CEP"
                             << "{FBC15975-7967-BAC4-3087-4AD43087F34B}"
                             << "urn:U_XVQ-IXVQCep"
                             << "urn:U_XVQ-IXVQCep#Op" << false << "utf-8" << 9;
        QTest::newRow("cargo") << "ICargas"
                               << "WSCargas"
                               << "{84AE44A1-D31A-3469-0250-07F89224BC94}" << tempuri
                               << tempuri + "ICargas/Op" << true << "utf-8" << 101;
        QTest::newRow("nfe") << "INFe"
                             << "WSNFe"
                             << "{962A44B6-80C1-3A54-84D7-09A893F36BCC}" << tempuri
                             << tempuri + "INFe/Op" << true << "utf-8" << 34;
        QTest::newRow("cte") << "ICTe"
                             << "WSCTe"
                             << "{34419398-8DEB-8BCA-3692-08ABF2F5E622}" << tempuri
                             << tempuri + "ICTe/Op" << true << "utf-8" << 42;
        QTest::newRow("mdfe") << "IMDFe"
                              << "WSMDFe"
                              << "{5C66A51F-2581-396D-29FE-2EF0CA825275}" << tempuri
                              << tempuri + "IMDFe/Op" << true << "utf-8" << 11;
        QTest::newRow("invoicecare") << "InvoiceCareServicesSoap"
                                     << "InvoiceCareServices1"
                                     << "{FD8528D2-28B5-6B58-DB7B-2B480F856475}" << tempuri
                                     << tempuri + "Op" << true << "utf-8" << 2;
        QTest::newRow("mde") << "IXVQ"
                             << "WS_MDE"
                             << "{6607CE3B-B9F4-6F4A-23F9-A2B5F01AC181}"
                             << "urn:U_XVQ-IXVQ"
                             << "urn:U_XVQ-IXVQ#Op" << false << "utf-8" << 9;
        QTest::newRow("routes") << "VisiLog_Rotas_PRO_WSSoap"
                                << "U_RoterizacaoVisilogWS"
                                << "{9077118E-58D1-808B-0617-66BCB229FBDB}" << tempuri
                                << tempuri + "Op" << true << "utf-8" << 3;
        QTest::newRow("smp") << "ISMP"
                             << "ApisulLog"
                             << "{5B2B023F-CFF0-626F-907F-6461A5C8AB92}" << tempuri
                             << tempuri + "ISMP/Op" << true << "utf-8" << 12;
        // Neither an action nor an encoding is registered, and both come back as empty strings
        // rather than as some default.
        QTest::newRow("freight card") << "WSTransacional"
                                      << "WS_PamCard"
                                      << "{A6A849BF-5D18-B19D-674A-39B261FB9539}"
                                      << "http://transacional.cartaofrete.example"
                                      << "" << true << "" << 1;
        QTest::newRow("insurance") << "ATMWebSvrPortType"
                                   << "U_AverbacaoSeguroATM"
                                   << "{7B838219-78E4-EEC2-9CDB-E58C0CBE8435}"
                                   << "urn:ATMWebSvr"
                                   << "urn:ATMWebSvr#Op" << false << "ISO-8859-1" << 7;
    }
    void interfaceSettings()
    {
        QFETCH(QString, name);
        // Checked before use, so a name that isn't registered fails its own row instead of being
        // dereferenced.
        const auto i = InvokeRegistry::instance().find(name);
        QVERIFY(i);
        QTEST(i->unit, "unit");
        QTEST(i->guid, "guid");
        QTEST(i->nameSpace, "ns");
        // "Op" is a sample name, so the result shows how the interface builds an action from
        // namespace, separator and operation, independent of its real operations.
        QTEST(i->soapAction(QStringLiteral("Op")), "action");
        // Reduces the option to a yes or no, so a false row only says that the option is something
        // other than Document.
        QTEST(i->invokeOption == InvokeOption::Document, "document");
        QTEST(i->wsdlEncoding, "encoding");
        QTEST(int(i->methods.size()), "operations");
        // No column for these two: they must be empty for all the interfaces in the table.
        QVERIFY(i->documentation.isEmpty());
        QVERIFY(i->externalName.isEmpty());
    }

    // Thirteen units for fifteen interfaces, because the three tracking bindings live in one unit.
    // The class numbers include the element twins: ApisulLog has 44 classes and 44 twins, hence
    // 88.
    void typesPerModule_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("arrays");
        QTest::addColumn<int>("enums");
        QTest::addColumn<int>("aliases");
        QTest::addColumn<int>("itemNames");
        QTest::newRow("WSIntegracaoRavex") << "WSIntegracaoRavex" << 35 << 16 << 0 << 0 << 6;
        QTest::newRow("WSIntegracaoSafeTrace") << "WSIntegracaoSafeTrace" << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("WS_CEP") << "WS_CEP" << 1 << 1 << 0 << 0 << 0;
        QTest::newRow("WSCargas") << "WSCargas" << 468 << 89 << 91 << 0 << 117;
        QTest::newRow("WSNFe") << "WSNFe" << 174 << 30 << 50 << 0 << 32;
        QTest::newRow("WSCTe") << "WSCTe" << 238 << 49 << 62 << 0 << 53;
        QTest::newRow("WSMDFe") << "WSMDFe" << 94 << 17 << 32 << 0 << 21;
        // The only unit in the table with aliases, and it has nothing else.
        QTest::newRow("InvoiceCareServices1") << "InvoiceCareServices1" << 0 << 0 << 0 << 2 << 0;
        QTest::newRow("WS_MDE") << "WS_MDE" << 1 << 1 << 0 << 0 << 0;
        // A unit can register an interface with operations, three here, and still add no types.
        QTest::newRow("U_RoterizacaoVisilogWS")
            << "U_RoterizacaoVisilogWS" << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("ApisulLog") << "ApisulLog" << 88 << 19 << 0 << 0 << 29;
        QTest::newRow("WS_PamCard") << "WS_PamCard" << 2 << 1 << 0 << 0 << 1;
        QTest::newRow("U_AverbacaoSeguroATM") << "U_AverbacaoSeguroATM" << 0 << 0 << 0 << 0 << 0;
    }
    // QTEST leaves the function at the first mismatch, so a failing row reports one wrong count
    // even if the later ones differ too.
    void typesPerModule()
    {
        QFETCH(QString, unit);
        const Counts c = countsOf(unit);
        QTEST(c.classes, "classes");
        QTEST(c.arrays, "arrays");
        QTEST(c.enums, "enums");
        QTEST(c.aliases, "aliases");
        QTEST(c.itemNames, "itemNames");
    }

    // Separates cases that look alike: an operation with no parameters, one with no result, and
    // one whose result has no more specific type than AnyType.
    void operationsWithoutParametersOrResult()
    {
        for (const char *name : { "IXVQ", "IXVQCep" }) {
            const auto i = InvokeRegistry::instance().find(QLatin1String(name));
            const RegisteredMethod *none = i->method(QStringLiteral("AS_GetProviderNames"));
            QCOMPARE(none->info->paramCount, 0);
            // AnyType says that there is a result. An operation that returns nothing has
            // XsdType::None, as AS_Execute shows on the next line.
            QCOMPARE(none->info->resultXsd, XsdType::AnyType);
            QCOMPARE(i->method(QStringLiteral("AS_Execute"))->info->resultXsd, XsdType::None);
            // In/out and out parameters keep their direction.
            const MethodInfo *apply = i->method(QStringLiteral("AS_ApplyUpdates"))->info;
            // The params table counts from zero, so these are the fourth and fifth parameters.
            QCOMPARE(apply->params[3].direction, ParamDirection::InOut);
            QCOMPARE(apply->params[4].direction, ParamDirection::Out);
            QVERIFY(!none->hasMethodInfo);
        }
        // GravarLog has no result in any of the three tracking bindings, so the HTTP variants must
        // agree with the SOAP one.
        for (const char *name : { "SiviraFullWebServiceSoap", "SiviraFullWebServiceHttpGet",
                                  "SiviraFullWebServiceHttpPost" }) {
            const auto i = InvokeRegistry::instance().find(QLatin1String(name));
            QCOMPARE(i->method(QStringLiteral("GravarLog"))->info->resultXsd, XsdType::None);
        }
        const auto smp = InvokeRegistry::instance().find(QStringLiteral("ISMP"));
        const RegisteredMethod *list = smp->method(QStringLiteral("BuscaListaSMP"));
        QVERIFY(list->hasMethodInfo); // only an int parameter, so only the result's information
        // paramInfos holds only the parameters that need extra information, so its size isn't the
        // parameter count.
        QCOMPARE(list->paramInfos.size(), 1);
        QCOMPARE(list->paramInfos[0].name, QStringLiteral("BuscaListaSMPResult"));
    }

    // Contrasts the HTTP bindings, where the parameters are plain strings, with the SOAP binding,
    // which keeps real types for them.
    void httpBindingsTakeStrings()
    {
        const auto soap
            = InvokeRegistry::instance().find(QStringLiteral("SiviraFullWebServiceSoap"));
        for (const char *name : { "SiviraFullWebServiceHttpGet", "SiviraFullWebServiceHttpPost" }) {
            const auto http = InvokeRegistry::instance().find(QLatin1String(name));
            for (const RegisteredMethod &m : http->methods) {
                // An operation without parameters skips this loop and is still checked for having
                // no method information.
                for (int p = 0; p < m.info->paramCount; ++p)
                    QCOMPARE(m.info->params[p].xsd, XsdType::String);
                QVERIFY(!m.hasMethodInfo);
            }
            // Results are the element twins: same XML name as the SOAP binding's class.
            const MethodInfo *viaHttp = http->method(QStringLiteral("Autenticar"))->info;
            const MethodInfo *viaSoap = soap->method(QStringLiteral("Autenticar"))->info;
            // Compares addresses, that is, the identity of the type descriptions. The HTTP result
            // is a separate type that derives from the SOAP result, and xmlName still gives both
            // the same element name.
            QVERIFY(viaHttp->resultType != viaSoap->resultType);
            QCOMPARE(viaHttp->resultType->base, viaSoap->resultType);
            QCOMPARE(TypeRegistry::instance().xmlName(viaHttp->resultType),
                     QStringLiteral("Retorno"));
        }
        // The SOAP side of the contrast: the fourth and fifth parameters are an int and a dateTime
        // here, not strings.
        const MethodInfo *reservas
            = soap->method(QStringLiteral("sgrRetornaReservasCliente"))->info;
        QCOMPARE(reservas->params[3].xsd, XsdType::Int);
        QCOMPARE(reservas->params[4].xsd, XsdType::DateTime);
    }

    // Covers XML names that occur twice in the tracking namespace, then follows one such case, the
    // two dataset classes, through writing and reading.
    void trackingTwinsAndRepeats()
    {
        const TypeRegistry &reg = TypeRegistry::instance();
        for (const char *name :
             { "Retorno", "StatusVeiculo", "sgrCancelaProgramacaoResult",
               "sgrRetornaReservasClienteResult", "ArrayOfAnomalia", "ArrayOfNotaEntregue",
               "ArrayOfRetornoDevolucao", "ReturnDataset" }) {
            // The lookup returns all types under the name, and exactly two are expected. Viagem,
            // checked after the loop, has just one, so a name isn't doubled as a matter of course.
            QCOMPARE(reg.findAllByXmlName(tracking, QLatin1String(name)).size(), 2);
        }
        QCOMPARE(reg.findAllByXmlName(tracking, QStringLiteral("Viagem")).size(), 1);
        // The two schedule results each hold their own dataset class.
        const TypeInfo &add
            = type(services::WSIntegracaoRavex::findType("sgrAdicionarProgramacaoResult"));
        const TypeInfo &edit
            = type(services::WSIntegracaoRavex::findType("sgrEditarProgramacaoResult"));
        // Both properties have the same name, but each must point to its own class. If
        // registration merged them, the addresses would be equal.
        QVERIFY(prop(add, "ReturnDataset")->type != prop(edit, "ReturnDataset")->type);
        QCOMPARE(prop(*prop(add, "ReturnDataset")->type, "schema")->flags, Flags::Reference);

        // The dataset's inline schema is carried through as a held document.
        RemotablePtr result = createObject(add);
        // The class comes from the property of the outer type and not from a lookup by name,
        // because the name ReturnDataset fits two types.
        RemotablePtr dataset = createObject(*prop(add, "ReturnDataset")->type);
        auto schema = std::make_shared<XmlFragment>();
        schema->xml = QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                     "id=\"NewDataSet\"><xs:element name=\"Table1\"/></xs:schema>");
        dataset->setSchema(u"schema", schema);
        // Ownership of the dataset passes to the result here, so its schema has to be set before
        // this line; afterwards the local pointer is empty.
        result->setObject(u"ReturnDataset", std::move(dataset));
        const QByteArray xml = toXml(*result);
        // The object returned by fromXml is a temporary that dies at the end of this statement, so
        // back has to hold the fragment on its own for the checks that follow.
        const XmlFragmentPtr back = fromXml(xml, add)->object(u"ReturnDataset")->schema(u"schema");
        QVERIFY(back);
        // Looks for two telling pieces instead of comparing the whole text, which leaves room for
        // differences in how the fragment is written out again.
        QVERIFY(back->xml.contains(QLatin1String("id=\"NewDataSet\"")));
        QVERIFY(back->xml.contains(QLatin1String("name=\"Table1\"")));
    }

    // Pins property names exactly as registered, odd spellings included, because they are the
    // element names on the wire. A flags value of -1 is compared with the stored value here; it
    // doesn't mean a missing entry as it does in the freight parameter table.
    void trackingNamesAndTypesAsListed_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("property");
        // The enumerator is stored as an int, so the rows and the final comparison both cast it. A
        // column and its values must have the same type.
        QTest::addColumn<int>("xsd");
        QTest::addColumn<int>("flags");
        QTest::newRow("Orderm") << "CoordenadaRoteiro"
                                << "Orderm" << int(XsdType::Int) << -1;
        QTest::newRow("CubagemDevolida") << "ItemDevolucao"
                                         << "CubagemDevolida" << int(XsdType::Decimal) << 4;
        // Four classes have a property Sequencia, typed unsignedByte, short, short and int. The
        // type must be looked up per class and can't be derived from the property name.
        QTest::newRow("Item.Sequencia") << "Item"
                                        << "Sequencia" << int(XsdType::UnsignedByte) << -1;
        QTest::newRow("Entrega.Sequencia") << "Entrega"
                                           << "Sequencia" << int(XsdType::Short) << -1;
        QTest::newRow("NotaFiscal.Sequencia") << "NotaFiscal"
                                              << "Sequencia" << int(XsdType::Short) << -1;
        QTest::newRow("EntregaPlanejada.Sequencia") << "EntregaPlanejada"
                                                    << "Sequencia" << int(XsdType::Int) << -1;
        QTest::newRow("programacao") << "programacao"
                                     << "dtPrevIniCarreg" << int(XsdType::DateTime) << -1;
        QTest::newRow("optional string") << "Viagem"
                                         << "Identificador" << int(XsdType::String) << 1;
        QTest::newRow("nillable int") << "Viagem"
                                      << "IdCliente" << int(XsdType::Int) << 4;
    }
    void trackingNamesAndTypesAsListed()
    {
        QFETCH(QString, cls);
        QFETCH(QString, property);
        const TypeInfo *t = nullptr;
        // A class and its twin share the XML name, and the twin declares no properties. Taking the
        // candidate that has some picks the real class, whichever comes first in the list.
        for (const TypeInfo *candidate : TypeRegistry::instance().findAllByXmlName(tracking, cls)) {
            if (candidate->propertyCount)
                t = candidate;
        }
        QVERIFY(t);
        // The Latin-1 copy lives until the end of this statement. That is long enough, since the
        // returned pointer refers to the type's table and not to this text.
        const PropertyInfo *p = prop(*t, property.toLatin1().constData());
        QVERIFY(p);
        QTEST(int(p->xsd), "xsd");
        QTEST(p->flags, "flags");
        // The regular spellings must be absent from each class in the table, so correcting a name
        // in the declarations fails here.
        QVERIFY(!prop(*t, "Ordem") && !prop(*t, "CubagemDevolvida"));
    }

    // Shows both sources of an array's item name: one registered for the class and property, and
    // the default used when nothing is registered.
    void trackingItemNames()
    {
        const TypeInfo &anomalia = type(services::WSIntegracaoRavex::findType("Anomalia"));
        const TypeInfo &viagem = type(services::WSIntegracaoRavex::findType("Viagem"));
        const TypeRegistry &reg = TypeRegistry::instance();
        QCOMPARE(reg.arrayItemName(&anomalia, *prop(anomalia, "ItensDevolvidos")),
                 QStringLiteral("ItemAnomalia"));
        QVERIFY(reg.find(&viagem)->externalProps.isEmpty()); // default item name
        // With no entry for Viagem, the name falls back to Entrega.
        QCOMPARE(reg.arrayItemName(&viagem, *prop(viagem, "Entregas")), QStringLiteral("Entrega"));
    }

    // Checks the extra method information of two interfaces in detail, ISMP and WSTransacional,
    // and then that it is absent wherever it isn't expected.
    void dataContractMethodInfo()
    {
        const auto smp = InvokeRegistry::instance().find(QStringLiteral("ISMP"));
        for (const RegisteredMethod &m : smp->methods) {
            QVERIFY(m.hasMethodInfo);
            // For InsereSMP this gives [ReturnName="InsereSMPResult"]. The rule holds for the
            // whole interface, so a new operation is covered without a new line.
            QCOMPARE(m.returnDeclaration, QStringLiteral("[ReturnName=\"%1Result\"]").arg(m.name));
            QCOMPARE(m.returnFlags, 5);
            QVERIFY(m.externalName.isEmpty());
        }
        const RegisteredMethod *insere = smp->method(QStringLiteral("InsereSMP"));
        QCOMPARE(insere->paramInfos.size(), 2); // token (int) takes the defaults
        // Positions in paramInfos count only the recorded entries. The result is at index 1 here
        // although token is a parameter too, so entries are matched by name, not by their place in
        // params.
        QCOMPARE(insere->paramInfos[0].name, QStringLiteral("smp"));
        QCOMPARE(insere->paramInfos[0].declaration,
                 "[Namespace=\"" + dc + "ApisulLog.Integracao.Modelo\"]");
        QCOMPARE(insere->paramInfos[0].flags, 4);
        QCOMPARE(insere->paramInfos[1].name, QStringLiteral("InsereSMPResult"));
        QCOMPARE(insere->paramInfos[1].declaration,
                 "[Namespace=\"" + dc + "ApisulLog.Integracao.Modelo.Retorno\"]");
        QCOMPARE(insere->paramInfos[1].flags, 4);

        const RegisteredMethod *ponto = smp->method(QStringLiteral("InserePontoSMP"));
        QCOMPARE(ponto->paramInfos.size(), 2); // idSMP (long) after the list takes the defaults
        QCOMPARE(
            ponto->paramInfos[0].declaration,
            "[Namespace=\"" + dc
                + "ApisulLog.Integracao.Modelo\", ArrayItemName=\"SMPPontoModeloIntegracao\"]");
        // info->params does list each parameter, so idSMP is found at index 2 there while it has
        // no entry in paramInfos.
        QCOMPARE(ponto->info->params[2].xsd, XsdType::Long);

        // This interface follows other conventions: the return name is the fixed text "return",
        // not one built from the operation, and the flags are 9 and 8 instead of 5 and 4.
        const auto card = InvokeRegistry::instance().find(QStringLiteral("WSTransacional"));
        const RegisteredMethod *execute = card->method(QStringLiteral("execute"));
        QCOMPARE(execute->returnDeclaration, QStringLiteral("[ReturnName=\"return\"]"));
        QCOMPARE(execute->returnFlags, 9);
        QCOMPARE(execute->paramInfos.size(), 2);
        QCOMPARE(execute->paramInfos[0].name, QStringLiteral("arg0"));
        // An entry can exist for its flags alone. The declaration is empty, yet arg0 is recorded
        // because 8 isn't the default.
        QVERIFY(execute->paramInfos[0].declaration.isEmpty());
        QCOMPARE(execute->paramInfos[0].flags, 8);
        QCOMPARE(execute->paramInfos[1].name, QStringLiteral("return"));
        // The item name is attached to the return value; it matches the repeated fields elements
        // of this module's requestTO.
        QCOMPARE(execute->paramInfos[1].declaration, QStringLiteral("[ArrayItemName=\"fields\"]"));
        QCOMPARE(execute->paramInfos[1].flags, 8);

        // No other interface registers method information.
        const QStringList withInfo { "ICargas", "INFe", "ICTe", "IMDFe", "ISMP", "WSTransacional" };
        // Goes over the other nine interfaces. Both the flag and the list are checked, so a
        // leftover entry without the flag fails as well, with the operation's name in the message.
        for (const RegisteredInterface &i : InvokeRegistry::instance().interfaces()) {
            if (withInfo.contains(i.name))
                continue;
            for (const RegisteredMethod &m : i.methods)
                QVERIFY2(!m.hasMethodInfo && m.paramInfos.isEmpty(), qPrintable(m.name));
        }
    }

    // Relies on the order of the registry: each class is directly followed by its twin, so
    // neighbours are compared by index.
    void elementTwinsFollowTheirTypes()
    {
        // Every ApisulLog class has a twin registered right after it, under the same name.
        const QList<RegisteredType> types = TypeRegistry::instance().types();
        int classes = 0;
        for (int k = 0; k < types.size(); ++k) {
            const RegisteredType &t = types[k];
            if (QLatin1String(t.info->unit) != QLatin1String("ApisulLog")
                || t.kind != TypeKind::Class)
                continue;
            // Having no properties isn't enough to be a twin, because a class may add nothing to
            // its base or be empty by itself. Only when the entry just before is its own base is
            // it the twin. The entry at k - 1 is read solely for ApisulLog classes without
            // properties.
            if (t.info->propertyCount == 0 && types[k - 1].info == t.info->base)
                continue; // the twin itself
            ++classes;
            const RegisteredType &twin = types[k + 1];
            // The twin must agree with the class in XML name and namespace and differ in internal
            // name, which is what tells the two apart when looking up by findType.
            QCOMPARE(twin.info->base, t.info);
            QCOMPARE(twin.xmlName(), t.xmlName());
            QCOMPARE(twin.nameSpace, t.nameSpace);
            QVERIFY(twin.internalName != t.internalName);
        }
        // Counts the classes without their twins. It also guards the loop itself: if the unit
        // filter matched nothing, the checks above would pass unnoticed, but this one would fail.
        QCOMPARE(classes, 44);
    }

    // Writing must follow the declared order, inherited elements first and then the class's own,
    // whatever order the values were set in.
    void derivedResultWritesBaseFirst()
    {
        const TypeInfo &cls = type(TypeRegistry::instance().findByXmlName(
            dc + "ApisulLog.Integracao.Modelo.Retorno", QStringLiteral("RetornoInsereSMP")));
        RemotablePtr r = createObject(cls);
        // The values are set in a different order from the one expected in the output, so an
        // implementation that wrote them as assigned would fail.
        r->setInteger(u"NumeroSMP", 7);
        r->setInteger(u"IdSMP", 8);
        r->setInteger(u"AnoSMP", 2024);
        r->setBoolean(u"TransacaoOk", true);
        // An explicit null is different from a property left alone: it produces an element marked
        // nil, which isNilChild confirms below.
        r->setNull(u"MensagensSucesso");
        r->setNull(u"MensagensAviso");
        r->setNull(u"MensagensErro");
        const QByteArray xml = toXml(*r);
        QCOMPARE(childNames(xml),
                 (QStringList { "MensagensErro", "TransacaoOk", "MensagensAviso",
                                "MensagensSucesso", "AnoSMP", "IdSMP", "NumeroSMP" }));
        // Base elements in the base's namespace, nil where nillable.
        QVERIFY(xml.contains("ApisulLog.Modelo.Retorno"));
        QVERIFY(isNilChild(xml, QStringLiteral("MensagensErro")));
        QVERIFY(fromXml(xml, cls)->equals(*r));

        // A result that adds nothing writes exactly its base's elements.
        const TypeInfo &ponto = type(TypeRegistry::instance().findByXmlName(
            dc + "ApisulLog.Integracao.Modelo.Retorno", QStringLiteral("RetornoInserePontoSMP")));
        RemotablePtr p = createObject(ponto);
        // Fills the inherited members with a boolean and three empty lists. The comparison goes
        // through QStringView because comparing the raw pointers would test addresses and not
        // text.
        for (const char16_t *name :
             { u"MensagensErro", u"TransacaoOk", u"MensagensAviso", u"MensagensSucesso" }) {
            if (QStringView(name) == u"TransacaoOk")
                p->setBoolean(name, false);
            else
                p->setObjects(name, {});
        }
        // The empty lists still appear as elements. Here they were assigned, while a list that was
        // never set can be left out, as the freight card test shows.
        QCOMPARE(
            childNames(toXml(*p)),
            (QStringList { "MensagensErro", "TransacaoOk", "MensagensAviso", "MensagensSucesso" }));

        // The empty base model writes an empty element.
        const TypeInfo &base = type(TypeRegistry::instance().findByXmlName(
            dc + "ApisulLog.Integracao.Modelo", QStringLiteral("BaseModeloIntegracao")));
        QVERIFY(childNames(toXml(*createObject(base))).isEmpty());
    }

    // Builds a deep tree, sends it through XML and uses the global object counter to show that
    // both trees are destroyed completely.
    void nestedDocumentsAreReleased()
    {
        const TypeInfo &doc = type(TypeRegistry::instance().findByXmlName(
            dc + "ApisulLog.Integracao.Modelo",
            QStringLiteral("SMPPontoDocumentoSMPModeloIntegracao")));
        // Taken as a baseline so that the checks measure only what this test creates.
        const qint64 before = Remotable::liveCount();
        {
            RemotablePtr top = createObject(doc);
            Remotable *tip = top.get();
            for (int depth = 0; depth < 50; ++depth) {
                RemotablePtr nested = createObject(doc);
                nested->setString(u"Documento", QString::number(depth));
                nested->setDecimal(u"Valor", QStringLiteral("1.5"));
                // The address has to be taken before the move, which empties nested. It stays
                // valid because the object itself lives on, now owned by the list in tip.
                Remotable *next = nested.get();
                tip->appendObject(u"ListDocumentoSMP", std::move(nested));
                // An empty second entry on each level, so the lists have more than one item and
                // reading must attach each item to the right parent. The chain goes on through the
                // first entry only.
                tip->appendObject(u"ListDocumentoSMP", createObject(doc));
                tip = next;
            }
            const QByteArray xml = toXml(*top);
            RemotablePtr back = fromXml(xml, doc);
            QVERIFY(back->equals(*top));
            // Each tree has the top plus two objects for each of 50 levels: 1 + 2 * 50 = 101. The
            // original and the copy read back make 202.
            QCOMPARE(Remotable::liveCount(), before + 2 * 101);
        }
        // Both trees went out of scope with the block, so the counter must return to the baseline;
        // a higher value would mean that nested objects were left behind.
        QCOMPARE(Remotable::liveCount(), before);
    }

    // Here the items of the list stand directly under the parent, each as its own fields element,
    // with no enclosing list element around them.
    void freightCardFieldsAreUnwrapped()
    {
        const TypeInfo &request = type(services::WS_PamCard::findType("requestTO"));
        const TypeInfo &field = type(services::WS_PamCard::findType("fieldTO"));
        RemotablePtr r = createObject(request);
        r->setString(u"context", QStringLiteral("ctx"));
        for (const char *key : { "a", "b" }) {
            RemotablePtr f = createObject(field);
            f->setString(u"key", QLatin1String(key));
            f->setString(u"value", QStringLiteral("1"));
            r->appendObject(u"fields", std::move(f));
        }
        const QByteArray xml = toXml(*r);
        QCOMPARE(childNames(xml), (QStringList { "context", "fields", "fields" }));
        // Matches exact text, which also fixes that these elements have no prefix, that key comes
        // before value and that no whitespace is inserted.
        QVERIFY(
            xml.contains("<context>ctx</context><fields><key>a</key><value>1</value></fields>"));
        QVERIFY(fromXml(xml, request)->equals(*r));
        // Nothing set: the optional context and the list are both left out.
        QVERIFY(childNames(toXml(*createObject(request))).isEmpty());
    }

    // Covers the four ways a value can appear: assigned, explicitly null, optional and left out,
    // and plain with a default value written in its place.
    void trackingRoundTrip()
    {
        const TypeInfo &viagem = type(services::WSIntegracaoRavex::findType("Viagem"));
        const TypeInfo &entrega = type(services::WSIntegracaoRavex::findType("Entrega"));
        RemotablePtr v = createObject(viagem);
        v->setString(u"Identificador", QStringLiteral("V-1"));
        v->setDateTime(u"EstimativaInicio", QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
        v->setDateTime(u"EstimativaFim", QDateTime(QDate(2024, 5, 1), QTime(18, 0)));
        v->setNull(u"IdCliente"); // nillable number: sent as nil
        // Decimals are handed over as text, so the digits don't pass through a binary
        // floating-point number.
        v->setDecimal(u"Peso", QStringLiteral("1250.75"));
        RemotablePtr e = createObject(entrega);
        e->setInteger(u"Sequencia", 1);
        e->setDateTime(u"EstimativaInicio", QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
        e->setDateTime(u"EstimativaFim", QDateTime(QDate(2024, 5, 1), QTime(9, 30)));
        v->appendObject(u"Entregas", std::move(e));
        const QByteArray xml = toXml(*v);
        QVERIFY(isNilChild(xml, QStringLiteral("IdCliente")));
        QVERIFY(!xml.contains("Observacoes")); // optional, never assigned
        // Accepts any prefix. What matters is that the list item is called Entrega and is
        // namespace-qualified, not which number the writer gave the namespace.
        QVERIFY(xml.contains("<n1:Entrega>") || xml.contains(":Entrega>"));
        QVERIFY(fromXml(xml, viagem)->equals(*v));
        // Plain numbers and dates are written even when never assigned.
        const QByteArray empty = toXml(*createObject(viagem));
        // The unset dateTime is written as the first day of year 1 and the unset number as 0,
        // whereas the optional Identificador, with flags 1 in the table above, is missing.
        QVERIFY(empty.contains("EstimativaInicio>0001-01-01T00:00:00<"));
        QVERIFY(empty.contains("QtdCaixas>0<"));
        QVERIFY(!empty.contains("Identificador"));
    }

    // Each row names one parameter and what is recorded for it. Plain numbers, booleans and dates
    // have no entry; nillable ones have one for the flags alone; enumerations, arrays and classes
    // have one because they need a namespace.
    void freightParameterInformation_data()
    {
        QTest::addColumn<QString>("intf");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("declaration");
        QTest::addColumn<int>("flags"); // -1: no parameter information
        const QString arrays
            = QStringLiteral("http://schemas.microsoft.com/2003/10/Serialization/Arrays");
        const QString enums = dc + "Dominio.Enumeradores";
        QTest::newRow("nillable boolean") << "ICargas"
                                          << "BuscarCargasPorTransportadorV2"
                                          << "naoRetornarCargasComplementares"
                                          << "" << 4;
        QTest::newRow("plain boolean") << "ICargas"
                                       << "InformarSeparacaoMercadoria"
                                       << "separacaoMercadoriaConfirmada"
                                       << "" << -1;
        QTest::newRow("nillable decimal") << "ICargas"
                                          << "AtualizarFaixaTemperatura"
                                          << "faixaInicial"
                                          << "" << 4;
        // The same parameter name as in the row before, but in an operation where it isn't
        // nillable, so information must be kept per operation and not per name.
        QTest::newRow("plain decimal") << "ICargas"
                                       << "CriarFaixaTemperatura"
                                       << "faixaInicial"
                                       << "" << -1;
        QTest::newRow("int") << "ICargas"
                             << "AverbarCarga"
                             << "codigoBooking"
                             << "" << -1;
        // An enumeration gets an entry for its namespace although its flags are 0, so an entry
        // with flags 0 differs from no entry.
        QTest::newRow("enumeration") << "ICargas"
                                     << "AverbarCarga"
                                     << "forma"
                                     << "[Namespace=\"" + enums + "\"]" << 0;
        // Two attributes in one declaration, separated by a comma, with the namespace first. The
        // text is compared literally, so order and spacing count.
        QTest::newRow("int array") << "ICargas"
                                   << "AgruparCargas"
                                   << "ProtocoloCargas"
                                   << "[Namespace=\"" + arrays + "\", ArrayItemName=\"int\"]" << 4;
        QTest::newRow("qualified class") << "ICargas"
                                         << "GerarEncaixeRetira"
                                         << "carregamentoIntegracao"
                                         << "[Namespace=\"" + dc
                + "Dominio.ObjetosDeValor.WebService.Carregamento.EncaixeRetira\"]"
                                         << 4;
        // The result is looked up like a parameter, under the operation's name with "Result"
        // added.
        QTest::newRow("result") << "ICargas"
                                << "GerarEncaixeRetira"
                                << "GerarEncaixeRetiraResult"
                                << "[Namespace=\"" + dc + "RUV.WebService\"]" << 4;
        QTest::newRow("stream") << "INFe"
                                << "EnviarArquivoXMLNFe"
                                << "arquivo"
                                << "[Namespace=\"http://schemas.microsoft.com/Message\"]" << 0;
        QTest::newRow("plain dateTime") << "IMDFe"
                                        << "AtualizarSituacaoMDFeAquaviario"
                                        << "dataEvento"
                                        << "" << -1;
        QTest::newRow("nillable dateTime") << "INFe"
                                           << "EnviarImagemCanhoto"
                                           << "dataEntregaNotaCliente"
                                           << "" << 4;
        QTest::newRow("cte enumeration")
            << "ICTe"
            << "BuscarCTes"
            << "tipoDocumentoRetorno"
            << "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.Embarcador.Enumeradores\"]" << 0;
    }
    // Searches the recorded entries by name, because their position doesn't correspond to the
    // position in the operation.
    void freightParameterInformation()
    {
        QFETCH(QString, intf);
        QFETCH(QString, operation);
        QFETCH(QString, param);
        QFETCH(int, flags);
        const RegisteredMethod *m = InvokeRegistry::instance().find(intf)->method(operation);
        QVERIFY(m && m->hasMethodInfo);
        QCOMPARE(m->returnDeclaration, QStringLiteral("[ReturnName=\"%1Result\"]").arg(operation));
        const RegisteredParamInfo *found = nullptr;
        for (const RegisteredParamInfo &info : m->paramInfos) {
            if (info.name == param)
                found = &info;
        }
        // Maps a missing entry to -1, so one comparison handles both outcomes. The declaration is
        // compared only if there is an entry.
        QCOMPARE(found ? found->flags : -1, flags);
        if (found)
            QTEST(found->declaration, "declaration");
        // The result always comes last.
        QCOMPARE(m->paramInfos.last().name, operation + "Result");
    }

    // Even without parameters the operation has method information, and the single entry is the
    // one for its result.
    void freightNoParameterOperation()
    {
        const RegisteredMethod *m = InvokeRegistry::instance()
                                        .find(QStringLiteral("ICargas"))
                                        ->method(QStringLiteral("BuscarCargasPorTransportador"));
        QCOMPARE(m->info->paramCount, 0);
        QVERIFY(m->hasMethodInfo);
        QCOMPARE(m->paramInfos.size(), 1);
    }

    // An XML name alone doesn't identify a freight type; the namespace is needed too. The test
    // proves this for 28 names and then shows how the internal names are numbered to keep them
    // apart.
    void sameNameInSeveralNamespaces()
    {
        const QStringList names { "ArrayOfBlocoCarregamento",
                                  "ArrayOfCTe",
                                  "ArrayOfMotorista",
                                  "ArrayOfNotaFiscal",
                                  "ArrayOfObservacao",
                                  "ArrayOfPedido",
                                  "ArrayOfProduto",
                                  "ArrayOfProtocolos",
                                  "ArrayOfValePedagio",
                                  "ArrayOfVeiculo",
                                  "BlocoCarregamento",
                                  "CTe",
                                  "CTeComplementar",
                                  "Carga",
                                  "CargaCancelamento",
                                  "Carregamento",
                                  "CentroResultado",
                                  "Empresa",
                                  "Filial",
                                  "Motorista",
                                  "NotaFiscal",
                                  "Observacao",
                                  "Pedido",
                                  "Produto",
                                  "Protocolos",
                                  "UnidadeMedida",
                                  "ValePedagio",
                                  "Veiculo" };
        const QStringList freight { "WSCargas", "WSNFe", "WSCTe", "WSMDFe" };
        // A set per name, so the same type registered by several modules counts once and only
        // distinct namespaces add to the size.
        QHash<QString, QSet<QString>> namespaces;
        for (const RegisteredType &t : TypeRegistry::instance().types()) {
            if (freight.contains(QLatin1String(t.info->unit)))
                namespaces[t.xmlName()].insert(t.nameSpace);
        }
        for (const QString &name : names)
            QVERIFY2(namespaces.value(name).size() >= 2, qPrintable(name));

        // Numbering within WSCargas: element classes first, then the type classes.
        const TypeRegistry &reg = TypeRegistry::instance();
        const auto cls = [](const char *n) { return services::WSCargas::findType(n); };
        // Carga and Carga2 are the element classes, Carga3 and Carga4 their types in the same
        // order. Inserting another Carga class would shift these numbers.
        QCOMPARE(cls("Carga")->base, cls("Carga3"));
        QCOMPARE(cls("Carga2")->base, cls("Carga4"));
        QCOMPARE(reg.nameSpace(cls("Carga3")), dc + "Dominio.ObjetosDeValor.WebService.Carga");
        QCOMPARE(reg.nameSpace(cls("Carga4")),
                 dc + "Dominio.ObjetosDeValor.WebService.Carga.Resumo");
        // An external name is stored only where the internal one differs from the XML name: Carga3
        // needs one to be written as Carga, while Carga doesn't.
        QCOMPARE(reg.find(cls("Carga3"))->externalName, QStringLiteral("Carga"));
        QVERIFY(reg.find(cls("Carga"))->externalName.isEmpty());
    }

    // A type that several freight modules register is the same in all of them.
    void sharedTypesAreIdentical()
    {
        const QStringList freight { "WSCargas", "WSNFe", "WSCTe", "WSMDFe" };
        const TypeRegistry &reg = TypeRegistry::instance();
        // Describes a type as text: its kind, its properties with those of the whole base chain,
        // the item type and the enumeration members. Two descriptions are equal only if the order
        // of properties and members is equal too.
        const auto signature = [&](const TypeInfo *t) {
            QStringList sig { QString::number(int(t->kind)) };
            for (const TypeInfo *c = t; c; c = c->base) {
                for (int i = 0; i < c->propertyCount; ++i) {
                    const PropertyInfo &p = c->properties[i];
                    sig << QStringLiteral("%1 %2 %3 %4")
                               .arg(p.name)
                               .arg(int(p.xsd))
                               .arg(p.flags)
                               .arg(p.type ? reg.nameSpace(p.type) + reg.xmlName(p.type) : "");
                }
            }
            if (t->itemType)
                sig << reg.nameSpace(t->itemType) + reg.xmlName(t->itemType);
            sig << QString::number(int(t->itemXsd));
            for (int m = 0; m < t->memberCount; ++m)
                sig << QLatin1String(t->members[m]);
            return sig.join(u'|');
        };
        QHash<QString, QString> seen;
        QHash<QString, QSet<QString>> modules;
        for (const RegisteredType &t : reg.types()) {
            const QString unit = QLatin1String(t.info->unit);
            if (!freight.contains(unit))
                continue;
            // Key by name, namespace and the way the class is held (type or twin).
            const bool twin = t.info->base && t.info->propertyCount == 0
                && reg.xmlName(t.info->base) == t.xmlName();
            // A twin has the same namespace and name as its type, and walking the base chain gives
            // it the same signature too. Without the suffix the two would share a key, and the
            // number of keys would drop from 804 to 509.
            const QString key = t.nameSpace + u'#' + t.xmlName() + (twin ? "#twin" : "");
            const QString sig = signature(t.info);
            // The first module to register a type sets the signature, and each later module is
            // compared with it. The message names the later module, though the difference may come
            // from the first.
            if (seen.contains(key))
                QVERIFY2(seen[key] == sig, qPrintable(key + " in " + unit));
            else
                seen.insert(key, sig);
            modules[key].insert(unit);
        }
        // All 509 XML types of the model, the 295 complex ones with their twins.
        QCOMPARE(seen.size(), 2 * 295 + 109 + 105);
        int sharedByAll = 0;
        // The comparison adds 1 or 0, so this counts the keys found in all four modules. Requiring
        // at least one shows that the signature check really compared something.
        for (const auto &units : std::as_const(modules))
            sharedByAll += units.size() == 4;
        QVERIFY(sharedByAll > 0);
    }

    void freightWrappers()
    {
        const QString ruv = dc + "RUV.WebService";
        const TypeRegistry &reg = TypeRegistry::instance();
        const TypeInfo &okBool = type(reg.findByXmlName(ruv, QStringLiteral("RetornoOfboolean")));
        const TypeInfo &okText = type(reg.findByXmlName(ruv, QStringLiteral("RetornoOfstring")));
        // The two wrappers differ only in the flags of Objeto: 1 for the boolean and 5 for the
        // string, which matches the optional and nillable values 1 and 4 of the tracking table
        // combined.
        QCOMPARE(prop(okBool, "Objeto")->flags, 1);
        QCOMPARE(prop(okText, "Objeto")->flags, 5);
        // QCOMPARE compares C strings by content. Checking index 0 and index 4 fixes the place of
        // these properties, which decides the order in the XML.
        QCOMPARE(okBool.properties[0].name, "CodigoMensagem");
        QCOMPARE(okBool.properties[4].name, "Status");

        const TypeInfo &enums
            = type(reg.findByXmlName(dc + "Dominio.ObjetosDeValor.Embarcador.Enumeradores",
                                     QStringLiteral("TipoIntegracao")));
        QCOMPARE(enums.memberCount, 117);
        const TypeInfo &qc = type(reg.findByXmlName(dc + "Dominio.ObjetosDeValor.Embarcador.CTe",
                                                    QStringLiteral("QuantidadeCarga")));
        // Used as a bit set: 1 for a property whose UnidadeMedida is an enumeration, 2 for one of
        // another kind. Only when both occur in the class is the result 3, so two types with the
        // same name must each be linked to the right property.
        int unidade = 0;
        for (int i = 0; i < qc.propertyCount; ++i) {
            const PropertyInfo &p = qc.properties[i];
            if (p.type && reg.xmlName(p.type) == QLatin1String("UnidadeMedida"))
                unidade |= p.type->kind == TypeKind::Enumeration ? 1 : 2;
        }
        QCOMPARE(unidade, 3);

        // A paged list of integers: items named "int" in the arrays namespace.
        const TypeInfo &result
            = type(reg.findByXmlName(ruv, QStringLiteral("RetornoOfPaginacaoOfint51p1vPsU")));
        const TypeInfo &page = type(reg.findByXmlName(ruv, QStringLiteral("PaginacaoOfint")));
        RemotablePtr p = createObject(page);
        p->setScalars(u"Itens", { 1, 2, 3 });
        p->setInteger(u"NumeroTotalDeRegistro", 3);
        RemotablePtr r = createObject(result);
        // The page passes to the result here, so its items and total must be filled in before.
        r->setObject(u"Objeto", std::move(p));
        r->setBoolean(u"Status", true);
        // A null string that was assigned still counts as set: Mensagem appears in the output,
        // while CodigoMensagem, not assigned, is left out.
        r->setString(u"Mensagem", QString());
        const QByteArray xml = toXml(*r);
        // The elements follow the declared order and not the order of the calls above, which set
        // Objeto first and Mensagem last.
        QCOMPARE(childNames(xml), (QStringList { "Mensagem", "Objeto", "Status" }));
        QVERIFY(xml.contains("int>2</"));
        QCOMPARE(xml.count("Serialization/Arrays"), 1); // declared once, on the list
        QVERIFY(fromXml(xml, result)->equals(*r));
    }

    // Registration is counted: the registries are filled by the first call and emptied only when
    // each call has been matched by an unregister. This test goes through the whole cycle and so
    // has to run after the tests that need the registries.
    void initializationCounters()
    {
        const int interfaces = InvokeRegistry::instance().count();
        const int types = TypeRegistry::instance().count();
        korva_register_services(); // already registered: nothing more
        QCOMPARE(InvokeRegistry::instance().count(), interfaces);
        QCOMPARE(TypeRegistry::instance().count(), types);
        // One from initTestCase and one from the call just above. Another registration in an
        // earlier test would break this number.
        QCOMPARE(services::ApisulLog::initCount(), 2);
        korva_unregister_services();
        QCOMPARE(services::ApisulLog::initCount(), 1);
        // One registration is still outstanding, so the types must remain.
        QCOMPARE(TypeRegistry::instance().count(), types);
        korva_unregister_services();
        QCOMPARE(InvokeRegistry::instance().count(), 0);
        QCOMPARE(TypeRegistry::instance().count(), 0);
        // Registering after a complete teardown must bring back the same number of types. It also
        // leaves the registries filled when the test ends.
        korva_register_services();
        QCOMPARE(TypeRegistry::instance().count(), types);
    }
};

// Supplies main with a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TstServiceRegistrations)
#include "tst_service_registrations.moc"
