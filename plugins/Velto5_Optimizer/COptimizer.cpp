/*
 * Strips chosen kinds of content from one document, shrinks its images and saves it, all driven by
 * Run. Outside batch mode Run goes through the passes twice: first with mCounting set, when
 * Advance adds up the steps for the progress bar, then for real. A pass that fails with a core
 * exception records a message and answers false, and the later ones still run. Links and bookmarks
 * are judged by the chain CheckItem, CheckAction, CheckDestination, which also marks destination
 * names as used, so the named destinations go after them. The flag mRemoved tells the last step
 * whether the input's bytes may come back when the saved file turned out larger.
 */
#include "plugins/Velto5_Optimizer/COptimizer.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/CActionMaker.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Velto5_Optimizer/OptimizeSettings.h"
#include "plugins/Velto5_Optimizer/OptimizerStrings.h"
#include "platform/sys/VqSysPath.h"

namespace optimizer {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::IsNull;
using plugshell::Quietly;
namespace fs = std::filesystem;

// The busy cursor shown while a run works.
constexpr ASInt32 kBusyCursor = 258;
// Room for a font's name, as the core hands it out.
constexpr ASInt32 kFontNameBytes = 1020;
// A subset font's name: six capitals and "+" before the font's own name.
constexpr std::size_t kSubsetTagLength = 6;

// The enumeration of fonts hands each font to this with the optimizer.
struct UnembedRun {
    // Gives the free enumeration procedures a way to report progress: the function pointer is
    // filled from a lambda made inside the optimizer's own method. The changed flag gathers the
    // answer over all the fonts of one enumeration.
    COptimizer* optimizer;
    void (*advance)(COptimizer*);
    bool changed = false;
};

// A symbolic font without an Encoding reads its codes through the font
// program's own tables (LibreOffice's TrueType subsets number their glyphs
// from 0): no substitute draws them, so such a font keeps its program.
bool CodesNeedTheProgram(CosObj fontDict, CosObj descriptor)
{
    constexpr ASInt32 kSymbolicFlag = 4;
    if (VqCosDictKnown(fontDict, Atom("Encoding")))
        return false;
    // Tests the single bit: Flags of 4 or 6 keep the program, 32 does not. Flags that are missing
    // or no integer count as not symbolic.
    const CosObj flags = VqCosDictGet(descriptor, Atom("Flags"));
    return VqCosObjGetType(flags) == CosInteger && (VqCosIntegerValue(flags) & kSymbolicFlag) != 0;
}

// True when the font lost its program.
bool UnembedOneFont(PDFont font)
{
    // The checks that can refuse a font all come before the first write, so a refused font keeps
    // its subset name along with its program.
    if (!VqPDFontIsEmbedded(font))
        return false;
    char name[kFontNameBytes + 1] = {};
    const ASInt32 length = VqPDFontGetName(font, name, kFontNameBytes);
    if (length < 0)
        return false;
    // The buffer is one byte longer than the room offered to the core, so this index is within it
    // and the search below ends inside the buffer.
    name[kFontNameBytes] = 0;
    const char* plus = std::strchr(name, '+');
    // For "ABCDEF+Serif" the plus is at index 6 and the short name starts at index 7, giving
    // "Serif". In "AB+Serif" the plus is at 2 and the name is left whole.
    const bool renamed = plus && static_cast<std::size_t>(plus - name) == kSubsetTagLength;
    const char* shortName = renamed ? name + kSubsetTagLength + 1 : name;
    const CosObj dict = PDFontGetCosObj(font);
    if (VqCosObjGetType(dict) != CosDict)
        return false;
    const CosDoc cosDoc = VqCosObjGetDoc(dict);
    const CosObj descriptor = VqCosDictGet(dict, Atom("FontDescriptor"));
    if (VqCosObjGetType(descriptor) == CosDict && CodesNeedTheProgram(dict, descriptor))
        return false;
    if (renamed)
        VqCosDictPut(dict, Atom("BaseFont"), VqCosNewName(cosDoc, 0, Atom(shortName)));
    if (VqCosObjGetType(descriptor) != CosDict)
        return renamed;
    // The descriptor's name has to follow BaseFont, or the two would disagree about which font is
    // meant once the tag is gone.
    if (renamed)
        VqCosDictPut(descriptor, Atom("FontName"), VqCosNewName(cosDoc, 0, Atom(shortName)));
    bool removed = renamed;
    // Which key holds the program depends on its format, so all three are tried. A font that was
    // only renamed still counts as changed.
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        if (VqCosDictKnown(descriptor, Atom(key))) {
            VqCosDictRemove(descriptor, Atom(key));
            removed = true;
        }
    }
    return removed;
}

// The step is reported before the attempt, so a font that throws still moves the progress on.
// Returning 1 keeps the enumeration going to the next font.
ASBool UnembedFontProc(PDFont font, void*, void* clientData)
{
    auto* run = static_cast<UnembedRun*>(clientData);
    run->advance(run->optimizer);
    // A font that cannot be changed keeps its file; the others go on.
    try {
        // The call stands left of the || because the other way round the first changed font would
        // stop all later ones from being handled.
        run->changed = UnembedOneFont(font) || run->changed;
    } catch (const CVqException&) {
    }
    return 1;
}

}  // namespace

COptimizer::COptimizer(ASCab section, PDDoc doc) : mSection(section), mDoc(doc) { mWrapper.Attach(doc, false); }

// No section, an absent key and a read that throws all answer false, so an option that cannot be
// read removes nothing.
bool COptimizer::Key(const char* key) const
{
    if (!mSection)
        return false;
    try {
        return VqASCabGetBool(mSection, key, 0) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

// With notify false the position moves but the monitor is not told, and the next notifying call
// catches up: from 10, three silent steps give 13 and the next call shows 14.
void COptimizer::Advance(ASInt32 steps, bool notify)
{
    if (mCounting) {
        mTotal += steps;
        return;
    }
    mCurrent += steps;
    if (notify && mMonitor && mMonitor->setCurrValue)
        Quietly([&] { mMonitor->setCurrValue(mCurrent, mMonitorData); });
}

void COptimizer::Fail(ASUns32 message) { mError = OptimizerText(message); }

bool COptimizer::Run()
{
    // Read once, because the rest of the run depends on it: a batch run has no monitor, no busy
    // cursor and no counting round, and its Save only sets the flags.
    mBatch = Key(kKeyIsBatch);
    mTotal = 0;
    mCurrent = 0;
    AVCursor saved = nullptr;
    if (!mBatch) {
        Quietly([&] { mMonitor = plugshell::OrIfMissing([&] { return VqAVAppGetDocProgressMonitor(&mMonitorData); },
                                                         ASProgressMonitor{}); });
        Quietly([&] {
            saved = VqAVSysGetCursor();
            VqAVSysSetCursor(VqAVSysGetStandardCursor(kBusyCursor));
        });
    }
    mNamedDests.reset();
    // The list is needed only when just the unused names are to go. Marking happens before the
    // counting round asks for the number of names and before any pass removes a link or bookmark,
    // so a name used by an item that later goes still counts as used.
    if (Key(kKeyRemoveNamedDest) && Key(kKeyRemoveInvalid)) {
        mNamedDests = std::make_unique<CNamedDestList>(mDoc);
        if (mNamedDests->Load())
            MarkReferencedNames();
        else
            mNamedDests.reset();
    }
    mImagesCollected = false;
    bool ok = true;
    try {
        if (!mBatch) {
            // Nothing may change in this round. A pass added here must look at mCounting before it
            // touches the document, or it would do its work before the monitor is even started.
            mCounting = true;
            RemoveAnnotations();
            CleanBookmarks();
            UnembedFonts();
            RemoveJavaScript();
            RemoveAttachments();
            RemoveThumbnails();
            RemoveNamedDests();
            DownsampleImages();
            mCounting = false;
            if (mMonitor) {
                Quietly([&] {
                    if (mMonitor->beginOperation)
                        mMonitor->beginOperation(mMonitorData);
                    if (mMonitor->setDuration)
                        mMonitor->setDuration(mTotal, mMonitorData);
                });
            }
        }
        // Every pass runs, whatever the ones before it answered.
        ok = RemoveAnnotations() && ok;
        ok = CleanBookmarks() && ok;
        ok = UnembedFonts() && ok;
        ok = RemoveJavaScript() && ok;
        ok = RemoveAttachments() && ok;
        ok = RemoveThumbnails() && ok;
        ok = RemoveNamedDests() && ok;
        ok = DownsampleImages() && ok;
        // Saving comes last so that the file holds the work of all the passes, and it is tried
        // even when one of them answered false.
        ok = Save() && ok;
    } catch (...) {
        ok = false;
    }
    // Repeated here because an exception in the counting round jumps past the earlier reset, and
    // the flag would then turn the next batch run into mere counting.
    mCounting = false;
    mNamedDests.reset();
    mImagesCollected = false;
    if (!mBatch) {
        if (mMonitor && mMonitor->endOperation)
            Quietly([&] { mMonitor->endOperation(mMonitorData); });
        Quietly([&] { VqAVSysSetCursor(saved); });
    }
    return ok;
}

// Each annotation is judged by its subtype, with links either taken wholesale or checked one by
// one. A page that fails is reported and left, and the walk goes on with the next.
bool COptimizer::RemoveAnnotations()
{
    const bool annots = Key(kKeyRemoveAnnot);
    const bool attach = Key(kKeyRemoveAttach);
    const bool forms = Key(kKeyRemoveForms);
    const bool javaScript = Key(kKeyRemoveJavaScript);
    const bool links = Key(kKeyRemoveLinks);
    const bool named = Key(kKeyRemoveNamedDest);
    const bool invalid = Key(kKeyRemoveInvalid);
    if (!(annots || attach || forms || javaScript || links || named))
        return true;
    const ASInt32 pages = mWrapper.GetPageCount();
    if (mCounting) {
        Advance(pages);
        return true;
    }
    // Links are examined singly when scripts are to go, or when only invalid links or unused names
    // are. With links on and invalid off this does not matter for them, since the branch before
    // the check takes every link.
    const bool checkLinks = javaScript || (links && invalid) || (named && invalid);
    const ASAtom link = Atom("Link");
    const ASAtom fileAttachment = Atom("FileAttachment");
    const ASAtom widget = Atom("Widget");
    bool ok = true;
    for (ASInt32 p = 0; p < pages; ++p) {
        PDPage page = nullptr;
        try {
            page = VqPDDocAcquirePage(mDoc, p);
            // Runs from the last annotation down, because removing one shifts those behind it:
            // after number 3 goes, numbers 2 to 0 are still where they were.
            for (ASInt32 i = VqPDPageGetNumAnnots(page) - 1; i >= 0; --i) {
                const PDAnnot annot = VqPDPageGetAnnot(page, i);
                if (!VqPDAnnotIsValid(annot))
                    continue;
                const ASAtom subtype = VqPDAnnotGetSubtype(annot);
                bool remove = false;
                if (annots && subtype != link && subtype != fileAttachment && subtype != widget)
                    remove = true;
                else if (attach && subtype == fileAttachment)
                    remove = true;
                else if (forms && subtype == widget)
                    remove = true;
                else if (links && !invalid && subtype == link)
                    remove = true;
                else if (subtype == link && checkLinks)
                    remove = !CheckItem(annot);
                if (remove) {
                    VqPDPageRemoveAnnot(page, i);
                    mRemoved = true;
                }
            }
            VqPDPageNotifyContentsDidChange(page);
        } catch (const CVqException&) {
            Fail(kStrAnnotsFailed);
            ok = false;
        }
        // The pointer is still null when the page could not be acquired. Such a page counts as a
        // step all the same, so the total counted from the page number is reached.
        if (page)
            Quietly([&] { VqPDPageRelease(page); });
        Advance();
    }
    // The widgets are only the visible part of a form. Its field tree hangs off the catalog and
    // goes here once, after the pages.
    if (forms) {
        try {
            const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(mDoc));
            if (VqCosDictKnown(root, Atom("AcroForm"))) {
                VqCosDictRemove(root, Atom("AcroForm"));
                mRemoved = true;
            }
        } catch (const CVqException&) {
            Fail(kStrFormsFailed);
            ok = false;
        }
    }
    return ok;
}

void COptimizer::RemoveOutlines()
{
    // Fetched before the catalog lets go of its Outlines entry, since it is needed afterwards to
    // destroy the tree.
    const CosObj root = VqPDDocGetBookmarkRoot(mDoc);
    const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(mDoc));
    // The catalog lets go of the outline first, so nothing points at the
    // destroyed root when the copy is written.
    if (VqCosDictKnown(catalog, Atom("Outlines"))) {
        VqCosDictRemove(catalog, Atom("Outlines"));
        mRemoved = true;
    }
    if (!IsNull(root))
        Quietly([&] { VqPDBookmarkDestroy(root); });
}

// Removing all bookmarks is one step, whatever their number. In the other cases the tree is walked
// and each bookmark is judged, with one step for each one visited.
bool COptimizer::CleanBookmarks()
{
    const bool bookmarks = Key(kKeyRemoveBmk);
    if (!(bookmarks || Key(kKeyRemoveJavaScript) || Key(kKeyRemoveNamedDest)))
        return true;
    try {
        if (bookmarks && !Key(kKeyRemoveInvalid)) {
            if (!mCounting)
                RemoveOutlines();
            Advance();
            return true;
        }
        // The counting round has already filled this set. Without clearing it the real walk would
        // take every bookmark for one it had met and descend into none.
        mVisited.clear();
        const PDBookmark root = VqPDDocGetBookmarkRoot(mDoc);
        if (CheckBookmark(root, 0, true))
            return true;
    } catch (const CVqException&) {
    }
    Fail(kStrBookmarksFailed);
    return false;
}

// Children are dealt with before their parent, so a parent whose children have all gone can go in
// the same walk. The answer tells whether the walk succeeded, not whether something was removed.
bool COptimizer::CheckBookmark(PDBookmark bookmark, int depth, bool isRoot)
{
    if (IsNull(bookmark))
        return true;
    try {
        bool ok = true;
        if (depth < kMaxBookmarkDepth) {
            PDBookmark child = VqPDBookmarkGetFirstChild(bookmark);
            // The set of visited IDs ends the loop when a sibling chain leads back to an earlier
            // bookmark, which would otherwise never reach null.
            while (!IsNull(child) && mVisited.insert(child.GetID()).second) {
                // Read before the recursion, because the child may be destroyed in it and could
                // not be asked for its neighbour afterwards.
                const PDBookmark next = VqPDBookmarkGetNext(child);
                if (ok)
                    ok = CheckBookmark(child, depth + 1, false);
                child = next;
            }
        }
        Advance();
        // A bookmark that still has children stays even if its own target is invalid, as
        // destroying it would take valid ones along.
        if (mCounting || VqPDBookmarkHasChildren(bookmark))
            return ok;
        if (isRoot) {
            // An outline left without items has nothing to show.
            RemoveOutlines();
            return ok;
        }
        if (VqPDBookmarkIsValid(bookmark) && !CheckItem(bookmark)) {
            Quietly([&] { VqPDBookmarkRemoveAction(bookmark); });
            VqPDBookmarkDestroy(bookmark);
            mRemoved = true;
        }
        return ok;
    } catch (const CVqException&) {
        Fail(kStrBookmarksFailed);
        return false;
    }
}

// True means the item may stay. An action is looked at before a destination, so an item with both
// is judged by its action alone, and an item that cannot be read is kept.
bool COptimizer::CheckItem(CosObj item)
{
    try {
        const CosObj action = VqCosDictGet(item, Atom("A"));
        if (!IsNull(action))
            return CheckAction(action);
        const CosObj dest = VqCosDictGet(item, Atom("Dest"));
        if (!IsNull(dest))
            return CheckDestination(dest);
        // An item that goes nowhere counts as invalid, and goes only when
        // invalid items were asked to go.
        return !Key(kKeyRemoveInvalid);
    } catch (const CVqException&) {
        return true;
    }
}

// Destinations are examined for GoTo actions alone. Other valid kinds pass, except scripts when
// these are to go, and a failure while reading keeps the item.
bool COptimizer::CheckAction(PDAction action)
{
    try {
        if (!VqPDActionIsValid(action))
            return false;
        const ASAtom subtype = VqPDActionGetSubtype(action);
        if (subtype == Atom("JavaScript") && Key(kKeyRemoveJavaScript))
            return false;
        if (subtype == Atom("GoTo"))
            return CheckDestination(VqPDActionGetDest(action));
        return true;
    } catch (const CVqException&) {
        return true;
    }
}

bool COptimizer::CheckDestination(CosObj dest)
{
    // Marking comes before the early return, so a name is noted as used even when validity is not
    // being checked.
    if (mNamedDests)
        mNamedDests->MarkUsed(CActionMaker::DestNameOf(dest));
    if (!Key(kKeyRemoveInvalid))
        return true;
    // With 10 pages the indexes 0 to 9 are valid. A negative index counts as leading nowhere.
    const ASInt32 page = CActionMaker::DestPageIndex(mDoc, dest);
    return page >= 0 && page < mWrapper.GetPageCount();
}

// Takes whatever an action or destination entry holds. A string or name is itself a destination
// name, a dictionary is read as an action, and an array or a null object names nothing and is
// passed over. The list in mNamedDests must be loaded, which Run sees to before the marking
// starts.
void COptimizer::MarkTarget(CosObj target)
{
    const CosType type = VqCosObjGetType(target);
    if (type == CosString || type == CosName) {
        mNamedDests->MarkUsed(CActionMaker::DestNameOf(target));
        return;
    }
    if (type != CosDict)
        return;
    CActionMaker action;
    action.SetDocument(mDoc);
    action.SetAction(target);
    mNamedDests->MarkUsed(action.GetDestName());
}

// Gathers names from the opening action, the bookmarks and the annotations. The parts fail
// separately, so a damaged outline does not keep the pages from being read.
void COptimizer::MarkReferencedNames()
{
    try {
        const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(mDoc));
        MarkTarget(VqCosDictGet(catalog, Atom("OpenAction")));
        // Every bookmark, parents as well, by an explicit stack that
        // remembers what it met.
        std::set<ASUns32> met;
        std::vector<CosObj> items;
        const CosObj outlines = VqCosDictGet(catalog, Atom("Outlines"));
        if (VqCosObjGetType(outlines) == CosDict)
            items.push_back(VqCosDictGet(outlines, Atom("First")));
        while (!items.empty()) {
            const CosObj item = items.back();
            items.pop_back();
            // Ends of chains arrive here as null objects and are dropped by the type test, so Next
            // and First can be pushed unchecked. The ID set stops outlines that loop.
            if (VqCosObjGetType(item) != CosDict || !met.insert(VqCosObjGetID(item)).second)
                continue;
            MarkTarget(VqCosDictGet(item, Atom("A")));
            MarkTarget(VqCosDictGet(item, Atom("Dest")));
            items.push_back(VqCosDictGet(item, Atom("Next")));
            items.push_back(VqCosDictGet(item, Atom("First")));
        }
    } catch (const CVqException&) {
    }
    // Every annotation's action and destination, links and others alike.
    const ASInt32 pages = mWrapper.GetPageCount();
    for (ASInt32 p = 0; p < pages; ++p) {
        try {
            const PDPage page = VqPDDocAcquirePage(mDoc, p);
            // The inner handler takes a failure among the annotations, so that the release below
            // is still reached. The outer one covers a page that cannot be acquired.
            try {
                const CosObj annots = VqCosDictGet(VqPDPageGetCosObj(page), Atom("Annots"));
                const ASInt32 count = VqCosObjGetType(annots) == CosArray ? VqCosArrayLength(annots) : 0;
                for (ASInt32 i = 0; i < count; ++i) {
                    const CosObj annot = VqCosArrayGet(annots, i);
                    if (VqCosObjGetType(annot) != CosDict)
                        continue;
                    MarkTarget(VqCosDictGet(annot, Atom("A")));
                    MarkTarget(VqCosDictGet(annot, Atom("Dest")));
                }
            } catch (const CVqException&) {
            }
            VqPDPageRelease(page);
        } catch (const CVqException&) {
        }
    }
}

bool COptimizer::UnembedFonts()
{
    if (!Key(kKeyRemoveFonts))
        return true;
    const ASInt32 pages = mWrapper.GetPageCount();
    if (pages <= 0)
        return true;
    // The lambda passes false for notify, so the monitor is not called from inside the font
    // enumeration.
    UnembedRun run{this, [](COptimizer* o) { o->Advance(1, false); }};
    try {
        if (mCounting) {
            // Counting only: every font is one step.
            PDFontEnumProc count = [](PDFont, void*, void* data) -> ASBool {
                auto* r = static_cast<UnembedRun*>(data);
                r->advance(r->optimizer);
                return 1;
            };
            // Fonts are counted by the same enumeration over the same pages that later does the
            // work, since their number is not known beforehand.
            VqPDDocEnumFonts(mDoc, 0, pages - 1, count, &run, nullptr, nullptr);
            return true;
        }
        VqPDDocEnumFonts(mDoc, 0, pages - 1, &UnembedFontProc, &run, nullptr, nullptr);
        mRemoved = mRemoved || run.changed;
        return true;
    } catch (const CVqException&) {
        // A failure while counting leaves no message, as the real round meets the same enumeration
        // and reports for itself.
        if (!mCounting)
            Fail(kStrFontsFailed);
        return false;
    }
}

namespace {

// How deep a chain of actions (Next) and a tree of form fields (Kids) are
// followed; deeper parts are left as they are.
constexpr int kMaxActionDepth = 64;
constexpr int kMaxFieldDepth = 64;

// The JavaScript an action holds: itself when it is a JavaScript action
// (true: the caller takes it away), else the JavaScript actions among those
// that follow it (Next), and a rendition's own script.
// The actions looked at (shared ones once) and whether a script went.
struct ScriptWalk {
    std::set<ASUns32> met;
    bool removed = false;
};

// Cleans the chain behind an action but cannot unlink the action itself, so a true answer asks the
// caller to drop its reference. False means the action stays, perhaps with a shorter Next.
bool StripScripts(CosObj action, int depth, ScriptWalk& walk)
{
    if (VqCosObjGetType(action) != CosDict || depth > kMaxActionDepth)
        return false;
    // Indirect objects are remembered by ID, which ends a Next chain that leads back to itself.
    // Direct ones are not remembered, and the depth limit bounds them.
    if (VqCosObjIsIndirect(action) && !walk.met.insert(VqCosObjGetID(action)).second)
        return false;
    const CosObj type = VqCosDictGet(action, Atom("S"));
    const ASAtom kind = VqCosObjGetType(type) == CosName ? VqCosNameValue(type) : ASAtomNull;
    if (kind == Atom("JavaScript"))
        return true;
    // A rendition can do more than run its script, so the JS entry alone goes and the action
    // stays.
    if (kind == Atom("Rendition") && VqCosDictKnown(action, Atom("JS"))) {
        VqCosDictRemove(action, Atom("JS"));
        walk.removed = true;
    }
    const CosObj next = VqCosDictGet(action, Atom("Next"));
    if (VqCosObjGetType(next) == CosDict) {
        if (StripScripts(next, depth + 1, walk)) {
            VqCosDictRemove(action, Atom("Next"));
            walk.removed = true;
        }
    } else if (VqCosObjGetType(next) == CosArray) {
        // Backwards, so a removal does not move entries still to be seen: from script, link,
        // script, entry 2 goes, 1 stays, 0 goes, and one link is left.
        for (ASInt32 i = VqCosArrayLength(next) - 1; i >= 0; --i)
            if (StripScripts(VqCosArrayGet(next, i), depth + 1, walk)) {
                VqCosArrayRemoveNth(next, i);
                walk.removed = true;
            }
        if (VqCosArrayLength(next) == 0)
            VqCosDictRemove(action, Atom("Next"));
    }
    return false;
}

// The action under key of dict, without its JavaScript: a JavaScript action
// goes, as does a JavaScript action that follows another.
void StripActionEntry(CosObj dict, const char* key, ScriptWalk& walk)
{
    // Callers may pass any object, as one that is no dictionary is ignored. The entry's value is
    // tested likewise in StripScripts, which is why an OpenAction holding a destination array
    // stays.
    if (VqCosObjGetType(dict) != CosDict)
        return;
    if (StripScripts(VqCosDictGet(dict, Atom(key)), 0, walk)) {
        VqCosDictRemove(dict, Atom(key));
        walk.removed = true;
    }
}

// Every trigger of an additional-actions dictionary (AA) without its
// JavaScript; an AA left empty goes.
void StripTriggers(CosObj owner, ScriptWalk& walk)
{
    if (VqCosObjGetType(owner) != CosDict)
        return;
    const CosObj triggers = VqCosDictGet(owner, Atom("AA"));
    if (VqCosObjGetType(triggers) != CosDict)
        return;
    // The keys are gathered first because stripping a trigger removes its entry, and the
    // dictionary should not change while it is being enumerated.
    std::vector<ASAtom> keys;
    VqCosObjEnum(
        triggers,
        [](CosObj key, CosObj, void* data) -> ASBool {
            static_cast<std::vector<ASAtom>*>(data)->push_back(VqCosNameValue(key));
            return 1;
        },
        &keys);
    for (const ASAtom key : keys)
        StripActionEntry(triggers, VqASAtomGetString(key), walk);
    bool empty = true;
    // The callback runs for the first entry found and returns 0 to stop there, so the flag stays
    // true only for a dictionary without entries.
    VqCosObjEnum(
        triggers, [](CosObj, CosObj, void* data) -> ASBool { *static_cast<bool*>(data) = false; return 0; }, &empty);
    if (empty)
        VqCosDictRemove(owner, Atom("AA"));
}

}  // namespace

bool COptimizer::RemoveJavaScript()
{
    if (!Key(kKeyRemoveJavaScript))
        return true;
    if (mCounting) {
        // Stands for the two Advance calls of the real round, one after the document's own scripts
        // and one at the end. The pages are not counted singly.
        Advance(2);
        return true;
    }
    bool ok = true;
    ScriptWalk walk;
    try {
        const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(mDoc));
        // The catalog's triggers are scripts by definition, so the dictionary goes whole instead
        // of trigger by trigger.
        if (VqCosDictKnown(root, Atom("AA"))) {
            VqCosDictRemove(root, Atom("AA"));
            walk.removed = true;
        }
        const CosObj names = VqCosDictGet(root, Atom("Names"));
        // Whether the tree exists has to be asked before it is removed, since afterwards nothing
        // would show that scripts were taken out.
        walk.removed = walk.removed ||
                       (VqCosObjGetType(names) == CosDict && VqCosDictKnown(names, Atom("JavaScript")));
        VqPDDocRemoveNameTree(mDoc, Atom("JavaScript"));
        // The action run when the document opens (a destination array is
        // no action and stays).
        StripActionEntry(root, "OpenAction", walk);
    } catch (const CVqException&) {
        Fail(kStrJavaScriptFailed);
        ok = false;
    }
    Advance();
    // The pages' own triggers, and the actions and triggers of their
    // annotations (links lost theirs in the annotations pass already).
    const ASInt32 pages = mWrapper.GetPageCount();
    for (ASInt32 p = 0; p < pages; ++p) {
        PDPage page = nullptr;
        try {
            page = VqPDDocAcquirePage(mDoc, p);
            const CosObj dict = VqPDPageGetCosObj(page);
            StripTriggers(dict, walk);
            const CosObj annots = VqCosDictGet(dict, Atom("Annots"));
            const ASInt32 count = VqCosObjGetType(annots) == CosArray ? VqCosArrayLength(annots) : 0;
            for (ASInt32 i = 0; i < count; ++i) {
                const CosObj annot = VqCosArrayGet(annots, i);
                // Needs no type test of its own, as both helpers ignore an entry that is not a
                // dictionary.
                StripActionEntry(annot, "A", walk);
                StripTriggers(annot, walk);
            }
        } catch (const CVqException&) {
            Fail(kStrJavaScriptFailed);
            ok = false;
        }
        if (page)
            Quietly([&] { VqPDPageRelease(page); });
    }
    // Bookmarks that the bookmarks pass kept (their check failed) lose
    // their scripts all the same.
    try {
        const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(mDoc));
        const CosObj outlines = VqCosDictGet(root, Atom("Outlines"));
        // An explicit stack, as in MarkReferencedNames, keeps a long chain of siblings from
        // deepening the call stack.
        std::vector<CosObj> items;
        if (VqCosObjGetType(outlines) == CosDict)
            items.push_back(VqCosDictGet(outlines, Atom("First")));
        std::set<ASUns32> seen;
        while (!items.empty()) {
            const CosObj item = items.back();
            items.pop_back();
            if (VqCosObjGetType(item) != CosDict || !seen.insert(VqCosObjGetID(item)).second)
                continue;
            StripActionEntry(item, "A", walk);
            items.push_back(VqCosDictGet(item, Atom("Next")));
            items.push_back(VqCosDictGet(item, Atom("First")));
        }
    } catch (const CVqException&) {
        Fail(kStrJavaScriptFailed);
        ok = false;
    }
    // Form fields keep their format, keystroke, validation and calculation
    // scripts in their own triggers, also fields that are no widget.
    try {
        const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(mDoc));
        const CosObj form = VqCosDictGet(root, Atom("AcroForm"));
        // Each field is stacked with its depth, top fields at 0, so the limit holds without
        // recursion.
        std::vector<std::pair<CosObj, int>> fields;
        const CosObj top = VqCosObjGetType(form) == CosDict ? VqCosDictGet(form, Atom("Fields")) : CosObj{};
        for (ASInt32 i = 0; VqCosObjGetType(top) == CosArray && i < VqCosArrayLength(top); ++i)
            fields.emplace_back(VqCosArrayGet(top, i), 0);
        std::set<ASUns32> seen;
        while (!fields.empty()) {
            const auto [field, depth] = fields.back();
            fields.pop_back();
            // A field reached twice is handled once if it is indirect. Direct fields are not
            // remembered and rely on the depth limit.
            if (VqCosObjGetType(field) != CosDict || depth > kMaxFieldDepth ||
                (VqCosObjIsIndirect(field) && !seen.insert(VqCosObjGetID(field)).second))
                continue;
            StripActionEntry(field, "A", walk);
            StripTriggers(field, walk);
            const CosObj kids = VqCosDictGet(field, Atom("Kids"));
            for (ASInt32 i = 0; VqCosObjGetType(kids) == CosArray && i < VqCosArrayLength(kids); ++i)
                fields.emplace_back(VqCosArrayGet(kids, i), depth + 1);
        }
    } catch (const CVqException&) {
        Fail(kStrJavaScriptFailed);
        ok = false;
    }
    // Set only when a script was really found, so a document that had none can still get its input
    // back if saving made it larger.
    mRemoved = mRemoved || walk.removed;
    Advance();
    return ok;
}

// Takes the document's embedded files. Attachments placed on pages are annotations and go in
// RemoveAnnotations under the same key.
bool COptimizer::RemoveAttachments()
{
    if (!Key(kKeyRemoveAttach))
        return true;
    if (mCounting) {
        Advance();
        return true;
    }
    bool ok = true;
    try {
        const CosObj names = VqCosDictGet(VqCosDocGetRoot(VqPDDocGetCosDoc(mDoc)), Atom("Names"));
        mRemoved = mRemoved || (VqCosObjGetType(names) == CosDict && VqCosDictKnown(names, Atom("EmbeddedFiles")));
        VqPDDocRemoveNameTree(mDoc, Atom("EmbeddedFiles"));
    } catch (const CVqException&) {
        Fail(kStrAttachmentsFailed);
        ok = false;
    }
    Advance();
    return ok;
}

bool COptimizer::RemoveThumbnails()
{
    if (!Key(kKeyRemoveThumb))
        return true;
    if (mCounting) {
        Advance();
        return true;
    }
    bool ok = true;
    try {
        const ASInt32 pages = mWrapper.GetPageCount();
        // Looks for one thumbnail only to learn whether anything will be removed, so it stops at
        // the first, or at once when mRemoved is already set. The deletion below covers all pages
        // by itself.
        for (ASInt32 p = 0; p < pages && !mRemoved; ++p) {
            const PDPage page = VqPDDocAcquirePage(mDoc, p);
            mRemoved = VqCosDictKnown(VqPDPageGetCosObj(page), Atom("Thumb")) != 0;
            Quietly([&] { VqPDPageRelease(page); });
        }
        if (pages > 0)
            VqPDDocDeleteThumbs(mDoc, 0, pages - 1, nullptr, nullptr);
    } catch (const CVqException&) {
        Fail(kStrThumbnailsFailed);
        ok = false;
    }
    Advance();
    return ok;
}

bool COptimizer::RemoveNamedDests()
{
    if (!Key(kKeyRemoveNamedDest))
        return true;
    if (Key(kKeyRemoveInvalid) && mNamedDests) {
        // Only the names nothing goes to, and only the tree's: the
        // catalog's Dests dictionary of old files stays as it is.
        if (mCounting) {
            // One step per listed name. The removal loop also advances for names outside the tree
            // that it leaves alone, so the two agree.
            Advance(mNamedDests->GetCount());
            return true;
        }
        for (int i = 0; i < mNamedDests->GetCount(); ++i) {
            if (mNamedDests->IsInTree(i)) {
                mNamedDests->RemoveName(mNamedDests->GetName(i));
                mRemoved = true;
            }
            Advance();
        }
        return true;
    }
    if (mCounting) {
        Advance();
        return true;
    }
    try {
        const CosObj names = VqCosDictGet(VqCosDocGetRoot(VqPDDocGetCosDoc(mDoc)), Atom("Names"));
        mRemoved = mRemoved || (VqCosObjGetType(names) == CosDict && VqCosDictKnown(names, Atom("Dests")));
        VqPDDocRemoveNameTree(mDoc, Atom("Dests"));
        return true;
    } catch (const CVqException&) {
        Fail(kStrNamedDestsFailed);
        return false;
    }
}

// Without a section, or when the setting cannot be read, percent keeps its start value of 100 and
// the images are left alone.
bool COptimizer::DownsampleImages()
{
    ASInt32 percent = 100;
    if (mSection)
        Quietly([&] { percent = VqASCabGetInt(mSection, kKeyCompressionPercent, 100); });
    if (percent >= 100)
        return true;
    // The list collected while counting serves the real round too. A batch run, which does not
    // count, collects it here.
    if (!mImagesCollected) {
        mImages.Collect(mDoc);
        mImagesCollected = true;
    }
    if (mCounting) {
        Advance(mImages.GetCount());
        return true;
    }
    ASInt32 minimum = kDefaultMinimumResolution;
    if (mSection)
        Quietly([&] { minimum = VqASCabGetInt(mSection, kKeyMinimumResolution, kDefaultMinimumResolution); });
    // Must be set before the first Downsample, since the verdict on an image is remembered and
    // would not be revised. A percent of 50 gives factor 0.5, and one of 0 or less ends at the
    // smallest factor in SampledSize.
    mImages.SetMinimumResolution(minimum);
    const double factor = percent / 100.0;
    // Replaced images do not set mRemoved, so a run that did nothing else may still give way to
    // its input in RestoreIfLarger.
    for (int i = 0; i < mImages.GetCount(); ++i) {
        Advance();
        // An image that cannot be sampled stays as it is.
        mImages.Downsample(mImages.Get(i), factor);
    }
    return true;
}

bool COptimizer::Save()
{
    const ASUns16 flags = Key(kKeyLinearize) ? kOptimizeLinearizedSaveFlags : kOptimizeSaveFlags;
    mWrapper.SetSaveFlags(flags);
    if (mBatch)
        return true;
    const std::string path = mWrapper.GetDisplayPath();
    // The input needs its second name before the save, which writes to this same path.
    if (!path.empty())
        KeepInput(path);
    if (path.empty() || !mWrapper.Save(path.c_str())) {
        Fail(kStrSaveFailed);
        return false;
    }
    RestoreIfLarger(path);
    return true;
}

// The kept input lives as long as the optimizer, so several runs can fall back on it. The error
// code form is used so that a failed removal does not throw out of the destructor.
COptimizer::~COptimizer()
{
    std::error_code ignored;
    if (!mKeptInput.empty())
        fs::remove(mKeptInput, ignored);
}

namespace {

// A name beside path for a file of the run's own; "" when none can be made.
std::string FileBeside(const std::string& path)
{
    // "/a/b.pdf" gives "/a/" and a bare "b.pdf" gives "./". The same folder means the same file
    // system, which hard links and a plain rename need.
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::string made;
    if (!vq::sys::CreateUniqueTempFile(folder, ".vq-optimize-", made, ".pdf"))
        return {};
    std::error_code ignored;
    // Creating the file finds an unused name. It is removed again because a hard link cannot be
    // made onto a name that exists.
    fs::remove(made, ignored);
    return made;
}

// Another name for the bytes at from (a link, else a copy); false when
// neither can be made.
bool SecondName(const std::string& from, const std::string& to)
{
    // A link costs no copying and is tried first. The copy serves file systems without hard links,
    // and what a failed copy left behind is removed.
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (!error)
        return true;
    error.clear();
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (!error)
        return true;
    fs::remove(to, error);
    return false;
}

}  // namespace

// Keeps the input of the first save only, so after a second run the result is still compared with
// the document as it first was. Both fields are set together at the end, and any failure leaves
// them as they were, which RestoreIfLarger takes as nothing to restore.
void COptimizer::KeepInput(const std::string& path)
{
    if (mInputBytes > 0)
        return;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size == 0)
        return;
    const std::string kept = FileBeside(path);
    if (kept.empty() || !SecondName(path, kept))
        return;
    mInputBytes = size;
    mKeptInput = kept;
}

void COptimizer::RestoreIfLarger(const std::string& path)
{
    // After a removal the input may not return however large the output is, since it would bring
    // back what was asked to go.
    if (mKeptInput.empty() || mRemoved)
        return;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // An input of 5000 bytes replaces an output of 5200, while an output of exactly 5000 stays.
    if (error || size <= mInputBytes)
        return;
    // The input's bytes take the output's place in one rename; the copy
    // saved stays what the document reads until it is closed.
    const std::string back = FileBeside(path);
    // The rename uses up the name it moves, so it gets a new one and the kept input remains for a
    // later run.
    if (back.empty() || !SecondName(mKeptInput, back))
        return;
    fs::rename(back, path, error);
    if (error)
        fs::remove(back, error);
}

}  // namespace optimizer
