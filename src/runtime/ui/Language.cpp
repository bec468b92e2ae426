/*
 * Switches the texts of forms, message boxes and Qt's own dialogs between languages at run time. A
 * LanguageDispatcher holds the active language as a number counted from 1 and emits
 * languageChanged; a Translation connected to it then rewrites the captions and hints of its form.
 * One dispatcher is the main one and also drives the QTranslator for Qt's texts. The file-level
 * pointers to it and to its Qt translations turn null by themselves when those objects are
 * destroyed.
 */
#include "Language.h"

#include "ComponentRegistry.h"
#include "FormLoader.h"

#include "Messages.h"
#include "db/DbError.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace korva::ui {

namespace {
QPointer<LanguageDispatcher> s_main;

// Qt's own texts (print and file dialogs, standard buttons) in a language of
// the dispatcher; English needs none.
QLocale qtLocaleFor(int language)
{
    // The numbers follow the default list in Translation's constructor: 1 Portuguese, 2 Spanish,
    // anything else English.
    switch (language) {
    case 1:
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    case 2:
        return QLocale(QLocale::Spanish, QLocale::Spain);
    default:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}
} // namespace

// Qt's translations for the main dispatcher's language, installed while the
// dispatcher lives (~QTranslator takes it out of the application again).
class QtTranslations : public QObject
{
public:
    explicit QtTranslations(LanguageDispatcher *d)
        : QObject(d)
    {
        connect(d, &LanguageDispatcher::languageChanged, this, &QtTranslations::apply);
        // The signal reports only later changes, so the language already active is applied here.
        apply(d->activeLanguage());
    }

    void apply(int language)
    {
        if (!QCoreApplication::instance())
            return;
        // The old translator goes first, so English, or a failed load below, leaves Qt showing its
        // built-in English texts.
        m_translator.reset();
        const QLocale locale = qtLocaleFor(language);
        if (locale.language() == QLocale::English)
            return;
        auto t = std::make_unique<QTranslator>();
        // installTranslator does not take ownership. The translator is kept in m_translator only
        // once installed; otherwise it is destroyed on return.
        if (t->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))
            && QCoreApplication::installTranslator(t.get()))
            m_translator = std::move(t);
    }

private:
    std::unique_ptr<QTranslator> m_translator;
};

namespace {
// The Qt translations of the main dispatcher (a child of it).
QPointer<QtTranslations> s_qtTranslations;

QString translateRuntimeText(const QString &text)
{
    return userMessage(text);
}

void becomeMain(LanguageDispatcher *d)
{
    // Translations owned by another dispatcher would keep following that one. Deleting them also
    // clears the QPointer, so the check below creates new ones for d; with d already main, the
    // existing ones stay.
    if (s_qtTranslations && s_qtTranslations->parent() != d)
        delete s_qtTranslations;
    s_main = d;
    if (d && !s_qtTranslations)
        s_qtTranslations = new QtTranslations(d);
    db::setUserTextTranslator(d ? &translateRuntimeText : nullptr);
}
} // namespace

LanguageDispatcher::LanguageDispatcher(QObject *parent)
    : QObject(parent)
{
    // The first dispatcher becomes main, as does one created after the main one was destroyed.
    if (!s_main)
        becomeMain(this);
}

LanguageDispatcher::~LanguageDispatcher()
{
    // The QPointer still points here, since it is cleared only in ~QObject. The Qt translations go
    // as a child, but the text hook has to be removed by hand.
    if (s_main == this)
        db::setUserTextTranslator(nullptr);
}

LanguageDispatcher *LanguageDispatcher::main()
{
    if (!s_main) {
        // Created on first use; lives as long as the Qt application.
        new LanguageDispatcher(QCoreApplication::instance());
    }
    return s_main;
}

void LanguageDispatcher::setMain(LanguageDispatcher *d)
{
    becomeMain(d);
}

void LanguageDispatcher::setActiveLanguage(int language)
{
    if (language < 1 || language > languageCount() || language == m_active)
        return;
    // Stored before the signal, so slots that read activeLanguage() already see the new language.
    m_active = language;
    emit languageChanged(language);
}

Translation::Translation(QObject *parent)
    : QObject(parent)
{
    m_languages
        = { QStringLiteral("Portuguese"), QStringLiteral("Spanish"), QStringLiteral("English") };
    setDispatcher(LanguageDispatcher::main());
}

void Translation::setDispatcher(LanguageDispatcher *d)
{
    // Without this the translation would follow the old dispatcher as well. Changing dispatcher
    // does not rewrite the form; that takes apply() or the next languageChanged.
    if (m_conn)
        disconnect(m_conn);
    m_dispatcher = d;
    if (d)
        m_conn = connect(d, &LanguageDispatcher::languageChanged, this,
                         [this](int language) { apply(language); });
}

// An entry that is not a string becomes an empty one, so the positions still match the language
// numbers. A value that is not an array gives an empty list.
static QStringList toStrings(const QJsonValue &v)
{
    QStringList out;
    const QJsonArray a = v.toArray();
    for (const QJsonValue &x : a)
        out << x.toString();
    return out;
}

// May run several times, for instance for base and derived definitions: a later entry replaces the
// whole list of texts under its key, and other keys stay. Keys are lower-cased to make lookups
// ignore case.
void Translation::mergeDefinition(const QJsonObject &def)
{
    if (def.contains(QLatin1String("languages")))
        m_languages = toStrings(def.value(QLatin1String("languages")));
    auto mergeMap = [](const QJsonValue &v, QHash<QString, QStringList> &into) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            into.insert(it.key().toLower(), toStrings(it.value()));
    };
    mergeMap(def.value(QLatin1String("captions")), m_captions);
    mergeMap(def.value(QLatin1String("hints")), m_hints);
    mergeMap(def.value(QLatin1String("strings")), m_strings);
    // Message boxes read the standard captions from the loaded tables.
    QHash<QString, QStringList> strings;
    const QJsonObject o = def.value(QLatin1String("strings")).toObject();
    // Unlike m_strings, this table keeps the keys as spelled and holds only the strings of this
    // definition.
    for (auto it = o.begin(); it != o.end(); ++it)
        strings.insert(it.key(), toStrings(it.value()));
    registerMessageStrings(strings);
}

QString Translation::pick(const QStringList &values, int language) const
{
    // Language 2 reads index 1. With only two texts, language 3 falls back to the first; an empty
    // list gives an empty string.
    const int i = language - 1;
    if (i >= 0 && i < values.size())
        return values.at(i);
    return values.value(0);
}

QString Translation::string(const QString &key) const
{
    auto it = m_strings.constFind(key.toLower());
    // An unknown key comes back as the text itself.
    if (it == m_strings.constEnd())
        return key;
    return pick(*it, m_dispatcher ? m_dispatcher->activeLanguage() : 1);
}

void Translation::apply()
{
    apply(m_dispatcher ? m_dispatcher->activeLanguage() : 1);
}

void Translation::apply(int language)
{
    if (!m_form)
        return;
    LoadContext ctx(m_form, m_form->objectName());
    auto target = [this](const QString &name) -> QObject * {
        // An empty name in the tables stands for the form.
        if (name.isEmpty())
            return m_form;
        return findComponent(m_form, name);
    };
    auto set = [&](const QHash<QString, QStringList> &table, const QString &property) {
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            QObject *c = target(it.key());
            // Entries for components the form does not have are skipped, and an empty list leaves
            // the present text alone instead of blanking it.
            if (!c || it->isEmpty())
                continue;
            ctx.setComponentName(c->objectName());
            setComponentProperty(c, componentClassName(c), property,
                                 QJsonValue(pick(*it, language)), ctx);
        }
    };
    set(m_captions, QStringLiteral("Caption"));
    set(m_hints, QStringLiteral("Hint"));
}

} // namespace korva::ui
