#pragma once

#include <QDate>
#include <QString>

// The received-products report without a window: the same form, query,
// report definition and print events as the window, driven from code.
struct BatchRequest
{
    int company = 0;
    QDate from;
    QDate to;
    QString kind = QStringLiteral("T"); // value of a kind item: E X R N C A I M D T
    double reception = 0;
    QString pdfFile;
    QString xlsxFile;
};

enum BatchResult { BatchOk = 0, BatchFailed = 1, BatchUsage = 2, BatchNoData = 3 };

// Runs the report into the requested files. message receives the form's own
// message (a refusal) or the error's text.
BatchResult RunReceivedProductsBatch(const BatchRequest &request, QString &message);
