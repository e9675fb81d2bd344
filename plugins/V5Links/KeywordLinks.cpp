/*
 * Drives the search in KeywordSearch for the commands of one window and remembers where the last
 * occurrence was found: document, page and word index. Find Next moves that place on and fills the
 * global keyword hit; Create links the hit, and Create All restarts at the first page and
 * alternates between finding and linking. The settings travel through the cab, so the caller must
 * fill it before a command. One flag keeps commands from running inside one another, and the close
 * notification drops a place whose document goes away.
 */
#include "plugins/V5Links/KeywordLinks.h"

#include <cstdio>

#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/KeywordSearch.h"
#include "plugins/V5Links/LinkStyleAction.h"
#include "plugins/V5Links/LinksPlugIn.h"
#include "plugins/V5Links/LinksStrings.h"

namespace v5links {

namespace {

using namespace vq::hft;

PDDoc ActivePDDoc(AVDoc* av = nullptr)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        if (av)
            *av = doc;
        return doc ? VqAVDocGetPDDoc(doc) : nullptr;
    } catch (const CVqException&) {
        return nullptr;
    }
}

void FlushView(AVDoc av)
{
    try {
        if (const AVPageView view = av ? VqAVDocGetPageView(av) : nullptr)
            VqAVPageViewFlushInvalidRects(view);
    } catch (const CVqException&) {
    }
}

// Marks a run; a command that comes while one runs (events are handled
// between pages) is ignored.
struct RunMark {
    explicit RunMark(bool& flag) : mFlag(flag) { mFlag = true; }
    ~RunMark() { mFlag = false; }
    bool& mFlag;
};

// Registering and unregistering both take the pointer from here, so the two calls match.
VqAVNotificationProc CloseProc()
{
    return reinterpret_cast<VqAVNotificationProc>(&KeywordLinksController::DocWillClose);
}

}  // namespace

KeywordLinksController::KeywordLinksController(ASCab cab) : mCab(cab)
{
    if (!mCab) {
        mCab = VqASCabNew();
        mOwnsCab = true;
    }
    ClearKeywordHit();
    try {
        mRegistered = VqAVAppRegisterNotification(39, PlugInIdentity(), CloseProc(), this) != 0;
    } catch (const CVqException&) {
    }
}

KeywordLinksController::~KeywordLinksController()
{
    // The notification goes first, since it holds this object as its data; a cab handed in by the
    // caller is left alone.
    try {
        if (mRegistered)
            VqAVAppUnregisterNotification(39, PlugInIdentity(), CloseProc(), this);
        if (mOwnsCab)
            VqASCabDestroy(mCab);
    } catch (const CVqException&) {
    }
}

void KeywordLinksController::DocWillClose(PDDoc doc, void* data)
{
    auto* self = static_cast<KeywordLinksController*>(data);
    if (CurrentKeywordHit().doc == doc)
        ClearKeywordHit();
    // Without this a later document with the same handle would be searched from the old place.
    if (self && self->mSearchDoc == doc) {
        self->mSearchDoc = nullptr;
        self->mSearchPage = 0;
        self->mHitWordIndex = -1;
    }
}

bool KeywordLinksController::FindNext()
{
    if (mRunning)
        return false;
    const PDDoc doc = ActivePDDoc();
    if (!doc)
        return false;
    RunMark running(mRunning);
    // The search position belongs to the document it was found in.
    if (doc != mSearchDoc) {
        mSearchDoc = doc;
        mSearchPage = 0;
        mHitWordIndex = -1;
    }
    // A hit on page 3 at word 17 makes the next call start at word 18 of that page. Without a find
    // string no search runs and the alert is shown.
    const bool found = VqASCabGetString(mCab, kKeyFind) &&
                       KeywordFindNext(doc, mSearchPage, -1, mHitWordIndex, true, true, mCab, true);
    if (!found) {
        mHitWordIndex = -1;
        try {
            VqAVAlertNote(LinksString(kStrKeywordNotFound));
        } catch (const CVqException&) {
        }
    }
    return found;
}

bool KeywordLinksController::CanCreate() const { return CurrentKeywordHit().count > 0; }

bool KeywordLinksController::Create()
{
    if (mRunning || !CanCreate())
        return false;
    AVDoc av = nullptr;
    const PDDoc doc = ActivePDDoc(&av);
    const KeywordHit hit = CurrentKeywordHit();
    if (!doc || hit.doc != doc) {
        // Found in a document no longer active: its place means nothing here.
        ClearKeywordHit();
        return false;
    }
    RunMark running(mRunning);
    CreateKeywordLink(doc, hit.page, mHitWordIndex, mCab);
    FlushView(av);
    return true;
}

void KeywordLinksController::CreateAll()
{
    const char* find = VqASCabGetString(mCab, kKeyFind);
    if (mRunning || !find || !*find)
        return;
    AVDoc av = nullptr;
    const PDDoc doc = ActivePDDoc(&av);
    if (!doc)
        return;
    RunMark running(mRunning);
    mSearchDoc = doc;
    mHitWordIndex = -1;
    mSearchPage = 0;
    ASInt32 pages = 0;
    try {
        pages = VqPDDocGetNumPages(doc);
    } catch (const CVqException&) {
        return;
    }
    CBPProgress progress;
    progress.Begin(pages);
    progress.SetText(LinksString(kStrInitializing));
    // Each turn goes on after the word found last, without highlight or wrap, so the loop ends
    // when no page up to the last has a further match.
    while (KeywordFindNext(doc, mSearchPage, -1, mHitWordIndex, false, false, mCab, true)) {
        char text[128];
        std::snprintf(text, sizeof text, LinksString(kStrGeneratingLinksPage), mSearchPage + 1);
        progress.SetText(text);
        progress.SetValue(mSearchPage);
        // A stop here leaves the occurrence just found without a link.
        if (progress.IsStopped())
            break;
        CreateKeywordLink(doc, mSearchPage, mHitWordIndex, mCab);
    }
    progress.End();
    FlushView(av);
}

void KeywordLinksController::FindTextChanged()
{
    // The old hit belongs to the old text. The page is kept, so the new text is looked for from
    // the first word of the current search page.
    ClearKeywordHit();
    mHitWordIndex = -1;
}

void KeywordLinksController::Close() { StopKeywordSearch(); }

}  // namespace v5links
