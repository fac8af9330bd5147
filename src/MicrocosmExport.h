#pragma once

// Symbols are hidden by default; MICROCOSM_EXPORT marks what callers, plug-ins and
// the Java front end link against.
#if defined(_WIN32)
#if defined(MICROCOSM_BUILDING_LIBRARY)
#define MICROCOSM_EXPORT __declspec(dllexport)
#else
#define MICROCOSM_EXPORT __declspec(dllimport)
#endif
#else
#define MICROCOSM_EXPORT __attribute__((visibility("default")))
#endif
