#pragma once

#include "korva_export.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace korva::ui {

// Languages numbered from 1: 1 "Portuguese", 2 "Spanish", 3 "English".
// Translation tables follow a dispatcher and switch when it changes.
class KORVA_EXPORT LanguageDispatcher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        int ActiveLanguage READ activeLanguage WRITE setActiveLanguage NOTIFY languageChanged)
public:
    explicit LanguageDispatcher(QObject *parent = nullptr);
    ~LanguageDispatcher() override;

    // The module's dispatcher (the first one created, or one created on first
    // use). Translation tables and message boxes follow it.
    static LanguageDispatcher *main();
    static void setMain(LanguageDispatcher *d);

    QStringList languages() const { return m_languages; }
    int languageCount() const { return int(m_languages.size()); }
    int activeLanguage() const { return m_active; }
    // Numbers outside 1..count are refused (the language stays).
    void setActiveLanguage(int language);

signals:
    void languageChanged(int language);

private:
    QStringList m_languages { QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
                              QStringLiteral("English") };
    int m_active = 1;
};

// A form's translation table: per component (the form itself under its own
// name or "") its Caption and Hint in each language, plus message strings
// by key. Only Caption and Hint are translated; field names, SQL and file
// names never are. Loaded from a "Translation" component of a definition
// (format in FormLoader.h).
class KORVA_EXPORT Translation : public QObject
{
    Q_OBJECT
public:
    explicit Translation(QObject *parent = nullptr);

    // The form whose components are switched (set by the loader).
    void setForm(QObject *form) { m_form = form; }
    void setDispatcher(LanguageDispatcher *d);
    LanguageDispatcher *dispatcher() const { return m_dispatcher; }

    QStringList languages() const { return m_languages; }
    void setLanguages(const QStringList &l) { m_languages = l; }
    // Reads (and merges) the JSON table of a definition.
    void mergeDefinition(const QJsonObject &def);

    // A message string in the active language (the first language's text
    // when the active one has none; the key itself when unknown).
    QString string(const QString &key) const;

    // Applies the dispatcher's active language to the form.
    void apply();
    void apply(int language);

private:
    QString pick(const QStringList &values, int language) const;
    QPointer<QObject> m_form;
    QPointer<LanguageDispatcher> m_dispatcher;
    QMetaObject::Connection m_conn;
    QStringList m_languages;
    QHash<QString, QStringList> m_captions; // by lower-case component name
    QHash<QString, QStringList> m_hints;
    QHash<QString, QStringList> m_strings;
};

} // namespace korva::ui
