// Calls of registered operations without an outside toolkit: what goes on the
// wire (headers, encodings, arguments), how answers are read, and how every
// kind of failure is reported.

#include "SoapTestServers.h"
#include "services/Services.h"
#include "soap/Envelope.h"
#include "soap/SoapClient.h"
#include "soap/SoapJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QXmlStreamReader>

using namespace korva::soap;

namespace {

// Parses a literal into the object that argumentsFromJson takes. Text that does not parse, or
// whose root is not an object, gives an empty object and no error, so a typing slip in a literal
// shows up as missing arguments.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Puts the body text in as it stands, without escaping, so callers pass finished markup. The
// prefix s is bound here and may be used inside the body, as faultBody does.
QByteArray envelope(const QByteArray &body)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + body
        + "</s:Body></s:Envelope>";
}

// A WCF-style answer of ICargas.AgruparCargas: default namespace on the
// wrapper, prefixed data-contract members.
QByteArray agruparAnswer(const QByteArray &objeto)
{
    // The text given for Objeto is spliced in unescaped and unchecked, which lets tests send "42",
    // the non-number "quarenta" or 200000 digits through the same otherwise valid answer.
    return envelope("<AgruparCargasResponse xmlns=\"http://tempuri.org/\"><AgruparCargasResult "
                    "xmlns:a=\"http://schemas.datacontract.org/2004/07/RUV.WebService\" "
                    "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">"
                    "<a:CodigoMensagem>3</a:CodigoMensagem><a:DataRetorno>15/12/2026"
                    "</a:DataRetorno><a:Mensagem i:nil=\"true\"/><a:Objeto>"
                    + objeto
                    + "</a:Objeto><a:Status>true</a:Status></AgruparCargasResult>"
                      "</AgruparCargasResponse>");
}

// Relies on envelope() for the prefix s. The prefix x is declared on faultcode itself, so the code
// can be resolved only with the namespaces in scope at that element.
const char *const faultBody
    = "<s:Fault><faultcode xmlns:x=\"urn:x-app\">x:Custom.Sub</faultcode>"
      "<faultstring>Carga inexistente</faultstring><faultactor>urn:cargas</faultactor>"
      "<detail><e:erro xmlns:e=\"urn:x-app\">17</e:erro></detail></s:Fault>";

} // namespace

// Each test stands alone and shares no state beyond the registered services. Slots ending in _data
// fill the table for the slot of the same name, which Qt Test then runs once for each row.
class tst_soap_calls : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the first test, so the services are registered before
    // describeOperation is asked for any of them.
    void initTestCase() { korva_register_services(); }

    // Covers one member of each sort: integer, boolean, a nil element and a string. The a: prefix
    // on the members and the default namespace on the wrapper both have to be resolved on the way.
    void wcfAnswerIsReadTyped()
    {
        const OperationBinding b = describeOperation("ICargas", "AgruparCargas");
        const CallResult r = readResponse(b, agruparAnswer("42"), "test");
        // std::get throws when the result holds another alternative, so this line also checks that
        // the answer was read as an object. The reference points into r, which has to outlive it.
        const auto &object = std::get<RemotablePtr>(r.result);
        QCOMPARE(object->integer(u"Objeto"), 42);
        QCOMPARE(object->integer(u"CodigoMensagem"), 3);
        QVERIFY(object->boolean(u"Status"));
        // The element is present but marked i:nil="true", which must read as null and not as an
        // empty string.
        QVERIFY(object->isNull(u"Mensagem"));
        // DataRetorno is a string in this contract, so the day-first date is handed over
        // untouched. The same text is refused for dataEvento in argumentErrors_data, where a
        // date-time is wanted.
        QCOMPARE(object->string(u"DataRetorno"), QStringLiteral("15/12/2026"));
    }

    // RPC answers as SOAP 1.1 section 5 peers write them: the first accessor
    // is the result whatever its name; struct members are unqualified
    // accessors (some peers qualify them); arrays are SOAP-ENC arrays whose
    // items are named freely; multi-reference values sit after the answer.
    void rpcEncodedAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // empty: read, else what the error says
        // Declarations to be pasted into a start tag, hence the trailing space. The wrapper's
        // declarations do not reach its siblings, so each multiRef element after it needs its own
        // copy.
        const QByteArray encNs = "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                                 "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                 "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" ";
        // Writes the six members of one struct; only the city differs between items. With the
        // prefix "ns2" the tags become ns2:cod_munic and so on, without one they stay unqualified.
        // The escaped & and < and the accented letters check that text is decoded.
        const auto cep = [](const QByteArray &city, const QByteArray &prefix = {}) {
            const QByteArray p = prefix.isEmpty() ? QByteArray() : prefix + ":";
            return "<" + p + "cod_munic xsi:type=\"xsd:string\">4205407</" + p + "cod_munic><" + p
                + "cep>88010-000</" + p + "cep><" + p + "endereco>Rua Conceição &amp; &lt;</" + p
                + "endereco><" + p + "uf>SC</" + p + "uf><" + p + "nome_munic>" + city + "</" + p
                + "nome_munic><" + p + "bairro>Centro º</" + p + "bairro>";
        };
        // ns1 and ns2 are bound to the same namespace, so accessors written with ns2 are qualified
        // with the wrapper's own namespace.
        const QByteArray open = "<ns1:ConsultaEnderecoResponse xmlns:ns1=\"urn:U_XVQ-IXVQCep\" "
                                "xmlns:ns2=\"urn:U_XVQ-IXVQCep\" "
            + encNs + ">";
        const QByteArray close = "</ns1:ConsultaEnderecoResponse>";
        // The fully annotated form: the array states its type and length, and each item states its
        // struct type.
        QTest::newRow("PHP SoapServer") << open
                + "<return xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"ns2:CepStruct[2]\">"
                  "<item xsi:type=\"ns2:CepStruct\">"
                + cep("São José")
                + "</item>"
                  "<item xsi:type=\"ns2:CepStruct\">"
                + cep("Florianópolis") + "</item></return>"
                + close << QString();
        // Carries no xsi:type on the array or the items and no arrayType, so their types have to
        // come from the operation's description.
        QTest::newRow("qualified accessors") << open + "<return><item>" + cep("São José", "ns2")
                + "</item><item>" + cep("Florianópolis", "ns2") + "</item></return>"
                + close << QString();
        // The values follow the wrapper in the opposite order to the references: id1
        // (Florianópolis) comes before id0 (São José). The items come out in the expected order
        // only if each href is matched by id and not by position. The id0 element has no xsi:type
        // of its own, yet still needs encNs because the cod_munic inside it uses xsi and xsd.
        QTest::newRow("Axis multi-references") << open
                + "<ConsultaEnderecoReturn xsi:type=\"SOAP-ENC:Array\" "
                  "SOAP-ENC:arrayType=\"ns2:CepStruct[2]\"><item href=\"#id0\"/>"
                  "<item href=\"#id1\"/></ConsultaEnderecoReturn>"
                + close + "<multiRef id=\"id1\" SOAP-ENC:root=\"0\" " + encNs
                + "xsi:type=\"ns2:CepStruct\" xmlns:ns2=\"urn:U_XVQ-IXVQCep\">"
                + cep("Florianópolis") + "</multiRef><multiRef id=\"id0\" " + encNs + ">"
                + cep("São José")
                + "</multiRef>" << QString();
        // Only cep is present. A struct with a member left out is refused, not filled with a
        // default, and the error names the member and the struct.
        QTest::newRow("member left out") << open + "<return><item><cep>1</cep></item></return>"
                + close << "element cod_munic is missing in CepStruct";
        // All six members are present and one more follows, so the refusal can only come from the
        // extra element.
        QTest::newRow("member unknown")
            << open + "<return><item>" + cep("São José") + "<ibge>1</ibge></item></return>" + close
            << "unexpected element ibge in CepStruct";
        // The error has to quote the reference itself, which tells the reader which id had no
        // element.
        QTest::newRow("reference without its value")
            << open + "<return><item href=\"#nada\"/></return>" + close << "#nada";
        // The local name is the right one and only the namespace differs, so a comparison by local
        // name alone would let this answer through. The message gives the expected name as
        // {namespace}name.
        QTest::newRow("wrapper in a foreign namespace")
            << QByteArray("<m:ConsultaEnderecoResponse xmlns:m=\"urn:x-other\"><return/>"
                          "</m:ConsultaEnderecoResponse>")
            << "{urn:U_XVQ-IXVQCep}ConsultaEnderecoResponse was expected";
    }

    // Rows without an error text must pass all the comparisons; the others must throw before the
    // line that reports "accepted".
    void rpcEncodedAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const OperationBinding b = describeOperation("IXVQCep", "ConsultaEndereco");
        try {
            const CallResult r = readResponse(b, envelope(body), "IXVQCep.ConsultaEndereco");
            QVERIFY2(error.isEmpty(), "accepted");
            const auto &items = std::get<ObjectArray>(r.result);
            // Checked before the items are indexed, since a failed QCOMPARE leaves the function.
            QCOMPARE(items.size(), size_t(2));
            QCOMPARE(items[0]->string(u"nome_munic"), QStringLiteral("São José"));
            QCOMPARE(items[1]->string(u"nome_munic"), QStringLiteral("Florianópolis"));
            for (const RemotablePtr &item : items) {
                QCOMPARE(item->string(u"cod_munic"), QStringLiteral("4205407"));
                QCOMPARE(item->string(u"endereco"), QStringLiteral("Rua Conceição & <"));
                QCOMPARE(item->string(u"bairro"), QStringLiteral("Centro º"));
            }
        } catch (const SoapCallError &e) {
            // Both conditions are needed: contains() is true for an empty string, so without the
            // first one a row meant to be read would pass when it throws.
            QVERIFY2(!error.isEmpty() && e.message().contains(error), qPrintable(e.message()));
            QCOMPARE(int(e.kind()), int(SoapCallError::BadResponse));
        }
    }

    // A header entry that must be understood cannot be passed over.
    void mustUnderstandHeaderIsRefused()
    {
        // One answer is read twice, differing only in the mustUnderstand attribute, so the second
        // refusal cannot be blamed on the header's presence or content.
        const OperationBinding b = describeOperation("ICargas", "AgruparCargas");
        QByteArray answer = agruparAnswer("1");
        // Depends on envelope() writing the tag exactly as "<s:Body>"; with any other spelling
        // nothing is replaced and the header never gets in.
        answer.replace("<s:Body>", "<s:Header><t:Tx xmlns:t=\"urn:t\">1</t:Tx></s:Header><s:Body>");
        QCOMPARE(std::get<RemotablePtr>(readResponse(b, answer, "t").result)->integer(u"Objeto"),
                 1);
        // The attribute is qualified with s, the envelope's own namespace, which is what gives it
        // its SOAP meaning.
        answer.replace("<t:Tx ", "<t:Tx s:mustUnderstand=\"1\" ");
        QVERIFY_THROWS_EXCEPTION(SoapCallError, readResponse(b, answer, "t"));
    }

    // The same struct referred to twice (SOAP::Lite writes a shared value
    // once) reads as two equal objects.
    void sharedMultiReference()
    {
        const OperationBinding b = describeOperation("IXVQCep", "ConsultaCep");
        // The target is found by its id, not by its element name, which here is CepStruct and not
        // multiRef. The last element carries _id, not id, and nothing refers to it, so it must be
        // passed over without an error.
        const QByteArray answer = envelope(
            "<ConsultaCepResponse xmlns=\"urn:U_XVQ-IXVQCep\"><r><item href=\"#a\"/>"
            "<item href=\"#a\"/></r></ConsultaCepResponse><CepStruct id=\"a\"><cod_munic>1"
            "</cod_munic><cep>2</cep><endereco>3</endereco><uf>4</uf><nome_munic>5</nome_munic>"
            "<bairro>6</bairro></CepStruct><cep _id=\"1\">stray copy</cep>");
        const CallResult r = readResponse(b, answer, "t");
        const auto &items = std::get<ObjectArray>(r.result);
        QCOMPARE(items.size(), size_t(2));
        // The pointers must differ: two references to one element give two objects, so a change to
        // one item does not show in the other. The null checks come first because the next line
        // dereferences both.
        QVERIFY(items[0] && items[1] && items[0] != items[1]);
        QVERIFY(items[0]->equals(*items[1]));
        QCOMPARE(items[1]->string(u"bairro"), QStringLiteral("6"));
    }

    void faultCarriesCodeStringActorDetail()
    {
        const OperationBinding b = describeOperation("ICargas", "AgruparCargas");
        try {
            // The last argument is free text saying where the answer came from; the test expects
            // to find it again in the fault's message.
            readResponse(b, envelope(faultBody), "ICargas.AgruparCargas at http://h/svc");
            QFAIL("no fault");
        } catch (const SoapFault &f) {
            // "x:Custom.Sub" is split at the prefix only: x becomes its namespace, and the dotted
            // rest is kept whole.
            QCOMPARE(f.faultCode(), QStringLiteral("Custom.Sub"));
            QCOMPARE(f.faultCodeNamespace(), QStringLiteral("urn:x-app"));
            QCOMPARE(f.faultString(), QStringLiteral("Carga inexistente"));
            QCOMPARE(f.faultActor(), QStringLiteral("urn:cargas"));
            // Looks for the element name and its text, not the exact markup, so the detail may be
            // written out again with other prefixes or namespace declarations.
            QVERIFY2(f.detail().contains("erro") && f.detail().contains(">17<"),
                     qPrintable(f.detail()));
            QVERIFY(f.message().contains("ICargas.AgruparCargas at http://h/svc"));
        }
    }

    void unreadableAnswers_data()
    {
        // The rows tell three kinds apart: text that is not acceptable XML, XML that is not a
        // usable SOAP 1.1 envelope, and an envelope whose content does not fit the operation.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("says");
        // White space alone counts as empty, so the message says so and does not report a parse
        // error.
        QTest::newRow("empty") << QByteArray(" \n") << int(SoapCallError::NotXml) << "empty";
        // The markup is also broken, as </p> closes nothing that is open. The expected kind is
        // still NotEnvelope, so the root element has to be judged before the rest is parsed.
        QTest::newRow("html") << QByteArray("<html><body>Bad gateway</p></html>")
                              << int(SoapCallError::NotEnvelope) << "html is not a SOAP envelope";
        QTest::newRow("plain text") << QByteArray("OK") << int(SoapCallError::NotXml) << "not XML";
        // The entity is declared but not used, and the envelope is otherwise well formed: the
        // document type declaration alone is enough for the refusal.
        QTest::newRow("entity expansion")
            << QByteArray("<!DOCTYPE s [<!ENTITY a \"aaaa\">]><s:Envelope "
                          "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"/>")
            << int(SoapCallError::NotXml) << "document type";
        // The local names are those of an envelope and only the namespace is that of SOAP 1.2, so
        // the reader has to compare namespaces to give this message.
        QTest::newRow("soap 1.2") << QByteArray("<e:Envelope xmlns:e=\"http://www.w3.org/2003/"
                                                "05/soap-envelope\"><e:Body/></e:Envelope>")
                                  << int(SoapCallError::NotEnvelope) << "not SOAP 1.1";
        QTest::newRow("other document")
            << QByteArray("<root/>") << int(SoapCallError::NotEnvelope) << "root";
        QTest::newRow("no body") << QByteArray(
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"/>")
                                 << int(SoapCallError::NotEnvelope) << "no body";
        // The namespace is right and the wrapper belongs to another operation, the counterpart of
        // the foreign namespace row in rpcEncodedAnswers_data.
        QTest::newRow("other operation")
            << envelope("<BuscarCargaResponse xmlns=\"http://tempuri.org/\"/>")
            << int(SoapCallError::BadResponse) << "AgruparCargasResponse was expected";
        // The envelope and the wrapper are fine; the failure lies in converting one value, and the
        // message has to name the member that holds it.
        QTest::newRow("bad value")
            << agruparAnswer("quarenta") << int(SoapCallError::BadResponse) << "Objeto";
        // The first 200 bytes end inside the xmlns:a value of the result's start tag, so the input
        // stops in the middle of a tag.
        QTest::newRow("truncated")
            << agruparAnswer("1").left(200) << int(SoapCallError::NotXml) << "not XML";
    }

    void unreadableAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, kind);
        QFETCH(QString, says);
        const OperationBinding b = describeOperation("ICargas", "AgruparCargas");
        try {
            readResponse(b, answer, "ICargas.AgruparCargas at http://h/svc");
            QFAIL("accepted");
        } catch (const SoapCallError &e) {
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
            // The context passed to readResponse must appear in each of these errors, as it does
            // in a fault's message.
            QVERIFY2(e.message().contains("ICargas.AgruparCargas at http://h/svc"),
                     qPrintable(e.message()));
            QCOMPARE(int(e.kind()), kind);
        }
    }

    void documentArrayItemsMustHaveTheirName()
    {
        // Items of a document-style array result are named by the contract.
        const OperationBinding v
            = describeOperation("SiviraFullWebServiceSoap", "RetornarViagemDevolucao");
        // The item is called Outro, which is not the contract's name for it. The RPC rows above
        // read items without regard to their name, so the two styles need separate handling.
        const QByteArray answer = envelope(
            "<RetornarViagemDevolucaoResponse xmlns=\"http://ws.sivira.example/sivirafull/"
            "Service.asmx\"><RetornarViagemDevolucaoResult><Outro/></RetornarViagemDevolucaoResult>"
            "</RetornarViagemDevolucaoResponse>");
        QVERIFY_THROWS_EXCEPTION(SoapCallError, readResponse(v, answer, "t"));
    }

    // The last column is a fragment of the message, in most rows the path to the offending value,
    // so that a caller can find it in nested arguments.
    void argumentErrors_data()
    {
        QTest::addColumn<QString>("intf");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown parameter")
            << "ICargas"
            << "AgruparCargas" << QByteArray(R"({"Protocolos":[1]})") << "Protocolos";
        // The path counts array items from zero, so the first item is reported as [0].
        QTest::newRow("string for int array")
            << "ICargas"
            << "AgruparCargas" << QByteArray(R"({"ProtocoloCargas":["x"]})")
            << "ProtocoloCargas[0]";
        // One more than the largest 32-bit int, 2147483647; a silent wrap would send -2147483648.
        QTest::newRow("int out of range")
            << "ICargas"
            << "AgruparCargas" << QByteArray(R"({"ProtocoloCargas":[2147483648]})")
            << "out of the range of int";
        QTest::newRow("fraction for int")
            << "ISMP"
            << "BuscaListaSMP" << QByteArray(R"({"token":1.5})") << "token";
        QTest::newRow("not a member")
            << "IMDFe"
            << "AtualizarSituacaoMDFeAquaviario" << QByteArray(R"({"statusMDFe":"Quase"})")
            << "not a member of StatusMDFe";
        QTest::newRow("bad date-time")
            << "IMDFe"
            << "AtualizarSituacaoMDFeAquaviario" << QByteArray(R"({"dataEvento":"15/12/2026"})")
            << "dataEvento";
        // A property inside an object argument is reported as parameter.property.
        QTest::newRow("unknown property")
            << "ISMP"
            << "BuscaSMP" << QByteArray(R"({"buscaSMPModeloIntegracao":{"Ano":1}})")
            << "buscaSMPModeloIntegracao.Ano";
        // 40000 is above the 16-bit maximum of 32767. The token is given so that its absence
        // cannot be the reason for the failure.
        QTest::newRow("short out of range")
            << "ISMP"
            << "BuscaSMP"
            << QByteArray(R"({"token":1,"buscaSMPModeloIntegracao":{"AnoSMP":40000}})") << "AnoSMP";
        // protocolo is left out while the other two arguments are given. An int has to have a
        // value, unlike the array of AgruparCargas, which transportFailures leaves out and still
        // gets its request sent.
        QTest::newRow("missing int") << "ICargas"
                                     << "InformarSeparacaoMercadoria"
                                     << QByteArray(R"({"percentualSeparacao":1,)"
                                                   R"("separacaoMercadoriaConfirmada":true})")
                                     << "protocolo needs a value";
        // Bytes are given as an array of numbers, and 256 is the first value that does not fit
        // into one.
        QTest::newRow("bytes out of range")
            << "INFe"
            << "EnviarArquivoXMLNFe" << QByteArray(R"({"arquivo":[256]})") << "arquivo";
    }

    void argumentErrors()
    {
        QFETCH(QString, intf);
        QFETCH(QString, op);
        QFETCH(QByteArray, args);
        QFETCH(QString, says);
        const OperationBinding b = describeOperation(intf, op);
        try {
            // Converting and writing are tried together, as some errors concern the JSON and
            // others the finished request. Either step may throw, and the test does not care
            // which.
            writeRequest(b, argumentsFromJson(b, QJsonDocument::fromJson(args).object()));
            QFAIL("accepted");
        } catch (const SoapCallError &e) {
            QCOMPARE(e.kind(), SoapCallError::Arguments);
            QVERIFY2(e.message().contains(says), qPrintable(e.message()));
        }
    }

    // Text of a string argument, plain and inside an unqualified object (which
    // is copied into the envelope): a carriage return comes back as written;
    // what XML cannot carry is refused naming the parameter, nothing is sent.
    void argumentText_data()
    {
        QTest::addColumn<QString>("intf");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("property"); // empty: the parameter itself
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("refused");
        // Holds both a CR LF pair and a lone CR. An XML parser turns either into a single LF when
        // it meets them raw, giving "a\nb\nc", so a CR has to travel as a character reference.
        const QString cr = QStringLiteral("a\r\nb\rc");
        // Half of a surrogate pair is no character, and so has no valid form in XML.
        const QString surrogate = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y");
        // U+0001 is outside the characters XML 1.0 allows, even as a reference. The escape ends
        // before y because y is not a hexadecimal digit.
        const QString control = QStringLiteral("x\x01y");
        QTest::newRow("CR, string") << "LeitorCarnesWS"
                                    << "xml"
                                    << "senha"
                                    << "" << cr << false;
        QTest::newRow("CR, rpc string") << "SiviraFullWebServiceHttpGet"
                                        << "Autenticar"
                                        << "Login"
                                        << "" << cr << false;
        QTest::newRow("CR, unqualified object") << "WSTransacional"
                                                << "execute"
                                                << "arg0"
                                                << "context" << cr << false;
        QTest::newRow("surrogate, string") << "LeitorCarnesWS"
                                           << "xml"
                                           << "xml"
                                           << "" << surrogate << true;
        QTest::newRow("surrogate, unqualified object") << "WSTransacional"
                                                       << "execute"
                                                       << "arg0"
                                                       << "context" << surrogate << true;
        QTest::newRow("control, rpc string") << "SiviraFullWebServiceHttpGet"
                                             << "Autenticar"
                                             << "Senha"
                                             << "" << control << true;
    }

    void argumentText()
    {
        QFETCH(QString, intf);
        QFETCH(QString, op);
        QFETCH(QString, param);
        QFETCH(QString, property);
        QFETCH(QString, value);
        QFETCH(bool, refused);
        const OperationBinding b = describeOperation(intf, op);
        CallArguments args;
        if (property.isEmpty()) {
            args[param] = value;
        } else {
            // An empty JSON object is enough to get an object of the parameter's type. The value
            // is then set on it directly and bypasses the JSON conversion, so refusing it is left
            // to the call.
            args = argumentsFromJson(b, QJsonObject { { param, QJsonObject {} } });
            std::get<RemotablePtr>(args.at(param))->setString(property, value);
        }
        if (refused) {
            // The server is given no answer because no request should get to it; it is there to
            // count connections.
            CannedHttpServer server;
            SoapClient client(server.url());
            try {
                client.call(b, args);
                QFAIL("accepted");
            } catch (const SoapCallError &e) {
                QCOMPARE(e.kind(), SoapCallError::Arguments);
                QVERIFY2(e.message().contains(QStringLiteral("parameter ") + param),
                         qPrintable(e.message()));
            }
            // Zero connections shows that the text was refused before the client opened a socket,
            // not merely before the request was complete.
            QCOMPARE(server.connections(), 0);
            return;
        }
        // Reading the request back with a real parser applies its line-end rules, so a CR that was
        // written raw would return as LF and fail the comparison.
        QXmlStreamReader r(writeRequest(b, args));
        const QString element = property.isEmpty() ? param : property;
        // Stops at the first start tag with this local name, at any depth and in any namespace, so
        // a row that is sent needs a name no earlier element bears.
        while (!r.atEnd() && !(r.isStartElement() && r.name() == element))
            r.readNext();
        // atEnd() is also true after a parse error, so this catches a malformed request as well as
        // a missing element.
        QVERIFY(!r.atEnd());
        QCOMPARE(r.readElementText(), value);
    }

    // 64-bit integers survive JSON both ways, as numbers beyond 2^53 and as strings.
    void longValuesKeptExactly()
    {
        const OperationBinding b = describeOperation("ISMP", "BuscaSMP");
        // The value is 2^53 + 1. A detour through double would round it to 9007199254740992, and
        // the last digit would give it away.
        for (const char *args :
             { R"({"token":1,"buscaSMPModeloIntegracao":{"IdSMP":9007199254740993}})",
               R"({"token":1,"buscaSMPModeloIntegracao":{"IdSMP":"9007199254740993"}})" }) {
            const QByteArray xml = writeRequest(b, argumentsFromJson(b, json(args)));
            QVERIFY2(xml.contains(">9007199254740993<"), xml.constData());
        }
        // The largest signed 64-bit value, given as a string. Only the conversion is tried here,
        // not writeRequest, so the token can be left out.
        const CallArguments max = argumentsFromJson(
            b, json(R"({"buscaSMPModeloIntegracao":{"IdSMP":"9223372036854775807"}})"));
        const auto &object = std::get<RemotablePtr>(max.at("buscaSMPModeloIntegracao"));
        QCOMPARE(object->integer(u"IdSMP"), Q_INT64_C(9223372036854775807));
        const QByteArray text = QJsonDocument(objectToJson(*object)).toJson();
        // Looks for the digits alone, so the value may be written as a JSON number or as a string.
        QVERIFY2(text.contains("9223372036854775807"), text.constData());
    }

    // Decimals keep their digits (a number as its shortest round-trip text,
    // a string as given); enumeration members are UTF-8.
    void exactDecimalsAndMembers()
    {
        const OperationBinding b = describeOperation("INFe", "EnvioNFeColeta");
        // 1237.05 and 0.1 have no exact binary form and must not show extra digits. The string has
        // 22 digits, more than a double can hold, so it must not pass through one. 1e21 has to be
        // written out because an XML Schema decimal has no exponent.
        for (const auto &[args, text] :
             { std::pair { R"({"taraContainer":1237.05})", ">1237.05<" },
               std::pair { R"({"taraContainer":"12345678901234567890.12"})",
                           ">12345678901234567890.12<" },
               std::pair { R"({"taraContainer":0.1})", ">0.1<" },
               std::pair { R"({"taraContainer":1e21})", ">1000000000000000000000<" } }) {
            const QByteArray xml = writeRequest(b, argumentsFromJson(b, json(args)));
            QVERIFY2(xml.contains(text), xml.constData());
        }
        const OperationBinding c = describeOperation("ICTe", "BuscarCTes");
        const QByteArray xml = writeRequest(
            c, argumentsFromJson(c, json(R"({"protocolo":{"Destinatario":{"DadosBancarios":
                                          {"TipoContaBanco":"Poupança"}}},
                                          "tipoDocumentoRetorno":"XML","inicio":0,"limite":1})")));
        // The search starts at the local name, so the element may carry any prefix.
        QVERIFY2(xml.contains("TipoContaBanco>Poupança<"), xml.constData());
    }

    // What goes over HTTP: POST with the registered SOAP action quoted, the
    // interface's encoding, and an answer read from a real socket.
    void requestOnTheWire()
    {
        CannedHttpServer server;
        server.answer
            = CannedHttpServer::http("200 OK", "text/xml; charset=utf-8", agruparAnswer("6"));
        SoapClient client(server.url());
        const CallResult r
            = client.call("ICargas", "AgruparCargas",
                          argumentsFromJson(describeOperation("ICargas", "AgruparCargas"),
                                            json(R"({"ProtocoloCargas":[1,2,3]})")));
        // The 6 comes from the canned answer, which shows that the body received over the socket
        // is what was read.
        QCOMPARE(std::get<RemotablePtr>(r.result)->integer(u"Objeto"), 6);
        const QByteArray request = server.lastRequest();
        QVERIFY(request.startsWith("POST /svc "));
        // The quotes belong to the header's value: SOAP 1.1 wants the action as a quoted string.
        QVERIFY2(request.contains("SOAPAction: \"http://tempuri.org/ICargas/AgruparCargas\""),
                 request.constData());
        QVERIFY(request.contains("Content-Type: text/xml; charset=utf-8"));
    }

    // An interface registered with ISO-8859-1 gets Latin-1 requests; what
    // Latin-1 cannot hold travels as a character reference.
    void latin1Interface()
    {
        CannedHttpServer server;
        // The content type names no charset and the body has no XML declaration; the body is plain
        // ASCII, so the encoding makes no difference to the answer.
        server.answer = CannedHttpServer::http(
            "200 OK", "text/xml",
            envelope("<m:averbaCTeResponse xmlns:m=\"urn:ATMWebSvr\"><return>ok</return>"
                     "</m:averbaCTeResponse>"));
        SoapClient client(server.url());
        CallArguments args;
        // One character of each sort: ã exists in Latin-1 as the byte E3, while the euro sign,
        // U+20AC or 8364 in decimal, does not.
        args["usuario"] = QStringLiteral("joão €");
        const CallResult r = client.call("ATMWebSvrPortType", "averbaCTe", args);
        QCOMPARE(std::get<QString>(r.result), QStringLiteral("ok"));
        const QByteArray request = server.lastRequest();
        // The charset in the HTTP header and the encoding in the XML declaration must agree with
        // each other and with the bytes, so all three are checked.
        QVERIFY(request.contains("charset=ISO-8859-1"));
        QVERIFY(request.contains("encoding=\"ISO-8859-1\""));
        QVERIFY2(request.contains("jo\xe3o &#8364;"), request.constData());
        QVERIFY(request.contains("SOAPAction: \"urn:ATMWebSvr#averbaCTe\""));
    }

    void transportFailures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // A value of -1 stands for a SoapFault, which the test catches separately; other rows hold
        // a SoapCallError kind.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("says");
        // A readable fault in the body takes precedence over the status, so the caller learns the
        // server's own reason and not just the number 500.
        QTest::newRow("fault with 500")
            << CannedHttpServer::http("500 Internal Server Error", "text/xml", envelope(faultBody))
            << -1 << "Carga inexistente";
        // The page contains the word Fault, so a fault has to be recognised by its envelope and
        // not by searching the text.
        QTest::newRow("html error page")
            << CannedHttpServer::http("500 Internal Server Error", "text/html",
                                      "<html><body>Fault in the server</body></html>")
            << int(SoapCallError::HttpStatus) << "HTTP status 500";
        QTest::newRow("not found") << CannedHttpServer::http("404 Not Found", "text/plain", "no")
                                   << int(SoapCallError::HttpStatus) << "HTTP status 404";
        // A status of 200 does not make the body acceptable: the failure is reported for the
        // content, not for the status.
        QTest::newRow("json answer")
            << CannedHttpServer::http("200 OK", "application/json", "{\"ok\":true}")
            << int(SoapCallError::NotXml) << "not XML";
        QTest::newRow("closed without answer")
            << QByteArray() << int(SoapCallError::Transport) << "no answer";
        // The 300 ms in the expected text is the timeout that transportFailures sets on the
        // client; the two have to be changed together.
        QTest::newRow("silent server")
            << QByteArray("hang") << int(SoapCallError::Timeout) << "no answer within 300 ms";
    }

    // Every failure names the operation and endpoint, never the address's
    // credentials or query.
    void transportFailures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, kind);
        QFETCH(QString, says);
        CannedHttpServer server;
        server.answer = answer;
        // Puts a user, a password and a query into the address so that the last check has
        // something to look for.
        SoapClient client(server.url(QStringLiteral("ana:s3cret"), QStringLiteral("token=abc")));
        client.setTimeout(300);
        // Filled by either handler, so the checks on wording and on secrets below apply to faults
        // and to other failures alike.
        QString message;
        try {
            client.call("ICargas", "AgruparCargas", {});
            QFAIL("no failure");
        } catch (const SoapFault &f) {
            QCOMPARE(kind, -1);
            message = f.message();
        } catch (const SoapCallError &e) {
            QCOMPARE(int(e.kind()), kind);
            message = e.message();
        }
        QVERIFY2(message.contains(says), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("ICargas.AgruparCargas at http://127.0.0.1:")),
                 qPrintable(message));
        // These are plain substring checks, so any message wording that happens to contain "ana"
        // or "token" fails here too.
        QVERIFY2(!message.contains("s3cret") && !message.contains("ana")
                     && !message.contains("token"),
                 qPrintable(message));
    }

    void refusedConnection()
    {
        // Listening without a port number lets the system choose a free one. The inner scope
        // closes the probe before the client connects, so the port is known but nobody listens on
        // it.
        quint16 port;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            port = probe.serverPort();
        }
        SoapClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
        try {
            client.call("IXVQCep", "AS_GetProviderNames", {});
            QFAIL("no failure");
        } catch (const SoapCallError &e) {
            QCOMPARE(e.kind(), SoapCallError::Transport);
            QVERIFY2(e.message().contains("IXVQCep.AS_GetProviderNames at http://127.0.0.1"),
                     qPrintable(e.message()));
        }
    }

    // An answer larger than the reader's limit is refused while it arrives.
    void oversizedAnswer()
    {
        CannedHttpServer server;
        // The 200000 digits would not fit an int either, but that would be a BadResponse as in
        // unreadableAnswers_data. The NotXml kind expected below shows that the size limit strikes
        // first.
        server.answer
            = CannedHttpServer::http("200 OK", "text/xml", agruparAnswer(QByteArray(200000, '1')));
        SoapClient client(server.url());
        XmlLimits limits;
        limits.maxBytes = 100000;
        client.setLimits(limits);
        try {
            client.call("ICargas", "AgruparCargas", {});
            QFAIL("accepted");
        } catch (const SoapCallError &e) {
            QCOMPARE(e.kind(), SoapCallError::NotXml);
            // The message has to state the limit that was exceeded, here the 100000 bytes set
            // above.
            QVERIFY2(e.message().contains("100000"), qPrintable(e.message()));
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_soap_calls)
#include "tst_soap_calls.moc"
