#include "UserErrors.h"

#include "U_Datamodule_Library.h"

#include "db/Database.h"
#include "db/DbError.h"
#include "db/Handles.h"
#include "db/Query.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace korva::module {

namespace {

// Portuguese, Spanish, English.
using Texts = const char *const[3];

Texts kLostWindow = {
    "A conexão com o banco de dados foi perdida. Feche esta janela e abra-a novamente; o "
    "sistema se conecta de novo ao banco de dados.",
    "Se perdió la conexión con la base de datos. Cierre esta ventana y ábrala de nuevo; el "
    "sistema vuelve a conectarse a la base de datos.",
    "The connection to the database was lost. Close this window and open it again; the system "
    "connects to the database again.",
};
Texts kLostBatch = {
    "A conexão com o banco de dados foi perdida. Conecte-se novamente e execute o relatório "
    "de novo.",
    "Se perdió la conexión con la base de datos. Vuelva a conectarse y ejecute el informe de "
    "nuevo.",
    "The connection to the database was lost. Connect again and run the report again.",
};
Texts kDatabaseWindow = {
    "O banco de dados não pôde concluir a operação. Se o problema continuar, copie as "
    "informações técnicas (botão direito sobre esta mensagem) e envie-as ao suporte do sistema.",
    "La base de datos no pudo concluir la operación. Si el problema continúa, copie la "
    "información técnica (botón derecho sobre este mensaje) y envíela al soporte del sistema.",
    "The database could not complete the operation. If the problem persists, copy the "
    "technical information (right-click this message) and send it to the system's support.",
};
Texts kDatabaseBatch = {
    "O banco de dados não pôde concluir a operação. Se o problema continuar, informe o suporte "
    "do sistema.",
    "La base de datos no pudo concluir la operación. Si el problema continúa, avise al soporte "
    "del sistema.",
    "The database could not complete the operation. If the problem persists, tell the "
    "system's support.",
};

// In the order of ModuleText.
Texts kModuleTexts[] = {
    { "O módulo de relatórios não pôde ser carregado: %1",
      "No se pudo cargar el módulo de informes: %1", "The report module failed to load: %1" },
    { "O módulo de relatórios não foi iniciado ou já foi liberado.",
      "El módulo de informes no se inició o ya fue liberado.",
      "The report module is not initialized or has been released." },
    { "O programa hospedeiro não tem uma aplicação de janelas (QApplication); o módulo de "
      "relatórios não pode criar suas janelas.",
      "El programa anfitrión no tiene una aplicación de ventanas (QApplication); el módulo de "
      "informes no puede crear sus ventanas.",
      "The host runs without a widget application (QApplication); the report module cannot "
      "create its windows." },
    { "Não foi possível criar a janela do relatório de produtos recepcionados.",
      "No se pudo crear la ventana del informe de productos recibidos.",
      "The received-products report window could not be created." },
    { "Ocorreu uma falha desconhecida no módulo de relatórios.",
      "Se produjo un fallo desconocido en el módulo de informes.",
      "Unknown failure in the report module." },
    { "O relatório foi cancelado.", "Se canceló el informe.", "The report was cancelled." },
    { "Não foi possível vincular o módulo à conexão informada: %1",
      "No se pudo vincular el módulo a la conexión indicada: %1",
      "The module could not be bound to the given connection: %1" },
    { "Não foi possível vincular o módulo à conexão informada: %1 O módulo continua usando a "
      "conexão anterior.",
      "No se pudo vincular el módulo a la conexión indicada: %1 El módulo sigue usando la "
      "conexión anterior.",
      "The module could not be bound to the given connection: %1 It keeps using the previous "
      "connection." },
    { "KorvaOpenHandle: o ponteiro para o identificador é nulo.",
      "KorvaOpenHandle: el puntero para el identificador es nulo.",
      "KorvaOpenHandle: handle is null." },
};

QString pick(Texts &texts, int language)
{
    const int column = language >= 1 && language <= 3 ? language - 1 : 0;
    return QString::fromUtf8(texts[column]);
}

// Texts and states of a connection that is gone: the runtime's, the
// server's, Oracle's.
bool lostConnection(const QString &raw, const QString &sqlState)
{
    if (sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01")
        || sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03"))
        return true;
    static const QRegularExpression lost(
        QStringLiteral("^The connection to the database server was lost"
                       "|^The database connection of \".*\" was lost\\.$"
                       "|^The database connection is closed"
                       "|server closed the connection unexpectedly"
                       "|terminating connection due to administrator command"
                       "|no connection to the server"
                       "|ORA-(03113|03114|03135|02396|12570|12571)\\b"),
        QRegularExpression::DotMatchesEverythingOption);
    return lost.match(raw).hasMatch();
}

// The module's database, when it is bound to a connection that is open.
db::Database *openDatabase()
{
    db::Database *db = db::Session::defaultSession().findDatabase(DataBaseName);
    if (!db || !db->isConnected())
        return nullptr;
    if (db->isAttached() && !db::isHandleOpen(db->handle()))
        return nullptr;
    return db;
}

bool connectionGone()
{
    db::Database *db = db::Session::defaultSession().findDatabase(DataBaseName);
    return db && db->isAttached() && !db::isHandleOpen(db->handle());
}

// The database's message routine; empty when it cannot be asked or fails.
QString askDatabase(const QString &raw)
{
    if (!openDatabase())
        return {};
    try {
        db::Query q;
        q.setDatabaseName(DataBaseName);
        q.setSqlText(messageRoutineSql());
        q.paramByName(QStringLiteral("1")).setAsString(raw);
        q.open();
        return q.fieldByName(QStringLiteral("mensagem")).asString();
    } catch (...) {
        return {};
    }
}

// An answer of the routine that only frames the raw text ("Erro: " + raw).
bool echoes(const QString &answer, const QString &raw)
{
    static const QRegularExpression oraPrefix(QStringLiteral("^(ORA-[0-9]+: *)+"));
    QString core = raw.trimmed();
    core.remove(oraPrefix);
    core = core.trimmed();
    return answer.trimmed().isEmpty() || core.isEmpty() || answer.contains(core);
}

// An error raised by the system's own database code for its users
// (PostgreSQL's RAISE EXCEPTION, Oracle's application errors).
bool applicationError(const QString &raw, const QString &sqlState)
{
    static const QRegularExpression oraApplication(QStringLiteral("^ORA-20[0-9]{3}:"));
    return sqlState == QLatin1String("P0001") || oraApplication.match(raw.trimmed()).hasMatch();
}

UserText translate(const QString &raw, const QString &sqlState, bool databaseError, ErrorPath path)
{
    const int language = moduleLanguage();
    UserText u { {}, raw };
    const bool window = path == ErrorPath::Window;
    if (lostConnection(raw, sqlState)) {
        u.text = pick(window ? kLostWindow : kLostBatch, language);
        return u;
    }
    // The routine is asked about every error (the database may know it);
    // the runtime's own texts are translated first and win.
    const QString answer = askDatabase(raw);
    if (answer.isEmpty() && connectionGone()) {
        u.text = pick(window ? kLostWindow : kLostBatch, language);
        return u;
    }
    if (ui::isRuntimeMessage(raw)) {
        u.text = ui::userMessage(raw, language);
        return u;
    }
    if (!echoes(answer, raw)) {
        u.text = answer;
        return u;
    }
    // The server's own text (English or the server's language): kept as
    // detail. Texts the system's database code raises for users stand.
    if (databaseError && !sqlState.isEmpty() && !applicationError(raw, sqlState)) {
        u.text = pick(window ? kDatabaseWindow : kDatabaseBatch, language);
        return u;
    }
    // The routine's frame around a text it does not know is Portuguese: a
    // window shows it as the database gives it, a batch caller gets the text.
    u.text = answer.isEmpty() || !window ? raw : answer;
    return u;
}

} // namespace

QString messageRoutineSql()
{
    return QStringLiteral("select korva.pkg_erro.mensagem_erro(:1) mensagem from dual");
}

int moduleLanguage()
{
    // Without the data module (before LibInit, after LibExit) no dispatcher
    // is created for the question: that would outlive the module.
    int language = 1;
    if (DataModule_Library && DataModule_Library->siLangDispatcher_Main)
        language = DataModule_Library->siLangDispatcher_Main->activeLanguage();
    else if (QCoreApplication::instance())
        language = ui::LanguageDispatcher::main()->activeLanguage();
    return language >= 1 && language <= 3 ? language : 1;
}

QString moduleText(ModuleText text, int language)
{
    return pick(kModuleTexts[int(text)], language == 0 ? moduleLanguage() : language);
}

UserText userError(const std::exception &error, ErrorPath path)
{
    const QString raw = QString::fromUtf8(error.what());
    // The module's own errors are written for the user already.
    if (dynamic_cast<const ModuleError *>(&error) || dynamic_cast<const UserDbError *>(&error))
        return { raw, {} };
    if (const auto *dbError = dynamic_cast<const db::DbError *>(&error))
        return translate(raw, dbError->sqlState(), true, path);
    return translate(raw, {}, false, path);
}

UserText userError(const QString &raw, ErrorPath path)
{
    return translate(raw, {}, false, path);
}

} // namespace korva::module
