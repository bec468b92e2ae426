// Batch output of the received-products report, for scheduled runs and
// servers: loads the module as a host does, binds it to a connection and asks
// it for the report without a window.
//
// korva-report received-products --company N --from DD/MM/YYYY --to DD/MM/YYYY
//     [--kind E|X|R|N|C|A|I|M|D|T] [--reception N] [--language 1|2|3]
//     [--db CONNINFO] (--pdf FILE and/or --xlsx FILE)
// Exit: 0 done; 1 failure; 2 bad arguments; 3 no data. Messages are in the
// language of --language (1 Portuguese, the default; 2 Spanish; 3 English).
#include "HandOff.h"
#include "ModuleLoader.h"
#include "ReportArguments.h"

#include "db/Database.h"
#include "db/Handles.h"
#include "db/Query.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

namespace {

using korva::report_cli::ReportArguments;

void say(const QString &text)
{
    std::fprintf(stderr, "korva-report: %s\n", text.toUtf8().constData());
}

// The database's message routine on the handle; empty when it cannot answer
// or only repeats the raw text.
QString databaseMessage(korva::db::Handle handle, const QString &raw)
{
    if (!handle || !korva::db::isHandleOpen(handle))
        return {};
    try {
        korva::db::Database base;
        base.setDatabaseName(QStringLiteral("Report_Base"));
        base.attachHandle(handle);
        korva::db::Query q;
        q.setDatabaseName(QStringLiteral("Report_Base"));
        q.setSqlText(QStringLiteral("select korva.pkg_erro.mensagem_erro(:1) mensagem from dual"));
        q.paramByName(QStringLiteral("1")).setAsString(raw);
        q.open();
        const QString answer = q.fieldByName(QStringLiteral("mensagem")).asString().trimmed();
        q.close();
        base.detachHandle();
        return answer.contains(raw.trimmed()) ? QString() : answer;
    } catch (...) {
        return {};
    }
}

// A failure of korva-report's own work on the connection (open, hand-off),
// in the language; the server's and the driver's texts stay out.
QString ownDatabaseFailure(const std::exception &e, korva::db::Handle handle, int language)
{
    using korva::report_cli::ReportText;
    const QString raw = QString::fromUtf8(e.what());
    if (raw.startsWith(QLatin1String("The connection to the database server was lost"))
        || raw.startsWith(QLatin1String("The database connection is closed")))
        return korva::report_cli::reportText(ReportText::LostConnection, language);
    if (korva::ui::isRuntimeMessage(raw))
        return korva::ui::userMessage(raw, language);
    const QString known = databaseMessage(handle, raw);
    if (!known.isEmpty())
        return known;
    return korva::report_cli::reportText(ReportText::DatabaseFailed, language);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // never needs a display
    QApplication app(argc, argv);
    // The bytes as received: a file name is written under exactly these.
    QList<QByteArray> args;
    for (int i = 1; i < argc; ++i)
        args << QByteArray(argv[i]);
    const ReportArguments a = korva::report_cli::parseReportArguments(args);
    if (a.outcome == ReportArguments::Help) {
        std::fputs(korva::report_cli::reportUsage(a.language).toUtf8().constData(), stdout);
        return 0;
    }
    if (a.outcome == ReportArguments::Bad) {
        say(a.message);
        std::fputs(korva::report_cli::reportUsage(a.language).toUtf8().constData(), stderr);
        return 2;
    }

    QStringList params;
    if (a.hasDb)
        params << QStringLiteral("SERVER NAME=") + a.db;

    korva::db::Handle handle = 0;
    korva::host::ModuleLoader module;
    int rc = 1;
    try {
        try {
            handle = korva::db::openHandle(QStringLiteral("POSTGRES"), params);
            korva::host::writeHandOff(
                handle, { { QStringLiteral("LANGUAGE"), QString::number(a.language) } });
        } catch (const std::exception &e) {
            throw std::runtime_error(ownDatabaseFailure(e, handle, a.language).toStdString());
        }
        try {
            module.load(a.module);
        } catch (const korva::host::ModuleLoadError &e) {
            throw std::runtime_error(
                korva::report_cli::reportText(korva::report_cli::ReportText::CannotLoadModule,
                                              a.language)
                    .arg(QString::fromUtf8(e.what()))
                    .toStdString());
        }
        module.dbSync(handle);
        korva::host::ModuleLoader::BatchRequest request;
        request.company = a.company;
        request.from = QString::fromLatin1(a.from);
        request.to = QString::fromLatin1(a.to);
        request.kind = QString::fromLatin1(a.kind);
        request.reception = a.reception;
        request.pdfFile = QString::fromUtf8(a.pdfFile);
        request.xlsxFile = QString::fromUtf8(a.xlsxFile);
        QString message;
        rc = module.batch(request, message);
        if (rc != 0)
            say(message);
    } catch (const std::exception &e) {
        // The module's texts are in the language already; the runtime's own
        // (a connection that cannot be opened) are translated here.
        say(korva::ui::userMessage(QString::fromUtf8(e.what()), a.language));
        rc = 1;
    }
    // The module is released on every path, a failed DBSync included.
    try {
        module.unload();
    } catch (const std::exception &e) {
        say(korva::ui::userMessage(QString::fromUtf8(e.what()), a.language));
        rc = 1;
    }
    if (handle)
        korva::db::closeHandle(handle);
    return rc;
}
