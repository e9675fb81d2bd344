/*
 * Builds one part of a split PDF as a document of its own, or takes over the engine's working
 * copy, and saves it. A part goes through Start, AddPages, UpdateNavigation, SetTitle, Save and
 * Finish; whole-copy mode enters by PrepareWhole instead and edits the working document in place.
 * The methods share mDoc and mCosDoc, while mWholeCopy decides who owns that document and which
 * navigation steps run. Outline items and actions are translated through the engine, which tells
 * what part a source page belongs to and its index there. Core errors arrive as CVqException and
 * are caught here, most often to show an error box and carry on or return false.
 */
#include "plugins/V5PageEdit/Fragment.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPdfText.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/SplitEngine.h"
#include "plugins/Shared/PlugInShell.h"

namespace pageedit {

using namespace vq::hft;

namespace {

constexpr const char* kSourceName = "Fragment";
// The lines the error boxes name.
constexpr long kLineStart = 85;
// Fixed values, unlike the __LINE__ that CopyForm and SetTitle pass, so the number an error box
// shows stays the same when code above it moves.
constexpr long kLineSave = 242;
constexpr long kLineAddPages = 118;
constexpr long kLineOutline = 160;
constexpr long kLinePrepareWhole = 3131;
constexpr long kLineInfo = 1190;

// Pages only: the part's outline is built by the writer, not by the insert
// service (its bit 1 would copy the source's whole outline a second time).
constexpr ASUns16 kInsertFlags = 2;

// How far a widget's chain of parent fields is followed.
constexpr std::size_t kMaxFieldDepth = 64;

using plugshell::Atom;

using plugshell::IsNull;

// The catalog's outline root of a document, without making one.
CosObj OutlineRoot(PDDoc doc)
{
    const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
    if (VqCosObjGetType(root) != CosDict)
        return VqCosNewNull();
    // An Outlines entry of any other type counts as no outline, so callers need only test for
    // null.
    const CosObj outlines = VqCosDictGet(root, Atom("Outlines"));
    return VqCosObjGetType(outlines) == CosDict ? outlines : VqCosNewNull();
}

// Asks twice: the call with a null buffer gives the length, the second fills the string. The
// result is then cut to what the second call reports, with a negative answer treated as 0, so no
// padding bytes are left at the end.
std::string Title(CosObj item)
{
    const ASInt32 length = VqPDBookmarkGetTitle(item, nullptr, 0);
    if (length <= 0)
        return {};
    std::string title(static_cast<std::size_t>(length), '\0');
    title.resize(static_cast<std::size_t>(std::max<ASInt32>(0, VqPDBookmarkGetTitle(item, title.data(), length))));
    return title;
}

// A copy of an action dictionary into doc, without its chain of further
// actions (which may lead to pages of the source).
CosObj CopyAction(CosObj action, CosDoc doc)
{
    if (VqCosObjGetType(action) != CosDict)
        return VqCosNewNull();
    // The callback below captures nothing so that it can be passed as a plain function pointer;
    // the target dictionary and document reach it through the data pointer instead.
    struct Walk {
        CosObj copy;
        CosDoc doc;
    } walk{VqCosNewDict(doc, 1, 4), doc};
    VqCosObjEnum(
        action,
        [](CosObj key, CosObj value, void* data) -> ASBool {
            auto* w = static_cast<Walk*>(data);
            if (VqCosObjGetType(key) != CosName)
                return 1;
            const ASAtom name = VqCosNameValue(key);
            if (name == Atom("Next"))
                return 1;
            VqCosDictPut(w->copy, name, VqCosObjCopy(value, w->doc, 1));
            return 1;
        },
        &walk);
    return walk.copy;
}

}  // namespace

Fragment::Fragment(SplitEngine& engine) : mEngine(engine) {}

Fragment::~Fragment() { CloseDocument(); }

// Also runs from the destructor, so no exception may leave it. The handles are cleared even when
// closing fails, which makes a second call do nothing.
void Fragment::CloseDocument()
{
    if (!mDoc)
        return;
    // The working copy belongs to the engine.
    try {
        if (!mWholeCopy)
            VqPDDocClose(mDoc);
    } catch (...) {
    }
    mDoc = nullptr;
    mCosDoc = nullptr;
}

// The document of an earlier part is closed first. mStarted turns true only once both handles are
// held, so AddPages refuses to work after a failed start.
bool Fragment::Start(ASInt32 part)
{
    mPart = part;
    mStarted = false;
    mPagesAdded = 0;
    mOutlineStale = false;
    mEngine.SetStep("Starting new file", false);
    try {
        CloseDocument();
        mDoc = VqPDDocCreate();
        mCosDoc = VqPDDocGetCosDoc(mDoc);
    } catch (const CVqException&) {
        ShowErrorBox(kSourceName, kLineStart, 0);
        CloseDocument();
        return false;
    }
    mStarted = true;
    return true;
}

bool Fragment::PrepareWhole(PDDoc working)
{
    if (!working)
        return false;
    // Must run before mWholeCopy is set: the flag tells CloseDocument to leave the document open,
    // and a part built earlier would then never be closed.
    CloseDocument();
    mPart = 1;
    mWholeCopy = true;
    mEngine.SetStep("Preparing split file", false);
    try {
        mDoc = working;
        mCosDoc = VqPDDocGetCosDoc(working);
    } catch (const CVqException&) {
        ShowErrorBox(kSourceName, kLinePrepareWhole, 0);
        // Only forgotten, not closed, because the working document belongs to the engine.
        mDoc = nullptr;
        return false;
    }
    mStarted = true;
    return true;
}

bool Fragment::AddPages(ASInt32 first, ASInt32 count)
{
    mEngine.SetStep("Adding pages to file", false);
    const ASInt32 pages = mEngine.PageCount();
    // The last test subtracts instead of computing first + count, which could overflow for a huge
    // count. With 10 pages and a count of 3, the highest first accepted is 10 - 3 + 1 = 8, giving
    // pages 8, 9 and 10.
    if (!mStarted || !mDoc || count < 1 || first < 1 || first > pages || first > pages - count + 1)
        return false;
    const PDDoc working = mEngine.Working();
    try {
        if (!mEngine.Options().pageByPage) {
            // The insert call counts source pages from zero, hence first - 1: first 4 with count 3
            // copies indexes 3, 4 and 5. The page-by-page branch copies the same pages in the same
            // order, but a form field spread over several pages may then arrive more than once;
            // CopyForm merges such copies.
            VqPDDocInsertPages(mDoc, -2, working, first - 1, count, kInsertFlags, nullptr, nullptr, nullptr, nullptr);
        } else {
            for (ASInt32 i = 0; i < count; ++i)
                VqPDDocInsertPages(mDoc, -2, working, first - 1 + i, 1, kInsertFlags, nullptr, nullptr, nullptr,
                                   nullptr);
        }
        // A part that lacks a page it names is not a part to save.
        if (VqPDDocGetNumPages(mDoc) != mPagesAdded + count)
            throw CVqException::FromCode(kVqErrInternalError);
    } catch (const CVqException&) {
        ShowErrorBox(kSourceName, kLineAddPages, 0);
        return false;
    }
    // Raised only after the page count has been checked. If 2 pages were wanted on top of 3 and
    // just 1 arrived, the document holds 4 while this stays at 3, so a later call fails its check
    // as well.
    mPagesAdded += count;
    mOutlineStale = true;
    return true;
}

// The outline and the form are made even with navigation switched off; everything after that needs
// it on. A part then gets the Info entries, catalog data, local links, destinations and names,
// whereas the whole copy has its bookmarks, article beads and links rewritten in place. An error
// while copying Info is shown but does not stop the later steps.
bool Fragment::UpdateNavigation()
{
    mEngine.SetStep("Updating UI", false);
    // The outline is built once the part holds all its pages.
    if (mOutlineStale) {
        RebuildOutline();
        mOutlineStale = false;
    }
    if (!mWholeCopy && mDoc)
        CopyForm();
    if (!mEngine.NavigationOn() || !mDoc)
        return true;
    if (VqPDDocGetNumPages(mDoc) < 1 || mEngine.PageCount() < 1)
        return true;
    if (mWholeCopy)
        FixBookmarks();
    if (!mWholeCopy) {
        mEngine.SetStep("Copying info dictionary", true);
        try {
            // Read from the engine's source document, not from the working copy. Whatever Creator
            // the copied entries leave behind, Save sets it again just before writing.
            const CosObj source = VqCosDocGetInfoDict(VqPDDocGetCosDoc(mEngine.Source()));
            if (VqCosObjGetType(source) == CosDict) {
                // A new document has no Info yet: setting an entry makes it.
                const char* creator = PageEditString(kStrProductName);
                VqPDDocSetInfo(mDoc, "Creator", creator, static_cast<ASInt32>(std::char_traits<char>::length(creator)));
                const CosObj info = VqCosDocGetInfoDict(mCosDoc);
                if (VqCosObjGetType(info) == CosDict)
                    CopyDictEntries(source, info);
            }
        } catch (const CVqException&) {
            ShowErrorBox(kSourceName, kLineInfo, 0);
        }
    }
    CopyRootData();
    mEngine.SetStep("Fixing named dests", true);
    if (!mWholeCopy) {
        LocalizeLinks();
        CopyDests();
        CopyNames();
        return true;
    }
    if (!RemoveBeads())
        return false;
    mEngine.SetStep("Fixing article threads", true);
    return RepairLinks();
}

void Fragment::RebuildOutline()
{
    try {
        const CosObj source = OutlineRoot(mEngine.Working());
        // Tested before the part's bookmark root is asked for, so a source without outline items
        // leaves the part's outline untouched.
        if (IsNull(source) || IsNull(VqPDBookmarkGetFirstChild(source)))
            return;
        // One set serves the whole recursion, so an item reached again from a different branch is
        // recognised too, not just a loop among siblings.
        std::set<ASUns32> visited;
        RebuildItem(source, VqPDDocGetBookmarkRoot(mDoc), 0, visited);
    } catch (const CVqException&) {
        ShowErrorBox(kSourceName, kLineOutline, 0);
    }
}

// Copies the children of source under target, depth first and in their order. The top items are at
// depth 0, so levels 0 to 255 are copied and anything deeper is left out. Only indirect items have
// an object number to remember; nesting of direct ones is bounded by the depth limit alone.
void Fragment::RebuildItem(CosObj source, CosObj target, int depth, std::set<ASUns32>& visited)
{
    if (depth >= kMaxOutlineDepth)
        return;
    for (CosObj child = VqPDBookmarkGetFirstChild(source); VqCosObjGetType(child) == CosDict;
         child = VqPDBookmarkGetNext(child)) {
        // An outline whose items lead back to one already copied ends there.
        if (VqCosObjIsIndirect(child) && !visited.insert(VqCosObjGetID(child)).second)
            return;
        try {
            const std::string title = Title(child);
            const CosObj item = VqPDBookmarkAddNewChildEx(target, title.data(), static_cast<ASInt32>(title.size()));
            const CosObj action = PartAction(child);
            if (!IsNull(action))
                VqPDBookmarkSetAction(item, action);
            PDColorValue color{};
            if (VqPDBookmarkGetColor(child, &color))
                VqPDBookmarkSetColor(item, &color);
            if (const ASInt32 flags = VqPDBookmarkGetFlags(child))
                VqPDBookmarkSetFlags(item, flags);
            if (VqPDBookmarkHasChildren(child)) {
                RebuildItem(child, item, depth + 1, visited);
                // Set after the children are in place, because PDF keeps the open state as the
                // sign of the item's count of descendants, and an item without children has no
                // such count.
                VqPDBookmarkSetOpen(item, VqPDBookmarkIsOpen(child));
            }
        } catch (const CVqException&) {
            // This item stays as far as it came; its siblings follow.
        }
    }
}

CosObj Fragment::PartAction(CosObj item)
{
    const PDAction action = VqPDBookmarkGetAction(item);
    if (IsNull(action))
        return VqCosNewNull();
    // An outline item may hold a destination directly instead of an action. Such an array, name or
    // string is handled as a GoTo and skips the validity test, which is meant for action
    // dictionaries.
    const CosType bare = VqCosObjGetType(action);
    const bool isBare = bare == CosArray || bare == CosName || bare == CosString;
    if (!isBare && !VqPDActionIsValid(action))
        return VqCosNewNull();
    const ASAtom subtype = isBare ? Atom("GoTo") : VqPDActionGetSubtype(action);
    // The working copy's links may already have been rewritten to name the files of the parts. One
    // that names this part's own file is turned back into a GoTo; any other falls through and is
    // copied as a GoToR below.
    if (subtype == Atom("GoToR") && mEngine.NavigationOn()) {
        const CosObj local = LocalAction(action);
        if (!IsNull(local))
            return local;
    }
    if (subtype != Atom("GoTo")) {
        // Actions that name no page of the source work the same from a part.
        for (const char* kind : {"URI", "GoToR", "Launch", "Named"})
            if (subtype == Atom(kind))
                return CopyAction(VqPDActionGetCosObj(action), mCosDoc);
        return VqCosNewNull();
    }
    ASInt32 page = -1;
    ASAtom fit = ASAtomNull;
    ASFixedRect rect{};
    ASFixed zoom = 0;
    try {
        const PDViewDest dest = ResolveDest(VqPDActionGetDest(action), mEngine.Working());
        VqPDViewDestGetAttr(dest, &page, &fit, &rect, &zoom);
    } catch (const CVqException&) {
        return VqCosNewNull();
    }
    // The item keeps its title and its place in the outline but gets no action when its page went
    // to another part.
    if (mEngine.PartOfPage(page) != mPart)
        return VqCosNewNull();
    // Translates the source index into the part's own: if this part holds source indexes 3 to 5,
    // source index 4 becomes 1.
    const PDPage partPage = VqPDDocAcquirePage(mDoc, mEngine.IndexOfPage(page));
    PDViewDest dest{};
    try {
        dest = VqPDViewDestCreate(mDoc, partPage, fit == ASAtomNull ? Atom("XYZ") : fit, rect, zoom);
    } catch (...) {
        // The page is released on the failing path too. In RebuildItem the rethrown error ends the
        // work on this item, which then keeps its title but gets no action, colour, flags or
        // children.
        VqPDPageRelease(partPage);
        throw;
    }
    VqPDPageRelease(partPage);
    return VqPDActionGetCosObj(VqPDActionNewFromDest(mDoc, dest, mDoc));
}

// Works in three passes: gather the widgets of the part's pages and merge their parent fields by
// full name, write each field's Kids anew, then complete the AcroForm and set its Fields. Kids can
// only be written after the last page, since a field's widgets may lie on several pages.
void Fragment::CopyForm()
{
    try {
        const CosObj sourceRoot = VqCosDocGetRoot(VqPDDocGetCosDoc(mEngine.Working()));
        const CosObj form = VqCosObjGetType(sourceRoot) == CosDict ? VqCosDictGet(sourceRoot, Atom("AcroForm"))
                                                                   : VqCosNewNull();
        const CosObj root = VqCosDocGetRoot(mCosDoc);
        if (VqCosObjGetType(form) != CosDict || VqCosObjGetType(root) != CosDict)
            return;
        const auto same = [](CosObj a, CosObj b) { return VqCosObjEqual(a, b) != 0; };
        const auto has = [&](const std::vector<CosObj>& list, CosObj obj) {
            return std::any_of(list.begin(), list.end(), [&](CosObj o) { return same(o, obj); });
        };
        // The page copy brought each widget's field chain along; what it
        // copied of a field's Kids may name widgets of other pages, so the
        // Kids are made again from the widgets the part holds. A field the
        // copy made twice (pages copied one call each) is one field by its
        // full name.
        std::vector<CosObj> tops;
        // Maps a full field name to an index into parents and kids, which grow together:
        // parents[i] is the one field object kept for that name and kids[i] its children.
        std::map<std::string, std::size_t> keys;
        std::vector<CosObj> parents;
        std::vector<std::vector<CosObj>> kids;
        // Pairs of field index and child object number, so an indirect child is found without
        // searching the list. Direct objects have no number and are compared one by one with has.
        std::set<std::pair<std::size_t, ASUns32>> kidsListed;
        std::set<ASUns32> topsListed;
        const auto canonical = [&](CosObj node, const std::string& key) -> std::size_t {
            const auto [it, added] = keys.emplace(key, parents.size());
            if (added) {
                parents.push_back(node);
                kids.emplace_back();
            }
            return it->second;
        };
        for (ASInt32 i = 0; i < VqPDDocGetNumPages(mDoc); ++i) {
            const PDPage page = VqPDDocAcquirePage(mDoc, i);
            const CosObj annots = VqCosDictGet(VqPDPageGetCosObj(page), Atom("Annots"));
            VqPDPageRelease(page);
            if (VqCosObjGetType(annots) != CosArray)
                continue;
            for (ASInt32 k = 0; k < VqCosArrayLength(annots); ++k) {
                const CosObj widget = VqCosArrayGet(annots, k);
                if (VqCosObjGetType(widget) != CosDict || !IsCosName(VqCosDictGet(widget, Atom("Subtype")), "Widget"))
                    continue;
                // Entry 0 is the widget and the last entry its topmost field. The depth test lets
                // the chain grow to the widget plus 64 parents.
                std::vector<CosObj> chain{widget};
                for (;;) {
                    const CosObj parent = VqCosDictGet(chain.back(), Atom("Parent"));
                    if (VqCosObjGetType(parent) != CosDict || !VqCosObjIsIndirect(parent) || has(chain, parent) ||
                        chain.size() > kMaxFieldDepth) {
                        // A chain that loops or runs too deep ends here.
                        if (VqCosObjGetType(parent) != CosNull)
                            VqCosDictRemove(chain.back(), Atom("Parent"));
                        break;
                    }
                    chain.push_back(parent);
                }
                // Full names from the top down; a node without a name is
                // known by its object.
                std::vector<std::string> names(chain.size());
                std::string prefix;
                // Runs from the topmost field down to entry 1, so each name contains those above
                // it. With "address" at the top and "city" below it, names[2] is "address." and
                // names[1] is "address.city."; an unnamed node with object number 12 adds "#12."
                // instead. The widget itself gets no name here.
                for (std::size_t j = chain.size(); j-- > 1;) {
                    const CosObj t = VqCosDictGet(chain[j], Atom("T"));
                    ASInt32 length = 0;
                    const char* bytes = VqCosObjGetType(t) == CosString ? VqCosStringValue(t, &length) : nullptr;
                    prefix = bytes ? prefix + std::string(bytes, static_cast<std::size_t>(std::max<ASInt32>(length, 0))) + "."
                                   : prefix + "#" + std::to_string(VqCosObjGetID(chain[j])) + ".";
                    names[j] = prefix;
                }
                CosObj child = widget;
                // Climbs from the widget, hooking each child to the field kept for its parent's
                // name. When a second copy of "address." turns up, it gets the index of the first,
                // so its widget joins the first copy's Kids and the second copy is no longer
                // referred to. Climbing on from parents[at] keeps the higher levels on the kept
                // objects as well.
                for (std::size_t j = 1; j < chain.size(); ++j) {
                    const std::size_t at = canonical(chain[j], names[j]);
                    VqCosDictPut(child, Atom("Parent"), parents[at]);
                    if (VqCosObjIsIndirect(child) ? kidsListed.emplace(at, VqCosObjGetID(child)).second
                                                  : !has(kids[at], child))
                        kids[at].push_back(child);
                    child = parents[at];
                }
                // After the climb, child is the kept top field, or the widget itself when it has
                // no parent. Several widgets of one field end at the same object, which must be
                // listed once.
                if (VqCosObjIsIndirect(child) ? topsListed.insert(VqCosObjGetID(child)).second : !has(tops, child))
                    tops.push_back(child);
            }
        }
        // Without any widget on its pages the part's form is left as the page copy made it.
        if (tops.empty())
            return;
        for (std::size_t i = 0; i < parents.size(); ++i) {
            const CosObj list = VqCosNewArray(mCosDoc, 0, static_cast<ASInt32>(kids[i].size()));
            for (std::size_t k = 0; k < kids[i].size(); ++k)
                VqCosArrayInsert(list, static_cast<ASInt32>(k), kids[i][k]);
            VqCosDictPut(parents[i], Atom("Kids"), list);
        }
        // The form the page copy made in the part keeps what it brought
        // (the source form's resources, the very fonts the widgets'
        // appearances use, and the calculation order of the part's own
        // fields); the source form's other entries are added to it.
        CosObj copy = VqCosDictGet(root, Atom("AcroForm"));
        // A new form is attached to the catalog before it is filled, so both cases go on with the
        // same object.
        if (VqCosObjGetType(copy) != CosDict) {
            copy = VqCosNewDict(mCosDoc, 1, 8);
            VqCosDictPut(root, Atom("AcroForm"), copy);
        }
        struct Walk {
            CosObj copy;
            CosDoc doc;
        } walk{copy, mCosDoc};
        VqCosObjEnum(
            form,
            [](CosObj key, CosObj value, void* data) -> ASBool {
                auto* w = static_cast<Walk*>(data);
                if (VqCosObjGetType(key) != CosName)
                    return 1;
                // Fields are the part's own; the calculation order and XFA
                // name fields of the whole source.
                const ASAtom name = VqCosNameValue(key);
                // An entry the part's form already has wins over the source's, so resources the
                // copied widgets rely on are not replaced.
                if (name == Atom("Fields") || name == Atom("CO") || name == Atom("XFA") ||
                    VqCosDictKnown(w->copy, name))
                    return 1;
                VqCosDictPut(w->copy, name, VqCosObjCopy(value, w->doc, 1));
                return 1;
            },
            &walk);
        const CosObj fields = VqCosNewArray(mCosDoc, 0, static_cast<ASInt32>(tops.size()));
        for (std::size_t i = 0; i < tops.size(); ++i)
            VqCosArrayInsert(fields, static_cast<ASInt32>(i), tops[i]);
        // Written last, replacing any list the page copy brought, which could still name field
        // copies that were merged away.
        VqCosDictPut(copy, Atom("Fields"), fields);
    } catch (const CVqException&) {
        ShowErrorBox(kSourceName, __LINE__, 0);
    }
}

// Takes the text after the last slash or backslash, or the whole path when it has neither:
// "/out/Report 1.pdf" gives "Report 1". The UTF-8 name is converted to PDF text before it is
// stored in Info.
void Fragment::SetTitle(const std::string& path)
{
    if (!mDoc || path.empty())
        return;
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    SplitPdfExtension(name, nullptr);
    const std::string bytes = vq::sys::Utf8ToPdfText(name);
    try {
        VqPDDocSetInfo(mDoc, "Title", bytes.data(), static_cast<ASInt32>(bytes.size()));
    } catch (const CVqException&) {
        ShowErrorBox(kSourceName, __LINE__, 0);
    }
}

// When the first top-level item has a title starting with "/", its children are copied to the top
// level and the item itself is removed. Outlines whose first item has another title, or none, stay
// as they are. The copies receive title, action and children, but not colour, flags or open state.
void Fragment::UnwrapOutline()
{
    const CosObj root = VqPDDocGetBookmarkRoot(mDoc);
    const CosObj first = VqPDBookmarkGetFirstChild(root);
    if (VqCosObjGetType(first) != CosDict)
        return;
    const std::string title = Title(first);
    if (title.empty() || title[0] != '/')
        return;
    struct Copier {
        static void Children(CosObj from, CosObj to, int depth)
        {
            if (depth >= kMaxOutlineDepth)
                return;
            try {
                for (CosObj child = VqPDBookmarkGetFirstChild(from); VqCosObjGetType(child) == CosDict;
                     child = VqPDBookmarkGetNext(child)) {
                    const std::string t = Title(child);
                    const CosObj copy = VqPDBookmarkAddNewChildEx(to, t.data(), static_cast<ASInt32>(t.size()));
                    const PDAction action = VqPDBookmarkGetAction(child);
                    if (!IsNull(action))
                        VqPDBookmarkSetAction(copy, action);
                    Children(child, copy, depth + 1);
                }
            } catch (const CVqException&) {
                // The rest of this level is dropped; the levels above go on.
            }
        }
    };
    Copier::Children(first, root, 0);
    // Removed only after the copying, which reads the children from it.
    VqPDBookmarkDestroy(first);
}

// The order matters: unwrapping makes new outline items without an open state, so FixBookmarks has
// to follow it. The whole copy is left out there because UpdateNavigation has already done that
// step for it. Errors while tidying the outline are ignored so that the part is still written.
bool Fragment::Save(const std::string& path)
{
    try {
        if (mDoc)
            UnwrapOutline();
    } catch (const CVqException&) {
    }
    if (mDoc && !mWholeCopy && mEngine.NavigationOn())
        FixBookmarks();
    mEngine.SetStep("Saving file", false);
    // Garbage collected: what the page copy brought along and the part does
    // not use (the other widgets of a field it copied whole) stays out.
    ASUns16 flags = mWholeCopy ? kPDSaveFull : static_cast<ASUns16>(kPDSaveFull | kPDSaveCollectGarbage);
    if (mEngine.Options().fastWebView)
        flags |= kPDSaveCosFlag4;
    // Having no document counts as success, since there is nothing to write.
    if (!mDoc)
        return true;
    try {
        CleanBookmarkActions(VqPDDocGetBookmarkRoot(mDoc));
    } catch (const CVqException&) {
    }
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
    if (!name)
        return false;
    const auto save = [&](ASUns16 saveFlags) {
        const char* creator = PageEditString(kStrProductName);
        VqPDDocSetInfo(mDoc, "Creator", creator, static_cast<ASInt32>(std::char_traits<char>::length(creator)));
        VqPDDocSaveWithFlags(mDoc, saveFlags, name, nullptr, nullptr, nullptr);
    };
    bool saved = true;
    try {
        save(flags);
    } catch (const CVqException&) {
        try {
            // The second attempt drops only the flag set for fast web view. If that was not asked
            // for, this is a plain repeat with the same flags. The error box appears only when
            // both attempts fail.
            save(static_cast<ASUns16>(flags & ~kPDSaveCosFlag4));
        } catch (const CVqException&) {
            ShowErrorBox(kSourceName, kLineSave, 0);
            saved = false;
        }
    }
    // Released after both attempts, because each of them writes to this path.
    VqASFileSysReleasePath(nullptr, name);
    return saved;
}

bool Fragment::Finish()
{
    mEngine.SetStep("Done with file", false);
    CloseDocument();
    mStarted = false;
    return true;
}

// Accepts the two forms a remote destination can take. A name or string is looked up in the
// working document and its source page translated to the part's; an array must begin with a page
// number, since a GoToR cannot point at a page object in another file. Anything else, or a page
// outside this part, gives null and the caller keeps the remote action.
CosObj Fragment::LocalAction(PDAction remote)
{

    if (!IsLinkToPart(VqPDActionGetCosObj(remote), mEngine.PartPath(mPart)))
        return VqCosNewNull();
    const CosObj d = VqCosDictGet(VqPDActionGetCosObj(remote), Atom("D"));
    const CosType type = VqCosObjGetType(d);
    if (type == CosName || type == CosString) {
        // The name leads to a page of this part: an explicit destination to
        // it here, so the item needs no name table to work.
        ASInt32 page = -1;
        ASAtom fit = ASAtomNull;
        ASFixedRect rect{};
        ASFixed zoom = 0;
        try {
            VqPDViewDestGetAttr(ResolveDest(d, mEngine.Working()), &page, &fit, &rect, &zoom);
        } catch (const CVqException&) {
            return VqCosNewNull();
        }
        if (mEngine.PartOfPage(page) != mPart)
            return VqCosNewNull();
        const PDPage partPage = VqPDDocAcquirePage(mDoc, mEngine.IndexOfPage(page));
        PDViewDest dest{};
        try {
            dest = VqPDViewDestCreate(mDoc, partPage, fit == ASAtomNull ? Atom("XYZ") : fit, rect, zoom);
        } catch (...) {
            VqPDPageRelease(partPage);
            throw;
        }
        VqPDPageRelease(partPage);
        return VqPDActionGetCosObj(VqPDActionNewFromDest(mDoc, dest, mDoc));
    }
    if (type != CosArray || VqCosArrayLength(d) < 1 || VqCosObjGetType(VqCosArrayGet(d, 0)) != CosInteger)
        return VqCosNewNull();
    // Already counted from zero within the target file, so it is used directly as the part's page
    // index without asking the engine.
    const ASInt32 index = VqCosIntegerValue(VqCosArrayGet(d, 0));
    if (index < 0 || index >= VqPDDocGetNumPages(mDoc))
        return VqCosNewNull();
    // The view of the remote destination, on the part's own page.
    const CosObj dest = VqCosNewArray(mCosDoc, 0, VqCosArrayLength(d));
    const PDPage page = VqPDDocAcquirePage(mDoc, index);
    const CosObj pageDict = VqPDPageGetCosObj(page);
    VqPDPageRelease(page);
    // A local destination names the page object rather than its number: [4 /XYZ 0 700 0] becomes
    // the dictionary of the part's page at index 4, followed by copies of the other entries.
    VqCosArrayInsert(dest, 0, pageDict);
    for (ASInt32 i = 1; i < VqCosArrayLength(d); ++i)
        VqCosArrayInsert(dest, i, VqCosObjCopy(VqCosArrayGet(d, i), mCosDoc, 1));
    const CosObj action = VqCosNewDict(mCosDoc, 1, 2);
    VqCosDictPut(action, Atom("S"), VqCosNewName(mCosDoc, 0, Atom("GoTo")));
    VqCosDictPut(action, Atom("D"), dest);
    return action;
}

void Fragment::Reset()
{
    // Must come before mWholeCopy is cleared; otherwise CloseDocument would close the engine's
    // working document. Neither Finish nor Start clears that flag, so an object used for
    // PrepareWhole needs this call before it builds an ordinary part.
    CloseDocument();
    mWholeCopy = false;
    mStarted = false;
    mPart = 0;
    mPagesAdded = 0;
    mOutlineStale = false;
}

}  // namespace pageedit
