// Reads 100,000 rows x 12 columns (numbers, texts, dates) of a scratch table
// (created at start, dropped at the end) through the
// database layer (Query::open and every field of every row) and through raw
// libpq (PQexecParams and every value converted), on the private PostgreSQL
// cluster of scripts/pg (libpq's environment: scripts/pg env). Prints the best
// of several runs of each and the ratio.
//   bench_fetch [rows] [runs]
#include "db/Database.h"
#include "db/DateTime.h"
#include "db/Handles.h"
#include "db/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <charconv>
#include <cstdio>
#include <libpq-fe.h>

using namespace korva;
using namespace korva::db;

namespace {

// The rows are made once into a table of their own, so that what is timed is
// the transfer and the reading, not the server computing them.
QString tableName()
{
    return QStringLiteral("public.bench_fetch_%1").arg(QCoreApplication::applicationPid());
}

QString createStatement(int rows)
{
    return QStringLiteral(
               "create table %2 as select g::numeric id, g * 1.5 valor, "
               "'Produto '::text operator(pg_catalog.||) g::text nome, "
               "timestamp '2026-01-01' + (g % 365) * interval '1 day' data, (g % 7)::int familia, "
               "((g % 1000) / 7.0)::numeric(14,3) peso, 'Descrição do item número '::text "
               "operator(pg_catalog.||) g::text descricao, (g % 11)::numeric quantidade, "
               "timestamp '2026-02-01 10:30:00' + g * interval '1 second' quando, "
               "md5(g::text) chave, (g % 13)::bigint caixas, 'E'::varchar tipo "
               "from generate_series(1, %1) g")
        .arg(rows)
        .arg(tableName());
}

QString statement(int)
{
    return QStringLiteral("select * from %1").arg(tableName());
}

double sink = 0; // keeps the reads from being optimised away

double throughLayer(int rows, int block)
{
    Query q;
    q.setDatabaseName(QStringLiteral("Bench_Base"));
    q.setSqlText(statement(rows));
    if (block > 0)
        q.setFetchBlockRows(block);
    QElapsedTimer t;
    t.start();
    q.open();
    const int n = q.fieldCount();
    int count = 0;
    for (; !q.eof(); q.next()) {
        for (int c = 0; c < n; ++c) {
            const Field f = q.field(c);
            switch (f.dataType()) {
            case FieldType::String:
                sink += f.asString().size();
                break;
            case FieldType::Date:
            case FieldType::DateTime:
                sink += f.asDayCount();
                break;
            default:
                sink += f.asFloat();
                break;
            }
        }
        ++count;
    }
    const double ms = t.nsecsElapsed() / 1e6;
    if (count != rows)
        qFatal("layer read %d rows instead of %d", count, rows);
    return ms;
}

double rawLibpq(PGconn *conn, int rows)
{
    const QByteArray sql = statement(rows).toUtf8();
    QElapsedTimer t;
    t.start();
    PGresult *res = PQexecParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        qFatal("raw query failed: %s", PQerrorMessage(conn));
    const int n = PQnfields(res);
    std::vector<Oid> types(n);
    for (int c = 0; c < n; ++c)
        types[c] = PQftype(res, c);
    const int count = PQntuples(res);
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < n; ++c) {
            const char *v = PQgetvalue(res, r, c);
            const int len = PQgetlength(res, r, c);
            switch (types[c]) {
            case 25:
            case 1043: // text, varchar
                sink += QString::fromUtf8(v, len).size();
                break;
            case 1114: // timestamp
                sink += toDayCount(parseIsoDateTime(v, len));
                break;
            default: {
                double d = 0;
                std::from_chars(v, v + len, d);
                sink += d;
            }
            }
        }
    }
    PQclear(res);
    const double ms = t.nsecsElapsed() / 1e6;
    if (count != rows)
        qFatal("raw read %d rows instead of %d", count, rows);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? atoi(argv[2]) : 5;

    Database db;
    db.setDatabaseName(QStringLiteral("Bench_Base"));
    const Handle h = openHandle(QStringLiteral("POSTGRES"), {}, QStringLiteral("Default"));
    db.attachHandle(h);
    PGconn *raw = PQconnectdb("");
    if (PQstatus(raw) != CONNECTION_OK)
        qFatal("raw connection failed: %s", PQerrorMessage(raw));
    PQclear(PQexec(raw, createStatement(rows).toUtf8().constData()));

    double best[3] = { 1e18, 1e18, 1e18 };
    for (int i = 0; i < runs; ++i) {
        best[0] = std::min(best[0], rawLibpq(raw, rows));
        best[1] = std::min(best[1], throughLayer(rows, 0));
        best[2] = std::min(best[2], throughLayer(rows, 10000));
    }
    std::printf("rows %d x 12 columns, best of %d runs\n", rows, runs);
    std::printf("raw libpq            %9.1f ms\n", best[0]);
    std::printf("layer (all at open)  %9.1f ms   ratio %.2f\n", best[1], best[1] / best[0]);
    std::printf("layer (10000/block)  %9.1f ms   ratio %.2f\n", best[2], best[2] / best[0]);
    std::printf("(checksum %.0f)\n", sink);
    PQclear(PQexec(raw, ("drop table if exists " + tableName()).toUtf8().constData()));
    PQfinish(raw);
    db.close();
    closeHandle(h);
    return 0;
}
