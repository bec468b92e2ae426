#pragma once

// What the report benchmarks share: CPU and memory figures, rows shaped like
// the received-products query's result, that query over them and the
// product's stored report layout. Needs scripts/pg env.

#include "PgTest.h"

#include "db/Query.h"
#include "ui/FormLoader.h"

#include <QJsonObject>
#include <QString>
#include <ctime>
#include <sys/resource.h>

namespace korva::bench {

// CPU time of the process in milliseconds: the machine may be shared, so
// wall-clock figures are shown next to the CPU they took.
inline double cpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline double peakMb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Table <schema>.recv with rows in families of familyRows (one row in 50 a
// return), made on first use and again when rows or familyRows change.
inline void ensureReceivedRows(const QString &schema, int rows, int familyRows)
{
    const QString shape = QStringLiteral("%1 rows, families of %2").arg(rows).arg(familyRows);
    const QString have = test::psql(
        QStringLiteral("select count(*) from information_schema.tables where table_schema = '%1'"
                       " and table_name = 'recv'")
            .arg(schema));
    if (have == u"1"
        && test::psql(QStringLiteral("select obj_description('%1.recv'::regclass)").arg(schema))
            == shape)
        return;
    test::psql(QStringLiteral(
                   "drop schema if exists %4 cascade; create schema %4;"
                   "create table %4.recv as select"
                   " 'FRIGORIFICO MODELO LTDA' empresa, '01/01/2026 a 31/01/2026' periodo,"
                   " case when g % 50 = 0 then 'Devolução de Produtos' else 'Todos' end tipo,"
                   " lpad((g / %2)::text, 5, '0') || ' - FAMILIA ' || (g / %2) familia,"
                   " (100000 + g)::numeric codigo_produto,"
                   " 'PRODUTO CONGELADO EMBALAGEM ' || g || ' KG' descricao_produto,"
                   " (g % 1000 + 0.5)::numeric quantidade_pc, (g % 40 + 1)::numeric quantidade_cx,"
                   " (g % 997 * 1.237)::numeric peso, (g % 97 * 0.113)::numeric peso_medio,"
                   " 'KORVA_APP'::text usuario"
                   " from generate_series(0, %1 - 1) g;"
                   "comment on table %4.recv is '%3';"
                   "analyze %4.recv;")
                   .arg(rows)
                   .arg(familyRows)
                   .arg(shape, schema));
}

inline void dropReceivedRows(const QString &schema)
{
    test::psql(QStringLiteral("drop schema if exists %1 cascade").arg(schema));
}

// The report query's columns, as the form's query names them, over
// <schema>.recv (on the database Data_Base).
inline void setReceivedQuery(db::Query &query, const QString &schema)
{
    query.setDatabaseName(QStringLiteral("Data_Base"));
    query.setSql({ QStringLiteral("select empresa, periodo \"PERIODO\", tipo \"Tipo Recepção\","),
                   QStringLiteral("       familia, codigo_produto \"CODIGO_PRODUTO\","),
                   QStringLiteral("       descricao_produto \"DESCRICAO_PRODUTO\", quantidade_pc,"),
                   QStringLiteral("       quantidade_cx, peso, peso_medio, usuario \"USUARIO\""),
                   QStringLiteral("  from %1.recv order by familia, codigo_produto").arg(schema) });
}

// ppReport1 as the report form stores it (the product's own definition).
inline QJsonObject storedReceivedReport()
{
    const QJsonObject form
        = ui::FormLoader::readDefinition(QStringLiteral("TF_RRelacaoProdutosRecepcionados"));
    return form.value(QLatin1String("reports"))
        .toObject()
        .value(QLatin1String("ppReport1"))
        .toObject();
}

} // namespace korva::bench
