/*
 * Gives the mark code one handle on a document, whether it was handed in, opened from a path or
 * made new. The methods that open or create refuse while a document is held, own what they get and
 * leave it to the destructor to close. Path names are acquired and released in pairs, with
 * CVqException caught in between, so a raise halfway does not leave a name behind. Page work goes
 * straight to the core document, except bracketing, which is passed to a CMarkWriter that points
 * back at this object.
 */
#include "plugins/marks/CBPDoc.h"

#include <cstdlib>

#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CMarkWriter.h"
#include "plugins/marks/MarkText.h"

namespace marks {

using namespace vq::hft;

namespace {

VqASPathName MakePath(const char* path)
{
    return VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path, nullptr);
}

}  // namespace

// mOwned stays false, so a document already shown in the viewer outlives the wrapper unless Close
// is called.
CBPDoc::CBPDoc(AVDoc doc) : mAVDoc(doc) { mDoc = VqAVDocGetPDDoc(doc); }

CBPDoc::~CBPDoc()
{
    if (mOwned)
        Close();
}

bool CBPDoc::Attach(PDDoc doc, bool owned)
{
    mDoc = doc;
    mOwned = owned;
    return true;
}

bool CBPDoc::CreateNew()
{
    if (mDoc)
        return false;
    try {
        mDoc = VqPDDocCreate();
    } catch (const CVqException&) {
        mDoc = nullptr;
        return false;
    }
    mOwned = true;
    // A document needs a page to be of use here; when none can be added, the new document is
    // closed again instead of being held.
    if (!InsertBlankPage(-1)) {
        Close();
        return false;
    }
    return true;
}

// The caller keeps path and must release it, as OpenFile does.
bool CBPDoc::OpenPath(VqASPathName path)
{
    if (mDoc)
        return false;
    try {
        std::string display;
        // The text is copied before VqASMemFree gives the buffer back. An empty text opens
        // nothing, and the answer is false.
        if (char* text = VqASFileSysDisplayStringFromPath(nullptr, path)) {
            display = text;
            VqASMemFree(text);
        }
        if (!display.empty()) {
            ZURID_NS::BPSourceDoc opened(display, false);
            mDoc = opened.Release();
        }
        mOwned = mDoc != nullptr;
    } catch (const CVqException&) {
        mDoc = nullptr;
    }
    return mDoc != nullptr;
}

bool CBPDoc::OpenSource(const char* path, std::string& refusal)
{
    refusal.clear();
    if (mDoc || !path)
        return false;
    ZURID_NS::BPSourceDoc opened(path);
    // Read before Release hands the document over. A null from Release leaves mOwned false, and
    // refusal is then all the caller has to show.
    refusal = opened.Refusal();
    mDoc = opened.Release();
    mOwned = mDoc != nullptr;
    return mDoc != nullptr;
}

bool CBPDoc::OpenFile(const char* path)
{
    if (mDoc || !path)
        return false;
    VqASPathName name = nullptr;
    try {
        name = MakePath(path);
    } catch (const CVqException&) {
        return false;
    }
    const bool opened = OpenPath(name);
    // A raise while releasing the name must not change the answer: the document may already be
    // open and held.
    try {
        VqASFileSysReleasePath(nullptr, name);
    } catch (const CVqException&) {
    }
    return opened;
}

bool CBPDoc::Save(const char* path)
{
    if (!mDoc || !path)
        return false;
    VqASPathName name = nullptr;
    try {
        name = MakePath(path);
    } catch (const CVqException&) {
        return false;
    }
    bool saved = true;
    try {
        VqPDDocSaveWithFlags(mDoc, saveFlags, name, nullptr, nullptr, nullptr);
    } catch (const CVqException&) {
        saved = false;
    }
    try {
        VqASFileSysReleasePath(nullptr, name);
    } catch (const CVqException&) {
    }
    return saved;
}

bool CBPDoc::Close()
{
    if (!mDoc && !mAVDoc)
        return true;
    // One close call is made, on the viewer document when there is one. The handles are cleared
    // only after it succeeds.
    try {
        if (mAVDoc)
            VqAVDocClose(mAVDoc);
        else
            VqPDDocClose(mDoc);
    } catch (const CVqException&) {
        return false;
    }
    mDoc = nullptr;
    mAVDoc = nullptr;
    return true;
}

bool CBPDoc::OpenInViewer()
{
    if (!mDoc || mAVDoc)
        return false;
    try {
        mAVDoc = VqAVDocOpenFromPDDoc(mDoc, nullptr);
    } catch (const CVqException&) {
        mAVDoc = nullptr;
    }
    return mAVDoc != nullptr;
}

CosDoc CBPDoc::GetCosDoc() const { return VqPDDocGetCosDoc(mDoc); }

ASInt32 CBPDoc::GetPageCount() const { return mDoc ? VqPDDocGetNumPages(mDoc) : 0; }

bool CBPDoc::InsertBlankPage(ASInt32 pageIndex)
{
    if (!mDoc)
        return false;
    try {
        // The order is left, top, right, bottom, in fixed-point units: {0, 841, 595, 0} times
        // ASFixedOne.
        const ASFixedRect box{0, kBlankHeight * ASFixedOne, kBlankWidth * ASFixedOne, 0};
        PDPage page = VqPDDocCreatePage(mDoc, pageIndex, box);
        try {
            VqPDPageSetCropBox(page, box);
            VqPDPageSetRotate(page, 0);
        } catch (const CVqException&) {
            // The page is given back before the raise goes on to the outer catch, which turns it
            // into false.
            VqPDPageRelease(page);
            throw;
        }
        VqPDPageRelease(page);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

// False means only that no document is held; a raise while counting or deleting still gives true.
bool CBPDoc::DeleteAllPages()
{
    if (!mDoc)
        return false;
    ASInt32 count = 0;
    try {
        count = VqPDDocGetNumPages(mDoc);
    } catch (const CVqException&) {
        return true;
    }
    if (count > 0) {
        try {
            // Page numbers start at 0, so a document of five pages loses 0 to 4.
            VqPDDocDeletePages(mDoc, 0, count - 1, nullptr, nullptr);
        } catch (const CVqException&) {
        }
    }
    return true;
}

bool CBPDoc::BracketAllPageContents(bool recordUndo)
{
    if (!mDoc)
        return false;
    CMarkWriter writer;
    writer.SetDocument(this);
    writer.SetRecordUndo(recordUndo);
    ASInt32 count = 0;
    try {
        count = VqPDDocGetNumPages(mDoc);
    } catch (const CVqException&) {
        return true;
    }
    for (ASInt32 i = 0; i < count; ++i)
        writer.BracketPageContents(i);
    return true;
}

std::string CBPDoc::GetDisplayPath() const
{
    if (!mDoc)
        return {};
    // Declared outside the try so that after a raise the name can still be released, through the
    // file system it came from.
    VqASPathName path = nullptr;
    VqASFileSys fileSys = nullptr;
    std::string text;
    try {
        VqASFile file = VqPDDocGetFile(mDoc);
        path = VqASFileAcquirePathName(file);
        fileSys = VqASFileGetFileSys(file);
        if (char* shown = VqASFileSysDisplayStringFromPath(fileSys, path)) {
            text = shown;
            VqASMemFree(shown);
        }
    } catch (const CVqException&) {
        text.clear();
    }
    if (path) {
        try {
            VqASFileSysReleasePath(fileSys, path);
        } catch (const CVqException&) {
        }
    }
    return text;
}

std::string CBPDoc::GetInfoText(const char* key) const
{
    if (!mDoc || !key || !*key)
        return {};
    try {
        const CosObj info = VqCosDocGetInfoDict(VqPDDocGetCosDoc(mDoc));
        if (VqCosObjGetType(info) != CosDict)
            return {};
        const CosObj value = VqCosDictGet(info, VqASAtomFromString(key));
        if (VqCosObjGetType(value) != CosString)
            return {};
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(value, &length);
        // The length is passed on because a UTF-16 text string contains zero bytes, which would
        // end a C string early.
        return bytes && length > 0 ? TextStringToUtf8(std::string_view(bytes, length)) : std::string();
    } catch (const CVqException&) {
        return {};
    }
}

bool CBPDoc::DrawPage(ASInt32 pageIndex, cairo_t* dc, const AVDevRect& rect) const
{
    try {
        VqAVPageDrawToDC(mDoc, pageIndex, dc, rect, 0, 0);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

ASInt32 CBPDoc::CheckSecurity() const
{
    if (!mDoc)
        return -1;
    try {
        // The data is not used; whether the call raises decides the answer.
        VqPDDocGetSecurityData(mDoc);
        return 0;
    } catch (const CVqException&) {
        return -1;
    }
}

}  // namespace marks
