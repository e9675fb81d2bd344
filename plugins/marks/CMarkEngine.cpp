/*
 * Runs a marking job described by a settings cabinet. Prepare turns the settings into a document
 * wrapper, a text state, writer options and a list of page ranges; the ApplyToDocument forms walk
 * those ranges through MarkPage and then drop the lot with ReleaseAll. A derived engine puts its
 * writer in place before the base Prepare runs and may set the text of a page in PreparePage. Two
 * results travel side by side: mSuccess says whether pages can be marked, while the returned value
 * also turns false for a setting that failed without stopping the run.
 */
#include "plugins/marks/CMarkEngine.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CBPAction.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/CTextMarkWriter.h"
#include "plugins/marks/DynamicText.h"
#include "plugins/marks/MarkPreferences.h"
#include "plugins/marks/MarkUnits.h"

namespace marks {

using namespace vq::hft;

// The position in this table is the number stored under kStyleStandardC, so reordering it would
// change the font of saved settings: 4 is Helvetica, 8 is Times-Roman.
const char* const kStandardFontNames[kStandardFontCount] = {
    "Courier",      "Courier-Bold",     "Courier-Oblique",   "Courier-BoldOblique", "Helvetica",
    "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",  "Times-Bold",
    "Times-Italic", "Times-BoldItalic", "Symbol",            "ZapfDingbats"};

namespace {

// Texts of the plug-in's string table.
constexpr int kTextCannotStamp = 1011;
constexpr int kTextCorruptedResources = 1013;
constexpr int kTextStandardFont = 1014;
constexpr int kTextSystemFont = 61;
constexpr int kTextPageRange = 1017;
constexpr int kTextCancelled = 1021;
constexpr int kTextAddingBates = 1032;
constexpr int kTextCannotSetAction = 55;

const CMarkPolicy gStamperPolicy;
// Starts at the built-in policy and is never set to null, so MarkPolicy can dereference it
// unchecked.
const CMarkPolicy* gPolicy = &gStamperPolicy;

// The host's status-bar progress; it cannot be cancelled.
class HostProgress : public CMarkProgress {
public:
    void Begin(ASInt32 duration) override { mProgress.Begin(duration); }
    void SetText(const std::string& text) override { mProgress.SetText(text.c_str()); }
    void SetValue(ASInt32 value) override { mProgress.SetValue(value); }
    bool IsCancelled() override { return mProgress.IsStopped(); }
    void End() override { mProgress.End(); }

private:
    CBPProgress mProgress;
};

// Scales each channel to the range 0 to 1 that the writer's colours use: 51 becomes 0.2 and 255
// becomes 1.
void ColorOf(ASInt32 color, double* r, double* g, double* b)
{
    *r = ColorRed(color) / 255.0;
    *g = ColorGreen(color) / 255.0;
    *b = ColorBlue(color) / 255.0;
}

}  // namespace

std::string CMarkPolicy::ProgressText() const { return MarkString(kTextAddingBates); }
std::string CMarkPolicy::CannotMarkText() const { return MarkString(kTextCannotStamp); }

const CMarkPolicy& MarkPolicy() { return *gPolicy; }
// The policy is borrowed and must live as long as it is set; null brings the built-in one back.
void SetMarkPolicy(const CMarkPolicy* policy) { gPolicy = policy ? policy : &gStamperPolicy; }

// A cabinet made here is owned and destroyed with the engine; one passed to the other constructor
// stays the caller's.
CMarkEngine::CMarkEngine(ASInt32 stampType) : mCab(VqASCabNew()), mOwned(true)
{
    VqASCabPutInt(mCab, "kStampType", stampType);
}

CMarkEngine::CMarkEngine(ASCab cab) : mCab(cab) {}

CMarkEngine::~CMarkEngine()
{
    ReleaseAll();
    if (mOwned && mCab) {
        // A raise must not leave the destructor.
        try {
            VqASCabDestroy(mCab);
        } catch (const CVqException&) {
        }
    }
}

// The writer is dropped too, so the engine cannot mark again until a new one is put in place and
// Prepare has run.
void CMarkEngine::ReleaseAll()
{
    // The writer borrows the action.
    mWriter.reset();
    mAction.reset();
    mState.reset();
    mPages.reset();
    mDoc.reset();
}

// A missing entry and a cabinet that cannot be read both give 0.
ASInt32 CMarkEngine::GetStampType() const
{
    try {
        return VqASCabGetInt(mCab, "kStampType", 0);
    } catch (const CVqException&) {
        return 0;
    }
}

std::string CMarkEngine::GetStampName() const
{
    try {
        const CSettingsCab settings(mCab);
        const char* name = settings.GetString("kStampNameE");
        return name ? name : "";
    } catch (const CVqException&) {
        return {};
    }
}

void CMarkEngine::SetStampName(const std::string& name)
{
    CSettingsCab settings(mCab);
    settings.PutString("kStampNameE", name);
}

void CMarkEngine::Fail(const std::string& text)
{
    mErrorText = text;
    SetLastErrorText(text);
}

// False before Prepare and after ReleaseAll, when there is no page list.
bool CMarkEngine::IsPageSelected(ASInt32 pageIndex) const { return mPages && mPages->ContainsPage(pageIndex); }

// The writer must be in place before the call. When mSuccess ends up false, the message is
// reported and the objects of the run are released. When only the result is false, as after an
// unusable link action, the run can go on, but its final answer is false.
bool CMarkEngine::Prepare(PDDoc doc)
{
    mSuccess = true;
    if (!mWriter)
        return false;
    bool result = true;
    mWriter->SetRecordUndo(mRecordUndo);
    // Set ahead of the work so that a raise caught below reports this general text; a bad page
    // range replaces it with its own.
    mErrorText = MarkPolicy().CannotMarkText();
    try {
        mDoc = std::make_unique<CBPDoc>(doc);
        mState = std::make_unique<CTextState>();
        mWriter->SetTextState(mState.get());
        mWriter->SetDocument(mDoc.get());

        const ASInt32 rotation = VqASCabGetInt(mCab, "kRotationS", 0);
        // The sign is turned round: a setting of 30 becomes a rotation of -30.
        if (rotation != 0)
            mState->SetRotation(-static_cast<double>(rotation));
        // The setting is a percentage: 40 becomes 0.4.
        mWriter->SetOpacity(VqASCabGetInt(mCab, "kOpacityS", 0) / 100.0);
        mState->usePageRotation = MarkPolicy().UsePageRotation();

        ASInt32 unit = VqASCabGetInt(mCab, "kUnitC", 0);
        // Values 0 to 2 are kept; anything else, such as 7 or -1, is treated as 3.
        if (unit < 0 || unit > 2)
            unit = 3;
        mState->SetOffset(ToPoints(unit, VqASCabGetDouble(mCab, "kHorizontalS", 0)),
                          ToPoints(unit, VqASCabGetDouble(mCab, "kVerticalS", 0)));
        mState->SetAlignment(VqASCabGetInt(mCab, "kHorizontalC", 0), VqASCabGetInt(mCab, "kVerticalC", 0));
        // The setting is inverted: 0, which is also the default, puts the mark under the page.
        mWriter->SetUnderlay(VqASCabGetBool(mCab, "kOverlay", 0) == 0);

        const ASInt32 border = VqASCabGetInt(mCab, "kColorC", -1);
        // A negative colour means no border was chosen, and dash, colour and width are then left
        // at the writer's own values.
        if (border >= 0) {
            mWriter->SetBorderDash(VqASCabGetInt(mCab, "kDashedC", 0));
            double r = 0, g = 0, b = 0;
            ColorOf(border, &r, &g, &b);
            mWriter->SetBorderColor(r, g, b);
            mWriter->SetBorderWidth(VqASCabGetDouble(mCab, "kWeightC", 0));
        }
        // An action that cannot be used leaves the mark without a link.
        if (MarkPolicy().ReadsMarkAction() && !PrepareAction(doc))
            result = false;

        // An override of 1 or more replaces the document's own page count, and ranges are then
        // checked against that number.
        mPages = std::make_unique<CPageRangeList>(mPageCountOverride >= 1 ? mPageCountOverride
                                                                          : VqPDDocGetNumPages(doc));
        if (mPageSelection) {
            bool selected = true;
            // kPages picks which other keys are read: 0 a preset, 1 a typed list of ranges, 2 a
            // first page and an interval. Another value leaves the list as it was constructed.
            switch (VqASCabGetInt(mCab, "kPages", 0)) {
            case 0: selected = mPages->SetStampOn(VqASCabGetInt(mCab, "kStampOnC", 0)); break;
            case 1: selected = mPages->ParseRanges(CSettingsCab(mCab).GetStringOrText("kPagesE")); break;
            case 2:
                selected = mPages->SetEvery(VqASCabGetInt(mCab, "kFromPageE", 1), VqASCabGetInt(mCab, "kEveryPageE", 1));
                break;
            default: break;
            }
            if (!selected) {
                mErrorText = FormatMarkString(kTextPageRange, {mPages->GetMessage()});
                mSuccess = false;
            }
        }
    } catch (const CVqException&) {
        mSuccess = false;
    }
    if (!mSuccess) {
        Fail(mErrorText);
        ReleaseAll();
    }
    return mSuccess && result;
}

// The link action travels inside a small document stored under kActionC, as the action of its
// first bookmark. It is copied into the target document and lent to the writer. Without a stored
// document, bookmark or valid action the answer is still true, and the mark has no link; false
// means that an action was found but could not be used, or that a service raised.
bool CMarkEngine::PrepareAction(PDDoc doc)
{
    std::string tempPath;
    PDDoc actionDoc = nullptr;
    bool ok = true;
    try {
        actionDoc = CSettingsCab(mCab).ExtractFileEntry("kActionC", tempPath);
        if (actionDoc) {
            const PDBookmark first = VqPDBookmarkGetFirstChild(VqPDDocGetBookmarkRoot(actionDoc));
            if (VqCosObjGetType(first) != CosNull && VqPDBookmarkIsValid(first)) {
                const PDAction action = VqPDBookmarkGetAction(first);
                if (VqCosObjGetType(action) != CosNull && VqPDActionIsValid(action)) {
                    // The original belongs to actionDoc, which is closed below, so the target
                    // needs its own copy.
                    const CosObj copy = VqCosObjCopy(VqPDActionGetCosObj(action), VqPDDocGetCosDoc(doc), 1);
                    auto link = std::make_unique<CBPAction>(doc);
                    if (link->Attach(VqPDActionFromCosObj(copy), doc) && link->RebuildGoTo()) {
                        // The engine owns the link and the writer only borrows it, hence the order
                        // in ReleaseAll.
                        mAction = std::move(link);
                        mWriter->SetLinkAction(mAction.get());
                    } else {
                        ok = false;
                    }
                }
            }
        }
    } catch (const CVqException&) {
        ok = false;
    }
    if (!ok)
        SetLastErrorText(MarkString(kTextCannotSetAction));
    // The document is closed before its temporary file is removed, since it was opened from that
    // file. Neither step can change the answer.
    if (actionDoc) {
        try {
            VqPDDocClose(actionDoc);
        } catch (const CVqException&) {
        }
    }
    if (!tempPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(tempPath, ec);
    }
    return ok;
}

// Takes a page number counted from 0. PreparePage goes first so that a derived engine can set the
// text before it is written.
bool CMarkEngine::MarkPage(PDDoc doc, ASInt32 k)
{
    PreparePage(doc, k);
    if (mWriter->WriteToPage(k))
        return true;
    Fail(FormatMarkString(kTextCorruptedResources, {GetStampName()}));
    return false;
}

bool CMarkEngine::PreparePage(PDDoc, ASInt32) { return true; }

// Needs a Prepare before it. Nothing is released afterwards, so it can be called for one page
// after another.
bool CMarkEngine::ApplyToPage(PDDoc doc, ASInt32 pageIndex)
{
    mErrorText = MarkPolicy().CannotMarkText();
    if (!mWriter)
        return false;
    return MarkPage(doc, pageIndex);
}

bool CMarkEngine::ApplyToDocument(PDDoc doc, bool showProgress)
{
    // The caller's undo choice holds for the whole run: a run that writes
    // without undo steps could neither be undone nor cancelled.
    bool result = Prepare(doc);
    if (!mSuccess)
        return false;
    mErrorText = MarkPolicy().CannotMarkText();

    long long total = 0;
    for (ASInt32 i = 0; i < mPages->GetCount(); ++i) {
        const CPageRangeItem* r = mPages->GetAt(i);
        // Ranges count from 1 and Bates().firstPage from 0. The first range is taken as written,
        // so 10-5 gives 9.
        if (i == 0)
            Bates().firstPage = r->GetFirst() - 1;
        // Works for both directions: 5-10 and 10-5 each count 6 pages.
        total += std::abs(r->GetLast() - r->GetFirst()) + 1;
    }
    // Keeps the division below defined.
    if (total <= 0)
        total = 1;
    ASInt32 pageCount = 0;
    try {
        pageCount = VqPDDocGetNumPages(doc);
    } catch (const CVqException&) {
    }
    const ASInt32 step = static_cast<ASInt32>(pageCount / total);

    HostProgress hostProgress;
    // The caller's progress object is used when one was set, the host's otherwise.
    CMarkProgress& progress = mProgress ? *mProgress : hostProgress;
    if (showProgress) {
        progress.Begin(static_cast<ASInt32>(std::min<long long>(total, 0x7FFFFFFF)));
        progress.SetText(MarkPolicy().ProgressText());
    }
    ASInt32 value = 0;
    bool failed = false;
    for (ASInt32 i = 0; i < mPages->GetCount() && !failed; ++i) {
        const CPageRangeItem* r = mPages->GetAt(i);
        // A range given backwards (10-5) marks its pages too, lowest first.
        const ASInt32 low = std::min(r->GetFirst(), r->GetLast()) - 1;
        // For 10-5, low is 4 and high is 9.
        const ASInt32 high = std::max(r->GetFirst(), r->GetLast()) - 1;
        for (ASInt32 k = low; k <= high; ++k) {
            // The first page that fails ends the run; marks already written to earlier pages are
            // not taken back here.
            if (!MarkPage(doc, k)) {
                failed = true;
                break;
            }
            // Counted only after the page was written, so a failed page does not advance the
            // number.
            ++Bates().pagesMarked;
            value += step;
            if (showProgress) {
                progress.SetValue(value);
                // Asked between pages, so a page is finished before a cancel takes effect, and
                // only when the policy allows cancelling.
                if (MarkPolicy().CanCancel() && progress.IsCancelled()) {
                    Fail(MarkString(kTextCancelled));
                    failed = true;
                    break;
                }
            }
        }
    }
    if (showProgress)
        progress.End();
    // Must wait until here, as the loop reads mPages.
    ReleaseAll();
    return failed ? false : result;
}

// The caller begins and ends the progress, which moves on by 1 for each page marked; cancelling is
// not looked at. The undo choice is stored in the engine and stays for later runs.
bool CMarkEngine::ApplyToDocument(PDDoc doc, bool recordUndo, CBPProgress& progress)
{
    mRecordUndo = recordUndo;
    const bool result = Prepare(doc);
    if (!mSuccess)
        return false;
    mErrorText = MarkPolicy().CannotMarkText();
    if (mPages->GetCount() > 0)
        Bates().firstPage = mPages->GetAt(0)->GetFirst() - 1;
    bool failed = false;
    for (ASInt32 i = 0; i < mPages->GetCount() && !failed; ++i) {
        const CPageRangeItem* r = mPages->GetAt(i);
        const ASInt32 low = std::min(r->GetFirst(), r->GetLast()) - 1;
        const ASInt32 high = std::max(r->GetFirst(), r->GetLast()) - 1;
        for (ASInt32 k = low; k <= high; ++k) {
            if (!MarkPage(doc, k)) {
                failed = true;
                break;
            }
            progress.Advance(1);
        }
    }
    ReleaseAll();
    return result && !failed;
}

// Reads the text settings shared by text engines. It uses mState, so the base Prepare must have
// run. A font that cannot be set gives false, yet the remaining settings are still applied.
bool CMarkEngine::ApplyTextKeys(CTextMarkWriter& w, bool nameSystemFont)
{
    bool result = true;
    const ASInt32 spacing = VqASCabGetInt(mCab, "kLineSpacingC", 0);
    // 0 gives single spacing, 1 gives 1.5 and 2 gives 2.0; other values fall back to single.
    w.SetLineSpacing(spacing == 1 ? 1.5 : spacing == 2 ? 2.0 : 1.0);
    w.SetWordWrap(VqASCabGetBool(mCab, "kWordWrapCH", 0) != 0);
    w.SetUnderline(VqASCabGetInt(mCab, "kUnderlineC", 0));

    double r = 0, g = 0, b = 0;
    // The mode follows from which colours are set: only the glyph colour gives 0, only the border
    // colour 1, both 2 and neither 4.
    int mode = -1;
    const ASInt32 glyphs = VqASCabGetInt(mCab, "kColorFontC", -1);
    if (glyphs >= 0) {
        ColorOf(glyphs, &r, &g, &b);
        w.SetTextColor(r, g, b);
        mode = 0;
    }
    if (VqASCabGetInt(mCab, "kColorC", -1) >= 0)
        mode = mode == -1 ? 1 : 2;
    else if (mode == -1)
        mode = 4;
    w.SetRenderMode(mode);
    const ASInt32 fill = VqASCabGetInt(mCab, "kFillColorC", -1);
    if (fill >= 0) {
        ColorOf(fill, &r, &g, &b);
        w.SetFillColor(r, g, b);
    }
    const ASInt32 size = VqASCabGetInt(mCab, "kSizeE", 12);
    mState->SetFontSize(size, size);

    const bool embed = VqASCabGetBool(mCab, "kEmbedCH", 0) != 0;
    if (VqASCabGetInt(mCab, "kTypeC", 0) != 0) {
        const char* name = CSettingsCab(mCab).GetString("kStyleSystemC");
        if (!w.SetSystemFont(name ? name : "", embed)) {
            // With nameSystemFont false the failure is told only through the returned value.
            if (nameSystemFont)
                Fail(FormatMarkString(kTextSystemFont, {name ? name : ""}));
            result = false;
        }
    } else {
        // An index outside the table names no font: refused as a font
        // that cannot be made.
        const ASInt32 index = VqASCabGetInt(mCab, "kStyleStandardC", 0);
        // Tested before the table is read. An index of -1 is reported by its number, since there
        // is no name to show.
        const bool known = index >= 0 && index < kStandardFontCount;
        if (!known || !w.SetStandardFont(kStandardFontNames[index])) {
            Fail(FormatMarkString(kTextStandardFont,
                                  {known ? std::string(kStandardFontNames[index]) : std::to_string(index)}));
            result = false;
        }
    }
    w.SetOutline(VqASCabGetBool(mCab, "kOutlineCH", 0) != 0);
    return result;
}

// The start value is kept as text because its length sets the number of digits: 00042 gives 5,
// which the plain number 42 would lose.
void CBatesMarkEngine::BeginBatesRun(PDDoc doc)
{
    const CSettingsCab settings(mCab);
    const char* prefix = settings.GetString("kPrefix");
    const char* suffix = settings.GetString("kSuffix");
    const char* start = settings.GetString("kStartAt");
    const std::string startText = start ? start : "";
    ASInt32 pages = 0;
    try {
        pages = VqPDDocGetNumPages(doc);
    } catch (const CVqException&) {
    }
    SetBatesRun(doc, pages, startText, VqASCabGetBool(mCab, "kCounter", 0) != 0);
    SetBatesText(prefix ? prefix : "", suffix ? suffix : "", static_cast<ASInt32>(startText.size()));
}

bool CBatesMarkEngine::Prepare(PDDoc doc)
{
    auto writer = std::make_unique<CTextMarkWriter>();
    // A second, typed pointer to the writer that mWriter owns; it must be cleared wherever a
    // failure here releases the writer.
    mTextWriter = writer.get();
    mWriter = std::move(writer);
    bool result = CMarkEngine::Prepare(doc);
    if (!mSuccess) {
        mTextWriter = nullptr;
        return false;
    }
    mErrorText = MarkString(kTextCannotStamp);
    try {
        CTextMarkWriter& w = *mTextWriter;
        // A font that cannot be set makes the result false but leaves mSuccess alone, so the run
        // goes on.
        if (!ApplyTextKeys(w, false))
            result = false;
        const char* text = CSettingsCab(mCab).GetString("kTextE");
        mText = text ? text : "";
        // Only the starting text; PreparePage replaces it with the Bates number on each page.
        w.SetText(mText.c_str());
    } catch (const CVqException&) {
        mSuccess = false;
        result = false;
    }
    if (!mSuccess) {
        ReleaseAll();
        mTextWriter = nullptr;
    }
    return result;
}

bool CBatesMarkEngine::PreparePage(PDDoc, ASInt32 pageIndex)
{
    // BatesNumberText is not given the page, so the current one is recorded before the call.
    Bates().currentPage = pageIndex;
    // ReleaseAll frees the writer without clearing mTextWriter; the comparison keeps a pointer
    // left over from an earlier run from being used.
    if (mTextWriter && mWriter.get() == mTextWriter)
        mTextWriter->SetText(BatesNumberText(mPrefix, mDigits, mSuffix).c_str());
    return true;
}

}  // namespace marks
