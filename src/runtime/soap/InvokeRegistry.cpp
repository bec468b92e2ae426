/*
 * Keeps one process-wide list of service interfaces, each with its methods, default SOAP action,
 * invoke option and parameter information. registerInterface creates the entry from an interface
 * description; the other register calls then look that entry up and fill it in, so they must come
 * later and throw SoapError when it is absent. Members that touch the list take the same mutex,
 * and readers get copies instead of references into it. The copies still point at the caller's
 * InterfaceInfo and MethodInfo tables through their info fields.
 */
#include "InvokeRegistry.h"
#include "SoapError.h"

namespace korva::soap {

// The pointer leads into this object's own list, so it lasts no longer than the snapshot it was
// asked from. An unknown name gives null rather than an exception.
const RegisteredMethod *RegisteredInterface::method(const QString &methodName) const
{
    for (const RegisteredMethod &m : methods) {
        if (m.name == methodName)
            return &m;
    }
    return nullptr;
}

QString RegisteredInterface::soapAction(const QString &operation) const
{
    // Works on a copy because replace edits in place: pattern "NS#%operationName%" with operation
    // "Save" gives "NS#Save", and a pattern without the placeholder comes back unchanged.
    QString action = defaultSoapAction;
    return action.replace(QLatin1String("%operationName%"), operation);
}

InvokeRegistry &InvokeRegistry::instance()
{
    // Built on first use, so it is ready even for callers that run during static initialisation.
    static InvokeRegistry registry;
    return registry;
}

void InvokeRegistry::registerInterface(const InterfaceInfo *intf, const QString &nameSpace,
                                       const QString &wsdlEncoding, const QString &documentation,
                                       const QString &externalName)
{
    std::lock_guard lock(m_mutex);
    // Identity is the description's address, not its name. A repeated registration returns here
    // and keeps the first entry with all that was added to it since.
    for (const RegisteredInterface &existing : m_interfaces) {
        if (existing.info == intf)
            return;
    }
    RegisteredInterface e;
    e.info = intf;
    e.name = QString::fromUtf8(intf->name);
    e.guid = QString::fromLatin1(intf->guid);
    e.unit = QString::fromUtf8(intf->unit);
    e.nameSpace = nameSpace;
    e.wsdlEncoding = wsdlEncoding;
    e.documentation = documentation;
    e.externalName = externalName;
    e.methods.reserve(intf->methodCount);
    for (int i = 0; i < intf->methodCount; ++i) {
        RegisteredMethod m;
        m.info = &intf->methods[i];
        m.name = QString::fromUtf8(intf->methods[i].name);
        e.methods.append(std::move(m));
    }
    m_interfaces.push_back(std::move(e));
}

// Takes no lock itself: the mutex is not recursive and callers already hold it. The pointer is
// good only while they do, since adding or erasing entries can move the vector's elements.
RegisteredInterface *InvokeRegistry::entry(const InterfaceInfo *intf)
{
    for (RegisteredInterface &e : m_interfaces) {
        if (e.info == intf)
            return &e;
    }
    throw SoapError(QStringLiteral("Interface %1 is not registered").arg(intf->name));
}

RegisteredMethod *InvokeRegistry::methodEntry(const InterfaceInfo *intf, const QString &method)
{
    RegisteredInterface *e = entry(intf);
    // Non-const iteration detaches the list from snapshots that share its data, so edits through
    // the returned pointer do not show up in them.
    for (RegisteredMethod &m : e->methods) {
        if (m.name == method)
            return &m;
    }
    throw SoapError(QStringLiteral("Interface %1 has no operation %2").arg(e->name, method));
}

void InvokeRegistry::registerDefaultSoapAction(const InterfaceInfo *intf, const QString &action)
{
    std::lock_guard lock(m_mutex);
    entry(intf)->defaultSoapAction = action;
}

void InvokeRegistry::registerInvokeOptions(const InterfaceInfo *intf, InvokeOption option)
{
    std::lock_guard lock(m_mutex);
    entry(intf)->invokeOption = option;
}

void InvokeRegistry::registerMethodInfo(const InterfaceInfo *intf, const QString &method,
                                        const QString &externalName,
                                        const QString &returnDeclaration, int returnFlags)
{
    std::lock_guard lock(m_mutex);
    RegisteredMethod *m = methodEntry(intf, method);
    m->hasMethodInfo = true;
    m->externalName = externalName;
    m->returnDeclaration = returnDeclaration;
    m->returnFlags = returnFlags;
}

void InvokeRegistry::registerParamInfo(const InterfaceInfo *intf, const QString &method,
                                       const QString &param, const QString &externalName,
                                       const QString &declaration, int flags)
{
    std::lock_guard lock(m_mutex);
    // Appends on each call, whereas registerMethodInfo overwrites what an earlier call stored.
    methodEntry(intf, method)->paramInfos.append({ param, externalName, declaration, flags });
}

QList<RegisteredInterface> InvokeRegistry::interfaces() const
{
    std::lock_guard lock(m_mutex);
    return QList<RegisteredInterface>(m_interfaces.begin(), m_interfaces.end());
}

std::optional<RegisteredInterface> InvokeRegistry::find(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    for (const RegisteredInterface &e : m_interfaces) {
        if (e.name == name)
            return e;
    }
    return std::nullopt;
}

int InvokeRegistry::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_interfaces.size());
}

void InvokeRegistry::discardUnit(const QString &unit)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_interfaces, [&](const RegisteredInterface &e) { return e.unit == unit; });
}

} // namespace korva::soap
