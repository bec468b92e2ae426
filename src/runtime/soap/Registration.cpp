#include "Registration.h"
#include "InvokeRegistry.h"
#include "TypeRegistry.h"

namespace korva::soap {

namespace {

QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

void runRegistration(const RegistrationStep *steps, std::size_t count)
{
    InvokeRegistry &inv = InvokeRegistry::instance();
    TypeRegistry &types = TypeRegistry::instance();
    for (std::size_t i = 0; i < count; ++i) {
        const RegistrationStep &s = steps[i];
        switch (s.op) {
        case RegistrationOp::Interface:
            inv.registerInterface(s.intf, text(s.a), text(s.b), text(s.c), text(s.d));
            break;
        case RegistrationOp::DefaultSoapAction:
            inv.registerDefaultSoapAction(s.intf, text(s.a));
            break;
        case RegistrationOp::InvokeOptions:
            inv.registerInvokeOptions(s.intf, InvokeOption(s.flags));
            break;
        case RegistrationOp::MethodInfo:
            inv.registerMethodInfo(s.intf, text(s.a), text(s.b), text(s.c), s.flags);
            break;
        case RegistrationOp::ParamInfo:
            inv.registerParamInfo(s.intf, text(s.a), text(s.b), text(s.c), text(s.d), s.flags);
            break;
        case RegistrationOp::Class:
            types.registerClass(s.type, text(s.a), text(s.b), text(s.c));
            break;
        case RegistrationOp::Type:
            types.registerType(s.type, text(s.a), text(s.b), text(s.c));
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
