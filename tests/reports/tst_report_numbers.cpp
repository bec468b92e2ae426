// Large totals on the stored received-products report print whole: a family
// of ten million kg, one of a billion kg and a row of a million kg, read back
// from the pictures (OCR with tesseract) and from the PDF text layer, on the
// painted page (screen, printer, thumbnails), Qt's PDF engine and the
// engine's own PDF writer, against the database's sums.
#include "ModuleSession.h"
#include "PdfText.h"

#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"

#include "engine/NumberFit.h"
#include "engine/Renderer.h"
#include "engine/Report.h"
#include "engine/ReportDocument.h"
#include "ui/Editors.h"
#include "ui/Messages.h"

#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

using namespace korva;
using namespace korva::report;

namespace {

using Form = TF_RRelacaoProdutosRecepcionados;

const QDate kFrom(2032, 5, 1), kTo(2032, 5, 31);

// Two families of their own on 10/05/2032: "BOVINOS GRANDES" with a product
// of one million kg and one of 9,290,073.475 kg (10,290,073.475 kg in all),
// "SUÍNOS À GRANEL" with 1,023,456,789.125 kg in two items.
void dropFixture()
{
    test::psql(QStringLiteral(
        "delete from korva_ven.item_recepcao_produto where id_recepcao_produto = 916001;"
        "delete from korva_ven.recepcao_produto where id_recepcao_produto = 916001;"
        "delete from korva_ven.produto where sequencial_produto between 916101 and 916299;"
        "delete from korva_mat.material where codigo_material between 916101 and 916299;"
        "delete from korva_mat.familia where codigo_familia in (9161, 9162);"));
}

void createFixture()
{
    dropFixture();
    test::psql(QStringLiteral(
        "insert into korva_mat.familia values (9161, 'BOVINOS GRANDES'),"
        "  (9162, 'SUÍNOS À GRANEL');"
        "insert into korva_mat.material values (916101, 'Carcaça bovina', 9161),"
        "  (916201, 'Carcaça suína', 9162);"
        "insert into korva_ven.produto values"
        "  (916101, '916101', 'Dianteiro bovino com osso', 916101),"
        "  (916102, '916102', 'Traseiro bovino especial', 916101),"
        "  (916201, '916201', 'Meia carcaça suína', 916201);"
        "insert into korva_ven.recepcao_produto values (916001, 1, null, '2032-05-10', 'C', null);"
        "insert into korva_ven.item_recepcao_produto values"
        "  (916001, 916001, 916101, 1000000.000, 1200),"
        "  (916002, 916001, 916102, 4645036.737, 800),"
        "  (916003, 916001, 916102, 4645036.738, 800),"
        "  (916004, 916001, 916201, 600000000.000, 3000),"
        "  (916005, 916001, 916201, 423456789.125, 2000);"));
}

// The database's sum of the weights of the fixture's items that match
// `where`, in digits only.
QString sumDigits(const QString &where)
{
    return test::psql(QStringLiteral("select to_char(sum(i.peso), 'FM999999999990.000')"
                                     "  from korva_ven.item_recepcao_produto i"
                                     "  join korva_ven.produto p using (sequencial_produto)"
                                     "  join korva_mat.material m using (codigo_material)"
                                     " where i.id_recepcao_produto = 916001 and ")
                      + where)
        .remove(u'.');
}

QString digits(QString s)
{
    return s.remove(QRegularExpression(QStringLiteral("[^0-9]")));
}

// Printed digits read back: tesseract on one line of text.
QString ocr(const QImage &image, const QString &file)
{
    // A white border helps the page segmentation.
    QImage framed(image.size() + QSize(80, 80), QImage::Format_RGB32);
    framed.fill(Qt::white);
    {
        QPainter p(&framed);
        p.drawImage(40, 40, image);
    }
    framed.save(file);
    QProcess p;
    p.start(QStringLiteral("tesseract"),
            { file, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("7"),
              QStringLiteral("-c"), QStringLiteral("tessedit_char_whitelist=0123456789.,-") });
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Page 1 of a PDF at `dpi`, cut to `mm`.
QImage pdfRegion(const QString &pdf, const QRectF &mm, int dpi)
{
    const double s = dpi / 25.4;
    const QString out = pdf + QStringLiteral("-region");
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            { QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
              QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
              QStringLiteral("-x"), QString::number(qRound(mm.x() * s)), QStringLiteral("-y"),
              QString::number(qRound(mm.y() * s)), QStringLiteral("-W"),
              QString::number(qRound(mm.width() * s)), QStringLiteral("-H"),
              QString::number(qRound(mm.height() * s)), QStringLiteral("-singlefile"), pdf, out });
    p.waitForFinished(60000);
    return QImage(out + QStringLiteral(".png"));
}

// The painted page (what the viewer, its thumbnails and printers draw).
QImage paintedRegion(const ReportDocument &doc, const Page &page, const QRectF &mm, int dpi)
{
    const double s = dpi / 25.4;
    QImage img(QSize(qRound(mm.width() * s), qRound(mm.height() * s)), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    PageRenderer(doc.fonts(), doc.images()).render(painter, page, s, -mm.topLeft() * s);
    return img;
}

qint32 inkLeft(const PageItem &it)
{
    switch (it.flags & PageItem::AlignMask) {
    case PageItem::AlignRight:
        return it.x + it.w - it.textWidth;
    case PageItem::AlignCenter:
        return it.x + (it.w - it.textWidth) / 2;
    default:
        return it.x;
    }
}

} // namespace

class TestReportNumbers : public QObject
{
    Q_OBJECT
    std::optional<test::ModuleSession> m_session;
    QTemporaryDir m_dir;
    std::unique_ptr<Form> m_form;
    std::unique_ptr<ReportDocument> m_doc;
    std::shared_ptr<const Page> m_page;
    QString m_enginePdf, m_qtPdf;

    // The printed figures of the weights and the database's digits.
    struct Figure
    {
        const char *name;
        QString text;
        QString digits;
    };
    QList<Figure> m_figures;

    // Where the figure prints, with a little room around it.
    QRectF areaMm(const PageItem &it) const
    {
        return QRectF(toMm(it.x) - 0.3, toMm(it.y) - 0.2, toMm(it.w) + 0.6, toMm(it.h) + 0.4);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty())
            QFAIL("tesseract is not installed (scripts/setup installs tesseract-ocr)");
        createFixture();
        m_figures = { { "row of a million", QStringLiteral("1.000.000,000"),
                        sumDigits(QStringLiteral("p.sequencial_produto = 916101")) },
                      { "family of ten million", QStringLiteral("10.290.073,475"),
                        sumDigits(QStringLiteral("m.codigo_familia = 9161")) },
                      { "family of a billion", QStringLiteral("1.023.456.789,125"),
                        sumDigits(QStringLiteral("m.codigo_familia = 9162")) },
                      { "grand total", QStringLiteral("1.033.746.862,600"),
                        sumDigits(QStringLiteral("true")) } };
        m_session.emplace(1, test::ModuleSession::KeepHandOff);
        m_form.reset(Form::Create());
        ui::MessageSink sink;
        m_form->FormShow(m_form.get());
        m_form->cxDateEdit1()->setDate(kFrom);
        m_form->cxDateEdit2()->setDate(kTo);
        m_form->PrepareReport(nullptr);
        QCOMPARE(m_form->Q_Relatorio()->recordCount(), 3);
        m_doc = std::make_unique<ReportDocument>(*m_form->ppReport1());
        m_doc->generate();
        QCOMPARE(m_doc->pageCount(), 1);
        m_page = m_doc->page(0);

        m_enginePdf = m_dir.filePath(QStringLiteral("engine.pdf"));
        Report *r = m_form->ppReport1();
        r->setDevice(Device::PdfFile);
        r->showPrintDialog = false;
        r->outputFileName = m_enginePdf;
        r->print();
        // Qt's PDF engine, the engine's fallback (KORVA_PDF_QT) and the
        // printers' path, on the same page.
        m_qtPdf = m_dir.filePath(QStringLiteral("qt.pdf"));
        QPdfWriter writer(m_qtPdf);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(), QPageLayout::Millimeter));
        QPainter painter(&writer);
        PageRenderer(m_doc->fonts(), m_doc->images()).render(painter, *m_page, 1200 / 25.4);
    }

    void cleanupTestCase()
    {
        m_page.reset();
        m_doc.reset();
        m_form.reset();
        m_session.reset();
        dropFixture();
    }

    // On the page list: every digit, never clipped, never over a neighbour.
    void figuresAreWholeAndApart()
    {
        for (const Figure &f : m_figures) {
            const PageItem *it = m_page->findText(f.text);
            QVERIFY2(it, f.name);
            QCOMPARE(digits(f.text), f.digits);
            QVERIFY2(!(it->flags & (PageItem::Clip | PageItem::Overflow)), f.name);
            QVERIFY2(it->textSize == 0 || it->textSize >= 5000, f.name);
            for (const PageItem &n : m_page->items) {
                // The same line (rows are 2.91 mm apart, their boxes 3.15 mm tall).
                if (&n == it || n.kind != PageItem::Text || std::abs(n.y - it->y) > mm(1))
                    continue;
                const qint32 a = (n.flags & PageItem::Clip) ? n.x : std::min(n.x, inkLeft(n));
                const qint32 b = (n.flags & PageItem::Clip)
                    ? n.x + n.w
                    : std::max(n.x + n.w, inkLeft(n) + n.textWidth);
                QVERIFY2(b <= inkLeft(*it) || a >= inkLeft(*it) + it->textWidth,
                         qPrintable(QLatin1String(f.name) + QLatin1String(" touches ")
                                    + m_page->text(n)));
            }
        }
        // The grand totals of boxes and weight read as two numbers.
        const PageItem *boxes = m_page->findText(QStringLiteral("5,0"));
        const PageItem *weight = m_page->findText(QStringLiteral("1.033.746.862,600"));
        QVERIFY(boxes && weight);
        QVERIFY(inkLeft(*weight) - (boxes->x + boxes->w) >= mm(0.25));
    }

    void textLayerHoldsTheSums_data()
    {
        QTest::addColumn<QString>("pdf");
        QTest::newRow("engine's PDF writer") << QStringLiteral("engine");
        QTest::newRow("Qt's PDF engine") << QStringLiteral("qt");
    }

    void textLayerHoldsTheSums()
    {
        QFETCH(QString, pdf);
        const QString text = test::pdfText(pdf == QLatin1String("qt") ? m_qtPdf : m_enginePdf);
        for (const Figure &f : m_figures)
            QVERIFY2(text.contains(f.text), qPrintable(f.text + QLatin1String(" in ") + text));
    }

    // Read back from the pictures: the digits equal the database's sums.
    void picturesShowTheSums_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("figure");
        for (const char *device : { "painted", "engine", "qt" })
            for (int i = 0; i < 4; ++i)
                QTest::addRow("%s, %s", device, m_figures[i].name)
                    << QString::fromLatin1(device) << i;
    }

    void picturesShowTheSums()
    {
        QFETCH(QString, device);
        QFETCH(int, figure);
        const Figure &f = m_figures[figure];
        const PageItem *it = m_page->findText(f.text);
        QVERIFY(it);
        const QRectF area = areaMm(*it);
        constexpr int kDpi = 600; // digits of 5 points stand about 30 pixels tall
        const QImage img = device == QLatin1String("painted")
            ? paintedRegion(*m_doc, *m_page, area, kDpi)
            : pdfRegion(device == QLatin1String("qt") ? m_qtPdf : m_enginePdf, area, kDpi);
        QVERIFY(!img.isNull());
        const QString read = ocr(img, m_dir.filePath(device + QString::number(figure) + ".png"));
        QCOMPARE(digits(read), f.digits);
    }
};

QTEST_MAIN(TestReportNumbers)
#include "tst_report_numbers.moc"
