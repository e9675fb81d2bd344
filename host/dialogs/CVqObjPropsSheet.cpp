/*
 * Keeps the type, object and last chosen tab of the program's one properties sheet, and drives its
 * window through an interface. The exported functions at the end forward to the single instance;
 * the sheet pointer they take is only checked for null and does not select an instance. Get with a
 * real type is the call that asks for the window to be made, so it comes before adding pages and
 * showing. The other methods skip the window when there is none.
 */
#include "host/dialogs/CVqObjPropsSheet.h"

#include <cstdio>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"

using namespace vq::hft;

namespace {

constexpr ASInt32 kAnnotLocked = 0x80;

}  // namespace

bool AnnotLocked(CosObj annot)
{
    try {
        return (VqPDAnnotGetFlags(VqPDAnnotFromCosObj(annot)) & kAnnotLocked) != 0;
    } catch (...) {
        return false;
    }
}

void SetAnnotLocked(CosObj annot, bool locked)
{
    try {
        const PDAnnot a = VqPDAnnotFromCosObj(annot);
        // Flags are written only when the bit really changes, so a box set to its present state
        // leaves the annotation unmodified. The other bits survive: unlocking 0x84 leaves 0x04.
        const ASInt32 flags = VqPDAnnotGetFlags(a);
        if (locked && !(flags & kAnnotLocked))
            VqPDAnnotSetFlags(a, flags | kAnnotLocked);
        else if (!locked && (flags & kAnnotLocked))
            VqPDAnnotSetFlags(a, flags & ~kAnnotLocked);
    } catch (...) {
    }
}

CVqObjPropsSheet& CVqObjPropsSheet::Instance()
{
    static CVqObjPropsSheet sheet;
    return sheet;
}

// Asked for again on each use instead of being stored, so the sheet holds no pointer that could
// outlive the window. Callers must expect null.
CVqObjPropsSheetWindow* CVqObjPropsSheet::Window(bool create)
{
    CVqAVApp* app = CVqAVApp::Current();
    return app ? app->Ui().ObjPropsSheet(create) : nullptr;
}

void CVqObjPropsSheet::LockedClicked(bool checked)
{
    SetAnnotLocked(mObject, checked);
}

void CVqObjPropsSheet::SetObject(CosObj object, bool lockedBox)
{
    mObject = object;
    // The box is filled from the annotation itself. An object that is no annotation reads as
    // unlocked.
    if (CVqObjPropsSheetWindow* w = Window(false))
        w->SetLockedBox(lockedBox, AnnotLocked(object));
}

void CVqObjPropsSheet::SetType(ASAtom type)
{
    // The caption depends on the type alone, so it stays as it is when another object of the same
    // type is set.
    if (type == mType)
        return;
    if (type == kNoType) {
        mType = kNoType;
        mObject = CosObj{};
        if (CVqObjPropsSheetWindow* w = Window(false))
            w->SetLockedBox(false, false);
        return;
    }
    mType = type;
    const char* name = VqASAtomGetString(type);
    char caption[300];
    // "Link" gives "Link Properties". A name too long for the buffer is cut, and the caption still
    // ends in a null.
    std::snprintf(caption, sizeof caption, "%s Properties", name ? name : "");
    if (CVqObjPropsSheetWindow* w = Window(false))
        w->SetCaption(caption);
}

void* CVqObjPropsSheet::Get(ASAtom type, CosObj object, bool lockedBox)
{
    // With kNoType this is a pure query: it gives the handle only while the sheet is shown, and
    // changes no state.
    if (type == kNoType) {
        CVqObjPropsSheetWindow* w = Window(false);
        return w && w->IsShown() ? w->Handle() : nullptr;
    }
    CVqObjPropsSheetWindow* w = Window(true);
    if (!w)
        return nullptr;
    // The former object's pages go before the new object is set, so callers add their pages again
    // after each such Get.
    w->RemoveAllPanels();
    SetObject(object, lockedBox);
    SetType(type);
    return w->Handle();
}

void CVqObjPropsSheet::AddPage(void* panel, const std::string& title)
{
    // Reselects the tab the user last chose. The empty test matters before any choice is made,
    // when an untitled page would otherwise match the empty remembered title.
    if (CVqObjPropsSheetWindow* w = Window(false))
        w->AddPanel(panel, title, !title.empty() && title == mRememberedTitle);
}

void CVqObjPropsSheet::AddActionTab(CosObj owner, CosObj first, ASAtom ownerKey)
{
    if (CVqObjPropsSheetWindow* w = Window(false))
        w->AddActionTab("Action", owner, first, ownerKey);
}

void CVqObjPropsSheet::Show()
{
    if (CVqObjPropsSheetWindow* w = Window(false))
        w->Show();
}

void CVqObjPropsSheet::Hide()
{
    if (CVqObjPropsSheetWindow* w = Window(false))
        w->Hide();
}

void CVqObjPropsSheet::Reset()
{
    // Clearing the type also makes the next Get set the caption again, even for the same type. The
    // remembered tab title is kept.
    mType = kNoType;
    mObject = CosObj{};
    if (CVqObjPropsSheetWindow* w = Window(false))
        w->RefillActionTab();
}

void CVqObjPropsSheet::Forget()
{
    mType = kNoType;
    mObject = CosObj{};
}

// ---- viewer table

namespace {

void CheckSheet(void* sheet)
{
    // Raises instead of returning a status, so the lines after the check in each service run only
    // with a non-null sheet.
    if (!sheet)
        VqAVRaise(kVqErrViewerBadRecord);
}

}  // namespace

void* VqAVAppGetObjPropsDialog(ASAtom type, CosObj object, ASBool lockedBox)
{
    return VqAVService([&] { return CVqObjPropsSheet::Instance().Get(type, object, lockedBox != 0); });
}

void VqAVObjPropsDlgAddActionTab(void* sheet, CosObj owner, CosObj first, ASAtom ownerKey)
{
    VqAVService([&] {
        CheckSheet(sheet);
        CVqObjPropsSheet::Instance().AddActionTab(owner, first, ownerKey);
    });
}

ASBool VqAVObjPropsDlgAddPage(void* sheet, void* panel, const char* title)
{
    return VqAVService([&]() -> ASBool {
        CheckSheet(sheet);
        if (!panel)
            VqAVRaise(kVqErrViewerBadRecord);
        // A missing title becomes an empty one, which AddPage does not preselect.
        CVqObjPropsSheet::Instance().AddPage(panel, title ? title : "");
        return 1;
    });
}

void VqAVObjPropsDlgShow(void* sheet)
{
    VqAVService([&] {
        CheckSheet(sheet);
        CVqObjPropsSheet::Instance().Show();
    });
}

ASAtom VqAVObjPropsDlgGetType(void* sheet)
{
    return VqAVService([&] {
        CheckSheet(sheet);
        return CVqObjPropsSheet::Instance().Type();
    });
}

CosObj VqAVObjPropsDlgGetObject(void* sheet)
{
    return VqAVService([&] {
        CheckSheet(sheet);
        return CVqObjPropsSheet::Instance().Object();
    });
}

void VqAVObjPropsDlgHide(void* sheet)
{
    VqAVService([&] {
        CheckSheet(sheet);
        CVqObjPropsSheet::Instance().Hide();
    });
}

void VqAVObjPropsDlgReset(void* sheet)
{
    VqAVService([&] {
        CheckSheet(sheet);
        CVqObjPropsSheet::Instance().Reset();
    });
}
