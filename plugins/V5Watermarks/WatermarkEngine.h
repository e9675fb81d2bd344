#pragma once
// Applying watermark and header/footer profiles: the watermark build of the
// mark engine (text, image and PDF-page marks), a profile file with its
// marks, and the command that applies one to the active document inside an
// undo group.

#include <memory>
#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "plugins/marks/CMarkEngine.h"

namespace marks {
class CImageMarkWriter;
class CPageMarkWriter;
}  // namespace marks

namespace watermarks {

// The profile kind every profile command sets before it runs.
enum ProfileKind : int { kHeaderProfiles = 1, kWatermarkProfiles = 2 };
int GetProfileKind();
void SetProfileKind(int kind);

// The permission bit that allows changing a document's contents.
inline constexpr ASUns32 kModifyContentsBit = 8;
// Whether path names an existing regular file.
bool FileExists(const std::string& path);

// What the watermark build does differently from the stamp plug-in's.
class CWatermarkPolicy : public marks::CMarkPolicy {
public:
    std::string ProgressText() const override;
    bool CanCancel() const override { return false; }
    bool PadsBatesTokens() const override { return true; }
    std::string CannotMarkText() const override;
    bool UsePageRotation() const override;
    bool ReadsMarkAction() const override { return true; }
};
const CWatermarkPolicy& WatermarkPolicy();

// A text mark: the text with its dynamic text expanded, again on each page
// when it shows a page number.
class CTextMarkEngine : public marks::CMarkEngine {
public:
    CTextMarkEngine() : CMarkEngine(0) {}
    explicit CTextMarkEngine(ASCab cab) : CMarkEngine(cab) {}
    bool Prepare(PDDoc doc) override;
    bool PreparePage(PDDoc doc, ASInt32 pageIndex) override;
    // The page whose numbers the text shows, whatever page it is written
    // on (a preview); -1: the page written.
    void ShowAsPage(ASInt32 pageIndex) { mShownPage = pageIndex; }

private:
    std::string mText;
    ASInt32 mShownPage = -1;
};

// A page of another PDF file.
class CPdfMarkEngine : public marks::CMarkEngine {
public:
    CPdfMarkEngine() : CMarkEngine(2) {}
    explicit CPdfMarkEngine(ASCab cab) : CMarkEngine(cab) {}
    bool Prepare(PDDoc doc) override;

protected:
    CPdfMarkEngine(ASInt32 type, int) : CMarkEngine(type) {}
    // The end of a Prepare: a failure is recorded and what it made
    // dropped.
    bool FinishPrepare(bool result);
};

// A JPEG or TIFF image file.
class CImageMarkEngine : public CPdfMarkEngine {
public:
    CImageMarkEngine() : CPdfMarkEngine(1, 0) {}
    explicit CImageMarkEngine(ASCab cab) : CPdfMarkEngine(cab) {}
    bool Prepare(PDDoc doc) override;
};

// The engine of a mark cab's kind (0 text, 1 image, 2 PDF page) on the
// cab, not owning it; null for any other kind.
std::unique_ptr<marks::CMarkEngine> MakeMarkEngine(ASCab cab);

// Draws mark onto page 0 of preview as it shows on one-based page
// pageNumber of a document of pageCount pages; with pageList off every mark
// shows.
void PreviewMark(marks::CMarkEngine& mark, marks::CBPDoc& preview, bool pageList, ASInt32 pageCount,
                 ASInt32 pageNumber);

// A profile file: "kNumberOfStamps" and one mark cab per "kStamp<i>".
class CWatermarkProfile {
public:
    explicit CWatermarkProfile(const char* path) : mFile(path) {}
    explicit CWatermarkProfile(const CBPFileSpec& file) : mFile(file) {}

    // Every mark on the pages it selects, one progress step a mark and
    // page. A mark that cannot be prepared ends the run.
    bool ApplyToDocument(PDDoc doc, bool recordUndo);
    // How many marks the last ApplyToDocument put on their pages.
    int MarksApplied() const { return mMarksApplied; }
    // The marks that select one-based page pageNumber of a document of
    // pageCount pages, drawn on page 0 of preview.
    bool RenderPreview(marks::CBPDoc& preview, bool pageList, ASInt32 pageCount, ASInt32 pageNumber);
    // The file name without its extension.
    std::string GetName() const;
    bool DeleteFile();
    // Moves the file (to a unique name when the target exists) and
    // rebuilds the menu of the current profile kind.
    bool MoveTo(const CBPFileSpec& target);
    const CBPFileSpec& GetFile() const { return mFile; }

private:
    // begin with the file's mark count, then visit with each mark of the
    // known kinds in order until it answers false; a missing mark cab
    // raises.
    template <class Begin, class Visit>
    void ForEachMark(Begin begin, Visit visit);

    CBPFileSpec mFile;
    CBPProgress mProgress;
    int mMarksApplied = 0;
};

// Applies profile to the active document in one undo group; false (the
// reason shown) when it cannot or when a mark failed.
bool ApplyProfileToActiveDoc(CWatermarkProfile* profile);

}  // namespace watermarks
