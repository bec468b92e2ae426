#pragma once

#include "Envelope.h"
#include "korva_export.h"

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
class KORVA_EXPORT SoapClient
{
public:
    explicit SoapClient(const QUrl &endpoint);
    ~SoapClient();
    SoapClient(const SoapClient &) = delete;
    SoapClient &operator=(const SoapClient &) = delete;

    QUrl endpoint() const { return m_endpoint; }
    // Longest wait for the whole answer, in milliseconds (default 60 s).
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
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
                    const QString &context);

    QUrl m_endpoint;
    int m_timeoutMs = 60000;
    XmlLimits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace korva::soap
