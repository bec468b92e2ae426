#pragma once

#include "ModuleConfig.h"

#include <QObject>
#include <QStringList>

namespace korva::db {
class Database;
}
namespace korva::ui {
class LanguageDispatcher;
}

// The shared data module: the module's one database object, the language
// switch every translated form follows, and the grids' localizer.
class TDataModule_Library : public QObject
{
    Q_OBJECT
public:
    // Creating the data module runs DataModuleCreate.
    explicit TDataModule_Library(QObject *owner = nullptr);
    ~TDataModule_Library() override;

    korva::ui::LanguageDispatcher *siLangDispatcher_Main = nullptr;
    korva::db::Database *Database1 = nullptr;

    // Design-time parameter list of Database1 (secrets from configuration).
    static QStringList designTimeParams(const ModuleConfig &config);
    // The role statement of Database1AfterConnect; throws when the configured
    // role name or password could change the statement.
    static QString roleStatement(const ModuleConfig &config);

public slots:
    void DataModuleCreate(QObject *Sender);
    void Database1AfterConnect(QObject *Sender);
    void SetEmpresa(double code);

private:
    ModuleConfig m_config;
};

extern TDataModule_Library *DataModule_Library;
