// korva-report's command line and the batch rule behind it on arbitrary
// bytes (arguments separated by zero bytes): never a crash; a run only with
// arguments that the batch rule accepts again (a date of the calendar, start
// not after end, a known kind, a whole reception, an output file whose name
// is valid UTF-8); a refusal always with a reason.

#include "ReportArguments.h"
#include "datamodule/BatchArguments.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void fail(const char *what, const QByteArray &in)
{
    std::fprintf(stderr, "%s\n  in: %s\n", what, in.toPercentEncoding().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> args = in.split('\0');
    using korva::report_cli::ReportArguments;
    const ReportArguments a = korva::report_cli::parseReportArguments(args);
    if (a.language < 1 || a.language > 3)
        fail("language out of range", in);
    switch (a.outcome) {
    case ReportArguments::Bad:
        if (a.message.isEmpty())
            fail("a refusal without a reason", in);
        break;
    case ReportArguments::Help:
        if (korva::report_cli::reportUsage(a.language).isEmpty())
            fail("no usage text", in);
        break;
    case ReportArguments::Run: {
        korva::module::BatchArgumentsInput again;
        again.company = a.company;
        again.from = a.from.constData();
        again.to = a.to.constData();
        again.kind = a.kind.constData();
        again.reception = a.reception;
        again.pdfFile = a.pdfFile.isEmpty() ? nullptr : a.pdfFile.constData();
        again.xlsxFile = a.xlsxFile.isEmpty() ? nullptr : a.xlsxFile.constData();
        korva::module::BatchArguments out;
        if (!korva::module::checkBatchArguments(again, a.language, out).isEmpty())
            fail("a run the batch rule refuses", in);
        if (!out.from.isValid() || !out.to.isValid() || out.to < out.from)
            fail("a run with a bad period", in);
        if (!std::isfinite(out.reception) || out.reception < 0
            || std::floor(out.reception) != out.reception)
            fail("a run with a bad reception", in);
        if (out.pdfFile.isEmpty() && out.xlsxFile.isEmpty())
            fail("a run without an output file", in);
        if ((!a.pdfFile.isEmpty() && out.pdfFile.toUtf8() != a.pdfFile)
            || (!a.xlsxFile.isEmpty() && out.xlsxFile.toUtf8() != a.xlsxFile))
            fail("a file name that does not keep its bytes", in);
        break;
    }
    }

    // The rule on its own, with a reception of any bit pattern (NaN, an
    // infinity, a fraction, a negative zero).
    if (size >= sizeof(double)) {
        double reception;
        std::memcpy(&reception, data, sizeof reception);
        korva::module::BatchArgumentsInput direct;
        direct.from = "01/01/2026";
        direct.to = "31/01/2026";
        direct.reception = reception;
        direct.pdfFile = "out.pdf";
        korva::module::BatchArguments out;
        const bool accepted = korva::module::checkBatchArguments(direct, 1, out).isEmpty();
        if (accepted != korva::module::isReceptionNumber(reception))
            fail("the reception rule differs from isReceptionNumber", in);
        if (accepted && (std::isnan(reception) || reception < 0))
            fail("a NaN or negative reception accepted", in);
    }
    return 0;
}
