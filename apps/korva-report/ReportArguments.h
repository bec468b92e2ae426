#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// korva-report's command line, read apart from the program so that tests and
// the fuzz target call it as it is.
namespace korva::report_cli {

struct ReportArguments
{
    enum Outcome { Run, Help, Bad };
    Outcome outcome = Bad;
    int language = 1; // --language: messages and the hand-off
    QString message; // Bad: the reason, in the language

    // Run: what the module's batch export receives, as given.
    int company = 0;
    QByteArray from;
    QByteArray to;
    QByteArray kind = "T";
    double reception = 0;
    QByteArray pdfFile; // empty: none
    QByteArray xlsxFile; // empty: none
    bool hasDb = false;
    QString db; // --db CONNINFO
    QString module; // --module FILE (empty: the default)
};

// Reads the arguments after the program's name, as the bytes the process
// received (a file name keeps its bytes). Bad arguments are refused by the
// same rule as the module's batch export.
ReportArguments parseReportArguments(const QList<QByteArray> &args);

// The usage text in a language (1 Portuguese, 2 Spanish, 3 English).
QString reportUsage(int language);
// korva-report's own texts around a failure.
enum class ReportText { CannotLoadModule, LostConnection, DatabaseFailed };
QString reportText(ReportText text, int language);

} // namespace korva::report_cli
