/*
 * Loads a fixed set of rows into a schema of its own, opens a sorted query over them and supplies
 * a report definition whose bands name that query's columns. The table has to exist before the
 * query is opened, because the select names it directly. Column aliases in the select and the
 * "field" entries in the JSON form one contract, so a rename on one side needs the same on the
 * other. The report comes back with no data attached; a test joins it to the open query itself.
 */
#pragma once

// A small received-products style report over a table of its own on the
// test cluster: three families (one with a single row), pieces, boxes and
// weights, a header reading the row's kind, a footer with the user and
// "page N of M", group totals and grand totals.

#include "PgTest.h"
#include "engine/Report.h"
#include "engine/ReportDocument.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace korva::test {

// The parameter sizes only the third family, so the table holds 4 + bigFamilyRows rows, 44 by
// default. Zero makes generate_series(1, 0) return nothing and leaves two families.
inline void createEngineTable(int bigFamilyRows = 40)
{
    // Dropping first lets a run start over after one that ended before its cleanup. Expected
    // totals follow from these rows: pc adds up to 1330.25 for A FRANGO, 7 for B SUINO and, with
    // 40 rows, 820 for C BOVINO, 2157.25 in all. In the third family tipo alternates and usuario
    // differs on each row, so a printed value tells which row it was read from.
    psql(QStringLiteral(
             "drop schema if exists tst_engine cascade; create schema tst_engine;"
             "create table tst_engine.recv (familia text, codigo numeric, descricao text,"
             " pc numeric, cx numeric, peso numeric, tipo text, usuario text, obs text);"
             "insert into tst_engine.recv values"
             " ('A FRANGO', 10, 'Coxa', 1234.5, 10, 1500.25, 'Todos', 'ANA', null),"
             " ('A FRANGO', 11, 'Asa', 100, 2, 0.5, 'Todos', 'ANA',"
             "  'Peças com avaria na embalagem secundária, conferidas na recepção pelo turno da"
             " noite e separadas para devolução'),"
             " ('A FRANGO', 12, 'Peito', -4.25, 1, 20, 'Todos', 'ANA', null),"
             " ('B SUINO', 20, 'Lombo', 7, 3, 9.999, 'Devolução de Produtos', 'ANA', null);"
             "insert into tst_engine.recv select 'C BOVINO', 100 + g, 'Corte ' || g, g, 1, g * 1.5,"
             " case when g % 2 = 1 then 'Devolução de Produtos' else 'Todos' end, 'U' || g, null"
             " from generate_series(1, %1) g;")
             .arg(bigFamilyRows));
}

// "if exists" lets this run even when the table was not created.
inline void dropEngineTable()
{
    psql(QStringLiteral("drop schema if exists tst_engine cascade"));
}

// The where text goes into the statement as it stands, so it must bring its own "where" keyword.
// On return the query is open and belongs to the caller.
inline void openEngineQuery(db::Query &q, const QString &where = {})
{
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // Sorting by familia keeps each family's rows together, which a group that breaks on a change
    // of value relies on. The quoted alias keeps the space and accents that ppDBText3 asks for.
    q.setSql({ QStringLiteral(
                   "select familia, codigo, descricao, pc, cx, peso, tipo \"Tipo Recepção\","),
               QStringLiteral("       usuario, obs"),
               QStringLiteral("  from tst_engine.recv ") + where,
               QStringLiteral(" order by familia, codigo") });
    q.open();
}

// Paper 100 x 120 mm, margins 5: a body of 110 - 20 (header) - 6 (footer)
// = 84 mm, room for 21 detail rows of 4 mm.
inline const char *engineReportJson()
{
    // The definition writes familia in lower case and USUARIO in upper case, while the select has
    // both in lower case, so binding depends on a field lookup that ignores case. ppDBCalc1 and
    // ppDBCalc2 name a resetGroup and ppDBCalc4 does not, which separates family totals from the
    // grand total. Only codigo 11 has a text in obs, so it is the one row that gives the
    // stretching memo something to print. The sequence )" must not occur inside the JSON, as it
    // would end the literal.
    return R"({
  "name": "ppReport1", "units": "mm", "locale": "pt_BR",
  "paper": { "width": 100, "height": 120 },
  "margins": { "top": 5, "bottom": 5, "left": 5, "right": 5 },
  "documentName": "Relatório",
  "groups": [ { "name": "ppGroup1", "field": "familia" } ],
  "bands": [
    { "name": "ppHeaderBand1", "type": "header", "height": 20,
      "elements": [
        { "name": "ppLabel1", "type": "label", "caption": "Relação Teste", "left": 40, "top": 1,
          "width": 50, "alignment": "right", "font": { "size": 14, "bold": true } },
        { "name": "ppLine4", "type": "line", "left": 0, "top": 8, "width": 90, "weight": 0.75 },
        { "name": "ppDBText3", "type": "dbText", "field": "Tipo Recepção", "left": 20, "top": 10,
          "width": 50, "font": { "size": 8, "italic": true } },
        { "name": "ppLabelRecepcao", "type": "label", "caption": "LabelRecepcao", "left": 20,
          "top": 14, "width": 40, "font": { "size": 8, "italic": true } } ] },
    { "name": "ppDetailBand1", "type": "detail", "height": 4,
      "elements": [
        { "name": "ppDBText5", "type": "dbText", "field": "codigo", "left": 0, "width": 8,
          "alignment": "right", "font": { "size": 7 } },
        { "name": "ppDBText6", "type": "dbText", "field": "descricao", "left": 10, "width": 30,
          "font": { "size": 7 } },
        { "name": "ppDBText7", "type": "dbText", "field": "pc", "displayFormat": "#,0.0;-#,0.0",
          "left": 40, "width": 15, "alignment": "right", "font": { "size": 7 } },
        { "name": "ppDBText8", "type": "dbText", "field": "peso",
          "displayFormat": "#,0.000;-#,0.000", "left": 70, "width": 18, "alignment": "right",
          "font": { "size": 7 } },
        { "name": "ppMemoObs", "type": "memo", "field": "obs", "stretch": true, "left": 10,
          "top": 3.5, "width": 30, "height": 0, "font": { "size": 7 } } ] },
    { "name": "ppFooterBand1", "type": "footer", "height": 6,
      "elements": [
        { "name": "ppLine8", "type": "line", "left": 0, "top": 0, "width": 90 },
        { "name": "ppDBNomeUsuario", "type": "dbText", "field": "USUARIO", "left": 0, "top": 1,
          "width": 20 },
        { "name": "ppSystemVariable1", "type": "systemVariable", "variable": "printDateTime",
          "left": 25, "top": 1, "width": 25 },
        { "name": "ppSystemVariable2", "type": "systemVariable", "variable": "pageSetDesc",
          "left": 60, "top": 1, "width": 30, "alignment": "right" } ] },
    { "name": "ppSummaryBand1", "type": "summary", "height": 6,
      "elements": [
        { "name": "ppLabel14", "type": "label", "caption": "Total Geral :", "left": 10, "top": 1,
          "font": { "size": 7 } },
        { "name": "ppDBCalc4", "type": "dbCalc", "field": "pc", "displayFormat": "#,0.0;-#,0.0",
          "left": 40, "top": 1, "width": 15, "alignment": "right", "font": { "size": 7 } } ] },
    { "name": "ppGroupHeaderBand1", "type": "groupHeader", "group": "ppGroup1", "height": 5,
      "elements": [
        { "name": "ppShape1", "type": "shape", "left": 0, "top": 0, "width": 90, "height": 3.7,
          "brushColor": "#ecebe8" },
        { "name": "ppDBText4", "type": "dbText", "field": "familia", "left": 12, "top": 0,
          "width": 60, "font": { "size": 8, "bold": true } } ] },
    { "name": "ppGroupFooterBand1", "type": "groupFooter", "group": "ppGroup1", "height": 5,
      "elements": [
        { "name": "ppLabel11", "type": "label", "caption": "Total por Família :", "left": 10,
          "top": 1, "font": { "size": 7 } },
        { "name": "ppDBCalc1", "type": "dbCalc", "field": "pc", "resetGroup": "ppGroup1",
          "displayFormat": "#,0.0;-#,0.0", "left": 40, "top": 1, "width": 15,
          "alignment": "right", "font": { "size": 7 } },
        { "name": "ppDBCalc2", "type": "dbCalc", "field": "peso", "resetGroup": "ppGroup1",
          "displayFormat": "#,0.000;-#,0.000", "left": 70, "top": 1, "width": 18,
          "alignment": "right", "font": { "size": 7 } } ] }
  ]
})";
}

inline std::unique_ptr<report::Report> engineReport()
{
    // A syntax error in the JSON is not reported here: QJsonDocument::fromJson would return a null
    // document and fromJson would receive an empty object.
    return report::Report::fromJson(
        QJsonDocument::fromJson(QByteArray(engineReportJson())).object());
}

} // namespace korva::test
