/*
 * Translates a link's entries into control indices and back, and keeps each presenter in step with
 * its link. ApplyChange opens an undo step, lets Write store the entries of one kind, finishes and
 * adds the step, then reads the link back and repaints it. Changes made elsewhere arrive from the
 * core's notice or from ReloadShowing and end in LinkChanged, which reloads when the link is the
 * bound one. All presenters share the Live set, which tells whether a pointer still belongs to a
 * living presenter, and gBusy, which mutes the core's notices during a write.
 */
#include "plugins/V5Links/LinkAppearanceTab.h"

#include <algorithm>
#include <set>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/LinkAppearance.h"
#include "plugins/V5Links/LinksPlugIn.h"
#include "plugins/V5Links/LinksStrings.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5links {

namespace {

using namespace vq::hft;

// One flag for all presenters: while one writes, the core's notices are dropped for the others
// too.
bool gBusy = false;

using plugshell::Atom;

std::set<LinkAppearancePresenter*>& Live()
{
    static std::set<LinkAppearancePresenter*> live;
    return live;
}

void ReloadShowing(CosObj link)
{
    // Walks a copy, because a reload callback may create or destroy presenters and change the set.
    // The count test then skips those that have gone since the copy was made.
    const auto live = Live();
    for (LinkAppearancePresenter* p : live)
        if (Live().count(p))
            p->LinkChanged(link);
}

void OnLinkAnnotDidChange(PDAnnot annot, ASAtom, ASErrorCode, void* clientData)
{
    auto* tab = static_cast<LinkAppearancePresenter*>(clientData);
    // The pointer is only looked up in the set before it is used, so a late notice for a destroyed
    // presenter does nothing. Without the busy test, a notice raised by Write would reload the
    // fields in the middle of that write.
    if (gBusy || !tab || !Live().count(tab))
        return;
    tab->LinkChanged(annot);
}

VqAVNotificationProc DidChangeProc() { return reinterpret_cast<VqAVNotificationProc>(&OnLinkAnnotDidChange); }

// Clears the flag on each way out of the scope, exceptions included. It is no counter: an inner
// one would clear the flag while the outer still needs it.
struct BusyFlag {
    BusyFlag() { gBusy = true; }
    ~BusyFlag() { gBusy = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;
};

// The position is the index of the highlight list, so the order must match the texts the window
// adds.
constexpr const char* kHighlightNames[] = {"N", "I", "O", "P"};

}  // namespace

bool AppearanceTabBusy() { return gBusy; }

std::uint8_t ColorByte(ASFixed component)
{
    // Clamped before the cast, since a double outside the byte's range has no defined conversion.
    // A component of 1.5 gives 255, a negative one 0.
    const double v = std::clamp(component / 65536.0, 0.0, 1.0) * 255.0;
    return static_cast<std::uint8_t>(v);
}

ASFixed LinkColorComponent(std::uint8_t byte) { return FixedOf(byte / 255.0); }

LinkAppearancePresenter::LinkAppearancePresenter()
{
    // Entered before registering, so a notice that comes at once already finds this presenter in
    // the set.
    Live().insert(this);
    // Setting this again for each presenter does no harm: it is the same plain function, and it
    // reaches them all through Live.
    SetLinkLookChangedProc(&ReloadShowing);
    try {
        VqAVAppRegisterNotification(27, PlugInIdentity(), DidChangeProc(), this);
    } catch (const CVqException&) {
    }
}

LinkAppearancePresenter::~LinkAppearancePresenter()
{
    // Taken out first, so a notice during the unregistering is ignored. The four arguments below
    // must match those of the registration, this included.
    Live().erase(this);
    try {
        VqAVAppUnregisterNotification(27, PlugInIdentity(), DidChangeProc(), this);
    } catch (const CVqException&) {
    }
}

void LinkAppearancePresenter::LinkChanged(CosObj link)
{
    try {
        // Before the first load mAnnot is an empty object, so mBound is tested ahead of the
        // comparison.
        if (!mBound || !VqCosObjEqual(link, mAnnot))
            return;
        LoadFromAnnot(link);
    } catch (const CVqException&) {
        return;
    }
    EnableControls(false);
    if (mReload)
        mReload();
}

void LinkAppearancePresenter::LoadFromAnnot(CosObj annot)
{
    mAnnot = annot;
    // Bound before anything is read: if the core fails below, the link stays bound, fields already
    // read are new and the rest keep their former values.
    mBound = true;
    try {
        PDLinkAnnotBorder border{};
        VqPDLinkAnnotGetBorder(annot, &border);
        // Width 0 is invisible with no thickness, 2 is visible and "Medium" (1), and 5 is visible
        // with thickness -1, which the list shows as blank.
        mFields.linkType = border.width != 0 ? 0 : 1;
        mFields.thickness = border.width >= 1 && border.width <= 3 ? border.width - 1 : -1;

        PDColorValue colour{};
        VqPDAnnotGetColor(annot, &colour);
        mFields.color = LinkColor{ColorByte(colour.value[0]), ColorByte(colour.value[1]), ColorByte(colour.value[2])};

        // No H is what a click does without one: invert.
        const CosObj h = VqCosDictGet(annot, Atom("H"));
        if (VqCosObjGetType(h) != CosName) {
            mFields.highlight = 1;
        } else {
            const ASAtom name = VqCosNameValue(h);
            for (int i = 0; i < 4; ++i)
                if (name == Atom(kHighlightNames[i]))
                    mFields.highlight = i;
        }

        // Without BS S the dashes of Border tell the style.
        const CosObj bs = VqCosDictGet(annot, Atom("BS"));
        // A name in S wins over the dashes: a link with a dash array and S "S" shows "Solid".
        const CosObj s = VqCosObjGetType(bs) == CosDict ? VqCosDictGet(bs, Atom("S")) : CosObj{};
        if (VqCosObjGetType(s) != CosName) {
            mFields.lineStyle = border.dashArrayLen > 0 ? 1 : 0;
            mUnderline = false;
        } else if (const ASAtom name = VqCosNameValue(s); name == Atom("S")) {
            mFields.lineStyle = 0;
            mUnderline = false;
        } else if (name == Atom("D")) {
            mFields.lineStyle = 1;
            mUnderline = false;
        } else if (name == Atom("U")) {
            mFields.lineStyle = 2;
            mUnderline = true;
        } else {
            mUnderline = false;
        }
    } catch (const CVqException&) {
    }
    EnableControls(false);
}

LinkAppearanceEnabled LinkAppearancePresenter::Enabled() const
{
    LinkAppearanceEnabled e;
    e.linkType = !mDisableAll;
    e.style = !mDisableAll && mFields.linkType == 0;
    return e;
}

bool LinkAppearancePresenter::ApplyChange(LinkAppearanceChangeKind kind)
{
    if (!mBound)
        return false;
    bool written = false;
    {
        BusyFlag busy;
        ModifyLinkStep* step = nullptr;
        try {
            // Without undo the change is written straight into the link. A failure in Write still
            // lands in the catch below and returns false.
            if (!mRecordsUndo) {
                Write(kind);
                return FinishApply(true);
            }
            VqAVDocBeginUndoGroup(LinksString(kStrUndoModifyLink));
            step = BeginModifyLinkStep(mAnnot, kind);
            Write(kind);
            FinishModifyLinkStep(step);
            // The step is handed over here. Clearing the variable before the call keeps the catch
            // from freeing the step as well if adding it throws.
            ModifyLinkStep* added = step;
            step = nullptr;
            written = AddModifyLinkStep(added);
        } catch (const CVqException&) {
            if (step)
                FreeModifyLinkStep(step);
        }
    }
    return FinishApply(written);
}

// The controls show what the link now holds.
bool LinkAppearancePresenter::FinishApply(bool written)
{
    LoadFromAnnot(mAnnot);
    InvalidateAnnot();
    return written;
}

// Only the entries of the kind are written: the other controls may show
// what the link does not hold (a width above 3, a link without H).
void LinkAppearancePresenter::Write(LinkAppearanceChangeKind kind)
{
    const CosDoc doc = VqCosObjGetDoc(mAnnot);
    switch (kind) {
    case kLinkChangeHighlight:
        // A blank list gives -1, which must not index the names; H then stays as it is.
        if (mFields.highlight >= 0 && mFields.highlight < 4)
            VqCosDictPut(mAnnot, Atom("H"), VqCosNewName(doc, 0, Atom(kHighlightNames[mFields.highlight])));
        return;
    case kLinkChangeBorder:
    case kLinkChangeLineStyle: {
        PDLinkAnnotBorder border{};
        VqPDLinkAnnotGetBorder(mAnnot, &border);
        // Read before the border is set, so that a new thickness on an underlined link can put U
        // back afterwards.
        bool underline = IsUnderlined(mAnnot);
        if (kind == kLinkChangeBorder) {
            // A visible rectangle without a thickness chosen is thin.
            border.width = mFields.linkType == 1 ? 0 : mFields.thickness >= 0 ? mFields.thickness + 1 : 1;
        } else if (mFields.lineStyle == 1) {
            // Dashes the link already has are kept; only a link without any gets the single dash
            // of 3.
            if (border.dashArrayLen == 0) {
                border.dashArrayLen = 1;
                border.dashArray[0] = 3 * ASFixedOne;
            }
            underline = false;
        } else {
            border.dashArrayLen = 0;
            underline = mFields.lineStyle == 2;
        }
        VqPDLinkAnnotSetBorder(mAnnot, &border);
        if (underline) {
            // A link may have no BS yet. The new dictionary is fetched back from the link, so S
            // goes into the entry the link holds.
            CosObj bs = VqCosDictGet(mAnnot, Atom("BS"));
            if (VqCosObjGetType(bs) != CosDict) {
                VqCosDictPut(mAnnot, Atom("BS"), VqCosNewDict(doc, 0, 1));
                bs = VqCosDictGet(mAnnot, Atom("BS"));
            }
            VqCosDictPut(bs, Atom("S"), VqCosNewName(doc, 0, Atom("U")));
        }
        return;
    }
    case kLinkChangeColor: {
        PDColorValue colour{};
        colour.space = 1;  // RGB
        // 255 becomes 65536, which is 1.0, and 128 becomes 32897.
        colour.value[0] = LinkColorComponent(mFields.color.red);
        colour.value[1] = LinkColorComponent(mFields.color.green);
        colour.value[2] = LinkColorComponent(mFields.color.blue);
        VqPDAnnotSetColor(mAnnot, &colour);
        return;
    }
    }
}

void LinkAppearancePresenter::InvalidateAnnot()
{
    // Repainting is a courtesy to the active document's view: with no document or view nothing
    // happens, and a failure here does not change what ApplyChange returns.
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
        if (!view)
            return;
        AVDevRect r{};
        VqAVPageViewGetAnnotRect(view, mAnnot, &r);
        VqAVPageViewInvalidateRect(view, &r);
        // Paints the invalid area now, so the new look appears while the properties window is
        // still open.
        VqAVPageViewFlushInvalidRects(view);
    } catch (const CVqException&) {
    }
}

}  // namespace v5links
