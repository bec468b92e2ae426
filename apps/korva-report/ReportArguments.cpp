/*
 * Turns the command line of the report tool into a ReportArguments whose outcome is run, help or
 * bad, and supplies the tool's texts in three languages. parseReportArguments settles the language
 * first, then collects option and value pairs, and leaves the judgement of most values to
 * checkBatchArguments, the batch's own check. Refusals pass through bad, which puts the reason in
 * the result instead of throwing. The text tables are constant and share one column order, which
 * column derives from the language number.
 */
#include "ReportArguments.h"

#include "datamodule/BatchArguments.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace korva::report_cli {

namespace {

// The numeric value is the row in kOwnTexts, so both must keep the same order.
enum class Own { UnknownReport, UnknownOption, NeedsValue, Company, Language };

// Portuguese, Spanish, English.
const char *const kOwnTexts[][3] = {
    { "o único relatório é \"received-products\"", "el único informe es \"received-products\"",
      "the only report is \"received-products\"" },
    { "opção desconhecida %1", "opción desconocida %1", "unknown option %1" },
    { "%1 precisa de um valor", "%1 necesita un valor", "%1 needs a value" },
    { "--company precisa do código de uma empresa", "--company necesita el código de una empresa",
      "--company needs a company code" },
    { "--language é 1, 2 ou 3", "--language es 1, 2 o 3", "--language is 1, 2 or 3" },
};

// Rows follow the numeric values of ReportText, and columns run Portuguese, Spanish, English. A
// new value needs its row at the same position.
const char *const kReportTexts[][3] = {
    { "O módulo de relatórios não pôde ser carregado: %1",
      "No se pudo cargar el módulo de informes: %1", "The report module could not be loaded: %1" },
    { "A conexão com o banco de dados foi perdida. Execute o relatório de novo.",
      "Se perdió la conexión con la base de datos. Ejecute el informe de nuevo.",
      "The connection to the database was lost. Run the report again." },
    { "O banco de dados não pôde concluir a operação. Se o problema continuar, informe o "
      "suporte do sistema.",
      "La base de datos no pudo concluir la operación. Si el problema continúa, avise al "
      "soporte del sistema.",
      "The database could not complete the operation. If the problem persists, tell the "
      "system's support." },
};

const char *const kUsage[3] = {
    "uso: korva-report received-products --company N --from DD/MM/AAAA --to DD/MM/AAAA\n"
    "           [--kind E|X|R|N|C|A|I|M|D|T] [--reception N] [--language 1|2|3]\n"
    "           [--db CONEXAO] [--module ARQUIVO] (--pdf ARQUIVO e/ou --xlsx ARQUIVO)\n"
    "Grava o relatório de produtos recepcionados sem janela.\n"
    "Saída: 0 concluído, 1 falha, 2 argumentos inválidos, 3 sem dados.\n",
    "uso: korva-report received-products --company N --from DD/MM/AAAA --to DD/MM/AAAA\n"
    "           [--kind E|X|R|N|C|A|I|M|D|T] [--reception N] [--language 1|2|3]\n"
    "           [--db CONEXION] [--module ARCHIVO] (--pdf ARCHIVO y/o --xlsx ARCHIVO)\n"
    "Genera el informe de productos recibidos sin ventana.\n"
    "Salida: 0 concluido, 1 fallo, 2 argumentos no válidos, 3 sin datos.\n",
    "usage: korva-report received-products --company N --from DD/MM/YYYY --to DD/MM/YYYY\n"
    "           [--kind E|X|R|N|C|A|I|M|D|T] [--reception N] [--language 1|2|3]\n"
    "           [--db CONNINFO] [--module FILE] (--pdf FILE and/or --xlsx FILE)\n"
    "Writes the received-products report without a window.\n"
    "Exit status: 0 done, 1 failure, 2 bad arguments, 3 no data.\n",
};

int column(int language)
{
    // Languages 1 to 3 become columns 0 to 2. Any other number falls back to Portuguese, so the
    // tables are never read out of range.
    return language >= 1 && language <= 3 ? language - 1 : 0;
}

QString own(Own text, int language)
{
    return QString::fromUtf8(kOwnTexts[int(text)][column(language)]);
}

// An option name as text for a message (bytes that are not UTF-8 shown as
// replacement characters, at most 40 characters).
QString shown(const QByteArray &arg)
{
    QString s = QString::fromUtf8(arg);
    // A name of 41 characters becomes its first 39 plus an ellipsis, 40 in all; one of exactly 40
    // stays whole.
    return s.size() > 40 ? s.left(39) + QChar(0x2026) : s;
}

// 1, 2 or 3; 0 for anything else.
int languageNumber(const QByteArray &value)
{
    // The whole value must match, so "01" or "1 " gives 0.
    if (value == "1" || value == "2" || value == "3")
        return value.at(0) - '0';
    return 0;
}

// A reception number: decimal digits only (at most 16). Anything else
// becomes NaN, which the batch rule refuses with its own message.
double receptionNumber(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > 16)
        return std::numeric_limits<double>::quiet_NaN();
    double n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::numeric_limits<double>::quiet_NaN();
        // For "12" n goes from 0 to 1 and then to 12. A sign or a decimal point has already led to
        // NaN, as an empty value has.
        n = n * 10 + (c - '0');
    }
    return n;
}

ReportArguments bad(ReportArguments a, const QString &why)
{
    // Works on a copy, so the language and whatever was already parsed stay in the result beside
    // the message.
    a.outcome = ReportArguments::Bad;
    a.message = why;
    return a;
}

} // namespace

ReportArguments parseReportArguments(const QList<QByteArray> &args)
{
    ReportArguments a;
    // The language first: every message below is in it.
    int wanted = 0;
    bool languageGiven = false;
    // The last --language wins. One at the very end has no value and is not seen here; the pair
    // loop below refuses it, in Portuguese unless an earlier one set the language.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--language") {
            languageGiven = true;
            wanted = languageNumber(args[i + 1]);
        }
    }
    a.language = wanted ? wanted : 1;
    // Help wins over every other error: "--language 9 --help" gives the English text, not a
    // complaint about the 9.
    if (args.contains("--help") || args.contains("-h")) {
        // The reference text (and the manual page made from it) is English
        // unless a language is asked for.
        a.language = wanted ? wanted : 3;
        a.outcome = ReportArguments::Help;
        return a;
    }
    // languageGiven tells a wrong number from an absent option, since wanted is 0 in both cases.
    if (languageGiven && !wanted)
        return bad(a, own(Own::Language, a.language));
    // The report name must come first; an empty command line is refused in the same way.
    if (args.isEmpty() || args.first() != "received-products")
        return bad(a, own(Own::UnknownReport, a.language));

    static const QList<QByteArray> known
        = { "--company",  "--from", "--to",  "--kind", "--reception",
            "--language", "--db",   "--pdf", "--xlsx", "--module" };
    QHash<QByteArray, QByteArray> opt;
    // Each turn takes an option and the argument after it, whatever that looks like, so a value
    // may begin with dashes. A repeated option replaces its earlier value.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (!known.contains(args[i]))
            return bad(a, own(Own::UnknownOption, a.language).arg(shown(args[i])));
        if (i + 1 >= args.size())
            return bad(a, own(Own::NeedsValue, a.language).arg(shown(args[i])));
        opt.insert(args[i], args[i + 1]);
        ++i;
    }

    bool ok = false;
    // A missing option reads as an empty value, so this one test covers absent, non-numeric and
    // too large codes.
    a.company = opt.value("--company").toInt(&ok);
    if (!ok)
        return bad(a, own(Own::Company, a.language));

    // The batch's own rule for everything it receives.
    const auto given = [&opt](const char *name) -> const QByteArray * {
        const auto it = opt.constFind(QByteArray(name));
        return it == opt.constEnd() ? nullptr : &it.value();
    };
    const auto text = [](const QByteArray *v) { return v ? v->constData() : nullptr; };
    const QByteArray *from = given("--from");
    const QByteArray *to = given("--to");
    const QByteArray *kind = given("--kind");
    const QByteArray *reception = given("--reception");
    const QByteArray *pdf = given("--pdf");
    const QByteArray *xlsx = given("--xlsx");
    korva::module::BatchArgumentsInput in;
    in.company = a.company;
    in.from = text(from);
    in.to = text(to);
    in.kind = text(kind);
    // An absent reception is 0, while a malformed one is NaN.
    in.reception = reception ? receptionNumber(*reception) : 0;
    in.pdfFile = text(pdf);
    in.xlsxFile = text(xlsx);
    korva::module::BatchArguments checked;
    const QString why = korva::module::checkBatchArguments(in, a.language, checked);
    // An empty text means the arguments were accepted.
    if (!why.isEmpty())
        return bad(a, why);

    a.from = from ? *from : QByteArray();
    a.to = to ? *to : QByteArray();
    // The check above saw a null for an absent kind; the default T is filled in only here.
    a.kind = kind ? *kind : QByteArray("T");
    a.reception = checked.reception;
    a.pdfFile = pdf ? *pdf : QByteArray();
    a.xlsxFile = xlsx ? *xlsx : QByteArray();
    // Tells an empty --db from none at all, since db is empty either way.
    a.hasDb = opt.contains("--db");
    a.db = QString::fromUtf8(opt.value("--db"));
    a.module = QString::fromUtf8(opt.value("--module"));
    a.outcome = ReportArguments::Run;
    return a;
}

QString reportUsage(int language)
{
    return QString::fromUtf8(kUsage[column(language)]);
}

QString reportText(ReportText text, int language)
{
    // The first text still contains %1, which is left for the caller to fill.
    return QString::fromUtf8(kReportTexts[int(text)][column(language)]);
}

} // namespace korva::report_cli
