// Bad input at every door of the module, as one table: search words in the
// lookup dialogs, dates and reception numbers on the received-products form,
// page numbers in the preview, the hand-off's LANGUAGE and names, translation
// files and database handles. Each row must end in the form's own message or a
// clear error, write nothing to the database, lose no hand-off row and leave
// the module working for the next row.
#include "../lookup/LookupTest.h"
#include "PgTest.h"
#include "ReceivedProductsForm.h"

#include "reports/received_products/U_RRelacaoProdutosRecepcionados.h"

#include "controls/NumEdit.h"
#include "datamodule/U_Datamodule_Library.h"
#include "forms/base/C_Global_Form5.h"
#include "forms/dialogs/U_Preview.h"
#include "lifecycle/Lifecycle.h"
#include "lookup/C_PesquisaGlobal5.h"
#include "lookup/C_PesquisaGlobal5Report.h"

#include "db/Database.h"
#include "engine/Report.h"
#include "engine/Viewer.h"
#include "ui/Application.h"
#include "ui/Buttons.h"
#include "ui/Display.h"
#include "ui/Events.h"
#include "ui/Language.h"
#include "ui/Localizer.h"
#include "ui/Messages.h"

#include <QJsonDocument>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace korva;

namespace {

const QString kNoData = QStringLiteral("Não há dados para a Impressão do Relatório! ");
const QString kOrder = QStringLiteral("Data Inicial não pode ser maior que Data Final!");
const QString kPeriod = QStringLiteral("Período não informado corretamente!");

using Form = TF_RRelacaoProdutosRecepcionados;

// Row counts of what the module reads and may write, and whether the canary
// that a smuggled statement would drop still stands.
const QString kStateSql = QStringLiteral(
    "select concat_ws(',',"
    " (select count(*) from korva_fis.empresa), (select count(*) from korva_ven.entidade),"
    " (select count(*) from korva_ven.recepcao_produto),"
    " (select count(*) from korva_ven.item_recepcao_produto),"
    " (select count(*) from korva_ven.item_recepcao_material),"
    " (select count(*) from korva_ven.boletim_ocorrencia_dev_item),"
    " (select count(*) from korva.korva_session),"
    " (select count(*) from pg_class where oid = to_regclass('tst_bad_input.canary')),"
    " (select count(*) from pg_class where oid = to_regclass('tst_bad_input.linhas')))");

// 120 rows of 10 mm on A4 with 10 mm margins: 5 pages.
const char *kPagesReport = R"({
  "name": "ppReport1", "units": "mm", "locale": "pt_BR",
  "paper": { "width": 210, "height": 297 },
  "margins": { "top": 10, "bottom": 10, "left": 10, "right": 10 },
  "documentName": "Paginas", "showPrintDialog": false,
  "bands": [
    { "name": "ppDetailBand1", "type": "detail", "height": 10,
      "elements": [ { "name": "ppDBText1", "type": "dbText", "field": "texto",
                      "left": 0, "top": 0, "width": 80, "height": 5 } ] }
  ]
})";

QString joined(const QStringList &l)
{
    return l.join(QLatin1Char(','));
}

// The values of the first column of the dialog's rows, as the grid has them.
QString firstColumn(db::Query *q)
{
    QStringList ids;
    for (int r = 0; r < q->recordCount(); ++r)
        ids << q->textValue(r, 0);
    return joined(ids);
}

QString sessionRows()
{
    return test::psql(QStringLiteral("select coalesce(string_agg(coalesce(name, '<null>') || '=' "
                                     "|| c_value, '|' order by n_value), '')"
                                     " from korva.korva_session"));
}

void insertSessionRow(const QString &name, const QString &value, int order)
{
    const QString n = name == QLatin1String("<null>") ? QStringLiteral("null")
                                                      : QLatin1Char('\'')
            + QString(name).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    test::psql(QStringLiteral(
                   "insert into korva.korva_session (name, c_value, n_value) values (%1, '%2', %3)")
                   .arg(n, QString(value).replace(QLatin1Char('\''), QStringLiteral("''")))
                   .arg(order));
}

int activeLanguage()
{
    return DataModule_Library->siLangDispatcher_Main->activeLanguage();
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT
    db::Handle m_handle = 0;
    QTemporaryDir m_dir;
    QString m_state;
    QStringList m_errors; // what reached the application's exception handler
    std::unique_ptr<db::Query> m_lines;
    std::unique_ptr<report::DataPipeline> m_pipeline;
    std::unique_ptr<report::Report> m_pages;

    QString printedPdf() const { return m_dir.filePath(QStringLiteral("printed.pdf")); }

    // Binds the module to the test's connection with an empty hand-off, as
    // every row starts, and records errors instead of showing the dialog.
    void bind()
    {
        test::psql(QStringLiteral("delete from korva.korva_session"));
        module::DBSync(m_handle);
        ui::Application::instance()->setExceptionHandler(
            [this](QObject *, const std::exception &e) {
                m_errors << QString::fromUtf8(e.what());
            });
    }

    static std::unique_ptr<Form> openForm()
    {
        return test::openReceivedProductsForm(QDate(2026, 1, 1), QDate(2026, 2, 28));
    }

    // Types the word into an open lookup dialog and presses Enter in the word
    // box. Returns the rows left when the dialog stays open ("rows 9,4");
    // otherwise the dialog closed itself on one row.
    template<typename Dialog>
    static void searchIn(Dialog *d, const QString &word, QString &outcome, bool &sawWord)
    {
        test::whenShown(d, [d, word, &outcome, &sawWord] {
            d->Word_Search->setFocus();
            d->Word_Search->setText(word);
            sawWord = d->Word_Search->text() == word;
            QTest::keyClick(d->Word_Search, Qt::Key_Return);
            if (!d->isVisible())
                return;
            outcome = QStringLiteral("rows ") + firstColumn(d->Query);
            QTest::keyClick(d->focusWidget(), Qt::Key_Escape); // the grid has it after a search
            if (d->isVisible())
                outcome += QStringLiteral(" (Esc left the dialog open)");
        });
    }

    // --- the doors -----------------------------------------------------------

    // The reception lookup of the report form (F3 opens F_PesquisaGlobal5 over
    // the receptions, searching the supplier's name).
    QString receptionLookup(const QString &word)
    {
        auto f = openForm();
        QString outcome;
        bool sawWord = false;
        searchIn(F_PesquisaGlobal5, word, outcome, sawWord);
        f->setActiveControl(f->EdtRecepcao());
        QTest::keyClick(f->EdtRecepcao(), Qt::Key_F3);
        test::dropPendingSteps();
        if (!sawWord)
            return QStringLiteral("the word did not fit into the box");
        if (outcome.isEmpty())
            outcome = QStringLiteral("picked %1 %2")
                          .arg(f->EdtRecepcao()->GetValue())
                          .arg(f->LblRecepcao()->caption());
        else if (f->EdtRecepcao()->GetValue() != 0)
            outcome += QStringLiteral(" but the number changed");
        if (f->activeControl() != f->EdtRecepcao())
            outcome += QStringLiteral(" (focus not back in the reception box)");
        return outcome;
    }

    // The multi-select lookup of report filters over the suppliers.
    QString supplierList(const QString &word)
    {
        TF_PesquisaGlobal5Report *d = F_PesquisaGlobal5Report;
        d->Word_Search->clear(); // the search on show uses the last word
        d->parametrosPesquisa.Sql = QStringLiteral("select id_entidade \"ID\", nome \"NOME\" from "
                                                   "korva_ven.entidade order by id_entidade");
        QString outcome;
        bool sawWord = false;
        searchIn(d, word, outcome, sawWord);
        const std::optional<QStringList> chosen = d->Open();
        test::dropPendingSteps();
        if (!sawWord)
            return QStringLiteral("the word did not fit into the box");
        if (outcome.isEmpty())
            return QStringLiteral("picked ")
                + (chosen ? joined(*chosen) : QStringLiteral("nothing"));
        return chosen ? outcome + QStringLiteral(" but a cancel chose ") + joined(*chosen)
                      : outcome;
    }

    // "from|to" typed into the date editors, then a run (B_Imprime) or the
    // reception lookup (B_Recepcao); the messages shown.
    QString period(const QString &input, bool lookup)
    {
        auto f = openForm();
        const QStringList dates = input.split(QLatin1Char('|'));
        f->cxDateEdit1()->setText(dates.value(0));
        f->cxDateEdit2()->setText(dates.value(1));
        ui::MessageSink sink;
        bool dialogShown = false;
        QTimer guard;
        connect(&guard, &QTimer::timeout, this, [&] {
            if (F_PesquisaGlobal5->isVisible()) {
                dialogShown = true;
                F_PesquisaGlobal5->setModalResult(ui::Form::mrCancel);
            }
        });
        guard.start(50);
        if (lookup)
            ui::fireEvent(f->B_Recepcao(), "OnClick");
        else
            test::clickButton(f.get(), "B_Imprime");
        QString outcome = sink.texts().join(QLatin1Char('|'));
        if (dialogShown)
            outcome += QStringLiteral(" (the lookup opened)");
        if (f->Q_Relatorio()->isActive() || QFileInfo::exists(printedPdf()))
            outcome += QStringLiteral(" (the report ran)");
        if (f->isClickRunning())
            outcome += QStringLiteral(" (the guard stayed taken)");
        return outcome;
    }

    // A reception number typed and left with Tab, then a run: the supplier
    // label and the messages, or the error.
    QString reception(const QString &typed)
    {
        auto f = openForm();
        ui::MessageSink sink;
        f->setActiveControl(f->EdtRecepcao());
        f->EdtRecepcao()->setText(typed);
        QTest::keyClick(f->EdtRecepcao(), Qt::Key_Tab);
        const QString label = f->LblRecepcao()->caption();
        test::clickButton(f.get(), "B_Imprime");
        if (QFileInfo::exists(printedPdf()))
            return QStringLiteral("printed with label \"%1\", value %2, errors %3")
                .arg(label)
                .arg(f->EdtRecepcao()->GetValue())
                .arg(m_errors.join(QLatin1Char('|')));
        if (!m_errors.isEmpty())
            return QStringLiteral("error: ") + m_errors.first();
        return QStringLiteral("label \"%1\" %2").arg(label, sink.texts().join(QLatin1Char('|')));
    }

    // The preview on page 3 of 5, a number typed into its page field and
    // Enter: the page shown and what the field holds.
    QString page(const QString &typed)
    {
        m_lines->open(); // binding the module closes the data sets of its database
        std::unique_ptr<TF_Preview> p(CreateForm<TF_Preview>());
        p->SetReport(m_pages.get());
        p->showNonModal();
        p->activateWindow();
        if (!QTest::qWaitForWindowExposed(p.get()))
            return QStringLiteral("preview not shown");
        if (!QTest::qWaitFor([&] { return p->IsExecuted(); }))
            return QStringLiteral("report not generated: ") + m_errors.join(QLatin1Char('|'));
        p->Viewer()->gotoPage(3);
        TNumEdit *field = p->PageField();
        field->setText(typed);
        QTest::keyClick(field, Qt::Key_Return);
        QString outcome = QStringLiteral("page %1 of %2, field %3")
                              .arg(p->Viewer()->absolutePageNo())
                              .arg(p->Viewer()->pageCount())
                              .arg(field->text());
        if (!m_errors.isEmpty())
            outcome += QStringLiteral(", error: ") + m_errors.first();
        if (!p->isVisible())
            outcome += QStringLiteral(", window closed");
        return outcome;
    }

    // LANGUAGE handed over, then DBSync: the active language.
    QString language(const QString &value)
    {
        insertSessionRow(QStringLiteral("*BDE*LANGUAGE"), value, 1);
        module::DBSync(m_handle);
        return QStringLiteral("language %1, rows left \"%2\"")
            .arg(activeLanguage())
            .arg(sessionRows());
    }

    // A hand-off row with the given name beside a LANGUAGE row: which rows
    // DBSync consumes and whether LANGUAGE still counts.
    QString handOff(const QString &name)
    {
        insertSessionRow(name, QStringLiteral("x"), 1);
        insertSessionRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 2);
        module::DBSync(m_handle);
        const QString left = sessionRows();
        test::psql(QStringLiteral("delete from korva.korva_session"));
        return QStringLiteral("language %1, params \"%2\", rows left \"%3\"")
            .arg(activeLanguage())
            .arg(DataModule_Library->Database1->params().join(QLatin1Char('|')), left);
    }

    // A translation file's content ("<directory>": a folder in its place):
    // the languages read and the text shown for one key at index 1.
    QString translation(const QString &content)
    {
        ui::Localizer &loc = ui::Localizer::instance();
        const QString path = m_dir.filePath(QStringLiteral("traducaodevexpress.ini"));
        QFile::remove(path);
        QDir(m_dir.path()).rmdir(QStringLiteral("traducaodevexpress.ini"));
        if (content == QLatin1String("<directory>")) {
            QDir(m_dir.path()).mkdir(QStringLiteral("traducaodevexpress.ini"));
        } else {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return QStringLiteral("cannot write the fixture");
            f.write(content.toLatin1()); // the bytes as given, invalid UTF-8 included
        }
        QString outcome;
        try {
            loc.loadFromFile(path);
            loc.setLanguageIndex(1);
            loc.setActive(true);
            outcome = QStringLiteral("languages %1, text %2")
                          .arg(joined(loc.languages()),
                               loc.text(QStringLiteral("GridNoDataText"), QStringLiteral("<own>")));
        } catch (const std::exception &e) {
            outcome = QStringLiteral("error: ") + QString::fromUtf8(e.what());
            if (loc.isActive())
                outcome += QStringLiteral(" (still active)");
        }
        loc.clear();
        QFile::remove(path);
        QDir(m_dir.path()).rmdir(QStringLiteral("traducaodevexpress.ini"));
        return outcome;
    }

    // DBSync with an unknown, closed or foreign-session handle beside a
    // pending LANGUAGE row: the error, and the row kept for the next DBSync.
    QString handle(const QString &which)
    {
        db::Handle h = 0;
        if (which == QLatin1String("unknown")) {
            h = 0x4B00DEADBEEFull;
        } else if (which == QLatin1String("zero")) {
            h = 0;
        } else if (which == QLatin1String("closed")) {
            h = test::openPgHandle();
            db::closeHandle(h);
        } else if (which == QLatin1String("foreign")) {
            h = test::openPgHandle(QStringLiteral("OtherSession"));
        }
        insertSessionRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2"), 1);
        QString outcome;
        try {
            module::DBSync(h);
            outcome = QStringLiteral("accepted");
        } catch (const std::exception &e) {
            outcome = QString::fromUtf8(e.what());
        }
        if (which == QLatin1String("foreign"))
            db::closeHandle(h);
        outcome += QStringLiteral(", attached %1, rows left \"%2\"")
                       .arg(int(DataModule_Library->Database1->isAttached()))
                       .arg(sessionRows());
        // The kept row is what the next, good DBSync hands over.
        module::DBSync(m_handle);
        outcome += QStringLiteral(", then language %1").arg(activeLanguage());
        return outcome;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        qputenv("KORVA_PRINTER_PDF", printedPdf().toLocal8Bit());
        test::psql(QStringLiteral(
            "drop schema if exists tst_bad_input cascade; create schema tst_bad_input;"
            "create table tst_bad_input.canary (n int); insert into tst_bad_input.canary values "
            "(1);"
            "create table tst_bad_input.linhas as select n, 'Linha ' || n as texto"
            " from generate_series(1, 120) n;"));
        module::LibInit();
        QVERIFY(F_PesquisaGlobal5 && F_PesquisaGlobal5Report && DataModule_Library);
        m_handle = test::openPgHandle();
        bind();
        DataModule_Library->SetEmpresa(1);

        m_lines = std::make_unique<db::Query>();
        m_lines->setDatabaseName(QStringLiteral("Data_Base"));
        m_lines->setSql({ QStringLiteral("select n, texto from tst_bad_input.linhas order by n") });
        m_lines->open();
        m_pipeline = std::make_unique<report::DataPipeline>();
        m_pipeline->setQuery(m_lines.get());
        m_pages = report::Report::fromJson(QJsonDocument::fromJson(kPagesReport).object());
        m_pages->setDataPipeline(m_pipeline.get());
        m_state = test::psql(kStateSql);
    }

    void cleanupTestCase()
    {
        m_pages.reset();
        m_pipeline.reset();
        m_lines.reset();
        module::LibExit();
        db::closeHandle(m_handle);
        test::psql(QStringLiteral("drop schema if exists tst_bad_input cascade"));
    }

    void init()
    {
        m_errors.clear();
        QFile::remove(printedPdf());
    }

    // After every row: nothing written or dropped, no window left open, and
    // the module bound again for the next row.
    void cleanup()
    {
        test::dropPendingSteps();
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible() || qobject_cast<QMenu *>(w),
                     qPrintable(w->objectName() + " left open"));
        bind();
        QCOMPARE(test::psql(kStateSql), m_state);
        QCOMPARE(test::psql(QStringLiteral("select count(*) from tst_bad_input.canary")),
                 QStringLiteral("1"));
        QVERIFY(DataModule_Library->Database1->isAttached());
        QCOMPARE(activeLanguage(), 1);
    }

    // F3 in the reception box opens the lookup once. Showing the dialog from
    // the key handler used to shift Qt's list of application filters, so the
    // same key press reached the form again and the lookup came back after
    // it was closed.
    void f3OpensTheReceptionLookupOnce()
    {
        auto f = openForm();
        int shown = 0;
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, this, [&] {
            if (F_PesquisaGlobal5->isVisible() && QTest::qWaitForWindowExposed(F_PesquisaGlobal5)) {
                ++shown;
                QTest::keyClick(F_PesquisaGlobal5->focusWidget(), Qt::Key_Escape);
                if (F_PesquisaGlobal5->isVisible())
                    F_PesquisaGlobal5->setModalResult(ui::Form::mrCancel);
            }
        });
        cancel.start(20);
        f->setActiveControl(f->EdtRecepcao());
        QTest::keyClick(f->EdtRecepcao(), Qt::Key_F3);
        QCOMPARE(shown, 1);
        QCOMPARE(f->activeControl(), static_cast<QWidget *>(f->EdtRecepcao()));
        QCOMPARE(f->EdtRecepcao()->GetValue(), 0.0);
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("door");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // Search words. Percent and underscore are wildcards of the search;
        // a backslash is a plain character; quotes are text.
        const QString inject = QStringLiteral("'; drop table tst_bad_input.canary; --");
        const QString longWord = QStringLiteral("a'").repeated(5000); // 10,000 characters
        const struct
        {
            const char *tag;
            QString word;
            QString receptions; // the reception lookup (company 1, January and February)
            QString suppliers; // the supplier list
        } words[] = {
            { "quote", QStringLiteral("o'brien"), QStringLiteral("rows 9,4"),
              QStringLiteral("picked 3") },
            { "percent", QStringLiteral("50%"), QStringLiteral("picked 8 AGRO NORTE 50%\\SUL LTDA"),
              QStringLiteral("picked 5") },
            { "underscore", QStringLiteral("santa_clara"), QStringLiteral("rows 7,2"),
              QStringLiteral("picked 2") },
            { "backslash", QStringLiteral("\\s"),
              QStringLiteral("picked 8 AGRO NORTE 50%\\SUL LTDA"), QStringLiteral("picked 5") },
            { "statement", inject, QStringLiteral("rows "), QStringLiteral("rows ") },
            { "10,000 characters", longWord, QStringLiteral("rows "), QStringLiteral("rows ") },
        };
        for (const auto &w : words) {
            QTest::addRow("reception lookup: %s", w.tag)
                << "receptionLookup" << w.word << w.receptions;
            QTest::addRow("supplier list: %s", w.tag) << "supplierList" << w.word << w.suppliers;
        }

        // Dates as typed into the editors ("from|to"). A run compares the
        // dates before it validates them, so an impossible or empty final
        // date reads as earlier than the initial one; the lookup validates first.
        QTest::newRow("run: 31/02 initial") << "periodRun"
                                            << "31/02/2026|01/03/2026" << kPeriod;
        QTest::newRow("run: 31/02 final") << "periodRun"
                                          << "01/01/2026|31/02/2026" << kOrder;
        QTest::newRow("run: empty initial") << "periodRun"
                                            << "|28/02/2026" << kPeriod;
        QTest::newRow("run: empty final") << "periodRun"
                                          << "01/01/2026|" << kOrder;
        QTest::newRow("run: both empty") << "periodRun"
                                         << "|" << kPeriod;
        QTest::newRow("run: 00/13/2026") << "periodRun"
                                         << "00/13/2026|00/13/2026" << kPeriod;
        QTest::newRow("lookup: 31/02 final") << "periodLookup"
                                             << "01/01/2026|31/02/2026" << kPeriod;
        QTest::newRow("lookup: empty initial") << "periodLookup"
                                               << "|28/02/2026" << kPeriod;

        // Reception numbers: none matches, so no supplier and no data.
        const QString none = QStringLiteral("label \"\" ") + kNoData;
        QTest::newRow("reception 2^53 + 1") << "reception"
                                            << "9007199254740993" << none;
        QTest::newRow("reception -(2^53 + 1)") << "reception"
                                               << "-9007199254740993" << none;
        QTest::newRow("reception 10^20") << "reception"
                                         << "100000000000000000000" << none;
        QTest::newRow("reception -5") << "reception"
                                      << "-5" << none;
        QTest::newRow("reception beyond a double")
            << "reception" << QStringLiteral("1") + QString(400, QLatin1Char('0'))
            << "error: Invalid number for a parameter: inf";

        // Page numbers, typed on page 3 of 5: the viewer keeps to its pages.
        QTest::newRow("page 0") << "page"
                                << "0"
                                << "page 1 of 5, field 1";
        QTest::newRow("page -1") << "page"
                                 << "-1"
                                 << "page 1 of 5, field 1";
        QTest::newRow("page past the last") << "page"
                                            << "6"
                                            << "page 5 of 5, field 5";
        QTest::newRow("page beyond an integer") << "page"
                                                << "99999999999999999999"
                                                << "page 3 of 5, field 99999999999999999999, "
                                                   "error: '1e+20' is not a valid integer value";

        // LANGUAGE handed over; the row is consumed in every case.
        QTest::newRow("LANGUAGE 0") << "language"
                                    << "0"
                                    << "language 1, rows left \"\"";
        QTest::newRow("LANGUAGE 99") << "language"
                                     << "99"
                                     << "language 1, rows left \"\"";
        QTest::newRow("LANGUAGE \" 3 \"") << "language"
                                          << " 3 "
                                          << "language 3, rows left \"\"";

        // Hand-off rows with an empty name: the marker alone is a (nameless)
        // parameter of the module; rows without the marker belong to others.
        QTest::newRow("hand-off: marker only")
            << "handOff"
            << "*BDE*"
            << "language 3, params \"=x|LANGUAGE=3\", rows left \"\"";
        QTest::newRow("hand-off: empty name")
            << "handOff"
            << ""
            << "language 3, params \"LANGUAGE=3\", rows left \"=x\"";
        QTest::newRow("hand-off: null name")
            << "handOff"
            << "<null>"
            << "language 3, params \"LANGUAGE=3\", rows left \"<null>=x\"";

        // Translation files: whatever is not a section or a key is skipped.
        QTest::newRow("translation: empty") << "translation"
                                            << ""
                                            << "languages , text <own>";
        QTest::newRow("translation: unclosed section")
            << "translation"
            << "[Portuguese\nGridNoDataText=<Sem dados>\n"
            << "languages , text <own>";
        QTest::newRow("translation: stray lines")
            << "translation"
            << "GridNoDataText=orphan\n[Portuguese]\n=no key\nGridNoDataText\n"
               "[English]\r\nGridNoDataText=<No data>\r\n"
            << "languages Portuguese,English, text <No data>";
        QTest::newRow("translation: not text")
            << "translation"
            << QString::fromLatin1("\xff\xfe[\x01]\n\x80=\x81\n[English]\nGridNoDataText=<x>")
            << "languages English, text <x>";
        QTest::newRow("translation: a folder") << "translation"
                                               << "<directory>"
                                               << "error: Cannot read the translation file";

        // Database handles the layer never gave out, closed, or of another session.
        QTest::newRow("handle unknown") << "handle"
                                        << "unknown"
                                        << "não é uma conexão aberta";
        QTest::newRow("handle 0") << "handle"
                                  << "zero"
                                  << "não é uma conexão aberta";
        QTest::newRow("handle closed") << "handle"
                                       << "closed"
                                       << "não é uma conexão aberta";
        QTest::newRow("handle foreign") << "handle"
                                        << "foreign"
                                        << "pertence a outra sessão";
    }

    void badInput()
    {
        QFETCH(QString, door);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QString outcome;
        if (door == QLatin1String("receptionLookup"))
            outcome = receptionLookup(input);
        else if (door == QLatin1String("supplierList"))
            outcome = supplierList(input);
        else if (door == QLatin1String("periodRun"))
            outcome = period(input, false);
        else if (door == QLatin1String("periodLookup"))
            outcome = period(input, true);
        else if (door == QLatin1String("reception"))
            outcome = reception(input);
        else if (door == QLatin1String("page"))
            outcome = page(input);
        else if (door == QLatin1String("language"))
            outcome = language(input);
        else if (door == QLatin1String("handOff"))
            outcome = handOff(input);
        else if (door == QLatin1String("translation"))
            outcome = translation(input);
        else if (door == QLatin1String("handle"))
            outcome = handle(input);
        else
            QFAIL(qPrintable(QStringLiteral("unknown door ") + door));

        if (door == QLatin1String("handle")) {
            // The layer's error in the module's language; the previous binding
            // stays, the pending row is kept and handed over later.
            QVERIFY2(outcome.contains(expected), qPrintable(outcome));
            QVERIFY2(outcome.endsWith(QStringLiteral(
                         ", attached 1, rows left \"*BDE*LANGUAGE=2\", then language 2")),
                     qPrintable(outcome));
        } else if (expected.startsWith(QLatin1String("error: ")) && door != QLatin1String("page")) {
            QVERIFY2(outcome.startsWith(expected), qPrintable(outcome));
        } else {
            QCOMPARE(outcome, expected);
        }
        // Errors are expected only where the row says so.
        if (!expected.contains(QLatin1String("error: ")))
            QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TestBadInput)
#include "tst_bad_input.moc"
