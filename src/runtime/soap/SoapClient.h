#pragma once

#include "Envelope.h"
#include "korva_export.h"

#include <QDeadlineTimer>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;

namespace korva::soap {

// Calls registered operations of one endpoint over HTTP(S): builds the
// envelope from the registries, posts it with the operation's SOAP action
// and reads the answer into the registered result type.
//
// Proxies come from the environment (http_proxy, https_proxy, all_proxy,
// no_proxy);
// TLS uses the system's certificates and is always verified. A call waits in
// a local event loop of the calling thread, which needs a QCoreApplication.
// Messages name the interface, operation and endpoint, never the user info or
// query of the address.
//
// The answer is read in pieces and refused once it passes the limits' size;
// one deadline covers sending, transfer and reading. A redirect is followed,
// with the same method and body, only to the same scheme, host and port; any
// other is refused. An answer that stops short of its length (or of its last
// chunk) fails as ended early. The charset of the Content-Type header is used
// when the XML declaration names none.
class KORVA_EXPORT SoapClient
{
public:
    explicit SoapClient(const QUrl &endpoint);
    ~SoapClient();
    SoapClient(const SoapClient &) = delete;
    SoapClient &operator=(const SoapClient &) = delete;

    QUrl endpoint() const { return m_endpoint; }
    // Longest time for the whole call, reading the answer included, in
    // milliseconds (default 60 s; at least 1).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds > 0 ? milliseconds : 1; }
    int timeout() const { return m_timeoutMs; }
    void setLimits(const XmlLimits &limits) { m_limits = limits; }

    // Throws SoapCallError(Arguments) before sending when the interface,
    // operation or arguments do not fit; SoapFault for a fault answer;
    // SoapCallError for transport, HTTP, timeout and unreadable answers.
    CallResult call(const QString &interfaceName, const QString &operation,
                    const CallArguments &args);
    CallResult call(const OperationBinding &binding, const CallArguments &args);

    // The endpoint as messages show it: no user info, query or fragment.
    QString displayEndpoint() const;

private:
    QByteArray post(const OperationBinding &binding, const QByteArray &request,
                    const QString &context, const QDeadlineTimer &deadline);

    QUrl m_endpoint;
    int m_timeoutMs = 60000;
    XmlLimits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace korva::soap
