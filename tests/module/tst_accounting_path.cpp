// The error path of the online accounting checks, through the module as the
// host binds it: each branch of recording, listing and clearing the
// inconsistencies, driven by the stand-in routine's session setting.
#include "ModuleSession.h"
#include "WindowWatch.h"

#include "forms/dialogs/U_ProcessarContabilizacaoInconsistencia.h"
#include "lifecycle/Lifecycle.h"

#include "db/DbError.h"
#include "ui/Application.h"
#include "ui/Messages.h"

#include <QtTest>
#include <optional>

using namespace korva;

namespace {

// Runs a one-value select on the "Data_Base" connection. PostgreSQL settings belong to a session,
// so they must be set and read on the connection the checked code uses; another one would neither
// see nor change them. set_config() returns the new value as a row, so it can be opened like any
// select.
QString sessionValue(const QString &sql)
{
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.setSql({ sql });
    q.open();
    const QString v = q.field(0).asString();
    q.close();
    return v;
}

} // namespace

// One module session serves all data rows, so each row sets the mode and marker it needs and puts
// the mode back at the end.
class TestAccountingPath : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_session.emplace(0, test::ModuleSession::KeepHandOff); }
    void cleanupTestCase() { m_session.reset(); }

    // An empty mode is the normal case. Clean-up is expected even when nothing was recorded or the
    // list could not be prepared; it is left out only when recording itself fails.
    void branches_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("listShown");
        QTest::addColumn<QString>("plainBox"); // part of the plain box's text, or empty
        QTest::addColumn<bool>("cleanedUp");
        QTest::newRow("rows recorded") << QString() << true << QString() << true;
        QTest::newRow("nothing recorded") << QStringLiteral("vazia") << false << QString() << true;
        QTest::newRow("list preparation fails")
            << QStringLiteral("falha_lista") << false << QStringLiteral("timestamp") << true;
        QTest::newRow("recording fails")
            << QStringLiteral("falha") << false
            << QStringLiteral("Falha ao gravar as inconsistências contábeis.") << false;
    }
    void branches()
    {
        QFETCH(QString, mode);
        QFETCH(bool, listShown);
        QFETCH(QString, plainBox);
        QFETCH(bool, cleanedUp);

        // Leftover rows would falsify the list's row count and the final check for an empty table.
        QCOMPARE(test::psql(QStringLiteral(
                     "select count(*) from korva_fis.inconsistencia_contabilizacao")),
                 QStringLiteral("0"));
        sessionValue(QStringLiteral("select set_config('korva.inconsistencia_modo', '%1', false)")
                         .arg(mode));
        // An earlier row may have left "0" here. Emptied first, a "0" at the end can only come
        // from this run's clean-up. The last argument, false, makes the setting last for the
        // session and not just the transaction.
        sessionValue(
            QStringLiteral("select set_config('korva.inconsistencia_gravada', '', false)"));

        // -1 means that no list appeared, as opposed to a list with 0 rows.
        int listRows = -1;
        bool errorDialog = false;
        // Closes both windows itself, since nobody is there to do it; the row count is read before
        // the list closes.
        test::WindowWatch watch([&](QWidget *w) {
            if (auto *list = qobject_cast<TF_ProcessarContabilizacaoInconsistencia *>(w)) {
                listRows = list->Q_Inconsistencia()->recordCount();
                list->close();
            } else if (w->objectName() == QLatin1String("F_Erro")) {
                errorDialog = true;
                w->close();
            }
        });
        ui::MessageSink sink;
        // The error is thrown by hand, so no statement has to fail. guarded() catches it and
        // reports false, also in the case where nothing is shown to the user.
        const bool ended = ui::guarded(nullptr, [] {
            throw db::DbError(
                QStringLiteral("ORA-20100: CTB_ONLINE - lançamento sem conta contábil"));
        });
        watch.stop();

        QVERIFY(!ended);
        // The general error window must stay away in all four cases: the user gets the list, one
        // plain box or nothing.
        QVERIFY(!errorDialog);
        QCOMPARE(listRows, listShown ? 2 : -1);
        if (plainBox.isEmpty()) {
            QCOMPARE(sink.texts(), QStringList());
        } else {
            QCOMPARE(sink.texts().size(), 1);
            QVERIFY2(sink.texts().first().contains(plainBox), qPrintable(sink.texts().first()));
            QCOMPARE(sink.entries().first().kind, ui::MessageKind::Error);
        }
        // The clean-up block reset the routine's state and emptied the table.
        QCOMPARE(sessionValue(QStringLiteral(
                     "select current_setting('korva.inconsistencia_gravada', true)")),
                 cleanedUp ? QStringLiteral("0") : QString());
        QCOMPARE(test::psql(QStringLiteral(
                     "select count(*) from korva_fis.inconsistencia_contabilizacao")),
                 QStringLiteral("0"));
        // Restores the normal mode for whatever uses the session next.
        sessionValue(QStringLiteral("select set_config('korva.inconsistencia_modo', '', false)"));
        // With true as second argument, current_setting() gives null for an unknown setting
        // instead of an error, and that reads as an empty string here.
        QCOMPARE(sessionValue(QStringLiteral("select current_setting('korva.sysdate', true)")),
                 QString());
    }

private:
    // Optional, so that the session starts in initTestCase() and ends in cleanupTestCase(), not
    // with the construction and destruction of the test object.
    std::optional<test::ModuleSession> m_session;
};

QTEST_MAIN(TestAccountingPath)
#include "tst_accounting_path.moc"
