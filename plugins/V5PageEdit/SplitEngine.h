#pragma once
// The split engine: cuts the active document into part files. The options
// come from a cab (the preference section the split dialog fills); the
// engine counts the parts, maps each source page to its part and its place
// there, names the part files, keeps the progress and lets the part writer
// (Fragment) build and save each part. One concrete engine per method.

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace pageedit {

class PageProgress;

inline constexpr const char* kSectionSplit = "kPageEditSplit";

inline constexpr const char* kOLMPSMSplitOperation = "kOLMPSMSplitOperation";
inline constexpr const char* kOLMPSMPageMarkContainsFullPath = "kOLMPSMPageMarkContainsFullPath";
inline constexpr const char* kOLMPSMPageRange = "kOLMPSMPageRange";
inline constexpr const char* kOLMPSMBookmarkLowerLevel = "kOLMPSMBookmarkLowerLevel";
inline constexpr const char* kOLMPSMBookmarkUpperLevel = "kOLMPSMBookmarkUpperLevel";
inline constexpr const char* kOLMPSMPagesPerFile = "kOLMPSMPagesPerFile";
inline constexpr const char* kOLMPSMFastWebView = "kOLMPSMFastWebView";
inline constexpr const char* kOLMPSMUpdateNavigationalElements = "kOLMPSMUpdateNavigationalElements";
inline constexpr const char* kOLMPSMUpdateTitle = "kOLMPSMUpdateTitle";
inline constexpr const char* kOLMPSMShowProgressReport = "kOLMPSMShowProgressReport";
inline constexpr const char* kOLMPSMPageByPageCopy = "kOLMPSMPageByPageCopy";
inline constexpr const char* kOLMPSMBookmarkState = "kOLMPSMBookmarkState";
inline constexpr const char* kOLMPSMSameAsSource = "kOLMPSMSameAsSource";
inline constexpr const char* kOLMPSMTargetFolderName = "kOLMPSMTargetFolderName";
inline constexpr const char* kOLMPSMBaseFileName = "kOLMPSMBaseFileName";
inline constexpr const char* kOLMPUseFileNameAsBase = "kOLMPUseFileNameAsBase";
inline constexpr const char* kOLMPSMOutputFilenameOptions = "kOLMPSMOutputFilenameOptions";
inline constexpr const char* kOLMPSMFirstFileNumber = "kOLMPSMFirstFileNumber";

enum SplitMethod : ASInt32 { kSplitByPages = 0, kSplitByBookmarks = 2, kSplitByRange = 3 };
enum NameOption : ASInt32 { kNameNothing = 0, kNamePageRange = 1, kNameNumber = 2, kNamePadded = 3, kNameLetters = 4 };

struct SplitOptions {
    ASInt32 method = kSplitByPages;
    bool pageMarkFullPath = false;
    std::string pageRange;
    ASInt32 lowerLevel = 1;
    ASInt32 upperLevel = 5;
    ASInt32 pagesPerFile = 1;
    bool fastWebView = true;
    bool updateNavigation = true;
    bool updateTitle = false;
    bool showProgress = false;
    bool pageByPage = false;
    ASInt32 bookmarkState = 0;
    bool sameAsSource = false;
    std::string targetFolder;
    std::string baseFileName;
    bool useFileName = false;
    ASInt32 nameOption = kNameNothing;
    ASInt32 firstNumber = 0;
};
// The options of the cab, with the engine's defaults for missing keys (a
// missing text reads as empty).
SplitOptions ReadSplitOptions(ASCab cab);

class SplitEngine {
public:
    SplitEngine();
    virtual ~SplitEngine();
    SplitEngine(const SplitEngine&) = delete;
    SplitEngine& operator=(const SplitEngine&) = delete;

    // Reads the options and the base path; false (the engine stays
    // uninitialised) for a null document, or with the reason shown when the
    // source's name or folder is needed and the document has no file, or the
    // base path is over the platform's limit.
    bool Init(ASCab options, PDDoc doc);
    // Counts the parts, maps the pages and names the files: what Run does
    // before it writes. False, with the reason shown, at the first failing
    // step.
    bool Prepare();
    // Prepare, then every part written; false when a step failed.
    virtual bool Run();

    // Whether the parts are cut from a working copy whose navigation was
    // rewritten for the split.
    bool NavigationOn() const;

    // What the part writer and the tests read.
    const SplitOptions& Options() const { return mOptions; }
    bool Initialised() const { return mInitialised; }
    PDDoc Source() const { return mSource; }
    PDDoc Working() const { return mWorking; }
    ASInt32 PageCount() const { return mPageCount; }
    ASInt32 PartCount() const { return mPartCount; }
    ASInt32 CurrentPart() const { return mCurrentPart; }
    const std::string& BasePath() const { return mBasePath; }
    const std::string& TargetFolder() const { return mOptions.targetFolder; }
    // Part of a zero-based source page (1-based, -1 for none) and its
    // zero-based place there (-1 for none); -1 outside the source.
    ASInt32 PartOfPage(ASInt32 page) const;
    ASInt32 IndexOfPage(ASInt32 page) const;
    const std::vector<ASInt32>& PageToPart() const { return mPageToPart; }
    const std::vector<ASInt32>& PageToIndex() const { return mPageToIndex; }
    // The part files, in part order; the path of part n (1-based), empty
    // when there is none.
    const std::vector<std::string>& PartPaths() const { return mPartPaths; }
    // The part files the last run put in place, in part order; kept after
    // the run's clean-up.
    const std::vector<std::string>& WrittenParts() const { return mWrittenParts; }
    std::string PartPath(ASInt32 part) const;
    // The lowest and highest zero-based page of the part; for a part without
    // pages the page count and -1.
    void GetPartPageSpan(ASInt32 part, ASInt32& first, ASInt32& last) const;
    // The file of part n made from base: the option's suffix after "_" and
    // ".pdf"; empty, with the reason shown, for a path over the platform's
    // limit.
    std::string MakePartPath(ASInt32 part, const std::string& base) const;

    // Progress: a step (sub false) or a sub-step text, its total and value.
    void SetStep(const std::string& text, bool sub);
    void SetStepTotal(ASInt32 n, bool sub);
    void SetStepCurrent(ASInt32 n, bool sub);
    // The status text as it stands ("2 of 5 : Updating UI : 25% ...").
    std::string StatusText() const;

protected:
    virtual bool ComputeParts() = 0;
    virtual bool AssignPages() = 0;
    virtual bool BuildPaths();
    virtual bool WriteParts() = 0;
    virtual void Cleanup();

    bool AllocateMaps();
    // Two parts never share a file, and no part is the source's own file.
    bool CheckPaths();
    void StartProgress();
    void EndProgress();
    bool OpenWorkingCopy();
    bool PrepareWorkingCopy();
    void CloseWorkingCopy();
    // Builds one part of the source pages first..last (zero-based, in
    // order) with a writer of its own: false when the part was not saved.
    bool WritePart(ASInt32 part, const std::vector<std::pair<ASInt32, ASInt32>>& spans);
    // Parts are saved into temporary files beside their own and put in
    // place only once every part is whole, so a split that fails leaves no
    // part behind. StagePart gives the file part n is saved into (empty,
    // with the reason shown, when its folder takes no file); CommitParts
    // renames them all into place (on failure it removes what it renamed);
    // DiscardParts removes what is still staged.
    std::string StagePart(ASInt32 part);
    bool CommitParts();
    void DiscardParts();
    void ShowStatus();

    SplitOptions mOptions;
    bool mInitialised = false;
    ASCab mCab = nullptr;
    PDDoc mSource = nullptr;
    PDDoc mWorking = nullptr;
    ASInt32 mPageCount = 0;
    std::string mBasePath;
    ASInt32 mPartCount = 0;
    std::vector<ASInt32> mPageToPart;
    std::vector<ASInt32> mPageToIndex;
    std::vector<std::string> mPartPaths;
    std::vector<std::string> mWrittenParts;
    ASInt32 mCurrentPart = 1;
    std::string mTempPath;
    // Staged parts: the temporary file and the part's own path.
    std::vector<std::pair<std::string, std::string>> mStaged;
    std::unique_ptr<PageProgress> mProgress;
    std::string mStep;
    std::string mSubStep;
    ASInt32 mSubTotal = 0;
    ASInt32 mSubCurrent = 0;
};

// Method 0: parts of a fixed number of pages, the last holding the rest.
class SplitEngineByPages : public SplitEngine {
protected:
    bool ComputeParts() override;
    bool AssignPages() override;
    bool WriteParts() override;
};

// The source file's name and folder ("/docs/" for "/docs/a.pdf"): false when
// the document has no file.
bool SourceFilePath(PDDoc doc, std::string& path);
// Whether the document's security lets its pages go into part files, which
// are written without it; false with the reason shown when it does not.
bool SplitAllowed(PDDoc doc);

}  // namespace pageedit
