/*
 * Holds one PDDoc from creation, opening or attachment until it is closed or detached. A null mDoc
 * marks the empty wrapper, the only state in which a document can be taken in; mOwned decides
 * whether the destructor closes it. OpenFile and OpenFileSpec both end in OpenPath, and Save picks
 * between an incremental save and a save to a named path. Paths and pages sit in local holders, so
 * an early return or a raise still releases them.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPDoc.h"

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/BPPage.h"
#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

// Page sizes in 16.16 fixed points: 595 << 16 is 38993920, which reads back as 595.0.
constexpr ASFixed kA4Width = 595 << 16;
constexpr ASFixed kA4Height = 841 << 16;
constexpr ASInt32 kNeedsFullSave = 2;  // document flag: save in full to its own path
constexpr std::size_t kFileNameBytes = 1020;

ASAtom DocKey(const char* name)
{
    return hft::VqASAtomFromString(name);
}

// A path name of the default file system, released when the holder goes.
class PathHolder {
public:
    // If the core raises here the holder was never built and its destructor does not run. The path
    // can also be null, so callers test Get() before use.
    explicit PathHolder(const char* path)
        : mPath(hft::VqASFileSysCreatePathName(VqASFileSys{}, DocKey("Cstring"), path, nullptr))
    {
    }
    ~PathHolder()
    {
        // A destructor must not let an exception out, since that would end the program, so a
        // failed release is swallowed.
        try {
            if (mPath)
                hft::VqASFileSysReleasePath(VqASFileSys{}, mPath);
        } catch (const CVqException&) {
        }
    }
    // A copied holder would release the same path a second time.
    PathHolder(const PathHolder&) = delete;
    PathHolder& operator=(const PathHolder&) = delete;
    VqASPathName Get() const { return mPath; }

private:
    VqASPathName mPath;
};

// The document file's path name and file system, released when the holder goes.
class FilePathHolder {
public:
    // A document without a file leaves both members null, which callers see as a null Path(). The
    // file system is kept because the path has to be released through the one it came from.
    explicit FilePathHolder(PDDoc doc)
    {
        const VqASFile file = hft::VqPDDocGetFile(doc);
        if (!file)
            return;
        mFileSys = hft::VqASFileGetFileSys(file);
        mPath = hft::VqASFileAcquirePathName(file);
    }
    ~FilePathHolder()
    {
        try {
            if (mPath)
                hft::VqASFileSysReleasePath(mFileSys, mPath);
        } catch (const CVqException&) {
        }
    }
    FilePathHolder(const FilePathHolder&) = delete;
    FilePathHolder& operator=(const FilePathHolder&) = delete;
    VqASPathName Path() const { return mPath; }
    VqASFileSys FileSys() const { return mFileSys; }

private:
    VqASFileSys mFileSys = nullptr;
    VqASPathName mPath = nullptr;
};

}  // namespace

CBPDoc::CBPDoc() = default;

CBPDoc::CBPDoc(PDDoc doc) : mDoc(doc) {}

CBPDoc::~CBPDoc()
{
    // A document that is only wrapped stays open for its owner.
    if (mOwned)
        Close();
}

bool CBPDoc::Attach(PDDoc doc, bool owned)
{
    if (mDoc)
        return false;
    mDoc = doc;
    // Attach(nullptr, true) leaves the wrapper empty and not owning, so mOwned is never set here
    // without a document.
    mOwned = doc && owned;
    return doc != nullptr;
}

bool CBPDoc::CreateNew()
{
    if (mDoc)
        return false;
    try {
        mDoc = hft::VqPDDocCreate();
    } catch (const CVqException&) {
        mDoc = nullptr;
    }
    if (!mDoc)
        return false;
    // Set before the page is inserted, so the destructor closes the new document even when the
    // insertion fails and this returns false.
    mOwned = true;
    return InsertBlankPage(-1);
}

bool CBPDoc::OpenPath(VqASPathName path)
{
    if (mDoc)
        return false;
    // Opened with its key, as every source is: an encrypted file opened
    // without it reads as noise, and saving it would write that.
    try {
        std::string display;
        if (char* text = hft::VqASFileSysDisplayStringFromPath(VqASFileSys{}, path)) {
            display = text;
            hft::VqASMemFree(text);
        }
        if (!display.empty()) {
            // The opener is local to this block; Release takes the document out of it before it is
            // destroyed.
            BPSourceDoc opened(display, false);
            mDoc = opened.Release();
        }
    } catch (const CVqException&) {
        mDoc = nullptr;
    }
    // Ownership follows from the outcome, so a failed open leaves the wrapper empty and ready for
    // another attempt.
    mOwned = mDoc != nullptr;
    return mDoc != nullptr;
}

bool CBPDoc::OpenFile(const char* fileName)
{
    if (mDoc || !fileName)
        return false;
    try {
        const PathHolder path(fileName);
        // OpenPath needs the path only during the call, so the holder may release it on return.
        return path.Get() && OpenPath(path.Get());
    } catch (const CVqException&) {
        return false;
    }
}

bool CBPDoc::OpenFileSpec(CBPFileSpec& spec)
{
    if (mDoc)
        return false;
    const VqASPathName path = spec.GetASPathName();
    return path && OpenPath(path);
}

bool CBPDoc::Save(const char* fileName)
{
    if (!mDoc)
        return false;
    try {
        std::string name;
        // Kept apart from the text itself: a flagged document whose display path comes back empty
        // still counts as named and goes on to the path check, not into the incremental branch.
        bool named = fileName != nullptr;
        if (named)
            name = fileName;
        else if (hft::VqPDDocGetFlags(mDoc) & kNeedsFullSave) {
            name = GetDisplayPath();
            named = true;
        }
        if (!named) {
            // A later save with a name starts from these zero flags and gets kPDSaveFull added
            // below, unless SetSaveFlags is called in between.
            mSaveFlags = 0;
            hft::VqPDDocSaveWithFlags(mDoc, mSaveFlags, nullptr, VqASFileSys{}, nullptr, nullptr);
            return true;
        }
        // A name that makes no path must not fall back to the document's own file.
        const PathHolder path(name.c_str());
        if (!path.Get())
            return false;
        // Saving into a named file needs a full save (or a copy): with the
        // flags of incremental saves the core would append to the
        // document's own file instead.
        ASUns16 flags = mSaveFlags;
        if (!(flags & (kPDSaveFull | kPDSaveCopy)))
            flags = static_cast<ASUns16>(flags | kPDSaveFull);
        hft::VqPDDocSaveWithFlags(mDoc, flags, path.Get(), VqASFileSys{}, nullptr, nullptr);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

PDDoc CBPDoc::Detach()
{
    const PDDoc doc = mDoc;
    mDoc = nullptr;
    // Without this the destructor's ownership test would still hold for a wrapper that has given
    // its document away.
    mOwned = false;
    return doc;
}

bool CBPDoc::Close()
{
    if (!mDoc)
        return true;
    try {
        hft::VqPDDocClose(mDoc);
    } catch (const CVqException&) {
        // mOwned is kept along with the handle, so the destructor tries again for an owned
        // document.
        return false;
    }
    mDoc = nullptr;
    mOwned = false;
    return true;
}

ASInt32 CBPDoc::GetPageCount()
{
    if (!mDoc)
        return 0;
    try {
        return hft::VqPDDocGetNumPages(mDoc);
    } catch (const CVqException&) {
        // A failed count looks the same as an empty wrapper: both give 0.
        return 0;
    }
}

bool CBPDoc::InsertBlankPage(ASInt32 afterPage)
{
    if (!mDoc)
        return false;
    try {
        // Left 0, top 841, right 595, bottom 0: y grows upward in PDF page space, so the top
        // carries the height.
        const ASFixedRect a4{0, kA4Height, kA4Width, 0};
        const BPPageHolder page(hft::VqPDDocCreatePage(mDoc, afterPage, a4));
        hft::VqPDPageSetCropBox(page.Get(), a4);
        hft::VqPDPageSetRotate(page.Get(), 0);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

// False only for an empty wrapper; a raise during the deletion still gives true, so check
// GetPageCount when the outcome matters.
bool CBPDoc::DeleteAllPages()
{
    if (!mDoc)
        return false;
    try {
        const ASInt32 count = hft::VqPDDocGetNumPages(mDoc);
        // Pages count from 0 and the range includes its end: three pages are 0 to 2. Without pages
        // the range would be 0 to -1, hence the test.
        if (count > 0)
            hft::VqPDDocDeletePages(mDoc, 0, count - 1, nullptr, nullptr);
    } catch (const CVqException&) {
        // Whatever could be deleted is gone.
    }
    return true;
}

bool CBPDoc::NotifyPageChanged(ASInt32 index)
{
    if (!mDoc)
        return false;
    try {
        const BPPageHolder page(hft::VqPDDocAcquirePage(mDoc, index));
        hft::VqPDPageNotifyContentsDidChange(page.Get());
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CBPDoc::NotifyAllPagesChanged()
{
    if (!mDoc)
        return false;
    const ASInt32 count = GetPageCount();
    for (ASInt32 i = 0; i < count; ++i) {
        // The first page that fails ends the round, and the result stays true. A failed page count
        // gives 0 and so notifies no page.
        if (!NotifyPageChanged(i))
            break;
    }
    return true;
}

std::string CBPDoc::GetDisplayPath()
{
    if (!mDoc)
        return {};
    try {
        const FilePathHolder file(mDoc);
        if (!file.Path())
            return {};
        char* text = hft::VqASFileSysDisplayStringFromPath(file.FileSys(), file.Path());
        if (!text)
            return {};
        // The text is the core's allocation: it is copied first, then given back with the core's
        // own free function.
        std::string display(text);
        hft::VqASMemFree(text);
        return display;
    } catch (const CVqException&) {
        return {};
    }
}

std::string CBPDoc::GetFileName()
{
    if (!mDoc)
        return {};
    try {
        const FilePathHolder file(mDoc);
        if (!file.Path())
            return {};
        char name[kFileNameBytes] = {};
        // Any result other than 0 counts as failure and gives an empty name.
        if (hft::VqASFileSysGetNameFromPath(file.FileSys(), file.Path(), name, static_cast<ASInt32>(sizeof name)) != 0)
            return {};
        name[sizeof name - 1] = 0;
        return name;
    } catch (const CVqException&) {
        return {};
    }
}

// Can change the document: asking for the resources of a page that has none, inherited ones
// included, writes a new dictionary into the page.
bool CBPDoc::GetPageResources(ASInt32 index, CosObj& out)
{
    out = CosObj{};
    if (!mDoc)
        return false;
    try {
        const BPPageHolder page(hft::VqPDDocAcquirePage(mDoc, index));
        const CosObj pageDict = hft::VqPDPageGetCosObj(page.Get());
        const ASAtom resourcesKey = DocKey("Resources");
        CosObj found = BPFindPageResources(pageDict);
        if (hft::VqCosObjGetType(found) == CosNull) {
            const CosObj made = hft::VqCosNewDict(hft::VqPDDocGetCosDoc(mDoc), 0, 4);
            hft::VqCosDictPut(pageDict, resourcesKey, made);
            // Read back from the page, so out is the entry as the page dictionary holds it.
            found = hft::VqCosDictGet(pageDict, resourcesKey);
        }
        out = found;
        return true;
    } catch (const CVqException&) {
        out = CosObj{};
        return false;
    }
}

}  // namespace ZURID_NS
