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

// Each plug-in's table lives in a namespace of its own (VQ_PLUGIN_ICONS, set
// by vq_plugin for the plug-in's sources), since the tests link the code of
// every plug-in into one program.
#ifndef VQ_PLUGIN_ICONS
#error "VQ_PLUGIN_ICONS names the plug-in's icon namespace; vq_plugin sets it"
#endif
namespace VQ_PLUGIN_ICONS {

// Written by the build from the plug-in's icons folder.
extern const PlugInIconSource kPlugInIcons[];
extern const std::size_t kPlugInIconCount;

// The icon of that file name (without ".svg"); null when the plug-in has
// none of that name.
AVIcon PlugInIcon(const char* name);

}  // namespace VQ_PLUGIN_ICONS

using VQ_PLUGIN_ICONS::kPlugInIconCount;
using VQ_PLUGIN_ICONS::kPlugInIcons;
using VQ_PLUGIN_ICONS::PlugInIcon;
