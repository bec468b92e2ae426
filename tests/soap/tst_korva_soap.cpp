// korva-soap as a user runs it: counts, interface list, WSDL, calls against
// the spyne server, and exit codes (bad arguments send nothing).

#include "SoapTestServers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Runs the korva-soap binary as a child process and checks its exit code, standard output and
// standard error, which korvaSoap() collects in a Run. The call tests talk to one SpyneServer,
// started before the first test and stopped after the last. The tests for bad arguments use a
// CannedHttpServer in this process instead, to count connections. KORVA_BINARY_DIR must point at
// the build for any of this to work, and KORVA_SOURCE_DIR at the sources for the Python server.
struct Run
{
    int code = -1;
    QByteArray out;
    QString err;
};

// The code stays -1 when the program cannot start, crashes or runs longer than 60 seconds, so it
// never looks like a real exit code to the tests. An empty env means the child inherits this
// process's environment.
Run korvaSoap(const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(QDir(qEnvironmentVariable("KORVA_BINARY_DIR")).filePath("bin/korva-soap"), args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class tst_korva_soap : public QObject
{
    Q_OBJECT

    SpyneServer m_server;

private slots:
    // A failure here makes Qt Test skip the test functions, including those that need no server.
    void initTestCase()
    {
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { m_server.stop(); }

    void listCounts()
    {
        const Run r = korvaSoap({ "list" });
        QCOMPARE(r.code, 0);
        // The whole output is compared, so adding or removing a registered operation, class or
        // type means updating these totals.
        QCOMPARE(r.out,
                 QByteArray("13 modules, 15 interfaces, 281 operations, 1101 classes, "
                            "460 types\n"));
        const Run names = korvaSoap({ "list", "--interfaces" });
        QCOMPARE(names.code, 0);
        // Trimming drops the final newline, which would otherwise add an empty sixteenth entry.
        const QList<QByteArray> lines = names.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 15);
        QCOMPARE(lines.first(), QByteArray("SiviraFullWebServiceSoap"));
        // Together with the first and last names, this one from the middle pins the order of the
        // list.
        QCOMPARE(lines.at(5), QByteArray("ICargas"));
        QCOMPARE(lines.last(), QByteArray("ATMWebSvrPortType"));
    }

    void wsdlOfAnInterface()
    {
        const Run r = korvaSoap({ "wsdl", "IXVQCep", "--address", "https://xvq.example/soap" });
        QCOMPARE(r.code, 0);
        QXmlStreamReader xml(r.out);
        int operations = 0;
        QString style, address;
        QStringList actions;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto a = xml.attributes();
            // WSDL has operation elements of its own in the port type and the binding. Only those
            // in the SOAP namespace carry style and soapAction, so the namespace check keeps each
            // operation from being counted more than once.
            if (xml.name() == u"operation"
                && xml.namespaceUri() == u"http://schemas.xmlsoap.org/wsdl/soap/") {
                ++operations;
                style = a.value("style").toString();
                actions << a.value("soapAction").toString();
            } else if (xml.name() == u"address") {
                address = a.value("location").toString();
            }
        }
        // The loop also ends on malformed XML, so this check tells a complete document from a
        // broken one.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(operations, 9);
        QCOMPARE(style, QStringLiteral("rpc"));
        QCOMPARE(actions.last(), QStringLiteral("urn:U_XVQ-IXVQCep#ConsultaEndereco"));
        QCOMPARE(address, QStringLiteral("https://xvq.example/soap"));
    }

    // The providers' namespaces are settings: environment first, then the
    // module's settings file; the placeholders stay without either.
    void providerNamespacesAreSettings()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath("report-module.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The three providers cover the three cases: traceability is set here and in the
        // environment, tracking only here, and freightcard in neither place.
        f.write("[soap]\ntracking=https://tracking.example.com/ws/Service.asmx\n"
                "traceability=https://settings.example.com/\n");
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KORVA_SETTINGS", ini);
        env.insert("KORVA_SOAP_NS_TRACEABILITY", "https://leitor.example.com/");
        // The environment is copied from the caller's, where these two could be set and would
        // override the cases under test.
        env.remove("KORVA_SOAP_NS_TRACKING");
        env.remove("KORVA_SOAP_NS_FREIGHTCARD");
        // Yields an empty string when the output is empty or has no definitions element, so a
        // failed run shows up as a mismatch.
        const auto targetNamespace = [](const QByteArray &wsdl) {
            QXmlStreamReader xml(wsdl);
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement
                    && xml.name() == u"definitions")
                    return xml.attributes().value("targetNamespace").toString();
            }
            return QString();
        };
        QCOMPARE(targetNamespace(korvaSoap({ "wsdl", "LeitorCarnesWS" }, env).out),
                 QStringLiteral("https://leitor.example.com/"));
        QCOMPARE(targetNamespace(korvaSoap({ "wsdl", "SiviraFullWebServiceSoap" }, env).out),
                 QStringLiteral("https://tracking.example.com/ws/Service.asmx"));
        // Neither source names this provider, so the built-in placeholder is expected.
        QCOMPARE(targetNamespace(korvaSoap({ "wsdl", "WSTransacional" }, env).out),
                 QStringLiteral("http://transacional.cartaofrete.example"));
        // The setting has to reach the requests as well as the WSDL, so the envelope is checked
        // for the same namespace.
        const Run request = korvaSoap({ "envelope", "SiviraFullWebServiceSoap", "Autenticar",
                                        R"({"Login":"l","Senha":"s"})" },
                                      env);
        QCOMPARE(request.code, 0);
        QVERIFY2(request.out.contains("xmlns:ns=\"https://tracking.example.com/ws/Service.asmx\""),
                 request.out.constData());
    }

    void callPrintsJson()
    {
        // Senha comes before Login in the JSON, yet the expected answer is "ana/s" with the login
        // first: the order of the keys must not matter.
        const Run doc
            = korvaSoap({ "call", m_server.url("sivira").toString(), "SiviraFullWebServiceSoap",
                          "Autenticar", R"({"Senha":"s","Login":"ana"})" });
        QCOMPARE(doc.code, 0);
        // Output that is not JSON becomes an empty object here, and the Id then reads as 0 rather
        // than 3.
        const QJsonObject retorno = QJsonDocument::fromJson(doc.out).object();
        QCOMPARE(retorno.value("Id").toInteger(), 3);
        QCOMPARE(retorno.value("Mensagem").toString(), QStringLiteral("ana/s"));
        QVERIFY(!retorno.contains("Identificador")); // unset optional: left out

        // A bare scalar result and an array of objects.
        const Run scalar
            = korvaSoap({ "call", m_server.url("invoicecare").toString(), "InvoiceCareServicesSoap",
                          "ObterDadosNFe", R"({"userName":"u","Password":"p","chaveNFe":"9"})" });
        QCOMPARE(scalar.code, 0);
        // A text result is printed as a JSON string, quotes included, and ends with a newline.
        QCOMPARE(scalar.out, QByteArray("\"NFe 9 for u\"\n"));
        const Run list = korvaSoap(
            { "call", m_server.url("smp").toString(), "ISMP", "BuscaListaSMP", R"({"token":1})" });
        QCOMPARE(list.code, 0);
        const QJsonArray smps
            = QJsonDocument::fromJson(list.out).object().value("ListaResumidaSMPs").toArray();
        // A missing list reads as an empty array, so the size is checked before the first element
        // is used.
        QCOMPARE(smps.size(), 2);
        QCOMPARE(smps.at(0).toObject().value("DataInicioViagem").toString(),
                 QStringLiteral("2026-12-15T08:30:00"));
    }

    void failures()
    {
        // A SOAP fault ends with code 1 and its text on standard error. Standard output stays
        // empty, so a script reading the result gets nothing to mistake for one.
        const Run fault = korvaSoap({ "call", m_server.url("atm").toString(), "ATMWebSvrPortType",
                                      "averbaCTe", R"({"usuario":"recusado"})" });
        QCOMPARE(fault.code, 1);
        QVERIFY2(fault.err.contains("Usuário não autorizado"), qPrintable(fault.err));
        QVERIFY(fault.out.isEmpty());

        // A plain HTTP error shares code 1 with faults, while bad arguments give 2.
        const Run status = korvaSoap(
            { "call", m_server.url("nowhere").toString(), "ATMWebSvrPortType", "averbaCTe", "{}" });
        QCOMPARE(status.code, 1);
        QVERIFY2(status.err.contains("HTTP status 404"), qPrintable(status.err));
    }

    void badArgumentsSendNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        // The server's port is not known while the rows are built, so this word holds its place
        // until the test replaces it.
        const QString url = "URL";
        QTest::newRow("unknown interface")
            << QStringList { "call", url, "INada", "x", "{}" } << "Unknown interface INada";
        QTest::newRow("unknown operation")
            << QStringList { "call", url, "ICargas", "Voar", "{}" } << "no operation Voar";
        QTest::newRow("malformed json")
            << QStringList { "call", url, "ICargas", "AgruparCargas", "{\"ProtocoloCargas\":[1," }
            << "not valid JSON";
        QTest::newRow("not an object")
            << QStringList { "call", url, "ICargas", "AgruparCargas", "[1]" }
            << "must be a JSON object";
        QTest::newRow("wrong type")
            << QStringList { "call", url, "ICargas", "AgruparCargas", R"({"ProtocoloCargas":"1"})" }
            << "ProtocoloCargas: expected an array";
        QTest::newRow("unknown parameter")
            << QStringList { "call", url, "ICargas", "AgruparCargas", R"({"cargas":[]})" }
            << "cargas";
        // This row brings its own address and leaves out the JSON, so the complaint must be about
        // the URL.
        QTest::newRow("not a url")
            << QStringList { "call", "ftp://x/y", "ICargas", "AgruparCargas" }
            << "not an http or https URL";
        QTest::newRow("unknown wsdl") << QStringList { "wsdl", "INada" } << "unknown interface";
        QTest::newRow("no command") << QStringList { "voar" } << "usage";
    }

    void badArgumentsSendNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        // Each row gets a new server, so its connection count starts at 0.
        CannedHttpServer server;
        server.answer = CannedHttpServer::http("200 OK", "text/xml", "<x/>");
        args.replaceInStrings(QStringLiteral("URL"), server.url().toString());
        const Run r = korvaSoap(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // korvaSoap() blocks this thread, so a connection made meanwhile would still be waiting to
        // be accepted. Handling events now lets the server count it; without this the check below
        // would pass even if something had been sent.
        QCoreApplication::processEvents();
        QCOMPARE(server.connections(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_korva_soap)
#include "tst_korva_soap.moc"
