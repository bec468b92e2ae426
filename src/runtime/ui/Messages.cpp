#include "Messages.h"

#include "Language.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace korva::ui {

namespace {
MessageSink *s_sink = nullptr;

int clampLanguage(int language) { return language >= 1 && language <= 3 ? language : 1; }
} // namespace

QString messageTitle(MessageKind kind, int language)
{
    static const char *const titles[4][3] = {
        {"Informação", "Información", "Information"},
        {"Aviso", "Advertencia", "Warning"},
        {"Erro", "Error", "Error"},
        {"Confirmação", "Confirmación", "Confirm"},
    };
    return QString::fromUtf8(titles[int(kind)][clampLanguage(language) - 1]);
}

QString buttonCaption(MessageResult button, int language)
{
    static const char *const captions[3][3] = {
        {"OK", "OK", "OK"},
        {"&Sim", "&Sí", "&Yes"},
        {"&Não", "&No", "&No"},
    };
    return QString::fromUtf8(captions[int(button)][clampLanguage(language) - 1]);
}

MessageResult messageBox(const QString &text, MessageKind kind, MessageButtons buttons)
{
    const int language = LanguageDispatcher::main()->activeLanguage();
    const QString title = messageTitle(kind, language);
    if (s_sink)
        return s_sink->record({text, kind, buttons, title});

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (kind) {
    case MessageKind::Information: box.setIcon(QMessageBox::Information); break;
    case MessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageKind::Question: box.setIcon(QMessageBox::Question); break;
    }
    if (buttons == MessageButtons::Ok) {
        QPushButton *ok = box.addButton(buttonCaption(MessageResult::Ok, language),
                                        QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        box.exec();
        return MessageResult::Ok;
    }
    QPushButton *yes = box.addButton(buttonCaption(MessageResult::Yes, language),
                                     QMessageBox::YesRole);
    QPushButton *no = box.addButton(buttonCaption(MessageResult::No, language),
                                    QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? MessageResult::Yes : MessageResult::No;
}

MessageSink::MessageSink() : m_previous(s_sink) { s_sink = this; }

MessageSink::~MessageSink() { s_sink = m_previous; }

MessageSink *MessageSink::active() { return s_sink; }

QStringList MessageSink::texts() const
{
    QStringList out;
    for (const Entry &e : m_entries)
        out << e.text;
    return out;
}

MessageResult MessageSink::record(const Entry &e)
{
    m_entries.append(e);
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    if (m_answerer)
        return m_answerer(e);
    return e.buttons == MessageButtons::YesNo ? MessageResult::Yes : MessageResult::Ok;
}

} // namespace korva::ui
