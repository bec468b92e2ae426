#pragma once

// KORVA_EXPORT marks what korva_runtime offers the module and the programs;
// everything else in the library is hidden (-fvisibility=hidden,
// -fvisibility-inlines-hidden). KORVA_RUNTIME_BUILD is defined while the
// library's own sources compile.
//
// On Windows the two sides differ (dllexport / dllimport). On ELF both say
// "default": a consumer built with hidden visibility must still see the
// library's type information as the library's, so that its exceptions and
// dynamic_casts match across the two files.
#if defined(_WIN32)
#if defined(KORVA_RUNTIME_BUILD)
#define KORVA_EXPORT __declspec(dllexport)
#else
#define KORVA_EXPORT __declspec(dllimport)
#endif
#elif defined(KORVA_RUNTIME_BUILD)
#define KORVA_EXPORT __attribute__((visibility("default")))
#else
#define KORVA_EXPORT __attribute__((visibility("default")))
#endif
