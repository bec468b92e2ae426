/*
 * Chooses the locale for numbers and dates and installs it for the module. startModuleLocale
 * decides once and then again on each language change, reading the setting anew every time.
 * chooseModuleLocale only ranks its inputs, while decide sets the result and reports a problem.
 * The connection and the reported flag are shared by the whole file; stopModuleLocale clears both,
 * and startModuleLocale calls it first so that a second start does not leave two connections.
 */
#include "ModuleLocaleChoice.h"

#include "db/ModuleLocale.h"
#include "ui/Language.h"
#include "ui/Messages.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <optional>

namespace korva::module {

namespace {

QMetaObject::Connection g_languageConnection;
bool g_reported = false; // a refused setting is reported once per load

// language[_TERRITORY][.codeset][@modifier] with a language and territory
// Qt knows as a pair, or C / POSIX.
std::optional<QLocale> parseLocaleName(const QString &text)
{
    // Group 1 is C or POSIX, group 2 the language, group 3 the territory; a codeset or modifier is
    // accepted and ignored. "pt_BR.UTF-8" gives "pt" and "BR".
    static const QRegularExpression re(QStringLiteral(
        R"(^(?:(C|POSIX)|([A-Za-z]{2,3})(?:[_-]([A-Za-z]{2}|[0-9]{3}))?)(?:\.[A-Za-z0-9_-]+)?(?:@[A-Za-z0-9_-]+)?$)"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    if (m.capturedLength(1) > 0)
        return QLocale::c();
    const QLocale::Language language = QLocale::codeToLanguage(m.captured(2).toLower());
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return std::nullopt;
    // A bare language such as "es" stays at AnyTerritory, which leaves the region to Qt and skips
    // the territory comparison below.
    QLocale::Territory territory = QLocale::AnyTerritory;
    if (m.capturedLength(3) > 0) {
        territory = QLocale::codeToTerritory(m.captured(3).toUpper());
        if (territory == QLocale::AnyTerritory)
            return std::nullopt;
    }
    const QLocale locale(language, territory);
    // Qt substitutes a likely locale for a pair it lacks; that is not what was asked.
    if (locale.language() != language
        || (territory != QLocale::AnyTerritory && locale.territory() != territory))
        return std::nullopt;
    return locale;
}

void decide(ui::LanguageDispatcher *languages, int language)
{
    const LocaleSetting setting = moduleLocaleSetting();
    const LocaleChoice choice
        = chooseModuleLocale(setting.value, setting.name, QLocale(), language);
    // Set before the early return, so a language change still takes effect when the refused
    // setting has already been reported.
    korva::setModuleLocale(choice.locale);
    if (choice.problem.isEmpty() || g_reported)
        return;
    g_reported = true;
    qWarning("%s", qUtf8Printable(choice.problem));
    // Shown as soon as the host's event loop runs; a batch run without one
    // keeps the line above. The dispatcher goes with the module, and the
    // pending message with it.
    if (languages)
        QTimer::singleShot(0, languages, [text = choice.problem] {
            ui::messageBox(text, ui::MessageKind::Warning, ui::MessageButtons::Ok);
        });
}

} // namespace

QLocale languageLocale(int language)
{
    switch (language) {
    case 2:
        return QLocale(QLocale::Spanish, QLocale::Argentina);
    case 3:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    default:
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    }
}

LocaleChoice chooseModuleLocale(const QString &setting, const QString &settingName,
                                const QLocale &process, int language)
{
    // A refused setting goes straight to the language's locale and does not try the process
    // locale. A setting of blanks counts as none.
    if (!setting.trimmed().isEmpty()) {
        if (const auto locale = parseLocaleName(setting))
            return { *locale, {} };
        // The language may still change (the hand-off), so the message names none.
        return { languageLocale(language),
                 QStringLiteral("A configuração %1 tem o valor \"%2\", que não é uma localidade "
                                "conhecida (por exemplo pt_BR, es_AR, en_US). Números e datas "
                                "seguem o idioma escolhido.")
                     .arg(settingName, setting) };
    }
    if (process.language() != QLocale::C && process.language() != QLocale::AnyLanguage
        && process.territory() != QLocale::AnyTerritory)
        return { process, {} };
    return { languageLocale(language), {} };
}

LocaleSetting moduleLocaleSetting()
{
    const QString env = qEnvironmentVariable("KORVA_LOCALE");
    // The name travels with the value so that the message can tell the user which source to
    // correct.
    if (!env.isEmpty())
        return { env, QStringLiteral("KORVA_LOCALE") };
    QString path = qEnvironmentVariable("KORVA_SETTINGS");
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/korva/report-module.ini");
    const QSettings ini(path, QSettings::IniFormat);
    return { ini.value(QStringLiteral("locale/name")).toString(),
             QStringLiteral("locale/name (%1)").arg(path) };
}

void startModuleLocale(ui::LanguageDispatcher *languages)
{
    stopModuleLocale();
    // Without a dispatcher there is no language to follow, so the choice is made once with
    // language 1 and nothing is connected.
    if (!languages) {
        decide(nullptr, 1);
        return;
    }
    decide(languages, languages->activeLanguage());
    // The dispatcher is also the context object, so the connection ends with it at the latest.
    g_languageConnection
        = QObject::connect(languages, &ui::LanguageDispatcher::languageChanged, languages,
                           [languages](int language) { decide(languages, language); });
}

void stopModuleLocale()
{
    // On the first start the handle is still empty, and disconnecting it does nothing.
    QObject::disconnect(g_languageConnection);
    g_languageConnection = {};
    // Cleared so that the next load can report a refused setting again.
    g_reported = false;
    korva::resetModuleLocale();
}

} // namespace korva::module
