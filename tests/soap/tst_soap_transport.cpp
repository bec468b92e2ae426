// korva-soap against HTTP peers that misbehave: endless, short and broken
// answers, redirects, a charset named only in the header, answers heavy to
// read, a slow drip, control characters in a result; and the command line's
// own bounds (--timeout, ARGS from a file or standard input).
//
// The servers are tests/soap/transport/hostile_server.py, one per case, on
// free ports of 127.0.0.1.

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the korva-soap program as a child process, against a scripted local server where a case
// needs one, and judges it by exit code, both output streams, elapsed time and peak memory. A
// HostileServer has no ports until start() has read them from the server's first output line; the
// lines after it are the log that hits() searches to prove which requests arrived. korvaSoap()
// waits for the program to end and returns its results as a Run. The test slots take their rows
// from the matching _data slots and start their own server, so no server state passes between
// rows.
class HostileServer
{
public:
    // A failed QVERIFY leaves the slot by a plain return, so this also ends the server after a
    // failed check. Waiting here lets the child finish before m_process is destroyed.
    ~HostileServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Empty on success, else why not.
    QString start(const QStringList &mode)
    {
        const QString python
            = qEnvironmentVariable("KORVA_PYTHON", QStringLiteral("/usr/bin/python3"));
        const QString script
            = QDir(qEnvironmentVariable("KORVA_SOURCE_DIR"))
                  .filePath(QStringLiteral("tests/soap/transport/hostile_server.py"));
        m_process.start(python, QStringList { script } + mode);
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("cannot start %1: %2").arg(python, m_process.errorString());
        // The ports come as one whole line, and waitForReadyRead() may return with just part of
        // it, hence the loop. The 20 seconds apply to each wait, not to the sum. A server that
        // exits early makes the wait fail, and its standard error then becomes the message.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(20000))
                return QStringLiteral("server did not start: %1")
                    .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
        }
        // Three words parted by single spaces: the first is not examined, the second is the main
        // port and the third the other server's.
        const QList<QByteArray> ports = m_process.readLine().trimmed().split(' ');
        if (ports.size() != 3)
            return QStringLiteral("no ports in the server's first line");
        m_port = ports[1].toInt();
        m_otherPort = ports[2].toInt();
        return {};
    }

    // Both values go in through one arg() call, which replaces in a single pass, so percent
    // escapes in the path are not taken for place markers.
    QString url(const QString &path = QStringLiteral("/svc")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(QString::number(m_port), path);
    }

    // "METHOD PATH LENGTH" of every request the given port has read so far.
    QStringList hits(int port)
    {
        // Runs the event loop for a moment so that log lines still in the pipe reach QProcess.
        QTest::qWait(100);
        // Reading empties the process's buffer, so the text is kept here for a later call, perhaps
        // for the other port.
        m_log += QString::fromUtf8(m_process.readAllStandardOutput());
        QStringList found;
        // The closing space keeps port 400 from matching port 4001. For port 4001 the line "hit
        // 4001 POST /svc 310" yields "POST /svc 310".
        const QString prefix = QStringLiteral("hit %1 ").arg(port);
        for (const QString &line : m_log.split(u'\n'))
            if (line.startsWith(prefix))
                found << line.mid(prefix.size());
        return found;
    }

    int port() const { return m_port; }
    int otherPort() const { return m_otherPort; }

private:
    QProcess m_process;
    QString m_log;
    int m_port = 0;
    int m_otherPort = 0;
};

struct Run
{
    // Stays -1 when the program did not start, crashed or ran past the limit, so such a run
    // matches no expected exit code.
    int code = -1;
    QByteArray out;
    QString err;
    qint64 milliseconds = 0;
    qint64 peakKb = 0; // the child's VmHWM, sampled while it runs
};

// Takes the number from a line such as "VmHWM:  5124 kB": cutting six characters and trimming
// leaves "5124 kB", whose first word is 5124. Returns 0 when the file or the line is not there,
// which the caller's qMax ignores.
qint64 peakRssKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The clock starts before the process does, so the time includes program startup. Arguments go to
// the program without a shell, so JSON quotes need no escaping.
Run korvaSoap(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QDir(qEnvironmentVariable("KORVA_BINARY_DIR")).filePath("bin/korva-soap"), args);
    Run r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Marks the end of standard input once the pending bytes are written; a program reading it to
    // the end would otherwise keep waiting.
    p.closeWriteChannel();
    // Taken while the child runs, because processId() gives 0 after it has finished.
    const qint64 pid = p.processId();
    // A false result means either that 20 ms passed or that the process is no longer running, so
    // the state is looked at too. Each round samples the memory; two minutes is the limit for the
    // whole run.
    while (!p.waitForFinished(20)) {
        if (p.state() == QProcess::NotRunning || clock.elapsed() > 120000)
            break;
        r.peakKb = qMax(r.peakKb, peakRssKb(pid));
    }
    r.milliseconds = clock.elapsed();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // An exit code has a meaning only after a normal exit.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Characters a terminal acts on: C0 but tab and newline, DEL, C1, bidi controls.
bool hasTerminalControls(const QString &text)
{
    // The ranges leave out 0x9 and 0xa, tab and newline; a carriage return, 0xd, falls in the
    // second range and counts as a control.
    static const QRegularExpression controls(
        QStringLiteral("[\\x{0}-\\x{8}\\x{b}-\\x{1f}\\x{7f}-\\x{9f}\\x{202a}-\\x{202e}"
                       "\\x{2066}-\\x{2069}]"));
    return text.contains(controls);
}

} // namespace

class tst_soap_transport : public QObject
{
    Q_OBJECT

private slots:
    // Every case calls ICargas.AgruparCargas; `says` is looked for in the
    // standard error of a failure, in the printed result of a success.
    void hostileAnswers_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("timeout");
        // The expected exit code, or -1 for a row that accepts success as well as failure.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        const QString svc = QStringLiteral("/svc");
        // 33554432 is 32 * 1024 * 1024. The 20 seconds leave room for the size limit to be reached
        // before the time limit.
        QTest::newRow("endless chunked answer")
            << QStringList { "endless" } << svc << 20 << 1 << "larger than 33554432 bytes";
        QTest::newRow("shorter than its Content-Length")
            << QStringList { "short" } << svc << 20 << 1 << "the answer ended early";
        // Qt's HTTP layer may take the server's close for the end of a chunked
        // body; the cut document is then refused by the reader.
        QTest::newRow("chunked, cut, without its last chunk")
            << QStringList { "nolastchunk" } << svc << 20 << 1 << "";
        QTest::newRow("gzip with its compressed length")
            << QStringList { "gzip" } << svc << 20 << 0 << "\"Mensagem\": \"ok\"";
        QTest::newRow("302 on the same server: same POST")
            << QStringList { "redirect-302-same" } << svc << 20 << 0 << "\"posted\"";
        QTest::newRow("307 on the same server: same POST")
            << QStringList { "redirect-307-same" } << svc << 20 << 0 << "\"posted\"";
        QTest::newRow("308 on the same server: same POST")
            << QStringList { "redirect-308-same" } << svc << 20 << 0 << "\"posted\"";
        // A 303 asks for a GET of the new address, which would drop the request body, so the call
        // must fail instead.
        QTest::newRow("303 would make it a GET")
            << QStringList { "redirect-303-same" } << svc << 20 << 1 << "not followed";
        QTest::newRow("302 to another server")
            << QStringList { "redirect-302-other" } << svc << 20 << 1 << "another server";
        QTest::newRow("307 to another server")
            << QStringList { "redirect-307-other" } << svc << 20 << 1 << "another server";
        // The message must show the address still escaped, with capital hex digits, and not the
        // raw NUL and line break. Decoded, the final %251 would become %1, which looks like a
        // place marker of QString::arg().
        QTest::newRow("address with NUL and CRLF")
            << QStringList { "drip" } << QStringLiteral("/a%00b%0d%0aX%251") << 1 << 1
            << "/a%00b%0D%0AX%251: no answer within 1000 ms";
        QTest::newRow("ISO-8859-1 named in the header only")
            << QStringList { "latin1" } << svc << 20 << 0 << "\"Ação nº 5 & <ok>\"";
        // Read in time, refused, or a timeout; never a late success.
        QTest::newRow("20000 attributes, 1 s for the whole call")
            << QStringList { "attributes", "20000" } << svc << 1 << -1 << "";
        QTest::newRow("slow drip past the whole call's time")
            << QStringList { "drip" } << svc << 2 << 1 << "no answer within 2000 ms";
        QTest::newRow("control characters in the result")
            << QStringList { "control" } << svc << 20 << 0 << "\\u0085b\\u009b31mc\\u007fd";
    }

    // After the common checks, further ones are chosen by the row's name, so renaming a row in the
    // data slot can silently switch its own checks off.
    void hostileAnswers()
    {
        QFETCH(QStringList, mode);
        QFETCH(QString, path);
        QFETCH(int, timeout);
        QFETCH(int, code);
        QFETCH(QString, says);
        HostileServer server;
        const QString error = server.start(mode);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const Run r
            = korvaSoap({ "call", server.url(path), "ICargas", "AgruparCargas",
                          R"({"ProtocoloCargas":[1,2]})", "--timeout", QString::number(timeout) });
        qInfo("%s: exit %d in %lld ms, peak RSS %lld KiB", QTest::currentDataTag(), r.code,
              r.milliseconds, r.peakKb);
        // With a timeout of 1, a success must end before 1 * 1000 + 3000 = 4000 ms, the margin
        // covering process startup. The text "within 1000 ms" is fixed and fits that timeout
        // alone.
        if (code == -1) { // either outcome, within the time
            QVERIFY2((r.code == 0 && r.milliseconds < timeout * 1000 + 3000)
                         || (r.code == 1
                             && (r.err.contains(QLatin1String("within 1000 ms"))
                                 || r.err.contains(QLatin1String("attribute")))),
                     qPrintable(QStringLiteral("exit %1 in %2 ms: %3")
                                    .arg(QString::number(r.code), QString::number(r.milliseconds),
                                         r.err)));
            return;
        }
        QVERIFY2(r.code == code, qPrintable(r.err + QString::fromUtf8(r.out.left(300))));
        if (code == 0) {
            QVERIFY2(QString::fromUtf8(r.out).contains(says), r.out.constData());
            // The whole of standard output must parse, so stray text around the result fails here.
            QVERIFY(QJsonDocument::fromJson(r.out).isObject());
        } else {
            QVERIFY2(r.err.contains(says), qPrintable(r.err));
            QVERIFY(r.out.isEmpty());
        }
        // The streams are searched as decoded text, since U+0085, for one, is two bytes in UTF-8.
        QVERIFY2(!hasTerminalControls(r.err.chopped(r.err.endsWith(u'\n') ? 1 : 0)),
                 qPrintable(r.err));
        QVERIFY2(!hasTerminalControls(QString::fromUtf8(r.out)), r.out.constData());

        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // A peak of 0 means that no sample succeeded and would pass the upper bound unnoticed,
        // hence the first condition.
        if (tag.startsWith(QLatin1String("endless"))) {
            // Stopped at the limit: memory a small multiple of 32 MB.
            QVERIFY2(r.peakKb > 0 && r.peakKb < 200 * 1024, qPrintable(QString::number(r.peakKb)));
        } else if (tag.contains(QLatin1String("another server"))) {
            QCOMPARE(server.hits(server.otherPort()), QStringList());
        } else if (tag.contains(QLatin1String("same server"))) {
            // The first hit is the original request and the second the redirected one. The log
            // holds body lengths, so equal lengths stand for the same body.
            const QStringList hits = server.hits(server.port());
            QCOMPARE(hits.size(), 2);
            QCOMPARE(hits[1].section(u' ', 0, 1), QStringLiteral("POST /moved"));
            QCOMPARE(hits[1].section(u' ', 2), hits[0].section(u' ', 2)); // the same body
        } else if (tag.startsWith(QLatin1String("chunked"))) {
            QVERIFY2(r.err.contains(QLatin1String("the answer ended early"))
                         || r.err.contains(QLatin1String("not XML")),
                     qPrintable(r.err));
        } else if (tag.startsWith(QLatin1String("control"))) {
            // Parsing turns the JSON escapes back into characters, which shows that the output was
            // escaped without losing any of them.
            const QString text
                = QJsonDocument::fromJson(r.out).object().value("Mensagem").toString();
            QCOMPARE(text, QStringLiteral("a\u0085b\u009b31mc\u007fd\u202ee\u2066f\u2069g\u200bh"));
        }
    }

    void timeoutValues_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<int>("code");
        // The first two overflow 32 bits once turned into milliseconds: 4294968000 would wrap to
        // 704, and 2147484000 is 353 above the largest signed value.
        for (const char *bad : { "4294968", "2147484", "0", "-1", "2.5", "ten" })
            QTest::newRow(bad) << QString::fromLatin1(bad) << 2;
        QTest::newRow("a day") << QStringLiteral("86400") << 0;
        QTest::newRow("one second") << QStringLiteral("1") << 0;
    }

    // Out of range is refused before anything is sent, never wrapped around.
    void timeoutValues()
    {
        QFETCH(QString, seconds);
        QFETCH(int, code);
        HostileServer server;
        const QString error = server.start({ "good" });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const Run r = korvaSoap(
            { "call", server.url(), "ICargas", "AgruparCargas", "{}", "--timeout", seconds });
        QVERIFY2(r.code == code, qPrintable(r.err));
        if (code == 2) {
            QVERIFY2(r.err.contains("--timeout takes whole seconds from 1 to 86400"),
                     qPrintable(r.err));
            QCOMPARE(server.hits(server.port()), QStringList());
        }
    }

    // FILE in the first column stands for the path of a temporary file; "@FILE.missing" becomes a
    // path at which nothing was written.
    void argumentSources_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QByteArray>("content"); // of the file, or standard input
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        // 40,000 protocol numbers: over 128 KiB, more than a command line holds.
        QByteArray numbers;
        // Seven digits for each number and 39999 commas make 319999 bytes. The last number,
        // 1039999, is what the rows look for, as proof that the end of the content got through.
        for (int i = 0; i < 40000; ++i)
            numbers += (i ? "," : "") + QByteArray::number(1000000 + i);
        const QByteArray big = R"({"ProtocoloCargas":[)" + numbers + "]}";
        QTest::newRow("@file, 300 KB") << "@FILE" << big << 0 << "1039999";
        QTest::newRow("standard input, 300 KB") << "-" << big << 0 << "1039999";
        QTest::newRow("@file, not JSON")
            << "@FILE" << QByteArray("{\"ProtocoloCargas\":") << 2 << "not valid JSON";
        QTest::newRow("@missing file")
            << "@FILE.missing" << QByteArray() << 2 << "cannot read ARGS from";
    }

    void helpNamesArgumentSources()
    {
        const Run r = korvaSoap({ "--help" });
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains("\"-\" to read it from standard input, or @FILE"),
                 r.out.constData());
        // The line break is part of the expected text, so wrapping the help differently fails this
        // check.
        QVERIFY(r.out.contains("whole\nseconds from 1 to 86400"));
    }

    // ARGS from a file or standard input, for envelope and call alike.
    void argumentSources()
    {
        QFETCH(QString, given);
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("args.json"));
        {
            // The inner block closes the file, and so flushes it, before the program reads it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        given.replace(QStringLiteral("FILE"), file);
        // Standard input stays empty for the @FILE rows, so their content can come from the file
        // alone.
        const QByteArray input = given == QLatin1String("-") ? content : QByteArray();

        // Building an envelope needs no server, so the rows with bad ARGS end here.
        const Run envelope = korvaSoap({ "envelope", "ICargas", "AgruparCargas", given }, input);
        QVERIFY2(envelope.code == code, qPrintable(envelope.err));
        if (code != 0) {
            QVERIFY2(envelope.err.contains(says), qPrintable(envelope.err));
            return;
        }
        QVERIFY(envelope.out.contains(says.toUtf8()));
        QVERIFY(envelope.out.size() > 300000);

        HostileServer server;
        const QString error = server.start({ "good" });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const Run call
            = korvaSoap({ "call", server.url(), "ICargas", "AgruparCargas", given }, input);
        QVERIFY2(call.code == 0, qPrintable(call.err));
        const QStringList hits = server.hits(server.port());
        QCOMPARE(hits.size(), 1);
        QVERIFY(hits[0].section(u' ', 2).toLongLong() > 300000);
    }
};

QTEST_GUILESS_MAIN(tst_soap_transport)
#include "tst_soap_transport.moc"
