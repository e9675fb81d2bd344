/*
 * Builds, decodes and edits link actions stored as PDF dictionaries or strings. A CBPAction holds
 * one action handle beside plain fields: Attach and Load fill the fields from the action, while
 * the setters for rectangle, fit type and zoom prepare them for MakeGoToPage and MakeGoToRPage.
 * The makers need a bound document and replace the handle without touching the decoded fields, so
 * Load must run before the page, target or name getters describe a newly made action. All
 * destination arrays with a chosen fit type go through BuildDestination or the document layer's
 * own view destinations.
 */
#include "plugins/marks/CBPAction.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/MarkNumbers.h"
#include "plugins/marks/MarkKeys.h"

namespace marks {

using namespace vq::hft;

// The index is the fit code. Codes 0 and 1 share a name and differ only in whether a zoom is
// written, so a search by name stops at 0 and needs the zoom to tell them apart.
const char* const kFitTypeNames[kFitTypeCount] = {"XYZ", "XYZ", "FitH", "FitV", "Fit", "FitB", "FitR", "FitBH", "FitBV"};

namespace {

// Longest device-independent path read back from a file specification.
constexpr ASInt32 kMaxPath = 4096;

// Only leading white space goes: "  a " becomes "a ". Text of nothing but white space becomes
// empty, which the makers use as their test for a blank name.
std::string TrimLeft(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    return first == std::string::npos ? std::string() : text.substr(first);
}

CosObj String(CosDoc cos, bool indirect, const std::string& text)
{
    // The length is passed along, so zero bytes inside the text do not end the string.
    return VqCosNewString(cos, indirect ? 1 : 0, text.data(), static_cast<ASInt32>(text.size()));
}

std::string StringOf(CosObj obj)
{
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(obj, &length);
    return bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

bool SubtypeIs(ASAtom subtype, const char* name) { return subtype == Key(name); }

// The parameters of a fit code after the page and the name.
void AppendParameters(CosDoc cos, CosObj array, int code, const ASFixedRect& r, ASFixed zoom)
{
    // An all-zero rectangle means that no position was given, and its coordinates are written as
    // null, which tells a PDF viewer to keep its current value. Code 0 then ends in null null
    // null. A single zero edge beside a non-zero one is written as a real 0.
    const bool none = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
    // Values are appended at the current length, so the page and the name must already fill places
    // 0 and 1.
    auto put = [&](CosObj value) { VqCosArrayPut(array, VqCosArrayLength(array), value); };
    auto coordinate = [&](ASFixed v) { put(none ? VqCosNewNull() : VqCosNewFixed(cos, 0, v)); };
    switch (code) {
    case 0:
        coordinate(r.left);
        coordinate(r.top);
        put(VqCosNewNull());
        break;
    case 1:
        coordinate(r.left);
        coordinate(r.top);
        put(VqCosNewFixed(cos, 0, zoom));
        break;
    case 2:
    case 7: coordinate(r.top); break;
    case 3:
    case 8: coordinate(r.left); break;
    case 6:
        // FitR takes left, bottom, right, top, which is not the order of the rectangle's own
        // fields.
        coordinate(r.left);
        coordinate(r.bottom);
        coordinate(r.right);
        coordinate(r.top);
        break;
    // Fit and FitB (codes 4 and 5) take no parameters.
    default: break;
    }
}

CosObj BuildDestination(CosDoc cos, bool indirect, ASInt32 page, int code, const ASFixedRect& r, ASFixed zoom)
{
    // Six places hold the longest form, FitR: page, name and four edges. The code indexes the name
    // table unchecked, so callers must pass 0 to 8; PutDestination tests it and DestFitTypeCode
    // returns nothing else.
    const CosObj array = VqCosNewArray(cos, indirect ? 1 : 0, 6);
    VqCosArrayPut(array, 0, VqCosNewInteger(cos, 0, page));
    VqCosArrayPut(array, 1, VqCosNewName(cos, 0, Key(kFitTypeNames[code])));
    AppendParameters(cos, array, code, r, zoom);
    return array;
}

}  // namespace

int DestFitTypeCode(ASAtom fitType, ASFixed zoom)
{
    for (int code = 0; code < kFitTypeCount; ++code) {
        if (fitType != Key(kFitTypeNames[code]))
            continue;
        if (code == 0)
            return zoom == kNoZoom ? 0 : 1;
        return code;
    }
    return 0;
}

void PutDestination(PDDoc doc, CosObj action, ASInt32 page, int fitCode, double zoomPercent, ASFixed left,
                    ASFixed top, ASFixed right, ASFixed bottom)
{
    // The test comes before any write, so a bad code leaves the action as it was.
    if (fitCode < 0 || fitCode >= kFitTypeCount)
        throw CVqException::FromCode(kVqErrBadParameter);
    // Percent becomes a factor: 150 is stored as 1.5.
    const ASFixed zoom = fitCode == 0 ? kNoZoom : FloatToFixed(zoomPercent / 100);
    const CosObj array =
        BuildDestination(VqPDDocGetCosDoc(doc), true, page, fitCode, ASFixedRect{left, top, right, bottom}, zoom);
    // The new array is complete before the old D goes, so a failure while building it keeps the
    // old destination.
    if (VqCosDictKnown(action, Key("D")))
        VqCosDictRemove(action, Key("D"));
    VqCosDictPut(action, Key("D"), array);
}

void PutRemoteDestination(PDDoc doc, CosObj action, ASInt32 page, int fitCode, double zoomPercent, ASFixed left,
                          ASFixed top, ASFixed right, ASFixed bottom, CosObj fileSpec)
{
    // The destination goes first; if it raises, F is left untouched.
    PutDestination(doc, action, page, fitCode, zoomPercent, left, top, right, bottom);
    if (VqCosDictKnown(action, Key("F")))
        VqCosDictRemove(action, Key("F"));
    VqCosDictPut(action, Key("F"), fileSpec);
}

CBPAction::CBPAction(PDDoc doc) : mDoc(doc) { ResetFields(); }

CBPAction::CBPAction(PDAction action)
{
    ResetFields();
    // The null document is replaced by the action's own if the action is valid. Otherwise none is
    // bound, and the makers answer false until Attach supplies one. The result is dropped here, so
    // callers ask IsValid.
    Attach(action, nullptr);
}

void CBPAction::ResetFields()
{
    // Looking up the name may raise; catching it lets the constructors and Attach go on with a
    // null fit type. The action, the document and the last error text are not reset.
    try {
        mFitType = Key("XYZ");
    } catch (const CVqException&) {
        mFitType = ASAtomNull;
    }
    mZoom = kNoZoom;
    mRect = ASFixedRect{};
    mPage = 0;
    mTarget.clear();
    mNamed = false;
    mDestName.clear();
}

void CBPAction::KeepError(const CVqException& e)
{
    // The look-up of the message may raise as well, which leaves an empty text. Nothing clears the
    // text after a later success, and early refusals such as a missing document do not set it.
    char buffer[256] = {};
    try {
        VqASGetErrorString(e.Code(), buffer, sizeof buffer);
    } catch (const CVqException&) {
        buffer[0] = 0;
    }
    mErrorText = buffer;
}

bool CBPAction::Attach(PDAction action, PDDoc doc)
{
    mAction = action;
    mDoc = doc;
    ResetFields();
    try {
        // An invalid action is still held and still gives true, with the caller's document kept. A
        // true result therefore does not mean that there is a usable action.
        if (IsValid()) {
            mDoc = VqPDDocFromCosDoc(VqCosObjGetDoc(mAction));
            Load();
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CBPAction::IsValid() const
{
    // An exception from either question counts as an invalid action.
    try {
        if (VqCosObjGetType(mAction) == CosNull)
            return false;
        return VqPDActionIsValid(mAction) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

ASAtom CBPAction::GetSubtype() const { return VqPDActionGetSubtype(mAction); }

bool CBPAction::SetRect(ASFixed left, ASFixed top, ASFixed right, ASFixed bottom)
{
    // As with SetFitType and SetZoom, only the field changes; the held action stays as it is until
    // a maker builds a new one.
    mRect = ASFixedRect{left, top, right, bottom};
    return true;
}

bool CBPAction::SetFitType(int code)
{
    if (code < 0 || code >= kFitTypeCount)
        return false;
    mFitType = Key(kFitTypeNames[code]);
    // Dropping the zoom is what makes this code 0, since the stored name is the same for 0 and 1.
    // Code 1 keeps the present zoom, so without a SetZoom it reads back as 0, and a SetZoom after
    // code 0 turns it into 1.
    if (code == 0)
        mZoom = kNoZoom;
    return true;
}

bool CBPAction::SetZoom(float factor)
{
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (!(factor > 0))
        return false;
    mZoom = FloatToFixed(factor);
    return true;
}

CosObj CBPAction::DestinationArray(CosDoc cos, ASInt32 page, bool indirect) const
{
    const int code = DestFitTypeCode(mFitType, mZoom);
    return BuildDestination(cos, indirect, page, code, mRect, mZoom);
}

bool CBPAction::MakeURI(const std::string& address)
{
    const std::string trimmed = TrimLeft(address);
    if (!mDoc || trimmed.empty())
        return false;
    try {
        const PDAction action = VqPDActionNew(mDoc, Key("URI"));
        VqCosDictPut(action, Key("URI"), String(VqCosObjGetDoc(action), false, trimmed));
        // Assigned last, so a failure above keeps the previous action.
        mAction = action;
        return true;
    } catch (const CVqException& e) {
        KeepError(e);
        return false;
    }
}

bool CBPAction::MakeGoToPage(ASInt32 pageIndex)
{
    if (!mDoc)
        return false;
    PDPage page = nullptr;
    bool ok = true;
    try {
        page = VqPDDocAcquirePage(mDoc, pageIndex);
        ASFixedRect rect = mRect;
        // Here an all-zero rectangle is replaced by the page's media box, unlike in
        // AppendParameters, where it becomes nulls.
        if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0)
            VqPDPageGetMediaBox(page, &rect);
        const PDViewDest dest = VqPDViewDestCreate(mDoc, page, mFitType, rect, mZoom);
        if (VqPDViewDestIsValid(dest))
            mAction = VqPDActionNewFromDest(mDoc, dest, mDoc);
    } catch (const CVqException& e) {
        KeepError(e);
        ok = false;
    }
    // Released outside the first try block so that it happens after a failure too. An error from
    // the release itself does not change the result.
    if (page) {
        try {
            VqPDPageRelease(page);
        } catch (const CVqException&) {
        }
    }
    return ok;
}

bool CBPAction::MakeGoToNamed(const std::string& name)
{
    if (!mDoc)
        return false;
    try {
        const CosDoc cos = VqPDDocGetCosDoc(mDoc);
        // The dictionary is written by hand because D is only a name here: no page is acquired,
        // and the name is not looked up in the document.
        const CosObj dict = VqCosNewDict(cos, 1, 2);
        VqCosDictPut(dict, Key("D"), String(cos, false, name));
        VqCosDictPut(dict, Key("S"), VqCosNewName(cos, 0, Key("GoTo")));
        mAction = VqPDActionFromCosObj(dict);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

CosObj CBPAction::MakeFileSpec(std::string fileName) const
{
    // PDF file specifications separate folders with '/', so "docs\a.pdf" becomes "docs/a.pdf". The
    // parameter is a copy, so the caller's string is unchanged. The document is not tested here;
    // callers must have one bound.
    std::replace(fileName.begin(), fileName.end(), '\\', '/');
    const CosDoc cos = VqPDDocGetCosDoc(mDoc);
    const CosObj spec = VqCosNewDict(cos, 0, 2);
    VqCosDictPut(spec, Key("F"), String(cos, false, fileName));
    VqCosDictPut(spec, Key("Type"), VqCosNewName(cos, 0, Key("Filespec")));
    return spec;
}

bool CBPAction::MakeGoToRPage(const std::string& fileName, ASInt32 page)
{
    // Trimming serves only this test; the name is written with any leading blanks it has.
    if (!mDoc || TrimLeft(fileName).empty())
        return false;
    try {
        const CosObj spec = MakeFileSpec(fileName);
        // The target page lies in another file, so it is given by number and cannot be checked
        // here.
        const CosObj dest = DestinationArray(VqPDDocGetCosDoc(mDoc), page, true);
        const PDAction action = VqPDActionNew(mDoc, Key("GoToR"));
        VqCosDictPut(action, Key("F"), spec);
        VqCosDictPut(action, Key("D"), dest);
        mAction = action;
        return true;
    } catch (const CVqException& e) {
        KeepError(e);
        return false;
    }
}

bool CBPAction::MakeGoToRNamed(const std::string& fileName, const std::string& destName)
{
    // Page 0 is only a placeholder: the base maker builds a whole GoToR action, whose D is then
    // overwritten with the name.
    if (!MakeGoToRPage(fileName, 0))
        return false;
    try {
        VqCosDictPut(mAction, Key("D"), String(VqCosObjGetDoc(mAction), false, destName));
        return true;
    } catch (const CVqException& e) {
        KeepError(e);
        return false;
    }
}

bool CBPAction::MakeGoToRFromPath(VqASPathName path, ASInt32 page, VqASPathName relativeTo)
{
    if (!mDoc || !path)
        return false;
    try {
        const PDFileSpec spec = VqPDFileSpecNewFromPath(mDoc, VqASFileSysGetDefault(), path, relativeTo);
        const CosObj specObj = VqPDFileSpecGetCosObj(spec);
        const CosDoc cos = VqPDDocGetCosDoc(mDoc);
        // The destination is always Fit, so the stored fit type, rectangle and zoom play no part
        // on this route.
        const CosObj dest = VqCosNewArray(cos, 0, 2);
        VqCosArrayPut(dest, 0, VqCosNewInteger(cos, 0, page));
        VqCosArrayPut(dest, 1, VqCosNewName(cos, 0, Key("Fit")));
        const PDAction action = VqPDActionNew(mDoc, Key("GoToR"));
        VqCosDictPut(action, Key("F"), specObj);
        VqCosDictPut(action, Key("D"), dest);
        mAction = action;
        return true;
    } catch (const CVqException& e) {
        KeepError(e);
        return false;
    }
}

bool CBPAction::MakeGoToRNamedFromPath(VqASPathName path, const std::string& destName, VqASPathName relativeTo)
{
    // Works as MakeGoToRNamed does, with page 0 as a placeholder for the name.
    if (!MakeGoToRFromPath(path, 0, relativeTo))
        return false;
    try {
        VqCosDictPut(mAction, Key("D"), String(VqCosObjGetDoc(mAction), false, destName));
        return true;
    } catch (const CVqException& e) {
        KeepError(e);
        return false;
    }
}

bool CBPAction::MakeLaunch(const std::string& fileName)
{
    if (!mDoc || TrimLeft(fileName).empty())
        return false;
    try {
        const PDFileSpec spec = VqPDFileSpecFromCosObj(MakeFileSpec(fileName));
        mAction = VqPDActionNewFromFileSpec(mDoc, Key("Launch"), spec);
        return true;
    } catch (const CVqException& e) {
        KeepError(e);
        return false;
    }
}

bool CBPAction::SetTarget(const std::string& text)
{
    // The field takes the text even when the action then turns out to be invalid or unsuitable and
    // the answer is false.
    mTarget = text;
    if (!IsValid())
        return false;
    try {
        const ASAtom subtype = GetSubtype();
        const CosDoc cos = VqCosObjGetDoc(mAction);
        if (SubtypeIs(subtype, "SubmitForm")) {
            const CosObj f = VqCosDictGet(mAction, Key("F"));
            if (VqCosObjGetType(f) != CosDict)
                return false;
            VqCosDictPut(f, Key("F"), String(cos, false, text));
            // FS = URL marks the string in F as a web address and not a file path.
            VqCosDictPut(f, Key("FS"), VqCosNewName(cos, 0, Key("URL")));
        } else if (SubtypeIs(subtype, "URI")) {
            VqCosDictPut(mAction, Key("URI"), String(cos, true, text));
        } else if (SubtypeIs(subtype, "GoToR") || SubtypeIs(subtype, "Launch")) {
            std::string name = text;
            std::replace(name.begin(), name.end(), '\\', '/');
            // F may be a bare string, which is replaced whole, or a dictionary, where only its
            // inner F changes and the other entries survive. For any other type nothing is
            // written.
            const CosObj f = VqCosDictGet(mAction, Key("F"));
            if (VqCosObjGetType(f) == CosString)
                VqCosDictPut(mAction, Key("F"), String(cos, false, name));
            else if (VqCosObjGetType(f) == CosDict)
                VqCosDictPut(f, Key("F"), String(cos, false, name));
            else
                return false;
        }
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CBPAction::SetDestName(const std::string& name)
{
    const ASAtom subtype = GetSubtype();
    // mNamed is set by Load, not by the makers, so a freshly made named action must be loaded
    // before it can be renamed here.
    if (!(SubtypeIs(subtype, "GoTo") || SubtypeIs(subtype, "GoToR")) || !mNamed)
        return false;
    const CosDoc cos = VqCosObjGetDoc(mAction);
    const CosObj string = String(cos, false, name);
    switch (VqCosObjGetType(mAction)) {
    case CosDict: VqCosDictPut(mAction, Key("D"), string); return true;
    // An action held as a bare string is itself the destination name, so the handle moves to a new
    // string. Handles fetched earlier through GetAction still refer to the old one.
    case CosString: mAction = VqPDActionFromCosObj(string); return true;
    default: return false;
    }
}

bool CBPAction::Load()
{
    if (!IsValid())
        return false;
    CosObj obj{};
    try {
        obj = VqPDActionGetCosObj(mAction);
        if (VqCosObjGetType(obj) == CosNull)
            return false;
    } catch (const CVqException&) {
        return false;
    }
    ASAtom subtype = ASAtomNull;
    try {
        subtype = GetSubtype();
    } catch (const CVqException&) {
    }
    // Each step is guarded on its own: one that raises leaves its remaining fields at their
    // earlier values, and the following steps still run. Load does not reset the fields first;
    // Attach does.
    const auto quietly = [](auto step) {
        try {
            step();
        } catch (const CVqException&) {
        }
    };
    quietly([&] {
        // An action that is just a string is a destination name with no dictionary around it.
        if (VqCosObjGetType(obj) == CosString) {
            mNamed = true;
            mDestName = StringOf(obj);
        }
    });
    if (VqCosObjGetType(obj) == CosDict) {
        quietly([&] {
            if (!SubtypeIs(subtype, "SubmitForm"))
                return;
            const CosObj f = VqCosDictGet(obj, Key("F"));
            if (VqCosObjGetType(f) == CosDict && VqCosObjGetType(VqCosDictGet(f, Key("F"))) == CosString)
                mTarget = StringOf(VqCosDictGet(f, Key("F")));
        });
        quietly([&] {
            if (SubtypeIs(subtype, "URI") && VqCosObjGetType(VqCosDictGet(obj, Key("URI"))) == CosString)
                mTarget = StringOf(VqCosDictGet(obj, Key("URI")));
        });
        quietly([&] {
            if ((SubtypeIs(subtype, "GoTo") || SubtypeIs(subtype, "GoToR")) && !mNamed) {
                const CosObj d = VqCosDictGet(obj, Key("D"));
                // A string in D is a name; an explicit destination is an array, so mNamed stays
                // false for it.
                mNamed = VqCosObjGetType(d) == CosString;
                if (mNamed)
                    mDestName = StringOf(d);
            }
        });
    }
    quietly([&] {
        if (SubtypeIs(subtype, "GoTo")) {
            // A GoTo stays inside its own document, so the target shown is that document's path.
            CBPDoc wrapper(mDoc);
            mTarget = wrapper.GetDisplayPath();
        }
    });
    quietly([&] {
        if (!(SubtypeIs(subtype, "GoTo") || SubtypeIs(subtype, "GoToR")))
            return;
        const PDViewDest dest = VqPDViewDestResolve(VqPDActionGetDest(mAction), mDoc);
        // Page, fit type, rectangle and zoom are taken together, or stay as they were if the
        // destination does not resolve. A later MakeGoToPage reuses the last three.
        if (VqPDViewDestIsValid(dest))
            VqPDViewDestGetAttr(dest, &mPage, &mFitType, &mRect, &mZoom);
    });
    quietly([&] {
        if (!(SubtypeIs(subtype, "GoToR") || SubtypeIs(subtype, "Launch")))
            return;
        const PDFileSpec spec = VqPDActionGetFileSpec(mAction);
        // Cleared first, so an invalid file specification gives an empty target.
        mTarget.clear();
        if (VqPDFileSpecIsValid(spec)) {
            std::string path(kMaxPath, '\0');
            const ASInt32 n = VqPDFileSpecGetDIPath(spec, path.data(), kMaxPath);
            // A negative count becomes 0 and one above 4096 becomes 4096. The text is then cut at
            // the first zero byte: should "a.pdf" come back with a count of 6, its terminator
            // included, the result is 5 characters long.
            path.resize(static_cast<std::size_t>(std::clamp<ASInt32>(n, 0, kMaxPath)));
            path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
            mTarget = path;
        }
    });
    return true;
}

bool CBPAction::RebuildGoTo()
{
    if (!IsValid() || !mDoc)
        return false;
    bool result = false;
    PDPage page = nullptr;
    try {
        if (!SubtypeIs(GetSubtype(), "GoTo"))
            return true;
        // Local values are used, so the decoded fields keep what Load gave them.
        ASInt32 pageNum = 0;
        ASAtom fitType = Key("XYZ");
        ASFixedRect rect{};
        ASFixed zoom = kNoZoom;
        const PDViewDest old = VqPDViewDestResolve(VqPDActionGetDest(mAction), mDoc);
        // This return and the one for other subtypes come before a page is acquired, so they have
        // nothing to release.
        if (!VqPDViewDestIsValid(old))
            return false;
        VqPDViewDestGetAttr(old, &pageNum, &fitType, &rect, &zoom);
        page = VqPDDocAcquirePage(mDoc, pageNum);
        const PDViewDest dest = VqPDViewDestCreate(mDoc, page, fitType, rect, zoom);
        if (VqPDViewDestIsValid(dest)) {
            // The new action first, so a failure keeps the old one whole.
            const PDAction rebuilt = VqPDActionNewFromDest(mDoc, dest, mDoc);
            // The old action is destroyed, so a handle obtained earlier from GetAction must be
            // fetched again after a successful rebuild.
            VqPDActionDestroy(mAction);
            mAction = rebuilt;
            result = true;
        }
    } catch (const CVqException&) {
    }
    // Reached after success and after an exception alike, so an acquired page is given back in
    // both cases.
    if (page) {
        try {
            VqPDPageRelease(page);
        } catch (const CVqException&) {
        }
    }
    return result;
}

}  // namespace marks
