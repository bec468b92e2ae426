// Cost of a call with a 100-element argument: our envelope writer and reader
// alone, and a whole round trip to the spyne server on 127.0.0.1, where the
// process CPU time is ours (the server runs in its own process; its CPU time
// per call is reported beside as server_cpu_us).

#include "services/Services.h"
#include "soap/Envelope.h"
#include "soap/SoapClient.h"
#include "soap/SoapJson.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace korva::soap;

namespace {

// The JSON route gives the values 1000, 2000, ... 100000. Their sum, 1000 * 5050 = 5,050,000, is
// the Objeto value that the round trip compares with.
CallArguments hundredInts(const OperationBinding &b)
{
    QJsonArray ints;
    for (int i = 1; i <= 100; ++i)
        ints.append(i * 1000);
    return argumentsFromJson(b, QJsonObject { { QStringLiteral("ProtocoloCargas"), ints } });
}

// An answer of ISMP.BuscaListaSMP with `n` structures.
QByteArray smpAnswer(int n)
{
    // Only NumeroSMP differs between structures, running from 0 to n - 1. The items use the prefix
    // a, which is declared on BuscaListaSMPResult in the wrapper below, so they are valid XML only
    // inside it.
    QByteArray items;
    for (int i = 0; i < n; ++i)
        items += "<a:SMPResumidaModeloIntegracao><a:CNPJTransportadora>12345678000190"
                 "</a:CNPJTransportadora><a:DataInicioViagem>2026-12-15T08:30:00"
                 "</a:DataInicioViagem><a:Frota>F1</a:Frota><a:NumeroSMP>"
            + QByteArray::number(i)
            + "</a:NumeroSMP><a:Placa>ABC1D23</a:Placa><a:Status>Ativa</a:Status>"
              "</a:SMPResumidaModeloIntegracao>";
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<BuscaListaSMPResponse xmlns=\"http://tempuri.org/\"><BuscaListaSMPResult "
           "xmlns:b=\"http://schemas.datacontract.org/2004/07/ApisulLog.Modelo.Retorno\" "
           "xmlns:a=\"http://schemas.datacontract.org/2004/07/ApisulLog.Integracao.Modelo\">"
           "<b:TransacaoOk>true</b:TransacaoOk><ListaResumidaSMPs xmlns=\"http://schemas."
           "datacontract.org/2004/07/ApisulLog.Integracao.Modelo.Retorno\">"
        + items
        + "</ListaResumidaSMPs></BuscaListaSMPResult></BuscaListaSMPResponse>"
          "</s:Body></s:Envelope>";
}

// The binding and the arguments are built before the loop, so the figure is the writing of the
// envelope alone.
void BM_WriteRequest_100Ints(benchmark::State &state)
{
    const OperationBinding b = describeOperation("ICargas", "AgruparCargas");
    const CallArguments args = hundredInts(b);
    for (auto _ : state)
        benchmark::DoNotOptimize(writeRequest(b, args));
}
BENCHMARK(BM_WriteRequest_100Ints);

// The size check makes sure that the time measured belongs to a full read of all 100 structures;
// its small cost is part of the figure.
void BM_ReadResponse_100Objects(benchmark::State &state)
{
    const OperationBinding b = describeOperation("ISMP", "BuscaListaSMP");
    const QByteArray answer = smpAnswer(100);
    for (auto _ : state) {
        const CallResult r = readResponse(b, answer, QStringLiteral("bench"));
        if (std::get<RemotablePtr>(r.result)->objects(u"ListaResumidaSMPs").size() != 100)
            state.SkipWithError("wrong item count");
    }
}
BENCHMARK(BM_ReadResponse_100Objects);

// Answers at the size limit (32 MB): read to the end, or refused, in bounded
// time. The largest readable one (69,000 structures, just under the element
// limit), one with the most attributes the caps let through (2,000,000, 64 on
// each element), and one refused at its first crowded element.
void BM_ReadResponse_32MB(benchmark::State &state)
{
    const OperationBinding b = describeOperation("ISMP", "BuscaListaSMP");
    QByteArray answer;
    const QByteArray pad(160, 'x');
    const int kind = int(state.range(0));
    if (kind == 0) {
        answer = smpAnswer(69000);
        // Pads each structure to about 447 bytes, so 69,000 of them make some 30.8 million bytes.
        // That stays under the cut at 33,554,432 below, and the answer keeps its closing tags.
        answer.replace("<a:Frota>F1</a:Frota>", "<a:Frota>F1" + pad + "</a:Frota>");
    } else {
        QByteArray attrs;
        // Kind 1 puts 63 attributes on the Frota element of each of 6000 structures, 378,000 in
        // all. Kind 2 puts 100,000 on a single element. The index in the name keeps the attributes
        // distinct, since XML does not allow a repeated one.
        for (int i = 0; i < (kind == 1 ? 63 : 100000); ++i)
            attrs += " a" + QByteArray::number(i) + "='1234567890123'";
        answer = smpAnswer(kind == 1 ? 6000 : 1);
        // The pattern matches opening tags only: a closing tag has a slash after the angle bracket
        // and stays as it is.
        answer.replace("<a:Frota>", "<a:Frota" + attrs + ">");
    }
    if (answer.size() > 32 * 1024 * 1024)
        answer.truncate(32 * 1024 * 1024);
    state.counters["bytes"] = double(answer.size());
    for (auto _ : state) {
        // The try block is inside the loop, so a refused answer ends just its own iteration and
        // the next one is still timed.
        try {
            const CallResult r = readResponse(b, answer, QStringLiteral("bench"));
            benchmark::DoNotOptimize(r);
        } catch (const SoapError &) {
            // refused: the time is what counts
        }
    }
}
// The argument is the kind tested above. The iteration count is fixed at two, so the library does
// not repeat these large reads until it reaches its usual minimum time.
BENCHMARK(BM_ReadResponse_32MB)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Everything our code does for one call apart from the HTTP exchange.
void BM_OwnCode_100Ints(benchmark::State &state)
{
    const QByteArray answer
        = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
          "<AgruparCargasResponse xmlns=\"http://tempuri.org/\"><AgruparCargasResult "
          "xmlns:a=\"http://schemas.datacontract.org/2004/07/RUV.WebService\">"
          "<a:CodigoMensagem>100</a:CodigoMensagem><a:DataRetorno>15/12/2026</a:DataRetorno>"
          "<a:Mensagem>1000,2000,3000,4000,5000</a:Mensagem><a:Objeto>5050000</a:Objeto>"
          "<a:Status>true</a:Status></AgruparCargasResult></AgruparCargasResponse></s:Body>"
          "</s:Envelope>";
    for (auto _ : state) {
        // Binding and arguments are rebuilt on each pass, unlike in the two benchmarks that time
        // the writer and the reader alone, because a real call pays for them too.
        const OperationBinding b = describeOperation("ICargas", "AgruparCargas");
        benchmark::DoNotOptimize(writeRequest(b, hundredInts(b)));
        const CallResult r = readResponse(b, answer, QStringLiteral("bench"));
        if (std::get<RemotablePtr>(r.result)->integer(u"Objeto") != 5050000)
            state.SkipWithError("wrong result");
    }
}
BENCHMARK(BM_OwnCode_100Ints);

// Gives the share of BM_OwnCode_100Ints that goes into building the binding.
void BM_DescribeOperation(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(describeOperation("ICargas", "AgruparCargas"));
}
BENCHMARK(BM_DescribeOperation);

// CPU time (user + system) of another process, in microseconds.
double processCpuUs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // A process that has ended and been reaped has no stat file, and the result is then 0. Callers
    // must read the figure while the process lives.
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The second field is the program name in parentheses and may itself hold spaces or
    // parentheses, so splitting starts after the last closing one. Index 0 is then field 3, the
    // state, which puts utime (field 14) at index 11 and stime (field 15) at index 12.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    // At 100 ticks per second one tick is 10,000 microseconds, so the figure means something only
    // as a difference over many calls.
    return ticks * 1e6 / double(sysconf(_SC_CLK_TCK));
}

// Owns the server process for the length of one benchmark function.
struct Spyne
{
    QProcess process;
    int port = 0;

    bool start()
    {
        process.start(QStringLiteral("/usr/bin/python3"),
                      { QStringLiteral(KORVA_SOURCE_DIR "/tests/soap/interop/spyne_server.py"),
                        QStringLiteral("0") });
        if (!process.waitForStarted() || !process.waitForReadyRead(30000))
            return false;
        // The number is read from the sixth character of the server's first line. Text that is not
        // a number gives 0, which start() reports as a failure.
        port = process.readLine().trimmed().mid(5).toInt();
        return port > 0;
    }
    ~Spyne()
    {
        // Waiting after the kill lets the process end before QProcess is destroyed. This also runs
        // when start() has failed halfway.
        process.kill();
        process.waitForFinished();
    }
};

// The library may call this function several times while it settles the iteration count, and each
// call starts a server of its own.
void BM_RoundTrip_Spyne_100Ints(benchmark::State &state)
{
    Spyne server;
    if (!server.start()) {
        state.SkipWithError("spyne server did not start");
        return;
    }
    const OperationBinding b = describeOperation("ICargas", "AgruparCargas");
    const CallArguments args = hundredInts(b);
    SoapClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/cargas").arg(server.port)));
    // This call comes before both CPU readings, so its cost is in neither our figures nor the
    // server's.
    client.call(b, args); // connection and first-call set-up
    const double serverBefore = processCpuUs(server.process.processId());
    rusage before {};
    // RUSAGE_SELF covers all threads of this process but not its children, which keeps the
    // server's time out.
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        const CallResult r = client.call(b, args);
        if (std::get<RemotablePtr>(r.result)->integer(u"Objeto") != 5050000)
            state.SkipWithError("wrong result");
    }
    // Must be read before the function returns, because the destructor of Spyne ends the process.
    const double serverCpu = processCpuUs(server.process.processId()) - serverBefore;
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    const auto us = [](const timeval &t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
    // Our process split into user and kernel time (sockets, thread wake-ups).
    state.counters["user_us"] = benchmark::Counter((us(after.ru_utime) - us(before.ru_utime))
                                                   / double(state.iterations()));
    state.counters["sys_us"] = benchmark::Counter((us(after.ru_stime) - us(before.ru_stime))
                                                  / double(state.iterations()));
    // For example, 30 ticks of 10,000 microseconds over 1000 calls give 300 per call.
    state.counters["server_cpu_us"] = benchmark::Counter(serverCpu / double(state.iterations()));
}
// The CPU column counts the whole process rather than the main thread alone, and the iteration
// count is settled by elapsed time, which includes waiting for the server.
BENCHMARK(BM_RoundTrip_Spyne_100Ints)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Registration happens once, outside the timed loops.
    korva_register_services();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
