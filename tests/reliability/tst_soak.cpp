// Soak: the module as a host uses it, over and over in one process.
//  1. loaded (dlopen), bound (DBSync), used for one report (the batch export,
//     to PDF), released (LibExit) and unloaded, 100 times;
//  2. one report window (opened non-modally through the export) running its
//     report into the preview and closing the preview, 1,000 times;
//  3. the modal report call (window opened, closed by the user, destroyed),
//     400 times.
// Resident memory (VmRSS) must stay flat once the first cycles have warmed
// up Qt's and the libraries' caches.
#include "ModuleLoader.h"
#include "PgTest.h"
#include "WindowWatch.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace korva;

namespace {

// Resident set size of this process in kB.
qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Memory figures of a soak: after the warm-up, at the middle and at the end
// of the measured cycles, and the largest value of each half.
struct Figures
{
    QList<qint64> samples; // one per cycle, kB
    int warmUp;

    qint64 maxOf(int from, int to) const
    {
        qint64 m = 0;
        for (int i = from; i < to; ++i)
            m = qMax(m, samples.at(i));
        return m;
    }
    // Growth of the peak from the first to the second half of the measured
    // cycles: a leak of a steady amount per cycle shows as half its total.
    qint64 growthKb() const
    {
        const int mid = warmUp + (samples.size() - warmUp) / 2;
        return maxOf(mid, samples.size()) - maxOf(warmUp, mid);
    }
    void print(const char *what) const
    {
        const int mid = warmUp + (samples.size() - warmUp) / 2;
        qInfo("%s: VmRSS first %lld kB, after %d warm-up cycles %lld kB, cycle %d %lld kB, "
              "last (%d) %lld kB; peak of cycles %d-%d %lld kB, of %d-%d %lld kB; growth %lld kB",
              what, samples.first(), warmUp, samples.at(warmUp - 1), mid, samples.at(mid - 1),
              int(samples.size()), samples.last(), warmUp + 1, mid, maxOf(warmUp, mid), mid + 1,
              int(samples.size()), maxOf(mid, samples.size()), growthKb());
    }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Under AddressSanitizer freed memory waits in quarantine, so resident memory
// grows anyway; the leak checker at exit is the judge there.
void checkFlat(const Figures &fig, const char *message)
{
    if (kAddressSanitizer)
        return;
    QVERIFY2(fig.growthKb() < 1024, message);
}

QWidget *visibleTopLevel(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name)
            return w;
    return nullptr;
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    db::Handle m_handle = 0;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        m_handle = test::openPgHandle();
        test::psql(QStringLiteral("delete from korva.korva_session"));
    }

    void cleanupTestCase() { db::closeHandle(m_handle); }

    // What one cycle makes and must give back: the six module-wide objects
    // (forms with their components, the database object), the SOAP
    // registrations (1,101 contract classes, 281 operations), the catalogues
    // and one report's query rows and pages. Losing any of them costs well over
    // 25 kB a cycle, more than 1 MB over the 40 cycles of the second half of
    // the measured 80; the first half's peak is the baseline, which leaves the
    // allocator's own ups and downs (about 100 kB here) out.
    void loadBindReportRelease100Times()
    {
        host::ModuleLoader::BatchRequest batch;
        batch.company = 1;
        batch.from = QStringLiteral("01/01/2026");
        batch.to = QStringLiteral("28/02/2026");
        batch.pdfFile = m_dir.filePath(QStringLiteral("batch.pdf"));
        const QString &pdf = batch.pdfFile;
        Figures fig { {}, 20 };
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 100; ++i) {
            host::ModuleLoader module;
            module.load();
            module.dbSync(m_handle);
            QFile::remove(pdf);
            QString message;
            const int rc = module.batch(batch, message);
            QVERIFY2(rc == 0, qPrintable(message));
            QVERIFY(QFileInfo(pdf).size() > 1000);
            QCOMPARE(module.unload(), 0);
            fig.samples << residentKb();
        }
        qInfo("100 cycles in %lld ms", qlonglong(clock.elapsed()));
        fig.print("load/bind/report/release");
        checkFlat(fig, "resident memory grows with every load of the module");
        QVERIFY(db::isHandleOpen(m_handle));
    }

    // What one run makes and must give back: the preview window with its
    // components, the report's pages and the query's rows, tens of kB. Losing
    // even 2 kB a run costs 1 MB over the 450 runs of the second half of the
    // measured 900.
    void oneFormReports1000Times()
    {
        host::ModuleLoader module;
        module.load();
        module.dbSync(m_handle);
        module.showReport(0); // non-modal: returns with the window shown

        QWidget *form = visibleTopLevel(QStringLiteral("F_RRelacaoProdutosRecepcionados"));
        QVERIFY(form);
        auto *from = form->findChild<QLineEdit *>(QStringLiteral("cxDateEdit1"));
        auto *to = form->findChild<QLineEdit *>(QStringLiteral("cxDateEdit2"));
        auto *visualiza = form->findChild<QAbstractButton *>(QStringLiteral("B_Visualiza"));
        QVERIFY(from && to && visualiza);
        from->setText(QStringLiteral("01/01/2026"));
        to->setText(QStringLiteral("28/02/2026"));

        // Closes the preview once the report stands in it; any other window
        // (a message, the error dialog) ends the soak.
        int previews = 0;
        QStringList unexpected;
        test::WindowWatch closer(
            [&](QWidget *w) {
                if (w == form)
                    return;
                if (w->objectName() == QLatin1String("F_Preview")) {
                    auto *status = w->findChild<QLabel *>(QStringLiteral("L_Status"));
                    // "Página 1 de N" once the pages are there.
                    if (!status || !status->text().contains(QStringLiteral(" 1 ")))
                        return;
                    ++previews;
                    w->findChild<QAbstractButton *>(QStringLiteral("B_Sair"))->click();
                } else if (!qobject_cast<QMenu *>(w)) {
                    auto *box = qobject_cast<QMessageBox *>(w);
                    unexpected << (box ? box->text() : w->objectName());
                    w->close();
                }
            },
            1);

        Figures fig { {}, 100 };
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 1000 && unexpected.isEmpty(); ++i) {
            QTest::mouseClick(visualiza, Qt::LeftButton);
            fig.samples << residentKb();
        }
        closer.stop();
        qInfo("1000 runs in %lld ms", qlonglong(clock.elapsed()));
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('|'))));
        QCOMPARE(previews, 1000);
        fig.print("report through the preview");
        checkFlat(fig, "resident memory grows with every run of the report");

        module.libExit();
        QVERIFY(!visibleTopLevel(QStringLiteral("F_RRelacaoProdutosRecepcionados")));
        QCOMPARE(module.unload(), 0);
    }

    // What one modal call makes and must give back: the report window with
    // its components and its company list. Losing 5 kB a call costs 1 MB over
    // the 150 calls of the second half of the measured 300.
    void modalCalls400Times()
    {
        host::ModuleLoader module;
        module.load();
        module.dbSync(m_handle);

        // Closes each report window once it is up; anything else ends the soak.
        int closed = 0;
        QStringList unexpected;
        test::WindowWatch closer(
            [&](QWidget *w) {
                if (qobject_cast<QMenu *>(w))
                    return;
                if (w->objectName() == QLatin1String("F_RRelacaoProdutosRecepcionados")) {
                    ++closed;
                    w->close();
                } else {
                    auto *box = qobject_cast<QMessageBox *>(w);
                    unexpected << (box ? box->text() : w->objectName());
                    w->close();
                }
            },
            1);

        Figures fig { {}, 100 };
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 400 && unexpected.isEmpty(); ++i) {
            try {
                module.showReport(1); // returns once the window is closed and destroyed
            } catch (const std::exception &e) {
                QFAIL(e.what());
            }
            fig.samples << residentKb();
        }
        closer.stop();
        qInfo("400 modal calls in %lld ms", qlonglong(clock.elapsed()));
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('|'))));
        QCOMPARE(closed, 400);
        fig.print("modal report call");
        checkFlat(fig, "resident memory grows with every modal report call");

        QCOMPARE(module.unload(), 0);
    }
};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
