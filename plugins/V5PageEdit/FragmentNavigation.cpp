// The part writer's navigation repair: on the working copy, links,
// additional actions, bookmarks and page-navigation actions that lead to a
// page of a part become GoToR actions to that part's file; each part gets
// the source's catalog entries and named destinations and the open states
// of its outline.

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5PageEdit/Fragment.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"
#include "plugins/V5PageEdit/SplitEngine.h"
#include "plugins/Shared/PlugInShell.h"

namespace pageedit {

using namespace vq::hft;

namespace {

// ShowErrorBox gets this name together with one of the kLine numbers below, and the number tells
// which step failed. FixGoTo and LocalizeLinks share kLineRemote, so that number alone does not
// say which of the two reported.
constexpr const char* kNavigationErrorSource = "Fragment";
constexpr long kLineGetDest = 1347;
constexpr long kLineResolve = 1357;
constexpr long kLineAttr = 1407;
constexpr long kLineNewAction = 1516;
constexpr long kLineRemote = 1632;
constexpr long kLineNamed = 2132;
constexpr long kLineNamedPage = 2191;
constexpr long kLineNamedWrite = 2275;
constexpr long kLineRootData = 1204;
constexpr long kLineBeads = 436;
constexpr long kLineBookmarks = 2314;
constexpr long kLineWalk = 2524;
constexpr long kLineBookmarkAction = 1997;
constexpr long kLineDests = 1280;
constexpr long kLineNames = 1300;

// The core's answer for a destination that names no page.
constexpr ASErrorCode kErrNoPage = static_cast<ASErrorCode>(0x2001000e);
// A named destination the document does not hold.
constexpr ASErrorCode kErrDestNotFound = static_cast<ASErrorCode>(0x4004002E);

using plugshell::Atom;
CosType TypeOf(CosObj obj) { return VqCosObjGetType(obj); }
using plugshell::IsNull;

// Compares byte by byte after the lengths match, so "Part2.PDF" equals "part2.pdf". The cast to
// unsigned char is needed because tolower is undefined for negative values, which a plain char
// above 127 can give.
bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The length comes from the core and not from a terminator, so zero bytes inside the string
// survive. A null pointer or a length of zero gives an empty string.
std::string StringBytes(CosObj string)
{
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(string, &length);
    return bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

// The file a GoToR names: its F string, or the F (or UF) of its file
// specification dictionary.
std::string RemoteFile(CosObj action)
{
    // F is either a plain string or a dictionary. In a dictionary a UF string wins and F is the
    // fallback. An action where neither road ends at a string gives an empty result.
    CosObj f = VqCosDictGet(action, Atom("F"));
    if (TypeOf(f) == CosDict) {
        const CosObj uf = VqCosDictGet(f, Atom("UF"));
        f = TypeOf(uf) == CosString ? uf : VqCosDictGet(f, Atom("F"));
    }
    return TypeOf(f) == CosString ? StringBytes(f) : std::string();
}

// A copy of dest (an explicit destination) in doc whose first element is the
// page there.
CosObj DestOnPage(CosObj dest, CosDoc doc, CosObj page)
{
    // Element 0 is replaced without being copied, so the page it refers to is not dragged into
    // doc. With page given as the integer 3, [p /XYZ 0 792 null] becomes [3 /XYZ 0 792 null].
    // Callers pass a page dictionary for a destination inside the same file, an integer for a
    // GoToR, or null where the slot is filled later.
    const ASInt32 n = VqCosArrayLength(dest);
    const CosObj copy = VqCosNewArray(doc, 0, n);
    VqCosArrayInsert(copy, 0, page);
    for (ASInt32 i = 1; i < n; ++i)
        VqCosArrayInsert(copy, i, VqCosObjCopy(VqCosArrayGet(dest, i), doc, 1));
    return copy;
}

}  // namespace

// A bare destination counts as a GoTo, so callers must be ready for an object that is not a
// dictionary. The type is tested first, and the action calls are made for a dictionary alone.
bool IsGoToAction(CosObj action)
{
    const CosType type = TypeOf(action);
    if (type == CosArray || type == CosName || type == CosString)
        return true;
    return type == CosDict && VqPDActionIsValid(action) && VqPDActionGetSubtype(action) == Atom("GoTo");
}

// The core's resolver goes first. When it fails or returns null for a name, the name is looked up
// in the Dests dictionary of the document's catalog, whose entries are either the array itself or
// a dictionary holding it under D. A name found in neither place raises kErrDestNotFound, which
// FixGoTo reads as a link that leads nowhere. For an array or a string the resolver's null or
// error goes straight to the caller.
PDViewDest ResolveDest(CosObj dest, PDDoc doc)
{
    PDViewDest resolved = VqCosNewNull();
    try {
        resolved = VqPDViewDestResolve(dest, doc);
    } catch (const CVqException&) {
        // The error is dropped for a name because the catalog lookup below is still to come. Other
        // types have no second place to look, so their error must travel on.
        if (TypeOf(dest) != CosName)
            throw;
    }
    if (!IsNull(resolved) || TypeOf(dest) != CosName)
        return resolved;
    const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
    const CosObj dests = TypeOf(root) == CosDict ? VqCosDictGet(root, Atom("Dests")) : VqCosNewNull();
    CosObj value = TypeOf(dests) == CosDict ? VqCosDictGet(dests, VqCosNameValue(dest)) : VqCosNewNull();
    if (TypeOf(value) == CosDict)
        value = VqCosDictGet(value, Atom("D"));
    if (TypeOf(value) != CosArray)
        VqASRaiseError(kErrDestNotFound);
    return VqPDViewDestFromCosObj(value);
}

// True for a GoToR whose file equals the whole path or just its last component, ignoring case.
// MakeRemote writes the bare name, so for the path "out/Part2.pdf" an F of "part2.pdf" matches. An
// empty path matches nothing, which keeps a part without a file from claiming links.
bool IsLinkToPart(CosObj action, const std::string& path)
{
    if (TypeOf(action) != CosDict || TypeOf(VqCosDictGet(action, Atom("S"))) != CosName ||
        VqCosNameValue(VqCosDictGet(action, Atom("S"))) != Atom("GoToR") || path.empty())
        return false;
    const std::string file = RemoteFile(action);
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return SameTextIgnoringCase(file, path) || SameTextIgnoringCase(file, name);
}

// Reads where the action leads from source and writes the change into target, which must be its
// counterpart in the working copy. A target dictionary is edited in place and replacement stays
// null. A bare destination cannot hold an action's keys, so replacement then carries a new
// dictionary that the caller has to store in the holder. Subtypes other than Named and GoTo return
// true untouched.
bool Fragment::FixAction(PDAction source, PDAction target, CosObj& replacement)
{
    replacement = VqCosNewNull();
    try {
        // A bare destination (an array, or a name or string for one) goes to
        // a page as a GoTo does.
        const CosType bare = TypeOf(source);
        // This test must precede the subtype call, since a bare destination has no action
        // dictionary to take a subtype from.
        if (bare == CosArray || bare == CosName || bare == CosString)
            return FixGoTo(source, target, replacement);
        const ASAtom subtype = VqPDActionGetSubtype(source);
        if (subtype == Atom("Named"))
            return FixNamedAction(source, target);
        if (subtype == Atom("GoTo"))
            return FixGoTo(source, target, replacement);
    } catch (const CVqException&) {
        return false;
    }
    return true;
}

// Writes S and F and leaves D to the caller, because the page number in D has to count within the
// named part. FixGoTo writes D first, so an error there leaves the action a GoTo instead of a
// GoToR with the wrong page.
void Fragment::MakeRemote(CosObj target, ASInt32 part)
{
    VqCosDictPut(target, Atom("S"), VqCosNewName(mCosDoc, 0, Atom("GoToR")));
    // The parts sit side by side in one folder: the name alone, relative to
    // the part holding the link, still leads there once the folder moves.
    const std::string path = mEngine.PartPath(part);
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    VqCosDictPut(target, Atom("F"), VqCosNewString(mCosDoc, 0, name.data(), static_cast<ASInt32>(name.size())));
}

// Resolves the destination in the source document, whose page numbers the engine can map to a part
// and an index within it, then rewrites target. If source page 12 is page 2 of part 2, D becomes
// [2 /XYZ ...] and F names the file of part 2. A page in the same part as the link is treated no
// differently here; LocalizeLinks goes over such links afterwards.
bool Fragment::FixGoTo(PDAction source, PDAction target, CosObj& replacement)
{
    CosObj dest;
    try {
        dest = VqPDActionGetDest(source);
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineGetDest, 0);
        return false;
    }
    PDViewDest resolved;
    try {
        resolved = ResolveDest(dest, mEngine.Source());
    } catch (const CVqException& e) {
        // A destination of no page, or a name the file does not hold, leads
        // nowhere before the split either: it stays as it is.
        if (e.Code() == kErrNoPage || e.Code() == kErrDestNotFound)
            return true;
        ShowErrorBox(kNavigationErrorSource, kLineResolve, 0);
        return false;
    }
    if (IsNull(resolved))
        return true;
    ASInt32 page = -1;
    ASAtom fit = ASAtomNull;
    ASFixedRect rect{};
    ASFixed zoom = 0;
    try {
        VqPDViewDestGetAttr(resolved, &page, &fit, &rect, &zoom);
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineAttr, 0);
        return false;
    }
    // The range is checked before the engine is asked, so PartOfPage and IndexOfPage get a page
    // that the source has. The action is left as it was and no message is shown.
    if (page < 0 || page >= mEngine.PageCount())
        return false;
    const ASInt32 part = mEngine.PartOfPage(page);
    const ASInt32 index = mEngine.IndexOfPage(page);
    // Parts count from 1. A lower number means that the page went into no part, so there is no
    // file to point at and the action stays unchanged.
    if (part < 1)
        return true;
    CosObj action = VqPDActionGetCosObj(target);
    const CosType type = TypeOf(action);
    try {
        if (type == CosName || type == CosString || type == CosArray) {
            // A bare destination becomes an action of its own (an array is
            // replaced below, so the action holds a copy of it).
            const CosObj made = VqCosNewDict(mCosDoc, 0, 3);
            VqCosDictPut(made, Atom("S"), VqCosNewName(mCosDoc, 0, Atom("GoTo")));
            // The null holds the page slot until the array branch below puts the index there. A
            // name or string is copied whole, since it has no page slot.
            VqCosDictPut(made, Atom("D"), type == CosArray ? DestOnPage(action, mCosDoc, VqCosNewNull())
                                                           : VqCosObjCopy(action, mCosDoc, 1));
            replacement = made;
            action = made;
        } else if (type != CosDict) {
            return true;
        }
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineNewAction, 0);
        return true;
    }
    try {
        const CosObj d = VqCosDictGet(action, Atom("D"));
        // A name or string stays in D as it is: a GoToR looks it up among the named destinations
        // of the file it opens. An array has to change, because a page object of this file means
        // nothing in another one. A remote destination names its page by a zero-based number
        // instead.
        if (TypeOf(d) == CosArray) {
            // A new array: the old one may be shared with other actions.
            const CosObj remote = DestOnPage(d, mCosDoc, VqCosNewInteger(mCosDoc, 0, index));
            VqCosDictPut(action, Atom("D"), remote);
        }
        MakeRemote(action, part);
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineRemote, 0);
    }
    return true;
}

// Turns the four page-turning names into a GoToR, since in a part "next" or "last" would otherwise
// mean the part's own pages. The page is worked out in source numbering from mCurrentSourcePage,
// which RepairLinks sets for each page: on page 4, NextPage gives 5, and in a file of 30 pages
// LastPage gives 29. Other names, such as those for menu items, are left alone.
bool Fragment::FixNamedAction(PDAction source, PDAction target)
{
    CosObj n;
    try {
        n = VqCosDictGet(VqPDActionGetCosObj(source), Atom("N"));
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineNamed, 0);
        return false;
    }
    if (TypeOf(n) != CosName)
        return true;
    const ASAtom name = VqCosNameValue(n);
    const ASInt32 count = mEngine.PageCount();
    ASInt32 page = 0;
    if (name == Atom("FirstPage"))
        page = 0;
    else if (name == Atom("PrevPage"))
        page = mCurrentSourcePage - 1;
    else if (name == Atom("NextPage"))
        page = mCurrentSourcePage + 1;
    else if (name == Atom("LastPage"))
        page = count - 1;
    else
        return true;
    // PrevPage on the first page gives -1 and NextPage on the last gives the page count. Both led
    // nowhere in the source, so the action remains Named.
    if (page < 0 || page >= count)
        return true;
    const ASInt32 part = mEngine.PartOfPage(page);
    if (part < 1)
        return true;
    const CosObj action = VqPDActionGetCosObj(target);
    if (TypeOf(action) != CosDict)
        return true;
    try {
        // N belongs to a Named action and must go, as MakeRemote changes S to GoToR. The new D is
        // [index /XYZ null null null], where the nulls tell the viewer to keep its current
        // position and zoom.
        VqCosDictRemove(action, Atom("N"));
        const CosObj d = VqCosNewArray(mCosDoc, 1, 5);
        VqCosArrayInsert(d, 0, VqCosNewInteger(mCosDoc, 0, mEngine.IndexOfPage(page)));
        VqCosArrayInsert(d, 1, VqCosNewName(mCosDoc, 0, Atom("XYZ")));
        for (ASInt32 i = 2; i < 5; ++i)
            VqCosArrayInsert(d, i, VqCosNewNull());
        VqCosDictPut(action, Atom("D"), d);
        MakeRemote(action, part);
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineNamedWrite, 0);
    }
    return true;
}

// One key list serves both pages and annotations: a key that either side lacks, or that holds no
// dictionary, is skipped. The result of FixAction is not needed, because an action it could not
// fix stays in place and the next key follows.
void Fragment::FixAdditionalActions(CosObj source, CosObj target)
{
    if (TypeOf(source) != CosDict || TypeOf(target) != CosDict)
        return;
    for (const char* key : {"E", "X", "D", "U", "O", "C", "FP", "PP", "NP", "LP"}) {
        const CosObj s = VqCosDictGet(source, Atom(key));
        const CosObj t = VqCosDictGet(target, Atom(key));
        if (TypeOf(s) != CosDict || TypeOf(t) != CosDict)
            continue;
        CosObj replacement;
        FixAction(VqPDActionFromCosObj(s), VqPDActionFromCosObj(t), replacement);
        if (!IsNull(replacement))
            VqCosDictPut(target, Atom(key), replacement);
    }
}

// An entry the source does not have is skipped, so a value already in the part's catalog under
// that key is kept and not overwritten with null.
void Fragment::CopyRootData()
{
    mEngine.SetStep("Copying root data", true);
    try {
        const CosObj source = VqCosDocGetRoot(VqPDDocGetCosDoc(mEngine.Source()));
        const CosObj target = VqCosDocGetRoot(mCosDoc);
        if (TypeOf(source) != CosDict || TypeOf(target) != CosDict)
            return;
        for (const char* key : {"PageLayout", "PageMode", "URI", "ViewerPreferences"})
            if (!IsNull(VqCosDictGet(source, Atom(key))))
                CopyDictEntry(key, source, target);
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineRootData, 0);
    }
}

// Handles the old form of named destinations, a dictionary in the catalog; CopyNames handles the
// name tree. Entries whose page lies in another part are dropped. The page is fetched from mDoc by
// its index within the part, so the part's pages must already stand at those positions when this
// runs.
void Fragment::CopyDests()
{
    mEngine.SetStep("Copying dests", true);
    CosObj sourceDests;
    CosObj targetDests;
    try {
        const CosObj source = VqCosDocGetRoot(VqPDDocGetCosDoc(mEngine.Source()));
        const CosObj target = VqCosDocGetRoot(mCosDoc);
        if (TypeOf(source) != CosDict || TypeOf(target) != CosDict)
            return;
        sourceDests = VqCosDictGet(source, Atom("Dests"));
        if (TypeOf(sourceDests) != CosDict)
            return;
        targetDests = VqCosDictGet(target, Atom("Dests"));
        // A Dests dictionary that the part already has is reused, so its other names survive. A
        // name that occurs in both takes the source's entry.
        if (TypeOf(targetDests) != CosDict) {
            targetDests = VqCosNewDict(mCosDoc, 1, 16);
            VqCosDictPut(target, Atom("Dests"), targetDests);
        }
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineDests, 0);
        return;
    }
    struct Walk {
        Fragment* self;
        CosObj target;
    } walk{this, targetDests};
    // The callback is a plain function pointer and can capture nothing, so the fragment and the
    // target dictionary travel through data. Returning 1 continues the enumeration, which is why
    // the skipped entries return 1 as well. Errors are caught inside so that none passes through
    // the core's enumeration.
    VqCosObjEnum(
        sourceDests,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            auto* w = static_cast<Walk*>(data);
            Fragment& f = *w->self;
            // An entry that cannot be read is left out; the others follow.
            try {
                if (TypeOf(key) != CosName || IsNull(value))
                    return 1;
                // An entry is either the array itself or a dictionary with the array under D.
                // Whichever form it had, it is written back in the dictionary form.
                CosObj dest = TypeOf(value) == CosDict ? VqCosDictGet(value, Atom("D")) : value;
                if (TypeOf(dest) != CosArray)
                    return 1;
                ASInt32 page = -1;
                ASAtom fit = ASAtomNull;
                ASFixedRect rect{};
                ASFixed zoom = 0;
                VqPDViewDestGetAttr(dest, &page, &fit, &rect, &zoom);
                if (f.mEngine.PartOfPage(page) != f.mPart)
                    return 1;
                const PDPage partPage = VqPDDocAcquirePage(f.mDoc, f.mEngine.IndexOfPage(page));
                const CosObj pageDict = VqPDPageGetCosObj(partPage);
                VqPDPageRelease(partPage);
                const CosObj entry = VqCosNewDict(f.mCosDoc, 1, 1);
                VqCosDictPut(entry, Atom("D"), DestOnPage(dest, f.mCosDoc, pageDict));
                VqCosDictPut(w->target, VqCosNameValue(key), entry);
            } catch (const CVqException&) {
            }
            return 1;
        },
        &walk);
}

// Walks the source's tree twice: once to count the names for the progress total, then to build the
// copy node by node. The part's own Names dictionary is kept if there is one, but its Dests entry
// is replaced by the new tree.
void Fragment::CopyNames()
{
    mEngine.SetStep("Copying names", true);
    try {
        const CosObj tree = VqPDDocGetNameTree(mEngine.Source(), Atom("Dests"));
        if (!VqPDNameTreeIsValid(tree))
            return;
        mNamesTotal = 0;
        mNamesCounter = 0;
        // The comma operator adds one to the counter behind data and then returns 1, so the
        // enumeration goes through to the end.
        VqPDNameTreeEnum(
            tree, [](CosObj, CosObj, void* data) -> ASBool { return ++*static_cast<ASInt32*>(data), 1; },
            &mNamesTotal);
        mEngine.SetStepTotal(mNamesTotal, true);
        const CosObj source = VqCosDocGetRoot(VqPDDocGetCosDoc(mEngine.Source()));
        const CosObj target = VqCosDocGetRoot(mCosDoc);
        if (TypeOf(source) != CosDict || TypeOf(target) != CosDict)
            return;
        const CosObj sourceNames = VqCosDictGet(source, Atom("Names"));
        if (TypeOf(sourceNames) != CosDict || TypeOf(VqCosDictGet(sourceNames, Atom("Dests"))) != CosDict)
            return;
        CosObj names = VqCosDictGet(target, Atom("Names"));
        if (TypeOf(names) != CosDict) {
            names = VqCosNewDict(mCosDoc, 1, 1);
            VqCosDictPut(target, Atom("Names"), names);
        }
        const CosObj dests = VqCosNewDict(mCosDoc, 1, 1);
        VqCosDictPut(names, Atom("Dests"), dests);
        std::set<ASUns32> copied;
        CopyNameTreeNode(VqCosDictGet(sourceNames, Atom("Dests")), dests, 0, copied);
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineNames, 0);
    }
}

// Rebuilds the node's shape with the same kids, the same limits and the same keys. A name that
// does not lead into this part keeps its key with a null value instead of being removed, so the
// sorted order and the Limits of the nodes above stay right without being worked out again.
void Fragment::CopyNameTreeNode(CosObj source, CosObj target, int depth, std::set<ASUns32>& copied)
{
    if (TypeOf(source) != CosDict || TypeOf(target) != CosDict || depth >= kMaxOutlineDepth)
        return;
    // The node is noted before its kids are visited, so a kid that points back to it or to an
    // ancestor is recognised. Direct objects have no ID to note; for them the depth limit ends the
    // descent.
    if (VqCosObjIsIndirect(source))
        copied.insert(VqCosObjGetID(source));
    const CosObj kids = VqCosDictGet(source, Atom("Kids"));
    if (TypeOf(kids) == CosArray) {
        const ASInt32 n = VqCosArrayLength(kids);
        const CosObj copy = VqCosNewArray(mCosDoc, 0, n);
        VqCosDictPut(target, Atom("Kids"), copy);
        for (ASInt32 i = 0; i < n; ++i) {
            const CosObj kid = VqCosArrayGet(kids, i);
            // A kid that is unusable or already copied leaves a null in its slot, so that the
            // slots after it keep the index they have in the source.
            if (TypeOf(kid) != CosDict || (VqCosObjIsIndirect(kid) && copied.count(VqCosObjGetID(kid)))) {
                VqCosArrayInsert(copy, i, VqCosNewNull());
                continue;
            }
            const CosObj node = VqCosNewDict(mCosDoc, 1, 2);
            VqCosArrayInsert(copy, i, node);
            CopyNameTreeNode(kid, node, depth + 1, copied);
        }
    }
    const CosObj limits = VqCosDictGet(source, Atom("Limits"));
    // Limits is a pair, the lowest and the highest key below the node. The copy has two slots even
    // if the source array is shorter, with null for a missing or non-string limit.
    if (TypeOf(limits) == CosArray) {
        const CosObj copy = VqCosNewArray(mCosDoc, 0, 2);
        for (ASInt32 i = 0; i < 2; ++i) {
            const CosObj limit = i < VqCosArrayLength(limits) ? VqCosArrayGet(limits, i) : VqCosNewNull();
            VqCosArrayInsert(copy, i, TypeOf(limit) == CosString ? VqCosObjCopy(limit, mCosDoc, 1) : VqCosNewNull());
        }
        VqCosDictPut(target, Atom("Limits"), copy);
    }
    const CosObj pairs = VqCosDictGet(source, Atom("Names"));
    if (TypeOf(pairs) != CosArray)
        return;
    const ASInt32 n = VqCosArrayLength(pairs);
    const CosObj copy = VqCosNewArray(mCosDoc, 0, n);
    VqCosDictPut(target, Atom("Names"), copy);
    // Keys and values alternate in one flat array, hence the step of two: six elements give keys
    // at 0, 2 and 4. In an array of odd length the last key has no value, and the loop ends after
    // copying that key.
    for (ASInt32 i = 0; i < n; i += 2) {
        ++mNamesCounter;
        const CosObj key = VqCosArrayGet(pairs, i);
        const bool isString = TypeOf(key) == CosString;
        if (isString) {
            mEngine.SetStep("Copying name [" + StringBytes(key) + "]", true);
            mEngine.SetStepCurrent(mNamesCounter, true);
        }
        VqCosArrayInsert(copy, i, isString ? VqCosObjCopy(key, mCosDoc, 1) : VqCosNewNull());
        if (i + 1 >= n)
            break;
        CosObj value = VqCosNewNull();
        try {
            const CosObj entry = VqCosArrayGet(pairs, i + 1);
            const CosObj dest = TypeOf(entry) == CosDict ? VqCosDictGet(entry, Atom("D")) : entry;
            // The value stays null for a destination of another part, for an entry without an
            // array, and for a whole copy, where the page is not looked up. Null still has to be
            // inserted below, or the next key would land in a value's slot.
            if (TypeOf(dest) == CosArray && !mWholeCopy) {
                ASInt32 page = -1;
                ASAtom fit = ASAtomNull;
                ASFixedRect rect{};
                ASFixed zoom = 0;
                VqPDViewDestGetAttr(VqPDViewDestFromCosObj(dest), &page, &fit, &rect, &zoom);
                if (mEngine.PartOfPage(page) == mPart) {
                    const PDPage partPage = VqPDDocAcquirePage(mDoc, mEngine.IndexOfPage(page));
                    const CosObj pageDict = VqPDPageGetCosObj(partPage);
                    VqPDPageRelease(partPage);
                    value = VqCosNewDict(mCosDoc, 1, 1);
                    VqCosDictPut(value, Atom("D"), DestOnPage(dest, mCosDoc, pageDict));
                }
            }
        } catch (const CVqException&) {
            // The error may come after the dictionary was made but before D was in it, so the
            // value goes back to null and no half-built entry is stored.
            value = VqCosNewNull();
        }
        VqCosArrayInsert(copy, i + 1, value);
    }
}

// B lists a page's article beads. Beads are chained to one another and to their pages, so the
// entry would tie a page of the part to pages that are not in it. On an error the pages already
// done stay without it and the result is false.
bool Fragment::RemoveBeads()
{
    try {
        for (ASInt32 i = 0; i < VqPDDocGetNumPages(mDoc); ++i) {
            const PDPage page = VqPDDocAcquirePage(mDoc, i);
            const CosObj dict = VqPDPageGetCosObj(page);
            VqPDPageRelease(page);
            if (TypeOf(dict) == CosDict && VqCosDictKnown(dict, Atom("B")))
                VqCosDictRemove(dict, Atom("B"));
        }
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineBeads, 0);
        return false;
    }
    return true;
}

// Compares page i of mDoc with page i of the source, and annotation k with annotation k. It must
// therefore run while the copy still has the source's pages in the source's order. Where the
// annotation counts differ the pairing cannot be relied on, so that page's annotations are skipped
// after a message, though its own additional actions are already done. An error ends the work on
// its page alone, and the result is true either way.
bool Fragment::RepairLinks()
{
    mEngine.SetStep("Fixing links and actions", true);
    const ASInt32 pages = VqPDDocGetNumPages(mDoc);
    mEngine.SetStepTotal(pages, true);
    mEngine.SetStepCurrent(0, true);
    const PDDoc source = mEngine.Source();
    for (ASInt32 i = 0; i < pages && i < mEngine.PageCount(); ++i) {
        mEngine.SetStepCurrent(i + 1, true);
        // FixNamedAction counts PrevPage and NextPage from this page, so it must be set before any
        // action of the page is fixed. It goes back to -1 after the loop.
        mCurrentSourcePage = i;
        // Both start as null so that the releases after the catch free just what was acquired,
        // even when the second acquire or a later call throws.
        PDPage working = nullptr;
        PDPage original = nullptr;
        try {
            working = VqPDDocAcquirePage(mDoc, i);
            original = VqPDDocAcquirePage(source, i);
            const CosObj workingDict = VqPDPageGetCosObj(working);
            const CosObj originalDict = VqPDPageGetCosObj(original);
            FixAdditionalActions(VqCosDictGet(originalDict, Atom("AA")), VqCosDictGet(workingDict, Atom("AA")));
            const ASInt32 count = VqPDPageGetNumAnnots(working);
            if (count != VqPDPageGetNumAnnots(original)) {
                ShowMessageBox("Problem: source doc and target have different number of annotations.");
            } else {
                for (ASInt32 k = 0; k < count; ++k) {
                    try {
                        const PDAnnot s = VqPDPageGetAnnot(original, k);
                        const PDAnnot t = VqPDPageGetAnnot(working, k);
                        if (!VqPDAnnotIsValid(s) || !VqPDAnnotIsValid(t))
                            continue;
                        const ASAtom st = VqPDAnnotGetSubtype(s);
                        // Differing subtypes mean that the two are not the same annotation,
                        // whatever their index. Of the matching ones, links and form widgets are
                        // taken.
                        if (st != VqPDAnnotGetSubtype(t) || (st != Atom("Link") && st != Atom("Widget")))
                            continue;
                        const PDAction sa = VqPDLinkAnnotGetAction(s);
                        const PDAction ta = VqPDLinkAnnotGetAction(t);
                        if (!IsNull(sa) && !IsNull(ta)) {
                            CosObj replacement;
                            FixAction(sa, ta, replacement);
                            if (!IsNull(replacement)) {
                                // A replacement means that the link held a bare destination. An
                                // annotation must not have both Dest and an action, so Dest goes
                                // before the action is set.
                                VqCosDictRemove(t, Atom("Dest"));
                                VqPDLinkAnnotSetAction(t, replacement);
                            }
                        }
                        FixAdditionalActions(VqCosDictGet(s, Atom("AA")), VqCosDictGet(t, Atom("AA")));
                    } catch (const CVqException&) {
                        // This annotation keeps its action; the next follows.
                    }
                }
            }
        } catch (const CVqException&) {
        }
        if (working)
            VqPDPageRelease(working);
        if (original)
            VqPDPageRelease(original);
    }
    mCurrentSourcePage = -1;
    return true;
}

// Walks the outline of the working document beside that of this fragment. The first is read
// straight from the catalog, so a document without an outline shows up as a non-dictionary and the
// method ends there. Both roots need a first child before the walk starts.
void Fragment::FixBookmarks()
{
    mEngine.SetStep("Fixing bookmarks", true);
    CosObj w;
    CosObj d;
    try {
        const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(mEngine.Working()));
        w = TypeOf(root) == CosDict ? VqCosDictGet(root, Atom("Outlines")) : VqCosNewNull();
        d = VqPDDocGetBookmarkRoot(mDoc);
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineBookmarks, 0);
        return;
    }
    if (TypeOf(w) != CosDict)
        return;
    mOutlineCounter = 0;
    try {
        const CosObj wFirst = VqPDBookmarkGetFirstChild(w);
        const CosObj dFirst = VqPDBookmarkGetFirstChild(d);
        if (TypeOf(wFirst) != CosDict || TypeOf(dFirst) != CosDict)
            return;
        bool local = false;
        std::set<ASUns32> walked;
        WalkOutline(w, d, 0, local, walked);
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineWalk, 0);
    }
}

// Goes through both outlines in step, so the two trees must have the same shape; s is read and t
// is changed. The root at depth 0 has neither action nor open state. local reports upwards that
// the item or something below it leads into this part. walked holds the IDs of the source items
// seen.
void Fragment::WalkOutline(CosObj s, CosObj t, int depth, bool& local, std::set<ASUns32>& walked)
{
    ++mOutlineCounter;
    if (TypeOf(s) != CosDict || TypeOf(t) != CosDict || depth >= kMaxOutlineDepth)
        return;
    const ASInt32 state = mEngine.Options().bookmarkState;
    if (depth > 0) {
        // For a whole copy the actions are rewritten; otherwise state 3 needs to know whether the
        // item leads here. This comes before the test for children, so that an item without any
        // can still report to its parent.
        if (mWholeCopy)
            FixBookmarkAction(s, t);
        else if (state == 3 && LeadsIntoPart(t))
            local = true;
    }
    if (!VqPDBookmarkHasChildren(s))
        return;
    const char* mismatch =
        "Bookmarks in source doc and fragment doc don't match.  This should not be happening.  Bookmarks not fixed.";
    if (!VqPDBookmarkHasChildren(t)) {
        ShowMessageBox(mismatch);
        return;
    }
    if (depth > 0) {
        // State 0 copies the source's open state, 1 opens the item, and 2 and 3 close it. For 3
        // this is the starting point: the item is opened again at the end if local is set. So when
        // one grandchild leads into the part, its parent and grandparent both end up open, while
        // branches that lead elsewhere stay closed.
        if (state == 0)
            VqPDBookmarkSetOpen(t, VqPDBookmarkIsOpen(s));
        else if (state == 1)
            VqPDBookmarkSetOpen(t, 1);
        else if (state == 2 || state == 3)
            VqPDBookmarkSetOpen(t, 0);
    }
    CosObj ct = VqPDBookmarkGetFirstChild(t);
    for (CosObj cs = VqPDBookmarkGetFirstChild(s); TypeOf(cs) == CosDict; cs = VqPDBookmarkGetNext(cs)) {
        // An item met before means that the chain of siblings loops back or joins another branch.
        // Without the break a looping chain would never end.
        if (VqCosObjIsIndirect(cs) && !walked.insert(VqCosObjGetID(cs)).second)
            break;
        if (TypeOf(ct) != CosDict) {
            ShowMessageBox(mismatch);
            return;
        }
        bool childLocal = false;
        WalkOutline(cs, ct, depth + 1, childLocal, walked);
        local = local || childLocal;
        ct = VqPDBookmarkGetNext(ct);
    }
    if (depth > 0 && local && state == 3)
        VqPDBookmarkSetOpen(t, 1);
}

void Fragment::FixBookmarkAction(CosObj s, CosObj t)
{
    mCurrentSourcePage = -1;
    try {
        mEngine.SetStepCurrent(mOutlineCounter, true);
        PDColorValue color{};
        // s and t can be the same item, and then there is no colour to carry over.
        if (VqPDBookmarkGetColor(s, &color) && !VqCosObjEqual(s, t))
            VqPDBookmarkSetColor(t, &color);
        const PDAction sa = VqPDBookmarkGetAction(s);
        const PDAction ta = VqPDBookmarkGetAction(t);
        if (IsNull(sa) || IsNull(ta))
            return;
        CosObj replacement;
        FixAction(sa, ta, replacement);
        if (!IsNull(replacement)) {
            VqCosDictRemove(t, Atom("Dest"));
            VqPDBookmarkSetAction(t, replacement);
        }
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineBookmarkAction, 0);
    }
}

// LocalAction gives null when it has nothing to put in place of the action, and the entry is then
// left alone. Errors are caught here and not in LocalizeLinks, so one bad entry does not stop the
// rest of the document.
void Fragment::LocalizeEntry(CosObj holder, ASAtom key)
{
    try {
        const CosObj action = VqCosDictGet(holder, key);
        if (TypeOf(action) != CosDict)
            return;
        const CosObj local = LocalAction(VqPDActionFromCosObj(action));
        if (!IsNull(local))
            VqCosDictPut(holder, key, local);
    } catch (const CVqException&) {
        // This entry keeps its GoToR, which still leads to the page.
    }
}

// Visits the additional actions of each page, then A and the additional actions of each
// annotation, whatever its subtype. A Dest entry needs no visit, as it leads within its own file
// already. Without a path there is nothing to do, since IsLinkToPart matches no action against an
// empty one.
void Fragment::LocalizeLinks()
{
    if (!mDoc || mEngine.PartPath(mPart).empty())
        return;
    static const char* const kAdditional[] = {"E", "X", "D", "U", "O", "C", "FP", "PP", "NP", "LP"};
    const auto additional = [&](CosObj holder) {
        const CosObj aa = VqCosDictGet(holder, Atom("AA"));
        if (TypeOf(aa) == CosDict)
            for (const char* key : kAdditional)
                LocalizeEntry(aa, Atom(key));
    };
    try {
        const ASInt32 pages = VqPDDocGetNumPages(mDoc);
        for (ASInt32 p = 0; p < pages; ++p) {
            const PDPage page = VqPDDocAcquirePage(mDoc, p);
            const CosObj dict = VqPDPageGetCosObj(page);
            VqPDPageRelease(page);
            additional(dict);
            const CosObj annots = VqCosDictGet(dict, Atom("Annots"));
            if (TypeOf(annots) != CosArray)
                continue;
            for (ASInt32 i = 0; i < VqCosArrayLength(annots); ++i) {
                const CosObj annot = VqCosArrayGet(annots, i);
                if (TypeOf(annot) != CosDict)
                    continue;
                LocalizeEntry(annot, Atom("A"));
                additional(annot);
            }
        }
    } catch (const CVqException&) {
        ShowErrorBox(kNavigationErrorSource, kLineRemote, 0);
    }
}

// Accepts three kinds of bookmark: a GoToR to this part's file, an explicit destination whose page
// element is not null, and a name or string that resolves in mDoc. A reference to an object the
// file no longer holds reads as null, which is how a page left out of the part is recognised. An
// error counts as not leading here.
bool Fragment::LeadsIntoPart(CosObj item)
{
    try {
        const PDAction action = VqPDBookmarkGetAction(item);
        if (IsNull(action))
            return false;
        if (!IsGoToAction(action))
            return IsLinkToPart(VqPDActionGetCosObj(action), mEngine.PartPath(mPart));
        const CosObj obj = VqPDActionGetCosObj(action);
        const CosObj d = TypeOf(obj) == CosDict ? VqCosDictGet(obj, Atom("D")) : obj;
        if (TypeOf(d) == CosArray)
            return VqCosArrayLength(d) > 0 && !IsNull(VqCosArrayGet(d, 0));
        if (TypeOf(d) == CosName || TypeOf(d) == CosString)
            return !IsNull(ResolveDest(d, mDoc));
        return false;
    } catch (const CVqException&) {
        return false;
    }
}

void Fragment::CleanBookmarkActions(CosObj item)
{
    std::set<ASUns32> walked;
    CleanBookmarkItem(item, 0, walked);
}

// Takes the action off an item whose destination names a page that mDoc does not have, but keeps
// the item, since its children may still lead somewhere. An error while reading one item's action
// does not keep its children from being visited. The set of IDs and the depth limit end the walk
// in an outline that loops.
void Fragment::CleanBookmarkItem(CosObj item, int depth, std::set<ASUns32>& walked)
{
    if (TypeOf(item) != CosDict || depth >= kMaxOutlineDepth)
        return;
    try {
        const PDAction action = VqPDBookmarkGetAction(item);
        // Only a destination in this document can be checked against its
        // pages; remote and named ones lead where their file says.
        if (IsGoToAction(action)) {
            const CosObj dest = VqPDActionGetDest(action);
            if (TypeOf(dest) == CosArray) {
                ASInt32 page = -1;
                ASAtom fit = ASAtomNull;
                ASFixedRect rect{};
                ASFixed zoom = 0;
                VqPDViewDestGetAttr(dest, &page, &fit, &rect, &zoom);
                // A page number below zero means that the destination names no page of this
                // document; one at or past the page count lies beyond its end.
                if (page < 0 || page >= VqPDDocGetNumPages(mDoc))
                    VqPDBookmarkRemoveAction(item);
            }
        }
    } catch (const CVqException&) {
    }
    for (CosObj child = VqPDBookmarkGetFirstChild(item); TypeOf(child) == CosDict;
         child = VqPDBookmarkGetNext(child)) {
        if (VqCosObjIsIndirect(child) && !walked.insert(VqCosObjGetID(child)).second)
            break;
        CleanBookmarkItem(child, depth + 1, walked);
    }
}

}  // namespace pageedit
