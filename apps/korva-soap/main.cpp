// korva-soap: the service registrations from the command line.
//   korva-soap list [--interfaces]
//   korva-soap wsdl INTERFACE [--address URL]
//   korva-soap call URL INTERFACE OPERATION [ARGS] [--timeout SECONDS]
//   korva-soap envelope INTERFACE OPERATION [ARGS]   (the request a call would send)
// ARGS is a JSON object, "-" to read it from standard input or "@FILE".
//   korva-soap --help
// Exit status: 0 done, 1 failure, 2 bad arguments (nothing sent).

#include "services/Services.h"
#include "soap/InvokeRegistry.h"
#include "soap/SoapClient.h"
#include "soap/SoapJson.h"
#include "soap/TypeRegistry.h"
#include "soap/Wsdl.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <cstdio>

using namespace korva::soap;

namespace {

// The values are the process's exit status: each command function returns one of them and main
// hands it back unchanged, so scripts depend on these numbers.
enum Exit { Done = 0, Failure = 1, BadArguments = 2 };

// Longest --timeout, in seconds: a day.
constexpr int MaxTimeoutSeconds = 86400;
// Largest ARGS read from a file or standard input.
constexpr qint64 MaxArgumentBytes = 32 * 1024 * 1024;

void out(const QByteArray &text)
{
    // Written by length, not as a C string, so a zero byte inside the text does not cut the output
    // short.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

// Characters a terminal would act on rather than show: C0 controls (but tab
// and newline), DEL, C1 controls, and the bidirectional embeddings,
// overrides and isolates that reorder what follows them.
bool actsOnTerminal(char32_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7f && c <= 0x9f)
        || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// UTF-8 text with those characters written as \uXXXX. In a JSON document
// they only occur inside strings, where this is their JSON escape.
QByteArray terminalSafe(const QByteArray &utf8)
{
    QByteArray shown;
    shown.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size();) {
        const uchar b = uchar(utf8[i]);
        // The lead byte alone gives the sequence length. Bytes below 0xc0, ASCII and continuation
        // bytes alike, advance by one, so the loop moves forward on malformed input too.
        const qsizetype length = b < 0xc0 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        // 0xfffd lies outside the ranges actsOnTerminal tests, so it serves as a "copy as is" mark
        // for whatever is not decoded below.
        char32_t c = b < 0x80 ? b : 0xfffd; // stray continuation bytes and 4-byte forms are safe
        // A sequence cut off by the end of the text is not decoded, which keeps the reads of i + 1
        // and i + 2 inside the array. The qMin below then copies just the bytes that are left.
        if (i + length > utf8.size())
            c = 0xfffd;
        else if (length == 2)
            c = char32_t(b & 0x1f) << 6 | (uchar(utf8[i + 1]) & 0x3f);
        else if (length == 3)
            c = char32_t(b & 0x0f) << 12 | char32_t(uchar(utf8[i + 1]) & 0x3f) << 6
                | (uchar(utf8[i + 2]) & 0x3f);
        if (actsOnTerminal(c))
            shown.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar(u'0')).toLatin1());
        else
            shown.append(utf8.constData() + i, qMin(length, utf8.size() - i));
        i += length;
    }
    return shown;
}

// Prints the message and returns the code it was given, so a caller can report and leave in one
// statement. The text is escaped while still UTF-8, since terminalSafe decodes that encoding, and
// only then converted to the locale's for the terminal.
int fail(int code, const QString &message)
{
    const QByteArray text = terminalSafe(message.toUtf8());
    std::fprintf(stderr, "korva-soap: %s\n", QString::fromUtf8(text).toLocal8Bit().constData());
    return code;
}

// The usage text: on standard error after a mistake (exit 2), on standard
// output for --help (exit 0).
int usage(bool asked = false)
{
    std::fprintf(asked ? stdout : stderr,
                 "usage: korva-soap list [--interfaces]\n"
                 "       korva-soap wsdl INTERFACE [--address URL]\n"
                 "       korva-soap call URL INTERFACE OPERATION [ARGS] [--timeout SECONDS]\n"
                 "       korva-soap envelope INTERFACE OPERATION [ARGS]\n"
                 "ARGS is one JSON object keyed by the operation's parameter names, or\n"
                 "\"-\" to read it from standard input, or @FILE to read it from FILE\n"
                 "(up to 32 MB; for arguments larger than a command line holds).\n"
                 "--timeout covers the whole call, reading the answer included: whole\n"
                 "seconds from 1 to 86400 (default 60).\n"
                 "Exit status: 0 done, 1 failure, 2 bad arguments (nothing sent).\n");
    return asked ? Done : BadArguments;
}

// With --interfaces alone it prints one interface name per line; with no arguments it prints a
// single line of totals. Anything else gets the usage text.
int list(const QStringList &args)
{
    const QList<RegisteredInterface> interfaces = InvokeRegistry::instance().interfaces();
    if (args.size() == 1 && args[0] == QLatin1String("--interfaces")) {
        for (const RegisteredInterface &i : interfaces)
            out(i.name.toUtf8() + '\n');
        return Done;
    }
    if (!args.isEmpty())
        return usage();
    // A set, because the same unit can register several interfaces and types, and it must count as
    // one module.
    QSet<QString> modules;
    int operations = 0;
    for (const RegisteredInterface &i : interfaces) {
        modules.insert(i.unit);
        operations += int(i.methods.size());
    }
    int classes = 0;
    int types = 0;
    for (const RegisteredType &t : TypeRegistry::instance().types()) {
        modules.insert(QString::fromUtf8(t.info->unit));
        // Whatever is not a class is counted under "types", so a kind added to TypeKind would land
        // there too.
        if (t.kind == TypeKind::Class)
            ++classes;
        else
            ++types;
    }
    out(QStringLiteral("%1 modules, %2 interfaces, %3 operations, %4 classes, %5 types\n")
            .arg(modules.size())
            .arg(interfaces.size())
            .arg(operations)
            .arg(classes)
            .arg(types)
            .toUtf8());
    return Done;
}

// --address is taken out wherever it stands, and what remains must be exactly the interface name.
// If it is repeated, the last one wins; without it, writeWsdl gets an empty address.
int wsdl(const QStringList &args)
{
    QString address;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // As the last word, with no value after it, --address stays among the plain arguments, so
        // "wsdl NAME --address" has two of them and ends in the usage text.
        if (args[i] == QLatin1String("--address") && i + 1 < args.size())
            address = args[++i];
        else
            rest.append(args[i]);
    }
    if (rest.size() != 1)
        return usage();
    // Looked up before anything is written, so an unknown name leaves standard output empty and
    // exits with 2.
    if (!InvokeRegistry::instance().find(rest[0]))
        return fail(BadArguments, QStringLiteral("unknown interface %1").arg(rest[0]));
    out(writeWsdl(rest[0], address));
    return Done;
}

// Objects and arrays come out indented, scalars on one line. QJsonDocument holds only an object or
// an array at its top level, hence the detour for scalars.
QByteArray jsonText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    // A bare scalar: the document of a one-item array without its brackets.
    QByteArray text = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Dropping the first and last byte removes the brackets: "[5]" has 3 bytes, so 1 byte from
    // position 1 is kept, giving "5".
    return text.mid(1, text.size() - 2) + '\n';
}

// ARGS as given: "-" reads standard input, "@FILE" the file, anything else is
// the JSON text itself. False with the exit code set.
bool argumentText(const QString &given, QByteArray &text, int &exitCode)
{
    if (given != QLatin1String("-") && !given.startsWith(u'@')) {
        text = given.toUtf8();
        return true;
    }
    const bool fromStdin = given == QLatin1String("-");
    const QString name = fromStdin ? QStringLiteral("standard input") : given.mid(1);
    // For standard input the QFile has no name and is opened below on the stdin stream. "@" alone
    // gives an empty name, and the failed open is reported like that of any other file.
    QFile file(fromStdin ? QString() : name);
    const bool opened
        = fromStdin ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        exitCode
            = fail(BadArguments,
                   QStringLiteral("cannot read ARGS from %1: %2").arg(name, file.errorString()));
        return false;
    }
    text.clear();
    char piece[65536];
    // Read in pieces up to the end rather than by a size asked for beforehand, which a pipe cannot
    // give.
    for (;;) {
        const qint64 got = file.read(piece, sizeof piece);
        if (got < 0) {
            exitCode = fail(
                BadArguments,
                QStringLiteral("cannot read ARGS from %1: %2").arg(name, file.errorString()));
            return false;
        }
        if (got == 0)
            break;
        // Checked before appending, so text never grows past the limit. Exactly 33554432 bytes are
        // still accepted; one more is refused.
        if (text.size() + got > MaxArgumentBytes) {
            exitCode = fail(BadArguments,
                            QStringLiteral("ARGS from %1 is larger than %2 bytes")
                                .arg(name, QString::number(MaxArgumentBytes)));
            return false;
        }
        text.append(piece, got);
    }
    return true;
}

// ARGS of call and envelope: one JSON object; false with the exit code set.
bool parseArguments(const QString &given, QJsonObject &json, int &exitCode)
{
    QByteArray text;
    if (!argumentText(given, text, exitCode))
        return false;
    // Empty input is a parse error as well, so an empty file does not pass for an object without
    // members.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        exitCode = fail(BadArguments,
                        QStringLiteral("ARGS is not valid JSON: %1 at offset %2")
                            .arg(error.errorString(), QString::number(error.offset)));
        return false;
    }
    // A valid array gets this far and is refused here, because arguments are matched by name.
    if (!doc.isObject()) {
        exitCode = fail(BadArguments, QStringLiteral("ARGS must be a JSON object"));
        return false;
    }
    json = doc.object();
    return true;
}

// Builds the request from the same steps as call, describeOperation and then argumentsFromJson,
// but prints it instead of creating a client, so nothing goes over the network.
int envelope(const QStringList &args)
{
    if (args.size() < 2 || args.size() > 3)
        return usage();
    QJsonObject json;
    int exitCode = Done;
    // Left out, ARGS means an empty object. parseArguments has already printed its message when it
    // returns false, so only the code is passed on.
    if (args.size() == 3 && !parseArguments(args[2], json, exitCode))
        return exitCode;
    try {
        const OperationBinding binding = describeOperation(args[0], args[1]);
        QByteArray request = writeRequest(binding, argumentsFromJson(binding, json));
        if (!request.endsWith('\n'))
            request.append('\n');
        out(request);
        return Done;
    } catch (const SoapCallError &e) {
        // Mistakes in the arguments exit with 2, and other call errors with 1. This handler stands
        // before the SoapError one, which would take the exception first if it is a base class of
        // it.
        return fail(e.kind() == SoapCallError::Arguments ? BadArguments : Failure, e.message());
    } catch (const SoapError &e) {
        return fail(Failure, e.message());
    }
}

// Everything that can be checked locally is checked first: options, argument count, address, JSON,
// operation and argument values. Only then is the client created and the request sent.
int call(const QStringList &args)
{
    int timeoutSeconds = 60;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The option may stand anywhere among the arguments, and if repeated the last value
        // counts, though each one has to be valid.
        if (args[i] == QLatin1String("--timeout") && i + 1 < args.size()) {
            bool ok = false;
            // Read as 64 bits and range-checked before the cast to int below. The upper limit also
            // keeps the later conversion to milliseconds within an int: 86400 * 1000 = 86400000.
            const qlonglong seconds = args[++i].toLongLong(&ok);
            if (!ok || seconds < 1 || seconds > MaxTimeoutSeconds)
                return fail(BadArguments,
                            QStringLiteral("--timeout takes whole seconds from 1 to %1")
                                .arg(MaxTimeoutSeconds));
            timeoutSeconds = int(seconds);
        } else {
            rest.append(args[i]);
        }
    }
    if (rest.size() < 3 || rest.size() > 4)
        return usage();
    const QUrl url(rest[0], QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A host is demanded separately because a URL can be valid without one, as a relative path is.
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return fail(BadArguments, QStringLiteral("the address is not an http or https URL"));
    QJsonObject json;
    int exitCode = Done;
    if (rest.size() == 4 && !parseArguments(rest[3], json, exitCode))
        return exitCode;
    try {
        const OperationBinding binding = describeOperation(rest[1], rest[2]);
        const CallArguments arguments = argumentsFromJson(binding, json);
        SoapClient client(url);
        client.setTimeout(timeoutSeconds * 1000);
        const CallResult result = client.call(binding, arguments);
        out(terminalSafe(jsonText(resultToJson(binding, result))));
        return Done;
    } catch (const SoapFault &fault) {
        // A fault is the service's own answer, so the request did go out and the status is 1, not
        // 2.
        return fail(
            Failure,
            QStringLiteral("SOAP fault %1: %2").arg(fault.faultCode(), fault.faultString()));
    } catch (const SoapCallError &e) {
        return fail(e.kind() == SoapCallError::Arguments ? BadArguments : Failure, e.message());
    } catch (const SoapError &e) {
        return fail(Failure, e.message());
    }
}

} // namespace

// Takes the first word as the command and gives the rest to that command's function, whose result
// becomes the exit status. No command, or an unknown one, prints the usage text and exits with 2.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    // Help is recognised only as the first word, and is answered before the services are
    // registered because it needs none of them.
    if (command == QLatin1String("--help") || command == QLatin1String("-h"))
        return usage(true);
    // Has to run before the commands below, which look up interfaces, operations and types in the
    // registries.
    korva_register_services();
    if (command == QLatin1String("list"))
        return list(args);
    if (command == QLatin1String("wsdl"))
        return wsdl(args);
    if (command == QLatin1String("call"))
        return call(args);
    if (command == QLatin1String("envelope"))
        return envelope(args);
    return usage();
}
