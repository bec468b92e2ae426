#pragma once

#include "SoapTypes.h"
#include "korva_export.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace korva::soap {

enum class InvokeOption : quint8 { Rpc = 0, Document = 1 };

struct RegisteredParamInfo
{
    QString name; // parameter name, or the return element name
    QString externalName;
    QString declaration;
    int flags = 0;
};

struct RegisteredMethod
{
    const MethodInfo *info = nullptr;
    QString name;
    bool hasMethodInfo = false; // register method information was called
    QString externalName;
    QString returnDeclaration;
    int returnFlags = 0;
    QList<RegisteredParamInfo> paramInfos; // in registration order
};

struct RegisteredInterface
{
    const InterfaceInfo *info = nullptr;
    QString name;
    QString guid;
    QString unit;
    QString nameSpace;
    QString wsdlEncoding;
    QString documentation;
    QString externalName;
    QString defaultSoapAction;
    InvokeOption invokeOption = InvokeOption::Rpc;
    QList<RegisteredMethod> methods; // declaration order

    const RegisteredMethod *method(const QString &methodName) const;
    // The default action with "%operationName%" replaced.
    QString soapAction(const QString &operation) const;
};

// Interfaces, their default SOAP actions, invoke options and the method and
// parameter information that serialising a call needs. Updates are serialised.
class KORVA_EXPORT InvokeRegistry
{
public:
    static InvokeRegistry &instance();

    void registerInterface(const InterfaceInfo *intf, const QString &nameSpace,
                           const QString &wsdlEncoding, const QString &documentation,
                           const QString &externalName);
    void registerDefaultSoapAction(const InterfaceInfo *intf, const QString &action);
    void registerInvokeOptions(const InterfaceInfo *intf, InvokeOption option);
    void registerMethodInfo(const InterfaceInfo *intf, const QString &method,
                            const QString &externalName, const QString &returnDeclaration,
                            int returnFlags);
    void registerParamInfo(const InterfaceInfo *intf, const QString &method, const QString &param,
                           const QString &externalName, const QString &declaration, int flags);

    // Read side: snapshots in registration order.
    QList<RegisteredInterface> interfaces() const;
    std::optional<RegisteredInterface> find(const QString &name) const;
    int count() const;

    // Forgets everything a module registered (its descriptions go away with it).
    void discardUnit(const QString &unit);

private:
    InvokeRegistry() = default;
    RegisteredInterface *entry(const InterfaceInfo *intf); // throws when unregistered
    RegisteredMethod *methodEntry(const InterfaceInfo *intf, const QString &method);

    mutable std::mutex m_mutex;
    std::vector<RegisteredInterface> m_interfaces;
};

} // namespace korva::soap
