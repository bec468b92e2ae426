// Module shell on the real PostgreSQL: load order, DBSync's hand-off import
// and language, the clock check of report windows, the shared queries.
#include "PgTest.h"

#include "datamodule/SharedQueries.h"
#include "datamodule/U_Datamodule_Library.h"
#include "lifecycle/Lifecycle.h"

#include "db/DateTime.h"
#include "db/DbError.h"
#include "ui/Application.h"
#include "ui/DataControls.h"
#include "ui/Form.h"
#include "ui/ImageList.h"
#include "ui/Language.h"
#include "ui/Messages.h"
#include "ui/Styles.h"

#include <QHeaderView>
#include <QStandardItemModel>

#include <QtTest>

using namespace korva;
using namespace korva::module;

namespace {

// Inserts all rows in one statement through psql, outside the module's own connection. The list
// must not be empty, and the texts go between single quotes as they are, so they must not contain
// one. The third value goes to n_value, which decides the order of import.
void writeRows(const QList<std::tuple<QString, QString, int>> &rows)
{
    QStringList values;
    for (const auto &[name, value, order] : rows)
        values << QStringLiteral("('%1', '%2', %3)").arg(name, value).arg(order);
    test::psql(QStringLiteral("insert into korva.korva_session (name, c_value, n_value) values ")
               + values.join(QLatin1Char(',')));
}

// In LIKE the asterisk is an ordinary character, so this counts names that begin with the literal
// "*BDE*": "*BDE*USER NAME" counts, "OTHER" does not.
int markedRows()
{
    return test::psql(
               QStringLiteral("select count(*) from korva.korva_session where name like '*BDE*%'"))
        .toInt();
}

// A single connection handle for the whole test, as a host has.
db::Handle hostHandle()
{
    // Opened at the first call and returned by every later one. cleanupTestCase closes it, so
    // nothing may ask for it after that.
    static db::Handle h = test::openPgHandle();
    return h;
}

} // namespace

// The tests share one loaded module and one host handle and run in the order of declaration. A
// test that detaches or closes the database, or offers it a bad handle, therefore ends with a
// DBSync on the host's handle to restore the binding for the next.
class TestModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A marked row left by an earlier run would be imported by the first DBSync here.
        test::psql(QStringLiteral("delete from korva.korva_session"));
        // Codes 9901 to 9909 belong to this test and are deleted first, so that a run which
        // stopped halfway does not make the insert collide. 9901 has no logo and 9902 has one;
        // 9909 stays without a row for the lookup that finds nothing.
        test::psql(QStringLiteral(
            "delete from korva_fis.empresa where codigo_empresa between 9901 and 9909;"
            "insert into korva_fis.empresa (codigo_empresa, razao_social, logotipo) values "
            "(9901, 'Frigorífico São João ltda', null),"
            "(9902, 'logo sa', "
            "decode('Qk06AAAAAAAAADYAAAAoAAAAAQAAAAEAAAABABgAAAAAAAQAAAAAAAAAAAAAAAAAAAAAAAAA/"
            "wAAAA==', 'base64'))"));
        LibInit();
        QVERIFY(isModuleInitialized());
        QVERIFY(DataModule_Library);
        QCOMPARE(DataModule_Library->Database1->databaseName(), QStringLiteral("Data_Base"));
    }

    // LibExit runs while the host's handle is still open; the handle belongs to the test and is
    // closed last.
    void cleanupTestCase()
    {
        LibExit();
        QVERIFY(!DataModule_Library);
        QVERIFY(!isModuleInitialized());
        test::psql(QStringLiteral(
            "delete from korva_fis.empresa where codigo_empresa between 9901 and 9909"));
        db::closeHandle(hostHandle());
    }

    // The marked rows come out by n_value, not by order of insertion: 1 gives LANGUAGE, 3 gives
    // ana, 4 gives bia. Each "*BDE*" is cut from the name, at the end as well as at the start, and
    // a repeated name keeps both entries. OTHER has no mark, so it is neither imported nor
    // deleted.
    void dbsyncImportsHandOffRows()
    {
        writeRows({ { QStringLiteral("*BDE*USER NAME"), QStringLiteral("ana"), 3 },
                    { QStringLiteral("*BDE*LANGUAGE*BDE*"), QStringLiteral("3"), 1 },
                    { QStringLiteral("OTHER"), QStringLiteral("kept"), 2 },
                    { QStringLiteral("*BDE*USER NAME"), QStringLiteral("bia"), 4 } });
        DBSync(hostHandle());
        db::Database *d = DataModule_Library->Database1;
        QCOMPARE(d->params(),
                 (QStringList { QStringLiteral("LANGUAGE=3"), QStringLiteral("USER NAME=ana"),
                                QStringLiteral("USER NAME=bia") }));
        QVERIFY(d->isAttached());
        // Imported rows are removed, so the next DBSync cannot read them a second time.
        QCOMPARE(markedRows(), 0);
        QCOMPARE(test::psql(
                     QStringLiteral("select count(*) from korva.korva_session where name='OTHER'")),
                 QStringLiteral("1"));
        QCOMPARE(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 3);
        // With no new rows: the list empties and the language returns to 1.
        DBSync(hostHandle());
        // The parameters are replaced by each DBSync, not merged with those of the one before.
        QVERIFY(d->params().isEmpty());
        QCOMPARE(DataModule_Library->siLangDispatcher_Main->activeLanguage(), 1);
        test::psql(QStringLiteral("delete from korva.korva_session"));
    }

    // Blanks around the number are ignored, so " 3 " gives 3. What is not a number, or is out of
    // range like 0 and 99, falls back to 1. The column "present" tells whether a row is written at
    // all.
    void languageValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("expected");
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
        // Starting from 2 shows that an expected 1 was set by DBSync and is not just left from the
        // test before.
        DataModule_Library->siLangDispatcher_Main->setActiveLanguage(2);
        if (present)
            writeRows({ { QStringLiteral("*BDE*LANGUAGE"), value, 1 } });
        DBSync(hostHandle());
        QCOMPARE(DataModule_Library->siLangDispatcher_Main->activeLanguage(), expected);
    }

    void dbsyncRefusesBadHandles()
    {
        QVERIFY_THROWS_EXCEPTION(db::DbError, DBSync(424242));
        // This handle is open and differs from the host's in the name it is opened with, so the
        // refusal depends on more than whether a handle exists.
        const db::Handle foreign = test::openPgHandle(QStringLiteral("Elsewhere"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, DBSync(foreign));
        db::closeHandle(foreign);
        DBSync(hostHandle()); // usable again
    }

    // The limit is three hours in either direction and is itself allowed: 10800 seconds shows the
    // form, 10801 does not. The last row is far over the limit and still shown, because only modal
    // forms are checked.
    void clockCheck_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::addColumn<double>("localOffsetSeconds");
        QTest::addColumn<bool>("shown");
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
        // Fixes the server's time at noon for the module's own database session. The last
        // argument, false, makes the setting outlast the transaction, so it has to be emptied
        // again at the end.
        db::Query pin;
        pin.setDatabaseName(QStringLiteral("Data_Base"));
        pin.setSql(
            { QStringLiteral("select set_config('korva.sysdate', '2026-06-15 12:00:00', false)") });
        pin.open();
        const double server = toDayCount(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
        QCOMPARE(ServerDateTime(), server);
        // The offset is turned from seconds into days: 10800 / 86400 is 0.125, which a double
        // holds exactly, so rounding does not blur the rows at the limit.
        setLocalClock([=] { return server + localOffsetSeconds / 86400.0; });

        ui::MessageSink sink;
        // The QPointer turns null when the form is destroyed, which is how the test sees that the
        // module deleted a modal form.
        QPointer<ui::Form> form = new ui::Form;
        bool wasShown = false;
        // Queued before the call, because a modal ShowReportForm returns only after the form has
        // ended. The timer fires inside the form's event loop, notes that it is visible and sets a
        // result to close it.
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
            // With this attribute off, closing the report window does not count as closing the
            // application's last window and so cannot end the host.
            QVERIFY(!form->testAttribute(Qt::WA_QuitOnClose));
            // A non-modal form stays alive after the call, so the test deletes it itself.
            delete form;
        } else {
            QVERIFY(!form); // modal forms are destroyed by the module
            // After a refused form the timer may still be waiting. This gives the event loop a
            // turn while the locals it refers to exist.
            QTest::qWait(0);
        }
        QCOMPARE(wasShown, shown);
        QCOMPARE(sink.texts(),
                 shown ? QStringList()
                       : QStringList { QStringLiteral(
                           "Data/hora do servidor é muito diferente do computador local.") });
        if (!shown)
            QCOMPARE(sink.entries().first().kind, ui::MessageKind::Warning);
        // Both clocks are put back, the local one by an empty function and the server's by an
        // empty setting, so later tests see real time.
        setLocalClock({});
        pin.setSql({ QStringLiteral("select set_config('korva.sysdate', '', false)") });
        pin.open();
    }

    void companyName()
    {
        DBSync(hostHandle());
        int statements = 0;
        // The observer counts into a local variable and must be removed before the function
        // returns.
        const int obs = db::addStatementObserver([&](const db::StatementEvent &) { ++statements; });
        QCOMPARE(CompanyName(0), QStringLiteral("<Todas>"));
        QCOMPARE(CompanyName(-5), QStringLiteral("<Todas>"));
        // Codes of zero and below are answered without touching the database.
        QCOMPARE(statements, 0);
        // Only the letters a to z are raised: "São" becomes "SãO", with the accented letter left
        // as stored.
        QCOMPARE(CompanyName(9901), QStringLiteral("FRIGORíFICO SãO JOãO LTDA"));
        QCOMPARE(CompanyName(9909), QString());
        // One statement for each lookup, including the one that finds no row.
        QCOMPARE(statements, 2);
        db::removeStatementObserver(obs);
    }

    void companyLogoAndCurrentCompany()
    {
        DBSync(hostHandle());
        // CompanyLogo takes no argument and works on the current company, so each case sets the
        // company first.
        DataModule_Library->SetEmpresa(9902);
        QCOMPARE(CurrentCompany(), QVariant(9902));
        std::unique_ptr<QImage> logo = CompanyLogo();
        QVERIFY(logo);
        QCOMPARE(logo->size(), QSize(1, 1));
        DataModule_Library->SetEmpresa(9901);
        QVERIFY(!CompanyLogo());
        // A failing database gives nothing and no message.
        ui::MessageSink sink;
        // Detaching the handle makes the next query fail, which must look to the caller just like
        // a company without a logo.
        DataModule_Library->Database1->detachHandle();
        QVERIFY(!CompanyLogo());
        QVERIFY(sink.entries().isEmpty());
        DBSync(hostHandle());
    }

    // Logged in by itself, the database runs the role statement, the NLS
    // block and the company block, in that order, with DEFAULT COMPANY read
    // as plain digits whatever the host's locale.
    void afterConnect_data()
    {
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("company");
        QTest::newRow("7") << QStringLiteral("DEFAULT COMPANY=7") << QStringLiteral("7");
        QTest::newRow("blanks") << QStringLiteral("DEFAULT COMPANY= 12 ") << QStringLiteral("12");
        QTest::newRow("abc") << QStringLiteral("DEFAULT COMPANY=abc") << QStringLiteral("1");
        QTest::newRow("decimal comma")
            << QStringLiteral("DEFAULT COMPANY=7,5") << QStringLiteral("1");
        QTest::newRow("missing") << QString() << QStringLiteral("1");
    }
    void afterConnect()
    {
        QFETCH(QString, param);
        QFETCH(QString, company);
        db::Database *d = DataModule_Library->Database1;
        // The database is taken off the host's handle and given another driver name, so that
        // open() logs in by itself and runs the statements that follow a login.
        d->close();
        const QString driver = d->driverName();
        d->setDriverName(QStringLiteral("POSTGRES"));
        d->setParams(param.isEmpty() ? QStringList() : QStringList { param });
        QList<db::StatementEvent> events;
        // Observed only while opening, so the query behind CurrentCompany does not add a fourth
        // event.
        const int obs = db::addStatementObserver([&](const db::StatementEvent &e) { events << e; });
        d->open();
        db::removeStatementObserver(obs);
        // Read while this connection is still open, to show that the company block took effect and
        // was not merely sent.
        const double current = CurrentCompany().toDouble();
        d->close();
        // Restored before the first check, so a failing one does not leave the other driver to
        // later tests.
        d->setDriverName(driver);

        QCOMPARE(events.size(), 3);
        QVERIFY2(events[0].builtText.startsWith(QLatin1String("SET ROLE KORVA_USER IDENTIFIED BY")),
                 qPrintable(events[0].builtText));
        QCOMPARE(events[1].builtText, QStringLiteral("BEGIN KORVA.SET_NLS_PARAMETERS; END;"));
        QCOMPARE(events[2].builtText,
                 QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;"));
        // The company travels as a bound parameter and is not pasted into the statement. Its name
        // is compared in lower case, so its spelling there does not matter.
        QCOMPARE(events[2].params.size(), 1);
        QCOMPARE(events[2].params[0].first.toLower(), QStringLiteral("empresa"));
        QCOMPARE(events[2].params[0].second, company);
        for (const db::StatementEvent &e : events)
            QVERIFY2(e.ok, qPrintable(e.error));
        QCOMPARE(current, company.toDouble());
        DBSync(hostHandle());
    }

    // The data module's grid styles: a screen's grid takes a sheet by name.
    void styleSheetOnGrid()
    {
        ui::StyleRepository *repo = DataModule_Library->Main_StyleRepository;
        QVERIFY(repo);
        QCOMPARE(repo->styleNames().size(), 23);
        QCOMPARE(repo->styleSheetNames(),
                 (QStringList { QStringLiteral("Default"), QStringLiteral("Default2") }));
        // Sheets are found whatever the case of the name: "default2" gives Default2.
        const ui::GridStyleSheet *banded = repo->styleSheet(QStringLiteral("default2"));
        QVERIFY(banded);
        QCOMPARE(banded->caption, QStringLiteral("Windows Standard"));
        QCOMPARE(repo->styleFor(*banded, ui::StyleSlot::BandHeader)->name,
                 QStringLiteral("cxStyle12"));
        // A sheet need not fill every slot; an unset one gives null, so callers must check before
        // using the style.
        QVERIFY(!repo->styleFor(*repo->styleSheet(QStringLiteral("Default")),
                                ui::StyleSlot::BandHeader));
        QCOMPARE(repo->style(QStringLiteral("cxStyle12"))->font.family(), QStringLiteral("Tahoma"));

        ui::DBGrid grid;
        QStandardItemModel model(4, 2);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 2; ++c)
                model.setItem(r, c, new QStandardItem());
        grid.setModel(&model);
        grid.resize(300, 200);
        ui::applyStyleSheet(&grid, QStringLiteral("Default"));
        // An unknown name throws and changes nothing: the checks below still find the Default
        // sheet on the grid.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 ui::applyStyleSheet(&grid, QStringLiteral("Nenhuma")));

        const QPalette p = grid.palette();
        QCOMPARE(p.color(QPalette::Active, QPalette::Base),
                 QColor(0xF1, 0xF0, 0xED)); // ContentEven
        QCOMPARE(p.color(QPalette::Active, QPalette::AlternateBase),
                 QColor(Qt::white)); // ContentOdd
        QCOMPARE(p.color(QPalette::Active, QPalette::Highlight), QColor(0x0A, 0x24, 0x6A));
        QCOMPARE(p.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));
        // The inactive group has the same highlight, so the selected row keeps its colour when the
        // grid loses focus.
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight), QColor(0x0A, 0x24, 0x6A));
        QCOMPARE(grid.font().family(), QStringLiteral("Verdana"));
        QCOMPARE(grid.font().pointSize(), 8);
        QCOMPARE(grid.horizontalHeader()->palette().color(QPalette::Button),
                 QColor(0xDE, 0xDE, 0xBC));
        QCOMPARE(grid.property("styleSheetName").toString(), QStringLiteral("Default"));

        // Drawn: even rows (from 0) in the ContentEven colour, odd ones white.
        grid.clearSelection();
        // A selected or current cell would be painted over the row's own colour, so both are
        // cleared before the picture is taken.
        grid.setCurrentIndex({});
        const QImage shot = grid.viewport()->grab().toImage();
        // Samples the middle of a cell. The items have no text, so that pixel is pure background.
        auto rowColour = [&](int row) {
            const QRect cell = grid.visualRect(model.index(row, 1));
            return shot.pixelColor(cell.center());
        };
        QCOMPARE(rowColour(0), QColor(0xF1, 0xF0, 0xED));
        QCOMPARE(rowColour(1), QColor(Qt::white));
        QCOMPARE(rowColour(2), QColor(0xF1, 0xF0, 0xED));
    }

    void imageLists()
    {
        // The lists start empty, but their names, picture sizes and transparency are already set
        // by the data module.
        const QList<std::tuple<ui::ImageList *, QString, QSize>> lists {
            { DataModule_Library->imageListVeiculos, QStringLiteral("imageListVeiculos"),
              QSize(256, 150) },
            { DataModule_Library->ImageListCheckListVeiculos,
              QStringLiteral("ImageListCheckListVeiculos"), QSize(256, 150) },
            { DataModule_Library->ImageListPneus, QStringLiteral("ImageListPneus"), QSize(48, 70) },
        };
        for (const auto &[list, name, size] : lists) {
            QVERIFY(list);
            QCOMPARE(list->objectName(), name);
            QCOMPARE(list->imageSize(), size);
            QVERIFY(list->drawTransparent());
            QCOMPARE(list->count(), 0);
        }
        // A picture is fitted to the list; its background colour becomes transparent.
        ui::ImageList *tyres = DataModule_Library->ImageListPneus;
        // The picture is exactly half the list's 48 by 70, so the black pixel at (12, 17) lands at
        // (24, 34), where it must stay visible while the magenta corner turns transparent.
        QImage picture(24, 35, QImage::Format_RGB32);
        picture.fill(Qt::magenta);
        picture.setPixelColor(12, 17, Qt::black);
        QCOMPARE(tyres->add(QPixmap::fromImage(picture)), 0);
        const QImage stored = tyres->image(0).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(stored.size(), QSize(48, 70));
        QCOMPARE(qAlpha(stored.pixel(0, 0)), 0);
        QVERIFY(qAlpha(stored.pixel(24, 34)) > 0);
        // The list belongs to the shared data module, so it is left empty as it was found.
        tyres->clear();
    }

    // The password stands between double quotes, so a blank in it is fine but a double quote would
    // end it early and is refused. The role name stands unquoted, so a name with a semicolon and a
    // blank is refused too.
    void roleStatementIsSafe()
    {
        ModuleConfig c;
        c.roleName = QStringLiteral("KORVA_USER");
        c.rolePassword = QStringLiteral("s3cr3t pw");
        QCOMPARE(TDataModule_Library::roleStatement(c),
                 QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY \"s3cr3t pw\""));
        c.rolePassword = QStringLiteral("x\" ; drop");
        QVERIFY_THROWS_EXCEPTION(db::DbError, TDataModule_Library::roleStatement(c));
        // A good password again, so that the next refusal can come only from the role name.
        c.rolePassword = QStringLiteral("ok");
        c.roleName = QStringLiteral("KORVA_USER; DROP");
        QVERIFY_THROWS_EXCEPTION(db::DbError, TDataModule_Library::roleStatement(c));
    }
};

// The forms and grids here are widgets and need the application object that this main function
// creates before the tests run.
QTEST_MAIN(TestModule)
#include "tst_lifecycle.moc"
