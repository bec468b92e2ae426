#pragma once

// Which locale the module's numbers and dates follow, decided in one place:
//   1. the setting KORVA_LOCALE (environment), else the key "locale/name" of the
//      module's settings file ($KORVA_SETTINGS, else <config dir>/korva/report-module.ini);
//   2. else the host process's locale when it names a real region;
//   3. else (the host runs under C or POSIX) the hand-off language:
//      1 pt_BR, 2 es_AR, 3 en_US.
// A setting that names no known locale is reported once per load; the
// module then goes on with the language's locale. The host's own default
// locale is never changed.

#include <QLocale>
#include <QString>

namespace korva::ui {
class LanguageDispatcher;
}

namespace korva::module {

struct LocaleChoice
{
    QLocale locale;
    QString problem; // the message for a refused setting; empty when none
};

// The locale of a hand-off language (1 Portuguese, 2 Spanish, 3 English;
// any other number counts as 1).
QLocale languageLocale(int language);

// The decision itself. `setting` is the configured value (empty: none),
// `settingName` how the message names it, `process` the host process's
// locale and `language` the active hand-off language.
LocaleChoice chooseModuleLocale(const QString &setting, const QString &settingName,
                                const QLocale &process, int language);

// The configured value and the name of where it came from.
struct LocaleSetting
{
    QString value;
    QString name;
};
LocaleSetting moduleLocaleSetting();

// At load: decides with the dispatcher's active language, sets the module's
// locale and decides again whenever the language changes.
void startModuleLocale(korva::ui::LanguageDispatcher *languages);
// At unload: back to no module locale.
void stopModuleLocale();

} // namespace korva::module
