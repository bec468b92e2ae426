// Report devices: PDF file, printer redirected to PDF, archive file; read
// back with poppler's tools and the archive reader.
#include "EngineFixture.h"
#include "engine/Devices.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace korva;
using namespace korva::report;

namespace {

// The program is started directly with its argument list, without a shell, so file names need no
// quoting. A tool that cannot be started, takes over a minute or returns an error ends the whole
// test run through qFatal; the result is therefore output of a successful call.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages count from 1 here, unlike ReportDocument::page(). First and last page are the same, so the
// text of other pages cannot satisfy a check, and the final "-" sends the text to standard output.
QString pdfText(const QString &file, int page)
{
    return run(QStringLiteral("pdftotext"),
               { QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                 QStringLiteral("-l"), QString::number(page), file, QStringLiteral("-") });
}

// Dark red with a yellow top left quarter, so a test can tell the areas apart by pixel. The
// temporary painter ends with its statement, before the image is returned.
QImage logo()
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::darkRed);
    QPainter(&img).fillRect(0, 0, 20, 10, Qt::yellow);
    return img;
}

} // namespace

// The tests print one fixture report to each device and inspect the written file from outside,
// with poppler's command line tools, by searching its raw bytes or through readArchive(). Those
// tools have to be installed, as do the Liberation and DejaVu fonts that the checks name.
class TestReportOutput : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<test::AttachedDatabase> m_db;
    // Removed with its contents when the test object is destroyed. Each test uses its own file
    // name, so none reads a file left by another.
    QTemporaryDir m_dir;

    // Opens the query and connects query, pipeline and report in its constructor, leaving only
    // device and file name to the test. The print handler captures `this`, so the object has to
    // stay where it was built.
    struct Fixture
    {
        db::Query query;
        DataPipeline pipeline;
        std::unique_ptr<Report> report = test::engineReport();
        Fixture()
        {
            test::openEngineQuery(query);
            pipeline.setQuery(&query);
            report->setDataPipeline(&pipeline);
            // The logo goes in at print time, as a form's before-print code does it.
            Element &image = report->band(QStringLiteral("ppHeaderBand1"))
                                 ->addElement(ElementType::Image, QStringLiteral("ppImage2"));
            image.setGeometryMm(0, 0, 30, 8);
            image.stretch = true;
            // The picture is set when a run starts; before that the element is empty. A test that
            // needs another picture replaces this handler instead of setting the picture, which
            // the handler would overwrite.
            report->beforePrint
                = [this] { report->element(QStringLiteral("ppImage2"))->picture = logo(); };
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        test::createEngineTable();
        m_db = std::make_unique<test::AttachedDatabase>();
    }
    void cleanupTestCase()
    {
        m_db.reset();
        test::dropEngineTable();
    }

    void pdfFileHasTheTextsAndEmbeddedFontSubsets()
    {
        Fixture f;
        const QString file = m_dir.filePath(QStringLiteral("relatorio.pdf"));
        f.report->setDevice(Device::PdfFile);
        f.report->outputFileName = file;
        f.report->showPrintDialog = false;
        f.report->print();

        const QString info = run(QStringLiteral("pdfinfo"), { file });
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))),
                 qPrintable(info));
        // 100 / 25.4 * 72 = 283.465 and 120 / 25.4 * 72 = 340.157.
        QVERIFY2(info.contains(QStringLiteral("283.465 x 340.157 pts")),
                 qPrintable(info)); // 100 x 120 mm
        QVERIFY(info.contains(QStringLiteral("Relatório")));

        const QString p1 = pdfText(file, 1);
        for (const char *s : { "Relação Teste", "A FRANGO", "Coxa", "1.234,5", "1.500,250",
                               "Total por Família :", "1.330,3", "Pág. 1 de 3" })
            QVERIFY2(p1.contains(QString::fromUtf8(s)), s);
        const QString p3 = pdfText(file, 3);
        QVERIFY(p3.contains(QStringLiteral("Total Geral :")));
        QVERIFY(p3.contains(QStringLiteral("2.157,3")));
        QVERIFY(p3.contains(QStringLiteral("Pág. 3 de 3")));

        // Arial comes out as Liberation Sans, embedded as a subset (pdffonts'
        // "emb" and "sub" columns) with a ToUnicode map ("uni") ...
        const QStringList fonts
            = run(QStringLiteral("pdffonts"), { file }).split(u'\n', Qt::SkipEmptyParts).mid(2);
        QCOMPARE(fonts.size(), 3); // regular, bold, italic
        for (const QString &line : fonts)
            QVERIFY2(
                line.contains(QRegularExpression(QStringLiteral(
                    "^[A-Z]{6}\\+LiberationSans\\S*\\s+CID TrueType\\s+\\S+\\s+yes yes yes "))),
                qPrintable(line));
        QVERIFY(fonts.join(u'\n').contains(QStringLiteral("LiberationSans-Bold")));
        QVERIFY(fonts.join(u'\n').contains(QStringLiteral("LiberationSans-Italic")));
        // ... as subsets: the descriptors carry a subset tag and each font
        // program is a small part of the installed font file.
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        const QRegularExpression tag(QStringLiteral("/FontName /[A-Z]{6}\\+LiberationSans"));
        // Latin-1 turns each byte into one character, so the expression can search binary data
        // without any of it being lost or merged.
        QCOMPARE(QString::fromLatin1(bytes).count(tag), 3);
        // Length1 is the size of a font program before compression, so the limit holds however
        // well the stream is packed.
        const QRegularExpression length1(QStringLiteral("/Length1 (\\d+)"));
        auto it = length1.globalMatch(QString::fromLatin1(bytes));
        int programs = 0;
        while (it.hasNext()) {
            ++programs;
            QVERIFY(it.next().captured(1).toInt() < 40000); // the full fonts are over 130 kB
        }
        QCOMPARE(programs, 3);
        // Every cross-reference entry points at its object, so readers need
        // not rebuild the table.
        const qsizetype xref
            = bytes.mid(bytes.lastIndexOf("startxref\n") + 10).split('\n')[0].toLongLong();
        QVERIFY(bytes.mid(xref).startsWith("xref\n0 "));
        const QList<QByteArray> table = bytes.mid(xref).split('\n');
        const int objects = table[1].split(' ')[1].toInt();
        // Keeps the loop below from passing on a table that is nearly empty.
        QVERIFY(objects > 10);
        for (int i = 1; i < objects; ++i)
            QVERIFY2(bytes.mid(table[2 + i].left(10).toLongLong())
                         .startsWith(QByteArray::number(i) + " 0 obj"),
                     qPrintable(QString::number(i)));
        // The logo is on every page.
        const QString images = run(QStringLiteral("pdfimages"), { QStringLiteral("-list"), file });
        // pdfimages lists an image once for each page that uses it, below two title lines, so
        // three pages give three lines even for a shared image.
        QCOMPARE(images.split(u'\n', Qt::SkipEmptyParts).size() - 2, 3);
    }

    // Characters Liberation Sans lacks come from a fallback font, embedded
    // too; an image with transparency keeps it as a soft mask; the logo is
    // stored once for all pages.
    void fallbackGlyphsAndTransparentImages()
    {
        Fixture f;
        f.report->element(QStringLiteral("ppLabelRecepcao"))->caption
            = QStringLiteral("Preço \u2318 fim");
        // Replaces the fixture's handler. Three quarters of this image stay transparent, which
        // forces a soft mask; the fixture's RGB32 logo has no alpha channel.
        f.report->beforePrint = [&] {
            QImage img(40, 20, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            QPainter(&img).fillRect(0, 0, 20, 10, Qt::darkRed);
            f.report->element(QStringLiteral("ppImage2"))->picture = img;
        };
        const QString file = m_dir.filePath(QStringLiteral("fallback.pdf"));
        f.report->setDevice(Device::PdfFile);
        f.report->outputFileName = file;
        f.report->print();

        QVERIFY2(pdfText(file, 1).contains(QStringLiteral("Preço \u2318 fim")),
                 qPrintable(pdfText(file, 1)));
        const QString fonts = run(QStringLiteral("pdffonts"), { file });
        QVERIFY2(fonts.contains(QRegularExpression(QStringLiteral(
                     "\\n[A-Z]{6}\\+DejaVuSans\\S*\\s+CID TrueType\\s+\\S+\\s+yes yes yes"))),
                 qPrintable(fonts));
        const QStringList images
            = run(QStringLiteral("pdfimages"), { QStringLiteral("-list"), file })
                  .split(u'\n', Qt::SkipEmptyParts)
                  .mid(2);
        QCOMPARE(images.size(), 6); // image and soft mask on each of 3 pages
        // Half of the six lines must be of type smask. Without this check six plain images would
        // pass too.
        QCOMPARE(
            images.filter(QRegularExpression(QStringLiteral("^\\s+\\d+\\s+\\d+\\s+smask "))).size(),
            3);
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // Counts the image objects in the file itself, not their uses: one picture and one mask.
        QCOMPARE(pdf.readAll().count("/Subtype /Image"), 2); // written once
    }

    // Qt's PDF engine stays available (fonts without TrueType outlines).
    void qtPdfEngineStillWritesTheReport()
    {
        Fixture f;
        const QString file = m_dir.filePath(QStringLiteral("qt-engine.pdf"));
        f.report->setDevice(Device::PdfFile);
        f.report->outputFileName = file;
        // Set only around print(), so that the tests that follow use the report's own PDF writer
        // again.
        qputenv("KORVA_PDF_QT", "1");
        f.report->print();
        qunsetenv("KORVA_PDF_QT");
        QVERIFY(pdfText(file, 3).contains(QStringLiteral("Pág. 3 de 3")));
        // The report's own writer leaves this name in the document information; its absence shows
        // that the other engine wrote the file.
        QVERIFY(!run(QStringLiteral("pdfinfo"), { file })
                     .contains(QStringLiteral("Korva report engine")));
    }

    void imagesAreStretchedOrCentredInTheirBox()
    {
        Fixture f;
        Element *image = f.report->element(QStringLiteral("ppImage2"));
        ReportDocument doc(*f.report);
        doc.generate();
        // Returns a copy because page() hands out a shared pointer that the call below keeps only
        // for one statement.
        auto imageItem = [](const Page &p) {
            for (const PageItem &it : p.items)
                if (it.kind == PageItem::Image)
                    return it;
            return PageItem();
        };
        PageItem it = imageItem(*doc.page(0));
        QCOMPARE(it.kind, PageItem::Image);
        // The image lies at 0, 0 in the header band, so its position is the left and top margin,
        // and stretching makes it fill the whole 30 x 8 mm box.
        QCOMPARE(QRect(it.x, it.y, it.w, it.h), QRect(mm(5), mm(5), mm(30), mm(8)));
        image->stretch = false;
        image->center = true;
        // The first document was laid out with the stretched image, so the new settings are
        // checked in a second one.
        ReportDocument centred(*f.report);
        centred.generate();
        it = imageItem(*centred.page(0));
        // 40 x 20 pixels at 3780 dots per metre: 10.582 x 5.291 mm, centred in 30 x 8 mm.
        QCOMPARE(it.w, 10582);
        QCOMPARE(it.h, 5291);
        // In thousandths: 5000 + (30000 - 10582) / 2 = 14709. For y it is 5000 + (8000 - 5291) / 2
        // = 6354, as the integer division drops the half.
        QCOMPARE(it.x, mm(5) + (mm(30) - 10582) / 2);
        QCOMPARE(it.y, mm(5) + (mm(8) - 5291) / 2);
    }

    void printerDeviceCanBeSentToAFile()
    {
        Fixture f;
        const QString file = m_dir.filePath(QStringLiteral("printer.pdf"));
        // With this variable set, the printer device writes a PDF to the given path, so the test
        // needs no printer.
        qputenv("KORVA_PRINTER_PDF", file.toUtf8());
        f.report->setDevice(Device::Printer);
        f.report->print();
        qunsetenv("KORVA_PRINTER_PDF");
        QVERIFY(pdfText(file, 2).contains(QStringLiteral("Pág. 2 de 3")));
    }

    void archiveIsWrittenAndReadBack()
    {
        Fixture f;
        const QString file = m_dir.filePath(QStringLiteral("ReportArchive.raf"));
        f.report->setDevice(Device::ArchiveFile);
        f.report->outputFileName = file;
        f.report->print();

        // Printing leaves no document behind to compare with, so the same report is generated
        // again. Both runs have to give equal pages, which holds as the table does not change.
        ReportDocument doc(*f.report);
        doc.generate();
        const auto archive = readArchive(file);
        QCOMPARE(archive->pageCount(), doc.pageCount());
        QCOMPARE(archive->documentName(), QStringLiteral("Relatório"));
        // Items refer to their font through a field compared below, so the lists must agree for
        // equal values to mean the same font.
        QCOMPARE(archive->fonts(), doc.fonts());
        QCOMPARE(archive->images().size(), 1);
        // The point 30, 15 lies outside the yellow quarter. An exact match requires that the
        // archive keeps pixels without loss.
        QCOMPARE(archive->images().first().pixelColor(30, 15), QColor(Qt::darkRed));
        for (int i = 0; i < doc.pageCount(); ++i) {
            const auto a = archive->page(i);
            const auto b = doc.page(i);
            QCOMPARE(a->texts, b->texts);
            QCOMPARE(a->width, b->width);
            QCOMPARE(a->items.size(), b->items.size());
            for (size_t k = 0; k < a->items.size(); ++k) {
                const PageItem &x = a->items[k], &y = b->items[k];
                QCOMPARE(std::tie(x.kind, x.flags, x.font, x.x, x.y, x.w, x.h, x.color, x.fill),
                         std::tie(y.kind, y.flags, y.font, y.x, y.y, y.w, y.h, y.color, y.fill));
            }
        }
        // The archive prints to PDF like the report itself.
        const QString pdf = m_dir.filePath(QStringLiteral("from-archive.pdf"));
        writePdf(*archive, pdf);
        QVERIFY(pdfText(pdf, 1).contains(QStringLiteral("1.234,5")));
    }

    void deviceFailuresAreReported_data()
    {
        QTest::addColumn<Device>("device");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("pdf in a missing folder") << Device::PdfFile << "missing/x.pdf"
                                                 << "cannot be written";
        // /dev/full is a Linux device that opens normally but refuses every write for lack of
        // space. This covers errors that appear while writing, where the missing folder covers
        // those on opening.
        QTest::newRow("pdf on a full device") << Device::PdfFile << "/dev/full"
                                              << "cannot be written";
        QTest::newRow("archive in a missing folder") << Device::ArchiveFile << "missing/x.raf"
                                                     << "cannot be written";
        QTest::newRow("no file name") << Device::PdfFile << ""
                                      << "No output file name";
    }
    void deviceFailuresAreReported()
    {
        QFETCH(Device, device);
        QFETCH(QString, file);
        QFETCH(QString, message);
        Fixture f;
        f.report->setDevice(device);
        f.report->outputFileName
            = file.isEmpty() || file.startsWith(u'/') ? file : m_dir.filePath(file);
        try {
            f.report->print();
            QFAIL("no error");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // Applies to the two missing-folder cases only: a failed print must not create the folder
        // and leave a file in it. /dev/full exists in any case and the empty name has no path.
        if (file.contains(u'/') && !file.startsWith(u'/'))
            QVERIFY(!QFile::exists(m_dir.filePath(file)));
    }

    void notAnArchiveIsRefused()
    {
        const QString file = m_dir.filePath(QStringLiteral("bogus.raf"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Readable content with the wrong format, so the refusal comes from checking the data and
        // not from a failure to open the file.
        f.write("%PDF-1.4 not an archive");
        f.close();
        QVERIFY_THROWS_EXCEPTION(ReportError, readArchive(file));
    }

    void defaultFileNamesExpandTheDocumentsFolder()
    {
        Report r;
        r.setDevice(Device::PdfFile);
        r.textFileName = QStringLiteral("($MyDocuments)\\Report.pdf");
        r.archiveFileName = QStringLiteral("($MyDocuments)\\ReportArchive.raf");
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The placeholder becomes the documents folder and the backslash a slash. The device picks
        // the name: textFileName for a PDF, archiveFileName for an archive.
        QCOMPARE(r.resolvedFileName(), docs + QStringLiteral("/Report.pdf"));
        r.setDevice(Device::ArchiveFile);
        QCOMPARE(r.resolvedFileName(), docs + QStringLiteral("/ReportArchive.raf"));
        // An explicit output name wins over both defaults and is used as it stands.
        r.outputFileName = QStringLiteral("/tmp/x.raf");
        QCOMPARE(r.resolvedFileName(), QStringLiteral("/tmp/x.raf"));
    }
};

QTEST_MAIN(TestReportOutput)
#include "tst_report_output.moc"
