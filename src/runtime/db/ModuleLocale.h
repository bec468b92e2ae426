#pragma once

// The locale every number and date the module shows, prints or exports
// follows. The module decides it in one place and sets it here; the runtime
// only reads it. It is never the host's default locale, which stays untouched.

#include "korva_export.h"

#include <QLocale>

namespace korva {

// The module's locale; the process's own locale until the module sets one.
KORVA_EXPORT QLocale moduleLocale();
KORVA_EXPORT void setModuleLocale(const QLocale &locale);
// Back to "not set" (the process's locale), as at unload.
KORVA_EXPORT void resetModuleLocale();

} // namespace korva
