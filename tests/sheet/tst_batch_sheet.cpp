// korva-report --xlsx as a user runs it under C.UTF-8: the received-products
// spreadsheet has the report's column titles, its number formats, codes as
// text, a frozen and filtered header and a sheet named after the report;
// openpyxl and LibreOffice read it back.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the batch program as a separate process and then checks the workbook it wrote with two
// independent readers. The Python script turns the workbook into JSON for the checks on titles,
// formats, cell kinds and ranges, and LibreOffice converts the same file to CSV to show what a
// user would see. Each step needs the file of the first one, so the order is fixed. The period
// must hold at least two rows of data.
class TestBatchSheet : public QObject
{
    Q_OBJECT
private slots:
    void receivedProductsSpreadsheet()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("recebidos.xlsx"));
        QProcess batch;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // LC_ALL overrides LANG, so a value inherited from the calling shell would undo the line
        // above.
        env.remove(QStringLiteral("LC_ALL"));
        batch.setProcessEnvironment(env);
        // Dates are given day first, as 31/12/2026 shows. The binary folder comes from the
        // environment; unset, it is an empty string and the path becomes /bin/korva-report.
        batch.start(qEnvironmentVariable("KORVA_BINARY_DIR") + QStringLiteral("/bin/korva-report"),
                    { QStringLiteral("received-products"), QStringLiteral("--company"),
                      QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("01/01/2026"),
                      QStringLiteral("--to"), QStringLiteral("31/12/2026"),
                      QStringLiteral("--xlsx"), path });
        // Allows two minutes. The exit code is read only after this, as it means nothing while the
        // process runs.
        QVERIFY(batch.waitForFinished(120000));
        QVERIFY2(batch.exitCode() == 0, batch.readAllStandardError().constData());

        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     { qEnvironmentVariable("KORVA_SOURCE_DIR")
                           + QStringLiteral("/tests/sheet/read_xlsx.py"),
                       path });
        QVERIFY(reader.waitForFinished(60000));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        const QJsonObject book = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        // The title has 30 characters and so fits whole within the 31 that Excel allows for a
        // sheet name.
        QCOMPARE(book.value("sheets").toArray().first().toString(),
                 QStringLiteral("Relação Produtos Recepcionados"));
        const QJsonArray rows = book.value("rows").toArray();
        // Header plus at least two records; this also covers the rows.at(1) further down.
        QVERIFY(rows.size() > 2);
        // Each cell comes as "kind:value", and mid(2) drops the two characters of the prefix:
        // "s:Peso" becomes "Peso".
        QStringList header;
        for (const QJsonValue &v : rows.first().toArray())
            header << v.toString().mid(2);
        // The result's column order, with the titles the report prints.
        QCOMPARE(header,
                 (QStringList { "Tipo Recepção", "Empresa", "Período", "Família", "Código Família",
                                "Produto", "Descrição", "Peso médio", "Peso", "Qtde Peças",
                                "Qtde Caixas", "Usuário" }));
        // Row 1 is the first record. Columns 7 to 10, counted from 0, are Peso médio, Peso, Qtde
        // Peças and Qtde Caixas in the list above.
        const QJsonArray formats = book.value("formats").toArray().at(1).toArray();
        QCOMPARE(formats.at(7).toString(), QStringLiteral("#,##0.000"));
        QCOMPARE(formats.at(8).toString(), QStringLiteral("#,##0.000"));
        QCOMPARE(formats.at(9).toString(), QStringLiteral("#,##0.0"));
        QCOMPARE(formats.at(10).toString(), QStringLiteral("#,##0.0"));
        const QJsonArray first = rows.at(1).toArray();
        // Text, because a code stored as a number would lose its leading zeros.
        QVERIFY2(first.at(5).toString().startsWith("s:"), qPrintable(first.at(5).toString()));
        // The reader reports a whole number as "i:" even in a weight column, so both kinds are
        // right.
        QVERIFY(first.at(8).toString().startsWith("f:") || first.at(8).toString().startsWith("i:"));
        QCOMPARE(book.value("freeze").toString(), QStringLiteral("A2"));
        // L is the twelfth column, and rows.size() counts the header, so the range ends on the
        // last record.
        QCOMPARE(book.value("filter").toString(), QStringLiteral("A1:L%1").arg(rows.size()));
        QCOMPARE(book.value("widths").toObject().size(), 12);

        // LibreOffice opens it and shows the report's formats.
        QProcess office;
        // A profile of its own in the temporary folder keeps this run apart from a LibreOffice the
        // user may have open.
        office.start(
            QStringLiteral("soffice"),
            { QStringLiteral("-env:UserInstallation=file://") + dir.filePath("lo"),
              QStringLiteral("--headless"), QStringLiteral("--convert-to"),
              // comma, quote, UTF-8, from line 1, cells as shown
              QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
              QStringLiteral("--outdir"), dir.path(), path });
        QVERIFY2(office.waitForFinished(120000), "LibreOffice did not finish");
        // The result is judged by the CSV being there; the program's error output is shown when it
        // is not.
        QFile csv(dir.filePath(QStringLiteral("recebidos.csv")));
        QVERIFY2(csv.open(QIODevice::ReadOnly), office.readAllStandardError().constData());
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
        QVERIFY2(lines.first().startsWith(QStringLiteral("Tipo Recepção,Empresa,Período,")),
                 qPrintable(lines.first()));
        // Weights with three decimals, pieces and boxes with one.
        static const QRegularExpression shown(
            QStringLiteral(",\"?[-0-9,]+\\.\\d{3}\"?,\"?[-0-9,]+\\.\\d{3}\"?,"
                           "\"?[-0-9,]+\\.\\d\"?,\"?[-0-9,]+\\.\\d\"?,[^,]+$"));
        // The pattern is tied to the line's end: two weights, pieces, boxes, then a user name
        // without a comma. Quotes are optional because only grouped numbers have them, as in
        // ,2.500,"1,250.000",10.0,5.0,NAME.
        QVERIFY2(shown.match(lines.at(1).trimmed()).hasMatch(), qPrintable(lines.at(1)));
    }
};

QTEST_GUILESS_MAIN(TestBatchSheet)
#include "tst_batch_sheet.moc"
