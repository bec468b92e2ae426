// The export dialog and the print form's exports on the real PostgreSQL:
// the path message, PDF names and the overwrite question, the typed
// spreadsheet read back with openpyxl, failures that keep the dialog open,
// opening the spreadsheet, the file chooser and the converted export.
#include "FormTestHelpers.h"
#include "PgTest.h"

#include "forms/base/C_Print_Form5.h"
#include "forms/dialogs/U_RelatorioExportar.h"

#include "db/Query.h"
#include "engine/Report.h"
#include "sheet/SpreadsheetOpener.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/Dialogs.h"
#include "ui/Editors.h"
#include "ui/Messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <memory>

// Declared at global scope, ahead of the using-directive, so that the call in initTestCase refers
// to the global function. It is called there before the first form is created.
void korvaInitFormResources();

using namespace korva;
using ui::MessageButtons;
using ui::MessageKind;
using ui::MessageResult;

namespace {

// The tests compare these texts whole with what the message sink collected, so a changed accent,
// space or \r\n in the dialogs makes them fail.
const QString kPathMessage
    = QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");
const QString kExported = QStringLiteral("Relatório exportado com sucesso");
const QString kOverwrite
    = QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
const QString kView = QStringLiteral("Exportação concluída! \r\nDeseja visualizar a planilha?");
const QString kSheetError = QStringLiteral("Erro ao Gerar Arquivo! Por favor verifique se esta "
                                           "instalado o programa: Office ou OpenOffice.");
const QString kNoProgram = QStringLiteral("Não foi possível iniciar o Microsoft Excel ou o "
                                          "OpenOffice.\r\nVerifique se algum destes softwares "
                                          "estão instalado!");

// A file that cannot be opened gives empty bytes, so a missing target shows up as a failed
// comparison with "original" or "%PDF".
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts a known file in the way of an export. WriteOnly truncates what was there, and the QFile
// destructor flushes and closes it on return, so the bytes are on disk before the dialog looks at
// the path. A failed QVERIFY leaves just this helper: the calling test is marked failed but runs
// on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The workbook as read_xlsx.py prints it: sheet names, cells as "kind:value".
QJsonObject readXlsx(const QString &path)
{
    // The script path is built from KORVA_SOURCE_DIR, so that variable must be set for the test
    // run. If Python fails or prints no JSON, the result is an empty object, which a caller sees
    // as a workbook without sheets or rows.
    QProcess p;
    p.start(
        QStringLiteral("/usr/bin/python3"),
        { qEnvironmentVariable("KORVA_SOURCE_DIR") + QStringLiteral("/tests/sheet/read_xlsx.py"),
          path });
    // Output is complete only once the process has ended, so the wait has to come before the read.
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Row numbers count from 0, and the header is row 0 where there is one. QJsonArray::at() gives an
// undefined value for an index out of range, so a row that does not exist comes back as an empty
// list and fails the comparison.
QStringList row(const QJsonObject &book, int r)
{
    QStringList out;
    for (const QJsonValue &v : book.value(QLatin1String("rows")).toArray().at(r).toArray())
        out << v.toString();
    return out;
}

QString pdfText(const QString &path)
{
    QProcess p;
    // The "-" makes pdftotext write to standard output. When the tool is not installed the text is
    // empty, and the search for a word in it fails.
    p.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

    // What the test does inside the open dialog, after which it checks that
    // the dialog is still open; exportar_relatorio returns when it closes.
    void inDialog(const std::function<void(TF_RelatorioExportar *)> &fn)
    {
        // Taken inside the callback, right after fn has run, because by the time
        // exportar_relatorio returns the dialog has ended and could no longer tell.
        bool stillOpen = false;
        // The callback has to be registered before exportar_relatorio is called: that call blocks
        // in the modal dialog, and nothing after it runs until the dialog is gone. Checks that
        // fail inside fn return from fn alone, so the state is still recorded.
        test::whenModal<TF_RelatorioExportar>([&](TF_RelatorioExportar *d) {
            fn(d);
            stillOpen = d->isModalRunning();
        });
        m_form->exportar_relatorio(m_query.get(), m_report.get(), 0);
        QVERIFY2(stillOpen, "the export dialog closed after saving");
    }

    // Fills in the dialog and exports. Format 0 is the spreadsheet and 1 is PDF. The click on
    // B_Localiza starts the export, while b_arquivo is the button that asks for a file name.
    static void save(TF_RelatorioExportar *d, int format, const QString &path)
    {
        d->component<ui::ComboBox>(QStringLiteral("cxComboFormaExportar"))->setCurrentIndex(format);
        d->component<ui::Edit>(QStringLiteral("caminho"))->setText(path);
        d->component<ui::SpeedButton>(QStringLiteral("B_Localiza"))->performClick();
    }

private slots:
    void initTestCase()
    {
        korvaInitFormResources();
        // The drop at the front clears what an interrupted run may have left, or the create would
        // fail. The two rows cover the cell cases: one has a value in each exported column, the
        // other is null in all five. The column ordem is not selected and just fixes their order.
        test::psql(QStringLiteral(
            "drop schema if exists tst_export cascade; create schema tst_export;"
            "create table tst_export.dados (texto varchar(40), valor numeric(12,2), qtd integer,"
            " dia date, momento timestamp, ordem integer);"
            "insert into tst_export.dados values"
            " ('Picanha', 12.5, 7, '2024-03-05', '2024-03-05 14:30:00', 1),"
            " (null, null, null, null, null, 2)"));
        m_app = std::make_unique<ui::Application>();
        m_db = std::make_unique<test::AttachedDatabase>();
        m_form.reset(CreateForm<TF_Print_Form5>());
        // The raw string ends at the first )" it meets, so the JSON is made of three adjacent
        // literals that the compiler joins. The middle one is the format alone, giving
        // "displayFormat": "#,0.00;-#,0.00". Only valor has a format, which spreadsheetTypedCells
        // relies on.
        m_report = report::Report::fromJson(QJsonDocument::fromJson(R"({
            "name": "ppRelatorio", "units": "mm",
            "bands": [ { "type": "detail", "height": 5, "elements": [
                { "name": "t", "type": "dbText", "field": "texto",
                  "left": 0, "top": 0, "width": 60, "height": 4 },
                { "name": "v", "type": "dbText", "field": "valor", "displayFormat": ")"
                                                                    "#,0.00;-#,0.00"
                                                                    R"(",
                  "left": 62, "top": 0, "width": 30, "height": 4 } ] } ] })")
                                                .object());
        m_pipeline = std::make_unique<report::DataPipeline>();
        // The report is tied to the pipeline once, here. Later openQuery exchanges the query
        // behind the pipeline and leaves this link alone.
        m_report->setDataPipeline(m_pipeline.get());
    }
    // The form goes before the report and query it was handed, and the query before the database
    // it reads from. The schema is dropped last, since PostgreSQL needs an exclusive lock for it
    // and an open reader could hold that up.
    void cleanupTestCase()
    {
        m_form.reset();
        m_report.reset();
        m_query.reset();
        m_db.reset();
        m_app.reset();
        test::psql(QStringLiteral("drop schema if exists tst_export cascade"));
    }
    // Qt Test calls init before each test function and again for each data row, so a test that
    // switched to the empty data set does not affect the next one.
    void init() { openQuery(false); }

    void emptyPathAsksForIt()
    {
        ui::MessageSink sink;
        bool focused = false;
        // The check for "Excel" comes before save() sets the index, so it tests the choice the
        // dialog opens with.
        inDialog([&](TF_RelatorioExportar *d) {
            QCOMPARE(
                d->component<ui::ComboBox>(QStringLiteral("cxComboFormaExportar"))->currentText(),
                QStringLiteral("Excel"));
            save(d, 0, QString());
            // The focus is read while the dialog is up: after the message it should be in the path
            // field, ready for typing.
            focused = d->activeControl() == d->component<ui::Edit>(QStringLiteral("caminho"));
        });
        QCOMPARE(sink.texts(), QStringList { kPathMessage });
        QCOMPARE(sink.entries().first().kind, MessageKind::Information);
        QVERIFY(focused);
    }

    // ".pdf" goes after the path as typed.
    void pdfNames_data()
    {
        // "typed" is what goes into the path field and "written" the one file expected on disk.
        // The second row shows that an ending already there is not recognised: relatorio.pdf
        // becomes relatorio.pdf.pdf.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "relatorio"
                                      << "relatorio.pdf";
        QTest::newRow("already .pdf") << "relatorio.pdf"
                                      << "relatorio.pdf.pdf";
    }
    void pdfNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QTemporaryDir dir;
        ui::MessageSink sink;
        inDialog([&](TF_RelatorioExportar *d) { save(d, 1, dir.filePath(typed)); });
        QCOMPARE(sink.texts(), QStringList { kExported });
        // The whole folder is listed instead of testing for one name, so a stray second file, such
        // as one under the typed name, fails the test too.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(files, QStringList { written });
        // Picanha comes from the first record, so finding it proves the report ran over the query
        // and did not just produce an empty page.
        QVERIFY(pdfText(dir.filePath(written)).contains(QStringLiteral("Picanha")));
    }

    void pdfOverwriteQuestion_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("No keeps the file") << false;
        QTest::newRow("Yes replaces it") << true;
    }
    void pdfOverwriteQuestion()
    {
        QFETCH(bool, replace);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("x.pdf"));
        writeFile(target, "original");
        ui::MessageSink sink;
        // The answer must be queued before the dialog opens, because the question comes up during
        // the click inside inDialog.
        sink.queueAnswers({ replace ? MessageResult::Yes : MessageResult::No });
        // The path is typed as "x" while the file on disk is x.pdf. The question can therefore
        // appear only if the check is made on the final name, after ".pdf" was added.
        inDialog([&](TF_RelatorioExportar *d) { save(d, 1, dir.filePath(QStringLiteral("x"))); });
        QCOMPARE(sink.entries().first().text, kOverwrite);
        QCOMPARE(sink.entries().first().kind, MessageKind::Warning);
        QCOMPARE(sink.entries().first().buttons, MessageButtons::YesNo);
        if (replace) {
            QCOMPARE(sink.texts().mid(1), QStringList { kExported });
            // A PDF begins with %PDF, so this tells the new file from the "original" written
            // above.
            QVERIFY(fileBytes(target).startsWith("%PDF"));
        } else {
            // After No the question stays the single message, with no success report, and the old
            // bytes are untouched.
            QCOMPARE(sink.entries().size(), 1);
            QCOMPARE(fileBytes(target), QByteArray("original"));
        }
    }

    // Cells typed by field type, nulls as 0 for numbers and dates and empty
    // for texts; an existing file is replaced without a question.
    void spreadsheetTypedCells()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("dados.xlsx"));
        writeFile(target, "not a workbook");
        ui::MessageSink sink;
        // No to the question about viewing keeps the test from starting a real spreadsheet
        // program.
        sink.queueAnswers({ MessageResult::No });
        inDialog([&](TF_RelatorioExportar *d) { save(d, 0, target); });
        // One message in all: the view question. An overwrite question for the file written above
        // would be a second entry and fail here.
        QCOMPARE(sink.texts(), QStringList { kView });
        QCOMPARE(sink.entries().first().title, QStringLiteral(".:: Processo Concluído ::."));
        QCOMPARE(sink.entries().first().kind, MessageKind::Question);

        const QJsonObject book = readXlsx(target);
        QCOMPARE(book.value(QLatin1String("sheets")).toArray().first().toString(),
                 QStringLiteral("Relatório"));
        // The titles are the field names of the query in select order, not captions from the
        // report, which shows just two of the five fields.
        QCOMPARE(row(book, 0),
                 (QStringList { "s:texto", "s:valor", "s:qtd", "s:dia", "s:momento" }));
        const QStringList first = row(book, 1);
        // The prefix is the type of the cell as Python read it. The numeric 12.5 arrives as a
        // float and the integer 7 as an int, so numbers stored as text would show as "s:".
        QCOMPARE(first.mid(0, 3), (QStringList { "s:Picanha", "f:12.5", "i:7" }));
        // Compared by its start, which leaves room for whatever the script prints after the
        // seconds. The date without a time reads as midnight.
        QVERIFY2(first.at(3).startsWith(QStringLiteral("d:2024-03-05T00:00:00")),
                 qPrintable(first.at(3)));
        QVERIFY2(first.at(4).startsWith(QStringLiteral("d:2024-03-05T14:30:00")),
                 qPrintable(first.at(4)));
        // The null text leaves an empty cell, printed as "-". The other four nulls are written as
        // the number 0, the two date columns included.
        QCOMPARE(row(book, 2), (QStringList { "-", "i:0", "i:0", "i:0", "i:0" }));
        QCOMPARE(book.value(QLatin1String("rows")).toArray().size(), 3);
        // A sheet to work with: header kept in view, filter over it, room for the titles.
        QCOMPARE(book.value(QLatin1String("freeze")).toString(), QStringLiteral("A2"));
        // Five columns make A to E, and the header with two records makes rows 1 to 3.
        QCOMPARE(book.value(QLatin1String("filter")).toString(), QStringLiteral("A1:E3"));
        // The report's number format goes with its field; the others stay General.
        const QJsonArray formats = book.value(QLatin1String("formats")).toArray().at(1).toArray();
        // Index 1 is valor, in the first record's row. The report's "#,0.00;-#,0.00" has become
        // "#,##0.00", while qtd, which the report does not show, has no format to take over.
        QCOMPARE(formats.at(1).toString(), QStringLiteral("#,##0.00"));
        QCOMPARE(formats.at(2).toString(), QStringLiteral("General"));
        const QJsonObject widths = book.value(QLatin1String("widths")).toObject();
        QCOMPARE(widths.size(), 5);
        // The pattern has 10 characters for the date, a space and 8 for the time, 19 together. A
        // narrower column would not show the whole value.
        QVERIFY(widths.value(QLatin1String("E")).toDouble() >= 19); // dd/mm/yyyy hh:mm:ss
    }

    void emptyDataSetGivesHeaderOnly()
    {
        // Replaces the query that init opened. The columns stay the same but there are no records.
        openQuery(true);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("vazio.xlsx"));
        ui::MessageSink sink;
        sink.queueAnswers({ MessageResult::No });
        inDialog([&](TF_RelatorioExportar *d) { save(d, 0, target); });
        const QJsonArray rows = readXlsx(target).value(QLatin1String("rows")).toArray();
        // The header is written even without records, unlike in exportar_excel, where an empty
        // data set gives no rows at all.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).toArray().at(0).toString(), QStringLiteral("s:texto"));
    }

    void unwritablePathKeepsDialogOpen()
    {
        ui::MessageSink sink;
        // The folder does not exist, so the save fails whatever rights the test user has. No
        // answer is queued because no question should follow.
        inDialog([&](TF_RelatorioExportar *d) {
            save(d, 0, QStringLiteral("/nonexistent-export-folder/dados.xlsx"));
        });
        // The message as always, then what went wrong on a line of its own.
        QCOMPARE(sink.texts().size(), 1);
        // kSheetError has no line break of its own, so splitting at the newline gives exactly the
        // fixed text and the reason.
        const QStringList lines = sink.texts().first().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), kSheetError);
        QVERIFY2(lines.last().contains(QStringLiteral("/nonexistent-export-folder"))
                     && lines.last().contains(QStringLiteral("does not exist")),
                 qPrintable(lines.last()));
        QCOMPARE(sink.entries().first().kind, MessageKind::Information);
    }

    // Yes opens the file; when no program can be started, the warning.
    void openingTheSpreadsheet_data()
    {
        QTest::addColumn<bool>("calcInstalled");
        QTest::newRow("spreadsheet program") << true;
        QTest::newRow("nothing can start") << false;
    }
    void openingTheSpreadsheet()
    {
        QFETCH(bool, calcInstalled);
        QStringList started;
        // The launcher is a set of replaceable functions. With all three set here the test starts
        // no real program and decides itself what is installed.
        sheet::DesktopLauncher launcher;
        launcher.findProgram = [&](const QString &program) {
            return calcInstalled && program == QLatin1String("localc")
                ? QStringLiteral("/usr/bin/localc")
                : QString();
        };
        // Keeps the command line for the check below and reports success only in the row where
        // localc is found.
        launcher.startDetached = [&](const QString &program, const QStringList &args) {
            started << program + QLatin1Char(' ') + args.join(QLatin1Char(' '));
            return calcInstalled;
        };
        // Opening the file by URL fails in both rows, so with no program found there is no other
        // way left and the warning has to appear.
        launcher.openUrl = [](const QUrl &) { return false; };
        const sheet::DesktopLauncher previous = sheet::setDesktopLauncher(launcher);

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("abrir.xlsx"));
        ui::MessageSink sink;
        sink.queueAnswers({ MessageResult::Yes });
        inDialog([&](TF_RelatorioExportar *d) { save(d, 0, target); });
        // Put back before the checks, since a failed one returns at once. The functions above
        // refer to local variables of this test and must not stay installed after it ends.
        sheet::setDesktopLauncher(previous);

        if (calcInstalled) {
            QCOMPARE(sink.texts(), QStringList { kView });
            QCOMPARE(started.size(), 1);
            // The file is expected as the end of the command line, whatever options come before
            // it.
            QVERIFY2(started.first().endsWith(target), qPrintable(started.first()));
        } else {
            QCOMPARE(sink.texts(), (QStringList { kView, kNoProgram }));
            QCOMPARE(sink.entries().last().title, QStringLiteral(".:: Advertência ::."));
            QCOMPARE(sink.entries().last().kind, MessageKind::Warning);
        }
    }

    // The magnifier fills the path with the chosen name whatever the format;
    // without an extension the name gets "xlsx", and PDF adds ".pdf" to that.
    void chosenFileFillsPath()
    {
        QTemporaryDir dir;
        // Answers the file chooser with a name that has no extension, so no real dialog waits for
        // a user.
        ui::SaveDialog::setTestHook(
            [&](const ui::SaveDialog &) { return dir.filePath(QStringLiteral("escolhido")); });
        ui::MessageSink sink;
        QString shown;
        inDialog([&](TF_RelatorioExportar *d) {
            d->component<ui::ComboBox>(QStringLiteral("cxComboFormaExportar"))->setCurrentIndex(1);
            d->component<ui::SpeedButton>(QStringLiteral("b_arquivo"))->performClick();
            // Read before the export is clicked, to catch the name as the chooser left it:
            // escolhido has become escolhido.xlsx although PDF is selected. The export then writes
            // escolhido.xlsx.pdf.
            shown = d->component<ui::Edit>(QStringLiteral("caminho"))->text();
            d->component<ui::SpeedButton>(QStringLiteral("B_Localiza"))->performClick();
        });
        // The hook refers to the local folder object, so it is removed before the first check that
        // could leave the test early.
        ui::SaveDialog::setTestHook({});
        QCOMPARE(shown, dir.filePath(QStringLiteral("escolhido.xlsx")));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("escolhido.xlsx.pdf"))));
        QCOMPARE(sink.texts(), QStringList { kExported });
    }

    // The converted export: leading columns only, header with the first
    // record (none for an empty data set), the overwrite question first.
    void convertedExport()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("auto.xlsx"));
        writeFile(target, "old");
        ui::MessageSink sink;
        // Called on the form directly, without the dialog. The 2 limits the export to texto and
        // valor out of five columns. No answer is queued for the overwrite question, and the
        // export still goes on, as the second message and the new contents show.
        m_form->exportar_excel(m_query.get(), target, 2);
        QCOMPARE(sink.texts(), (QStringList { kOverwrite, kExported }));
        const QJsonObject book = readXlsx(target);
        QCOMPARE(row(book, 0), (QStringList { "s:texto", "s:valor" }));
        QCOMPARE(row(book, 1), (QStringList { "s:Picanha", "f:12.5" }));

        openQuery(true);
        const QString empty = dir.filePath(QStringLiteral("vazio.xlsx"));
        m_form->exportar_excel(m_query.get(), empty, 0);
        // This check has to come first: readXlsx also gives 0 rows for a missing file, so the next
        // line alone would pass without any export.
        QVERIFY(QFile::exists(empty));
        QCOMPARE(readXlsx(empty).value(QLatin1String("rows")).toArray().size(), 0);
    }

private:
    // Opens the test data afresh. With empty set, "where 1 = 0" keeps the columns and their types
    // but returns no records.
    void openQuery(bool empty)
    {
        // The assignment destroys the previous query, to which the pipeline still refers. The
        // setQuery call at the end must therefore follow before a report runs.
        m_query = std::make_unique<db::Query>();
        m_query->setDatabaseName(QStringLiteral("Data_Base"));
        m_query->setSql({ QStringLiteral("select texto, valor, qtd, dia, momento"),
                          QStringLiteral("  from tst_export.dados"),
                          empty ? QStringLiteral(" where 1 = 0") : QString(),
                          QStringLiteral(" order by ordem") });
        m_query->open();
        m_pipeline->setQuery(m_query.get());
    }

    // Held by pointer so that initTestCase can build them after QTEST_MAIN has made the
    // application object, and cleanupTestCase can release them in an order of its own.
    std::unique_ptr<ui::Application> m_app;
    std::unique_ptr<test::AttachedDatabase> m_db;
    std::unique_ptr<TF_Print_Form5> m_form;
    std::unique_ptr<report::Report> m_report;
    std::unique_ptr<report::DataPipeline> m_pipeline;
    std::unique_ptr<db::Query> m_query;
};

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
