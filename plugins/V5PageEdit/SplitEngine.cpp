/*
 * Cuts a document into part files by a plan made before anything is written. Init reads the
 * options and settles the base path; Run then has Prepare assign pages and names, opens a working
 * copy when navigation is to be updated, and lets the derived engine write its parts through
 * WritePart. Each part first goes to a temporary file in its target folder, and CommitParts moves
 * them to their final names once all have been written. Cleanup closes the copy and deletes
 * leftover temporary files on success and failure alike. Parts are counted from 1 and pages from 0
 * throughout.
 */
#include "plugins/V5PageEdit/SplitEngine.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqPageCopyRights.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"
#include "plugins/V5PageEdit/Fragment.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"
#include "plugins/V5PageEdit/PageEditStrings.h"
#include "plugins/V5PageEdit/PageProgress.h"

namespace pageedit {

using namespace vq::hft;

namespace {

std::string CabText(ASCab cab, const char* key)
{
    // A missing text option becomes an empty string, since building a std::string from null is not
    // allowed.
    const char* text = VqASCabGetString(cab, key);
    return text ? text : "";
}

bool EndsWithSeparator(const std::string& text)
{
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// The name part of a path: what follows its last '/' or '\\'.
std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Digits of a positive number.
int Digits(long value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The catalog's outline root, without making one.
CosObj OutlineRootOf(PDDoc doc)
{
    const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
    // A catalog that is no dictionary gives a null object, on which CopyOpenStates returns at
    // once.
    return VqCosObjGetType(root) == CosDict ? VqCosDictGet(root, VqASAtomFromString("Outlines")) : VqCosNewNull();
}

// The working copy's items open as the source's, pair by pair. walked holds
// every source item met: items that share children, or lead back to an
// ancestor, are walked once.
void CopyOpenStates(CosObj source, CosObj working, int depth, std::set<ASUns32>& walked)
{
    // The depth limit bounds the recursion for outlines nested without end through objects the
    // walked set does not record.
    if (VqCosObjGetType(source) != CosDict || VqCosObjGetType(working) != CosDict || depth >= 256)
        return;
    if (!VqPDBookmarkHasChildren(source) || !VqPDBookmarkHasChildren(working))
        return;
    // Depth 0 is the outline root, which is no item and has no open state of its own.
    if (depth > 0)
        VqPDBookmarkSetOpen(working, VqPDBookmarkIsOpen(source));
    CosObj w = VqPDBookmarkGetFirstChild(working);
    for (CosObj s = VqPDBookmarkGetFirstChild(source);
         VqCosObjGetType(s) == CosDict && VqCosObjGetType(w) == CosDict; s = VqPDBookmarkGetNext(s)) {
        // Only indirect objects have an id to remember. Meeting one again ends this row of
        // siblings, so a "next" link that leads back cannot loop for ever.
        if (VqCosObjIsIndirect(s) && !walked.insert(VqCosObjGetID(s)).second)
            break;
        CopyOpenStates(s, w, depth + 1, walked);
        w = VqPDBookmarkGetNext(w);
    }
}

void TooLong(const std::string& path)
{
    const std::string text = "The path of a split file is longer than the system allows:\n" + path;
    ShowMessageBox(text.c_str());
}

}  // namespace

// Declared here because SplitAllowed and SourceFilePath call it ahead of its definition.
bool DocumentFilePath(PDDoc doc, std::string& path);

// Some fallbacks differ from those of InitSplitDialog: the upper level is 5 here and 1 there, the
// name option 0 and 2, the first number 0 and 1. A request that went through the dialog holds all
// three, so these values count only for one filled in another way.
SplitOptions ReadSplitOptions(ASCab cab)
{
    SplitOptions o;
    o.method = VqASCabGetInt(cab, kOLMPSMSplitOperation, 0);
    o.pageMarkFullPath = VqASCabGetBool(cab, kOLMPSMPageMarkContainsFullPath, 0) != 0;
    o.pageRange = CabText(cab, kOLMPSMPageRange);
    o.lowerLevel = VqASCabGetInt(cab, kOLMPSMBookmarkLowerLevel, 1);
    o.upperLevel = VqASCabGetInt(cab, kOLMPSMBookmarkUpperLevel, 5);
    o.pagesPerFile = VqASCabGetInt(cab, kOLMPSMPagesPerFile, 1);
    o.fastWebView = VqASCabGetBool(cab, kOLMPSMFastWebView, 1) != 0;
    o.updateNavigation = VqASCabGetBool(cab, kOLMPSMUpdateNavigationalElements, 1) != 0;
    o.updateTitle = VqASCabGetBool(cab, kOLMPSMUpdateTitle, 0) != 0;
    o.showProgress = VqASCabGetBool(cab, kOLMPSMShowProgressReport, 0) != 0;
    o.pageByPage = VqASCabGetBool(cab, kOLMPSMPageByPageCopy, 0) != 0;
    o.bookmarkState = VqASCabGetInt(cab, kOLMPSMBookmarkState, 0);
    o.sameAsSource = VqASCabGetBool(cab, kOLMPSMSameAsSource, 0) != 0;
    o.targetFolder = CabText(cab, kOLMPSMTargetFolderName);
    o.baseFileName = CabText(cab, kOLMPSMBaseFileName);
    o.useFileName = VqASCabGetBool(cab, kOLMPUseFileNameAsBase, 0) != 0;
    o.nameOption = VqASCabGetInt(cab, kOLMPSMOutputFilenameOptions, 0);
    o.firstNumber = VqASCabGetInt(cab, kOLMPSMFirstFileNumber, 0);
    return o;
}

bool SplitAllowed(PDDoc doc)
{
    // Starts with all rights set, but a query that raises an error leaves none, so a document
    // whose rights cannot be read is refused.
    ASUns32 permissions = 0xFFFFFFFFu;
    try {
        permissions = static_cast<ASUns32>(VqPDDocGetPermissions(doc));
    } catch (const CVqException&) {
        permissions = 0;
    }
    // The path only serves to name the document in the messages; failing to get it does not refuse
    // the split.
    std::string path;
    try {
        DocumentFilePath(doc, path);
    } catch (...) {
        path.clear();
    }
    const std::string name = ZURID_NS::BPFileNameOf(path);
    std::string refusal;
    // The right to assemble is checked first. Only when it is given does BPSourceRefusal decide,
    // and its empty answer means the split may go on.
    if (!AllowsAssembling(permissions))
        refusal = "The file \"" + name + "\" cannot be split: its security " +
                  vq::rights::PageCopyReason(vq::rights::PageCopy::kNoAssembling) + ".";
    else
        refusal = ZURID_NS::BPSourceRefusal(doc, name);
    if (refusal.empty())
        return true;
    ShowMessageBox((refusal + " No file was written.").c_str());
    return false;
}

// The form of DocumentFilePath that does not let errors out: a raised one becomes false with an
// empty path.
bool SourceFilePath(PDDoc doc, std::string& path)
{
    path.clear();
    try {
        return DocumentFilePath(doc, path);
    } catch (...) {
        path.clear();
        return false;
    }
}

// The acquired path name is released both when the conversion raises and when it succeeds, and the
// display text is copied before it is freed. An empty text counts as no file.
bool DocumentFilePath(PDDoc doc, std::string& path)
{
    const VqASFile file = VqPDDocGetFile(doc);
    if (!file)
        return false;
    const VqASPathName name = VqASFileAcquirePathName(file);
    if (!name)
        return false;
    char* text = nullptr;
    try {
        text = VqASFileSysDisplayStringFromPath(nullptr, name);
    } catch (...) {
        VqASFileSysReleasePath(nullptr, name);
        return false;
    }
    VqASFileSysReleasePath(nullptr, name);
    if (!text)
        return false;
    path = text;
    VqASMemFree(text);
    return !path.empty();
}

SplitEngine::SplitEngine() = default;

// Covers an engine that was initialised but never run. After Run there is nothing left to undo and
// Cleanup does no harm; its errors must not leave a destructor.
SplitEngine::~SplitEngine()
{
    try {
        Cleanup();
    } catch (...) {
    }
}

// mInitialised turns true only at the very end, so after any refusal here Prepare will not go on
// with half-set paths.
bool SplitEngine::Init(ASCab options, PDDoc doc)
{
    mInitialised = false;
    if (!doc)
        return false;
    mSource = doc;
    mWorking = doc;
    mPageCount = VqPDDocGetNumPages(doc);
    mCab = options;
    mOptions = ReadSplitOptions(options);

    std::string sourcePath;
    const bool hasFile = SourceFilePath(doc, sourcePath);
    // Only these two options need the source path; with a typed name and a target folder an
    // unsaved document gets past this check.
    if ((mOptions.useFileName || mOptions.sameAsSource) && !hasFile) {
        ShowMessageBox("The document has no file yet: save it before splitting it into its folder or after its name.");
        return false;
    }
    std::string baseName = mOptions.baseFileName;
    if (mOptions.useFileName)
        baseName = NameOf(sourcePath);

    // Paths are written with '/', whichever separator the folder was typed with.
    std::string folder;
    if (!mOptions.sameAsSource) {
        folder = vq::sys::NormalizeSeparators(mOptions.targetFolder);
        if (!EndsWithSeparator(folder))
            folder += '/';
    } else {
        const std::string normal = vq::sys::NormalizeSeparators(sourcePath);
        const std::size_t slash = normal.rfind('/');
        // The slash is kept: "/docs/a.pdf" gives "/docs/". A path without one gives an empty
        // folder, and the parts get relative names.
        folder = slash == std::string::npos ? std::string() : normal.substr(0, slash + 1);
        mOptions.targetFolder = folder;
    }
    mBasePath = folder + baseName;
    // SplitPdfExtension changes the text it is given, so it works on a copy: "report" becomes
    // "report.pdf" and "report.pdf" stays as it is.
    std::string stem = mBasePath;
    if (!SplitPdfExtension(stem, nullptr))
        mBasePath += ".pdf";
    if (mBasePath.size() > vq::sys::kMaxPathBytes) {
        TooLong(mBasePath);
        return false;
    }
    mInitialised = true;
    return true;
}

// The order matters and the first failure stops the chain: ComputeParts sets the count that
// AllocateMaps sizes the tables by, AssignPages fills them, BuildPaths may read page spans from
// them, and CheckPaths compares the finished names.
bool SplitEngine::Prepare()
{
    if (!mInitialised) {
        ShowMessageBox("Engine not initialized");
        return false;
    }
    return SplitAllowed(mSource) && ComputeParts() && AllocateMaps() && AssignPages() && BuildPaths() && CheckPaths();
}

// True only when all parts have reached their final names. Cleanup does not clear mWrittenParts,
// so the list can still be read after the run.
bool SplitEngine::Run()
{
    if (!Prepare()) {
        Cleanup();
        return false;
    }
    StartProgress();
    bool written = false;
    try {
        if (OpenWorkingCopy() && PrepareWorkingCopy())
            written = WriteParts() && CommitParts();
    } catch (...) {
        written = false;
        // The note may raise an error too; it is held here so that the progress window and the
        // working copy are still put away.
        try {
            VqAVAlertNote("Split Error");
        } catch (...) {
        }
    }
    EndProgress();
    Cleanup();
    return written;
}

// Gives -1 both for a page outside the document and for a page that was put in no part.
ASInt32 SplitEngine::PartOfPage(ASInt32 page) const
{
    return page >= 0 && page < static_cast<ASInt32>(mPageToPart.size()) ? mPageToPart[page] : -1;
}

ASInt32 SplitEngine::IndexOfPage(ASInt32 page) const
{
    return page >= 0 && page < static_cast<ASInt32>(mPageToIndex.size()) ? mPageToIndex[page] : -1;
}

std::string SplitEngine::PartPath(ASInt32 part) const
{
    return part >= 1 && part <= static_cast<ASInt32>(mPartPaths.size()) ? mPartPaths[part - 1] : std::string();
}

// Finds the lowest and highest page of a part and ignores gaps: pages 0, 3 and 4 give 0 and 4. A
// part without pages gives first = mPageCount and last = 0.
void SplitEngine::GetPartPageSpan(ASInt32 part, ASInt32& first, ASInt32& last) const
{
    first = mPageCount;
    last = 0;
    bool any = false;
    for (ASInt32 page = 0; page < static_cast<ASInt32>(mPageToPart.size()); ++page) {
        if (mPageToPart[page] != part)
            continue;
        first = std::min(first, page);
        last = any ? std::max(last, page) : page;
        any = true;
    }
}

// Takes ".pdf" off the base, adds the suffix of the name option and puts ".pdf" back: "/out/r.pdf"
// with part 3 and first number 1 gives "/out/r_3.pdf". An empty result means that the path was too
// long and the user has been told.
std::string SplitEngine::MakePartPath(ASInt32 part, const std::string& base) const
{
    std::string text = base;
    SplitPdfExtension(text, nullptr);
    // Part 1 gets the first number itself: with a first number of 10, part 3 gets 3 + 10 - 1 = 12.
    const long number = static_cast<long>(part) + mOptions.firstNumber - 1;
    std::string suffix;
    char buffer[64];
    switch (mOptions.nameOption) {
    case kNameNothing: break;
    case kNamePageRange: {
        ASInt32 first = 0;
        ASInt32 last = 0;
        GetPartPageSpan(part, first, last);
        // Names count pages from 1, so a part of pages 0 to 4 is called "p1-p5".
        std::snprintf(buffer, sizeof buffer, "p%ld-p%ld", static_cast<long>(first) + 1, static_cast<long>(last) + 1);
        suffix = buffer;
        break;
    }
    case kNamePadded: {
        if (mPartCount < 1)
            break;
        // A last number below 1 has no digit count to pad to: such numbers
        // are written as they are.
        const long lastNumber = static_cast<long>(mPartCount) + mOptions.firstNumber - 1;
        // Twelve parts from number 1 end at 12, two digits, so part 3 becomes "03". The width
        // limit of 20 keeps the text well inside the buffer.
        if (lastNumber < 1)
            std::snprintf(buffer, sizeof buffer, "%ld", number);
        else
            std::snprintf(buffer, sizeof buffer, "%0*ld", std::min(Digits(lastNumber), 20), number);
        suffix = buffer;
        break;
    }
    case kNameLetters: {
        // Letters repeat instead of counting on like column names: part 1 is "a", 26 is "z", 27 is
        // "aa" and 28 is "bb".
        ASInt32 m = part - 1;
        std::size_t k = 1;
        while (m >= 26) {
            ++k;
            m -= 26;
        }
        suffix.assign(k, static_cast<char>('a' + std::max<ASInt32>(m, 0)));
        break;
    }
    default:
        std::snprintf(buffer, sizeof buffer, "%ld", number);
        suffix = buffer;
        break;
    }
    // The underscore parts the name from its suffix; after a separator there is no name to part.
    if (mOptions.nameOption != kNameNothing && !EndsWithSeparator(text))
        text += '_';
    text += suffix + ".pdf";
    if (text.size() > vq::sys::kMaxPathBytes) {
        TooLong(text);
        return {};
    }
    return text;
}

bool SplitEngine::BuildPaths()
{
    for (ASInt32 part = 1; part <= mPartCount; ++part) {
        std::string path = MakePartPath(part, mBasePath);
        if (path.empty())
            return false;
        mPartPaths[part - 1] = std::move(path);
    }
    return true;
}

bool SplitEngine::CheckPaths()
{
    // A later part whose name an earlier one took gets "-2", "-3", ... before
    // ".pdf", so no part overwrites another.
    std::set<std::string> taken;
    for (std::string& path : mPartPaths) {
        // Full paths are compared, so two spellings of the same place count as one; where none can
        // be had, the path is compared as written.
        std::string full;
        if (!vq::sys::FullPath(path, full))
            full = path;
        if (taken.insert(full).second)
            continue;
        std::string stem = path;
        SplitPdfExtension(stem, nullptr);
        for (int n = 2;; ++n) {
            const std::string candidate = stem + "-" + std::to_string(n) + ".pdf";
            std::string candidateFull;
            if (!vq::sys::FullPath(candidate, candidateFull))
                candidateFull = candidate;
            // A candidate must also differ from names further down the list. With a, a and a-2,
            // the second part skips "a-2" and becomes "a-3", and the third keeps its name.
            if (std::find(mPartPaths.begin(), mPartPaths.end(), candidate) == mPartPaths.end() &&
                taken.insert(candidateFull).second) {
                path = candidate;
                break;
            }
        }
        // The added number can push a path that fitted before over the limit.
        if (path.size() > vq::sys::kMaxPathBytes) {
            TooLong(path);
            return false;
        }
    }
    std::string source;
    if (!SourceFilePath(mSource, source))
        return true;
    for (const std::string& path : mPartPaths) {
        bool same = false;
        // The return value tells whether the comparison worked and same holds its result; a
        // comparison that fails does not stop the split.
        if (vq::sys::SameFile(path, source, same) && same) {
            const std::string text = "A split file would replace the document being split:\n" + path +
                                     "\nChoose another folder or file name.";
            ShowMessageBox(text.c_str());
            return false;
        }
    }
    return true;
}

bool SplitEngine::AllocateMaps()
{
    // This is where a plan without parts ends, such as one with fewer than 1 page per file, for
    // which ComputeParts sets a count of 0 and still returns true.
    if (mPartCount < 1) {
        ShowMessageBox("Number of frags not set");
        return false;
    }
    // Pages start as -1, in no part, and keep that unless AssignPages places them.
    mPageToPart.assign(static_cast<std::size_t>(std::max<ASInt32>(mPageCount, 0)), -1);
    mPageToIndex.assign(mPageToPart.size(), -1);
    mPartPaths.assign(static_cast<std::size_t>(mPartCount), std::string());
    return true;
}

void SplitEngine::StartProgress()
{
    // Preparing the working copy takes one step more than there are parts.
    const bool working = NavigationOn();
    mProgress = std::make_unique<PageProgress>(kStrSplittingPages, working ? mPartCount + 1 : mPartCount);
    mProgress->Set(0);
}

bool SplitEngine::NavigationOn() const { return mOptions.updateNavigation; }

void SplitEngine::EndProgress() { mProgress.reset(); }

bool SplitEngine::OpenWorkingCopy()
{
    // Without navigation updates nothing is rewritten in the source, so the parts are cut from it
    // directly and no temporary file is made.
    if (!NavigationOn()) {
        mWorking = mSource;
        return mWorking != nullptr;
    }
    mWorking = nullptr;
    try {
        // The parts are cut from a copy of the file as saved, in a private
        // temporary file, whose navigation is rewritten for the split.
        std::string source;
        if (!SourceFilePath(mSource, source))
            VqASRaiseError(kVqErrFileNotFound);
        const VqASPathName temp = VqASFileSysGetTempPathName(nullptr, nullptr);
        if (!temp)
            VqASRaiseError(kVqErrFileOpenFailed);
        char* text = nullptr;
        try {
            text = VqASFileSysDisplayStringFromPath(nullptr, temp);
        } catch (...) {
            // The path name is ours to release, so each way out from here on, raised or normal,
            // gives it back once.
            VqASFileSysReleasePath(nullptr, temp);
            throw;
        }
        if (text) {
            // Kept before the copy is tried, so that CloseWorkingCopy deletes the file even if
            // copying or opening fails.
            mTempPath = text;
            VqASMemFree(text);
        }
        if (mTempPath.empty() || !vq::sys::CopyFile(source, mTempPath, false)) {
            VqASFileSysReleasePath(nullptr, temp);
            VqASRaiseError(kVqErrInternalError);
        }
        try {
            // Opened with what opened the document: an encrypted copy is read
            // with its empty user password or with the password the person
            // typed, so its streams and strings come out plain (without it
            // they stay noise).
            mWorking = ZURID_NS::BPOpenCopyOf(mSource, temp);
        } catch (...) {
            VqASFileSysReleasePath(nullptr, temp);
            throw;
        }
        VqASFileSysReleasePath(nullptr, temp);
    } catch (const CVqException&) {
        ShowErrorBox("SplitEngine", 860, 0);
        mWorking = nullptr;
        CloseWorkingCopy();
        return false;
    }
    // The copy comes from the file on disk, while the open document may have bookmarks opened or
    // closed since; "as source" therefore carries the present states over. A CVqException here is
    // shown but does not stop the split.
    if (mOptions.bookmarkState == 0) {
        try {
            std::set<ASUns32> walked;
            CopyOpenStates(OutlineRootOf(mSource), OutlineRootOf(mWorking), 0, walked);
        } catch (const CVqException&) {
            ShowErrorBox("SplitEngine", 878, 0);
        }
    }
    return mWorking != nullptr;
}

bool SplitEngine::PrepareWorkingCopy()
{
    if (!NavigationOn())
        return true;
    if (!mWorking)
        return false;
    // Stands for the whole copy in the status, as in "0 of 5"; real parts start at 1.
    mCurrentPart = 0;
    Fragment writer(*this);
    if (writer.PrepareWhole(mWorking))
        writer.UpdateNavigation();
    writer.Finish();
    return true;
}

// The copy is closed before its file is deleted. The source belongs to the caller and is never
// closed here, and since both members are reset a second call does nothing.
void SplitEngine::CloseWorkingCopy()
{
    if (mWorking && mWorking != mSource) {
        try {
            VqPDDocClose(mWorking);
        } catch (...) {
        }
    }
    mWorking = mSource;
    if (!mTempPath.empty()) {
        vq::sys::DeleteFile(mTempPath);
        mTempPath.clear();
    }
}

// Makes the temporary file in the folder the part will end in, so a folder that cannot be written
// shows up before the part is saved.
std::string SplitEngine::StagePart(ASInt32 part)
{
    const std::string path = PartPath(part);
    const std::size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string staged;
    if (path.empty() || !vq::sys::CreateUniqueTempFile(folder, ".split-", staged)) {
        const std::string text = "The split file cannot be written in its folder:\n" + path;
        ShowMessageBox(text.c_str());
        return {};
    }
    // Recorded before anything is saved to it, so that DiscardParts removes the file if saving
    // fails.
    mStaged.emplace_back(staged, path);
    return staged;
}

bool SplitEngine::CommitParts()
{
    mWrittenParts.clear();
    for (std::size_t i = 0; i < mStaged.size(); ++i) {
        if (vq::sys::ReplaceFile(mStaged[i].first, mStaged[i].second))
            continue;
        const std::string text = "The split file cannot be written:\n" + mStaged[i].second;
        // A failure takes back the parts already moved: if the third of three fails, the first two
        // are deleted under their final names.
        for (std::size_t k = 0; k < i; ++k)
            vq::sys::DeleteFile(mStaged[k].second);
        // Entries already moved have no temporary file any more; those from the failed one on stay
        // listed for Cleanup to delete.
        mStaged.erase(mStaged.begin(), mStaged.begin() + static_cast<std::ptrdiff_t>(i));
        ShowMessageBox(text.c_str());
        return false;
    }
    // Filled only after the last move, so the list holds either all parts or none.
    for (const auto& staged : mStaged)
        mWrittenParts.push_back(staged.second);
    mStaged.clear();
    return true;
}

// Deletes the temporary files and never the final names. After a successful commit the list is
// empty, so Cleanup leaves the finished parts alone.
void SplitEngine::DiscardParts()
{
    for (const auto& staged : mStaged)
        vq::sys::DeleteFile(staged.first);
    mStaged.clear();
}

void SplitEngine::Cleanup()
{
    DiscardParts();
    CloseWorkingCopy();
    mPageToPart.clear();
    mPageToIndex.clear();
    mPartPaths.clear();
    mPartCount = 0;
}

// Builds one part and saves it to its temporary file. The spans are first and last page, both
// included and counted from 0, and they are added in the order given.
bool SplitEngine::WritePart(ASInt32 part, const std::vector<std::pair<ASInt32, ASInt32>>& spans)
{
    mCurrentPart = part;
    Fragment writer(*this);
    bool written = false;
    if (writer.Start(part)) {
        bool added = true;
        // AddPages counts from 1 and takes a number of pages: the span 4 to 6 becomes page 5 and 3
        // pages.
        for (const auto& [first, last] : spans)
            if (!(added = writer.AddPages(first + 1, last - first + 1)))
                break;
        if (added && writer.UpdateNavigation()) {
            // The title comes from the final path, as the temporary name means nothing to a
            // reader.
            if (mOptions.updateTitle)
                writer.SetTitle(PartPath(part));
            const std::string staged = StagePart(part);
            written = !staged.empty() && writer.Save(staged);
        }
    }
    writer.Finish();
    return written;
}

// A new main step clears the sub-step and its counts, so the status does not show a percentage
// left from the step before.
void SplitEngine::SetStep(const std::string& text, bool sub)
{
    if (sub) {
        mSubStep = text;
    } else {
        mStep = text;
        mSubStep.clear();
        mSubTotal = 0;
        mSubCurrent = 0;
    }
    ShowStatus();
}

// A main total sets the length of the progress bar; a sub-step total only feeds the percentage in
// the status text.
void SplitEngine::SetStepTotal(ASInt32 n, bool sub)
{
    if (!sub) {
        if (mProgress)
            mProgress->Duration(n);
        return;
    }
    mSubTotal = n;
    ShowStatus();
}

void SplitEngine::SetStepCurrent(ASInt32 n, bool sub)
{
    if (!sub) {
        if (mProgress)
            mProgress->Set(n);
        return;
    }
    mSubCurrent = n;
    ShowStatus();
}

std::string SplitEngine::StatusText() const
{
    std::string text = std::to_string(mCurrentPart) + " of " + std::to_string(mPartCount) + " : " + mStep;
    if (mSubTotal >= 1) {
        // Divided as double, because whole numbers would give 0 until the end: 1 of 4 shows 25%.
        // The total is at least 1 here.
        const long percent = static_cast<long>(static_cast<double>(mSubCurrent) / mSubTotal * 100.0);
        text += " : " + std::to_string(percent) + "% " + mSubStep;
    } else if (!mSubStep.empty()) {
        text += " : " + mSubStep;
    }
    return text;
}

void SplitEngine::ShowStatus()
{
    if (!mProgress)
        return;
    // The option rules only the detailed text; the bar follows the current part either way.
    if (mOptions.showProgress)
        mProgress->Text(StatusText());
    mProgress->Set(mCurrentPart);
}

bool SplitEngineByPages::ComputeParts()
{
    const long long n = mOptions.pagesPerFile;
    // Rounds up, so a rest gets its own part: 10 pages by 3 give (10 + 2) / 3 = 4. The wider type
    // keeps the sum from overflowing when the pages per file are near the limit.
    mPartCount = n < 1 || mPageCount < 1 ? 0 : static_cast<ASInt32>((mPageCount + n - 1) / n);
    return true;
}

// The division cannot be by zero: fewer than 1 page per file gives no parts, and AllocateMaps has
// ended Prepare before this. With 3 per file, page 7 goes to part 3 at index 1.
bool SplitEngineByPages::AssignPages()
{
    const ASInt32 n = mOptions.pagesPerFile;
    for (ASInt32 page = 0; page < mPageCount; ++page) {
        mPageToPart[page] = page / n + 1;
        mPageToIndex[page] = page % n;
    }
    return true;
}

// Must cut the same spans that AssignPages entered in the tables. It stops at the first part that
// fails, and Run then discards the temporary files of those before it.
bool SplitEngineByPages::WriteParts()
{
    const long long n = mOptions.pagesPerFile;
    for (ASInt32 part = 1; part <= mPartCount; ++part) {
        const long long first = (part - 1) * n;
        // The last part may be short: for 10 pages by 3, part 4 starts at page 9 and ends at
        // min(12, 10) - 1 = 9.
        const long long last = std::min<long long>(first + n, mPageCount) - 1;
        if (!WritePart(part, {{static_cast<ASInt32>(first), static_cast<ASInt32>(last)}}))
            return false;
    }
    return true;
}

}  // namespace pageedit
