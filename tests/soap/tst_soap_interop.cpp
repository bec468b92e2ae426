// Calls through our client to a SOAP server of a toolkit we did not write
// (spyne, tests/soap/interop/spyne_server.py): at least one operation of every
// service module, document and RPC style. The server echoes what it read, so
// each result shows the arguments as spyne understood them; results come
// back as typed contract objects; a raised fault arrives as SoapFault.

#include "SoapTestServers.h"
#include "services/Services.h"
#include "soap/SoapClient.h"
#include "soap/SoapJson.h"

#include <QJsonDocument>
#include <QTest>

using namespace korva::soap;

class tst_soap_interop : public QObject
{
    Q_OBJECT

    SpyneServer m_server;

    CallResult call(const QString &path, const QString &intf, const QString &op,
                    const QByteArray &args)
    {
        const OperationBinding binding = describeOperation(intf, op);
        SoapClient client(m_server.url(path));
        client.setTimeout(20000);
        return client.call(binding,
                           argumentsFromJson(binding, QJsonDocument::fromJson(args).object()));
    }

    static const Remotable &object(const CallResult &r)
    {
        const auto *p = std::get_if<RemotablePtr>(&r.result);
        if (!p || !*p)
            throw SoapError(QStringLiteral("the result is not an object"));
        return **p;
    }

private slots:
    void initTestCase()
    {
        korva_register_services();
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { m_server.stop(); }

    // WSIntegracaoRavex, both styles: an ASMX document operation and the
    // same operation over the RPC binding (result is the element twin).
    void trackingBothStyles()
    {
        const CallResult doc = call("sivira", "SiviraFullWebServiceSoap", "Autenticar",
                                    "{\"Login\":\"joão\",\"Senha\":\"s<&>\\\"\\u0027\"}");
        QCOMPARE(object(doc).integer(u"Id"), 4);
        QCOMPARE(object(doc).string(u"Mensagem"), QStringLiteral("joão/s<&>\"'"));
        QVERIFY(!object(doc).isSpecified(u"Identificador"));

        const CallResult rpc = call("siviraget", "SiviraFullWebServiceHttpGet", "Autenticar",
                                    R"({"Login":"l","Senha":"s"})");
        QCOMPARE(object(rpc).integer(u"Id"), 7);
        QCOMPARE(object(rpc).string(u"Mensagem"), QStringLiteral("rpc l/s"));
        QCOMPARE(object(rpc).string(u"Identificador"), QStringLiteral("get"));
    }

    // Document-style services with plain string results (traceability,
    // NF-e retrieval with its string alias, route planning).
    void stringResults()
    {
        QCOMPARE(
            std::get<QString>(call("leitor", "LeitorCarnesWS", "xml",
                                   R"({"xml":"<a>&amp;</a>","codigoEmpresa":"12","senha":"k"})")
                                  .result),
            QStringLiteral("<a>&amp;</a>|12|k"));
        QCOMPARE(std::get<QString>(call("invoicecare", "InvoiceCareServicesSoap", "ObterDadosNFe",
                                        R"({"userName":"u","Password":"p","chaveNFe":"351"})")
                                       .result),
                 QStringLiteral("NFe 351 for u"));
        QCOMPARE(std::get<QString>(call("visilog", "VisiLog_Rotas_PRO_WSSoap", "getRotas",
                                        R"({"SeacAut":"s","Lote":"l","status":"st",)"
                                        R"("codRota":"r","date":"d"})")
                                       .result),
                 QStringLiteral("s|l|st|r|d"));
    }

    // The application server's RPC services: arrays of structures back.
    void rpcArrays()
    {
        const CallResult cep = call("cep", "IXVQCep", "ConsultaCep",
                                    R"({"pHashAut":"h","cep":"88000-000","pInfo":"i"})");
        const auto &ceps = std::get<ObjectArray>(cep.result);
        QCOMPARE(ceps.size(), size_t(2));
        QCOMPARE(ceps[0]->string(u"cep"), QStringLiteral("88000-000"));
        QCOMPARE(ceps[0]->string(u"nome_munic"), QStringLiteral("Florianópolis"));
        QCOMPARE(ceps[0]->string(u"bairro"), QStringLiteral("h"));

        const CallResult notas = call("xvq", "IXVQ", "ConsultaNotasDestinadas",
                                      R"({"grupo":"g","cnpj":"c","datainicial":"a",)"
                                      R"("datafinal":"b","limit":3,"customwhere":"w"})");
        const auto &nfes = std::get<ObjectArray>(notas.result);
        QCOMPARE(nfes.size(), size_t(3));
        QCOMPARE(nfes[2]->string(u"chave"), QStringLiteral("g-2"));
        QCOMPARE(nfes[2]->integer(u"codnf"), 1002);
        QCOMPARE(nfes[1]->string(u"xmldestinatario"), QStringLiteral("<x/>"));
    }

    // The freight platform's WCF services: an int array argument, bytes,
    // an exact decimal, a nil string, an enumeration and a date-time.
    void freightPlatform()
    {
        QString ints;
        for (int i = 1; i <= 100; ++i)
            ints += (i > 1 ? "," : "") + QString::number(i);
        const CallResult cargas
            = call("cargas", "ICargas", "AgruparCargas",
                   QStringLiteral("{\"ProtocoloCargas\":[%1]}").arg(ints).toUtf8());
        QCOMPARE(object(cargas).integer(u"CodigoMensagem"), 100);
        QCOMPARE(object(cargas).integer(u"Objeto"), 5050);
        QCOMPARE(object(cargas).string(u"Mensagem"), QStringLiteral("1,2,3,4,5"));

        const CallResult nfe
            = call("nfe", "INFe", "EnviarArquivoXMLNFe", R"({"arquivo":[60,120,47,62,195,167]})");
        QCOMPARE(object(nfe).integer(u"CodigoMensagem"), 6);
        QCOMPARE(object(nfe).string(u"Objeto"), QStringLiteral("<x/>ç"));

        const CallResult cte
            = call("cte", "ICTe", "AnularCTe",
                   R"({"protocoloCTe":5,"dataEventoDesacordo":"d",)"
                   R"("valorCTeSustituicao":"1234567890.12345","cnpjTomador":null,)"
                   R"("observacaoCTeAnulacao":"a","observacaoCTeSustituicao":"b"})");
        QVERIFY(object(cte).boolean(u"Objeto")); // the decimal arrived exactly
        QCOMPARE(object(cte).string(u"Mensagem"), QStringLiteral("1234567890.12345|None|a|b"));

        const CallResult mdfe
            = call("mdfe", "IMDFe", "AtualizarSituacaoMDFeAquaviario",
                   R"({"chaveMDFe":"k","statusMDFe":"Autorizado","protocolo":"p",)"
                   R"("dataEvento":"2026-12-15T10:20:30",)"
                   R"("mensagemRetornoSefaz":"m","motivo":"x"})");
        QCOMPARE(object(mdfe).string(u"Mensagem"), QStringLiteral("k|Autorizado|x"));
        QCOMPARE(object(mdfe).string(u"DataRetorno"), QStringLiteral("2026-12-15T10:20:30"));
    }

    // Risk management: the result class extends a base of another namespace.
    void inheritedMembers()
    {
        const CallResult r = call("smp", "ISMP", "BuscaListaSMP", R"({"token":40})");
        const Remotable &retorno = object(r);
        QVERIFY(retorno.boolean(u"TransacaoOk"));
        const ObjectArray &lista = retorno.objects(u"ListaResumidaSMPs");
        QCOMPARE(lista.size(), size_t(2));
        QCOMPARE(lista[1]->integer(u"NumeroSMP"), 41);
        QCOMPARE(lista[0]->dateTime(u"DataInicioViagem")->value(),
                 QDateTime(QDate(2026, 12, 15), QTime(8, 30)));
    }

    // Freight-payment card: unqualified elements and unwrapped repeated fields.
    void unqualifiedRepeatedFields()
    {
        const CallResult r = call("pamcard", "WSTransacional", "execute",
                                  R"({"arg0":{"context":"ctx","fields":[)"
                                  R"({"key":"a","value":"x"},{"key":"b","value":"y"}]}})");
        const auto &fields = std::get<ObjectArray>(r.result);
        QCOMPARE(fields.size(), size_t(3));
        QCOMPARE(fields[0]->string(u"value"), QStringLiteral("ctx"));
        QCOMPARE(fields[2]->string(u"key"), QStringLiteral("b"));
        QCOMPARE(fields[2]->string(u"value"), QStringLiteral("Y"));
    }

    // Cargo insurance (RPC, ISO-8859-1): text beyond Latin-1 arrives whole,
    // and a fault raised by the server arrives as SoapFault.
    void latin1AndFault()
    {
        const CallResult r = call("atm", "ATMWebSvrPortType", "averbaCTe",
                                  R"({"usuario":"joão","senha":"s","codatm":"c",)"
                                  R"("xmlCTe":"<cte>€ ção</cte>"})");
        QCOMPARE(std::get<QString>(r.result), QStringLiteral("averbado joão c 16"));
        try {
            call("atm", "ATMWebSvrPortType", "averbaCTe", R"({"usuario":"recusado"})");
            QFAIL("no fault");
        } catch (const SoapFault &f) {
            QCOMPARE(f.faultCode(), QStringLiteral("Client.Autenticacao"));
            QCOMPARE(f.faultString(), QStringLiteral("Usuário não autorizado"));
            QCOMPARE(f.faultActor(), QStringLiteral("urn:ATMWebSvr"));
            QVERIFY2(f.detail().contains("401"), qPrintable(f.detail()));
        }
    }

    void unknownPathIsAnHttpError()
    {
        try {
            call("nowhere", "ATMWebSvrPortType", "averbaCTe", "{}");
            QFAIL("no failure");
        } catch (const SoapCallError &e) {
            QCOMPARE(e.kind(), SoapCallError::HttpStatus);
            QCOMPARE(e.httpStatus(), 404);
        }
    }
};

QTEST_GUILESS_MAIN(tst_soap_interop)
#include "tst_soap_interop.moc"
