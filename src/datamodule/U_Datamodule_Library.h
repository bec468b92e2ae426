#pragma once

#include "ModuleConfig.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace korva::db {
class Database;
}
namespace korva::ui {
class ImageList;
class LanguageDispatcher;
class StyleRepository;
} // namespace korva::ui

// The name of the module's one database object, Database1 of the data
// module; every query of the module, stored or built in code, names it.
inline const QString DataBaseName = QStringLiteral("Data_Base");

// The shared data module: the module's one database object, the language
// switch every translated form follows, the grids' localizer, and the grid
// styles and image lists that the system's screens bind to.
class TDataModule_Library : public QObject
{
    Q_OBJECT
public:
    // Creating the data module runs DataModuleCreate.
    explicit TDataModule_Library(QObject *owner = nullptr);
    ~TDataModule_Library() override;

    korva::ui::LanguageDispatcher *siLangDispatcher_Main = nullptr;
    korva::db::Database *Database1 = nullptr;
    korva::ui::StyleRepository *Main_StyleRepository = nullptr;
    korva::ui::ImageList *imageListVeiculos = nullptr;
    korva::ui::ImageList *ImageListCheckListVeiculos = nullptr;
    korva::ui::ImageList *ImageListPneus = nullptr;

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
    void createStyles();
    void createImageLists();

    ModuleConfig m_config;
};

extern TDataModule_Library *DataModule_Library;
