#pragma once
// The SVG text of every icon in platform/ui/icons; the build writes the
// table from the files.

#include <cstddef>

namespace vq::ui {

struct IconSource {
    const char* name;
    const char* svg;
};

extern const IconSource kIcons[];
extern const std::size_t kIconCount;

}  // namespace vq::ui
