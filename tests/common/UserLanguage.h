#pragma once

// Checks on a text a user reads: no English words where the user reads
// Portuguese or Spanish, and no names of the program's insides.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace korva::test {

// English words found in text (whole words, any letter case).
inline QStringList englishWords(const QString &text)
{
    static const QRegularExpression words(
        QStringLiteral("\\b(the|cannot|can|file|is|not|connection|failed|error|page|of|was|lost|"
                       "database|server|closed|unexpectedly|permission|denied|does|exist|"
                       "written|relation|table|function|unknown|invalid|driver|statement|"
                       "timeout|terminating|canceling|could|be)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QStringList found;
    for (auto it = words.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

// Names of the program's insides found in text.
inline QStringList internalNames(const QString &text)
{
    static const QRegularExpression names(QStringLiteral(
        "QOCI|libpq|korva::|DbError|ReportError|SheetError|Data_Base|\\bTF_|Q_Relatorio|"
        "ppReport|SQLSTATE|ORA-[0-9]"));
    QStringList found;
    for (auto it = names.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    return found;
}

// Empty when text suits a user of the language (1 Portuguese, 2 Spanish,
// 3 English); else what is wrong with it.
inline QString languageFaults(const QString &text, int language)
{
    QStringList faults = internalNames(text);
    if (language != 3)
        faults += englishWords(text);
    if (text.trimmed().isEmpty())
        faults << QStringLiteral("(empty)");
    return faults.join(QLatin1Char(' '));
}

} // namespace korva::test
