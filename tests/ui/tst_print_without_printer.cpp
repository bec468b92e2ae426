// Printing on a machine without a printer: the user is offered a PDF file
// instead (a save dialog in the module's language); cancelling prints
// nothing and is no error.
#include "../engine/EngineFixture.h"

#include "db/Query.h"
#include "ui/Language.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace korva;

// Prints a small report to the printer device on a machine with no printer and checks the save
// dialog that appears instead and the file it leaves. initTestCase prepares the engine table and
// database connection, and offersAPdfFile then runs once per language row. print() holds the test
// while its modal dialog is open, so a timer armed beforehand answers the dialog from inside that
// event loop. For saved rows pdftotext reads the file back.
class TestPrintWithoutPrinter : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::AttachedDatabase> m_db;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // A skip here also skips the test rows, while cleanupTestCase still runs; m_db is then
        // null and resetting it does nothing.
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("this machine has a printer");
        test::createEngineTable(5);
        m_db = std::make_unique<test::AttachedDatabase>();
    }
    void cleanupTestCase()
    {
        // Reverse order of the set-up: the connection goes before the table it was opened after.
        m_db.reset();
        test::dropEngineTable();
    }

    void offersAPdfFile_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("title");
        QTest::newRow("Portuguese, saved")
            << 1 << true
            << QStringLiteral("Nenhuma impressora está instalada. Salvar o relatório em um "
                              "arquivo PDF");
        QTest::newRow("Spanish, saved")
            << 2 << true
            << QStringLiteral("No hay ninguna impresora instalada. Guardar el informe en un "
                              "archivo PDF");
        QTest::newRow("English, cancelled")
            << 3 << false
            << QStringLiteral("No printer is installed. Save the report as a PDF file");
    }
    void offersAPdfFile()
    {
        QFETCH(int, language);
        QFETCH(bool, save);
        QFETCH(QString, title);
        db::Query query;
        test::openEngineQuery(query);
        report::DataPipeline pipeline;
        pipeline.setQuery(&query);
        auto report = test::engineReport();
        report->setDataPipeline(&pipeline);
        report->setDevice(report::Device::Printer);
        report->showPrintDialog = false;

        // The language number keeps the rows' files apart, so the cancelled row looks for
        // impresso3.pdf and cannot find one saved earlier.
        const QString file = m_dir.filePath(QStringLiteral("impresso%1.pdf").arg(language));
        QString shownTitle;
        bool pdfOnly = false;
        // Must be armed before print(), which does not return until the dialog is answered.
        QTimer::singleShot(50, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // With no file dialog open shownTitle stays empty, and the title comparison below
            // fails.
            if (!dialog)
                return;
            shownTitle = dialog->windowTitle();
            pdfOnly = dialog->nameFilters().join(QString()).contains(QStringLiteral("*.pdf"));
            if (save) {
                // Typed into the dialog's file-name box, as a user does.
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(file);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object; reject() is public.
                QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            } else {
                dialog->reject();
            }
        });
        ui::LanguageDispatcher::main()->setActiveLanguage(language);
        report->print();
        // Set back before the checks, because a failing check leaves the function at once and the
        // next row would start in this language.
        ui::LanguageDispatcher::main()->setActiveLanguage(1);

        QCOMPARE(shownTitle, title);
        QVERIFY(pdfOnly);
        QCOMPARE(QFile::exists(file), save);
        if (!save)
            return;
        QProcess p;
        // The dash sends the extracted text to standard output instead of a file.
        p.start(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("Relação Teste")), qPrintable(text.left(300)));
    }
};

QTEST_MAIN(TestPrintWithoutPrinter)
#include "tst_print_without_printer.moc"
