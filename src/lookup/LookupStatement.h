#pragma once

// Statement handling shared by the lookup dialogs: the caller's SELECT is
// wrapped in a few lines with two comment markers, and a search or a sort
// replaces only what lies between (or after) them.

#include <QString>
#include <QStringList>

namespace korva::db {
class Query;
}
namespace korva::ui {
class DBGrid;
class Form;
} // namespace korva::ui

namespace korva::lookup {

inline const QString WhereMarker = QStringLiteral("/* Clausula WHERE */");
inline const QString OrderByMarker = QStringLiteral("/* Clausula ORDER BY */");

// How the search word and the column are compared.
enum class CaseOption { Upper, Lower, Identical };

// The caller's SELECT wrapped for searching and sorting: "SELECT * FROM (",
// the statement, ")", the WHERE marker and the ORDER BY marker.
QStringList wrappedStatement(const QString &sql);

// Line of the last line holding the marker text; 0 when no line holds it.
int markerLine(const QStringList &lines, const QString &marker);

// Text without leading and trailing blanks and control characters.
QString trimBlanks(const QString &text);

// The word as the case option compares it: every letter converted, so that
// the word matches what the database's Upper/Lower make of the column.
QString convertCase(const QString &word, CaseOption option);

// The comparison part of a WHERE line: LIKE with wildcards for "Contendo",
// "Iniciado" and "Finalizado", the operator itself otherwise, followed by
// the value as a quoted literal and one blank. Percent and underscore in the
// value stay wildcards; single quotes are doubled.
QString Predicado(const QString &operador, const QString &valor);

// "WHERE <column expression> <Predicado>" for a column, word and case option.
QString whereLine(const QString &column, const QString &word, CaseOption option,
                  const QString &operador);

// Replaces what lies between the WHERE and the ORDER BY marker by the
// marker and whereLine; the ORDER BY marker and any sort line stay.
QStringList withWhereLine(const QStringList &lines, const QString &whereLine);

// Drops everything from the ORDER BY marker on and adds the marker and
// "ORDER BY <quoted field>".
QStringList withOrderBy(const QStringList &lines, const QString &fieldName);

// Moves to the first row and reads at most two rows: 0, 1 or 2 (two or
// more). The first row stays current. Rows further down are not fetched.
int countUpToTwo(db::Query &query);

// The dialog's query and grid read rows in blocks as the grid scrolls, so a
// lookup over a large table never loads it whole.
void fetchInBlocks(db::Query &query, ui::DBGrid &grid);

// Alt+M, Alt+N and Alt+I choose the case option of the search and leave the
// focus where it is (in the word box), so the user types on.
void keepFocusOnCaseShortcuts(ui::Form &form);

} // namespace korva::lookup
