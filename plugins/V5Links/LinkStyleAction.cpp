/*
 * Turns a settings cab into the look and the action of one link. The look is applied part by part,
 * each only when its key is present, and the border parts read the link's border back before
 * changing it so that they build on each other. The action is made with an action maker chosen by
 * the action type, and it reaches the link only if the maker succeeded. Missing or unusable action
 * settings therefore leave the link's action untouched.
 */
#include "plugins/V5Links/LinkStyleAction.h"

#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/CActionMaker.h"
#include "plugins/V5Links/KeywordSearch.h"
#include "plugins/V5Links/LinkAppearance.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5links {

namespace {

using namespace vq::hft;

using plugshell::Atom;

bool Known(ASCab cab, const char* key) { return VqASCabKnown(cab, key) != 0; }

// A fit type with its zoom; of the choices below only the percent zoom gives a zoom other than 0.
struct Fit {
    ASAtom type;
    ASFixed zoom;
};

// The destination of a magnification choice. A value outside the list
// keeps the viewer's zoom: a fit type that is no PDF one would make a
// destination no reader follows.
Fit FitOf(ASInt32 magnification, ASInt32 zoomPercent)
{
    switch (magnification) {
    // Dividing by 100.0 keeps the fraction: 125 percent becomes 1.25, where integer division would
    // give 1.
    case 1: return {Atom("XYZ"), FixedOf(zoomPercent / 100.0)};
    case 2: return {Atom("FitH"), 0};
    case 3: return {Atom("FitV"), 0};
    case 4: return {Atom("Fit"), 0};
    case 5: return {Atom("FitBH"), 0};
    default: return {Atom("XYZ"), 0};
    }
}

// The document's own file as a path; empty for a document without one.
void OwnFile(PDDoc doc, CBPFileSpec& own)
{
    // A failure is not passed on, so the caller can go on without the document's own path.
    try {
        const VqASFile file = VqPDDocGetFile(doc);
        if (!file)
            return;
        const VqASPathName path = VqASFileAcquirePathName(file);
        if (!path)
            return;
        // The acquired path is released only after own.Set has run with it.
        own.Set(path);
        VqASFileSysReleasePath(nullptr, path);
    } catch (const CVqException&) {
    }
}

// The next occurrence after the one being linked, as a destination that
// shows its rectangle; the dialog's current occurrence stays as it was.
bool NextInstance(CActionMaker& maker, PDDoc doc, ASCab cab)
{
    const std::string keyword = Known(cab, kKeyFind) ? StringOf(cab, kKeyFind) : "";
    if (keyword.empty())
        return false;
    ASInt32 page = VqASCabGetInt(cab, kKeyFromPage, 0);
    ASInt32 word = VqASCabGetInt(cab, kKeyFromOffset, 0);
    // The search reports its result through the shared current hit, so the hit is saved first and
    // put back below. The found one is copied out before that, as restoring overwrites it.
    const KeywordHit kept = CurrentKeywordHit();
    // The count is read after the search has run; && guarantees this order. A hit without any
    // rectangle count is treated as not found.
    const bool found = KeywordFindNext(doc, page, -1, word, false, true, cab, false) && CurrentKeywordHit().count > 0;
    const KeywordHit next = CurrentKeywordHit();
    CurrentKeywordHit() = kept;
    return found && maker.CreateGoTo(next.page, Atom("FitR"), 0, next.rect);
}

}  // namespace

// Copies the text, so the result does not depend on how long the cab keeps its string, and a null
// pointer becomes an empty string.
std::string StringOf(ASCab cab, const char* key)
{
    const char* text = VqASCabGetString(cab, key);
    return text ? text : "";
}

// Returns 0 when the highlight or the border width step failed; a failure in one of them does not
// stop the later steps.
ASBool ApplyLinkStyle(PDAnnot link, ASCab cab)
{
    const bool typeKnown = Known(cab, kKeyStyleType);
    const bool highlightKnown = Known(cab, kKeyHighlight);
    const bool widthKnown = Known(cab, kKeyStyleWidth);
    const bool styleKnown = Known(cab, kKeyStyleStyle);
    const bool colorKnown = Known(cab, kKeyColorSpace);
    const ASInt32 type = VqASCabGetInt(cab, kKeyStyleType, -1);
    const ASInt32 highlight = VqASCabGetInt(cab, kKeyHighlight, -1);
    const ASInt32 width = VqASCabGetInt(cab, kKeyStyleWidth, -1);
    const ASInt32 style = VqASCabGetInt(cab, kKeyStyleStyle, -1);
    ASBool result = 1;

    if (highlightKnown && highlight >= 0) {
        try {
            const CosObj dict = VqPDAnnotGetCosObj(link);
            static const char* const kModes[] = {"N", "I", "O", "P"};
            // Values 0 to 3 pick a name from kModes, so 1 gives I. A higher value writes null,
            // which in a PDF dictionary is the same as having no H entry.
            const CosObj value = highlight <= 3 ? VqCosNewName(VqCosObjGetDoc(dict), 0, Atom(kModes[highlight]))
                                                : VqCosNewNull();
            VqCosDictPut(dict, Atom("H"), value);
            VqPDAnnotNotifyDidChange(link, Atom("H"), 0);
        } catch (const CVqException&) {
            result = 0;
        }
    }
    if (typeKnown && type >= 0) {
        try {
            ASInt32 w = 0;
            // The width setting is a list index, so 0, 1 and 2 become widths 1, 2 and 3. Type 0
            // gives width 0, which draws no border.
            if (type != 0 && widthKnown && width >= 0)
                w = width + 1;
            PDLinkAnnotBorder border{};
            // The present border is read first so that only its width changes and a dash it has is
            // kept.
            VqPDLinkAnnotGetBorder(link, &border);
            border.width = w;
            VqPDLinkAnnotSetBorder(link, &border);
        } catch (const CVqException&) {
            result = 0;
        }
    }
    if (styleKnown && style >= 0) {
        PDLinkAnnotBorder border{};
        // Reads the border again and so picks up the width set just above.
        VqPDLinkAnnotGetBorder(link, &border);
        if (style == 1) {
            border.dashArrayLen = 1;
            // A dash length of 3.0 as a 16.16 fixed number, 196608.
            border.dashArray[0] = 3 * 65536;
        } else {
            // Solid and underline both drop a dash array left from before.
            border.dashArrayLen = 0;
        }
        VqPDLinkAnnotSetBorder(link, &border);
        if (style == 2) {
            VqPDAnnotNotifyWillChange(link, Atom("BS"));
            try {
                const CosObj dict = VqPDAnnotGetCosObj(link);
                CosObj bs = VqCosDictGet(dict, Atom("BS"));
                // An existing BS dictionary is kept with its other entries; a new one is made only
                // when BS is absent or is not a dictionary.
                if (VqCosObjGetType(bs) != CosDict) {
                    bs = VqCosNewDict(VqCosObjGetDoc(dict), 0, 2);
                    VqCosDictPut(dict, Atom("BS"), bs);
                }
                VqCosDictPut(bs, Atom("S"), VqCosNewName(VqCosObjGetDoc(dict), 0, Atom("U")));
            } catch (const CVqException&) {
            }
            VqPDAnnotNotifyDidChange(link, Atom("BS"), 0);
        }
    }
    if (colorKnown) {
        PDColorValue color{};
        color.space = static_cast<ASUns16>(VqASCabGetInt(cab, kKeyColorSpace, 1));
        // A component missing from the cab counts as 0, so colour spaces with fewer than four
        // components need no special case.
        for (int i = 0; i < 4; ++i)
            color.value[i] = FixedOf(VqASCabGetDouble(cab, kKeyColorValue[i], 0));
        VqPDAnnotSetColor(link, &color);
    }
    return result;
}

// Returns 1 whether or not an action was set, so the result does not tell the caller if one was
// made.
ASBool SetLinkActionFromSettings(PDDoc doc, PDAnnot link, ASCab cab)
{
    const ASInt32 magnification = VqASCabGetInt(cab, kKeyMagnification, 0);
    const ASInt32 zoom = VqASCabGetInt(cab, kKeyZoom, 0);
    const ASInt32 type = VqASCabGetInt(cab, kKeyActionType, -1);
    // A cab without an action type gives -1 here and leaves the link as it is.
    if (type < 0)
        return 1;
    CActionMaker maker;
    maker.SetDocument(doc);
    const Fit fit = FitOf(magnification, zoom);
    const bool named = VqASCabGetBool(cab, kKeyNamedDest, 0) != 0;
    bool made = false;
    switch (type) {
    case kActionGoTo:
        if (named) {
            made = Known(cab, kKeyActionName) && maker.CreateNamedGoTo(StringOf(cab, kKeyActionName).c_str());
        } else {
            const ASInt32 page = VqASCabGetInt(cab, kKeyActionPage, 0);
            ASFixedRect crop{};
            try {
                const PDPage p = VqPDDocAcquirePage(doc, page);
                VqPDPageGetCropBox(p, &crop);
                VqPDPageRelease(p);
            } catch (const CVqException&) {
                // A page that cannot be acquired ends the call without an action, since the
                // destination needs its crop box.
                return 1;
            }
            // The rectangle is a single point, the top left corner of the crop box, so the target
            // page is shown from there.
            made = maker.CreateGoTo(page, fit.type, fit.zoom, ASFixedRect{crop.left, crop.top, crop.left, crop.top});
        }
        break;
    // The braces are needed because the file specs are objects local to this case, and a switch
    // may not jump past their construction.
    case kActionGoToR: {
        if (!Known(cab, kKeyDocPath))
            break;
        CBPFileSpec own;
        OwnFile(doc, own);
        CBPFileSpec target(StringOf(cab, kKeyDocPath).c_str());
        if (named)
            made = Known(cab, kKeyActionName) &&
                   maker.CreateGoToRNamed(target, StringOf(cab, kKeyActionName).c_str(), own);
        else
            made = maker.CreateGoToR(target, VqASCabGetInt(cab, kKeyActionPage, 0), Atom("FitH"),
                                     CActionMaker::kNoZoom, nullptr, own);
        break;
    }
    case kActionUri:
        made = Known(cab, kKeyUrl) && maker.CreateURIAction(StringOf(cab, kKeyUrl).c_str());
        break;
    case kActionNextInstance: made = NextInstance(maker, doc, cab); break;
    default: break;
    }
    // For a type without a case, or a missing key, made is still false and the link keeps the
    // action it had.
    if (made)
        VqPDLinkAnnotSetAction(link, maker.GetAction());
    return 1;
}

}  // namespace v5links
