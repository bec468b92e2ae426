/*
 * Builds the module's settings afresh on each load: the settings file is located first, then pick
 * resolves each field from its variable, its key or its fallback. A field found nowhere and
 * without a fallback is left empty, with no error raised here.
 */
#include "ModuleConfig.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString pick(const char *env, const QSettings &ini, const QString &key,
             const QString &fallback = {})
{
    const QByteArray v = qgetenv(env);
    // A variable set to an empty text counts as unset, so it cannot blank out a value from the
    // file.
    if (!v.isEmpty())
        return QString::fromLocal8Bit(v);
    return ini.value(key, fallback).toString();
}
} // namespace

ModuleConfig ModuleConfig::load()
{
    QString path = QString::fromLocal8Bit(qgetenv("KORVA_SETTINGS"));
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/korva/report-module.ini");
    const QSettings ini(path, QSettings::IniFormat);
    ModuleConfig c;
    c.driver
        = pick("KORVA_DB_DRIVER", ini, QStringLiteral("database/driver"), QStringLiteral("ORACLE"));
    c.serverName = pick("KORVA_DB_SERVER", ini, QStringLiteral("database/server"));
    c.userName = pick("KORVA_DB_USER", ini, QStringLiteral("database/user"));
    c.password = pick("KORVA_DB_PASSWORD", ini, QStringLiteral("database/password"));
    c.roleName
        = pick("KORVA_ROLE_NAME", ini, QStringLiteral("role/name"), QStringLiteral("KORVA_USER"));
    c.rolePassword = pick("KORVA_ROLE_PASSWORD", ini, QStringLiteral("role/password"));
    return c;
}
