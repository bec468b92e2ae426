/*
 * Supplies the texts of message boxes in the user's language and shows the boxes. Titles and
 * button captions come from a shared table of strings, filled by registerMessageStrings() or,
 * failing that, from the stored form definitions, with English as the last resort. Runtime error
 * texts take another path: userMessage() recognises the English wording by pattern and rebuilds it
 * in the wanted language, keeping the variable parts. messageBox() displays its text as given, so
 * callers translate it beforehand. While a MessageSink is active, boxes are recorded and answered
 * by it instead of being shown.
 */
#include "Messages.h"

#include "Language.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <vector>

namespace korva::ui {

namespace {
// The sink that receives message boxes, or null when they go to the screen. Each sink remembers
// the one before it, which makes a stack.
MessageSink *s_sink = nullptr;

int clampLanguage(int language)
{
    // Out-of-range numbers fall back to 1, not to the nearest language: both 0 and 4 give 1.
    // Callers subtract 1 to index the texts, so this also keeps the index within 0..2.
    return language >= 1 && language <= 3 ? language : 1;
}

// Message strings of the stored translation tables, by lower-case key.
QHash<QString, QStringList> &strings()
{
    static QHash<QString, QStringList> table;
    return table;
}

// Before any table has been loaded, the strings of the first stored
// definition that carries a translation table with message strings.
void loadStoredStrings()
{
    // The search runs at most once, even when it finds nothing; otherwise each lookup would read
    // the definitions again. A table registered earlier makes it unnecessary.
    static bool tried = false;
    if (tried || !strings().isEmpty())
        return;
    tried = true;
    // Sorted by name, so that the same definition wins on each run.
    const QStringList files = QDir(QStringLiteral(":/forms"))
                                  .entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(QStringLiteral(":/forms/") + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // A cheap test on the raw bytes saves parsing definitions that cannot hold message
        // strings.
        if (!bytes.contains("\"strings\""))
            continue;
        // Depth-first search: the component itself, then its children in order. It is a
        // std::function because the lambda has to call itself by name. True ends the whole search,
        // even when the table found has no entries.
        std::function<bool(const QJsonObject &)> walk = [&](const QJsonObject &c) {
            if (c.value(QLatin1String("class")).toString() == QLatin1String("Translation")
                && c.value(QLatin1String("strings")).isObject()) {
                const QJsonObject o = c.value(QLatin1String("strings")).toObject();
                QHash<QString, QStringList> found;
                for (auto it = o.begin(); it != o.end(); ++it) {
                    QStringList values;
                    for (const QJsonValue &v : it.value().toArray())
                        values << v.toString();
                    found.insert(it.key(), values);
                }
                registerMessageStrings(found);
                return true;
            }
            for (const QJsonValue &child : c.value(QLatin1String("components")).toArray())
                if (walk(child.toObject()))
                    return true;
            return false;
        };
        if (walk(QJsonDocument::fromJson(bytes).object()))
            return;
    }
}

// The table's text for the key, or the English one when the lookup gives nothing. An entry that is
// present but empty counts as nothing, so it does not lead to a blank title or button.
QString stringOr(const char *key, const char *english, int language)
{
    const QString s = messageString(QString::fromLatin1(key), language);
    return s.isEmpty() ? QString::fromUtf8(english) : s;
}

// Runtime error texts: the English text as the runtime writes it (%1, %2 for
// its variable parts), then Portuguese, Spanish and English for the user.
// Texts that name internal objects get a user text without the name.
struct RuntimeText
{
    // Compared with the whole message. Placeholders must be numbered in order of appearance, since
    // compiledTexts() turns them into captures counted from the left.
    const char *runtime;
    // Indexed by language number minus 1. A text may leave out a placeholder: the connection name
    // in the first entry is recognised but not shown.
    const char *texts[3];
};

// Searched from the top, and the first match wins, so a specific text must stand before a general
// one. "Cannot write the spreadsheet 'a.xls': it is a folder." also fits the entry ending in ":
// %2"; were that one first, %2 would carry "it is a folder." untranslated into the Portuguese
// text.
const RuntimeText kRuntimeTexts[] = {
    { "The database connection of \"%1\" was lost.",
      { "A conexão com o banco de dados foi perdida.",
        "Se perdió la conexión con la base de datos.",
        "The connection to the database was lost." } },
    { "The connection to the database server was lost.",
      { "A conexão com o servidor de banco de dados foi perdida.",
        "Se perdió la conexión con el servidor de base de datos.",
        "The connection to the database server was lost." } },
    { "The connection to the database server was lost: %1",
      { "A conexão com o servidor de banco de dados foi perdida: %1",
        "Se perdió la conexión con el servidor de base de datos: %1",
        "The connection to the database server was lost: %1" } },
    { "The database connection is closed.",
      { "A conexão com o banco de dados está fechada.",
        "La conexión con la base de datos está cerrada.", "The database connection is closed." } },
    { "The database connection is closed; the remaining rows cannot be read.",
      { "A conexão com o banco de dados está fechada; as linhas restantes não podem ser lidas.",
        "La conexión con la base de datos está cerrada; las filas restantes no se pueden leer.",
        "The database connection is closed; the remaining rows cannot be read." } },
    { "Cannot connect to the database: %1",
      { "Não foi possível conectar ao banco de dados: %1",
        "No se pudo conectar a la base de datos: %1", "Cannot connect to the database: %1" } },
    { "Out of memory while connecting to the database.",
      { "Memória insuficiente ao conectar ao banco de dados.",
        "Memoria insuficiente al conectar a la base de datos.",
        "Out of memory while connecting to the database." } },
    { "Invalid date for a parameter.",
      { "Data inválida em um parâmetro.", "Fecha no válida en un parámetro.",
        "Invalid date for a parameter." } },
    { "Invalid number for a parameter: %1",
      { "Número inválido em um parâmetro: %1", "Número no válido en un parámetro: %1",
        "Invalid number for a parameter: %1" } },
    { "'%1' is not a valid date and time.",
      { "'%1' não é uma data e hora válida.", "'%1' no es una fecha y hora válida.",
        "'%1' is not a valid date and time." } },
    { "'%1' is not a valid floating point value.",
      { "'%1' não é um número válido.", "'%1' no es un número válido.",
        "'%1' is not a valid number." } },
    // Data grids
    { "No records found",
      { "Nenhum registro encontrado", "Ningún registro encontrado", "No records found" } },
    { "No printer is installed.",
      { "Nenhuma impressora está instalada.", "No hay ninguna impresora instalada.",
        "No printer is installed." } },
    { "No printer is installed. Save the report as a PDF file",
      { "Nenhuma impressora está instalada. Salvar o relatório em um arquivo PDF",
        "No hay ninguna impresora instalada. Guardar el informe en un archivo PDF",
        "No printer is installed. Save the report as a PDF file" } },
    { "PDF files (*.pdf)",
      { "Arquivos PDF (*.pdf)", "Archivos PDF (*.pdf)", "PDF files (*.pdf)" } },
    { "The printer \"%1\" cannot be used.",
      { "A impressora \"%1\" não pode ser usada.", "No se puede usar la impresora \"%1\".",
        "The printer \"%1\" cannot be used." } },
    { "The report has no pages to print.",
      { "O relatório não tem páginas para imprimir.", "El informe no tiene páginas para imprimir.",
        "The report has no pages to print." } },
    { "The report has no pages to write.",
      { "O relatório não tem páginas para gravar.", "El informe no tiene páginas para guardar.",
        "The report has no pages to write." } },
    { "There is nothing to print.",
      { "Não há nada para imprimir.", "No hay nada para imprimir.",
        "There is nothing to print." } },
    { "The file \"%1\" cannot be written.",
      { "O arquivo \"%1\" não pode ser gravado.", "No se puede guardar el archivo \"%1\".",
        "The file \"%1\" cannot be written." } },
    { "The file \"%1\" cannot be opened.",
      { "O arquivo \"%1\" não pode ser aberto.", "No se puede abrir el archivo \"%1\".",
        "The file \"%1\" cannot be opened." } },
    { "The file \"%1\" is not a report archive.",
      { "O arquivo \"%1\" não é um arquivo de relatório.",
        "El archivo \"%1\" no es un archivo de informe.",
        "The file \"%1\" is not a report archive." } },
    { "No file name was given for the PDF file.",
      { "O nome do arquivo PDF não foi informado.", "No se indicó el nombre del archivo PDF.",
        "No file name was given for the PDF file." } },
    { "No output file name was given for the report.",
      { "O nome do arquivo de saída do relatório não foi informado.",
        "No se indicó el nombre del archivo de salida del informe.",
        "No output file name was given for the report." } },
    { "The report's data is no longer available; run the report again.",
      { "Os dados do relatório não estão mais disponíveis; execute o relatório novamente.",
        "Los datos del informe ya no están disponibles; ejecute el informe de nuevo.",
        "The report's data is no longer available; run the report again." } },
    { "The report's definition has changed; run the report again.",
      { "O relatório foi alterado; execute o relatório novamente.",
        "El informe fue modificado; ejecute el informe de nuevo.",
        "The report has changed; run the report again." } },
    { "The report's data set is not open.",
      { "Os dados do relatório não estão abertos.", "Los datos del informe no están abiertos.",
        "The report's data is not open." } },
    { "Cannot create the spreadsheet '%1': %2",
      { "Não foi possível criar a planilha '%1': %2",
        "No se pudo crear la hoja de cálculo '%1': %2",
        "Cannot create the spreadsheet '%1': %2" } },
    { "Cannot write the spreadsheet '%1': it is a folder.",
      { "Não foi possível gravar a planilha '%1': é uma pasta.",
        "No se pudo guardar la hoja de cálculo '%1': es una carpeta.",
        "Cannot write the spreadsheet '%1': it is a folder." } },
    { "Cannot write the spreadsheet '%1': %2",
      { "Não foi possível gravar a planilha '%1': %2",
        "No se pudo guardar la hoja de cálculo '%1': %2",
        "Cannot write the spreadsheet '%1': %2" } },
    { "Cannot replace the spreadsheet '%1': %2",
      { "Não foi possível substituir a planilha '%1': %2",
        "No se pudo reemplazar la hoja de cálculo '%1': %2",
        "Cannot replace the spreadsheet '%1': %2" } },
    { "The spreadsheet '%1' does not exist.",
      { "A planilha '%1' não existe.", "La hoja de cálculo '%1' no existe.",
        "The spreadsheet '%1' does not exist." } },
    { "No file name was given for the spreadsheet.",
      { "O nome do arquivo da planilha não foi informado.",
        "No se indicó el nombre del archivo de la hoja de cálculo.",
        "No file name was given for the spreadsheet." } },
    { "The data set to export is not open.",
      { "Os dados a exportar não estão abertos.", "Los datos a exportar no están abiertos.",
        "The data to export is not open." } },
    { "There is no data set to export.",
      { "Não há dados para exportar.", "No hay datos para exportar.",
        "There is no data to export." } },
    { "There is no report to export.",
      { "Não há relatório para exportar.", "No hay informe para exportar.",
        "There is no report to export." } },
    { "An unknown error occurred.",
      { "Ocorreu um erro desconhecido.", "Se produjo un error desconocido.",
        "An unknown error occurred." } },

    // Host interface: calls from a thread the module does not serve.
    { "The report module was called from another thread; call it only from the thread that "
      "loaded it.",
      { "O módulo de relatórios foi chamado de outra thread; chame-o apenas da thread que o "
        "carregou.",
        "El módulo de informes fue llamado desde otro hilo; llámelo solo desde el hilo que lo "
        "cargó.",
        "The report module was called from another thread; call it only from the thread that "
        "loaded it." } },

    // Handles handed over by a host; the report footer's page counter.
    { "Invalid database handle: %1 is not an open connection.",
      { "O identificador de conexão %1 não é uma conexão aberta.",
        "El identificador de conexión %1 no es una conexión abierta.",
        "The connection handle %1 is not an open connection." } },
    { "Invalid database handle: %1 belongs to session \"%2\", not \"%3\".",
      { "O identificador de conexão %1 pertence a outra sessão do programa.",
        "El identificador de conexión %1 pertenece a otra sesión del programa.",
        "The connection handle %1 belongs to another session of the program." } },
    { "Invalid database handle: connection %1 is closed.",
      { "A conexão %1 está fechada.", "La conexión %1 está cerrada.",
        "The connection %1 is closed." } },
    { "Unknown database driver \"%1\".",
      { "O driver de banco de dados \"%1\" não existe.",
        "El controlador de base de datos \"%1\" no existe.", "Unknown database driver \"%1\"." } },
    { "The Oracle driver is not installed: %1",
      { "O driver do Oracle não está instalado neste computador; peça ao suporte que o instale.",
        "El controlador de Oracle no está instalado en este equipo; pida al soporte que lo "
        "instale.",
        "The Oracle driver is not installed on this computer; ask the support to install it." } },
    { "Page %1 of %2", { "Pág. %1 de %2", "Pág. %1 de %2", "Page %1 of %2" } },
    { "Pág. %1 de %2", { "Pág. %1 de %2", "Pág. %1 de %2", "Page %1 of %2" } },

    // Output files: symbolic links of other users are not written through.
    { "The file \"%1\" is a symbolic link that belongs to another user; it was not written.",
      { "O arquivo \"%1\" é um link simbólico de outro usuário; ele não foi gravado.",
        "El archivo \"%1\" es un enlace simbólico de otro usuario; no se guardó.",
        "The file \"%1\" is a symbolic link that belongs to another user; it was not written." } },
};

struct CompiledText
{
    QRegularExpression pattern;
    const RuntimeText *text;
};

// Each runtime text as an anchored pattern: its fixed parts literally, each
// %n as a capture (the last part may span lines, such as a server's text).
const std::vector<CompiledText> &compiledTexts()
{
    static const std::vector<CompiledText> compiled = [] {
        std::vector<CompiledText> out;
        static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
        for (const RuntimeText &t : kRuntimeTexts) {
            const QString runtime = QString::fromUtf8(t.runtime);
            QString re = QStringLiteral("^");
            // Start of the fixed part not yet copied; it moves past each placeholder. "Page %1 of
            // %2" yields the start anchor, "Page ", a capture, " of ", a capture and the end
            // anchor.
            qsizetype at = 0;
            for (auto it = placeholder.globalMatch(runtime); it.hasNext();) {
                const auto m = it.next();
                re += QRegularExpression::escape(runtime.mid(at, m.capturedStart() - at));
                re += QStringLiteral("(.*?)");
                at = m.capturedEnd();
            }
            // The tail after the last placeholder, or the whole text when there is none. Without
            // escaping, the parentheses and star of "PDF files (*.pdf)" would be read as pattern
            // syntax. The anchors keep an entry from matching inside a longer message.
            re += QRegularExpression::escape(runtime.mid(at)) + QStringLiteral("$");
            out.push_back(
                { QRegularExpression(re, QRegularExpression::DotMatchesEverythingOption), &t });
        }
        return out;
    }();
    return compiled;
}

int activeLanguage()
{
    return LanguageDispatcher::main()->activeLanguage();
}
} // namespace

// Merges into the shared table. Keys are lower-cased here and in messageString(), which makes
// lookups ignore case; a key already present gets the new list as a whole. Registering a string
// before the first lookup also keeps loadStoredStrings() from searching the definitions.
void registerMessageStrings(const QHash<QString, QStringList> &values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        strings().insert(it.key().toLower(), it.value());
}

// An unknown key gives an empty string. Language 0 does not mean the active language here, as it
// does in userMessage(), but counts as 1.
QString messageString(const QString &key, int language)
{
    loadStoredStrings();
    const QStringList values = strings().value(key.toLower());
    const int i = clampLanguage(language) - 1;
    // A list too short for the language gives its first text: with two values and language 3, i is
    // 2, so value 0 is used. value(0) also copes with an empty list.
    return i < values.size() ? values.at(i) : values.value(0);
}

// The key doubles as the English text, so a title exists even without a table. A question is
// looked up under "Confirm".
QString messageTitle(MessageKind kind, int language)
{
    switch (kind) {
    case MessageKind::Information:
        return stringOr("Information", "Information", language);
    case MessageKind::Warning:
        return stringOr("Warning", "Warning", language);
    case MessageKind::Error:
        return stringOr("Error", "Error", language);
    case MessageKind::Question:
        return stringOr("Confirm", "Confirm", language);
    }
    return {};
}

// The ampersand in the English fallbacks marks the keyboard mnemonic. Captions from the table are
// used as they stand, so they need their own.
QString buttonCaption(MessageResult button, int language)
{
    switch (button) {
    case MessageResult::Ok:
        return stringOr("OK", "OK", language);
    case MessageResult::Yes:
        return stringOr("Yes", "&Yes", language);
    case MessageResult::No:
        return stringOr("No", "&No", language);
    }
    return {};
}

// The patterns are tried in turn, and the first hit supplies the stored text and the captured
// parts. "Page 3 of 10" in language 1 captures "3" and "10" and becomes "Pág. 3 de 10". A message
// that fits no pattern comes back unchanged.
QString userMessage(const QString &message, int language)
{
    // 0 stands for the active language and has to be resolved before clamping, which would turn it
    // into 1.
    const int lang = clampLanguage(language == 0 ? activeLanguage() : language);
    for (const CompiledText &c : compiledTexts()) {
        const QRegularExpressionMatch m = c.pattern.match(message);
        if (!m.hasMatch())
            continue;
        // One pass, so that a variable part holding "%2" stays as it is.
        const QString text = QString::fromUtf8(c.text->texts[lang - 1]);
        QString out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
                // The digit is the capture number. One digit is enough, as the patterns accept
                // only %1 to %9; a number without a capture adds nothing.
                out += m.captured(text.at(i + 1).digitValue());
                ++i;
            } else {
                out += text.at(i);
            }
        }
        return out;
    }
    return message;
}

// Uses the same patterns as userMessage(), so true means that a stored text exists for the
// message. In English that text is often the same wording.
bool isRuntimeMessage(const QString &message)
{
    for (const CompiledText &c : compiledTexts()) {
        if (c.pattern.match(message).hasMatch())
            return true;
    }
    return false;
}

// Blocks until the box is answered, while the application's events go on being handled. The
// language is read once, for both the title and the buttons.
MessageResult messageBox(const QString &text, MessageKind kind, MessageButtons buttons)
{
    const int language = activeLanguage();
    const QString title = messageTitle(kind, language);
    // Checked before a widget is created, so recorded boxes need no display. The title is made
    // first because the entry carries it.
    if (s_sink)
        return s_sink->record({ text, kind, buttons, title });

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (kind) {
    case MessageKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageKind::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    // Buttons are added by caption instead of using the standard ones, so that their words come
    // from the table and not from Qt's own translation.
    if (buttons == MessageButtons::Ok) {
        QPushButton *ok
            = box.addButton(buttonCaption(MessageResult::Ok, language), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        // Lets Escape and the window's close button end the box too; the answer is Ok either way.
        box.setEscapeButton(ok);
        box.exec();
        return MessageResult::Ok;
    }
    QPushButton *yes
        = box.addButton(buttonCaption(MessageResult::Yes, language), QMessageBox::YesRole);
    QPushButton *no
        = box.addButton(buttonCaption(MessageResult::No, language), QMessageBox::NoRole);
    // Enter answers yes; Escape or closing the window counts as a click on no.
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? MessageResult::Yes : MessageResult::No;
}

MessageSink::MessageSink()
    : m_previous(s_sink)
{
    s_sink = this;
}

// Sinks must be destroyed in the reverse order of their creation. With A created before B,
// destroying A first would reset the pointer to null, and destroying B afterwards would set it to
// A, which is already gone.
MessageSink::~MessageSink()
{
    s_sink = m_previous;
}

MessageSink *MessageSink::active()
{
    return s_sink;
}

QStringList MessageSink::texts() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        out << e.text;
    return out;
}

// Finds an answer in a fixed order: the next queued one, else the answerer's, else Yes or Ok
// depending on the buttons. With No queued once and no answerer, the first yes/no box gets No and
// the second Yes. A queued answer is used up and not checked against the buttons, so a queued Yes
// is also returned for a box that has only Ok.
MessageResult MessageSink::record(const Entry &e)
{
    // Recorded before an answer is sought, so an answerer that looks at the sink already finds
    // this box.
    m_entries.append(e);
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    if (m_answerer)
        return m_answerer(e);
    return e.buttons == MessageButtons::YesNo ? MessageResult::Yes : MessageResult::Ok;
}

} // namespace korva::ui
