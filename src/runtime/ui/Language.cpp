#include "Language.h"

#include "ComponentRegistry.h"
#include "FormLoader.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace korva::ui {

namespace {
QPointer<LanguageDispatcher> s_main;
} // namespace

LanguageDispatcher::LanguageDispatcher(QObject *parent) : QObject(parent)
{
    if (!s_main)
        s_main = this;
}

LanguageDispatcher::~LanguageDispatcher() = default;

LanguageDispatcher *LanguageDispatcher::main()
{
    if (!s_main) {
        // Created on first use; lives as long as the Qt application.
        auto *d = new LanguageDispatcher(QCoreApplication::instance());
        s_main = d;
    }
    return s_main;
}

void LanguageDispatcher::setMain(LanguageDispatcher *d) { s_main = d; }

void LanguageDispatcher::setActiveLanguage(int language)
{
    if (language < 1 || language > languageCount() || language == m_active)
        return;
    m_active = language;
    emit languageChanged(language);
}

Translation::Translation(QObject *parent) : QObject(parent)
{
    m_languages = {QStringLiteral("Portuguese"), QStringLiteral("Spanish"),
                   QStringLiteral("English")};
    setDispatcher(LanguageDispatcher::main());
}

void Translation::setDispatcher(LanguageDispatcher *d)
{
    if (m_conn)
        disconnect(m_conn);
    m_dispatcher = d;
    if (d)
        m_conn = connect(d, &LanguageDispatcher::languageChanged, this,
                         [this](int language) { apply(language); });
}

void Translation::setCaption(const QString &component, const QStringList &values)
{
    m_captions.insert(component.toLower(), values);
}

void Translation::setHint(const QString &component, const QStringList &values)
{
    m_hints.insert(component.toLower(), values);
}

void Translation::setString(const QString &key, const QStringList &values)
{
    m_strings.insert(key.toLower(), values);
}

static QStringList toStrings(const QJsonValue &v)
{
    QStringList out;
    const QJsonArray a = v.toArray();
    for (const QJsonValue &x : a)
        out << x.toString();
    return out;
}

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
}

QString Translation::pick(const QStringList &values, int language) const
{
    const int i = language - 1;
    if (i >= 0 && i < values.size())
        return values.at(i);
    return values.value(0);
}

QString Translation::string(const QString &key) const
{
    auto it = m_strings.constFind(key.toLower());
    if (it == m_strings.constEnd())
        return key;
    return pick(*it, m_dispatcher ? m_dispatcher->activeLanguage() : 1);
}

QString Translation::caption(const QString &component, int language) const
{
    return pick(m_captions.value(component.toLower()), language);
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
        if (name.isEmpty())
            return m_form;
        return findComponent(m_form, name);
    };
    auto set = [&](const QHash<QString, QStringList> &table, const QString &property) {
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            QObject *c = target(it.key());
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
