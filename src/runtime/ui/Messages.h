#pragma once

#include "korva_export.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

namespace korva::ui {

enum class MessageKind { Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageResult { Ok, Yes, No };

// Shows a message box: title and button captions come from the active
// language of the main language dispatcher. Returns the button pressed
// (Ok for the OK box; No when a Yes/No box is closed otherwise).
KORVA_EXPORT MessageResult messageBox(const QString &text,
                                      MessageKind kind = MessageKind::Information,
                                      MessageButtons buttons = MessageButtons::Ok);

// Title of a kind and caption of a button in a language (1 Portuguese,
// 2 Spanish, 3 English; others fall back to 1). They come from the message
// strings of the stored translation tables (keys "Information", "Warning",
// "Error", "Confirm", "OK", "Yes", "No"): every loaded table registers its
// strings; before any is loaded, the first stored definition that carries
// them is read. Without any, the keys' English words.
KORVA_EXPORT QString messageTitle(MessageKind kind, int language);
KORVA_EXPORT QString buttonCaption(MessageResult button, int language);
// A message string by key (case-insensitive) in a language; empty when no
// table has the key.
KORVA_EXPORT QString messageString(const QString &key, int language);
// Adds message strings (key -> one text per language).
KORVA_EXPORT void registerMessageStrings(const QHash<QString, QStringList> &strings);

// The text a user reads for an error message of the runtime layers
// (database, report engine, spreadsheet), in a language (0: the main
// dispatcher's). The runtime writes its errors in English and sometimes
// names internal objects; known texts are replaced by the language's text,
// keeping their variable parts. Any other text is returned unchanged.
KORVA_EXPORT QString userMessage(const QString &message, int language = 0);
// Whether userMessage knows the text (one of the runtime's own).
KORVA_EXPORT bool isRuntimeMessage(const QString &message);

// While a sink exists, messageBox shows nothing: it records each box and
// answers with the sink's answerer (default: Ok, or Yes for a Yes/No box).
class KORVA_EXPORT MessageSink
{
public:
    struct Entry
    {
        QString text;
        MessageKind kind;
        MessageButtons buttons;
        QString title;
    };
    using Answerer = std::function<MessageResult(const Entry &)>;

    MessageSink();
    ~MessageSink();
    MessageSink(const MessageSink &) = delete;
    MessageSink &operator=(const MessageSink &) = delete;

    static MessageSink *active();

    void setAnswerer(Answerer a) { m_answerer = std::move(a); }
    // Answers the next boxes in order, then falls back to the default.
    void queueAnswers(const QList<MessageResult> &answers) { m_queue += answers; }

    const QList<Entry> &entries() const { return m_entries; }
    QStringList texts() const;
    void clear() { m_entries.clear(); }

    MessageResult record(const Entry &e);

private:
    QList<Entry> m_entries;
    QList<MessageResult> m_queue;
    Answerer m_answerer;
    MessageSink *m_previous = nullptr;
};

} // namespace korva::ui
