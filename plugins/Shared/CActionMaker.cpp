/*
 * Reads and builds PDF actions held as a Cos object in mAction, with mDoc as the document that new
 * objects are made in. The getters turn core errors into an empty or default result. The Create
 * methods assemble the new action first and assign mAction as their last step, so a failed call
 * leaves the earlier action in place. An error raised by the core goes through Fail, which puts
 * its text into mError; a refused argument just returns false and leaves mError unchanged.
 */
#include "plugins/Shared/CActionMaker.h"

#include <cstring>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"

using namespace vq::hft;

namespace {

ASAtom Atom(const char* name) { return VqASAtomFromString(name); }

bool Is(ASAtom fit, const char* name) { return fit == Atom(name); }

// In a PDF destination a null coordinate or zoom means that the viewer keeps its current value,
// which is different from 0.
CosObj FixedOrNull(CosDoc doc, ASFixed value, bool isNull)
{
    return isNull ? VqCosNewNull() : VqCosNewFixed(doc, 0, value);
}

}  // namespace

// Gives ASAtomNull when S is missing, is not a name or cannot be read, so callers can compare the
// result with an action type directly.
ASAtom CActionMaker::GetSubtype() const
{
    try {
        const CosObj s = VqCosDictGet(mAction, Atom("S"));
        return VqCosObjGetType(s) == CosName ? VqCosNameValue(s) : ASAtomNull;
    } catch (const CVqException&) {
        return ASAtomNull;
    }
}

std::string CActionMaker::GetURI() const
{
    try {
        const CosObj uri = VqCosDictGet(mAction, Atom("URI"));
        if (VqCosObjGetType(uri) != CosString)
            return {};
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(uri, &length);
        // The bytes are returned as stored, with no conversion of their encoding.
        return bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
    } catch (const CVqException&) {
        return {};
    }
}

bool CActionMaker::IsValid() const
{
    try {
        // A null object is answered here, before the core is asked to judge it as an action.
        if (VqCosObjGetType(mAction) == CosNull)
            return false;
        return VqPDActionIsValid(mAction) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

// Takes explicit and named destinations alike, since both go through the core's resolve step. The
// result is -1 when there is no document, the destination is not valid, or it does not resolve to
// an array.
ASInt32 CActionMaker::DestPageIndex(PDDoc doc, CosObj dest)
{
    if (!doc)
        return -1;
    try {
        if (!VqPDViewDestIsValid(dest))
            return -1;
        const PDViewDest resolved = VqPDViewDestResolve(dest, doc);
        // The resolved value is checked again, because a valid name may still lead to no
        // destination in doc.
        if (!VqPDViewDestIsValid(resolved) || VqCosObjGetType(resolved) != CosArray)
            return -1;
        ASInt32 page = -1;
        ASAtom fit = ASAtomNull;
        ASFixedRect rect{};
        ASFixed zoom = 0;
        VqPDViewDestGetAttr(resolved, &page, &fit, &rect, &zoom);
        return page;
    } catch (const CVqException&) {
        return -1;
    }
}

// Two different results mean that there is no page: 0 when there is no valid action, and -1 when
// the action is of another type or its destination cannot be resolved. Callers cannot tell the
// first from a real page 0 without asking IsValid.
ASInt32 CActionMaker::GetDestPageIndex() const
{
    if (!IsValid())
        return 0;
    try {
        if (VqCosObjGetType(VqPDActionGetCosObj(mAction)) == CosNull)
            return 0;
        const ASAtom subtype = GetSubtype();
        if (subtype != Atom("GoTo") && subtype != Atom("GoToR"))
            return -1;
        return DestPageIndex(mDoc, VqPDActionGetDest(mAction));
    } catch (const CVqException&) {
        return -1;
    }
}

// A destination name may be stored as a string or as a name object, and both are accepted. An
// explicit destination array has no name and gives an empty text.
std::string CActionMaker::DestNameOf(CosObj dest)
{
    try {
        const CosType type = VqCosObjGetType(dest);
        if (type == CosString) {
            ASInt32 length = 0;
            const char* bytes = VqCosStringValue(dest, &length);
            return bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
        }
        if (type == CosName)
            return VqASAtomGetString(VqCosNameValue(dest));
    } catch (const CVqException&) {
    }
    return {};
}

std::string CActionMaker::GetDestName() const
{
    try {
        const CosType type = VqCosObjGetType(mAction);
        // mAction may itself be a bare destination name instead of an action dictionary, so that
        // case is handled before S is looked up.
        if (type == CosString || type == CosName)
            return DestNameOf(mAction);
        if (type != CosDict)
            return {};
        const ASAtom subtype = GetSubtype();
        if (subtype != Atom("GoTo") && subtype != Atom("GoToR"))
            return {};
        return DestNameOf(VqCosDictGet(mAction, Atom("D")));
    } catch (const CVqException&) {
        return {};
    }
}

// Returns false so that a catch block can record the error and leave in one statement. The look-up
// of the text may raise too; mError is then empty, but the call still reports failure.
bool CActionMaker::Fail(const CVqException& e)
{
    char text[256] = {};
    try {
        if (!VqASGetErrorString(e.Code(), text, sizeof text))
            text[0] = 0;
    } catch (const CVqException&) {
        text[0] = 0;
    }
    mError = text;
    return false;
}

bool CActionMaker::CreateGoTo(ASInt32 page, ASAtom fitType, ASFixed zoom, const ASFixedRect& rect)
{
    PDPage p = nullptr;
    try {
        p = VqPDDocAcquirePage(mDoc, page);
        ASFixedRect r = rect;
        // A rectangle of all zeros stands for none given, and the page's media box is used in its
        // place.
        if (!r.left && !r.top && !r.right && !r.bottom)
            VqPDPageGetMediaBox(p, &r);
        const PDViewDest dest = VqPDViewDestCreate(mDoc, p, fitType, r, zoom);
        VqPDPageRelease(p);
        // Cleared after the release, so that an error raised further down does not make the catch
        // block release the page a second time.
        p = nullptr;
        if (!VqPDViewDestIsValid(dest))
            return false;
        mAction = VqPDActionNewFromDest(mDoc, dest, mDoc);
        return true;
    } catch (const CVqException& e) {
        if (p)
            VqPDPageRelease(p);
        return Fail(e);
    }
}

CosObj CActionMaker::FileSpecOf(CBPFileSpec& target)
{
    const CosDoc cos = VqPDDocGetCosDoc(mDoc);
    std::string path = target.GetNarrow();
    // PDF file specifications separate folders with forward slashes, so "docs\a.pdf" is stored as
    // "docs/a.pdf".
    for (char& c : path)
        if (c == '\\')
            c = '/';
    const CosObj spec = VqCosNewDict(cos, 0, 2);
    VqCosDictPut(spec, Atom("Type"), VqCosNewName(cos, 0, Atom("Filespec")));
    VqCosDictPut(spec, Atom("F"), VqCosNewString(cos, 0, path.data(), static_cast<ASInt32>(path.size())));
    return spec;
}

bool CActionMaker::CreateGoToR(CBPFileSpec& target, ASInt32 page, ASAtom fitType, ASFixed zoom,
                               const ASFixedRect* rect, CBPFileSpec&)
{
    try {
        const CosDoc cos = VqPDDocGetCosDoc(mDoc);
        const CosObj action = VqCosNewDict(cos, 0, 3);
        VqCosDictPut(action, Atom("S"), VqCosNewName(cos, 0, Atom("GoToR")));
        VqCosDictPut(action, Atom("F"), FileSpecOf(target));
        const CosObj d = VqCosNewArray(cos, 0, 6);
        // The page goes in as its number, because an object of another document cannot be referred
        // to from this one.
        VqCosArrayPut(d, 0, VqCosNewInteger(cos, 0, page));
        VqCosArrayPut(d, 1, VqCosNewName(cos, 0, fitType));
        // A missing rectangle gives null coordinates, unlike a rectangle of zeros, which is
        // written as zeros. FitH without one becomes [page /FitH null].
        const bool none = !rect;
        const ASFixedRect r = rect ? *rect : ASFixedRect{};
        ASInt32 at = 2;
        // The number of operands depends on the fit type, and at keeps the next free place. Types
        // not named in this chain, such as Fit, leave the array with just the page and the type.
        if (Is(fitType, "XYZ")) {
            VqCosArrayPut(d, at++, FixedOrNull(cos, r.left, none));
            VqCosArrayPut(d, at++, FixedOrNull(cos, r.top, none));
            // The zoom has its own mark for none, kNoZoom, so it can be left open while the
            // position is given, or the other way round.
            VqCosArrayPut(d, at++, FixedOrNull(cos, zoom, zoom == kNoZoom));
        } else if (Is(fitType, "FitH") || Is(fitType, "FitBH")) {
            VqCosArrayPut(d, at++, FixedOrNull(cos, r.top, none));
        } else if (Is(fitType, "FitV") || Is(fitType, "FitBV")) {
            VqCosArrayPut(d, at++, FixedOrNull(cos, r.left, none));
        } else if (Is(fitType, "FitR")) {
            // FitR needs its operands in the order left, bottom, right, top, which is why the
            // fields are listed by hand.
            for (ASFixed v : {r.left, r.bottom, r.right, r.top})
                VqCosArrayPut(d, at++, FixedOrNull(cos, v, none));
        }
        VqCosDictPut(action, Atom("D"), d);
        mAction = action;
        return true;
    } catch (const CVqException& e) {
        return Fail(e);
    }
}

bool CActionMaker::CreateNamedGoTo(const char* name)
{
    if (!name)
        return false;
    try {
        const CosDoc cos = VqPDDocGetCosDoc(mDoc);
        const CosObj action = VqCosNewDict(cos, 0, 2);
        VqCosDictPut(action, Atom("S"), VqCosNewName(cos, 0, Atom("GoTo")));
        // The name is stored as a string, the form DestNameOf reads back. Whether the document has
        // a destination of that name is not checked here.
        VqCosDictPut(action, Atom("D"), VqCosNewString(cos, 0, name, static_cast<ASInt32>(std::strlen(name))));
        mAction = action;
        return true;
    } catch (const CVqException& e) {
        return Fail(e);
    }
}

bool CActionMaker::CreateGoToRNamed(CBPFileSpec& target, const char* name, CBPFileSpec&)
{
    // An empty name is refused as well as a null one, whereas CreateNamedGoTo refuses only null.
    if (!name || !*name)
        return false;
    try {
        const CosDoc cos = VqPDDocGetCosDoc(mDoc);
        const CosObj action = VqCosNewDict(cos, 0, 3);
        VqCosDictPut(action, Atom("S"), VqCosNewName(cos, 0, Atom("GoToR")));
        VqCosDictPut(action, Atom("F"), FileSpecOf(target));
        VqCosDictPut(action, Atom("D"), VqCosNewString(cos, 0, name, static_cast<ASInt32>(std::strlen(name))));
        mAction = action;
        return true;
    } catch (const CVqException& e) {
        return Fail(e);
    }
}

bool CActionMaker::CreateURIAction(const char* text)
{
    if (!text)
        return false;
    const char* blanks = " \t\r\n\f\v";
    const std::string s(text);
    const std::size_t first = s.find_first_not_of(blanks);
    // Text of nothing but blanks is refused, and the action already held stays.
    if (first == std::string::npos)
        return false;
    // Cuts blanks at both ends and keeps those inside. For " a b " first is 1 and the last
    // non-blank is at 3, so 3 characters are taken: "a b".
    const std::string uri = s.substr(first, s.find_last_not_of(blanks) - first + 1);
    try {
        const CosDoc cos = VqPDDocGetCosDoc(mDoc);
        const CosObj action = VqCosNewDict(cos, 0, 2);
        VqCosDictPut(action, Atom("S"), VqCosNewName(cos, 0, Atom("URI")));
        VqCosDictPut(action, Atom("URI"), VqCosNewString(cos, 0, uri.data(), static_cast<ASInt32>(uri.size())));
        mAction = action;
        return true;
    } catch (const CVqException& e) {
        return Fail(e);
    }
}
