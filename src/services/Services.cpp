/*
 * Registers the services of the generated table with the SOAP runtime and withdraws them in
 * reverse. Provider namespaces are first gathered from the environment or a settings file and
 * handed to the runtime as a map from placeholder to real value.
 */
#include "Services.h"

#include "ServiceTable.h"
#include "soap/Registration.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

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
    // KORVA_SETTINGS replaces the whole file path, not just its directory.
    QString path = qEnvironmentVariable("KORVA_SETTINGS");
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/korva/report-module.ini");
    const QSettings ini(path, QSettings::IniFormat);
    QHash<QString, QString> map;
    for (const ProviderNamespace &p : providerNamespaces) {
        // The environment wins over the file. A variable holding only blanks trims to empty and
        // counts as unset, so the file's value is used.
        QString value = qEnvironmentVariable(p.environment).trimmed();
        if (value.isEmpty())
            value = ini.value(QLatin1String(p.settingsKey)).toString().trimmed();
        // A provider left unset, or set to its own placeholder, stays out of the map, which thus
        // holds real replacements only.
        if (!value.isEmpty() && value != QLatin1String(p.placeholder))
            map.insert(QString::fromLatin1(p.placeholder), value);
    }
    return map;
}

} // namespace

void korva_register_services()
{
    // Set before the loop so that the substitutions are in place when the first service registers.
    korva::soap::setNamespaceSubstitutions(configuredNamespaces());
    for (const korva::service_table::Entry &service : korva::service_table::services)
        service.registerService();
}

void korva_unregister_services()
{
    const auto &services = korva::service_table::services;
    for (auto it = services.rbegin(); it != services.rend(); ++it)
        it->unregisterService();
}
