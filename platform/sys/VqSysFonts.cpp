#include "platform/sys/VqSysFonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <unordered_set>

namespace vq::sys {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};

}  // namespace

bool InstalledFontFiles(std::vector<std::string>& paths)
{
    paths.clear();
    // A configuration of our own, read now and dropped after the listing:
    // fontconfig's process-wide one is never freed.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    if (!config)
        return false;
    std::unique_ptr<FcPattern, PatternDeleter> any(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> fields(FcObjectSetBuild(FC_FILE, nullptr));
    if (!any || !fields)
        return false;
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(config.get(), any.get(), fields.get()));
    if (!fonts)
        return false;
    // A file holding several faces is listed once per face.
    std::unordered_set<std::string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        std::string path(reinterpret_cast<const char*>(file));
        if (seen.insert(path).second)
            paths.push_back(std::move(path));
    }
    return true;
}

}  // namespace vq::sys
