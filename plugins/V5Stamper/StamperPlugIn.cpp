/*
 * Puts a Bates Number button and a stamp gallery on the ribbon at start-up and answers their
 * commands. Init builds both while the gallery is still empty; opening it, or running one of the
 * three stamp commands, goes through EnsureStampsLoaded, which loads the repository once and has
 * RefreshStampGallery fill the items. The gallery's handle, the load flag and the count of
 * recently used items live in gGlobals, and the commands read them there. That count must match
 * the items last shown, because ApplySelectedStampCommand uses it to tell a recent item from a
 * collection item. The dialogs are function pointers set from outside, and a command whose pointer
 * is null shows nothing.
 */
#include "plugins/V5Stamper/StamperPlugIn.h"

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include <algorithm>
#include <cstdio>
#include <vector>

#include "plugins/V5Stamper/CAVToolStamp.h"
#include "plugins/V5Stamper/CApplyStamp.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "plugins/V5Stamper/StamperStrings.h"
#include "plugins/marks/MarkPreferences.h"

namespace stamper {

namespace {

using namespace vq::hft;
using plugshell::ActivePermissions;
using plugshell::Atom;
using plugshell::ImageList;
using plugshell::OrIfMissing;

// State that ResetPlugIn replaces as a whole, the handshake included. The dialog pointers below
// stay outside it, so they outlive a reset.
struct Globals {
    plugshell::Handshake handshake;
    AVRibbonKitElement gallery = nullptr;
    AVRibbonElement galleryElement = nullptr;
    // The "Recently Used" count of the last build; the repository loaded.
    ASInt32 recentCount = 0;
    bool stampsLoaded = false;
};
Globals gGlobals;
BatesDialog gBatesDialog = nullptr;
ManageStampsDialog gManageDialog = nullptr;
StampPropertiesDialog gPropertiesDialog = nullptr;

// Kept for use inside catch blocks: it reports the last error under the plug-in's name, with the
// caller's line.
void ReportPlugInError(const char* what, long line) { plugshell::ReportLastError(what, "StamperPlugIn", line); }

constexpr const char* kInsertCategory = "AVRibbon:Categories:Insert";
constexpr const char* kReviewCategory = "AVRibbon:Categories:Review";
constexpr const char* kToolsPanel = "AVRibbon:Panel:Tools";
constexpr const char* kTextPanel = "AVRibbon:Insert:Text";
constexpr const char* kBatesElement = "AVRibbon:Insert:Text:Bates";
constexpr const char* kCommentPanel = "AVRibbon:Review:Comment";
constexpr const char* kStampElement = "AVRibbon:Review:Comment:Stamp";

// The large images by the positions the elements name: 2 Bates, 5 Stamp.
const ImageList& LargeImages()
{
    // Built on the first call and kept for the life of the program, so the record handed to the
    // ribbon stays valid. The list has six entries so that positions 2 and 5 both exist.
    static const ImageList list(&PlugInIcon, {"bates-large", "bates-large", "bates-large", "stamp-large", "stamp-large",
                                "stamp-large"});
    return list;
}

// The panel of category named panel, made after the category's tools panel
// with caption and icon when missing; null when the category is missing, or
// the panel and the tools panel are.
AVRibbonPanel PanelAfterTools(AVRibbonBar bar, const char* category, const char* panel, const char* caption,
                              const char* icon)
{
    return plugshell::FindOrMakePanel(bar, category, panel, caption, PlugInIcon(icon), {kToolsPanel});
}

bool AddBatesButton(AVRibbonBar bar)
{
    if (!PanelAfterTools(bar, kInsertCategory, kTextPanel, StamperString(kStrText), "text-panel"))
        return false;
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(StamperString(kStrBatesNumber), 0, -1);
    const AVRibbonElement element =
        VqAVRibbonInsertPanelElement(0, bar, Atom(kInsertCategory), Atom(kTextPanel), Atom(kBatesElement), kit);
    // A button that was not inserted still belongs to this function and is destroyed here. The
    // result is still true, so Init goes on to the gallery without it; a missing panel, by
    // contrast, ends start-up.
    if (!element) {
        VqAVRibbonButtonDestroy(kit);
        return true;
    }
    VqAVRibbonElementAddLargeImage(kit, &LargeImages().Rec(), 2);
    VqAVRibbonElementSetExecuteProc(element, &BatesNumberingCommand, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(element, &CanModifyContents, nullptr);
    VqAVRibbonElementSetToolTipText(kit, StamperString(kStrBatesNumber));
    VqAVRibbonElementSetDescription(kit, StamperString(kStrBatesDescription));
    return true;
}

// The gallery, empty, with its two groups and its two sub-items; it fills
// itself the first time it opens.
bool AddStampGallery(AVRibbonBar bar)
{
    if (!PanelAfterTools(bar, kReviewCategory, kCommentPanel, StamperString(kStrComment), "comment-panel"))
        return false;
    const AVRibbonKitElement gallery = VqAVRibbonPaletteButtonNew(StamperString(kStrStamp), -1);
    const AVRibbonElement element =
        VqAVRibbonInsertPanelElement(2, bar, Atom(kReviewCategory), Atom(kCommentPanel), Atom(kStampElement), gallery);
    if (!element) {
        VqAVRibbonPaletteButtonDestroy(gallery);
        return false;
    }
    // Stored before the callbacks are attached, since they ignore their data argument and reach
    // the gallery through gGlobals.
    gGlobals.gallery = gallery;
    gGlobals.galleryElement = element;
    VqAVRibbonPaletteButtonAddLargeImage(gallery, &LargeImages().Rec(), 5);
    VqAVRibbonElementSetExecuteProc(element, &ApplySelectedStampCommand, gallery);
    VqAVRibbonElementSetComputeEnabledProc(element, &CanAddAnnotations, gallery);
    VqAVRibbonElementSetDropDownProc(element, &EnsureStampsLoaded, gallery);
    VqAVRibbonElementSetToolTipText(gallery, StamperString(kStrStamp));
    VqAVRibbonElementSetDescription(gallery, StamperString(kStrStampDescription));
    static const ImageList items(&PlugInIcon, {"gallery-item"});
    // The count of 0 makes the gallery start without items, in step with the two zero group sizes
    // below; the icon pointer merely fills its field.
    AVRibbonImagesRec none{sizeof(AVRibbonImagesRec), items.Rec().icons, 0};
    const char* const groups[] = {StamperString(kStrRecentlyUsed), StamperString(kStrCollection)};
    const ASInt32 sizes[] = {0, 0};
    VqAVRibbonPaletteButtonSetItems(gallery, &none, groups, sizes, 2);

    const struct {
        const char* name;
        int caption;
        AVRibbonProc command;
    } subItems[] = {{"AVRibbon:Review:Comment:Stamp:ManageStamps", kStrManageStamps, &ManageStampsCommand},
                    {"AVRibbon:Review:Comment:Stamp:CreateNew", kStrCreateNewStamp, &CreateNewStampCommand}};
    for (const auto& s : subItems) {
        const AVRibbonKitElement kit = VqAVRibbonButtonNew(StamperString(s.caption), 0, -1);
        const AVRibbonElement sub = VqAVRibbonElementAddSubItem(element, Atom(s.name), kit);
        // A sub-item that could not be added gives its button back, and the loop carries on, so
        // one failure does not cost the other entry or the gallery.
        if (!sub) {
            VqAVRibbonButtonDestroy(kit);
            continue;
        }
        VqAVRibbonElementSetExecuteProc(sub, s.command, nullptr);
        VqAVRibbonElementSetComputeEnabledProc(sub, &CanAddAnnotations, nullptr);
    }
    return true;
}

}  // namespace

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    return plugshell::TakeHandshake(version, handshake, gGlobals.handshake);
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload); }

ASInt32 Init()
{
    // Preferences are bound before the ribbon is built. A null bar, a missing panel, a gallery
    // that was not inserted or an exception gives 0; reaching the tool's initialisation gives 1.
    try {
        marks::CStamperPreferences::Bind();
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        if (!bar || !AddBatesButton(bar))
            return 0;
        if (!AddStampGallery(bar))
            return 0;
        AVToolStamp_Initialize();
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

void Unload()
{
    CStampAnnot::Instance().UninitializeMemoryRepository(false);
    marks::CStamperPreferences::Unbind();
}

void ResetPlugIn()
{
    CStampAnnot::Instance().UninitializeMemoryRepository(false);
    ResetStampTool();
    CurrentStampIndex() = -1;
    // Clears the load flag and the recent count together with the gallery handles, so the next
    // Init and EnsureStampsLoaded start from nothing.
    gGlobals = Globals{};
    marks::CStamperPreferences::Unbind();
}

void SetBatesDialog(BatesDialog dialog) { gBatesDialog = dialog; }

void SetStampDialogs(ManageStampsDialog manage, StampPropertiesDialog properties)
{
    gManageDialog = manage;
    gPropertiesDialog = properties;
}

void* PlugInIdentity() { return gGlobals.handshake.Identity(); }

ASBool CanModifyContents(void*)
{
    ASUns32 p = 0;
    // The word starts at 0 and its bit counts only when ActivePermissions succeeds, so without an
    // answer the command stays disabled.
    return ActivePermissions(p) && (p & kModifyContentsBit) ? 1 : 0;
}

ASBool CanAddAnnotations(void*)
{
    ASUns32 p = 0;
    return ActivePermissions(p) && (p & kAddAnnotationsBit) ? 1 : 0;
}

ASBool BatesNumberingCommand(void*)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pdDoc)
            return 1;
        const ASCab cab = VqAVAppGetPreferenceSection("BatesNumbering");
        // No settings section, no dialog set, or a dialog closed without Apply ends here, before
        // an undo group is begun.
        if (!cab || !gBatesDialog || !gBatesDialog(cab))
            return 1;
        VqAVDocBeginUndoGroup(StamperString(kStrUndoBates));
        if (!CApplyStamp::ApplyStamp(pdDoc, cab, true))
            VqAVDocCancelUndoGroup();
    } catch (const CVqException&) {
        // Reporting is itself a host call that can throw, so it has its own guard; the exception
        // must not leave the callback.
        try {
            VqASReportError("Error: BatesNumberingCommand", VqASGetLastErrorCode(), 0, "StamperPlugIn", __LINE__);
        } catch (const CVqException&) {
        }
    }
    return 1;
}

AVRibbonKitElement StampGallery() { return gGlobals.gallery; }

// Draws a white ground and then one rectangle, one pixel high, for each run of equal colour in a
// row. An invalid picture gives an empty string, which RefreshStampGallery takes as an item
// without an image.
std::string PictureSvg(const wxImage& picture)
{
    if (!picture.IsOk())
        return {};
    const int w = picture.GetWidth(), h = picture.GetHeight();
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" shape-rendering=\"crispEdges\" width=\"" +
                      std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" viewBox=\"0 0 " +
                      std::to_string(w) + " " + std::to_string(h) + "\"><rect width=\"" + std::to_string(w) +
                      "\" height=\"" + std::to_string(h) + "\" fill=\"#fff\"/>";
    // Colours to 4 bits a channel: the runs grow long, the picture is
    // gallery-sized.
    auto colour = [&](int x, int y) {
        // Rounds to the nearest of 16 levels, because a short SVG colour digit d stands for 17 *
        // d. For example 128 gives 136 / 17 = 8, and 247 to 255 all give 15; red 255, green 128,
        // blue 0 becomes f80.
        auto q = [](unsigned char c) { return (c + 8) / 17; };
        return q(picture.GetRed(x, y)) << 8 | q(picture.GetGreen(x, y)) << 4 | q(picture.GetBlue(x, y));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            const int c = colour(x, y);
            // The run ends at the first pixel of another colour or at the row's edge. Equal pixels
            // at x = 3 to 6 stop end at 7, giving a width of 4, and the scan resumes at 7.
            int end = x + 1;
            while (end < w && colour(end, y) == c)
                ++end;
            // White runs are left out because the ground already shows them; this includes
            // near-white pixels that round to fff.
            if (c != 0xFFF) {
                char rect[96];
                std::snprintf(rect, sizeof rect, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%03x\"/>",
                              x, y, end - x, c);
                svg += rect;
            }
            x = end;
        }
    return svg + "</svg>";
}

// Rebuilds the items as the recent stamps followed by the whole collection, so a recently used
// stamp appears twice. With 2 recent and 5 stored stamps there are 7 items, and item 3 is
// collection stamp 1.
void RefreshStampGallery()
{
    try {
        const AVRibbonKitElement gallery = gGlobals.gallery;
        if (!gallery || !gGlobals.galleryElement)
            return;
        const CStampAnnot& stamps = CStampAnnot::Instance();
        // An empty repository empties the gallery too: a stamp deleted last
        // must not stay there to be picked.
        const ASInt32 n = std::max<ASInt32>(stamps.Count(), 0);
        const ASCab cab = VqAVAppGetPreferenceSection("AnnotStamp");
        const ASInt32 list = cab ? VqASCabGetInt(cab, "RecentlyUsedStamps", -1) : -1;
        std::vector<ASInt32> order;
        // The preference packs stamp indices one to a byte; b is the byte's position, so for b = 1
        // the index is bits 8 to 15. A missing section or value gives -1.
        for (int b : ShownRecentBytes(list, n))
            order.push_back((list >> (8 * b)) & 0xFF);
        const auto recent = static_cast<ASInt32>(order.size());
        for (ASInt32 i = 0; i < n; ++i)
            order.push_back(i);
        std::vector<std::string> svgs;
        svgs.reserve(order.size());
        for (ASInt32 index : order) {
            const wxImage* image = stamps.GetRibbonImage(index);
            // A stamp without an image still gets an entry, since dropping it would shift the
            // positions that selection relies on.
            svgs.push_back(image ? PictureSvg(*image) : std::string());
        }
        // Filled in a second pass, once svgs no longer grows: the records point into its strings,
        // which must stay in place until the items are set.
        std::vector<AVIconRec> icons(svgs.size(), AVIconRec{});
        for (std::size_t i = 0; i < svgs.size(); ++i) {
            icons[i].size = sizeof(AVIconRec);
            if (!svgs[i].empty()) {
                icons[i].svg = svgs[i].c_str();
                icons[i].svgLength = static_cast<ASSize_t>(svgs[i].size());
            }
        }
        AVRibbonImagesRec images{sizeof(AVRibbonImagesRec), icons.data(), static_cast<ASInt32>(icons.size())};
        std::vector<const char*> names;
        std::vector<ASInt32> sizes;
        // With no recent stamps the group is left out altogether, and the collection starts at
        // item 0.
        if (recent > 0) {
            names.push_back(StamperString(kStrRecentlyUsed));
            sizes.push_back(recent);
        }
        names.push_back(StamperString(kStrCollection));
        sizes.push_back(n);
        VqAVRibbonPaletteButtonSetItems(gallery, &images, names.data(), sizes.data(),
                                        static_cast<ASInt32>(names.size()));
        const ASInt32 selected = VqAVRibbonPaletteButtonGetSelected(gallery);
        // Needs the old and the new recent count, because the same position can now mean another
        // stamp. Collection stamp 2 is item 3 after one recent stamp but item 4 after two.
        const ASInt32 moved = GallerySelectionAfterRefresh(selected, recent, gGlobals.recentCount);
        if (moved != selected)
            VqAVRibbonPaletteButtonSetSelected(gallery, moved);
        // Updated last, as the line above still needs the previous build's count.
        gGlobals.recentCount = recent;
    } catch (const CVqException&) {
        ReportPlugInError("Error: RefreshStampGallery", __LINE__);
    }
}

ASBool EnsureStampsLoaded(void*)
{
    try {
        if (gGlobals.stampsLoaded)
            return 1;
        // Raised before the load, so a load that throws is reported once and not repeated on the
        // next click. ResetPlugIn is what lowers it again.
        gGlobals.stampsLoaded = true;
        CStampAnnot::Instance().InitializeMemoryRepository();
        RefreshStampGallery();
    } catch (const CVqException&) {
        ReportPlugInError("Error: EnsureStampsLoaded", __LINE__);
    }
    return 1;
}

ASBool ApplySelectedStampCommand(void*)
{
    try {
        EnsureStampsLoaded();
        const ASInt32 s = gGlobals.gallery ? VqAVRibbonPaletteButtonGetSelected(gGlobals.gallery) : -1;
        // Items below the recent count are passed as positions in the recent group, the rest as
        // collection indices. With 2 recent stamps, item 1 becomes (1, false) and item 3 becomes
        // (1, true). No gallery gives -1, which takes the first branch.
        const bool picked = s < gGlobals.recentCount ? SelectStamp(s, false) : SelectStamp(s - gGlobals.recentCount, true);
        if (!picked)
            return 1;
        const AVDoc doc = VqAVAppGetActiveDoc();
        // The tool is looked up by name and activated only after a stamp was picked, and only when
        // a document is open.
        const AVTool tool = VqAVAppGetToolByType(VqASAtomFromString("Stamp"));
        if (doc && tool)
            VqAVDocSetActiveTool(doc, tool, 1);
    } catch (const CVqException&) {
        ReportPlugInError("Error: ApplySelectedStampCommand", __LINE__);
    }
    return 1;
}

ASBool ManageStampsCommand(void*)
{
    try {
        EnsureStampsLoaded();
        // Managing needs an active document as well as a dialog; CreateNewStampCommand checks for
        // the dialog alone.
        if (VqAVAppGetActiveDoc() && gManageDialog)
            gManageDialog();
    } catch (const CVqException&) {
        ReportPlugInError("Error: ManageStampsCommand", __LINE__);
    }
    return 1;
}

ASBool CreateNewStampCommand(void*)
{
    try {
        EnsureStampsLoaded();
        if (gPropertiesDialog)
            gPropertiesDialog(-1);
    } catch (const CVqException&) {
        ReportPlugInError("Error: CreateNewStampCommand", __LINE__);
    }
    return 1;
}

}  // namespace stamper
