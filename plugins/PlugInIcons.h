#pragma once
// A plug-in's images: our own SVG icons compiled into the plug-in (its
// icons folder, see plugins/CMakeLists.txt), handed to the host as icon
// records that live as long as the plug-in.

#include <cstddef>

#include "core/hft/VqAVTypes.h"

struct PlugInIconSource {
    const char* name;
    const char* svg;
};

// Written by the build from the plug-in's icons folder.
extern const PlugInIconSource kPlugInIcons[];
extern const std::size_t kPlugInIconCount;

// The icon of that file name (without ".svg"); null when the plug-in has
// none of that name.
AVIcon PlugInIcon(const char* name);
