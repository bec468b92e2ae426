// The stored report definition reader on arbitrary bytes: JSON that is not an
// object is the caller's to refuse; an object reads into a report or is
// refused with ReportError; a report read writes back to JSON that reads
// into the same report (written again, the same JSON).

#include "engine/Report.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using korva::report::Report;
using korva::report::ReportError;

namespace {

void fail(const char *what, const QByteArray &a, const QByteArray &b)
{
    std::fprintf(stderr, "%s\n  first:  %s\n  second: %s\n", what, a.constData(), b.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    std::unique_ptr<Report> report;
    try {
        report = Report::fromJson(doc.object());
    } catch (const ReportError &) {
        return 0;
    }
    const QJsonObject written = report->toJson();
    std::unique_ptr<Report> again;
    try {
        again = Report::fromJson(written);
    } catch (const ReportError &e) {
        fail("a written definition does not read again",
             QJsonDocument(written).toJson(QJsonDocument::Compact), e.what());
    }
    const QJsonObject rewritten = again->toJson();
    if (rewritten != written)
        fail("a written definition reads into another report",
             QJsonDocument(written).toJson(QJsonDocument::Compact),
             QJsonDocument(rewritten).toJson(QJsonDocument::Compact));
    return 0;
}
