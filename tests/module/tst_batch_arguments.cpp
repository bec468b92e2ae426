// One rule for the batch report's arguments: the same rows through the
// module's C-safe face (loaded with dlopen, as a C host does) and through
// korva-report. A bad argument is status 2 / exit 2 with a reason, and nothing
// is written or left behind. A failed bind keeps the previous one working.
#include "CFace.h"
#include "HandOff.h"
#include "ModuleLoader.h"
#include "PgTest.h"

#include "korva_module.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace korva;

namespace {

// One argument as the row gives it: absent (null) or its bytes.
struct Arg
{
    // A flag of its own keeps an absent argument apart from an empty one: arg("") has given set
    // and no bytes, none() has it clear.
    bool given = false;
    QByteArray bytes;
};
Arg none()
{
    return {};
}
Arg arg(const QByteArray &b)
{
    return { true, b };
}

// Hidden and system entries are listed too, so a leftover dot file or a broken link also counts as
// something left behind. Leaving out "." and ".." makes an empty directory give an empty list.
QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                               | QDir::NoDotAndDotDot);
}

} // namespace

// QtTest carries column values through the meta-type system, so addColumn<Arg> and QFETCH need
// this. The macro specialises a global template and so must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Arg)

class TestBatchArguments : public QObject
{
    Q_OBJECT

    host::ModuleLoader m_module;
    // Opened by the test as a host would do, so the test closes it too, once the module is
    // unloaded.
    db::Handle m_handle = 0;
    test::CFace m_c;

    // The hand-off is written through h before dbSync is called on that same handle. The status
    // goes back to the caller to check.
    int32_t bind(db::Handle h, int language)
    {
        host::writeHandOff(h, { { QStringLiteral("LANGUAGE"), QString::number(language) } });
        return m_c.dbSync(0, h, 0);
    }

private slots:
    // The exports can be resolved only once the module is loaded. Language 1 gives the Portuguese
    // reasons that the rows compare with.
    void initTestCase()
    {
        m_module.load();
        m_c.resolve(m_module);
        m_handle = test::openPgHandle();
        QCOMPARE(bind(m_handle, 1), int32_t(KORVA_OK));
    }

    // The module goes first, while the handle it is bound to is still open.
    void cleanupTestCase()
    {
        m_module.unload();
        db::closeHandle(m_handle);
    }

    // Each bad row spoils one thing in the good row, so status 2 can be traced to it. Where the
    // reason quotes the refused value, the quotation marks are part of the expected text.
    void sameRuleOnBothPaths_data()
    {
        QTest::addColumn<Arg>("from");
        QTest::addColumn<Arg>("to");
        QTest::addColumn<Arg>("kind");
        // The C face takes a number and korva-report takes text, so a row must keep both columns
        // in step. Here 0.0 goes with an option that is left out.
        QTest::addColumn<double>("reception"); // the C face's value
        QTest::addColumn<Arg>("receptionText"); // korva-report's
        QTest::addColumn<QByteArray>("pdfName"); // empty: none
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason"); // part of the Portuguese reason

        const Arg from = arg("01/01/2026"), to = arg("28/02/2026");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("good: every kind")
            << from << to << none() << 0.0 << none() << QByteArray("out.pdf") << 0 << QString();
        QTest::newRow("null start date") << none() << to << none() << 0.0 << none()
                                         << QByteArray("out.pdf") << 2 << "data inicial";
        QTest::newRow("malformed start date") << arg("2026-01-01") << to << none() << 0.0 << none()
                                              << QByteArray("out.pdf") << 2 << "\"2026-01-01\"";
        // The form is right, day/month/year, but February has no 31st, so checking the pattern
        // alone would let it pass.
        QTest::newRow("impossible end date") << from << arg("31/02/2026") << none() << 0.0 << none()
                                             << QByteArray("out.pdf") << 2 << "\"31/02/2026\"";
        // Both dates are valid by themselves and only one day apart; it is their order that is
        // refused.
        QTest::newRow("start after end")
            << arg("02/03/2026") << arg("01/03/2026") << none() << 0.0 << none()
            << QByteArray("out.pdf") << 2 << "Data Inicial não pode ser maior que Data Final!";
        QTest::newRow("unknown kind")
            << from << to << arg("Z") << 0.0 << none() << QByteArray("out.pdf") << 2 << "\"Z\"";
        // Not the same as none(): the C face gets a pointer to an empty string, and korva-report
        // gets --kind followed by an empty word.
        QTest::newRow("empty kind") << from << to << arg("") << 0.0 << none()
                                    << QByteArray("out.pdf") << 2 << "Tipo de recepção";
        QTest::newRow("negative reception") << from << to << none() << -1.0 << arg("-1")
                                            << QByteArray("out.pdf") << 2 << "recepção";
        QTest::newRow("reception not whole") << from << to << none() << 1.5 << arg("1.5")
                                             << QByteArray("out.pdf") << 2 << "recepção";
        // NaN compares false with every number, so a plain "less than zero" test would not catch
        // it.
        QTest::newRow("reception not a number") << from << to << none() << nan << arg("nan")
                                                << QByteArray("out.pdf") << 2 << "recepção";
        QTest::newRow("no output file")
            << from << to << none() << 0.0 << none() << QByteArray() << 2 << "arquivo de saída";
        // 0xF3 would open a four-byte UTF-8 sequence, but the "r" after it is no continuation
        // byte, so the name is not valid UTF-8.
        QTest::newRow("file name in Latin-1") << from << to << none() << 0.0 << none()
                                              << QByteArray("relat\xf3rio.pdf") << 2 << "UTF-8";
    }
    // Each half runs in a new temporary directory, so whatever entriesOf finds there comes from
    // that run alone.
    void sameRuleOnBothPaths()
    {
        QFETCH(Arg, from);
        QFETCH(Arg, to);
        QFETCH(Arg, kind);
        QFETCH(double, reception);
        QFETCH(Arg, receptionText);
        QFETCH(QByteArray, pdfName);
        QFETCH(int, status);
        QFETCH(QString, reason);
        // The pointer leads into the fetched Arg, which lives until the function ends. An empty
        // but given argument yields a non-null pointer.
        const auto c = [](const Arg &a) { return a.given ? a.bytes.constData() : nullptr; };

        // The C face.
        {
            QTemporaryDir dir;
            // Only the directory is encoded; the name's bytes are appended as they are, so that
            // the Latin-1 row reaches the module unchanged.
            const QByteArray pdf
                = pdfName.isEmpty() ? QByteArray() : QFile::encodeName(dir.path()) + '/' + pdfName;
            const int32_t rc = m_c.batch(1, c(from), c(to), c(kind), reception,
                                         pdf.isEmpty() ? nullptr : pdf.constData(), nullptr);
            const QString why = QString::fromUtf8(m_c.lastError());
            QVERIFY2(rc == status, qPrintable(QStringLiteral("C face: %1 %2").arg(rc).arg(why)));
            // Success must leave exactly the PDF, so a forgotten working file fails the row as
            // well.
            if (status == 0) {
                QCOMPARE(entriesOf(dir.path()), QStringList { QString::fromUtf8(pdfName) });
            } else {
                QVERIFY2(why.contains(reason), qPrintable(why));
                QVERIFY2(entriesOf(dir.path()).isEmpty(),
                         qPrintable(entriesOf(dir.path()).join(' ')));
            }
        }

        // korva-report, with the same values as text.
        {
            QTemporaryDir dir;
            QList<QByteArray> args { "received-products", "--company", "1" };
            if (from.given)
                args << "--from" << from.bytes;
            if (to.given)
                args << "--to" << to.bytes;
            if (kind.given)
                args << "--kind" << kind.bytes;
            if (receptionText.given)
                args << "--reception" << receptionText.bytes;
            if (!pdfName.isEmpty())
                args << "--pdf" << QFile::encodeName(dir.path()) + '/' + pdfName;
            // QProcess takes text; the bytes reach the program through bash.
            QStringList words;
            // Every byte becomes a two-digit hex escape in bash's $'...' quoting: "Z" turns into
            // $'\x5a' and an empty argument into $''. Without the uchar cast, a byte such as 0xF3
            // would be negative where char is signed.
            for (const QByteArray &a : args) {
                QString word = QStringLiteral("$'");
                for (char ch : a)
                    word += QStringLiteral("\\x%1").arg(uchar(ch), 2, 16, QLatin1Char('0'));
                words << word + QLatin1Char('\'');
            }
            QProcess p;
            // The program's path is passed as $0, so it needs no quoting inside the command text.
            // With exec, korva-report replaces bash, and the exit code and stderr read below are
            // its own.
            p.start(
                QStringLiteral("/bin/bash"),
                { QStringLiteral("-c"),
                  QStringLiteral("exec \"$0\" %1").arg(words.join(QLatin1Char(' '))),
                  qEnvironmentVariable("KORVA_BINARY_DIR") + QStringLiteral("/bin/korva-report") });
            QVERIFY(p.waitForFinished(120000));
            const QString err = QString::fromUtf8(p.readAllStandardError());
            QVERIFY2(p.exitCode() == status,
                     qPrintable(QStringLiteral("korva-report: %1 %2").arg(p.exitCode()).arg(err)));
            if (status == 0) {
                QCOMPARE(entriesOf(dir.path()), QStringList { QString::fromUtf8(pdfName) });
            } else {
                QVERIFY2(err.contains(reason), qPrintable(err));
                QVERIFY2(entriesOf(dir.path()).isEmpty(),
                         qPrintable(entriesOf(dir.path()).join(' ')));
            }
        }
    }

    // A bind that fails (an unknown handle, a closed one) says why and leaves
    // the previous binding working.
    void failedBindKeepsThePreviousOne()
    {
        // Opening and closing a handle gives a number that was valid once, unlike 987654321, which
        // is simply made up.
        KorvaHandle closed = 0;
        QCOMPARE(m_c.open(nullptr, nullptr, &closed), int32_t(KORVA_OK));
        QCOMPARE(m_c.close(closed), int32_t(KORVA_OK));
        for (const KorvaHandle bad : { KorvaHandle(987654321), closed }) {
            QCOMPARE(m_c.dbSync(0, bad, 0), int32_t(KORVA_FAILED));
            const QString why = QString::fromUtf8(m_c.lastError());
            QVERIFY2(why.contains(QString::number(bad)), qPrintable(why));
            QVERIFY2(why.contains(QStringLiteral("continua usando a conexão anterior")),
                     qPrintable(why));
            QTemporaryDir dir;
            const QByteArray pdf = QFile::encodeName(dir.filePath(QStringLiteral("out.pdf")));
            // Writing a real PDF after the refusal proves that the earlier binding still reaches
            // the database.
            QVERIFY2(m_c.batch(1, "01/01/2026", "28/02/2026", "T", 0, pdf.constData(), nullptr)
                         == KORVA_OK,
                     m_c.lastError());
            QVERIFY(QFile::exists(QString::fromUtf8(pdf)));
        }
        // A good bind afterwards still works.
        QCOMPARE(bind(m_handle, 1), int32_t(KORVA_OK));
    }
};

QTEST_MAIN(TestBatchArguments)
#include "tst_batch_arguments.moc"
