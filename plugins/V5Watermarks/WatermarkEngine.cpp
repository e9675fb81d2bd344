/*
 * Turns the settings saved in a profile file into marks on PDF pages. The profile is read into a
 * cab, each mark's cab gets the engine for its kind, and that engine's Prepare makes a writer,
 * runs the base class's Prepare and then loads its text, picture or source page. Failure travels
 * as mSuccess with a text in mErrorText. The same walk over the marks serves real application,
 * with undo and progress, and the preview, which draws on page 0 of a separate document. Dynamic
 * text reads the shared Bates state, so that must be set before marks are prepared.
 */
#include "plugins/V5Watermarks/WatermarkEngine.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Watermarks/WatermarkStrings.h"
#include "plugins/V5Watermarks/ProfileMenus.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CImageMarkWriter.h"
#include "plugins/marks/CPageMarkWriter.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/CTextMarkWriter.h"
#include "plugins/marks/DynamicText.h"
#include "plugins/marks/MarkPreferences.h"
#include "plugins/marks/ui/MarkPictures.h"

namespace watermarks {

using namespace vq::hft;

namespace {

// One value for the whole module: it picks the progress text, the undo title and the menu that
// MoveTo rebuilds, so it has to be set before a profile of the other kind is applied or moved.
int gProfileKind = kWatermarkProfiles;

}  // namespace

bool FileExists(const std::string& path)
{
    // With an error code the check does not raise; a path that cannot be examined counts as
    // missing, and so does a folder.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

int GetProfileKind() { return gProfileKind; }
void SetProfileKind(int kind) { gProfileKind = kind; }

std::string CWatermarkPolicy::ProgressText() const
{
    return WatermarkString(gProfileKind == kHeaderProfiles ? kStrAddingHeader : kStrAddingWatermark);
}

std::string CWatermarkPolicy::CannotMarkText() const { return WatermarkString(kStrCannotWatermark); }

// Marks follow the page as displayed, as stamps do, unless the user asks to
// ignore page rotations; then they sit in the page's unrotated coordinates.
bool CWatermarkPolicy::UsePageRotation() const { return !marks::CStamperPreferences::GetIgnorePageRotations(); }

const CWatermarkPolicy& WatermarkPolicy()
{
    // Built at the first call and kept until the module goes, so callers may hold on to the
    // reference.
    static const CWatermarkPolicy policy;
    return policy;
}

// Gives two answers: the return value says whether all went well, mSuccess whether the mark can be
// written. A refused font makes the first false and leaves the second true, so callers that want
// to go on must ask for mSuccess.
bool CTextMarkEngine::Prepare(PDDoc doc)
{
    auto writer = std::make_unique<marks::CTextMarkWriter>();
    // mWriter takes ownership below; w keeps the concrete type for the text calls.
    marks::CTextMarkWriter* w = writer.get();
    mWriter = std::move(writer);
    bool result = CMarkEngine::Prepare(doc);
    if (!mSuccess)
        return false;
    mErrorText = WatermarkString(kStrUnknownError);
    try {
        // A refused font is reported; the mark is still written.
        if (!ApplyTextKeys(*w, true))
            result = false;
        // The text is kept with its tokens unexpanded, because PreparePage expands it again for
        // each page with a page number.
        mText = marks::CSettingsCab(mCab).GetStringOrText("kTextE");
        w->SetText(marks::ExpandDynamicTextTokens(mText).c_str());
    } catch (const CVqException&) {
        mSuccess = false;
        result = false;
        Fail(mErrorText);
    }
    if (!mSuccess)
        ReleaseAll();
    return result;
}

bool CTextMarkEngine::PreparePage(PDDoc, ASInt32 pageIndex)
{
    // mShownPage, when not negative, stands in for the real index. A preview of page 5 draws on
    // page 0 of the preview document but must number it as index 4.
    marks::Bates().currentPage = mShownPage >= 0 ? mShownPage : pageIndex;
    // Text without a page number token keeps what Prepare set, sparing a new expansion per page.
    if (marks::HasPageNumberToken(mText))
        if (auto* w = dynamic_cast<marks::CTextMarkWriter*>(mWriter.get()))
            w->SetText(marks::ExpandDynamicTextTokens(mText).c_str());
    return true;
}

bool CPdfMarkEngine::FinishPrepare(bool result)
{
    // The base class's result is passed on when the mark is usable; otherwise the text left by the
    // failing step is reported before everything is released.
    if (mSuccess)
        return result;
    Fail(mErrorText);
    ReleaseAll();
    return false;
}

// Each check runs only if the one before it passed, and a failing one leaves its own message, so
// the user reads about the first obstacle: file, opening, security, page number, contents,
// resources.
bool CPdfMarkEngine::Prepare(PDDoc doc)
{
    auto writer = std::make_unique<marks::CPageMarkWriter>();
    marks::CPageMarkWriter* w = writer.get();
    mWriter = std::move(writer);
    const bool result = CMarkEngine::Prepare(doc);
    if (!mSuccess)
        return false;
    // Set before the calls that may raise: the catch below only clears mSuccess and relies on a
    // message being there already.
    mErrorText = WatermarkString(kStrUnknownError);
    try {
        const std::string path = marks::CSettingsCab(mCab).GetStringOrText("kSelectFileE");
        const std::string name = GetStampName();
        if (!FileExists(path)) {
            mErrorText = FormatWatermarkString(kStrSourceFileMissing, {path});
            mSuccess = false;
        } else if (std::string refusal; !w->Source().OpenSource(path.c_str(), refusal)) {
            // Opened with its key, so its page comes over plain; refused
            // (saying why) when its security forbids taking its pages.
            mErrorText = refusal.empty() ? FormatWatermarkString(kStrCannotOpenDocument, {path}) : refusal;
            mSuccess = false;
        } else if (w->Source().CheckSecurity() != 0) {
            mErrorText = WatermarkString(kStrCannotModify);
            mSuccess = false;
        } else {
            // Stored counting from 1, while the writer counts from 0: a stored 3 is source page 2.
            // A missing key means the first page.
            const ASInt32 page = VqASCabGetInt(mCab, "kPageNoS", 1);
            if (page < 1 || page > w->Source().GetPageCount()) {
                mErrorText = FormatWatermarkString(kStrPageDoesNotExist, {name});
                mSuccess = false;
            } else {
                w->SetSourcePage(page - 1);
                // A percentage made a factor, the same in both directions: 150 gives 1.5, a
                // missing key 1.0.
                const double scale = VqASCabGetInt(mCab, "kSizeS", 100) / 100.0;
                mState->SetFontSize(scale, scale);
                if (!w->LoadSourceContents(page - 1)) {
                    mErrorText = FormatWatermarkString(kStrPageCorrupted, {name});
                    mSuccess = false;
                } else if (!w->CopySourceResources()) {
                    mErrorText = FormatWatermarkString(kStrResourcesCorrupted, {name});
                    mSuccess = false;
                }
            }
        }
    } catch (const CVqException&) {
        mSuccess = false;
    }
    return FinishPrepare(result);
}

bool CImageMarkEngine::Prepare(PDDoc doc)
{
    auto writer = std::make_unique<marks::CImageMarkWriter>();
    marks::CImageMarkWriter* w = writer.get();
    mWriter = std::move(writer);
    const bool result = CMarkEngine::Prepare(doc);
    if (!mSuccess)
        return false;
    std::string path;
    try {
        path = marks::CSettingsCab(mCab).GetStringOrText("kSelectFileE");
        // Stands as the message for anything that raises further down; the checks replace it when
        // they know more.
        mErrorText = FormatWatermarkString(kStrSourceImageMissing, {path});
        if (!FileExists(path)) {
            mErrorText = FormatWatermarkString(kStrSourceFileMissing, {path});
            mSuccess = false;
        } else {
            const double scale = VqASCabGetInt(mCab, "kSizeS", 100) / 100.0;
            mState->SetFontSize(scale, scale);
            // The writer reads JPEG, TIFF and PNG; a BMP or GIF picture comes
            // to it through the stamps' reader, as a PNG copy (transparency
            // kept) that goes once the image is made.
            ASInt32 type = ZURID_NS::kBPFileTypeOther;
            // Stays equal to path unless a conversion is needed. If it comes back empty, no image
            // is tried and made stays false.
            std::string source = path;
            if (CBPFileSpec(path.c_str()).GetFileType(type) && marks::NeedsPictureConversion(type))
                source = marks::PictureAsPng(path);
            bool made = false;
            if (!source.empty()) {
                w->SetImageFile(CBPFileSpec(source.c_str()));
                made = w->MakeImage();
            }
            // Only a converted copy differs from path; without this comparison the user's own
            // picture would be deleted.
            if (source != path && !source.empty())
                std::remove(source.c_str());
            // The message names the user's file, not the converted copy.
            if (!made) {
                mErrorText = FormatWatermarkString(kStrCannotCreateImage, {path});
                mSuccess = false;
            }
        }
    } catch (const CVqException&) {
        mSuccess = false;
    }
    return FinishPrepare(result);
}

std::unique_ptr<marks::CMarkEngine> MakeMarkEngine(ASCab cab)
{
    // A cab without the key counts as text. An unknown kind gives null, which callers must check;
    // ForEachMark passes over such marks.
    switch (VqASCabGetInt(cab, "kStampType", 0)) {
    case 0: return std::make_unique<CTextMarkEngine>(cab);
    case 1: return std::make_unique<CImageMarkEngine>(cab);
    case 2: return std::make_unique<CPdfMarkEngine>(cab);
    default: return nullptr;
    }
}

namespace {

// The cab of mark i; raises when the profile lacks it.
ASCab MarkCab(ASCab profile, ASInt32 i)
{
    // Marks are numbered from 0, so a profile of three has kStamp0 to kStamp2. A count larger than
    // the marks stored ends in the raise below instead of an engine on a null cab.
    const std::string key = "kStamp" + std::to_string(i);
    const ASCab cab = VqASCabGetCab(profile, key.c_str());
    if (!cab)
        throw CVqException::FromCode(kVqErrBadParameter);
    return cab;
}

}  // namespace

// pageNumber counts from 1 and names the page being imitated; the drawing itself goes to page 0 of
// preview. The page count is overridden because the preview document does not have the real
// document's length.
void PreviewMark(marks::CMarkEngine& mark, marks::CBPDoc& preview, bool pageList, ASInt32 pageCount,
                 ASInt32 pageNumber)
{
    mark.SetRecordUndo(false);
    mark.SetPageSelection(pageList);
    mark.SetPageCountOverride(pageCount);
    if (auto* text = dynamic_cast<CTextMarkEngine*>(&mark))
        text->ShowAsPage(pageNumber - 1);
    // The return value is ignored on purpose: it is also false for a refused font, when the mark
    // can still be drawn. Succeeded decides.
    mark.Prepare(preview.GetPDDoc());
    if (mark.Succeeded() && mark.IsPageSelected(pageNumber - 1))
        mark.ApplyToPage(preview.GetPDDoc(), 0);
    mark.ReleaseAll();
    // Back to real page indexes, since the same engine may be used again after the preview.
    if (auto* text = dynamic_cast<CTextMarkEngine*>(&mark))
        text->ShowAsPage(-1);
}

// Calls begin once with the stored count, even when it is 0, then visit for each mark of a known
// kind in file order until visit returns false. Each engine is gone before the next is made and
// before the profile cab. Exceptions pass through to the caller.
template <class Begin, class Visit>
void CWatermarkProfile::ForEachMark(Begin begin, Visit visit)
{
    marks::CSettingsCab profile;
    profile.ReadFromFile(mFile.GetNarrow());
    const ASInt32 n = VqASCabGetInt(profile.Get(), "kNumberOfStamps", 0);
    begin(n);
    for (ASInt32 i = 0; i < n; ++i) {
        std::unique_ptr<marks::CMarkEngine> engine = MakeMarkEngine(MarkCab(profile.Get(), i));
        if (engine && !visit(*engine))
            break;
    }
}

// True only when no mark failed. With three marks of which the second cannot be prepared, the
// result is false, MarksApplied is 1 and the third is not tried; a mark that fails but was
// prepared does not stop the rest.
bool CWatermarkProfile::ApplyToDocument(PDDoc doc, bool recordUndo)
{
    bool ok = true;
    // Reading the profile can raise before the progress starts; End must answer only a Begin that
    // happened.
    bool begun = false;
    mMarksApplied = 0;
    try {
        ForEachMark(
            [&](ASInt32 n) {
                // Progress is counted in marks times pages: 3 marks on 10 pages make 30 steps.
                const ASInt32 pages = VqPDDocGetNumPages(doc);
                mProgress.Begin(static_cast<ASInt32>(std::min<long long>(0LL + n * pages, 0x7FFFFFFF)));
                mProgress.SetText(WatermarkPolicy().ProgressText().c_str());
                begun = true;
            },
            [&](marks::CMarkEngine& engine) {
                if (!engine.ApplyToDocument(doc, recordUndo, mProgress))
                    ok = false;
                else
                    ++mMarksApplied;
                // A mark that could not be prepared ends the run.
                if (!engine.Succeeded()) {
                    ok = false;
                    return false;
                }
                return true;
            });
    } catch (const CVqException&) {
        ok = false;
    }
    if (begun)
        mProgress.End();
    return ok;
}

// Unlike ApplyToDocument, a mark that cannot be prepared neither ends the walk nor changes the
// result; the others are still drawn. False means an exception cut the walk short. Progress takes
// one step per mark.
bool CWatermarkProfile::RenderPreview(marks::CBPDoc& preview, bool pageList, ASInt32 pageCount, ASInt32 pageNumber)
{
    bool begun = false;
    bool ok = true;
    try {
        ForEachMark(
            [&](ASInt32 n) {
                mProgress.Begin(n);
                begun = true;
            },
            [&](marks::CMarkEngine& engine) {
                mProgress.Advance(1);
                PreviewMark(engine, preview, pageList, pageCount, pageNumber);
                return true;
            });
    } catch (const CVqException&) {
        ok = false;
    }
    if (begun)
        mProgress.End();
    return ok;
}

std::string CWatermarkProfile::GetName() const
{
    std::string name;
    if (!mFile.GetName(name))
        return {};
    // Only the last extension goes: "Draft.v2.abc" becomes "Draft.v2".
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool CWatermarkProfile::DeleteFile()
{
    if (!mFile.Exists())
        return false;
    return mFile.Delete(0, 0);
}

// Copies first and deletes the old file only once the copy is seen to exist, so a failed copy
// loses nothing.
bool CWatermarkProfile::MoveTo(const CBPFileSpec& target)
{
    if (!mFile.IsFile() || !mFile.Exists())
        return false;
    // A local copy, because MakeUnique may change the name; the profile then points to the name
    // really used, which can differ from target.
    CBPFileSpec to(target);
    if (to.Exists() && !to.MakeUnique())
        return false;
    if (!mFile.Copy(to, 0, 0, 0) || !to.Exists())
        return false;
    mFile.Delete(0, 0);
    mFile.Assign(to);
    RebuildProfileMenu(gProfileKind);
    return !mFile.Path().empty();
}

// Returns false without a message when there is no profile or no active document; a missing
// permission or a failed mark is shown to the user.
bool ApplyProfileToActiveDoc(CWatermarkProfile* profile)
{
    if (!profile)
        return false;
    bool grouped = false;
    try {
        const AVDoc avDoc = VqAVAppGetActiveDoc();
        const PDDoc doc = avDoc ? VqAVDocGetPDDoc(avDoc) : nullptr;
        if (!doc)
            return false;
        if (!(static_cast<ASUns32>(VqPDDocGetPermissions(doc)) & kModifyContentsBit)) {
            marks::ShowErrorMessage(WatermarkString(kStrNoPermission));
            return false;
        }
        const ASInt32 pages = VqPDDocGetNumPages(doc);
        // Fills the shared numbering state afresh, so page numbers and totals in the text come
        // from this document and not from an earlier run.
        marks::BatesState& s = marks::Bates();
        s.currentDoc = doc;
        s.batchOffset = 0;
        s.batchTotal = pages;
        s.totalPages = pages;
        s.firstPage = 0;
        s.currentPage = 0;
        s.startOffset = 0;
        // Otherwise the message after a failure could be one left from before.
        marks::ClearLastErrorText();

        const std::string title =
            (gProfileKind == kHeaderProfiles ? "Header/Footer: " : "Watermark: ") + profile->GetName();
        // Opened before the bracketing, so that cancelling the group takes that back too.
        grouped = VqAVDocBeginUndoGroup(title.c_str()) != 0;
        // Every mark starts from the default graphics state.
        marks::CBPDoc wrapper(doc);
        wrapper.BracketAllPageContents(true);
        if (profile->ApplyToDocument(doc, true))
            return true;
        // An apply that put no mark on the pages takes back the bracketing it
        // wrote, so the document and its history stand as they did; marks
        // that went on before a refused one stay, to be undone as one.
        if (grouped && profile->MarksApplied() == 0)
            VqAVDocCancelUndoGroup();
        // Cleared before the message is shown: should that raise, the handler must not cancel the
        // group and with it the marks that are to stay.
        grouped = false;
        marks::ShowErrorMessage(marks::HasLastErrorText() ? marks::GetLastErrorText()
                                                          : std::string(WatermarkString(kStrCannotWatermark)));
    } catch (const CVqException&) {
        // ApplyToDocument catches its own exceptions and answers false, so what arrives here was
        // raised around it, for instance by the bracketing.
        if (grouped) {
            try {
                VqAVDocCancelUndoGroup();
            } catch (const CVqException&) {
            }
        }
        // Reporting can raise as well; it is caught so that the caller simply gets false.
        try {
            VqASReportError("Error: ApplyProfileToActiveDoc", VqASGetLastErrorCode(), 0, "WatermarkEngine",
                            __LINE__);
        } catch (const CVqException&) {
        }
    }
    return false;
}

}  // namespace watermarks
