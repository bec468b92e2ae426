// Module shell on the real PostgreSQL: load order, DBSync's hand-off import
// and language, the clock check of report windows, the shared queries.
#include "PgTest.h"

#include "module/Module.h"
#include "module/SharedQueries.h"
#include "module/U_Datamodule_Library.h"

#include "db/DateTime.h"
#include "db/DbError.h"
#include "ui/Application.h"
#include "ui/Components.h"
#include "ui/Form.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QtTest>

using namespace korva;
using namespace korva::module;

namespace {

// These tests run the module inside the test process, on one PostgreSQL connection that all of
// them share. initTestCase loads the module and cleanupTestCase releases it. In between, most
// tests call DBSync first, which binds Data_Base to the shared handle and takes in the rows
// written here. Session settings, the replaced local clock and the table rows outlive a single
// test, so whoever changes them puts them back.
void writeRows(const QList<std::tuple<QString, QString, int>> &rows)
{
    // One insert carries the whole list. The two-text arg() fills %1 and %2 in one pass and the
    // second arg() fills %3: OTHER, kept, 2 becomes ('OTHER', 'kept', 2).
    QStringList values;
    for (const auto &[name, value, order] : rows)
        values << QStringLiteral("('%1', '%2', %3)").arg(name, value).arg(order);
    test::psql(QStringLiteral("insert into korva.korva_session (name, c_value, n_value) values ")
               + values.join(QLatin1Char(',')));
}

// Counts the rows DBSync has yet to take. In a LIKE pattern the asterisks are plain characters and
// only the final % matches freely, so OTHER is not counted.
int markedRows()
{
    return test::psql(QStringLiteral("select count(*) from korva.korva_session where name like '*BDE*%'"))
        .toInt();
}

// A single connection handle for the whole test, as a host has.
db::Handle hostHandle()
{
    // Opened on the first call and the same afterwards. Settings made with set_config therefore
    // stay in force from one statement to the next, and cleanupTestCase closes the handle once for
    // all tests.
    static db::Handle h = test::openPgHandle();
    return h;
}

} // namespace

class TestModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Rows left by a run that stopped halfway would be imported by the first DBSync or clash
        // with the inserts, so both tables are cleared first. Company 9901 has no logo, 9902 has
        // one, and 9909 is left without a row for companyName.
        test::psql(QStringLiteral("delete from korva.korva_session"));
        test::psql(QStringLiteral(
            "delete from korva_fis.empresa where codigo_empresa between 9901 and 9909;"
            "insert into korva_fis.empresa (codigo_empresa, razao_social, logotipo) values "
            "(9901, 'Frigorífico São João ltda', null),"
            "(9902, 'logo sa', decode('Qk06AAAAAAAAADYAAAAoAAAAAQAAAAEAAAABABgAAAAAAAQAAAAAAAAAAAAAAAAAAAAAAAAA/wAAAA==', 'base64'))"));
        LibInit();
        QVERIFY(isModuleInitialized());
        QVERIFY(DataModule_Library);
        QCOMPARE(DataModule_Library->Database1->databaseName(), QStringLiteral("Data_Base"));
    }

    void cleanupTestCase()
    {
        // The module goes first because Database1 only borrows the handle; the test opened it and
        // closes it last.
        LibExit();
        QVERIFY(!DataModule_Library);
        QVERIFY(!isModuleInitialized());
        test::psql(QStringLiteral("delete from korva_fis.empresa where codigo_empresa between 9901 and 9909"));
        db::closeHandle(hostHandle());
    }

    void dbsyncImportsHandOffRows()
    {
        // The rows are written out of order on purpose: n_value decides the order of the imported
        // list, so LANGUAGE (1) comes before ana (3) and bia (4). The mark is stripped at both
        // ends of a name, and a repeated name keeps both entries.
        writeRows({{QStringLiteral("*BDE*USER NAME"), QStringLiteral("ana"), 3},
                   {QStringLiteral("*BDE*LANGUAGE*BDE*"), QStringLiteral("3"), 1},
                   {QStringLiteral("OTHER"), QStringLiteral("kept"), 2},
                   {QStringLiteral("*BDE*USER NAME"), QStringLiteral("bia"), 4}});
        DBSync(hostHandle());
        db::Database *d = DataModule_Library->Database1;
        QCOMPARE(d->params(), (QStringList{QStringLiteral("LANGUAGE=3"), QStringLiteral("USER NAME=ana"),
                                            QStringLiteral("USER NAME=bia")}));
        QVERIFY(d->isAttached());
        // Imported rows are deleted from the table, while a row without the mark stays and is not
        // imported.
        QCOMPARE(markedRows(), 0);
        QCOMPARE(test::psql(QStringLiteral("select count(*) from korva.korva_session where name='OTHER'")),
                 QStringLiteral("1"));
        QCOMPARE(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 3);
        // With no new rows: the list empties and the language returns to 1.
        DBSync(hostHandle());
        // The second call replaces the list instead of adding to it, and a missing LANGUAGE resets
        // the language rather than keeping 3.
        QVERIFY(d->params().isEmpty());
        QCOMPARE(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 1);
        test::psql(QStringLiteral("delete from korva.korva_session"));
    }

    void languageValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("expected");
        // Blanks around a number are dropped, and what is no number or no known language (abc, 0,
        // 99) falls back to 1.
        QTest::newRow("missing") << QString() << false << 1;
        QTest::newRow("empty") << QString() << true << 1;
        QTest::newRow("abc") << QStringLiteral("abc") << true << 1;
        QTest::newRow("3") << QStringLiteral("3") << true << 3;
        QTest::newRow("2") << QStringLiteral("2") << true << 2;
        QTest::newRow("0") << QStringLiteral("0") << true << 1;
        QTest::newRow("99") << QStringLiteral("99") << true << 1;
        QTest::newRow("blanks") << QStringLiteral(" 3 ") << true << 3;
    }
    void languageValues()
    {
        QFETCH(QString, value);
        QFETCH(bool, present);
        QFETCH(int, expected);
        // Starting from 2 shows that an expected 1 was set by DBSync and is not just what was
        // there before.
        DataModule_Library->siLangDispatcher_Main->setActiveLanguage(2);
        if (present)
            writeRows({{QStringLiteral("*BDE*LANGUAGE"), value, 1}});
        DBSync(hostHandle());
        QCOMPARE(DataModule_Library->siLangDispatcher_Main->activeLanguage(), expected);
    }

    void dbsyncRefusesBadHandles()
    {
        QVERIFY_THROWS_EXCEPTION(db::DbError, DBSync(424242));
        // Being open is not enough: this handle is live but was opened under another name, and
        // DBSync refuses it too. It still belongs to the test, which closes it.
        const db::Handle foreign = test::openPgHandle(QStringLiteral("Elsewhere"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, DBSync(foreign));
        db::closeHandle(foreign);
        DBSync(hostHandle()); // usable again
    }

    void clockCheck_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::addColumn<double>("localOffsetSeconds");
        QTest::addColumn<bool>("shown");
        // The limit itself still passes, in both directions: 10800 seconds off opens the window,
        // 10801 does not. A non-modal call opens even at 18000.
        QTest::newRow("3h ahead") << true << 3 * 3600.0 << true;
        QTest::newRow("3h behind") << true << -3 * 3600.0 << true;
        QTest::newRow("3h+1s ahead") << true << 3 * 3600.0 + 1 << false;
        QTest::newRow("3h+1s behind") << true << -3 * 3600.0 - 1 << false;
        QTest::newRow("non-modal 5h") << false << 5 * 3600.0 << true;
    }
    void clockCheck()
    {
        QFETCH(bool, modal);
        QFETCH(double, localOffsetSeconds);
        QFETCH(bool, shown);
        DBSync(hostHandle());
        db::Query pin;
        pin.setDatabaseName(QStringLiteral("Data_Base"));
        // The last argument, false, makes the setting last for the session and not just the
        // transaction, so ServerDateTime, on the same connection, reads the pinned time.
        pin.setSql({QStringLiteral("select set_config('korva.sysdate', '2026-06-15 12:00:00', false)")});
        pin.open();
        const double server = toDayCount(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
        QCOMPARE(ServerDateTime(), server);
        // Both clocks count in days, so 3 h is 10800 / 86400 = 0.125. The lambda copies its values
        // and does not depend on this function's variables.
        setLocalClock([=] { return server + localOffsetSeconds / 86400.0; });

        ui::MessageSink sink;
        // The QPointer turns null when the form is destroyed, which is how the test sees that the
        // module deleted it.
        QPointer<ui::Form> form = new ui::Form;
        bool wasShown = false;
        // A modal ShowReportForm does not return until the form is closed, so this timer, fired
        // from the form's own event loop, notes that it is visible and ends it.
        QTimer::singleShot(0, [&] {
            if (form && form->isVisible()) {
                wasShown = true;
                form->setModalResult(ui::Form::mrOk);
            }
        });
        ShowReportForm(form, modal);
        if (!modal) {
            QVERIFY(form);
            wasShown = form->isVisible();
            // Closing a non-modal report must not count towards quitting the host's application.
            // The form outlives the call, so the test deletes it.
            QVERIFY(!form->testAttribute(Qt::WA_QuitOnClose));
            delete form;
        } else {
            QVERIFY(!form); // modal forms are destroyed by the module
            // When the window was refused no event loop has run yet. The pending timer gets its
            // turn here, while the variables it refers to still exist, and finds the form gone.
            QTest::qWait(0);
        }
        QCOMPARE(wasShown, shown);
        QCOMPARE(sink.texts(), shown ? QStringList()
                                     : QStringList{QStringLiteral(
                                           "Data/hora do servidor é muito diferente do computador local.")});
        if (!shown)
            QCOMPARE(sink.entries().first().kind, ui::MessageKind::Warning);
        // Later tests use the same process and session, so the local clock and the pinned server
        // time are both reset.
        setLocalClock({});
        pin.setSql({QStringLiteral("select set_config('korva.sysdate', '', false)")});
        pin.open();
    }

    void companyName()
    {
        DBSync(hostHandle());
        int statements = 0;
        // The observer counts statements: zero and negative numbers are answered without asking
        // the database, then 9901 and 9909 cost one each, giving 2. It refers to a local variable
        // and must be removed before the function ends.
        const int obs = db::addStatementObserver([&](const db::StatementEvent &) { ++statements; });
        QCOMPARE(CompanyName(0), QStringLiteral("<Todas>"));
        QCOMPARE(CompanyName(-5), QStringLiteral("<Todas>"));
        QCOMPARE(statements, 0);
        // Only the unaccented letters are raised; í and ã stay as stored. A company without a row
        // gives an empty text.
        QCOMPARE(CompanyName(9901), QStringLiteral("FRIGORíFICO SãO JOãO LTDA"));
        QCOMPARE(CompanyName(9909), QString());
        QCOMPARE(statements, 2);
        db::removeStatementObserver(obs);
    }

    void companyLogoAndCurrentCompany()
    {
        DBSync(hostHandle());
        DataModule_Library->SetEmpresa(9902);
        QCOMPARE(CurrentCompany(), QVariant(9902));
        std::unique_ptr<QImage> logo = CompanyLogo();
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(1, 1));
        DataModule_Library->SetEmpresa(9901);
        QVERIFY(!CompanyLogo());
        // A failing database gives nothing and no message.
        ui::MessageSink sink;
        // Detaching makes the query fail without closing the handle, so the DBSync below can bind
        // it again for the tests that follow.
        DataModule_Library->Database1->detachHandle();
        QVERIFY(!CompanyLogo());
        QVERIFY(sink.entries().isEmpty());
        DBSync(hostHandle());
    }

    void roleStatementIsSafe()
    {
        ModuleConfig c;
        c.roleName = QStringLiteral("KORVA_USER");
        c.rolePassword = QStringLiteral("s3cr3t pw");
        // The password goes between double quotes, so a blank in it is accepted. The role name
        // stands unquoted, and one with a semicolon and a blank is refused with DbError before any
        // statement is built.
        QCOMPARE(TDataModule_Library::roleStatement(c),
                 QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY \"s3cr3t pw\""));
        c.rolePassword = QStringLiteral("x\" ; drop");
        QVERIFY_THROWS_EXCEPTION(db::DbError, TDataModule_Library::roleStatement(c));
        c.rolePassword = QStringLiteral("ok");
        c.roleName = QStringLiteral("KORVA_USER; DROP");
        QVERIFY_THROWS_EXCEPTION(db::DbError, TDataModule_Library::roleStatement(c));
    }
};

// The forms are widgets, so the tests need the QApplication that this macro creates.
QTEST_MAIN(TestModule)
#include "tst_module.moc"
