/*
 * Builds the language dispatcher and the database object that the rest of the module shares, and
 * prepares each database session. The constructor loads the configuration, creates both objects
 * and finally loads the grid translations. When Database1 connects, its hook enables the
 * configured role, sets the session's NLS parameters and selects the company, in that order.
 * Queries find the database by the name Data_Base, so the name set here and the one used in the
 * queries must agree.
 */
#include "U_Datamodule_Library.h"

#include "db/Database.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "ui/Application.h"
#include "ui/Language.h"
#include "ui/Localizer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

// Filled in by LibInit once the constructor has returned, so code that runs during construction
// must use this instead.
TDataModule_Library *DataModule_Library = nullptr;

TDataModule_Library::TDataModule_Library(QObject *owner)
    : QObject(owner)
    , m_config(ModuleConfig::load())
{
    setObjectName(QStringLiteral("DataModule_Library"));
    siLangDispatcher_Main = new korva::ui::LanguageDispatcher(this);
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    korva::ui::LanguageDispatcher::setMain(siLangDispatcher_Main);

    // Both objects are children of the data module, and Qt deletes them with it.
    Database1 = new korva::db::Database(this);
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setDatabaseName(QStringLiteral("Data_Base"));
    Database1->setDriverName(m_config.driver);
    Database1->setParams(designTimeParams(m_config));
    Database1->setAfterConnect([this](korva::db::Database &db) { Database1AfterConnect(&db); });

    DataModuleCreate(this);
}

TDataModule_Library::~TDataModule_Library()
{
    // Cleared only if it still points to this module's dispatcher, so one installed later by other
    // code is left in place. The children are deleted after this body, so the pointer is still
    // valid here.
    if (korva::ui::LanguageDispatcher::main() == siLangDispatcher_Main)
        korva::ui::LanguageDispatcher::setMain(nullptr);
    korva::ui::Localizer::instance().setActive(false);
}

QStringList TDataModule_Library::designTimeParams(const ModuleConfig &c)
{
    // Each item is a NAME=value line. DEFAULT COMPANY is read back by Database1AfterConnect, so
    // its name must stay the same in both places.
    return {
        QStringLiteral("SERVER NAME=") + c.serverName,
        QStringLiteral("NET PROTOCOL=TNS"),
        QStringLiteral("OPEN MODE=READ/WRITE"),
        QStringLiteral("SCHEMA CACHE SIZE=8"),
        QStringLiteral("LANGDRIVER=BLLT1PT0"),
        QStringLiteral("SQLQRYMODE=SERVER"),
        QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
        QStringLiteral("SCHEMA CACHE TIME=-1"),
        QStringLiteral("MAX ROWS=-1"),
        QStringLiteral("BATCH COUNT=200"),
        QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
        QStringLiteral("SCHEMA CACHE DIR="),
        QStringLiteral("ENABLE BCD=FALSE"),
        QStringLiteral("ENABLE INTEGERS=FALSE"),
        QStringLiteral("LIST SYNONYMS=NONE"),
        QStringLiteral("ROWSET SIZE=20"),
        QStringLiteral("BLOBS TO CACHE=6144"),
        QStringLiteral("BLOB SIZE=8192"),
        QStringLiteral("USER NAME=") + c.userName,
        QStringLiteral("PASSWORD=") + c.password,
        QStringLiteral("DEFAULT COMPANY=1"),
    };
}

QString TDataModule_Library::roleStatement(const ModuleConfig &c)
{
    // The role name goes into the statement as a name and the password as a
    // quoted identifier: neither can add SQL of its own.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]{0,127}$"));
    // The first character must be a letter and up to 127 more may follow: APP_ROLE passes, while
    // 1ROLE and APP ROLE throw.
    if (!name.match(c.roleName).hasMatch())
        throw korva::db::DbError(QStringLiteral("The configured database role name is not valid."));
    if (c.rolePassword.contains(QLatin1Char('"')) || c.rolePassword.contains(QChar(0)))
        throw korva::db::DbError(QStringLiteral("The configured database role password is not valid."));
    // Both markers are replaced in one pass, so a password that contains %1 is kept as it is.
    return QStringLiteral("SET ROLE %1 IDENTIFIED BY \"%2\"").arg(c.roleName, c.rolePassword);
}

void TDataModule_Library::DataModuleCreate(QObject *)
{
    const QString path = korva::ui::Localizer::defaultFilePath();
    // A missing translation file is not an error; the localizer is left as it was.
    if (!QFileInfo::exists(path))
        return;
    korva::ui::Localizer &loc = korva::ui::Localizer::instance();
    try {
        // Switched off during loading and on again only when both the file and the language index
        // were accepted, so a half-loaded translation is not put to use.
        loc.setActive(false);
        loc.loadFromFile(path);
        loc.setLanguageIndex(1);
        loc.setActive(true);
    } catch (const std::exception &e) {
        // The failure is reported and not thrown on, so a bad translation file does not by itself
        // prevent the data module from being created.
        loc.setActive(false);
        if (auto *app = korva::ui::Application::instance())
            app->handleException(this, e);
        else
            korva::ui::showPlainError(e);
    }
}

void TDataModule_Library::Database1AfterConnect(QObject *Sender)
{
    auto *db = qobject_cast<korva::db::Database *>(Sender);
    korva::db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    // Comes first so that the calls below run with the privileges of the role.
    q.setSql({roleStatement(m_config)});
    q.execSql();
    q.setSql({QStringLiteral("BEGIN KORVA.SET_NLS_PARAMETERS; END;")});
    q.execSql();
    q.setSql({QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;")});
    // Used when the parameter is absent or is not a number: "12" selects company 12, "abc" leaves
    // 1. The text is read by the rules of the default locale.
    double company = 1;
    if (db && db->hasParam(QStringLiteral("DEFAULT COMPANY"))) {
        bool ok = false;
        const double v = QLocale().toDouble(db->paramValue(QStringLiteral("DEFAULT COMPANY")).trimmed(), &ok);
        if (ok)
            company = v;
    }
    q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    q.execSql();
}

// Changes the company of the session only. The DEFAULT COMPANY parameter keeps its value, so the
// next run of the connect hook selects the company from that parameter again.
void TDataModule_Library::SetEmpresa(double code)
{
    korva::db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.setSql({QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;")});
    q.paramByName(QStringLiteral("empresa")).setAsFloat(code);
    q.execSql();
}
