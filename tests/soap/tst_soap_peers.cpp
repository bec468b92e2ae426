// Round trips of every service interface through SOAP peers that no one here
// wrote, started on 127.0.0.1 by the test: PHP's SoapServer fed our own WSDL
// (document/literal and rpc/encoded), PHP's SoapServer without WSDL
// (rpc/encoded as SOAP 1.1 section 5 writes it) and Perl's SOAP::Lite
// (rpc/encoded with multi-reference values and base64 text). Each peer logs
// the arguments as it read them: every string, decimal, date and enumeration
// member we sent must arrive unchanged; the peer answers with a value of the
// result type, which must come back as given.

#include "services/Services.h"
#include "soap/Envelope.h"
#include "soap/SoapClient.h"
#include "soap/SoapJson.h"
#include "soap/Wsdl.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

using namespace korva::soap;

namespace {

// The path hangs on KORVA_SOURCE_DIR, which must name the root of the source tree. If it is unset
// the path becomes relative to the working directory.
QString peerScript(const char *name)
{
    return QDir(qEnvironmentVariable("KORVA_SOURCE_DIR"))
        .filePath(QStringLiteral("tests/soap/peers/") + QLatin1String(name));
}

// Listening without a port number lets the system choose one. The probe closes when it goes out of
// scope, so the peer can bind the number that is returned. startPhp() needs it before the process
// exists, for the WSDL and for the command line.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Every scalar of a JSON value as text (numbers in their shortest form).
void leaves(const QJsonValue &v, QStringList &out)
{
    // Member names are dropped and a null adds nothing, so the list holds bare values in no order
    // that a caller may rely on.
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            leaves(it.value(), out);
    } else if (v.isArray()) {
        for (const QJsonValue &item : v.toArray())
            leaves(item, out);
    } else if (v.isString()) {
        out.append(v.toString());
    } else if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers below 9e15 are held exactly by a double and print as integers, so 12 gives
        // "12". Others get 17 significant digits without trailing zeros, so 1237.05 gives
        // "1237.05".
        out.append(d == qint64(d) && std::abs(d) < 9e15 ? QString::number(qint64(d))
                                                        : QString::number(d, 'g', 17));
    } else if (v.isBool()) {
        out.append(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

// The elements of a request body in document order, as name=text (names
// without namespaces; PHP and we may choose other prefixes and types).
QStringList bodyShape(const QByteArray &envelope)
{
    // Gives for example "Autenticar", "Login=ç", "Senha=ã". An element without text is listed by
    // its name alone. On malformed XML the reader reports its end, and the shape is what was read
    // up to there.
    QStringList shape;
    QXmlStreamReader r(envelope);
    bool body = false;
    QString text;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            // The test comes before the flag is set, so Body itself and everything in front of it,
            // such as a header, stay out of the shape.
            if (body)
                shape << r.name().toString();
            body = body || r.name() == u"Body";
            // Text is dropped at every start and end tag, so the indentation between elements
            // never counts as a value.
            text.clear();
            break;
        case QXmlStreamReader::Characters:
            text += r.text();
            break;
        case QXmlStreamReader::EndElement:
            // Only an element with its own text reaches this with something in `text`, and it is
            // the one added last. Blank text counts as none, but other text is kept with its outer
            // spaces.
            if (!text.trimmed().isEmpty())
                shape.last() += u'=' + text;
            text.clear();
            break;
        default:
            break;
        }
    }
    return shape;
}

} // namespace

// A peer process serving one interface.
class Peer
{
public:
    // A failing QVERIFY or QCOMPARE returns from the test at once, so stopping the process here
    // covers every way out. The wait lets the process end before its QProcess is destroyed.
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // PHP's SoapServer under PHP's built-in web server: WSDL mode when
    // `wsdl` is given, else non-WSDL mode with `uri`.
    QString startPhp(const QString &dir, const QString &wsdlOf, const QString &uri)
    {
        // The order matters: url() reads m_port, so the port is chosen before the WSDL that
        // carries the address is written. m_answers is set before any step that can fail, because
        // roundTrip() calls setAnswer() before it looks at the error.
        m_log = dir + QStringLiteral("/calls.log");
        m_answers = dir + QStringLiteral("/answers.json");
        m_port = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // PEER_WSDL is added just in WSDL mode, while PEER_URI is passed in both.
        if (!wsdlOf.isEmpty()) {
            const QByteArray wsdl = writeWsdl(wsdlOf, url().toString());
            QFile f(dir + QStringLiteral("/service.wsdl"));
            if (!f.open(QIODevice::WriteOnly) || f.write(wsdl) != wsdl.size())
                return QStringLiteral("cannot write the WSDL");
            env.insert(QStringLiteral("PEER_WSDL"), f.fileName());
        }
        env.insert(QStringLiteral("PEER_URI"), uri);
        env.insert(QStringLiteral("PEER_LOG"), m_log);
        env.insert(QStringLiteral("PEER_ANSWERS"), m_answers);
        m_process.setProcessEnvironment(env);
        // PHP's web server logs every connection there; its faults come back as SOAP faults.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("php"),
                        { QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                          peerScript("php_server.php") });
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("cannot start php: %1").arg(m_process.errorString());
        // A started process is not yet a listening one, so connections are tried until one
        // succeeds. With 100 tries, each waiting up to 100 ms and then pausing 50 ms, this gives
        // up after roughly 5 to 15 seconds.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (s.waitForConnected(100))
                return {};
            QThread::msleep(50);
        }
        return QStringLiteral("php did not listen on %1").arg(m_port);
    }

    // SOAP::Lite's HTTP daemon; it prints its port.
    QString startSoapLite(const QString &dir)
    {
        // This peer gets no answers file: m_answers stays empty, so setAnswer() must not be used
        // with it.
        m_log = dir + QStringLiteral("/calls.log");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PEER_LOG"), m_log);
        m_process.setProcessEnvironment(env);
        // Errors go straight to the test's own error output, which leaves standard output to carry
        // just the port line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("perl"), { peerScript("soaplite_server.pl") });
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("cannot start perl: %1").arg(m_process.errorString());
        // Output can arrive in pieces, so it is collected until a line is complete. The wait fails
        // on a timeout or when the process ends early, for instance because a Perl module is not
        // installed.
        QByteArray line;
        while (!line.contains('\n')) {
            if (!m_process.waitForReadyRead(30000))
                return QStringLiteral("SOAP::Lite did not start");
            line += m_process.readAllStandardOutput();
        }
        // The first five characters are a prefix and the rest must be just the number: five
        // characters followed by 40123 give 40123. Anything else makes toInt() return 0, which is
        // reported as an error with the text received.
        m_port = line.trimmed().mid(5).toInt();
        return m_port > 0 ? QString() : QStringLiteral("no port in \"%1\"").arg(line);
    }

    // Writes an object with one member, the operation name, and replaces any earlier answer. It
    // needs the path set by startPhp(). The file is closed on return, so its content is complete
    // before the client makes its call.
    void setAnswer(const QString &operation, const QJsonValue &answer)
    {
        QFile f(m_answers);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject { { operation, answer } }).toJson());
    }

    // The arguments of the last call as the peer read them.
    QJsonValue lastArguments() const
    {
        // The log has one JSON array per line, with the arguments at index 1. The final newline is
        // trimmed, or the last entry would be an empty line. Without a log the result is null,
        // which leaves() turns into no values, so the caller reports the first sent value as not
        // arrived.
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).array().at(1);
    }

    // Usable only once a start method has set the port.
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)); }

private:
    // One Peer runs one process. The start methods fill in the other fields, and the port stays 0
    // until then.
    QProcess m_process;
    int m_port = 0;
    QString m_log;
    QString m_answers;
};

// Both tests draw on one table. roundTrip() starts a new peer for each row and checks both
// directions; phpClientWritesOurRequest() takes just the php-wsdl rows, starts no server and
// compares request bodies.
class tst_soap_peers : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all rows, which look up their interfaces by name.
    void initTestCase() { korva_register_services(); }

    void roundTrip_data()
    {
        // One of "php-wsdl", "php-rpc" or "soaplite". roundTrip() treats whatever is not
        // "soaplite" as PHP, and PHP runs without WSDL unless the value is "php-wsdl".
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("intf");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QByteArray>("answer"); // the value the peer answers with
        QTest::addColumn<QByteArray>("expected"); // our result, as JSON

        // Serves as answer and expected result alike, so a difference can only come from the trip.
        // The accents test the encoding, & and < the XML escaping.
        const QByteArray retorno = R"({"Id":7,"Mensagem":"Olá, ção º & <b>","Identificador":"ã"})";
        QTest::newRow("tracking document, PHP WSDL")
            << "php-wsdl"
            << "SiviraFullWebServiceSoap"
            << "Autenticar" << QByteArray(R"({"Login":"João ç","Senha":"ã º & <"})") << retorno
            << retorno;
        QTest::newRow("tracking rpc GET binding, PHP WSDL")
            << "php-wsdl"
            << "SiviraFullWebServiceHttpGet"
            << "Autenticar" << QByteArray(R"({"Login":"Conceição","Senha":"nº 5 & <"})") << retorno
            << retorno;
        QTest::newRow("tracking rpc POST binding, PHP without WSDL")
            << "php-rpc"
            << "SiviraFullWebServiceHttpPost"
            << "Autenticar" << QByteArray(R"({"Login":"ç","Senha":"ã<&"})") << retorno << retorno;
        // The quantity has 22 digits, more than a double can hold, so decimals are written as
        // strings. A detour through a floating-point number on either side would change the text
        // and fail the row.
        const QByteArray devolucao
            = R"([{"IdViagem":5,"ItensDevolvidos":[{"Codigo":"ç","CubagemDevolida":"2.25",
                   "PesoBrutoDevolvido":"0.5","PesoLiquidoDevolvido":"1",
                   "QtdeDevolvida":"12345678901234567890.12","ValorDevolvido":"1237.05"}],
                   "Motivo":"Devolução º & <","TipoRetorno":1}])";
        QTest::newRow("tracking rpc arrays of structs with decimals, PHP WSDL")
            << "php-wsdl"
            << "SiviraFullWebServiceHttpGet"
            << "RetornarViagemDevolucao"
            << QByteArray(R"({"Login":"ç","Senha":"ã","CNPJEmissor":"º","viagemFechadas":"&",
                              "viagensCanceladas":"<","periodoHoras":"24 ç"})")
            << devolucao << devolucao;
        // The argument is itself markup, which must be escaped on the way out and arrive as text,
        // not as child elements.
        QTest::newRow("traceability, PHP WSDL")
            << "php-wsdl"
            << "LeitorCarnesWS"
            << "xml"
            << QByteArray(R"({"xml":"<nfe>carne & ç</nfe>","codigoEmpresa":"º12","senha":"ã<"})")
            << QByteArray(R"("recebido: ação º & <ok>")")
            << QByteArray(R"("recebido: ação º & <ok>")");

        const QByteArray cep
            = R"({"cod_munic":"4205407","cep":"88010-000","endereco":"Rua Conceição, nº 5 & <b>","uf":"SC","nome_munic":"São José","bairro":"Centro º"})";
        // Without a WSDL the peer cannot know the struct's type, so the answer names it: "@type"
        // holds namespace and name, "@value" the members. The expected result is the plain struct,
        // without that wrapper.
        QTest::newRow("postal codes, PHP without WSDL (typed structs)")
            << "php-rpc"
            << "IXVQCep"
            << "ConsultaEndereco"
            << QByteArray(R"({"pHashAut":"ç","endereco":"Rua ã","bairro":"º","nome_munic":"&",
                              "uf":"<","limit":5,"pInfo":"ação"})")
            << ("[{\"@type\":[\"urn:U_XVQ-IXVQCep\",\"CepStruct\"],\"@value\":" + cep + "}]")
            << ("[" + cep + "]");
        // The answer is empty because roundTrip() sets none for this peer; the expected value has
        // to match what the script returns. The first and third items are equal, and each must
        // come back as a full object in its place.
        QTest::newRow("postal codes, SOAP::Lite multi-references")
            << "soaplite"
            << "IXVQCep"
            << "ConsultaEndereco"
            << QByteArray(R"({"pHashAut":"ç","endereco":"Rua ã","bairro":"º","nome_munic":"&",
                              "uf":"<","limit":5,"pInfo":"ação"})")
            << QByteArray()
            << QByteArray(
                   R"([{"cod_munic":"4205407","cep":"88010-000","endereco":"Rua Conceição, nº 5 & <b>","uf":"SC","nome_munic":"São José","bairro":"Centro º"},
                             {"cod_munic":"4205407","cep":"88010-000","endereco":"Rua Conceição, nº 5 & <b>","uf":"SC","nome_munic":"Florianópolis","bairro":"Centro º"},
                             {"cod_munic":"4205407","cep":"88010-000","endereco":"Rua Conceição, nº 5 & <b>","uf":"SC","nome_munic":"São José","bairro":"Centro º"}])");

        // Shared by the four rows whose result carries a boolean Objeto. DataRetorno is plain text
        // here, so it must not be parsed as a date.
        const QByteArray retornoBool
            = R"({"CodigoMensagem":200,"DataRetorno":"17/12/2026 ç","Mensagem":"ação º & <","Objeto":true,"Status":true})";
        QTest::newRow("cargo, PHP WSDL")
            << "php-wsdl"
            << "ICargas"
            << "InformarInicioViagemCarga"
            << QByteArray(R"({"protocoloCarga":12,"dataHora":"17/12/2026 10:00 ç"})") << retornoBool
            << retornoBool;
        // PHP may read the one-element listaChaves as a lone value instead of an array. leaves()
        // flattens both to the same text, so the check holds either way.
        QTest::newRow("invoices with decimals, PHP WSDL")
            << "php-wsdl"
            << "INFe"
            << "EnvioNFeColeta" << QByteArray(R"({"numeroOS":"OS ç","numeroContainer":"ã º",
                              "taraContainer":"12345678901234567890.12",
                              "listaLacres":["lacre ç","& <"],"listaChaves":["ã"]})")
            << retornoBool << retornoBool;
        // TipoContaBanco carries a non-ASCII value two levels down, and inicio is 0, which must be
        // sent and not dropped as empty. The answer sets two members, and the result must show no
        // others.
        QTest::newRow("transport documents with a non-ASCII member, PHP WSDL")
            << "php-wsdl"
            << "ICTe"
            << "BuscarCTes" << QByteArray(R"({"protocolo":{"Destinatario":{"NomeFantasia":"José ç",
                              "DadosBancarios":{"Agencia":"º1","TipoContaBanco":"Poupança"}},
                              "RastreamentoPedido":"º & <"},
                              "tipoDocumentoRetorno":"XML","inicio":0,"limite":10})")
            << QByteArray(R"({"Mensagem":"ação","Status":true})")
            << QByteArray(R"({"Mensagem":"ação","Status":true})");
        // The amount is a JSON number here, not a string as in the other decimal rows. leaves()
        // writes it as "1237.05", and the peer must have read exactly that text.
        QTest::newRow("transport documents with a decimal number, PHP WSDL")
            << "php-wsdl"
            << "ICTe"
            << "AnularCTe" << QByteArray(R"({"protocoloCTe":3,"dataEventoDesacordo":"17/12/2026 ç",
                              "valorCTeSustituicao":1237.05,"cnpjTomador":"ã",
                              "observacaoCTeAnulacao":"º & <","observacaoCTeSustituicao":"ç"})")
            << retornoBool << retornoBool;
        // dataEvento must reach the peer as the same text, so a time zone or fractional seconds
        // added on the way would fail the row.
        QTest::newRow("manifests with a date, PHP WSDL")
            << "php-wsdl"
            << "IMDFe"
            << "AtualizarSituacaoMDFeAquaviario"
            << QByteArray(R"({"chaveMDFe":"ç","statusMDFe":"Encerrado","protocolo":"º",
                              "dataEvento":"2026-12-17T10:20:30","mensagemRetornoSefaz":"& <",
                              "motivo":"ã"})")
            << retornoBool << retornoBool;
        QTest::newRow("NF-e retrieval, PHP WSDL")
            << "php-wsdl"
            << "InvoiceCareServicesSoap"
            << "ObterDadosNFe"
            << QByteArray(R"({"userName":"ç","Password":"ã & <","chaveNFe":"º351"})")
            << QByteArray(R"("<NFe>ção & º</NFe>")") << QByteArray(R"("<NFe>ção & º</NFe>")");

        // dtcancelamento is empty and eventos is 0: both must come back as present values, not as
        // missing members.
        const QByteArray nfe
            = R"({"chave":"351","situacao":"autorizada ç","serie":"1","dtautorizacao":"2026-12-17","dtemissao":"2026-12-16","dtcancelamento":"","docdestinatario":"º","nomedestinatario":"José & <Cia>","cnpj":"123","nnf":42,"codnf":7,"xmldestinatario":"<x>ã</x>","eventos":0,"email":"ç@x"})";
        QTest::newRow("addressed invoices, PHP without WSDL")
            << "php-rpc"
            << "IXVQ"
            << "ConsultaNotasDestinadas"
            << QByteArray(R"({"grupo":"ç","cnpj":"ã","datainicial":"2026-12-01","datafinal":"º",
                              "limit":2,"customwhere":"a < b & c"})")
            << ("[" + nfe + "]") << ("[" + nfe + "]");
        QTest::newRow("route planning, PHP WSDL")
            << "php-wsdl"
            << "VisiLog_Rotas_PRO_WSSoap"
            << "getRotas"
            << QByteArray(
                   R"({"SeacAut":"ç","Lote":"ã","status":"º","codRota":"& <","date":"2026-12-17"})")
            << QByteArray(R"("rota ção")") << QByteArray(R"("rota ção")");
        // MensagensErro is an empty list and must come back as [], neither null nor left out.
        QTest::newRow("risk management, PHP WSDL")
            << "php-wsdl"
            << "ISMP"
            << "BuscaTiposCarga"
            << QByteArray(
                   R"({"token":9,"buscaTiposCargaModeloIntegracao":{"TipoCarga":"ção º & <"}})")
            << QByteArray(R"({"MensagensErro":[],"TransacaoOk":true,
                              "TiposCarga":[{"IdTipoCarga":1,"TipoCarga":"Refrigerada ç"}]})")
            << QByteArray(R"({"MensagensErro":[],"TransacaoOk":true,
                              "TiposCarga":[{"IdTipoCarga":1,"TipoCarga":"Refrigerada ç"}]})");
        // Both lists hold a single item, and the result must still be an array of one.
        QTest::newRow("freight card, PHP WSDL")
            << "php-wsdl"
            << "WSTransacional"
            << "execute"
            << QByteArray(R"({"arg0":{"context":"ação","fields":[{"key":"º","value":"& <"}]}})")
            << QByteArray(R"([{"key":"mensagem","value":"ção"}])")
            << QByteArray(R"([{"key":"mensagem","value":"ção"}])");
        // Every character in this row exists in ISO-8859-1.
        QTest::newRow("cargo insurance (ISO-8859-1), PHP WSDL")
            << "php-wsdl"
            << "ATMWebSvrPortType"
            << "averbaCTe"
            << QByteArray(R"({"usuario":"ç","senha":"ã","codatm":"º","xmlCTe":"<CTe>& ç</CTe>"})")
            << QByteArray(R"("averbado ção")") << QByteArray(R"("averbado ção")");
    }

    void roundTrip()
    {
        QFETCH(QString, peer);
        QFETCH(QString, intf);
        QFETCH(QString, op);
        QFETCH(QByteArray, args);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, expected);

        // A new directory per row keeps the log down to this row's call, which lastArguments()
        // relies on.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const OperationBinding binding = describeOperation(intf, op);
        // Declared after `dir`, so it is destroyed first: the process is stopped before its log
        // and WSDL are deleted.
        Peer server;
        QString error;
        if (peer == QLatin1String("soaplite")) {
            error = server.startSoapLite(dir.path());
        } else {
            error
                = server.startPhp(dir.path(), peer == QLatin1String("php-wsdl") ? intf : QString(),
                                  binding.nameSpace);
            // The brackets let a bare string such as "rota ção" be parsed as the one item of an
            // array. An object or array passes through the same way.
            QJsonValue value = QJsonDocument::fromJson("[" + answer + "]").array().at(0);
            // An RPC answer is handed over as it is.
            if (binding.document) // a wrapped answer: its result element
                value = QJsonObject { { binding.returnName, value } };
            server.setAnswer(op, value);
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const QJsonObject json = QJsonDocument::fromJson(args).object();
        // JSON that does not parse gives an empty object. Stopping here keeps a mistyped row from
        // passing with nothing sent and nothing compared.
        QVERIFY(!json.isEmpty());
        SoapClient client(server.url());
        client.setTimeout(30000);
        CallResult result;
        // Caught so that the row fails with the client's own message. QFAIL returns, so `result`
        // is read only after a successful call.
        try {
            result = client.call(binding, argumentsFromJson(binding, json));
        } catch (const SoapError &e) {
            QFAIL(qPrintable(e.message()));
        }
        const QJsonValue got = resultToJson(binding, result);
        const QJsonValue want = QJsonDocument::fromJson("[" + expected + "]").array().at(0);
        // Both sides are written out anew by Qt, so spacing and member order in the table do not
        // matter. The order of array items does.
        QCOMPARE(QJsonDocument(QJsonArray { got }).toJson(QJsonDocument::Compact),
                 QJsonDocument(QJsonArray { want }).toJson(QJsonDocument::Compact));

        // Every value we sent, as the peer read it.
        QStringList sent, read;
        leaves(json, sent);
        leaves(server.lastArguments(), read);
        // Names and positions are ignored, and extra values the peer logged are allowed: a sent
        // value just has to occur somewhere, character for character.
        for (const QString &s : std::as_const(sent))
            QVERIFY2(read.contains(s),
                     qPrintable(QStringLiteral("\"%1\" did not arrive; the peer read: %2")
                                    .arg(s, read.join(QStringLiteral(" | ")))));
    }

    // PHP's SoapClient fed our WSDL writes the same request as we do: the
    // WSDL describes exactly our envelopes, in both styles.
    void phpClientWritesOurRequest_data() { roundTrip_data(); }
    // Leaves the answer columns of the shared table unused, since only requests are compared.
    void phpClientWritesOurRequest()
    {
        QFETCH(QString, peer);
        QFETCH(QString, intf);
        QFETCH(QString, op);
        QFETCH(QByteArray, args);
        // The comparison needs a WSDL, so rows for peers without one have nothing to check here.
        if (peer != QLatin1String("php-wsdl"))
            QSKIP("a row for another peer");
        QTemporaryDir dir;
        QFile wsdl(dir.filePath(QStringLiteral("service.wsdl")));
        QVERIFY(wsdl.open(QIODevice::WriteOnly));
        // No server is started, so the address only fills the WSDL's address field.
        wsdl.write(writeWsdl(intf, QStringLiteral("http://127.0.0.1:1/")));
        // Closing flushes the file, so the PHP process finds the WSDL complete.
        wsdl.close();
        const OperationBinding binding = describeOperation(intf, op);
        const QJsonObject json = QJsonDocument::fromJson(args).object();
        QProcess php;
        // The row's own text is passed, not `json`, because QJsonObject sorts its members. For
        // RetornarViagemDevolucao that would put CNPJEmissor before Login and shift the positional
        // arguments.
        php.start(QStringLiteral("php"),
                  { peerScript("php_client.php"), wsdl.fileName(), op,
                    QString::fromUtf8(args), // in parameter order (rpc takes them by position)
                    binding.document ? QStringLiteral("document") : QStringLiteral("rpc") });
        QVERIFY(php.waitForFinished(30000));
        const QByteArray theirs = php.readAllStandardOutput();
        // A script that fails, or prints something other than an envelope, is reported here with
        // both its outputs instead of as a confusing difference in shape.
        QVERIFY2(php.exitCode() == 0 && theirs.contains("Envelope"),
                 (theirs + php.readAllStandardError()).constData());
        const QByteArray ours = writeRequest(binding, argumentsFromJson(binding, json));
        // Compares names, order and text below Body, so elements missing, added or moved on either
        // side fail the row.
        QCOMPARE(bodyShape(theirs), bodyShape(ours));
    }
};

// Runs the tests with a core application and no GUI, so no display is needed.
QTEST_GUILESS_MAIN(tst_soap_peers)
#include "tst_soap_peers.moc"
