/*
 * Fills a ComponentRegistry with the built-in component classes, calling one register function per
 * family and adding the language classes itself.
 */
#include "Builtins.h"

#include "Buttons.h"
#include "ComponentSupport.h"
#include "Containers.h"
#include "Control.h"
#include "DataControls.h"
#include "Dialogs.h"
#include "Display.h"
#include "Editors.h"
#include "Form.h"
#include "Language.h"
#include "Menus.h"

namespace korva::ui {

namespace {

void registerLanguageClasses(ComponentRegistry &r)
{
    // A language dispatcher declared by a definition; code makes it the main
    // one (LanguageDispatcher::setMain) where that is wanted.
    const QString LD = QStringLiteral("LanguageDispatcher");
    r.registerClass(LD, objectFactory<LanguageDispatcher>());
    ignoreProperties(r, LD, { "Languages", "DesignLanguage", "LangNames" });

    const QString T = QStringLiteral("Translation");
    // The factory passes the whole definition to mergeDefinition, so the object is filled before
    // it is returned.
    r.registerClass(T, [](const QJsonObject &def, QObject *owner) -> QObject * {
        auto *t = new Translation(owner);
        t->mergeDefinition(def);
        return t;
    });
    ignoreProperties(r, T, { "Dispatcher", "ActiveLanguage", "LangDispatcher" });
}

} // namespace

// Runs inside the static initialiser of ComponentRegistry::instance(), so code reached from here
// must use r; calling instance() would re-enter that initialiser, which C++ leaves undefined.
void registerBuiltinComponents(ComponentRegistry &r)
{
    registerControlClass(r);
    registerFormClasses(r);
    registerContainerClasses(r);
    registerButtonClasses(r);
    registerEditorClasses(r);
    registerDisplayClasses(r);
    registerDataControlClasses(r);
    registerMenuClasses(r);
    registerDialogClasses(r);
    registerLanguageClasses(r);
}

} // namespace korva::ui
