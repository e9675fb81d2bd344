/*
 * Backs a dialog that edits an action pointing into another PDF. The constructor reads the
 * action's dictionary and opens the document it names; the handle, page count and current page
 * kept from that serve the later calls. Stepping and typing change only the model's page, and
 * Apply writes the dictionary. A successful Apply closes the target, so another one needs
 * ChooseFile first. Pages are zero-based in the model and one-based in the text shown and typed.
 */
#include "host/dialogs/CVqGoToRemoteModel.h"

#include <cstdio>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVCorePath.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/dialogs/VqAVActionHandlers.h"
#include "host/app/VqAVAtom.h"

using namespace vq::hft;

namespace {

using vq::host::Atom;


void Alert(const std::string& text)
{
    VqAVGuardedCall([&] { VqAVAlertNote(text.c_str()); });
}

// Gives an empty string when the code has no text or the lookup raises, which lets the caller fall
// back on its own message.
std::string ErrorText(const CVqException& e)
{
    char buffer[254] = {};
    try {
        if (VqASGetErrorString(e.Code(), buffer, sizeof buffer))
            return buffer;
    } catch (...) {
    }
    return {};
}

}  // namespace

CVqGoToRemoteModel::CVqGoToRemoteModel(CosObj action) : mAction(action), mFitType(Atom("XYZ"))
{
    // If the first lookup raises, both stay false and the model starts without a file. If only the
    // second raises, the path is still resolved but no target is opened.
    bool hasFile = false, hasDest = false;
    try {
        hasFile = VqCosDictKnown(action, Atom("F")) != 0;
        hasDest = VqCosDictKnown(action, Atom("D")) != 0;
    } catch (...) {
    }
    if (hasFile) {
        try {
            mPath = ResolveActionFile(action, true).value_or("");
        } catch (const CVqException& e) {
            const std::string text = ErrorText(e);
            Alert(text.empty() ? "Error AVActionHandlerLaunch_Perform" : text);
        } catch (...) {
        }
    }
    // An action with a file but no "D" keeps its path without a target, so Apply answers NoFile
    // until ChooseFile opens one.
    if (!mPath.empty() && hasDest) {
        try {
            CVqAVCorePath name(mPath);
            mTarget = VqPDDocOpen(name.Get(), nullptr, nullptr, 1);
        } catch (...) {
            mTarget = nullptr;
        }
        if (!mTarget) {
            Alert(kRemoteFileMissing);
            mPath.clear();
        } else {
            try {
                mPageCount = VqPDDocGetNumPages(mTarget);
                const PDViewDest dest = VqPDViewDestResolve(VqCosDictGet(action, Atom("D")), mTarget);
                VqPDViewDestGetAttr(dest, &mPage, &mFitType, &mRect, &mZoom);
                // A destination beyond the target's end falls back to the first page: with 5
                // pages, valid values are 0 to 4, and 5 becomes 0.
                if (mPage < 0 || mPage >= mPageCount)
                    mPage = 0;
            } catch (...) {
            }
        }
    }
    try {
        if (VqCosDictKnown(action, Atom("NewWindow"))) {
            // Set before the value is read, so a key whose value cannot be read counts as present
            // and false, and InitialOpenIn answers kSameWindow.
            mHasNewWindow = true;
            mNewWindow = VqCosBooleanValue(VqCosDictGet(action, Atom("NewWindow"))) != 0;
        }
    } catch (...) {
    }
}

CVqGoToRemoteModel::~CVqGoToRemoteModel() { CloseTarget(); }

// The handle is dropped even when closing raises, and a second call finds it null and closes
// nothing. mPath is left alone: callers that give up the file clear it themselves.
void CVqGoToRemoteModel::CloseTarget()
{
    if (mTarget) {
        try {
            VqPDDocClose(mTarget);
        } catch (...) {
        }
    }
    mTarget = nullptr;
    mPageCount = 0;
    mPage = 0;
}

ASInt32 CVqGoToRemoteModel::InitialZoomIndex() const
{
    const ASInt32 index = ZoomListIndex(mFitType, mZoom == static_cast<ASFixed>(0x80000000u) ? 0 : mZoom);
    return index < 0 ? 0 : index;
}

CVqGoToRemoteModel::OpenIn CVqGoToRemoteModel::InitialOpenIn() const
{
    if (!mHasNewWindow)
        return kDefault;
    return mNewWindow ? kNewWindow : kSameWindow;
}

bool CVqGoToRemoteModel::ChooseFile(const std::string& path)
{
    // The former target goes before the new one is tried, so a failed choice leaves neither file
    // selected.
    CloseTarget();
    mPath = path;
    try {
        CVqAVCorePath name(path);
        mTarget = VqPDDocOpenEx(name.Get(), nullptr, &CVqAVDoc::PasswordProc, CVqAVApp::Current(), 1);
        if (mTarget)
            mPageCount = VqPDDocGetNumPages(mTarget);
    } catch (...) {
        // Also reached when the document opened but its pages could not be counted. Closing nulls
        // mTarget, so the check below handles both failures alike.
        CloseTarget();
    }
    if (!mTarget) {
        mPath.clear();
        return false;
    }
    mPage = 0;
    return true;
}

void CVqGoToRemoteModel::StepTo(Step step)
{
    if (!mTarget)
        return;
    switch (step) {
    case Step::First:
        mPage = 0;
        break;
    case Step::Previous:
        if (mPage >= 1)
            --mPage;
        break;
    case Step::Next:
        if (mPage < mPageCount - 1)
            ++mPage;
        break;
    case Step::Last:
        // A target with no pages stays at 0 instead of going to -1.
        mPage = mPageCount > 0 ? mPageCount - 1 : 0;
        break;
    }
}

std::string CVqGoToRemoteModel::PageBoxText() const
{
    if (!mTarget)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", mPage + 1, mPageCount);
    return text;
}

// Reads the leading digits before the first slash, or of the whole text when there is none.
// "12/30" gives 12 and "7a" gives 7; "" and " 5" give 0, which callers reject as below 1.
ASInt32 CVqGoToRemoteModel::NumberBeforeSlash(const std::string& text)
{
    long number = 0;
    for (char c : text.substr(0, text.find('/'))) {
        if (c < '0' || c > '9' || number > 1000000000L)
            break;
        number = number * 10 + (c - '0');
    }
    return static_cast<ASInt32>(number);
}

bool CVqGoToRemoteModel::PageTyped(const std::string& text)
{
    const ASInt32 number = NumberBeforeSlash(text);
    if (!mTarget || number < 1 || number > mPageCount)
        return false;
    mPage = number - 1;
    return true;
}

CVqGoToRemoteModel::Result CVqGoToRemoteModel::Apply(const std::string& pageText, ASInt32 zoomIndex, OpenIn openIn)
{
    // The file and page checks come before any write, so a refusal leaves the action as it was and
    // an open target open for another try.
    if (mPath.empty() || !mTarget)
        return Result::NoFile;
    const ASInt32 number = NumberBeforeSlash(pageText);
    if (number < 1 || number > mPageCount)
        return Result::InvalidPage;
    const ASInt32 page = number - 1;
    ASFixedRect crop{};
    // The page is held just long enough to copy its crop box for the destination. It is released
    // on the error path too, before the exception goes on to the caller.
    PDPage target = VqPDDocAcquirePage(mTarget, page);
    try {
        VqPDPageGetCropBox(target, &crop);
    } catch (...) {
        VqPDPageRelease(target);
        throw;
    }
    VqPDPageRelease(target);

    // Every object goes into the action's own document.
    const CosDoc cos = VqCosObjGetDoc(mAction);
    {
        CVqAVCorePath name(mPath);
        const PDFileSpec spec = VqPDFileSpecNewFromPath(VqPDDocFromCosDoc(cos), nullptr, name.Get(), nullptr);
        VqCosDictPut(mAction, Atom("F"), VqPDFileSpecGetCosObj(spec));
    }
    if (openIn != kDefault)
        VqCosDictPut(mAction, Atom("NewWindow"), VqCosNewBoolean(cos, 0, openIn == kNewWindow));
    ASAtom fit = 0;
    ASFixed zoom = 0;
    ZoomListEntry(zoomIndex, fit, zoom);
    // The destination gets the page as a zero-based number, since the target's page objects belong
    // to another document: a typed 3 is passed as 2.
    VqCosDictPut(mAction, Atom("D"), BuildRemoteDest(cos, page, fit, crop, zoom));
    // The action is written with no undo step.
    CVqAVUndoManager::NoteChangedOutside(cos);
    CloseTarget();
    return Result::Written;
}
