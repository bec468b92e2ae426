#pragma once

// Symbols of korva_runtime are hidden unless marked; the host and the module
// both link the library, so everything they share is exported explicitly.
#if defined(KORVA_RUNTIME_BUILD)
#define KORVA_EXPORT __attribute__((visibility("default")))
#else
#define KORVA_EXPORT __attribute__((visibility("default")))
#endif
