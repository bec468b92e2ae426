// The preview window: generation on the first entry into the page field,
// paging by buttons, keys and typed numbers, zoom, printing and closing,
// alone and through the print form's Preview.

#include "PgTest.h"

#include "controls/NumEdit.h"
#include "db/ModuleLocale.h"
#include "forms/base/C_Global_Form5.h"
#include "forms/base/C_Print_Form5.h"
#include "forms/dialogs/U_Preview.h"

#include "engine/Report.h"
#include "engine/Viewer.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/Display.h"

#include <QApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace korva;

namespace {

// 120 rows of 10 mm on A4 with 10 mm margins: 27 rows a page, 5 pages.
const char *kReportJson = R"({
  "name": "ppReport1", "units": "mm", "locale": "pt_BR",
  "paper": { "width": 210, "height": 297 },
  "margins": { "top": 10, "bottom": 10, "left": 10, "right": 10 },
  "documentName": "Teste", "showPrintDialog": false,
  "bands": [
    { "name": "ppDetailBand1", "type": "detail", "height": 10,
      "elements": [ { "name": "ppDBText1", "type": "dbText", "field": "texto",
                      "left": 0, "top": 0, "width": 80, "height": 5 } ] }
  ]
})";

} // namespace

// The tests share one query, pipeline and report, built once, while each test makes its own
// preview window. Exceptions that reach the application's handler are collected in m_routed, so a
// test can prove that none occurred or look at the one it provoked.
class TestPreview : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::AttachedDatabase> m_db;
    std::unique_ptr<ui::Application> m_app;
    std::unique_ptr<db::Query> m_query;
    std::unique_ptr<report::DataPipeline> m_pipeline;
    std::unique_ptr<report::Report> m_report;
    // Texts of the exceptions the handler received, in order of arrival. Emptied before each test
    // by init.
    QStringList m_routed;

    // Gives a preview on the shared report, or an empty pointer if the window did not appear, so
    // callers check it first. It is shown non-modally to let the test go on, and activated because
    // generation waits for the focus to enter the page field. The pages may not be ready on
    // return: callers wait for IsExecuted().
    std::unique_ptr<TF_Preview> shownPreview()
    {
        std::unique_ptr<TF_Preview> p(CreateForm<TF_Preview>());
        p->SetReport(m_report.get());
        p->showNonModal();
        p->activateWindow();
        if (!QTest::qWaitForWindowExposed(p.get()))
            return {};
        return p;
    }

private slots:
    void initTestCase()
    {
        setModuleLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)); // as the module does
        m_db = std::make_unique<test::AttachedDatabase>();
        m_app = std::make_unique<ui::Application>();
        // Without the handler an exception from an event would be out of the test's sight. Here it
        // becomes an entry in m_routed.
        m_app->setExceptionHandler([this](QObject *, const std::exception &e) {
            m_routed << QString::fromUtf8(e.what());
        });
        // The 120 rows decide the page count the tests rely on. Of 297 mm, 277 remain between the
        // margins, which hold 27 rows of 10 mm but not 28. Four pages take 108 rows, and the fifth
        // gets the other 12.
        test::psql(
            QStringLiteral("drop schema if exists tst_preview cascade; create schema tst_preview;"
                           "create table tst_preview.linhas as select n, 'Linha ' || n as texto"
                           " from generate_series(1, 120) n;"));
        m_query = std::make_unique<db::Query>();
        m_query->setDatabaseName(QStringLiteral("Data_Base"));
        m_query->setSql({ QStringLiteral("select n, texto from tst_preview.linhas order by n") });
        m_query->open();
        m_pipeline = std::make_unique<report::DataPipeline>();
        m_pipeline->setQuery(m_query.get());
        m_report = report::Report::fromJson(QJsonDocument::fromJson(kReportJson).object());
        m_report->setDataPipeline(m_pipeline.get());
    }

    // Released from the user to the used: the report points to the pipeline and the pipeline to
    // the query. The schema is dropped once the query is gone, so no open reader is in the way.
    void cleanupTestCase()
    {
        m_report.reset();
        m_pipeline.reset();
        m_query.reset();
        test::psql(QStringLiteral("drop schema if exists tst_preview cascade"));
        m_app.reset();
        m_db.reset();
        resetModuleLocale();
    }

    void init() { m_routed.clear(); }

    void generatesOnceOnTheFirstEntryIntoThePageField()
    {
        auto p = shownPreview();
        QVERIFY(p);
        report::Viewer *viewer = p->Viewer();
        // Generation is set off by events, so the check is repeated while the event loop runs,
        // until it holds or times out.
        QTRY_VERIFY(p->IsExecuted());
        QCOMPARE(p->activeControl(), p->PageField());
        // Kept for the comparison at the end of the test. If the viewer still holds the same page
        // source then, nothing has replaced the generated pages.
        const report::PageSource *generated = viewer->pages();
        QVERIFY(generated);
        QCOMPARE(viewer->pageCount(), 5);
        QCOMPARE(p->component<ui::Label>("L_Status")->caption(), QStringLiteral("Página 1 de 5"));
        QCOMPARE(p->ZoomList()->currentText(), QStringLiteral("Largura da Página"));

        // Paging, zooming (which refocuses the field) and tabbing back in
        // never generate again.
        p->component<ui::SpeedButton>("SpeedButton5")->click();
        QCOMPARE(viewer->absolutePageNo(), 2);
        QCOMPARE(p->PageField()->GetValue(), 2.0);
        // The four buttons are tried so that each has to move: next from 1 to 2, last to 5,
        // previous to 4 and first back to 1.
        p->component<ui::SpeedButton>("SpeedButton6")->click();
        QCOMPARE(p->PageField()->GetValue(), 5.0);
        p->component<ui::SpeedButton>("SpeedButton4")->click();
        QCOMPARE(viewer->absolutePageNo(), 4);
        p->component<ui::SpeedButton>("SpeedButton3")->click();
        QCOMPARE(viewer->absolutePageNo(), 1);

        // Picks a zoom entry as a user would. The list gets the focus first, so that finding it in
        // the page field afterwards proves it was moved back.
        auto choose = [&](const QString &item) {
            p->setActiveControl(p->ZoomList());
            const int i = p->ZoomList()->findText(item);
            QVERIFY(i >= 0);
            p->ZoomList()->setCurrentIndex(i);
            // Changing the index from code does not emit activated, which Qt sends just for a
            // choice by the user, so the test emits it itself.
            emit p->ZoomList()->activated(i);
            QCOMPARE(p->activeControl(), p->PageField());
        };
        choose(QStringLiteral("100%"));
        QCOMPARE(viewer->zoomSetting(), report::Viewer::Percentage);
        QCOMPARE(viewer->zoomPercentage(), 100);
        // The zoom is already 100 from the choice before. Moving it to 50 first means "Tamanho
        // Normal" must really set it back.
        viewer->setZoomPercentage(50);
        choose(QStringLiteral("Tamanho Normal"));
        QCOMPARE(viewer->zoomSetting(), report::Viewer::Percentage);
        QCOMPARE(viewer->zoomPercentage(), 100);
        choose(QStringLiteral("Página Inteira"));
        QCOMPARE(viewer->zoomSetting(), report::Viewer::WholePage);
        choose(QStringLiteral("Largura da Página"));
        QCOMPARE(viewer->zoomSetting(), report::Viewer::PageWidth);

        // Leaves the page field and enters it again, the same event that generated the report the
        // first time.
        p->setActiveControl(p->ZoomList());
        p->setActiveControl(p->PageField());
        QCOMPARE(viewer->pages(), generated);
        QVERIFY(m_routed.isEmpty());
    }

    void pageFieldKeysPageAndScroll()
    {
        auto p = shownPreview();
        QVERIFY(p);
        QTRY_VERIFY(p->IsExecuted());
        report::Viewer *viewer = p->Viewer();
        TNumEdit *field = p->PageField();
        QScrollBar *bar = viewer->verticalScrollBar();
        // The bottom position is taken once and used for pages 1 and 5 alike, which works because
        // the pages share one size and the zoom is not changed until the end.
        const int bottom = bar->maximum();
        // Page Down scrolls ten single steps. On a shorter page it would already reach the bottom,
        // and the positions checked below would not hold.
        QVERIFY2(bottom > 10 * bar->singleStep(), "the page must be taller than the view");
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(field, k, m);
        };
        // Page and scroll position are checked together, since a key may change either one and
        // must leave the other as expected.
        auto at = [&](int page, int position) {
            return viewer->absolutePageNo() == page && bar->value() == position;
        };

        key(Qt::Key_End);
        QVERIFY(at(1, bottom));
        key(Qt::Key_Home);
        QVERIFY(at(1, 0));
        key(Qt::Key_PageUp); // nothing before the first page
        QVERIFY(at(1, 0));
        key(Qt::Key_PageDown);
        // Page Down on a page that is not at its end scrolls instead of paging: 0 goes to 10
        // steps, Down makes it 11, and Up takes it back to 10.
        QVERIFY(at(1, 10 * bar->singleStep()));
        key(Qt::Key_Down);
        QVERIFY(at(1, 11 * bar->singleStep()));
        key(Qt::Key_Up);
        QVERIFY(at(1, 10 * bar->singleStep()));
        // Goes to the bottom first, because Page Down changes the page only from there.
        key(Qt::Key_End);
        key(Qt::Key_PageDown); // at the bottom: the next page from its top
        QVERIFY(at(2, 0));
        QCOMPARE(field->GetValue(), 2.0);
        key(Qt::Key_PageUp); // at the top: the previous page from its bottom
        QVERIFY(at(1, bottom));
        key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(viewer->absolutePageNo(), 5);
        // Ctrl+End has already reached page 5. With Shift added the page must stay and the view go
        // to its bottom, the starting point for the next check.
        key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier); // scrolls only
        QVERIFY(at(5, bottom));
        key(Qt::Key_PageDown); // nothing after the last page
        QVERIFY(at(5, bottom));
        key(Qt::Key_Home, Qt::ControlModifier);
        QVERIFY(at(1, 0));

        QScrollBar *across = viewer->horizontalScrollBar();
        p->ZoomList()->setCurrentIndex(p->ZoomList()->findText(QStringLiteral("150%")));
        emit p->ZoomList()->activated(p->ZoomList()->currentIndex());
        // At page width there is nothing to scroll sideways. The larger zoom has to make the page
        // wider than the view before Left and Right can show an effect.
        QVERIFY(across->maximum() > 0);
        key(Qt::Key_Right);
        QCOMPARE(across->value(), across->singleStep());
        key(Qt::Key_Left);
        QCOMPARE(across->value(), 0);
        QVERIFY(m_routed.isEmpty());
    }

    // After a click on the page the focus is there, and the keys still page.
    void pagingKeysAfterAClickOnThePage()
    {
        auto p = shownPreview();
        QVERIFY(p);
        QTRY_VERIFY(p->IsExecuted());
        report::Viewer *viewer = p->Viewer();
        QScrollBar *bar = viewer->verticalScrollBar();
        QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {},
                          viewer->viewport()->rect().center());
        // The focus may arrive later through the event loop, so it is waited for. Keys sent too
        // soon would go to the page field and test the wrong path.
        QTRY_COMPARE(QApplication::focusWidget(), viewer);
        // Sends to whichever widget has the focus at that moment, not to a fixed one, so the test
        // also notices if paging moves the focus somewhere that ignores the keys.
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), k, m);
        };
        key(Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        key(Qt::Key_PageDown);
        QCOMPARE(viewer->absolutePageNo(), 2);
        QCOMPARE(p->PageField()->GetValue(), 2.0); // the field follows
        key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(viewer->absolutePageNo(), 5);
        key(Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(viewer->absolutePageNo(), 1);
        // A click on a miniature pages and leaves the focus on the page.
        report::ThumbnailStrip *strip = viewer->thumbnails();
        QVERIFY(strip->isVisible());
        // Items count from 0, so item 2 is the miniature of page 3.
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->itemRect(2).center());
        QCOMPARE(viewer->absolutePageNo(), 3);
        QCOMPARE(p->PageField()->GetValue(), 3.0);
        // The first Page Down should scroll within page 3, End goes to its bottom, and the second
        // Page Down turns to page 4. If the first had turned the page already, the result would be
        // 5.
        key(Qt::Key_PageDown);
        key(Qt::Key_End);
        key(Qt::Key_PageDown);
        QCOMPARE(viewer->absolutePageNo(), 4);
        QVERIFY(m_routed.isEmpty());
    }

    // Six-digit page numbers fit the field at its own font, and the buttons
    // beside it move out of its way.
    void pageFieldHoldsSixDigits_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::newRow("stored font") << 0;
        QTest::newRow("large font") << 16;
    }
    void pageFieldHoldsSixDigits()
    {
        QFETCH(int, pointSize);
        // Built here and not by shownPreview, because the font has to be changed before the window
        // is shown and lays out its controls.
        std::unique_ptr<TF_Preview> p(CreateForm<TF_Preview>());
        p->SetReport(m_report.get());
        TNumEdit *field = p->PageField();
        // The row with 0 leaves the font that the form brings along.
        if (pointSize > 0) {
            QFont f = field->font();
            f.setPointSize(pointSize);
            field->setFont(f);
        }
        p->showNonModal();
        QVERIFY(QTest::qWaitForWindowExposed(p.get()));
        QTRY_VERIFY(p->IsExecuted());
        // The report has just 5 pages. Setting the value fills the field without going to that
        // page, so the width can be tested with a number the report does not reach.
        field->SetValue(888888);
        const QString shown = field->text();
        // Looks for one group of three digits instead of all six, which allows for a separator
        // between the thousands.
        QVERIFY2(shown.contains(QStringLiteral("888")), qPrintable(shown));
        // The text must fit inside the frame with more than 4 pixels to spare, not merely touch
        // its edges.
        QVERIFY2(field->fontMetrics().horizontalAdvance(shown) < field->contentsRect().width() - 4,
                 qPrintable(QStringLiteral("%1 in %2 px").arg(shown).arg(field->width())));
        // The first pixel past the widget, so a neighbour may start exactly there. QRect::right()
        // would be one less.
        auto right = [](QWidget *w) { return w->x() + w->width(); };
        auto *next = p->component<QWidget>("SpeedButton5");
        auto *last = p->component<QWidget>("SpeedButton6");
        auto *paging = p->component<QWidget>("Panel2");
        auto *zoom = p->component<QWidget>("Panel3");
        // Positions are relative to the parent, so each comparison stays within one container. The
        // chain runs from the field over both buttons to the edge of Panel2, then on to Panel3 and
        // the edge of Panel4.
        QVERIFY(next->x() >= right(field));
        QVERIFY(last->x() >= right(next));
        QVERIFY(right(last) <= paging->width());
        QVERIFY(zoom->x() >= right(paging));
        QVERIFY(right(zoom) <= p->component<QWidget>("Panel4")->width());
    }

    void typedPageNumberAndEnterGoThere()
    {
        auto p = shownPreview();
        QVERIFY(p);
        QTRY_VERIFY(p->IsExecuted());
        TNumEdit *field = p->PageField();
        // Selected first so that the typed digit replaces the number already there instead of
        // joining it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("3"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(p->Viewer()->absolutePageNo(), 3);
        QCOMPARE(field->GetValue(), 3.0);

        // Past the end: the viewer's own limit, and the field follows it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("99"));
        QTest::keyClick(field, Qt::Key_Return);
        // 99 is limited to the last page, 5, and the field must then show the page reached, not
        // the number typed.
        QCOMPARE(p->Viewer()->absolutePageNo(), 5);
        QCOMPARE(field->GetValue(), 5.0);

        // A value that is no whole number: a conversion error, the window stays.
        field->setText(QStringLiteral("99999999999999999999"));
        QTest::keyClick(field, Qt::Key_Return);
        // Twenty nines exceed even a 64-bit integer, whose largest value has 19 digits. Exactly
        // one exception must reach the handler, while the window and page 5 stay as they were.
        QCOMPARE(m_routed.size(), 1);
        QVERIFY(m_routed.first().contains(QStringLiteral("not a valid integer")));
        QVERIFY(p->isVisible());
        QCOMPARE(p->Viewer()->absolutePageNo(), 5);
    }

    void printFormPreviewPrintsOnCtrlPAndClosesOnEsc()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("impresso.pdf"));
        // Names the file that the printing below has to produce. It is set before Preview() is
        // entered, since nothing after that call runs until the window has closed.
        qputenv("KORVA_PRINTER_PDF", pdf.toLocal8Bit());
        std::unique_ptr<TF_Print_Form5> form(CreateForm<TF_Print_Form5>());

        bool maximized = false, printed = false, closed = false;
        // Preview() blocks in a modal loop, so the key presses have to come from a timer that
        // fires inside it.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // Acts only once the window exists, runs modally and has generated its pages. Until
            // then each tick returns and the next one tries again.
            TF_Preview *p = F_Preview;
            if (!p || !p->isModalRunning() || !p->IsExecuted())
                return;
            // Stopped before the keys are sent, because printing or closing may process events and
            // would otherwise let this run a second time.
            poll.stop();
            maximized = p->windowState().testFlag(Qt::WindowMaximized);
            QWidget *focus = p->focusWidget();
            QTest::keyClick(focus, Qt::Key_P, Qt::ControlModifier);
            // Checked straight after the key, so the file must exist by the time Ctrl+P has been
            // handled.
            printed = QFileInfo::exists(pdf);
            // The focus is asked for again because printing may have moved it since the first key.
            QTest::keyClick(p->focusWidget(), Qt::Key_Escape);
            // Recorded here because F_Preview is null once Preview() has returned.
            closed = !p->isVisible();
        });
        poll.start(10);
        // If the steps above do not close the window, this does so after 20 seconds, and the
        // checks below then report the failure.
        QTimer::singleShot(20000, this, [] {
            if (F_Preview)
                F_Preview->close(); // never hang
        });
        form->Preview(form.get(), m_report.get());
        // Unset before the checks, as a failing one would return and leave the variable set for
        // the rest of the process.
        qunsetenv("KORVA_PRINTER_PDF");

        QVERIFY(maximized);
        QVERIFY(printed);
        QVERIFY(closed);
        QCOMPARE(F_Preview, nullptr); // released after the window closed
        // The report is shared and outlives the window, so it must not keep a pointer to the
        // viewer destroyed with it.
        QCOMPARE(m_report->viewer(), nullptr);
        QVERIFY(m_routed.isEmpty());
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), { pdf });
        QVERIFY(info.waitForFinished());
        // The line break in the pattern ends the number, so 5 matches but 50 would not. Five pages
        // are the whole report, not just the one on view.
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+5\\n"))));
    }
};

// Supplies main() with the application object, which exists before the test class is constructed.
QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
