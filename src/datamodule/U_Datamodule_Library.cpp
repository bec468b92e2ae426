/*
 * Builds what the module's screens share and prepares each new database session. The constructor
 * creates the language dispatcher, the database object, the styles and the image lists, then loads
 * the grids' translations. Connecting Database1 later triggers its callback, which sets the role,
 * the NLS parameters and the company, in that order. The main dispatcher and the localizer are
 * reached through static access, so the destructor has to withdraw them itself; the objects
 * created with this module as parent go with it.
 */
#include "U_Datamodule_Library.h"

#include "db/Database.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "ui/Application.h"
#include "ui/ImageList.h"
#include "ui/Language.h"
#include "ui/Localizer.h"
#include "ui/Styles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

// The constructor does not assign this pointer; whoever creates the module does. Readers such as
// moduleLanguage test it for null first.
TDataModule_Library *DataModule_Library = nullptr;

// The configuration is loaded before the body runs because designTimeParams reads it there, and
// roleStatement reads the same copy at every connect.
TDataModule_Library::TDataModule_Library(QObject *owner)
    : QObject(owner)
    , m_config(ModuleConfig::load())
{
    setObjectName(QStringLiteral("DataModule_Library"));
    siLangDispatcher_Main = new korva::ui::LanguageDispatcher(this);
    siLangDispatcher_Main->setObjectName(QStringLiteral("siLangDispatcher_Main"));
    korva::ui::LanguageDispatcher::setMain(siLangDispatcher_Main);

    Database1 = new korva::db::Database(this);
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setDatabaseName(DataBaseName);
    Database1->setDriverName(m_config.driver);
    Database1->setParams(designTimeParams(m_config));
    // Installed during construction, so that the first connection already gets its role, NLS
    // settings and company.
    Database1->setAfterConnect([this](korva::db::Database &db) { Database1AfterConnect(&db); });

    createStyles();
    createImageLists();

    DataModuleCreate(this);
}

TDataModule_Library::~TDataModule_Library()
{
    // Another dispatcher may have become the main one meanwhile and must stay. Its own is
    // withdrawn here, before QObject deletes it as a child and the static pointer would dangle.
    if (korva::ui::LanguageDispatcher::main() == siLangDispatcher_Main)
        korva::ui::LanguageDispatcher::setMain(nullptr);
    korva::ui::Localizer::instance().setActive(false);
}

// cxStyle1 to cxStyle11 in Verdana 8, cxStyle12 in Tahoma 10; cxStyle13 to
// cxStyle23 repeat the colours of cxStyle1 to cxStyle11 in Tahoma 10, the
// header-like ones bold. Default and Default2 are both "Windows Standard";
// Default2 adds the band header of banded views.
void TDataModule_Library::createStyles()
{
    using korva::ui::GridStyle;
    using korva::ui::StyleSlot;
    Main_StyleRepository = new korva::ui::StyleRepository(this);
    Main_StyleRepository->setObjectName(QStringLiteral("Main_StyleRepository"));

    const QColor white(Qt::white), black(Qt::black), grey(0x80, 0x80, 0x80);
    const QColor face(0xD4, 0xD0, 0xC8), navy(0x0A, 0x24, 0x6A);
    // A default-constructed QColor is invalid, so it carries no fixed colour.
    const QColor windowText; // the system's window text
    struct Look
    {
        QColor color, text;
        bool bold;
    };
    // The position in this table decides the style numbers: row i supplies cxStyle(i+1) and
    // cxStyle(i+13). The Footer row, i = 3, becomes cxStyle4 and cxStyle16. Inserting or moving a
    // row would shift the names that the sheets below refer to.
    const Look looks[11] = {
        { white, black, false }, // cxStyle1  Content
        { QColor(0xF1, 0xF0, 0xED), black, false }, // cxStyle2  ContentEven
        { white, black, false }, // cxStyle3  ContentOdd
        { face, black, true }, // cxStyle4  Footer
        { grey, face, true }, // cxStyle5  Group
        { QColor(0x3A, 0x6E, 0xA5), white, true }, // cxStyle6  GroupByBox
        { QColor(0xDE, 0xDE, 0xBC), windowText, true }, // cxStyle7  Header
        { navy, white, false }, // cxStyle8  Inactive
        { face, black, false }, // cxStyle9  Indicator
        { white, navy, false }, // cxStyle10 Preview
        { navy, white, false }, // cxStyle11 Selection
    };
    auto styleName = [](int n) { return QStringLiteral("cxStyle%1").arg(n); };
    // The bold flag is not used in this pass; it takes effect only in the Tahoma copies below.
    for (int i = 0; i < 11; ++i)
        Main_StyleRepository->addStyle({ styleName(i + 1), looks[i].color, looks[i].text,
                                         QFont(QStringLiteral("Verdana"), 8) });
    Main_StyleRepository->addStyle(
        { styleName(12), face, black, QFont(QStringLiteral("Tahoma"), 10) });
    for (int i = 0; i < 11; ++i) {
        QFont f(QStringLiteral("Tahoma"), 10);
        f.setBold(looks[i].bold);
        Main_StyleRepository->addStyle({ styleName(13 + i), looks[i].color, looks[i].text, f });
    }

    korva::ui::GridStyleSheet sheet;
    sheet.name = QStringLiteral("Default");
    sheet.caption = QStringLiteral("Windows Standard");
    sheet.parts = {
        { StyleSlot::Content, styleName(1) },    { StyleSlot::ContentEven, styleName(2) },
        { StyleSlot::ContentOdd, styleName(3) }, { StyleSlot::Inactive, styleName(8) },
        { StyleSlot::Selection, styleName(11) }, { StyleSlot::Footer, styleName(4) },
        { StyleSlot::Group, styleName(5) },      { StyleSlot::GroupByBox, styleName(6) },
        { StyleSlot::Header, styleName(7) },     { StyleSlot::Indicator, styleName(9) },
        { StyleSlot::Preview, styleName(10) },
    };
    Main_StyleRepository->addStyleSheet(sheet);
    // Reusing the same object carries over the caption and the eleven parts, so a change to them
    // above reaches both sheets.
    sheet.name = QStringLiteral("Default2");
    sheet.parts.insert(StyleSlot::BandHeader, styleName(12));
    Main_StyleRepository->addStyleSheet(sheet);
}

// The system's vehicle, check-list and tyre pictures; screens fill them.
void TDataModule_Library::createImageLists()
{
    auto make = [this](const char *name, QSize size) {
        auto *list = new korva::ui::ImageList(size, true, this);
        list->setObjectName(QString::fromLatin1(name));
        return list;
    };
    imageListVeiculos = make("imageListVeiculos", QSize(256, 150));
    ImageListCheckListVeiculos = make("ImageListCheckListVeiculos", QSize(256, 150));
    ImageListPneus = make("ImageListPneus", QSize(48, 70));
}

QStringList TDataModule_Library::designTimeParams(const ModuleConfig &c)
{
    // Entries have the form NAME=value. Database1AfterConnect looks up DEFAULT COMPANY by that
    // exact name, so renaming it here would make each connection start with company 1.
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
    // The pattern wants a letter first and at most 127 further characters: APP_ROLE passes, while
    // an empty name, 1ROLE or "A B" throws.
    if (!name.match(c.roleName).hasMatch())
        throw korva::db::DbError(QStringLiteral("The configured database role name is not valid."));
    // A double quote would end the quoted identifier early. The error text leaves the password
    // out.
    if (c.rolePassword.contains(QLatin1Char('"')) || c.rolePassword.contains(QChar(0)))
        throw korva::db::DbError(
            QStringLiteral("The configured database role password is not valid."));
    // The two-argument arg() fills both places in one pass, so a %1 inside the password stays as
    // it is.
    return QStringLiteral("SET ROLE %1 IDENTIFIED BY \"%2\"").arg(c.roleName, c.rolePassword);
}

void TDataModule_Library::DataModuleCreate(QObject *)
{
    const QString path = korva::ui::Localizer::defaultFilePath();
    // Without a translation file the localizer is left untouched; this is not an error.
    if (!QFileInfo::exists(path))
        return;
    korva::ui::Localizer &loc = korva::ui::Localizer::instance();
    try {
        // Switched off during the load and on again only as the last step, so a half-loaded file
        // is never active.
        loc.setActive(false);
        loc.loadFromFile(path);
        loc.setLanguageIndex(1);
        loc.setActive(true);
    } catch (const std::exception &e) {
        // The constructor calls this method, so an exception leaving it would abort the creation
        // of the module. The failure is shown instead and the grids go on without translation.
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
    q.setDatabaseName(DataBaseName);
    // The role comes first because in Oracle its privileges count only once it is enabled, and the
    // calls below may need them. An invalid role setting throws here, before any statement is
    // sent.
    q.setSql({ roleStatement(m_config) });
    q.execSql();
    q.setSql({ QStringLiteral("BEGIN KORVA.SET_NLS_PARAMETERS; END;") });
    q.execSql();
    q.setSql({ QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;") });
    // A company code is written with plain digits, whatever the host's
    // locale; anything else selects company 1.
    double company = 1;
    if (db && db->hasParam(QStringLiteral("DEFAULT COMPANY"))) {
        bool ok = false;
        const double v = QLocale::c().toDouble(
            db->paramValue(QStringLiteral("DEFAULT COMPANY")).trimmed(), &ok);
        if (ok && std::isfinite(v))
            company = v;
    }
    q.paramByName(QStringLiteral("empresa")).setAsFloat(company);
    q.execSql();
}

// Changes the company of the running session, which CurrentCompany and CompanyLogo read back
// through the same package. The DEFAULT COMPANY parameter is not updated, so a new connection
// starts from that parameter again.
void TDataModule_Library::SetEmpresa(double code)
{
    korva::db::Query q;
    q.setDatabaseName(DataBaseName);
    q.setSql({ QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;") });
    q.paramByName(QStringLiteral("empresa")).setAsFloat(code);
    q.execSql();
}
