#pragma once

// The extension the registries look for in the plug-in folders on this platform.
#if defined(_WIN32)
#define PLUGIN_EXTENSION ".dll"
#else
#define PLUGIN_EXTENSION ".so"
#endif
