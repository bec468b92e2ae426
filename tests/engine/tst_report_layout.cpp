// Pagination and page display lists of reports over a real query.
#include "EngineFixture.h"

#include <QJsonArray>
#include <QtTest>

using namespace korva;
using namespace korva::report;

namespace {

constexpr qint32 kBodyTop = mm(25); // top margin 5 + header 20
constexpr qint32 kBodyLimit = mm(109); // 120 - bottom margin 5 - footer 6

// qFatal aborts the program, so a text missing from the page ends the whole run instead of failing
// one test, and the dereference below never meets a null pointer.
const PageItem &textItem(const Page &p, const QString &s)
{
    const PageItem *it = p.findText(s);
    if (!it)
        qFatal("text \"%s\" not on page %d", qPrintable(s), p.number);
    return *it;
}

// Text items that follow the item with text `after` on the page, in order.
QStringList textsAfter(const Page &p, const QString &after, int count)
{
    const QStringList all = p.allText();
    const qsizetype i = all.indexOf(after);
    return i < 0 ? QStringList() : all.mid(i + 1, count);
}

} // namespace

// Each test opens the fixture query in its own Run, generates the report and compares the
// resulting page items with positions and texts worked out by hand. Positions are integers in
// thousandths of a millimetre, so they are compared exactly. Expected texts use the Brazilian
// number format, with a point for thousands and a comma for decimals. All tests share the one
// table and attached database set up in initTestCase().
class TestReportLayout : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<test::AttachedDatabase> m_db;

    // Members are destroyed in reverse order: pages and document go first, then the report the
    // document was built from, then the pipeline and the query that feed it. Keep the declaration
    // order when adding members.
    struct Run
    {
        db::Query query;
        DataPipeline pipeline;
        std::unique_ptr<Report> report = test::engineReport();
        std::unique_ptr<ReportDocument> doc;
        std::vector<std::shared_ptr<const Page>> pages;
        // The query has to be open before this call. Passing false runs the document but requests
        // no page, so a test can change something between the run and its first page() call.
        void generate(bool layOutPages = true)
        {
            pipeline.setQuery(&query);
            report->setDataPipeline(&pipeline);
            doc = std::make_unique<ReportDocument>(*report);
            doc->generate();
            pages.clear();
            for (int i = 0; layOutPages && i < doc->pageCount(); ++i)
                pages.push_back(doc->page(i));
        }
    };

private slots:
    void initTestCase()
    {
        test::createEngineTable();
        m_db = std::make_unique<test::AttachedDatabase>();
    }
    // Undoes initTestCase() in reverse: the attached database is let go before its table is
    // dropped.
    void cleanupTestCase()
    {
        m_db.reset();
        test::dropEngineTable();
    }

    void pagesKnowTheirTotalAndPlaceBandsInMillimetres()
    {
        Run run;
        test::openEngineQuery(run.query);
        run.generate();
        const int n = run.doc->pageCount();
        QCOMPARE(n, 3);
        QVERIFY(run.pages[0]->findText(QStringLiteral("Pág. 1 de 3")));
        QVERIFY(run.pages[2]->findText(QStringLiteral("Pág. 3 de 3")));

        const Page &p1 = *run.pages[0];
        QCOMPARE(p1.width, mm(100));
        QCOMPARE(p1.height, mm(120));
        // Header label: right-aligned in its box at the left margin + 40 mm.
        const PageItem &title = textItem(p1, QStringLiteral("Relação Teste"));
        QCOMPARE(title.x, mm(45));
        // 5 mm of top margin plus 1 mm inside the header band.
        QCOMPARE(title.y, mm(6));
        QCOMPARE(title.w, mm(50));
        QCOMPARE(title.alignment(), Qt::AlignRight);
        // First family header right below the header band, first row below it.
        QCOMPARE(textItem(p1, QStringLiteral("A FRANGO")).y, kBodyTop);
        const PageItem &coxa = textItem(p1, QStringLiteral("Coxa"));
        QCOMPARE(coxa.x, mm(15));
        // The family header above it is 5 mm high, which puts the first row at 25 + 5 = 30 mm.
        QCOMPARE(coxa.y, kBodyTop + mm(5));
        const PageItem &pieces = textItem(p1, QStringLiteral("1.234,5"));
        QCOMPARE(pieces.x, mm(45));
        QCOMPARE(pieces.w, mm(15));
        QCOMPARE(pieces.alignment(), Qt::AlignRight);
        QVERIFY(p1.findText(QStringLiteral("1.500,250")));
        QVERIFY(p1.findText(QStringLiteral("-4,3"))); // negative with a leading minus
        // Lines and the filled shape of the group header.
        int lines = 0, rects = 0;
        for (const PageItem &it : p1.items) {
            if (it.kind == PageItem::Line && it.y == mm(13)) {
                ++lines;
                QCOMPARE(it.w, mm(90));
                // A pen of 0.75 point in thousandths of a millimetre: 0.75 * 25400 / 72 = 264.58,
                // and adding 0.5 before the cast rounds it to 265.
                QCOMPARE(it.penWidth, qint32(0.75 * 25400 / 72 + 0.5));
            }
            // Only a rectangle lying exactly at the top of the body counts, which on page 1 is the
            // background of the first family header.
            if (it.kind == PageItem::Rect && it.y == kBodyTop) {
                ++rects;
                QCOMPARE(it.fill, QColor(0xec, 0xeb, 0xe8).rgba());
                QCOMPARE(it.color, QRgb(0)); // no outline
            }
        }
        QCOMPARE(lines, 1);
        QCOMPARE(rects, 1);
    }

    void groupFootersAndSumsResetPerGroup()
    {
        Run run;
        test::openEngineQuery(run.query);
        run.generate();
        const Page &p1 = *run.pages[0];
        const QString family = QStringLiteral("Total por Família :");
        // Families A and B both end on page 1; C starts there but has its footer on the last page.
        // This count also ensures that the search for the second footer below finds one.
        QCOMPARE(p1.allText().count(family), 2);
        // A: 1234.5 + 100 - 4.25 pieces, 1520.75 kg.
        QCOMPARE(textsAfter(p1, family, 2),
                 QStringList({ QStringLiteral("1.330,3"), QStringLiteral("1.520,750") }));
        // B has a single row and still gets its footer, with its own totals only.
        const QStringList all = p1.allText();
        const qsizetype lombo = all.indexOf(QStringLiteral("Lombo"));
        // Searching again from one past the first footer gives the second one. A text that is not
        // found yields -1, which the check below rejects, and that check also proves the footer
        // comes after B's only row.
        const qsizetype second = all.indexOf(family, all.indexOf(family) + 1);
        QVERIFY(lombo > 0 && second > lombo);
        QCOMPARE(all.mid(second + 1, 2),
                 QStringList({ QStringLiteral("7,0"), QStringLiteral("9,999") }));
        // C (rows 1..40) restarts from zero; the grand total covers everything.
        const Page &last = *run.pages.back();
        // C has 1 + 2 + ... + 40 = 820 pieces. Any carry-over from A or B would show up here.
        QCOMPARE(textsAfter(last, family, 2),
                 QStringList({ QStringLiteral("820,0"), QStringLiteral("1.230,000") }));
        // 1330.25 + 7 + 820 = 2157.25, printed as 2.157,3. Adding the printed family totals would
        // give 2157.3 as well, but the exact sum is what gets rounded.
        QCOMPARE(textsAfter(last, QStringLiteral("Total Geral :"), 1),
                 QStringList(QStringLiteral("2.157,3")));
    }

    void detailBandGrowsWithItsMemo()
    {
        Run run;
        test::openEngineQuery(run.query);
        run.generate();
        const Page &p1 = *run.pages[0];
        // Coxa, Asa and Peito are consecutive rows, so the distance from Asa to Peito is the full
        // height of Asa's band, memo included.
        const qint32 asa = textItem(p1, QStringLiteral("Asa")).y;
        const qint32 peito = textItem(p1, QStringLiteral("Peito")).y;
        // The memo's lines: 3.5 mm into the band, one line step apart.
        std::vector<qint32> memoLines;
        for (const PageItem &it : p1.items)
            if (it.kind == PageItem::Text && it.x == mm(15) && it.y > asa && it.y < peito)
                memoLines.push_back(it.y);
        QVERIFY2(memoLines.size() >= 3, "the observation wraps onto several lines");
        QCOMPARE(memoLines.front(), asa + mm(3.5));
        const qint32 step = memoLines[1] - memoLines[0];
        // The band ends right after the last memo line: 3.5 mm plus one step per line. With three
        // lines that is 3.5 mm plus three steps, with no extra space below.
        QCOMPARE(peito - asa, mm(3.5) + qint32(memoLines.size()) * step);
        // The lines are joined with spaces so that the word is found whichever wrapped line holds
        // it. The search is case-sensitive; a count of 1 shows that the wrapped text is not
        // printed twice.
        QCOMPARE(p1.allText().join(u' ').count(QStringLiteral("devolução")), 1);
        // Rows without an observation keep the design height.
        QCOMPARE(textItem(p1, QStringLiteral("Coxa")).y + mm(4), asa);
    }

    void bandsThatDoNotFitMoveToTheNextPage()
    {
        Run run;
        test::openEngineQuery(run.query);
        run.generate();
        int rows = 0;
        for (const auto &p : run.pages) {
            // Stays at INT_MAX if a page has nothing in its body, which makes the comparison after
            // the loop fail, so an empty page is caught too.
            qint32 firstBody = INT_MAX;
            for (const PageItem &it : p->items) {
                // Header items lie above this range and footer items start at kBodyLimit or below
                // it, so only body items are checked. An item may end exactly on the limit, 109
                // mm, but not past it.
                if (it.y >= kBodyTop && it.y < kBodyLimit) {
                    firstBody = std::min(firstBody, it.y);
                    QVERIFY2(
                        it.y + (it.kind == PageItem::Line ? 0 : it.h) <= kBodyLimit,
                        qPrintable(
                            QStringLiteral("item crosses the footer on page %1").arg(p->number)));
                }
            }
            // A band pushed to a new page must start at 25 mm and not keep an offset from the page
            // before.
            QCOMPARE(firstBody, kBodyTop); // every page's body starts at its top
            for (const QString &t : p->allText())
                rows += t.startsWith(QStringLiteral("Corte ")) ? 1 : 0;
        }
        QCOMPARE(rows, 40); // every row printed exactly once
    }

    void headerAndFooterReadTheRowCurrentWhenTheyPrint()
    {
        Run run;
        test::openEngineQuery(run.query);
        int headerEvents = 0;
        Element *recepcao = run.report->element(QStringLiteral("pplabelrecepcao"));
        QVERIFY(recepcao);
        // Has to be set before generate(), since the first pass already runs it. It captures
        // locals by reference, which works because the report is owned by `run` and is not printed
        // after this function returns.
        run.report->band(QStringLiteral("ppHeaderBand1"))->beforePrint = [&] {
            ++headerEvents;
            recepcao->caption = run.query.fieldByName(QStringLiteral("descricao")).asString();
        };
        run.generate();
        // generate() on the document is one pass and fetching the pages is the other, so three
        // pages give six events. The count relies on Run::generate() asking for each page once.
        QCOMPARE(headerEvents, 2 * run.doc->pageCount()); // once per page in each pass
        for (const auto &p : run.pages) {
            const QStringList all = p->allText();
            QString first, last;
            for (const QString &t : all) {
                // The header label now repeats a description, so it matches as well as the detail
                // rows. Coxa is included because it is the first row of page 1; the other rows of
                // A and B are skipped, as only the first and last matches matter.
                if (t.startsWith(QStringLiteral("Corte ")) || t == u"Coxa") {
                    if (first.isEmpty())
                        first = t;
                    last = t;
                }
            }
            QVERIFY(!first.isEmpty());
            QVERIFY2(p->findText(first), "before-print code saw the page's first row");
            // If the header had read the last row of the previous page, that text would appear
            // here once and not twice.
            QCOMPARE(all.count(first), 2); // detail and the header's label
            if (first.startsWith(QStringLiteral("Corte "))) {
                const int g = first.mid(6).toInt();
                const QString kind
                    = g % 2 ? QStringLiteral("Devolução de Produtos") : QStringLiteral("Todos");
                QCOMPARE(textItem(*p, kind).y, mm(15)); // the header's kind line
            }
            if (last.startsWith(QStringLiteral("Corte ")))
                QVERIFY2(p->findText(QStringLiteral("U") + last.mid(6)),
                         "the footer shows the user of the page's last row");
        }
    }

    void jsonRoundTripGivesTheSamePages()
    {
        Run a;
        test::openEngineQuery(a.query);
        a.generate();
        Run b;
        // The report is swapped before generate(), which connects the pipeline to whichever report
        // the Run holds at that moment.
        b.report = Report::fromJson(a.report->toJson());
        test::openEngineQuery(b.query);
        b.generate();
        QCOMPARE(b.pages.size(), a.pages.size());
        for (size_t i = 0; i < a.pages.size(); ++i) {
            QCOMPARE(b.pages[i]->texts, a.pages[i]->texts);
            QCOMPARE(b.pages[i]->items.size(), a.pages[i]->items.size());
            for (size_t k = 0; k < a.pages[i]->items.size(); ++k) {
                QCOMPARE(b.pages[i]->items[k].x, a.pages[i]->items[k].x);
                QCOMPARE(b.pages[i]->items[k].y, a.pages[i]->items[k].y);
            }
        }
        // Thousandths of a millimetre are read as such.
        QJsonObject json = a.report->toJson();
        // With this unit the numbers are taken over unchanged, so 210079 stays 210079. Without it
        // they are millimetres, as in the test below, where 279.4 becomes mm(279.4).
        json["units"] = QStringLiteral("mmThousandths");
        json["paper"] = QJsonObject { { "width", 210079 }, { "height", 296863 } };
        json["margins"] = QJsonObject {
            { "left", 6350 }, { "right", 6350 }, { "top", 6350 }, { "bottom", 19050 }
        };
        const auto r = Report::fromJson(json);
        QCOMPARE(r->pageSetup().paperWidth, 210079);
        QCOMPARE(r->pageSetup().marginBottom, 19050);
    }

    void deviceAndPageSetupRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Device>("device");
        QTest::newRow("Screen") << "Screen" << Device::Screen;
        QTest::newRow("Printer") << "Printer" << Device::Printer;
        QTest::newRow("PDFFile") << "PDFFile" << Device::PdfFile;
        QTest::newRow("ArchiveFile") << "ArchiveFile" << Device::ArchiveFile;
    }
    void deviceAndPageSetupRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(Device, device);
        const QJsonObject paper { { "name", "Letter" },
                                  { "width", 215.9 },
                                  { "height", 279.4 },
                                  { "orientation", "landscape" } };
        const QJsonObject margins {
            { "top", 10 }, { "bottom", 12.5 }, { "left", 7 }, { "right", 5 }
        };
        // Only page setup and device are given, so the definition has no bands; that is enough for
        // fromJson().
        const auto r = Report::fromJson(
            QJsonObject { { "paper", paper }, { "margins", margins }, { "deviceType", name } });
        QCOMPARE(r->device(), device);
        const PageSetup page = r->pageSetup();
        QCOMPARE(page.paperName, QStringLiteral("Letter"));
        QCOMPARE(page.orientation, Orientation::Landscape);
        // Landscape swaps the sides: the 279.4 mm height of the sheet becomes the page width. The
        // paper's own width and height stay as given, which the comparison with the written JSON
        // below relies on.
        QCOMPARE(page.pageWidth(), mm(279.4));
        QCOMPARE(page.pageHeight(), mm(215.9));
        // Left and right margins, 7 + 5 = 12 mm, come off the swapped width.
        QCOMPARE(page.printableWidth(), mm(279.4 - 12));
        QCOMPARE(page.marginBottom, mm(12.5));

        const QJsonObject out = r->toJson();
        QCOMPARE(out.value("deviceType").toString(), name);
        // Whole objects are compared, so an added or missing key fails as well as a changed
        // number.
        QCOMPARE(out.value("paper").toObject(), paper);
        QCOMPARE(out.value("margins").toObject(), margins);

        // The same values again, this time put in through the setters, so the writer is not just
        // returning what it once read.
        Report set;
        set.setDevice(device);
        set.setPageSetup(page);
        const auto back = Report::fromJson(set.toJson());
        QCOMPARE(back->device(), device);
        QVERIFY(back->pageSetup() == page);
        // A definition without a device shows on the screen.
        QCOMPARE(Report::fromJson(QJsonObject())->device(), Device::Screen);
    }

    // The condition leaves no rows. Header and grand total still print, but with no family begun
    // there is no family footer.
    void emptyResultPrintsOnePageWithZeroTotals()
    {
        Run run;
        test::openEngineQuery(run.query, QStringLiteral("where codigo < 0"));
        run.generate();
        QCOMPARE(run.doc->pageCount(), 1);
        QCOMPARE(textsAfter(*run.pages[0], QStringLiteral("Total Geral :"), 1),
                 QStringList(QStringLiteral("0,0")));
        QVERIFY(!run.pages[0]->findText(QStringLiteral("Total por Família :")));
    }

    void errorsAreReported_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown field") << "field"
                                       << "Field \"nada\" of \"ppDBText6\"";
        QTest::newRow("closed data set") << "closed"
                                         << "not open";
        QTest::newRow("data closed after the run") << "closedLater"
                                                   << "run the report again";
        QTest::newRow("definition replaced after the run") << "reloaded"
                                                           << "definition has changed";
    }
    void errorsAreReported()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        Run run;
        test::openEngineQuery(run.query);
        // These two changes come before the run and must make generate() fail; the two "after the
        // run" cases let it succeed and expect the error from page().
        if (change == u"field")
            run.report->element(QStringLiteral("ppDBText6"))->field = QStringLiteral("nada");
        if (change == u"closed")
            run.query.close();
        try {
            // No page is requested here, so page(1) below is the first request and comes after the
            // change.
            run.generate(false);
            if (change == u"closedLater") {
                run.query.close();
                run.doc->page(1);
            }
            if (change == u"reloaded") {
                // The definition is replaced by an identical copy of itself. It still has to be
                // refused: loading counts as a change even when the content is the same.
                run.report->loadJson(run.report->toJson());
                run.doc->page(1);
            }
            QFAIL("no error");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    void badDefinitionsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("band type")
            << QByteArray(R"({"bands":[{"type":"middle"}]})") << "Unknown band type \"middle\"";
        QTest::newRow("group") << QByteArray(R"({"bands":[{"type":"groupHeader","group":"g"}]})")
                               << "unknown group \"g\"";
        QTest::newRow("element") << QByteArray(
            R"({"bands":[{"type":"detail","elements":[{"type":"x"}]}]})")
                                 << "Unknown element type \"x\"";
        QTest::newRow("dbText without field") << QByteArray(
            R"({"bands":[{"type":"detail","elements":[{"type":"dbText","name":"t"}]}]})")
                                              << "\"t\" needs a field";
        // No paper is given, so the default sheet applies, and 250 mm of side margins are more
        // than its width.
        QTest::newRow("margins") << QByteArray(R"({"margins":{"left":150,"right":100}})")
                                 << "leave no room";
        QTest::newRow("colour") << QByteArray(
            R"({"bands":[{"type":"detail","elements":[{"type":"label","font":{"color":"blurple"}}]}]})")
                                << "Invalid colour";
        QTest::newRow("device") << QByteArray(R"({"deviceType":"Fax"})")
                                << "Unknown output device \"Fax\"";
    }
    void badDefinitionsAreRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        try {
            // The JSON must be well-formed. A typing error in a data row would give an empty
            // object, which is a valid definition, and the test would report "accepted".
            Report::fromJson(QJsonDocument::fromJson(json).object());
            QFAIL("accepted");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }
};

QTEST_MAIN(TestReportLayout)
#include "tst_report_layout.moc"
