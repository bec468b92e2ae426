/*
 * Replays a table of registration rows into the interface and type registries, and removes a
 * unit's entries from both again. Namespaces, action patterns and parameter declarations pass
 * through a process-wide substitution map on the way in, so a changed map affects later runs but
 * not entries already stored. Rows run in table order, and an Interface row must come before the
 * rows that add to that interface.
 */
#include "Registration.h"
#include "InvokeRegistry.h"
#include "TypeRegistry.h"

#include <mutex>

namespace korva::soap {

namespace {

QString text(const char *s)
{
    // Null becomes a null QString, so a row may leave columns it has no use for unset.
    return s ? QString::fromUtf8(s) : QString();
}

std::mutex substitutionMutex;
QHash<QString, QString> substitutions;

// A namespace or SOAP action pattern that starts with a substituted namespace.
QString nsText(const char *s, const QHash<QString, QString> &subst)
{
    QString t = text(s);
    // The first matching key ends the search, and QHash has no fixed order, so no key should be a
    // prefix of another. With NS1 mapped to NS2, "NS1#Save" becomes "NS2#Save".
    for (auto it = subst.cbegin(); it != subst.cend(); ++it) {
        if (t.startsWith(it.key()))
            return it.value() + t.mid(it.key().size());
    }
    return t;
}

// A parameter declaration naming a substituted namespace.
QString declarationText(const char *s, const QHash<QString, QString> &subst)
{
    QString t = text(s);
    // Both quotes are part of the search text, so only a whole attribute value matches: key NS1
    // changes Namespace="NS1" but leaves Namespace="NS10" alone.
    for (auto it = subst.cbegin(); it != subst.cend(); ++it)
        t.replace(QStringLiteral("Namespace=\"") + it.key() + u'"',
                  QStringLiteral("Namespace=\"") + it.value() + u'"');
    return t;
}

} // namespace

void setNamespaceSubstitutions(const QHash<QString, QString> &map)
{
    std::lock_guard lock(substitutionMutex);
    substitutions = map;
}

void runRegistration(const RegistrationStep *steps, std::size_t count)
{
    QHash<QString, QString> subst;
    {
        // Copying the map gives the whole table one consistent set of substitutions and releases
        // this mutex before the registries take their own locks.
        std::lock_guard lock(substitutionMutex);
        subst = substitutions;
    }
    InvokeRegistry &inv = InvokeRegistry::instance();
    TypeRegistry &types = TypeRegistry::instance();
    // An exception from a row ends the run, and the rows before it stay registered.
    for (std::size_t i = 0; i < count; ++i) {
        const RegistrationStep &s = steps[i];
        switch (s.op) {
        case RegistrationOp::Interface:
            inv.registerInterface(s.intf, nsText(s.a, subst), text(s.b), text(s.c), text(s.d));
            break;
        case RegistrationOp::DefaultSoapAction:
            inv.registerDefaultSoapAction(s.intf, nsText(s.a, subst));
            break;
        case RegistrationOp::InvokeOptions:
            inv.registerInvokeOptions(s.intf, InvokeOption(s.flags));
            break;
        case RegistrationOp::MethodInfo:
            inv.registerMethodInfo(s.intf, text(s.a), text(s.b), text(s.c), s.flags);
            break;
        case RegistrationOp::ParamInfo:
            inv.registerParamInfo(s.intf, text(s.a), text(s.b), text(s.c),
                                  declarationText(s.d, subst), s.flags);
            break;
        case RegistrationOp::Class:
            types.registerClass(s.type, nsText(s.a, subst), text(s.b), text(s.c));
            break;
        case RegistrationOp::Type:
            types.registerType(s.type, nsText(s.a, subst), text(s.b), text(s.c));
            break;
        case RegistrationOp::ExternalPropName:
            types.registerExternalPropName(s.type, text(s.a), text(s.b));
            break;
        }
    }
}

void discardRegistrations(const char *unit)
{
    const QString u = text(unit);
    InvokeRegistry::instance().discardUnit(u);
    TypeRegistry::instance().discardUnit(u);
}

} // namespace korva::soap
