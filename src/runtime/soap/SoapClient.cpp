#include "SoapClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <optional>

namespace korva::soap {

namespace {

// The proxy for an address from the environment, as curl reads it:
// no_proxy (host names or domain suffixes, "*" for all), then https_proxy or
// http_proxy by scheme, then all_proxy; upper-case names as well. Read here
// rather than through the system proxy library, which also consults desktop
// settings.
QNetworkProxy environmentProxy(const QUrl &url)
{
    const auto env = [](const char *name) {
        QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            value = qEnvironmentVariable(QByteArray(name).toUpper().constData());
        return value.trimmed();
    };
    const QString host = url.host().toLower();
    for (QString entry : env("no_proxy").split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry == QLatin1String("*") || host == entry || host.endsWith(u'.' + entry))
            return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    QString spec
        = env(url.scheme().toLower() == QLatin1String("https") ? "https_proxy" : "http_proxy");
    if (spec.isEmpty())
        spec = env("all_proxy");
    if (spec.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (!spec.contains(QLatin1String("://")))
        spec.prepend(QLatin1String("http://"));
    const QUrl proxyUrl(spec);
    const bool socks = proxyUrl.scheme().startsWith(QLatin1String("socks"));
    return QNetworkProxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy,
                         proxyUrl.host(), quint16(proxyUrl.port(socks ? 1080 : 8080)),
                         proxyUrl.userName(QUrl::FullyDecoded),
                         proxyUrl.password(QUrl::FullyDecoded));
}

// Pieces in which the answer is taken from the network layer, which buffers
// no more than this either.
constexpr qint64 ReadPiece = 256 * 1024;
constexpr int MaxRedirects = 5;

// Characters that must not reach a message as they are: C0 and C1 controls,
// DEL, and the bidirectional embeddings, overrides and isolates.
bool unsafeInMessage(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || (u >= 0x202a && u <= 0x202e)
        || (u >= 0x2066 && u <= 0x2069);
}

// An address as messages show it: no user info, query or fragment, and any
// control character left percent-encoded.
QString displayUrl(const QUrl &url)
{
    const QString text
        = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (!unsafeInMessage(c)) {
            shown.append(c);
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            shown.append(
                QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QChar(u'0')).toUpper());
    }
    return shown;
}

// A peer's words (reason phrase, network error text) fit for a message.
QString safeText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (unsafeInMessage(c))
            shown.append(QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QChar(u'0')));
        else
            shown.append(c);
    }
    return shown;
}

QByteArray headerCharset(const QByteArray &contentType)
{
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (!p.toLower().startsWith("charset="))
            continue;
        QByteArray value = p.mid(8).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2).trimmed();
        return value;
    }
    return {};
}

// The answer as the XML reader takes it. The document's own byte order mark
// or declared encoding wins; without them the charset of the Content-Type
// header decides, and the text is handed on as UTF-8.
QByteArray documentText(QByteArray body, const QByteArray &contentType, const QString &context)
{
    const QByteArray charset = headerCharset(contentType);
    if (charset.isEmpty() || body.isEmpty())
        return body;
    const QByteArray name = charset.toLower();
    if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
        return body;
    if (body.startsWith("\xEF\xBB\xBF") || body.startsWith("\xFE\xFF")
        || body.startsWith("\xFF\xFE"))
        return body;
    std::optional<QStringConverter::Encoding> encoding
        = QStringConverter::encodingForName(charset.constData());
    if (!encoding
        && (name == "latin1" || name == "iso8859-1" || name == "iso_8859-1" || name == "iso-8859-1"
            || name == "l1"))
        encoding = QStringConverter::Latin1;
    if (!encoding || *encoding == QStringConverter::System)
        throw SoapCallError(SoapCallError::NotXml,
                            QStringLiteral("%1: the answer's character set \"%2\" is not supported")
                                .arg(context, safeText(QString::fromLatin1(charset))));
    QStringDecoder probe(*encoding);
    const QString start
        = probe.decode(QByteArrayView(body).first(qMin<qsizetype>(body.size(), 512)));
    if (start.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = start.indexOf(QLatin1String("?>"));
        if (QStringView(start).left(end < 0 ? start.size() : end).contains(u"encoding"))
            return body;
    }
    QStringDecoder decoder(*encoding);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        throw SoapCallError(SoapCallError::NotXml,
                            QStringLiteral("%1: the answer is not valid %2 text")
                                .arg(context, safeText(QString::fromLatin1(charset))));
    body.clear();
    return text.toUtf8();
}

struct Answer
{
    int status = 0;
    QString reason;
    QByteArray body;
    QByteArray contentType;
    QUrl redirectTarget;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    qint64 declaredLength = -1; // Content-Length of an unencoded answer, else -1
    bool timedOut = false;
    bool tooLarge = false;
};

// One HTTP exchange: the answer read in pieces of at most ReadPiece bytes,
// cut off once it passes maxBytes or at the deadline.
Answer exchange(QNetworkAccessManager &network, const QNetworkRequest &request,
                const QByteArray &data, const QDeadlineTimer &deadline, qint64 maxBytes)
{
    Answer a;
    if (deadline.hasExpired()) {
        a.timedOut = true;
        return a;
    }
    QNetworkReply *reply = network.post(request, data);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    reply->setReadBufferSize(ReadPiece);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        a.timedOut = true;
        reply->abort();
    });
    const auto take = [&] {
        while (!a.tooLarge && !a.timedOut) {
            const qint64 available = reply->bytesAvailable();
            if (available <= 0)
                return;
            if (a.body.size() + available > maxBytes) {
                a.tooLarge = true;
                reply->abort();
                return;
            }
            const qsizetype old = a.body.size();
            a.body.resize(old + available);
            const qint64 got = reply->read(a.body.data() + old, available);
            a.body.resize(old + qMax<qint64>(got, 0));
            if (got <= 0)
                return;
        }
    };
    // The network thread only hears of the limit once the request has
    // started there, which happens in a queued call: say it after that one
    // (before any answer can be read), and again at the later steps.
    const auto limit = [reply] { reply->setReadBufferSize(ReadPiece); };
    QMetaObject::invokeMethod(reply, limit, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::requestSent, &loop, limit);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, limit);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX)));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    take();

    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    a.contentType = reply->rawHeader("Content-Type");
    a.error = reply->error();
    a.errorString = reply->errorString();
    if (reply->rawHeader("Content-Encoding").isEmpty()) {
        bool ok = false;
        const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (ok)
            a.declaredLength = length;
    }
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (target.isValid())
        a.redirectTarget = request.url().resolved(target.toUrl());
    return a;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == b.scheme().toLower() && a.host().toLower() == b.host().toLower()
        && a.port(defaultPort) == b.port(defaultPort);
}

} // namespace

SoapClient::SoapClient(const QUrl &endpoint)
    : m_endpoint(endpoint)
{ }

SoapClient::~SoapClient() = default;

QString SoapClient::displayEndpoint() const
{
    return displayUrl(m_endpoint);
}

CallResult SoapClient::call(const QString &interfaceName, const QString &operation,
                            const CallArguments &args)
{
    return call(describeOperation(interfaceName, operation), args);
}

CallResult SoapClient::call(const OperationBinding &binding, const CallArguments &args)
{
    const QDeadlineTimer deadline(m_timeoutMs);
    const QString context = QStringLiteral("%1.%2 at %3")
                                .arg(binding.interfaceName, binding.operation, displayEndpoint());
    const QByteArray request = writeRequest(binding, args);
    const QByteArray answer = post(binding, request, context, deadline);
    const auto lateReading = [&] {
        return SoapCallError(SoapCallError::Timeout,
                             QStringLiteral("%1: the answer was not read within %2 ms")
                                 .arg(context, QString::number(m_timeoutMs)));
    };
    // The reader cannot be interrupted: a reading that ends past the deadline
    // fails as a timeout, whatever it found.
    try {
        CallResult result = readResponse(binding, answer, context, m_limits);
        if (deadline.hasExpired())
            throw lateReading();
        return result;
    } catch (const SoapCallError &e) {
        if (deadline.hasExpired() && e.kind() != SoapCallError::Timeout)
            throw lateReading();
        throw;
    } catch (const SoapError &) {
        if (deadline.hasExpired())
            throw lateReading();
        throw;
    }
}

QByteArray SoapClient::post(const OperationBinding &binding, const QByteArray &request,
                            const QString &context, const QDeadlineTimer &deadline)
{
    if (!QCoreApplication::instance())
        throw SoapCallError(
            SoapCallError::Transport,
            QStringLiteral("%1: no application object for network calls").arg(context));
    const QString scheme = m_endpoint.scheme().toLower();
    if (!m_endpoint.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw SoapCallError(
            SoapCallError::Arguments,
            QStringLiteral("%1: the address is not an http or https URL").arg(context));
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_network->setProxy(environmentProxy(m_endpoint));
    }

    QUrl url = m_endpoint;
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest req(url);
        req.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/xml; charset=%1").arg(binding.encoding));
        req.setRawHeader("SOAPAction", '"' + binding.soapAction.toUtf8() + '"');
        req.setRawHeader("Accept", "text/xml, application/soap+xml, */*");
        // Redirects are judged below: Qt's own policy would follow them to
        // other hosts and turn a POST into a GET.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
        Answer a = exchange(*m_network, req, request, deadline, m_limits.maxBytes);

        if (a.timedOut)
            throw SoapCallError(SoapCallError::Timeout,
                                QStringLiteral("%1: no answer within %2 ms")
                                    .arg(context, QString::number(m_timeoutMs)));
        if (a.tooLarge)
            throw SoapCallError(SoapCallError::NotXml,
                                QStringLiteral("%1: the answer is larger than %2 bytes")
                                    .arg(context, QString::number(m_limits.maxBytes)));
        if (a.status == 0) {
            // No HTTP answer at all. Qt's texts may quote the full address:
            // name the failure by its kind and the shown endpoint only.
            QString what = a.errorString;
            if (what.contains(url.toString()) || what.contains(m_endpoint.toString())
                || !m_endpoint.userInfo().isEmpty())
                what = QStringLiteral("network error %1").arg(int(a.error));
            throw SoapCallError(SoapCallError::Transport,
                                QStringLiteral("%1: no answer: %2").arg(context, safeText(what)));
        }
        // Past the head, a failure of the connection or of the framing means
        // the body is incomplete; so does a body shorter than its length.
        const bool brokenTransfer = (a.error > QNetworkReply::NoError
                                     && a.error < QNetworkReply::ProxyConnectionRefusedError)
            || a.error == QNetworkReply::ProtocolFailure;
        if (brokenTransfer || (a.declaredLength >= 0 && a.body.size() < a.declaredLength))
            throw SoapCallError(SoapCallError::Transport,
                                QStringLiteral("%1: the answer ended early (%2 bytes received)")
                                    .arg(context, QString::number(a.body.size())));

        const int status = a.status;
        const QString reason = safeText(a.reason);
        if (status >= 200 && status < 300)
            return documentText(std::move(a.body), a.contentType, context);

        if (status >= 300 && status < 400 && a.redirectTarget.isValid()
            && !a.redirectTarget.isEmpty()) {
            const QString target = displayUrl(a.redirectTarget);
            if (status == 303)
                throw SoapCallError(
                    SoapCallError::HttpStatus,
                    QStringLiteral("%1: HTTP status 303 %2 to %3 would turn the call into a "
                                   "GET; not followed")
                        .arg(context, reason, target),
                    status);
            if (status == 301 || status == 302 || status == 307 || status == 308) {
                if (!sameOrigin(url, a.redirectTarget))
                    throw SoapCallError(
                        SoapCallError::HttpStatus,
                        QStringLiteral("%1: HTTP status %2 %3 redirects the call to %4, another "
                                       "server; not followed")
                            .arg(context, QString::number(status), reason, target),
                        status);
                if (redirects >= MaxRedirects)
                    throw SoapCallError(SoapCallError::HttpStatus,
                                        QStringLiteral("%1: more than %2 redirects; not followed")
                                            .arg(context, QString::number(MaxRedirects)),
                                        status);
                const QString userInfo = url.userInfo();
                url = a.redirectTarget;
                if (url.userInfo().isEmpty())
                    url.setUserInfo(userInfo);
                continue; // the same POST, with the same body, to the new path
            }
        }

        // An error status may carry a SOAP fault (SOAP 1.1 answers faults with 500).
        if (!a.body.trimmed().isEmpty() && a.body.contains("Fault")) {
            try {
                readResponse(binding, documentText(std::move(a.body), a.contentType, context),
                             context, m_limits);
            } catch (const SoapFault &) {
                throw;
            } catch (const SoapError &) {
                // not a fault envelope: report the status below
            }
        }
        throw SoapCallError(
            SoapCallError::HttpStatus,
            QStringLiteral("%1: HTTP status %2 %3").arg(context, QString::number(status), reason),
            status);
    }
}

} // namespace korva::soap
