// Spreadsheets written from real PostgreSQL queries and read back with
// openpyxl: cell typing of both exports, empty data sets, replacing files and
// refusing paths that cannot be written.
#include "PgTest.h"
#include "db/ModuleLocale.h"
#include "sheet/QueryExport.h"
#include "sheet/SheetError.h"
#include "sheet/SheetWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace korva;
using namespace korva::sheet;

namespace {

// Each test writes a workbook from a query or straight through SheetWriter, and readBack turns the
// file into this plain structure for comparison. The typed export takes the kind of a cell from
// the field's type, while the converted one also reads texts as numbers or dates, so the two give
// different cells for the same table. That table is created once for the run and only read;
// queries and folders belong to a single test. The default locale is set before each test and put
// back after it.
struct Workbook
{
    QStringList sheets;
    // Kinds are s for text, i for a whole number, f for a fraction and d for a date, where the
    // number format follows after "|".
    QList<QStringList> rows; // "kind:value" per cell, "-" for an empty one
    // Keyed by column letter. A column left at the default width has no entry, so the size of the
    // map is itself a check.
    QMap<QString, double> widths; // columns given a width of their own
    QList<QStringList> formats; // number format per cell
    QString freeze, filter; // top-left cell of the scrolling part, filter range
    QList<bool> bold; // header cells
};

// Runs the Python reader on the file and copies its JSON. A key absent from the JSON leaves its
// member empty, which then fails in the caller's comparison.
Workbook readBack(const QString &path)
{
    QProcess p;
    p.start(
        QStringLiteral("/usr/bin/python3"),
        { qEnvironmentVariable("KORVA_SOURCE_DIR") + QStringLiteral("/tests/sheet/read_xlsx.py"),
          path });
    p.waitForFinished(60000);
    if (p.exitCode() != 0)
        qFatal("openpyxl could not read %s: %s", qPrintable(path),
               p.readAllStandardError().constData());
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    Workbook wb;
    for (const QJsonValue &s : o.value(QStringLiteral("sheets")).toArray())
        wb.sheets << s.toString();
    for (const QJsonValue &r : o.value(QStringLiteral("rows")).toArray()) {
        QStringList row;
        for (const QJsonValue &c : r.toArray())
            row << c.toString();
        wb.rows << row;
    }
    const QJsonObject w = o.value(QStringLiteral("widths")).toObject();
    for (auto it = w.begin(); it != w.end(); ++it)
        wb.widths.insert(it.key(), it.value().toDouble());
    for (const QJsonValue &r : o.value(QStringLiteral("formats")).toArray()) {
        QStringList row;
        for (const QJsonValue &c : r.toArray())
            row << c.toString();
        wb.formats << row;
    }
    wb.freeze = o.value(QStringLiteral("freeze")).toString();
    wb.filter = o.value(QStringLiteral("filter")).toString();
    for (const QJsonValue &b : o.value(QStringLiteral("bold")).toArray())
        wb.bold << b.toBool();
    return wb;
}

// The width the file stores for a width in characters (five pixels of padding).
double storedWidth(double chars)
{
    // Seven pixels to a character, cut down to a whole 1/256 as in the file. For 20 characters:
    // (140 + 5) / 7 = 20.714, times 256 is 5302.86, and 5302 / 256 = 20.7109.
    return std::floor((chars * 7 + 5) / 7 * 256) / 256;
}

// Hidden entries count too, so a temporary file left beside the workbook is noticed even if its
// name starts with a dot.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The tests address fields by their position here, counted from 0: peso is 1, nome 3, dia 4,
// quando 5. A changed order breaks those indexes and the expected rows. Callers add their own
// "where" or "order by".
const char *const kItems
    = "select id, peso, fator, nome, dia, quando, ativo, codigo, obs from tst_sheet.itens";

} // namespace

class TestSheetExport : public QObject
{
    Q_OBJECT
private slots:
    // The rows hold the cases that matter: a record of nulls apart from its id, texts that look
    // like numbers or dates ('00123', '1.234,5', '1,5', '31/12/1999'), a timestamp at midnight and
    // a date in 1900. Dropping the schema first lets a run start afresh after one that was cut
    // short.
    void initTestCase()
    {
        test::psql(QStringLiteral(
            "drop schema if exists tst_sheet cascade; create schema tst_sheet;"
            "create table tst_sheet.itens (id integer, peso numeric(12,3), fator double precision,"
            " nome varchar(40), dia date, quando timestamp, ativo boolean, codigo varchar(10),"
            " obs varchar(20));"
            "insert into tst_sheet.itens values"
            " (1, 12.5, 0.25, 'Água', '2026-03-01', '2026-03-01 10:20:30', true, '00123', "
            "'1.234,5'),"
            " (2, null, null, null, null, null, null, null, null),"
            " (3, -7.125, 0.001, 'O''Brien', '1900-03-01', '2026-03-02', false, '1,5', "
            "'31/12/1999')"));
    }
    void cleanupTestCase()
    {
        test::psql(QStringLiteral("drop schema if exists tst_sheet cascade"));
    }
    // Qt Test calls this before each test function and each data row. With Brazilian Portuguese as
    // default, "1,5" is a number and the comma its decimal sign.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    // Back to the C locale, so that nothing set for one test reaches the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void typedExportFollowsFieldTypes()
    {
        // Declared before the query and therefore destroyed after it, so the connection outlives
        // its user.
        test::AttachedDatabase adb;
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QString::fromLatin1(kItems) + QStringLiteral(" order by id"));
        q.open();
        // Field 1 is peso. The header must show this label, while fields without one show their
        // own names.
        q.setDisplayLabel(1, QStringLiteral("Peso líquido (kg)"));
        // The export has to go through all rows; this position is what the check after it compares
        // with.
        q.setRecNo(1);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("itens.xlsx"));
        writeQueryTyped(q, path);
        QCOMPARE(q.recNo(), 1); // the grid's row stays where the user left it

        const Workbook wb = readBack(path);
        // No name given: the runtime's default (the module sets its own at load).
        QCOMPARE(wb.sheets, QStringList { defaultSheetName() });
        QCOMPARE(defaultSheetName(), QStringLiteral("Sheet1"));
        // The field's type decides, not the look of the value: '00123', '1.234,5' and '31/12/1999'
        // come from varchar columns and stay text. Booleans become the texts "true" and "false". A
        // timestamp at midnight is shown with the date format alone, as the last row has it.
        const QList<QStringList> expected {
            { "s:id", "s:Peso líquido (kg)", "s:fator", "s:nome", "s:dia", "s:quando", "s:ativo",
              "s:codigo", "s:obs" },
            { "i:1", "f:12.5", "f:0.25", "s:Água", "d:2026-03-01T00:00:00|dd/mm/yyyy",
              "d:2026-03-01T10:20:30|dd/mm/yyyy hh:mm:ss", "s:true", "s:00123", "s:1.234,5" },
            // null numbers are 0, other nulls empty cells
            { "i:2", "i:0", "i:0", "-", "-", "-", "-", "-", "-" },
            { "i:3", "f:-7.125", "f:0.001", "s:O'Brien", "d:1900-03-01T00:00:00|dd/mm/yyyy",
              "d:2026-03-02T00:00:00|dd/mm/yyyy", "s:false", "s:1,5", "s:31/12/1999" },
        };
        QCOMPARE(wb.rows, expected);
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("itens.xlsx") });

        // values edited in memory are what the user sees, so they are exported
        q.setCachedValue(0, 3, QStringLiteral("Editado"));
        // Record 0, field 5, on a query that stays open: nothing is written to the database, so
        // the new value can reach the file only from the rows in memory.
        q.setCachedValue(0, 5, QDateTime(QDate(2025, 1, 2), QTime(8, 0)));
        // An invalid QVariant stands for null and must give an empty cell in a date column.
        q.setCachedValue(2, 4, QVariant());
        writeQueryTyped(q, path);
        // Sheet rows are one further on than records because of the header: record 0 is edited[1]
        // and record 2 is edited[3].
        QList<QStringList> edited = expected;
        edited[1][3] = QStringLiteral("s:Editado");
        edited[1][5] = QStringLiteral("d:2025-01-02T08:00:00|dd/mm/yyyy hh:mm:ss");
        edited[3][4] = QStringLiteral("-");
        QCOMPARE(readBack(path).rows, edited);
    }

    // Captions and number formats given by the caller, numbers too long for a
    // number cell as text, codes as text; header bold, frozen and filtered,
    // columns sized to their contents. LibreOffice reads the file as written.
    void typedSheetToWorkWith()
    {
        // Gives the decimal comma in numbers written as text, such as 0,1234567890123456789. It is
        // reset right after the export, as it outlives this function otherwise.
        setModuleLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
        test::AttachedDatabase adb;
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        // The numbers lie on both sides of the 15-digit limit: 20 digits, exactly 15, and a
        // fraction of 19. -1e20 is large but has one significant digit. The casts in the first row
        // give the columns their types, and the second row has a null date.
        q.setSqlText(QStringLiteral(
            "select codigo, peso, grande, limite, fino, dia, descricao from (values"
            " ('00123', 1234.5678::numeric, 12345678901234567890::numeric,"
            "  123456789012345::numeric, 0.1234567890123456789::numeric, date '2026-03-01',"
            "  repeat('Picanha bovina ', 10)),"
            " ('7', -2::numeric, -1e20::numeric, -0.5::numeric, 1.5::numeric, null::date,"
            "  'Alcatra')) t(codigo, peso, grande, limite, fino, dia, descricao)"));
        q.open();
        TypedSheetOptions options;
        options.sheetName = sheetNameFor(QStringLiteral("Relação Produtos Recepcionados"));
        // Matched to the fields by position. An empty caption keeps the field's name, as for
        // grande, and the four fields without an entry keep both their name and their default
        // format.
        options.columns = { { QStringLiteral("Produto"), QString() },
                            { QStringLiteral("Peso"), spreadsheetNumberFormat("#,0.000;-#,0.000") },
                            { QString(), QStringLiteral("#,##0.0") } };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("relatorio.xlsx"));
        writeQueryTyped(q, path, options);
        resetModuleLocale();

        const Workbook wb = readBack(path);
        QCOMPARE(wb.sheets, QStringList { QStringLiteral("Relação Produtos Recepcionados") });
        // 12345678901234567890 has 20 significant digits and would be rounded in a number cell, so
        // it is text; 123456789012345 has 15 and stays a number. In the next row -1e20 is a number
        // again, so the choice is made for each cell and not for the column.
        const QList<QStringList> expected {
            { "s:Produto", "s:Peso", "s:grande", "s:limite", "s:fino", "s:dia", "s:descricao" },
            { "s:00123", "f:1234.5678", "s:12345678901234567890", "i:123456789012345",
              "s:0,1234567890123456789", "d:2026-03-01T00:00:00|dd/mm/yyyy",
              "s:" + QStringLiteral("Picanha bovina ").repeated(10) },
            { "s:7", "i:-2", "f:-1e+20", "f:-0.5", "f:1.5", "-", "s:Alcatra" },
        };
        QCOMPARE(wb.rows, expected);
        QCOMPARE(wb.formats.at(1).at(1), QStringLiteral("#,##0.000"));
        // Counted from 0: record 2, column grande, with the format handed over in the options.
        QCOMPARE(wb.formats.at(2).at(2), QStringLiteral("#,##0.0"));
        // No format was given for limite, so the cell keeps the spreadsheet's own default.
        QCOMPARE(wb.formats.at(2).at(3), QStringLiteral("General"));
        QCOMPARE(wb.bold, QList<bool>(7, true));
        QCOMPARE(wb.freeze, QStringLiteral("A2"));
        // Seven columns, A to G, and three rows counting the header.
        QCOMPARE(wb.filter, QStringLiteral("A1:G3"));
        // Wide enough for caption and filter button, or for the contents, within bounds.
        QCOMPARE(wb.widths.size(), 7);
        // "Produto" has 7 characters, so a minimum of 11 leaves four for the filter button. The
        // 0.01 allows for rounding in the stored width.
        QVERIFY(wb.widths.value("A") >= storedWidth(11) - 0.01);
        QVERIFY(wb.widths.value("B") >= storedWidth(10) - 0.01); // "-1.234,568"
        QVERIFY(wb.widths.value("C") >= storedWidth(22) - 0.01); // 20 digits
        // A date shown as dd/mm/yyyy takes 10 characters, more than the caption "dia".
        QVERIFY(wb.widths.value("F") >= storedWidth(10) - 0.01);
        QCOMPARE(wb.widths.value("G"), storedWidth(60)); // 150 characters, bounded

        // A real spreadsheet program opens it and shows the formats.
        QProcess office;
        office.setWorkingDirectory(dir.path());
        // Uses a profile inside the temporary folder, so neither the user's settings nor a running
        // LibreOffice affects the result.
        office.start(
            QStringLiteral("soffice"),
            { QStringLiteral("-env:UserInstallation=file://") + dir.filePath("lo"),
              QStringLiteral("--headless"), QStringLiteral("--convert-to"),
              // comma, quote, UTF-8, from line 1, cells as shown
              QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
              QStringLiteral("--outdir"), dir.path(), path });
        QVERIFY2(office.waitForFinished(120000), "LibreOffice did not finish");
        QFile csv(dir.filePath(QStringLiteral("relatorio.csv")));
        QVERIFY2(csv.open(QIODevice::ReadOnly), office.readAllStandardError().constData());
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
        QCOMPARE(lines.first().trimmed(),
                 QStringLiteral("Produto,Peso,grande,limite,fino,dia,descricao"));
        // 1234.5678 is shown with three decimals, and the comma that groups it makes the CSV quote
        // the cell. The code keeps its zeros and the 20-digit number all its digits, which shows
        // that LibreOffice took both as text.
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("00123,\"1,234.568\",12345678901234567890,"
                                                       "123456789012345,")),
                 qPrintable(lines.at(1)));
        QVERIFY2(lines.at(1).contains(QStringLiteral(",01/03/2026,")), qPrintable(lines.at(1)));
        // The stored value is a plain -2; the three decimals come from the number format alone.
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("7,-2.000,")), qPrintable(lines.at(2)));
    }

    // Pairs of a report's display format and its spreadsheet form. The negative section goes when
    // it only repeats the positive one with a minus sign, and "#,0" becomes "#,##0", the
    // spreadsheet's way to write thousands groups.
    void spreadsheetFormsOfDisplayFormats_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("pieces") << "#,0.0;-#,0.0"
                                << "#,##0.0";
        QTest::newRow("weights") << "#,0.000;-#,0.000"
                                 << "#,##0.000";
        QTest::newRow("no grouping") << "0.00"
                                     << "0.00";
        QTest::newRow("whole") << "#,0"
                               << "#,##0";
        QTest::newRow("none") << ""
                              << "";
        // A format that is not for numbers gives an empty string, the same as having no format.
        QTest::newRow("a date") << "dd/mm/yyyy"
                                << "";
    }
    void spreadsheetFormsOfDisplayFormats()
    {
        QFETCH(QString, display);
        QFETCH(QString, sheet);
        QCOMPARE(spreadsheetNumberFormat(display), sheet);
    }

    // What counts is the run from the first to the last digit that is not zero. Fifteen such
    // digits survive a round trip through a double, the type of a number cell; sixteen may not.
    void significantDigits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("tooLong");
        QTest::newRow("15 digits") << QByteArray("123456789012345") << false;
        QTest::newRow("16 digits") << QByteArray("1234567890123456") << true;
        // Only "12" is significant here: zeros before it and after it do not count, so the length
        // of the text does not matter.
        QTest::newRow("zeros around") << QByteArray("-000120000000000000000.000") << false;
        // The zeros after the point merely place the number; 123456789012345 remains, which is 15
        // digits and still fits.
        QTest::newRow("fraction") << QByteArray("0.0000123456789012345") << false;
        // Zeros between two other digits do count: the leading 1 and fifteen decimals make 16, one
        // too many.
        QTest::newRow("long fraction") << QByteArray("1.000000000000001") << true;
        QTest::newRow("exponent") << QByteArray("1.5e+300") << false;
    }
    void significantDigits()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, tooLong);
        QCOMPARE(exceedsNumberPrecision(text), tooLong);
    }

    // Uses the same table as the typed test, so the two expected lists show where the exports
    // differ.
    void convertedExportReadsTextsUnderTheLocale()
    {
        test::AttachedDatabase adb;
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QString::fromLatin1(kItems) + QStringLiteral(" order by id"));
        q.open();
        q.setDisplayLabel(1, QStringLiteral("Peso líquido (kg)"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("itens.xlsx"));
        writeQueryConverted(q, path);
        Workbook wb = readBack(path);
        // The converted export has a sheet name of its own, unlike the typed one, which falls back
        // on defaultSheetName().
        QCOMPARE(wb.sheets, QStringList { QStringLiteral("Plan1") });
        // Beyond the typed export, texts that read as a number or date become one: '1,5' is 1.5
        // and '31/12/1999' a date. Null numbers are empty cells here, where the typed export
        // writes 0.
        const QList<QStringList> expected {
            { "s:id", "s:Peso líquido (kg)", "s:fator", "s:nome", "s:dia", "s:quando", "s:ativo",
              "s:codigo", "s:obs" },
            // "00123" reads as a number, "1.234,5" does not (no thousands separators)
            { "i:1", "f:12.5", "f:0.25", "s:Água", "d:2026-03-01T00:00:00|dd/mm/yyyy",
              "d:2026-03-01T10:20:30|dd/mm/yyyy hh:mm:ss", "s:true", "i:123", "s:1.234,5" },
            { "i:2", "-", "-", "-", "-", "-", "-", "-", "-" },
            { "i:3", "f:-7.125", "f:0.001", "s:O'Brien", "d:1900-03-01T00:00:00|dd/mm/yyyy",
              "d:2026-03-02T00:00:00|dd/mm/yyyy", "s:false", "f:1.5",
              "d:1999-12-31T00:00:00|dd/mm/yyyy" },
        };
        QCOMPARE(wb.rows, expected);
        // name length + 3, value length + 5, only where the column was narrower
        const QMap<QString, double> widths { { "B", storedWidth(20) },
                                             { "E", storedWidth(15) },
                                             { "F", storedWidth(24) },
                                             { "I", storedWidth(15) } };
        // B comes from its title, "Peso líquido (kg)": 17 + 3 = 20. The others come from values: a
        // date of 10 characters gives 10 + 5 = 15 in E and I, and a date with time of 19 gives 24
        // in F. The columns not listed must keep the default width.
        QCOMPARE(wb.widths, widths);

        // The third argument is a number of columns, not of rows: all three records are still
        // written, each cut to its first two fields.
        writeQueryConverted(q, path, 2);
        wb = readBack(path);
        QCOMPARE(wb.rows.size(), 4);
        QCOMPARE(wb.rows.at(1), (QStringList { "i:1", "f:12.5" }));
    }

    void rowsStillOnTheServerAreExported()
    {
        test::AttachedDatabase adb;
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        // Set before open(), so that the first fetch already stops after two rows.
        q.setFetchBlockRows(2);
        q.setSqlText(QString::fromLatin1(kItems) + QStringLiteral(" order by id"));
        q.open();
        QCOMPARE(q.recordCount(), 2); // the third row is still on the server
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("itens.xlsx"));
        writeQueryTyped(q, path);
        // Header and three records: the export has to fetch the rest itself instead of relying on
        // recordCount().
        QCOMPARE(readBack(path).rows.size(), 4);
        // Opened anew, so that the second export also starts from a freshly opened query and not
        // from what the first one left.
        q.open();
        writeQueryConverted(q, path);
        // The third record is the one that was not in the first block.
        QCOMPARE(readBack(path).rows.last().first(), QStringLiteral("i:3"));
    }

    // The two exports differ without records: the typed one still writes its header of nine
    // titles, the converted one a sheet with no rows.
    void emptyDataSet()
    {
        test::AttachedDatabase adb;
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QString::fromLatin1(kItems) + QStringLiteral(" where id < 0"));
        q.open();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vazio.xlsx"));

        writeQueryTyped(q, path);
        const Workbook typed = readBack(path);
        QCOMPARE(typed.rows.size(), 1);
        QCOMPARE(typed.rows.first().first(), QStringLiteral("s:id"));
        QCOMPARE(typed.rows.first().size(), 9);

        // header comes with the first record, so there is none; a column
        // count beyond the fields does not matter without records
        writeQueryConverted(q, path, 20);
        const Workbook converted = readBack(path);
        QCOMPARE(converted.sheets, QStringList { QStringLiteral("Plan1") });
        QVERIFY(converted.rows.isEmpty());
    }

    // Goes through a failing and then a successful export over the same file, checking contents,
    // permissions and the folder's entries.
    void existingFileReplacedOnlyOnSuccess()
    {
        test::AttachedDatabase adb;
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QString::fromLatin1(kItems));
        q.open();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("itens.xlsx"));
        {
            // The block closes this file before the export runs, so its contents are on disk by
            // then.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        // Read and write for the owner, read for the group and nothing for others, so a
        // replacement made with looser default rights is noticed.
        const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QFile::setPermissions(path, perms);

        // a failure half-way keeps the old file and leaves nothing beside it
        QVERIFY_THROWS_EXCEPTION(SheetError, writeQueryConverted(q, path, q.fieldCount() + 1));
        // The call above asked for ten columns of a query with nine. Records are needed for that
        // to fail; on an empty result a count of 20 is accepted.
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old contents"));
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("itens.xlsx") });

        writeQueryTyped(q, path);
        QCOMPARE(readBack(path).rows.size(), 4);
        // Qt reports the current user's own rights in the bits 0x0700 as well, though they were
        // not part of perms. The mask takes those out before the comparison.
        QCOMPARE(QFile::permissions(path) & 0xf0ff, perms); // owner, group, others
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("itens.xlsx") });
    }

    // Paths that fail at different moments: some cannot be opened at all, while others fail only
    // once data is written.
    void unwritablePathsRefused_data()
    {
        QTest::addColumn<QString>("path"); // DIR is the test's folder
        QTest::newRow("missing folder") << QStringLiteral("DIR/nao_existe/x.xlsx");
        QTest::newRow("folder") << QStringLiteral("DIR");
        QTest::newRow("parent is a file") << QStringLiteral("DIR/arquivo.txt/x.xlsx");
        // On Linux this device opens normally, but each write to it fails as if the disk were
        // full. It covers errors that appear after the file was opened.
        QTest::newRow("full device") << QStringLiteral("/dev/full");
        QTest::newRow("no name") << QString();
    }
    void unwritablePathsRefused()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        {
            // Serves as the parent that is a file, and is the one entry the folder may hold at the
            // end.
            QFile f(dir.filePath(QStringLiteral("arquivo.txt")));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The folder has a new name in each run, so the data rows can carry only a placeholder.
        // Paths without DIR pass through unchanged.
        path.replace(QStringLiteral("DIR"), dir.path());

        test::AttachedDatabase adb;
        db::Query q;
        q.setDatabaseName(QStringLiteral("Data_Base"));
        q.setSqlText(QString::fromLatin1(kItems));
        q.open();
        // Caught by hand rather than with QVERIFY_THROWS_EXCEPTION because the message is checked
        // too: it must name the path, so that the user knows which file failed.
        try {
            writeQueryTyped(q, path);
            QFAIL("the export reported success");
        } catch (const SheetError &e) {
            QVERIFY2(path.isEmpty() || e.message().contains(path), qPrintable(e.message()));
        }
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("arquivo.txt") });
    }

    // Both exports must refuse a query that was never opened, and the folder stays empty. No
    // database is attached, as none is needed to get that far.
    void closedQueryRefused()
    {
        db::Query q;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.xlsx"));
        QVERIFY_THROWS_EXCEPTION(SheetError, writeQueryTyped(q, path));
        QVERIFY_THROWS_EXCEPTION(SheetError, writeQueryConverted(q, path));
        QVERIFY(entries(dir.path()).isEmpty());
    }

    // Cells the spreadsheet program cannot hold as given, and the row order
    // constant memory needs.
    void writerLimits()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("limites.xlsx"));
        // The dates around the end of February 1900 matter because Excel counts a 29 February that
        // year which did not exist; a wrong offset shows on one side of it. The list also has a
        // true leap day, the last date a sheet can hold and one just before its first.
        const QList<QDate> dates { QDate(1900, 1, 1),  QDate(1900, 2, 28),  QDate(1900, 3, 1),
                                   QDate(2024, 2, 29), QDate(9999, 12, 31), QDate(1899, 12, 31) };
        SheetWriter w;
        w.open(path);
        w.addSheet(QStringLiteral("Limites"));
        // Rows go out in rising order, and the second cell of a row is written before the next row
        // begins, as the writer requires.
        for (int i = 0; i < dates.size(); ++i) {
            w.writeDate(i, 0, dates.at(i));
            if (i == 0)
                w.writeNumber(i, 1, std::nan(""));
            // Ten characters over the limit, which must be cut and not refused.
            if (i == 1)
                w.writeText(i, 1, QString(SheetWriter::MaxTextLength + 10, QLatin1Char('x')));
            // The largest signed 32-bit integer, which must come back as a whole number with all
            // its digits.
            if (i == 2)
                w.writeInteger(i, 1, 2147483647);
        }
        // The loop has reached row 5, so row 1 can no longer be changed and the writer must say so
        // instead of losing the text.
        QVERIFY_THROWS_EXCEPTION(SheetError, w.writeText(1, 2, QStringLiteral("late")));
        // Rows count from 0, so MaxRows itself is the first index outside the sheet.
        QVERIFY_THROWS_EXCEPTION(SheetError, w.writeText(SheetWriter::MaxRows, 0, QString()));
        // The two refused cells must not spoil the writer: closing still works and the rows
        // written before are read back below.
        w.close();

        const Workbook wb = readBack(path);
        QCOMPARE(wb.sheets, QStringList { QStringLiteral("Limites") });
        // Stops before the sixth date, which is expected as text and checked on its own.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(
                wb.rows.at(i).at(0),
                QStringLiteral("d:%1T00:00:00|dd/mm/yyyy").arg(dates.at(i).toString(Qt::ISODate)));
        QCOMPARE(wb.rows.at(5).at(0), QStringLiteral("s:31/12/1899")); // before the program's dates
        // A number cell cannot hold NaN, so the word is written instead.
        QCOMPARE(wb.rows.at(0).at(1), QStringLiteral("s:NaN"));
        // The 2 is for the "s:" prefix; the rest is exactly the limit, without the ten characters
        // too many.
        QCOMPARE(wb.rows.at(1).at(1).size(), 2 + SheetWriter::MaxTextLength);
        QCOMPARE(wb.rows.at(2).at(1), QStringLiteral("i:2147483647"));

        // a writer dropped before close leaves no file
        {
            // Leaves the block without close(), so the destructor has to clear away whatever was
            // begun on disk.
            SheetWriter dropped;
            dropped.open(dir.filePath(QStringLiteral("abandonado.xlsx")));
            dropped.writeText(0, 0, QStringLiteral("x"));
        }
        QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("limites.xlsx") });
    }

    // The expected text tells which conversion must accept the input as well as its result; "-"
    // means that both refuse it.
    void textConversions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // n:<number>, d:<iso>, or "-"
        QTest::newRow("decimal comma") << "1,5"
                                       << "n:1.5";
        QTest::newRow("spaces") << " 42 "
                                << "n:42";
        QTest::newRow("exponent") << "1,5E3"
                                  << "n:1500";
        // In Brazilian Portuguese the point groups thousands, so "1.5" is not one and a half. It
        // is refused rather than read as 15.
        QTest::newRow("decimal point") << "1.5"
                                       << "-";
        QTest::newRow("grouped") << "1.234,5"
                                 << "-";
        QTest::newRow("nan") << "nan"
                             << "-";
        QTest::newRow("empty") << ""
                               << "-";
        QTest::newRow("date") << "31/12/1999"
                              << "d:1999-12-31T00:00:00Z";
        // Day before month, and a two-digit year falls in this century: 1 February 2024, not 2
        // January.
        QTest::newRow("short date") << "1/2/24"
                                    << "d:2024-02-01T00:00:00Z";
        QTest::newRow("date time") << "01/03/2026 10:20"
                                   << "d:2026-03-01T10:20:00Z";
        // February 2024 has 29 days; the date is refused, not carried over into March.
        QTest::newRow("no such day") << "31/02/2024"
                                     << "-";
        QTest::newRow("iso date") << "2024-02-01"
                                  << "-";
    }
    void textConversions()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
        double n = 0;
        QDateTime d;
        // Stays as it is when neither conversion accepts the text.
        QString got = QStringLiteral("-");
        // The number is tried first and the date only if that fails, so an accepted number hides
        // any date reading. The "Z" in the expected dates means that the result must be in UTC; a
        // local time would print without it.
        if (textToNumber(text, ptBR, &n))
            got = QStringLiteral("n:") + QString::number(n);
        else if (textToDateTime(text, &d))
            got = QStringLiteral("d:") + d.toString(Qt::ISODate);
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TestSheetExport)
#include "tst_sheet_export.moc"
