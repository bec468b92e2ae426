// Data-bound texts stay in their box: a 120-character description of wide
// letters in the stored received-products report, on the page list, on a
// painted page, in Qt's PDF output and in the engine's own PDF writer.
#include "ModuleSession.h"
#include "ReportFixture.h"

#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"

#include "datamodule/U_Datamodule_Library.h"
#include "lifecycle/Lifecycle.h"

#include "engine/Renderer.h"
#include "engine/Report.h"
#include "engine/ReportDocument.h"
#include "ui/Editors.h"
#include "ui/Messages.h"

#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

using namespace korva;
using namespace korva::report;

namespace {

using Form = TF_RRelacaoProdutosRecepcionados;

// Pixels darker than this count as ink.
bool inkIn(const QImage &img, const QRect &r)
{
    const QRect area = r.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 200)
                return true;
    return false;
}

// Page 1 of a PDF rendered at 10 pixels per millimetre, cut to `mm`.
QImage pdfRegion(const QString &pdf, const QRectF &mm)
{
    const QString out = pdf + QStringLiteral("-region");
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("254"),
              QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
              QStringLiteral("-x"), QString::number(qRound(mm.x() * 10)), QStringLiteral("-y"),
              QString::number(qRound(mm.y() * 10)), QStringLiteral("-W"),
              QString::number(qRound(mm.width() * 10)), QStringLiteral("-H"),
              QString::number(qRound(mm.height() * 10)), QStringLiteral("-singlefile"), pdf, out });
    p.waitForFinished(60000);
    return QImage(out + QStringLiteral(".png"));
}

} // namespace

class TestReportClip : public QObject
{
    Q_OBJECT
    std::optional<test::ModuleSession> m_session;
    QTemporaryDir m_dir;
    std::unique_ptr<Form> m_form;
    std::unique_ptr<ReportDocument> m_doc;
    std::shared_ptr<const Page> m_page;
    const PageItem *m_description = nullptr;
    const PageItem *m_pieces = nullptr;

    // Millimetres of the page: the description box's right edge, where the
    // pieces' digits begin, and the row's top and bottom.
    double boxRight() const { return toMm(m_description->x + m_description->w); }
    double piecesInk() const { return toMm(m_pieces->x + m_pieces->w - m_pieces->textWidth); }
    QRectF rowMm() const
    {
        return QRectF(boxRight() - 4, toMm(m_description->y), piecesInk() - boxRight() + 4,
                      toMm(m_description->h));
    }
    // In an image of rowMm() at 10 px/mm: just left of the box's edge (the
    // description's letters) and the gap up to the pieces' digits.
    static QRect letters() { return QRect(5, 0, 30, 1000); }
    QRect gap() const { return QRect(42, 0, qRound((piecesInk() - boxRight()) * 10) - 4, 1000); }

private slots:
    void initTestCase()
    {
        test::createReportFixture();
        m_session.emplace(1, test::ModuleSession::KeepHandOff);
        m_form.reset(Form::Create());
        ui::MessageSink sink;
        m_form->FormShow(m_form.get());
        m_form->cxDateEdit1()->setDate(test::kFixtureFrom);
        m_form->cxDateEdit2()->setDate(test::kFixtureTo);
        m_form->PrepareReport(nullptr);
        QCOMPARE(m_form->Q_Relatorio()->recordCount(), 1);
        m_doc = std::make_unique<ReportDocument>(*m_form->ppReport1());
        m_doc->generate();
        m_page = m_doc->page(0);
        m_description = m_page->findText(test::kWideDescription);
        QVERIFY(m_description);
        for (const PageItem &it : m_page->items)
            if (it.kind == PageItem::Text && it.y == m_description->y && it.x > m_description->x
                && !m_pieces)
                m_pieces = &it;
        QVERIFY(m_pieces);
    }

    void cleanupTestCase()
    {
        m_page.reset();
        m_doc.reset();
        m_form.reset();
        m_session.reset();
        test::dropReportFixture();
    }

    // Text fields with a width are bounded by their box; numbers, labels and
    // the page text are not.
    void pageListBoundsFieldsOnly()
    {
        QCOMPARE(m_description->x, mm(8 + 15.61));
        QCOMPARE(m_description->w, mm(109.538));
        QVERIFY(m_description->textWidth > m_description->w);
        QVERIFY(m_description->flags & PageItem::Clip);
        QCOMPARE(m_pieces->x, mm(8 + 125.677));
        QVERIFY(!(m_pieces->flags & PageItem::Clip)); // a number is never cut
        QVERIFY(piecesInk() - boxRight() > 2); // room to look for stray ink
        for (const QString &text : { QStringLiteral("Qtde Peças"), QStringLiteral("Pág. 1 de 1"),
                                     QStringLiteral("Total Geral :") }) {
            const PageItem *it = m_page->findText(text);
            QVERIFY2(it, qPrintable(text));
            QVERIFY2(!(it->flags & PageItem::Clip), qPrintable(text));
        }
        QVERIFY(m_page->findText(QStringLiteral("1 - KORVA ALIMENTOS LTDA"))->flags
                & PageItem::Clip);
    }

    // The painter's output (screen and printer).
    void paintedPageHasNoInkInTheGap()
    {
        QImage img(QSize(qRound(rowMm().width() * 10), qRound(rowMm().height() * 10)),
                   QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        PageRenderer renderer(m_doc->fonts(), m_doc->images());
        renderer.render(painter, *m_page, 10, -rowMm().topLeft() * 10);
        painter.end();
        QVERIFY(inkIn(img, letters()));
        QVERIFY(!inkIn(img, gap()));
    }

    // Qt's PDF engine (the engine's fallback) gets the clip as a clipping path.
    void qtPdfHasNoInkInTheGap()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("qt.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setResolution(1200);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                             QMarginsF(), QPageLayout::Millimeter));
            QPainter painter(&writer);
            PageRenderer renderer(m_doc->fonts(), m_doc->images());
            renderer.render(painter, *m_page, 1200 / 25.4);
        }
        const QImage img = pdfRegion(pdf, rowMm());
        QVERIFY(!img.isNull());
        QVERIFY(inkIn(img, letters()));
        QVERIFY(!inkIn(img, gap()));
    }

    // The report's own PDF device (the engine's writer).
    void enginePdfHasNoInkInTheGap()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("engine.pdf"));
        Report *r = m_form->ppReport1();
        r->setDevice(Device::PdfFile);
        r->showPrintDialog = false;
        r->outputFileName = pdf;
        r->print();
        const QImage img = pdfRegion(pdf, rowMm());
        QVERIFY(!img.isNull());
        QVERIFY(inkIn(img, letters()));
        QVERIFY(!inkIn(img, gap()));
    }
};

QTEST_MAIN(TestReportClip)
#include "tst_report_clip.moc"
