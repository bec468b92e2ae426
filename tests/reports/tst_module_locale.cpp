// The module's one locale: how it is chosen (setting, host process's
// locale, hand-off language) and what it changes in the printed report and
// the numeric edit. Whole runs go through child processes with their own
// locale environment; this process's locale is never changed.
#include "PdfText.h"
#include "ReportFixture.h"

#include "datamodule/ModuleLocaleChoice.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace korva;

using test::pdfText;

class TestModuleLocale : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { test::createReportFixture(); }
    void cleanupTestCase() { test::dropReportFixture(); }

    // The decision alone, with the process's locale as a parameter.
    void decision_data()
    {
        QTest::addColumn<QString>("process");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("refused");
        // No setting, process under C or POSIX: the hand-off language.
        QTest::newRow("C, Portuguese") << "C" << 1 << ""
                                       << "pt_BR" << false;
        QTest::newRow("C, Spanish") << "C" << 2 << ""
                                    << "es_AR" << false;
        QTest::newRow("C, English") << "C" << 3 << ""
                                    << "en_US" << false;
        QTest::newRow("C, unknown language") << "C" << 7 << ""
                                             << "pt_BR" << false;
        QTest::newRow("POSIX, English") << "POSIX" << 3 << ""
                                        << "en_US" << false;
        // A process locale that names a region wins over the language.
        QTest::newRow("de_DE, English") << "de_DE" << 3 << ""
                                        << "de_DE" << false;
        QTest::newRow("en_US, Portuguese") << "en_US" << 1 << ""
                                           << "en_US" << false;
        // The setting wins over both; its usual spellings.
        QTest::newRow("setting") << "en_US" << 3 << "pt_BR"
                                 << "pt_BR" << false;
        QTest::newRow("setting with codeset") << "C" << 1 << "es_MX.UTF-8"
                                              << "es_MX" << false;
        QTest::newRow("setting with hyphen") << "C" << 1 << "en-GB"
                                             << "en_GB" << false;
        QTest::newRow("setting, language only") << "C" << 3 << "pt"
                                                << "pt_BR" << false;
        QTest::newRow("setting C") << "de_DE" << 1 << "C"
                                   << "C" << false;
        QTest::newRow("setting blank") << "C" << 2 << "  "
                                       << "es_AR" << false;
        // Refused settings: the language's locale, never the process's.
        QTest::newRow("unknown pair") << "de_DE" << 3 << "pt_DE"
                                      << "en_US" << true;
        QTest::newRow("unknown language") << "C" << 1 << "xx_YY"
                                          << "pt_BR" << true;
        QTest::newRow("malformed") << "C" << 2 << "pt_BR;rm"
                                   << "es_AR" << true;
        QTest::newRow("word") << "en_US" << 1 << "brazil"
                              << "pt_BR" << true;
    }

    void decision()
    {
        QFETCH(QString, process);
        QFETCH(int, language);
        QFETCH(QString, setting);
        QFETCH(QString, chosen);
        QFETCH(bool, refused);
        const module::LocaleChoice c = module::chooseModuleLocale(
            setting, QStringLiteral("KORVA_LOCALE"), QLocale(process), language);
        QCOMPARE(c.locale.name(), chosen);
        QCOMPARE(!c.problem.isEmpty(), refused);
        if (refused) {
            QVERIFY2(c.problem.contains(QStringLiteral("KORVA_LOCALE")), qPrintable(c.problem));
            QVERIFY2(c.problem.contains(u'"' + setting + u'"'), qPrintable(c.problem));
        }
    }

    // Whole runs: process locale x hand-off language x setting -> the texts
    // that land in the PDF and in a numeric edit.
    void printedTexts_data()
    {
        QTest::addColumn<QStringList>("env"); // VAR=value; LANG alone decides the process's locale
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QString>("pieces");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("numedit");
        QTest::addColumn<QString>("message"); // a part of the one message at load
        const QString pt[] = { "1.234,568", "1.000,0", "Pág. 1 de 1", "1.234,50" };
        const QString en[] = { "1,234.568", "1,000.0", "Page 1 of 1", "1,234.50" };
        // Numbers follow the locale; the page counter is a text of ours and
        // follows the language.
        auto row = [](const char *name, const QStringList &env, int language, const QString *t,
                      const QString &message = {}) {
            const QString page
                = language == 3 ? QStringLiteral("Page 1 of 1") : QStringLiteral("Pág. 1 de 1");
            QTest::newRow(name) << env << language << t[0] << t[1] << page << t[3] << message;
        };
        row("C.UTF-8, Portuguese", { "LANG=C.UTF-8" }, 1, pt);
        row("C.UTF-8, Spanish", { "LANG=C.UTF-8" }, 2, pt);
        row("C.UTF-8, English", { "LANG=C.UTF-8" }, 3, en);
        row("POSIX, English", { "LANG=POSIX" }, 3, en);
        row("en_US, Portuguese", { "LANG=en_US.UTF-8" }, 1, en);
        const QString de[] = { "1.234,568", "1.000,0", "Page 1 of 1", "1.234,50" };
        row("de_DE, English", { "LANG=de_DE.UTF-8" }, 3, de);
        row("setting wins", { "LANG=en_US.UTF-8", "KORVA_LOCALE=pt_BR" }, 3, pt);
        row("settings file", { "LANG=C.UTF-8", "KORVA_SETTINGS=@ini" }, 3, pt);
        row("unknown setting", { "LANG=pt_BR.UTF-8", "KORVA_LOCALE=xx_YY" }, 3, en,
            "KORVA_LOCALE tem o valor \"xx_YY\"");
    }

    void printedTexts()
    {
        QFETCH(QStringList, env);
        QFETCH(int, language);
        QFETCH(QString, weight);
        QFETCH(QString, pieces);
        QFETCH(QString, page);
        QFETCH(QString, numedit);
        QFETCH(QString, message);

        const QString ini = m_dir.filePath(QStringLiteral("report-module.ini"));
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[locale]\nname=es_AR\n");
        }
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        for (const char *var : { "LANG", "LC_ALL", "LC_NUMERIC", "LANGUAGE", "KORVA_LOCALE" })
            pe.remove(QString::fromLatin1(var));
        // No settings file of the user's own.
        pe.insert(QStringLiteral("KORVA_SETTINGS"), m_dir.filePath(QStringLiteral("none.ini")));
        for (const QString &e : env) {
            const qsizetype eq = e.indexOf(u'=');
            QString value = e.mid(eq + 1);
            if (value == u"@ini")
                value = ini;
            pe.insert(e.left(eq), value);
        }
        const QString pdf = m_dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
        QProcess probe;
        probe.setProcessEnvironment(pe);
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korva_locale_probe"),
                    { QString::number(language), pdf });
        QVERIFY(probe.waitForFinished(120000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        QVERIFY2(probe.exitCode() == 0, qPrintable(out + probe.readAllStandardError()));

        QVERIFY2(out.contains(QStringLiteral("numedit=") + numedit + u'\n'), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("host=kept\n")), qPrintable(out));
        const QStringList messages = out.split(u'\n').filter(QStringLiteral("message="));
        if (message.isEmpty()) {
            QVERIFY2(messages.isEmpty(), qPrintable(out));
        } else {
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(message), qPrintable(out));
        }
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(page), qPrintable(text));
        // The row, the family's total and the grand total.
        QVERIFY2(text.count(weight) >= 3, qPrintable(text));
        QVERIFY2(text.count(pieces) >= 3, qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestModuleLocale)
#include "tst_module_locale.moc"
