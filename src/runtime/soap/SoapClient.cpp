#include "SoapClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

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

} // namespace

SoapClient::SoapClient(const QUrl &endpoint)
    : m_endpoint(endpoint)
{ }

SoapClient::~SoapClient() = default;

QString SoapClient::displayEndpoint() const
{
    return m_endpoint.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

CallResult SoapClient::call(const QString &interfaceName, const QString &operation,
                            const CallArguments &args)
{
    return call(describeOperation(interfaceName, operation), args);
}

CallResult SoapClient::call(const OperationBinding &binding, const CallArguments &args)
{
    const QString context = QStringLiteral("%1.%2 at %3")
                                .arg(binding.interfaceName, binding.operation, displayEndpoint());
    const QByteArray request = writeRequest(binding, args);
    const QByteArray answer = post(binding, request, context);
    return readResponse(binding, answer, context, m_limits);
}

QByteArray SoapClient::post(const OperationBinding &binding, const QByteArray &request,
                            const QString &context)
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

    QNetworkRequest req(m_endpoint);
    req.setHeader(QNetworkRequest::ContentTypeHeader,
                  QStringLiteral("text/xml; charset=%1").arg(binding.encoding));
    req.setRawHeader("SOAPAction", '"' + binding.soapAction.toUtf8() + '"');
    req.setRawHeader("Accept", "text/xml, application/soap+xml, */*");

    QNetworkReply *reply = m_network->post(req, request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > m_limits.maxBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    if (timedOut)
        throw SoapCallError(
            SoapCallError::Timeout,
            QStringLiteral("%1: no answer within %2 ms").arg(context).arg(m_timeoutMs));
    if (tooLarge)
        throw SoapCallError(SoapCallError::NotXml,
                            QStringLiteral("%1: the answer is larger than %2 bytes")
                                .arg(context)
                                .arg(m_limits.maxBytes));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    if (status == 0) {
        // No HTTP answer at all. Qt's texts may quote the full address: name
        // the failure by its kind and the shown endpoint only.
        QString what = reply->errorString();
        const QString full = m_endpoint.toString();
        if (what.contains(full) || !m_endpoint.userInfo().isEmpty())
            what = QStringLiteral("network error %1").arg(int(reply->error()));
        throw SoapCallError(SoapCallError::Transport,
                            QStringLiteral("%1: no answer: %2").arg(context, what));
    }
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (status >= 200 && status < 300)
        return body;
    // An error status may carry a SOAP fault (SOAP 1.1 answers faults with 500).
    if (!body.trimmed().isEmpty() && body.contains("Fault")) {
        try {
            readResponse(binding, body, context, m_limits);
        } catch (const SoapFault &) {
            throw;
        } catch (const SoapError &) {
            // not a fault envelope: report the status below
        }
    }
    throw SoapCallError(
        SoapCallError::HttpStatus,
        QStringLiteral("%1: HTTP status %2 %3").arg(context).arg(status).arg(reason), status);
}

} // namespace korva::soap
