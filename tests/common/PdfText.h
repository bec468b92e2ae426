#pragma once

#include <QProcess>
#include <QString>

namespace korva::test {

// The text of a PDF file as pdftotext -layout reads it; empty when it
// cannot be read.
inline QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), file, QStringLiteral("-") });
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

} // namespace korva::test
