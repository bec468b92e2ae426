// Batch output of the received-products report, for scheduled runs and
// servers: loads the module as a host does, binds it to a connection and asks
// it for the report without a window.
//
// korva-report received-products --company N --from DD/MM/YYYY --to DD/MM/YYYY
//     [--kind E|X|R|N|C|A|I|M|D|T] [--reception N] [--language 1|2|3]
//     [--db CONNINFO] (--pdf FILE | --xlsx FILE)
// Exit: 0 done; 1 failure; 2 bad arguments; 3 no data.
#include "HandOff.h"
#include "ModuleLoader.h"

#include "db/Handles.h"

#include <QApplication>
#include <QDate>
#include <QStringList>
#include <cstdio>

namespace {

const char *const kUsage
    = "usage: korva-report received-products --company N --from DD/MM/YYYY --to DD/MM/YYYY\n"
      "           [--kind E|X|R|N|C|A|I|M|D|T] [--reception N] [--language 1|2|3]\n"
      "           [--db CONNINFO] [--module FILE] (--pdf FILE | --xlsx FILE)\n"
      "Writes the received-products report without a window.\n"
      "Exit status: 0 done, 1 failure, 2 bad arguments, 3 no data.\n";

int usage(const QString &why)
{
    if (!why.isEmpty())
        std::fprintf(stderr, "korva-report: %s\n", why.toLocal8Bit().constData());
    std::fputs(kUsage, stderr);
    return 2;
}

QDate parseDate(const QString &s)
{
    return QDate::fromString(s, QStringLiteral("dd/MM/yyyy"));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // never needs a display
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.isEmpty() || args.takeFirst() != QStringLiteral("received-products"))
        return usage(QStringLiteral("the only report is \"received-products\""));

    QHash<QString, QString> opt;
    static const QStringList known = { "--company",  "--from", "--to",  "--kind", "--reception",
                                       "--language", "--db",   "--pdf", "--xlsx", "--module" };
    for (int i = 0; i < args.size(); ++i) {
        if (!known.contains(args[i]))
            return usage(QStringLiteral("unknown option %1").arg(args[i]));
        if (i + 1 >= args.size())
            return usage(QStringLiteral("%1 needs a value").arg(args[i]));
        opt.insert(args[i], args[i + 1]);
        ++i;
    }
    bool ok = false;
    const int company = opt.value(QStringLiteral("--company")).toInt(&ok);
    if (!ok)
        return usage(QStringLiteral("--company needs a company code"));
    const QDate from = parseDate(opt.value(QStringLiteral("--from")));
    const QDate to = parseDate(opt.value(QStringLiteral("--to")));
    if (!from.isValid() || !to.isValid())
        return usage(QStringLiteral("--from and --to need dates as DD/MM/YYYY"));
    if (to < from)
        return usage(QStringLiteral("Data Inicial não pode ser maior que Data Final!"));
    const QString kind = opt.value(QStringLiteral("--kind"), QStringLiteral("T"));
    if (kind.size() != 1 || !QStringLiteral("EXRNCAIMDT").contains(kind))
        return usage(QStringLiteral("unknown kind \"%1\"").arg(kind));
    const double reception
        = opt.value(QStringLiteral("--reception"), QStringLiteral("0")).toDouble(&ok);
    if (!ok || reception < 0)
        return usage(QStringLiteral("--reception needs a reception number"));
    const QString language = opt.value(QStringLiteral("--language"), QStringLiteral("1"));
    if (language != QLatin1String("1") && language != QLatin1String("2")
        && language != QLatin1String("3"))
        return usage(QStringLiteral("--language is 1, 2 or 3"));
    const QString pdf = opt.value(QStringLiteral("--pdf"));
    const QString xlsx = opt.value(QStringLiteral("--xlsx"));
    if (pdf.isEmpty() == xlsx.isEmpty())
        return usage(QStringLiteral("give one of --pdf FILE or --xlsx FILE"));

    QStringList params;
    if (opt.contains(QStringLiteral("--db")))
        params << QStringLiteral("SERVER NAME=") + opt.value(QStringLiteral("--db"));

    korva::db::Handle handle = 0;
    korva::host::ModuleLoader module;
    int rc = 1;
    try {
        handle = korva::db::openHandle(QStringLiteral("POSTGRES"), params);
        korva::host::writeHandOff(handle, { { QStringLiteral("LANGUAGE"), language } });
        module.load(opt.value(QStringLiteral("--module")));
        module.dbSync(handle);
        korva::host::ModuleLoader::BatchRequest request;
        request.company = company;
        request.from = opt.value(QStringLiteral("--from"));
        request.to = opt.value(QStringLiteral("--to"));
        request.kind = kind;
        request.reception = reception;
        request.pdfFile = pdf;
        request.xlsxFile = xlsx;
        QString message;
        rc = module.batch(request, message);
        if (rc != 0)
            std::fprintf(stderr, "korva-report: %s\n", message.toLocal8Bit().constData());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korva-report: %s\n", e.what());
        rc = 1;
    }
    // The module is released on every path, a failed DBSync included.
    try {
        module.unload();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korva-report: %s\n", e.what());
        rc = 1;
    }
    if (handle)
        korva::db::closeHandle(handle);
    return rc;
}
