#pragma once

#include <QString>
#include <QStringList>

// Settings the module reads from its environment or settings file, never
// from code: the database role enabled after the module's own login, that
// login, and which driver serves the database object.
//
// Sources, first match wins:
//   environment  KORVA_DB_DRIVER, KORVA_DB_SERVER, KORVA_DB_USER, KORVA_DB_PASSWORD,
//                KORVA_ROLE_NAME, KORVA_ROLE_PASSWORD
//   INI file     $KORVA_SETTINGS, else <config dir>/korva/report-module.ini, with keys
//                database/driver, database/server, database/user, database/password,
//                role/name, role/password
// The role name defaults to KORVA_USER; the driver to ORACLE.
struct ModuleConfig
{
    QString driver;
    QString serverName;
    QString userName;
    QString password;
    QString roleName;
    QString rolePassword;

    static ModuleConfig load();
};
