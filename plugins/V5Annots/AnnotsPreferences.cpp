/*
 * Looks up preference cabs and guarantees callers one to work with, falling back to in-memory cabs
 * kept by name until they are released.
 */
#include "plugins/V5Annots/AnnotsPreferences.h"

#include <map>
#include <string>

#include "core/hft/VqHFTCall.h"

namespace v5annots {

namespace {

using namespace vq::hft;

// The cabs that stand in for sections the host did not give, by name.
std::map<std::string, ASCab>& StandIns()
{
    static std::map<std::string, ASCab> cabs;
    return cabs;
}

}  // namespace

ASCab PreferenceSection(const char* name)
{
    ASCab section = nullptr;
    try {
        section = VqAVAppGetPreferenceSection(name);
    } catch (const CVqException&) {
    }
    if (section)
        return section;
    // The map look-up adds a null entry for a new name, and the reference lets the new cab be
    // stored straight into it.
    ASCab& standIn = StandIns()[name];
    if (!standIn)
        standIn = VqASCabNew();
    return standIn;
}

ASCab MarkupSubSection(const char* name)
{
    const ASCab markup = PreferenceSection(kMarkupSection);
    if (ASCab sub = VqASCabGetCab(markup, name))
        return sub;
    VqASCabPutCab(markup, name, VqASCabNew());
    // Read back from the parent, so that callers write into the stored sub-cab.
    return VqASCabGetCab(markup, name);
}

ASInt32 CommentsPaneHeight(ASCab section)
{
    const ASInt32 height = section ? VqASCabGetInt(section, kCommentsHeightKey, kDefaultCommentsHeight)
                                   : kDefaultCommentsHeight;
    // A stored 0 or -5 gives 200; 350 is kept.
    return height > 0 ? height : kDefaultCommentsHeight;
}

void ReleasePreferenceStandIns()
{
    // An error on one cab does not keep the others from being destroyed.
    for (auto& [name, cab] : StandIns()) {
        try {
            VqASCabDestroy(cab);
        } catch (const CVqException&) {
        }
    }
    StandIns().clear();
}

}  // namespace v5annots
