#include "Services.h"

#include "ServiceModules.h"
#include "soap/Registration.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

struct ServiceModule
{
    void (*registerModule)();
    void (*unregisterModule)();
};

using namespace korva::services;

// Load order of the service modules.
constexpr ServiceModule modules[] = {
    { WSIntegracaoRavex::registerModule, WSIntegracaoRavex::unregisterModule },
    { WSIntegracaoSafeTrace::registerModule, WSIntegracaoSafeTrace::unregisterModule },
    { WS_CEP::registerModule, WS_CEP::unregisterModule },
    { WSCargas::registerModule, WSCargas::unregisterModule },
    { WSNFe::registerModule, WSNFe::unregisterModule },
    { WSCTe::registerModule, WSCTe::unregisterModule },
    { WSMDFe::registerModule, WSMDFe::unregisterModule },
    { InvoiceCareServices1::registerModule, InvoiceCareServices1::unregisterModule },
    { WS_MDE::registerModule, WS_MDE::unregisterModule },
    { U_RoterizacaoVisilogWS::registerModule, U_RoterizacaoVisilogWS::unregisterModule },
    { ApisulLog::registerModule, ApisulLog::unregisterModule },
    { WS_PamCard::registerModule, WS_PamCard::unregisterModule },
    { U_AverbacaoSeguroATM::registerModule, U_AverbacaoSeguroATM::unregisterModule },
};

// The outside providers' namespaces that the contracts leave open: the
// placeholder each registration carries (as in Namespaces.contract) and
// where its real value is set.
struct ProviderNamespace
{
    const char *placeholder;
    const char *environment;
    const char *settingsKey; // in the module's settings file
};

constexpr ProviderNamespace providerNamespaces[] = {
    { "http://ws.sivira.example/sivirafull/Service.asmx", "KORVA_SOAP_NS_TRACKING",
      "soap/tracking" },
    { "http://leitorcarnes.example/", "KORVA_SOAP_NS_TRACEABILITY", "soap/traceability" },
    { "http://transacional.cartaofrete.example", "KORVA_SOAP_NS_FREIGHTCARD", "soap/freightcard" },
};

QHash<QString, QString> configuredNamespaces()
{
    QString path = qEnvironmentVariable("KORVA_SETTINGS");
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/korva/report-module.ini");
    const QSettings ini(path, QSettings::IniFormat);
    QHash<QString, QString> map;
    for (const ProviderNamespace &p : providerNamespaces) {
        QString value = qEnvironmentVariable(p.environment).trimmed();
        if (value.isEmpty())
            value = ini.value(QLatin1String(p.settingsKey)).toString().trimmed();
        if (!value.isEmpty() && value != QLatin1String(p.placeholder))
            map.insert(QString::fromLatin1(p.placeholder), value);
    }
    return map;
}

} // namespace

void korva_register_services()
{
    korva::soap::setNamespaceSubstitutions(configuredNamespaces());
    for (const ServiceModule &m : modules)
        m.registerModule();
}

void korva_unregister_services()
{
    for (auto it = std::rbegin(modules); it != std::rend(modules); ++it)
        it->unregisterModule();
}
