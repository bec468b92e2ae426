#pragma once

#include "db/SqlTranslator.h"

// The system's own names that the runtime layers use without knowing them.
namespace korva::module {

// The stored packages and the routines called without parentheses, for the
// statement translator.
korva::db::TranslatorConfig translatorNames();

// Hands every name to the runtime: the translator's packages and routines,
// the grids' translation file, the default sheet name. LibInit calls it
// first; the runtime keeps copies of its own.
void handNamesToRuntime();

} // namespace korva::module
