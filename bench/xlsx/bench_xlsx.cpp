// 12 columns (integers, numbers, texts, dates, a date-time) read from a real
// PostgreSQL query and written to XLSX, by the query writer and by plain
// libxlsxwriter calls over the same result giving the same sheet (bold header
// kept in view with a filter, column widths). Counters: peak_rss_mb is the
// process's peak, writer_rss_mb what the write added on top of the open query.
#include "PgTest.h"
#include "db/DateTime.h"
#include "sheet/QueryExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>
#include <string>
#include <xlsxwriter.h>

using namespace korva;

namespace {

// Must equal the number of columns in the select of Fixture: the raw writer loops up to it and the
// cells counter multiplies by it.
constexpr int kColumns = 12;

// Returns the number after the key and its colon: "VmRSS:   20480 kB" gives 20480, as stol skips
// the blanks and stops at the unit. A key that is not found gives 0.
long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k(key);
    while (std::getline(in, line)) {
        if (line.rfind(k, 0) == 0)
            return std::stol(line.substr(k.size() + 1));
    }
    return 0;
}

// Sets the peak RSS back to the current RSS, so the next peak is the write's.
void resetPeak()
{
    // The temporary stream is flushed and closed at the end of this statement, so the reset has
    // been written before the caller reads its base.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Members are destroyed in reverse order: first the directory with the written file, then the
// query, and last the database it was opened on.
struct Fixture
{
    test::AttachedDatabase adb;
    std::unique_ptr<db::Query> query;
    QTemporaryDir dir;

    explicit Fixture(int rows)
    {
        // i1 runs from 1 without gaps, so the condition gives exactly the requested number of
        // rows. The ordering gives both writers the same sequence.
        query = std::make_unique<db::Query>();
        query->setDatabaseName(QStringLiteral("Data_Base"));
        query->setSqlText(
            QStringLiteral(
                "select i1, i2, i3, n1, n2, n3, t1, t2, t3, d1, d2, ts from bench_xlsx.linhas "
                "where i1 <= %1 order by i1")
                .arg(rows));
        query->open();
    }
    QString path() const { return dir.filePath(QStringLiteral("bench.xlsx")); }
};

void setUpTable()
{
    // Every fifth row has a null t3, so both writers also meet empty cells; row 4 holds 'Família
    // 4' and row 5 nothing. Dropping the schema first clears what an interrupted run left behind.
    test::psql(QStringLiteral(
        "drop schema if exists bench_xlsx cascade; create schema bench_xlsx;"
        "create table bench_xlsx.linhas as select"
        " g as i1, (g % 1000)::int as i2, (g * 7 % 100000)::int as i3,"
        " (g * 1.25)::numeric(14,2) as n1, (g / 3.0)::float8 as n2, (g % 97 * 0.5)::numeric as n3,"
        " 'Produto ' || g as t1, md5(g::text) as t2, case when g % 5 = 0 then null else 'Família ' "
        "|| (g % 40) end as t3,"
        " date '2020-01-01' + (g % 2000) as d1, date '2024-06-30' - (g % 365) as d2,"
        " timestamp '2025-01-01 08:00' + g * interval '37 seconds' as ts"
        " from generate_series(1, 100000) g"));
}

void report(benchmark::State &state, long baseKb)
{
    // Call this right after the loop, while the peak is still the write's. With a peak of 120,000
    // kB and a base of 99,520, the writer's share is 20,480 kB, or 20 MB.
    state.counters["peak_rss_mb"] = double(statusKb("VmHWM")) / 1024;
    state.counters["writer_rss_mb"] = double(statusKb("VmHWM") - baseKb) / 1024;
    state.counters["cells"] = benchmark::Counter(
        double(state.range(0)) * kColumns * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_QueryWriter(benchmark::State &state)
{
    // The query is opened here, outside the timed loop, and its rows are already part of the base
    // read below.
    Fixture f(int(state.range(0)));
    resetPeak();
    const long base = statusKb("VmRSS");
    for (auto _ : state)
        sheet::writeQueryTyped(*f.query, f.path());
    report(state, base);
}

// The same cells with libxlsxwriter called directly over the query's result.
void BM_RawLibxlsxwriter(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    resetPeak();
    const long base = statusKb("VmRSS");
    // The result belongs to the query in f, which stays open for the whole loop.
    const db::ResultSet *rs = f.query->result();
    const QByteArray file = QFile::encodeName(f.path());
    for (auto _ : state) {
        lxw_workbook_options options {};
        // In this mode a row is flushed once a later one is started, so cells must be written in
        // row order: the header first, then the data from top to bottom.
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
        lxw_format *date = workbook_add_format(wb);
        format_set_num_format(date, "dd/mm/yyyy");
        lxw_format *dateTime = workbook_add_format(wb);
        format_set_num_format(dateTime, "dd/mm/yyyy hh:mm:ss");
        lxw_format *bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Relatório");
        for (int c = 0; c < kColumns; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), rs->columnName(c).toUtf8().constData(),
                                   bold);
        const int rows = rs->rowCount();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                switch (rs->columnType(c)) {
                case db::FieldType::Integer:
                case db::FieldType::Float:
                    // There is no null test here, because the number columns made by setUpTable
                    // hold no nulls. Sheet row 0 is the header, so result row r goes to r + 1.
                    worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), rs->toDouble(r, c),
                                           nullptr);
                    break;
                case db::FieldType::Date:
                case db::FieldType::DateTime:
                    if (!rs->isNull(r, c)) {
                        const double v = rs->toDouble(r, c);
                        // The fraction of the serial number is the time of day: 46000 takes the
                        // date format and 46000.5, noon, the one with hours. A date-time exactly
                        // at midnight therefore shows as a date.
                        worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), v,
                                               v == double(qint64(v)) ? date : dateTime);
                    }
                    break;
                default:
                    if (!rs->isNull(r, c))
                        worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c),
                                               rs->text(r, c).toUtf8().constData(), nullptr);
                    break;
                }
            }
        }
        for (int c = 0; c < kColumns; ++c)
            worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 12, nullptr);
        worksheet_freeze_panes(ws, 1, 0);
        // With the header in row 0, the last data row has index rows, not rows - 1.
        worksheet_autofilter(ws, 0, 0, lxw_row_t(rows), kColumns - 1);
        // Closing assembles the file and frees the workbook with its formats and sheet, so each
        // iteration starts with a new one.
        if (workbook_close(wb) != LXW_NO_ERROR)
            state.SkipWithError("workbook_close failed");
    }
    report(state, base);
}

} // namespace

// The argument is the row count. Keep it within the 100,000 rows of the table, since the cells
// counter uses the argument and not the rows read.
BENCHMARK(BM_QueryWriter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawLibxlsxwriter)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The table must exist before a Fixture opens its query; it is made once and shared by all
    // runs.
    setUpTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    test::psql(QStringLiteral("drop schema if exists bench_xlsx cascade"));
    return 0;
}
