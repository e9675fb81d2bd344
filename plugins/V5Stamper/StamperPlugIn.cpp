#include "plugins/V5Stamper/StamperPlugIn.h"

#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/V5Stamper/CApplyStamp.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "plugins/V5Stamper/StamperStrings.h"
#include "plugins/marks/MarkPreferences.h"

namespace stamper {

namespace {

using namespace vq::hft;

struct Globals {
    void* identity = nullptr;
    AVRibbonKitElement gallery = nullptr;
};
Globals gGlobals;
BatesDialog gBatesDialog = nullptr;

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

constexpr const char* kInsertCategory = "AVRibbon:Categories:Insert";
constexpr const char* kReviewCategory = "AVRibbon:Categories:Review";
constexpr const char* kToolsPanel = "AVRibbon:Panel:Tools";
constexpr const char* kTextPanel = "AVRibbon:Insert:Text";
constexpr const char* kBatesElement = "AVRibbon:Insert:Text:Bates";
constexpr const char* kCommentPanel = "AVRibbon:Review:Comment";
constexpr const char* kStampElement = "AVRibbon:Review:Comment:Stamp";

// A host service that is not built answers as if what it looks up were
// absent; every other error passes.
template <class Call, class T>
T OrIfMissing(Call&& call, T fallback)
{
    try {
        return call();
    } catch (const CVqException& e) {
        if (e.Code() != kVqErrNotImplemented)
            throw;
        return fallback;
    }
}

bool ActivePermissions(ASUns32& p)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const PDDoc pdDoc = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        if (!pdDoc)
            return false;
        p = static_cast<ASUns32>(VqPDDocGetPermissions(pdDoc));
        return true;
    } catch (...) {
        return false;
    }
}

struct ImageList {
    std::vector<AVIconRec> icons;
    AVRibbonImagesRec rec{sizeof(AVRibbonImagesRec), nullptr, 0};
    explicit ImageList(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const AVIcon icon = PlugInIcon(name);
            icons.push_back(icon ? *icon : AVIconRec{sizeof(AVIconRec), nullptr, nullptr, 0});
        }
        rec.icons = icons.data();
        rec.count = static_cast<ASInt32>(icons.size());
    }
};
// The large images by the positions the elements name: 2 Bates, 5 Stamp.
const ImageList& LargeImages()
{
    static const ImageList list{"bates-large", "bates-large", "bates-large", "stamp-large", "stamp-large",
                                "stamp-large"};
    return list;
}

ASBool Never(void*) { return 0; }

// The panel of category named panel, made after the category's tools panel
// with caption and icon when missing; null when the category or its tools
// panel is missing.
AVRibbonPanel PanelAfterTools(AVRibbonBar bar, const char* category, const char* panel, const char* caption,
                              const char* icon)
{
    const ASAtom c = Atom(category);
    if (!OrIfMissing([&] { return VqAVRibbonGetCategory(bar, c); }, AVRibbonCategory{}))
        return nullptr;
    const AVRibbonPanel tools = VqAVRibbonGetPanel(bar, c, Atom(kToolsPanel));
    if (!tools)
        return nullptr;
    const ASInt32 index = VqAVRibbonPanelGetIndex(tools);
    if (const AVRibbonPanel existing = VqAVRibbonGetPanel(bar, c, Atom(panel)))
        return existing;
    return VqAVRibbonInsertPanel(index + 1, bar, c, Atom(panel), caption, PlugInIcon(icon));
}

bool AddBatesButton(AVRibbonBar bar)
{
    if (!PanelAfterTools(bar, kInsertCategory, kTextPanel, StamperString(kStrText), "text-panel"))
        return false;
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(StamperString(kStrBatesNumber), 0, -1);
    const AVRibbonElement element =
        VqAVRibbonInsertPanelElement(0, bar, Atom(kInsertCategory), Atom(kTextPanel), Atom(kBatesElement), kit);
    if (!element) {
        VqAVRibbonButtonDestroy(kit);
        return true;
    }
    VqAVRibbonElementAddLargeImage(kit, &LargeImages().rec, 2);
    VqAVRibbonElementSetExecuteProc(element, &BatesNumberingCommand, nullptr);
    VqAVRibbonElementSetComputeEnabledProc(element, &CanModifyContents, nullptr);
    VqAVRibbonElementSetToolTipText(kit, StamperString(kStrBatesNumber));
    VqAVRibbonElementSetDescription(kit, StamperString(kStrBatesDescription));
    return true;
}

// The gallery, empty, with its two groups and its two sub-items. Placing
// stamps is not built yet: the gallery and its items stay disabled.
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
    gGlobals.gallery = gallery;
    VqAVRibbonPaletteButtonAddLargeImage(gallery, &LargeImages().rec, 5);
    VqAVRibbonElementSetComputeEnabledProc(element, &Never, gallery);
    VqAVRibbonElementSetToolTipText(gallery, StamperString(kStrStamp));
    VqAVRibbonElementSetDescription(gallery, StamperString(kStrStampDescription));
    static const ImageList items{"gallery-item"};
    AVRibbonImagesRec none{sizeof(AVRibbonImagesRec), items.rec.icons, 0};
    const char* const groups[] = {StamperString(kStrRecentlyUsed), StamperString(kStrCollection)};
    const ASInt32 sizes[] = {0, 0};
    VqAVRibbonPaletteButtonSetItems(gallery, &none, groups, sizes, 2);

    const struct {
        const char* name;
        int caption;
    } subItems[] = {{"AVRibbon:Review:Comment:Stamp:ManageStamps", kStrManageStamps},
                    {"AVRibbon:Review:Comment:Stamp:CreateNew", kStrCreateNewStamp}};
    for (const auto& s : subItems) {
        const AVRibbonKitElement kit = VqAVRibbonButtonNew(StamperString(s.caption), 0, -1);
        const AVRibbonElement sub = VqAVRibbonElementAddSubItem(element, Atom(s.name), kit);
        if (!sub) {
            VqAVRibbonButtonDestroy(kit);
            continue;
        }
        VqAVRibbonElementSetComputeEnabledProc(sub, &Never, nullptr);
    }
    return true;
}

ASInt32 Pass() { return 1; }

}  // namespace

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    if (version != kVqPISDKVersion || !handshake)
        return 0;
    gGlobals.identity = handshake->extension ? handshake->extension : handshake->module;
    Bind(handshake->baseHFT);
    return 1;
}

ASInt32 PlugInMain(VqPIProcsRec* procs)
{
    if (!procs)
        return 0;
    procs->init = &Init;
    procs->unload = &Unload;
    procs->firstPass = &Pass;
    procs->secondPass = &Pass;
    return 1;
}

ASInt32 Init()
{
    try {
        marks::CStamperPreferences::Bind();
        const AVRibbonBar bar = OrIfMissing([] { return VqAVAppGetRibbonBar(); }, AVRibbonBar{});
        if (!bar || !AddBatesButton(bar))
            return 0;
        return AddStampGallery(bar) ? 1 : 0;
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
    gGlobals = Globals{};
    marks::CStamperPreferences::Unbind();
}

void SetBatesDialog(BatesDialog dialog) { gBatesDialog = dialog; }

ASBool CanModifyContents(void*)
{
    ASUns32 p = 0;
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
        if (!cab || !gBatesDialog || !gBatesDialog(cab))
            return 1;
        VqAVDocBeginUndoGroup(StamperString(kStrUndoBates));
        if (!CApplyStamp::ApplyStamp(pdDoc, cab, true))
            VqAVDocCancelUndoGroup();
    } catch (const CVqException&) {
        try {
            VqASReportError("Error: BatesNumberingCommand", VqASGetLastErrorCode(), 0, "StamperPlugIn", __LINE__);
        } catch (const CVqException&) {
        }
    }
    return 1;
}

AVRibbonKitElement StampGallery() { return gGlobals.gallery; }

}  // namespace stamper
