// Test helper: starts the module in a process whose locale and settings come
// from its environment, binds it with a hand-off language and prints what
// the module formats with: its locale, a numeric edit's unfocused text, the
// messages shown at load and whether the host's default locale was kept.
// With a file name it also writes the received-products report of the
// fixture's period there.
//
//   korva_locale_probe LANGUAGE [PDF]
#include "ReportFixture.h"

#include "reports/received_products/BatchReport.h"

#include "controls/NumEdit.h"
#include "datamodule/U_Datamodule_Library.h"
#include "lifecycle/Lifecycle.h"

#include "db/ModuleLocale.h"
#include "ui/Messages.h"

#include <QApplication>
#include <cstdio>

using namespace korva;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    const QString hostLocale = QLocale().name();
    ui::MessageSink sink;
    module::LibInit();
    const db::Handle handle = test::openPgHandle();
    test::psql(QStringLiteral("delete from korva.korva_session where name like '*BDE*%';"
                              "insert into korva.korva_session (name, c_value, n_value) "
                              "values ('*BDE*LANGUAGE', '%1', 1)")
                   .arg(args[1].toInt()));
    module::DBSync(handle);
    DataModule_Library->SetEmpresa(1);
    QCoreApplication::processEvents(); // a refused setting's message

    QStringList out;
    out << QStringLiteral("locale=") + moduleLocale().name();
    // The host's own default locale is the module's business only to read.
    out << QStringLiteral("host=")
            + QLatin1String(QLocale().name() == hostLocale ? "kept" : "changed");
    TNumEdit edit;
    edit.SetDecimals(2);
    edit.SetValue(1234.5);
    out << QStringLiteral("numedit=") + edit.FormattedText();
    for (const QString &m : sink.texts())
        out << QStringLiteral("message=") + m;
    int rc = 0;
    if (args.size() > 2) {
        BatchRequest r;
        r.company = 1;
        r.from = test::kFixtureFrom;
        r.to = test::kFixtureTo;
        r.pdfFile = args[2];
        QString message;
        rc = RunReceivedProductsBatch(r, message);
        if (rc != BatchOk)
            out << QStringLiteral("batch=") + message;
    }
    module::LibExit();
    db::closeHandle(handle);
    std::fputs(qPrintable(out.join(QLatin1Char('\n')) + QLatin1Char('\n')), stdout);
    return rc;
}
