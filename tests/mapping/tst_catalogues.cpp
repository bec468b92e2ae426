// The bank-bill field catalogues: content and order as built at load, and
// their release at unload.

#include "mapping/Catalogues.h"

#include <QTest>

// The catalogues are global pointers. init() and cleanup() run around every test function and
// every data row, so each starts from a complete new build, and a pointer or entry taken from one
// build must not be kept for the next.
class TstCatalogues : public QObject
{
    Q_OBJECT

private slots:
    void init() { korva_build_catalogues(); }
    void cleanup() { korva_release_catalogues(); }

    // The sizes add up to the instance count: 58 + 1 + 11 + 10 + 15 = 95. An entry shared between
    // catalogues, or one created and not released by an earlier test, would break the sum.
    void sizesAndOrder()
    {
        QCOMPARE(CatalogoTitulo->Count(), 58);
        QCOMPARE(CatalogoTipoImpressao->Count(), 1);
        QCOMPARE(CatalogoCedente->Count(), 11);
        QCOMPARE(CatalogoConta->Count(), 10);
        QCOMPARE(CatalogoConvenio->Count(), 15);
        QCOMPARE(TDeDadosParaJSON::InstanceCount(), 95);

        // First, last and the turn from keyed columns to API-only fields.
        QCOMPARE(CatalogoTitulo->Key(0), QStringLiteral("LOCAL_PAGAMENTO"));
        QCOMPARE(CatalogoTitulo->Entry(0)->NomeColunaAPI(), QStringLiteral("TituloLocalPagamento"));
        QCOMPARE(CatalogoTitulo->Key(24), QStringLiteral("TituloDocEspecie"));
        // From here on an entry can lack key and data set column and carry just its API name.
        // Index 38 shows that keyed entries still occur later, so position alone does not tell the
        // two sorts apart.
        QCOMPARE(CatalogoTitulo->Key(25), QString());
        QCOMPARE(CatalogoTitulo->Entry(25)->NomeColunaDataSet(), QString());
        QCOMPARE(CatalogoTitulo->Entry(25)->NomeColunaAPI(), QStringLiteral("TituloCodDesconto"));
        QCOMPARE(CatalogoTitulo->Entry(57)->NomeColunaAPI(), QStringLiteral("TituloTipoCobranca"));
        QCOMPARE(CatalogoTitulo->Key(38), QStringLiteral("DIAS_PROTESTO"));
        QCOMPARE(CatalogoTitulo->Entry(38)->NomeColunaAPI(), QStringLiteral("TituloPrazoProtesto"));

        // The keys of three catalogues in one list: 0 to 10 come from CatalogoCedente, 11 to 20
        // from CatalogoConta and 21 to 35 from CatalogoConvenio. Both column names are empty in
        // these entries, so the key is their sole name.
        QStringList keys;
        for (TCatalogoCampos *c : { CatalogoCedente, CatalogoConta, CatalogoConvenio }) {
            for (int i = 0; i < c->Count(); ++i) {
                keys << c->Key(i);
                QVERIFY(c->Entry(i)->NomeColunaDataSet().isEmpty());
                QVERIFY(c->Entry(i)->NomeColunaAPI().isEmpty());
            }
        }
        QCOMPARE(keys.first(), QStringLiteral("CedenteRazaoSocial"));
        QCOMPARE(keys[10], QStringLiteral("CedenteEmail"));
        QCOMPARE(keys[11], QStringLiteral("ContaCodigoBanco"));
        QCOMPARE(keys[20], QStringLiteral("ContaImpressaoAtualizada"));
        QCOMPARE(keys[21], QStringLiteral("ConvenioNumero"));
        QCOMPARE(keys.last(), QStringLiteral("ConvenioNossoNumeroBanco"));
    }

    // Entries without a key share the empty string. A container that merged equal keys would keep
    // one of the 26, and Count() would fall from 58 to 33.
    void emptyKeysAreKept()
    {
        int empty = 0;
        for (int i = 0; i < CatalogoTitulo->Count(); ++i)
            empty += CatalogoTitulo->Key(i).isEmpty();
        QCOMPARE(empty, 26);
    }

    // The catalogue number is the position in the list that kinds() builds, so the two must be
    // changed together. Kinds are stored as int, which spares registering the enum as a metatype.
    void kinds_data()
    {
        QTest::addColumn<int>("catalogue");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::newRow("VALOR") << 0 << "VALOR" << int(tpMoney);
        QTest::newRow("DATA_VENCIMENTO") << 0 << "DATA_VENCIMENTO" << int(tpString);
        QTest::newRow("TIPO_IMPRESSAO") << 1 << "TIPO_IMPRESSAO_PLUGBOLETO" << int(tpInteger);
        QTest::newRow("CedenteEmail") << 2 << "CedenteEmail" << int(tpString);
        QTest::newRow("ContaValidacaoAtiva") << 3 << "ContaValidacaoAtiva" << int(tpBoolean);
        QTest::newRow("ContaImpressaoAtualizada")
            << 3 << "ContaImpressaoAtualizada" << int(tpBoolean);
        QTest::newRow("ConvenioReiniciarDiariamente")
            << 4 << "ConvenioReiniciarDiariamente" << int(tpBoolean);
        QTest::newRow("ConvenioUtilizaVan") << 4 << "ConvenioUtilizaVan" << int(tpBoolean);
        QTest::newRow("ConvenioNossoNumeroBanco")
            << 4 << "ConvenioNossoNumeroBanco" << int(tpBoolean);
        QTest::newRow("Conta") << 4 << "Conta" << int(tpInteger);
        QTest::newRow("ConvenioDensidaDeRemessa")
            << 4 << "ConvenioDensidaDeRemessa" << int(tpInteger);
    }
    void kinds()
    {
        QFETCH(int, catalogue);
        QFETCH(QString, key);
        // Built anew in each run, since init() has just replaced the objects behind the pointers.
        TCatalogoCampos *c
            = QList<TCatalogoCampos *> { CatalogoTitulo, CatalogoTipoImpressao, CatalogoCedente,
                                         CatalogoConta, CatalogoConvenio }[catalogue];
        const int i = c->IndexOf(key);
        // Stops here for an unknown key, before Entry() is called with a negative index.
        QVERIFY(i >= 0);
        QTEST(int(c->Entry(i)->TipoDoCampoJSON()), "kind");
        // In the first two catalogues the key is the data set column as well; in the other three
        // that name stays empty.
        QCOMPARE(c->Entry(i)->NomeColunaDataSet(), catalogue <= 1 ? key : QString());
        // Only these three kinds are used at all.
        for (TCatalogoCampos *all : { CatalogoTitulo, CatalogoTipoImpressao, CatalogoCedente,
                                      CatalogoConta, CatalogoConvenio }) {
            for (int k = 0; k < all->Count(); ++k) {
                const TJSONTipoCampo t = all->Entry(k)->TipoDoCampoJSON();
                // Four kinds pass: tpString, tpInteger, tpBoolean and tpMoney.
                QVERIFY(t == tpString || t == tpInteger || t == tpBoolean || t == tpMoney);
            }
        }
    }

    // Building while built must change nothing (95, not 190), and one release is then enough to
    // bring the count to 0, with no counting of builds.
    void releaseFreesEveryEntry()
    {
        korva_build_catalogues(); // a second build keeps the first
        QCOMPARE(TDeDadosParaJSON::InstanceCount(), 95);
        korva_release_catalogues();
        QCOMPARE(TDeDadosParaJSON::InstanceCount(), 0);
        QVERIFY(!CatalogoTitulo && !CatalogoConvenio);
        korva_release_catalogues(); // nothing left: harmless
        // Shows that a build after a full release is complete again, and leaves cleanup() a normal
        // state.
        korva_build_catalogues();
        QCOMPARE(TDeDadosParaJSON::InstanceCount(), 95);
    }
};

// Needs no window system: this variant of the macro creates a QCoreApplication.
QTEST_GUILESS_MAIN(TstCatalogues)
#include "tst_catalogues.moc"
