#include "plugins/PlugInIcons.h"

#include <cstring>
#include <vector>

namespace VQ_PLUGIN_ICONS {

AVIcon PlugInIcon(const char* name)
{
    // One record per icon, made on first use and kept: the host keeps the
    // address while a menu item or ribbon element shows the icon.
    static const std::vector<AVIconRec> records = [] {
        std::vector<AVIconRec> r;
        for (std::size_t i = 0; i < kPlugInIconCount; ++i)
            r.push_back(AVIconRec{sizeof(AVIconRec), nullptr, kPlugInIcons[i].svg,
                                  static_cast<ASSize_t>(std::strlen(kPlugInIcons[i].svg))});
        return r;
    }();
    for (std::size_t i = 0; name && i < kPlugInIconCount; ++i)
        if (std::strcmp(kPlugInIcons[i].name, name) == 0)
            return &records[i];
    return nullptr;
}

}  // namespace VQ_PLUGIN_ICONS
