// The generated typed wrappers against the spyne server of tst_soap_interop:
// a document-style and an RPC interface of the tracking module (the RPC
// result an element twin sharing its class's accessors), a typed object
// argument with an object array, and a fault through a typed call.

#include "SoapTestServers.h"
#include "U_AverbacaoSeguroATM.wrappers.h"
#include "WSIntegracaoRavex.wrappers.h"
#include "WS_PamCard.wrappers.h"
#include "services/Services.h"

#include <QTest>

using namespace korva::soap;
namespace tracking = korva::services::WSIntegracaoRavex::api;
namespace card = korva::services::WS_PamCard::api;
namespace insurance = korva::services::U_AverbacaoSeguroATM::api;

class tst_soap_typed : public QObject
{
    Q_OBJECT

    SpyneServer m_server;

    std::unique_ptr<SoapClient> client(const QString &path)
    {
        auto c = std::make_unique<SoapClient>(m_server.url(path));
        c->setTimeout(20000);
        return c;
    }

private slots:
    void initTestCase()
    {
        korva_register_services();
        const QString error = m_server.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { m_server.stop(); }

    void documentAndRpcInterfaces()
    {
        const auto doc = client("sivira");
        const tracking::Retorno2 a
            = tracking::SiviraFullWebServiceSoap(*doc).Autenticar("joão", "s<&>");
        QCOMPARE(a.Id(), 4);
        QCOMPARE(a.Mensagem(), QStringLiteral("joão/s<&>"));
        QVERIFY(a.Identificador().isNull());

        const auto rpc = client("siviraget");
        const tracking::Retorno b
            = tracking::SiviraFullWebServiceHttpGet(*rpc).Autenticar("l", "s");
        QCOMPARE(b.Id(), 7);
        QCOMPARE(b.Mensagem(), QStringLiteral("rpc l/s"));
        QCOMPARE(b.Identificador(), QStringLiteral("get"));
        QCOMPARE(&b.object()->typeInfo(), &tracking::Retorno::type());
    }

    // A typed object with an object array goes out; an array of typed
    // objects comes back, each owning its element.
    void objectArgumentAndArrayResult()
    {
        card::requestTO request;
        request.setContext("ctx");
        std::vector<card::fieldTO> fields(2);
        fields[0].setKey("a");
        fields[0].setValue("x");
        fields[1].setKey("b");
        fields[1].setValue("y");
        request.setFields(std::move(fields));
        QCOMPARE(request.fields().size(), size_t(2));
        QCOMPARE(request.fields()[1].key(), QStringLiteral("b"));

        const auto c = client("pamcard");
        const std::vector<card::fieldTO> answer
            = card::WSTransacional(*c).execute(std::move(request));
        QVERIFY(request.isNull());
        QCOMPARE(answer.size(), size_t(3));
        QCOMPARE(answer[0].value(), QStringLiteral("ctx"));
        QCOMPARE(answer[2].key(), QStringLiteral("b"));
        QCOMPARE(answer[2].value(), QStringLiteral("Y"));
    }

    void faultThroughTypedCall()
    {
        const auto c = client("atm");
        insurance::ATMWebSvrPortType service(*c);
        QCOMPARE(service.averbaCTe("joão", "s", "c", "<cte/>"),
                 QStringLiteral("averbado joão c 6"));
        try {
            service.averbaCTe("recusado", "", "", "");
            QFAIL("no fault");
        } catch (const SoapFault &f) {
            QCOMPARE(f.faultCode(), QStringLiteral("Client.Autenticacao"));
        }
    }

    // A nested object read through a getter is a view: it cannot be given
    // to another holder, and a null view refuses access with an error.
    void viewsAndNulls()
    {
        tracking::sgrRetornaReservasClienteResult2 empty(nullptr);
        QVERIFY(empty.isNull());
        QVERIFY_THROWS_EXCEPTION(SoapError, empty.sgrRetornaReservasCliente());
        tracking::sgrRetornaReservasClienteResult2 holder;
        holder.setSgrRetornaReservasCliente(tracking::sgrRetornaReservasCliente());
        tracking::sgrRetornaReservasCliente inner = holder.sgrRetornaReservasCliente();
        QVERIFY(!inner.isNull());
        QVERIFY_THROWS_EXCEPTION(SoapError, inner.release());
    }
};

QTEST_GUILESS_MAIN(tst_soap_typed)
#include "tst_soap_typed.moc"
