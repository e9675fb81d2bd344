/*
 * Decides what the stamp windows show and do, without a window of its own. The properties model
 * turns a chosen file into a temporary document with one stamp for the preview; on saving it makes
 * the stamp in the repository or changes the stored one. The list model mirrors the repository's
 * names and keeps its selection valid through deletions. Both describe the preview in a
 * PreviewState, and LayOutPreview works out the pixel rectangles. Initialise has to run before
 * Save, which refuses otherwise. New and edited stamps go in as the first page, so a replaced
 * stamp is then one index further on.
 */
#include "plugins/V5Stamper/StampDialogModels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPImage.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysShell.h"
#include "plugins/V5Stamper/CAVToolStamp.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "plugins/V5Stamper/StamperStrings.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/ui/MarkPictures.h"
#include "plugins/Shared/PlugInShell.h"

namespace stamper {

using namespace vq::hft;
using namespace ZURID_NS;

namespace {

double PointsToMm(double points) { return points * 25.4 / 72.0; }
// 16.16 fixed point, rounded to the nearest step: 1.5 becomes 98304. The 0.5 takes the sign of v
// because the cast cuts towards zero.
ASFixed ToFixed(double v) { return static_cast<ASFixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// The page an image stamp is placed on, 210 x 297 mm or about 595.28 x 841.89 points. PDF
// coordinates run upwards, so top is the larger number.
const ASFixedRect& A4()
{
    static const ASFixedRect a4{0, ToFixed(297 / 25.4 * 72), ToFixed(210 / 25.4 * 72), 0};
    return a4;
}

using plugshell::ReportLastError;

}  // namespace

// Works in panel pixels. s is pixels per unit of kPaperSizes, and the factor 10 turns the stamp's
// millimetres into that unit: with s = 0.1, a stamp 50 mm wide at scale 0.5 gets 10 * 50 * 0.1 *
// 0.5 = 25 pixels. The result is filled step by step, so an early return leaves the later parts at
// their defaults.
PreviewLayout LayOutPreview(int width, int height, int paper, double stampWidthMm, double stampHeightMm, double scale)
{
    PreviewLayout l;
    paper = std::clamp(paper, 0, 5);
    const PreviewRect area{5, 5, width - 5, height - 5};
    const double pw = kPaperSizes[paper][0], ph = kPaperSizes[paper][1];
    if (area.Width() <= 0 || area.Height() <= 0)
        return l;
    const double s = std::min(area.Height() / ph, area.Width() / pw);
    const int sw = static_cast<int>(s * pw), sh = static_cast<int>(s * ph);
    l.sheet.left = area.left + (area.Width() - sw) / 2;
    l.sheet.top = area.top + (area.Height() - sh) / 2;
    l.sheet.right = l.sheet.left + sw;
    l.sheet.bottom = l.sheet.top + sh;
    const double tw = 10 * stampWidthMm * s * scale, th = 10 * stampHeightMm * s * scale;
    // The negated test turns away a NaN size too, along with 0 and anything under one pixel, which
    // would give an empty picture.
    if (!(tw >= 1) || !(th >= 1))
        return l;
    // Measured against the whole panel, not the sheet: a stamp may overhang the paper and still be
    // drawn.
    if (tw > width || th > height) {
        l.tooLarge = true;
        return l;
    }
    const int iw = static_cast<int>(tw), ih = static_cast<int>(th);
    l.stamp.left = (width - iw) / 2;
    l.stamp.top = (height - ih) / 2;
    l.stamp.right = l.stamp.left + iw;
    l.stamp.bottom = l.stamp.top + ih;
    l.drawStamp = true;
    return l;
}

// Does nothing while a temporary document is shown, whose size was set when it was made; a stored
// stamp's size would otherwise replace it. An index without a record also keeps the old size.
void PreviewState::SizeFromRecord()
{
    if (doc)
        return;
    const StampData* record = CStampAnnot::Instance().At(stampIndex);
    if (!record)
        return;
    const double factor = useStampZoom ? record->zoom : 1.0;
    stampHeightMm = PointsToMm(factor * record->height);
    stampWidthMm = PointsToMm(factor * record->width);
}

void PreviewState::CloseDoc()
{
    if (!doc)
        return;
    try {
        VqPDDocClose(doc);
    } catch (const CVqException&) {
    }
    // Cleared even when closing failed, so a second call or the destructor does not close the same
    // handle again.
    doc = nullptr;
}

// ---- Stamp properties -----------------------------------------------------

StampPropertiesModel::StampPropertiesModel(ASInt32 index, AlertProc alert) : mIndex(index), mAlert(std::move(alert))
{
}

StampPropertiesModel::~StampPropertiesModel() { mPreview.CloseDoc(); }

void StampPropertiesModel::Alert(const std::string& text) const
{
    if (mAlert) {
        mAlert(text);
        return;
    }
    try {
        VqAVAlertNote(text.c_str());
    } catch (const CVqException&) {
    }
}

std::string StampPropertiesModel::OpacityLabel() const { return std::to_string(mOpacity) + "%"; }

// A new stamp starts at 100 per cent, opaque and yellow: in the order BBGGRR, 0x0000FFFF has red
// and green full. For an index from 0 up LoadStamp replaces these values with the record's.
void StampPropertiesModel::Initialise()
{
    mColor = 0x0000FFFF;
    mOpacity = 100;
    mPaper = 0;
    mName = "Untitled";
    mSize = 100;
    if (mIndex >= 0)
        LoadStamp();
    else
        mSaveEnabled = false;
    // Keeps the size factor of a stored stamp from counting twice: SizeFromRecord then gives the
    // unscaled size, and scale holds the factor set in the dialog.
    mPreview.useStampZoom = false;
    mInitialised = true;
}

// Factors become whole per cent, so a zoom of 1.5 is shown as 150. The preview sizes set here last
// until the next paint, when SizeFromRecord replaces them.
void StampPropertiesModel::LoadStamp()
{
    const StampData* record = CStampAnnot::Instance().At(mIndex);
    if (!record)
        return;
    mColor = record->color;
    mOpacity = static_cast<int>(record->opacity * 100);
    mName = record->name;
    mSize = static_cast<int>(record->zoom * 100);
    mPreview.stampIndex = mIndex;
    mPreview.scale = record->zoom;
    mPreview.stampHeightMm = PointsToMm(record->height * record->zoom);
    mPreview.stampWidthMm = PointsToMm(record->width * record->zoom);
    mPreview.paper = mPaper;
    EnableSaveIfNamed();
}

void StampPropertiesModel::SetName(const std::string& name)
{
    mName = name;
    if (mInitialised)
        EnableSaveIfNamed();
}

// Takes a number that Save will refuse as well, so the preview can follow the typing; 150 makes a
// scale of 1.5.
void StampPropertiesModel::SetSize(int size)
{
    mSize = size;
    if (mInitialised)
        mPreview.scale = size / 100.0;
}

void StampPropertiesModel::SetOpacity(int percent) { mOpacity = std::clamp(percent, 0, 100); }

void StampPropertiesModel::SetPaper(int paper)
{
    mPaper = std::clamp(paper, 0, 5);
    mPreview.paper = mPaper;
}

// An empty path in an edit makes CheckFile clear mSourcePath, and FileLeft then brings the stored
// stamp back, so that Save changes only its properties.
void StampPropertiesModel::Browse(const std::string& chosen)
{
    mFileText = chosen;
    try {
        CheckFile();
        FileLeft();
    } catch (const CVqException&) {
    }
}

void StampPropertiesModel::FileLeft()
{
    if (!mFileText.empty() || mIndex < 0) {
        CheckFile();
        return;
    }
    // Back to the stamp being edited.
    const StampData* record = CStampAnnot::Instance().At(mIndex);
    if (!record)
        return;
    mPreview.CloseDoc();
    mPreview.stampIndex = mIndex;
    mPreview.scale = mSize / 100.0;
    mPreview.stampHeightMm = PointsToMm(record->height * record->zoom);
    mPreview.stampWidthMm = PointsToMm(record->width * record->zoom);
    mPreview.paper = mPaper;
    EnableSaveIfNamed();
}

// Turns the file text into mSourcePath, mSourceType and a preview. Save is switched off first and
// comes back only after a preview was made, so each early return leaves it off. A file that gives
// no preview has its path cleared again, because Save takes a filled mSourcePath for a new
// picture.
void StampPropertiesModel::CheckFile()
{
    mSaveEnabled = false;
    if (mFileText.empty() && mIndex < 0)
        return;
    mSourcePath.clear();
    mSourceType = kBPFileTypeOther;
    try {
        CBPFileSpec file(mFileText.c_str());
        if (mFileText.empty() || !file.Exists()) {
            Alert(StamperString(kStrFileMissing));
            mPreview.CloseDoc();
            mPreview.stampIndex = -1;
            return;
        }
        ASInt32 type = 0;
        if (!file.GetFileType(type)) {
            Alert(StamperString(kStrUnsupportedFile));
            return;
        }
        std::string source = mFileText;
        // The copy stays on disk in the private temporary folder: the stamp
        // is made from it when the dialog saves.
        if (marks::NeedsPictureConversion(type)) {
            source = marks::PictureAsPng(mFileText);
            type = kBPFileTypePNG;
            if (source.empty()) {
                Alert(StamperString(kStrUnsupportedFile));
                return;
            }
        }
        mSourcePath = source;
        mSourceType = type;
        bool made = false;
        if (type == kBPFileTypePDF)
            made = MakePdfPreview();
        else if (type == kBPFileTypeJPEG || type == kBPFileTypeTIFF || type == kBPFileTypePNG)
            made = MakeImagePreview();
        else {
            mSourcePath.clear();
            mSourceType = kBPFileTypeOther;
            return;
        }
        if (made) {
            EnableSaveIfNamed();
        } else {
            mSourcePath.clear();
            mSourceType = kBPFileTypeOther;
            Alert(StamperString(kStrUnsupportedFile));
        }
    } catch (const CVqException&) {
    }
}

bool StampPropertiesModel::MakeImagePreview()
{
    try {
        mPreview.CloseDoc();
        mPreview.doc = VqPDDocCreate();
        ASInt32 w = 0, h = 0;
        {
            CBPImage image(mPreview.doc);
            CBPFileSpec file(mSourcePath.c_str());
            if (!image.LoadFromFile(file, 0) || !image.GetPixelSize(w, h)) {
                mPreview.CloseDoc();
                return false;
            }
            w = static_cast<ASInt32>(w * mSize / 100.0);
            h = static_cast<ASInt32>(h * mSize / 100.0);
            // -1 puts the page before the first one. In the new document it becomes page 0, where
            // the preview panel looks for the stamp.
            const PDPage page = VqPDDocCreatePage(mPreview.doc, -1, A4());
            StampCreateParams p;
            p.target = mPreview.doc;
            p.stampPage = page;
            p.image = &image;
            p.name = "TempStamp";
            p.opacity = 1.0;
            p.color = mColor;
            p.zoom = mSize / 100.0;
            const bool made = CStampAnnot::Instance().CreateAnnotFromImage(p);
            VqPDPageRelease(page);
            if (!made) {
                mPreview.CloseDoc();
                return false;
            }
        }
        mPreview.stampIndex = 0;
        mPreview.stampHeightMm = PointsToMm(h);
        mPreview.stampWidthMm = PointsToMm(w);
        mPreview.paper = mPaper;
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool StampPropertiesModel::MakePdfPreview()
{
    try {
        mPreview.CloseDoc();
        mPreview.doc = VqPDDocCreate();
        StampCreateParams p;
        // Naming a target keeps the temporary stamp out of the repository, which would otherwise
        // receive it.
        p.target = mPreview.doc;
        p.sourcePath = mSourcePath;
        p.page = 0;
        p.name = "TempStamp";
        p.opacity = 1.0;
        p.color = mColor;
        p.zoom = mSize / 100.0;
        if (!CStampAnnot::Instance().CreateAnnotFromPDF(p)) {
            mPreview.CloseDoc();
            return false;
        }
        // The stamp call returns no size, so the file is opened once more to measure the crop box
        // of its first page. Fixed numbers have 65536 steps to a point: a width of 40108032 is 612
        // points.
        marks::CBPDoc source;
        if (!source.OpenFile(mSourcePath.c_str()))
            return false;
        const PDPage page = VqPDDocAcquirePage(source.GetPDDoc(), 0);
        ASFixedRect crop{};
        VqPDPageGetCropBox(page, &crop);
        VqPDPageRelease(page);
        source.Close();
        const double w = (crop.right - crop.left) / 65536.0 * mSize / 100.0;
        const double h = (crop.top - crop.bottom) / 65536.0 * mSize / 100.0;
        mPreview.stampIndex = 0;
        mPreview.stampHeightMm = PointsToMm(static_cast<int>(h));
        mPreview.stampWidthMm = PointsToMm(static_cast<int>(w));
        mPreview.paper = mPaper;
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool StampPropertiesModel::MakeStamp()
{
    CStampAnnot& stamps = CStampAnnot::Instance();
    StampCreateParams p;
    p.name = mName;
    p.opacity = std::clamp(mOpacity / 100.0, 0.0, 1.0);
    p.color = mColor;
    p.zoom = mSize / 100.0;
    if (mSourceType == kBPFileTypePDF) {
        p.sourcePath = mSourcePath;
        p.page = 0;
        return stamps.CreateAnnotFromPDF(p);
    }
    const PDDoc repository = stamps.Document();
    if (!repository)
        return false;
    // Shows after a failure whether the new page was left behind: with 12 pages before and 13
    // after, page 0 is the leftover.
    const ASInt32 pages = VqPDDocGetNumPages(repository);
    bool made = false;
    {
        CBPImage image(repository);
        CBPFileSpec file(mSourcePath.c_str());
        if (!image.LoadFromFile(file, 0))
            return false;
        p.stampPage = VqPDDocCreatePage(repository, -1, A4());
        p.image = &image;
        // Without a target this can save and reload the repository, so the handle taken above may
        // be out of date afterwards. The clean-up below asks for the document again.
        made = stamps.CreateAnnotFromImage(p);
    }
    // A page the stamp did not land on would be a stamp without a picture.
    if (!made && stamps.Document() && VqPDDocGetNumPages(stamps.Document()) > pages)
        VqPDDocDeletePages(stamps.Document(), 0, 0, nullptr, nullptr);
    return made;
}

bool StampPropertiesModel::Save()
{
    if (!mInitialised)
        return false;
    mSelectSize = false;
    if (mSize < 10 || mSize > 800) {
        char text[128];
        // The string is a format for two int values, the limits; a new wording has to keep both.
        std::snprintf(text, sizeof text, StamperString(kStrSizeRange), 10, 800);
        Alert(text);
        mSelectSize = true;
        return false;
    }
    CStampAnnot& stamps = CStampAnnot::Instance();
    // Comes before the stamps are changed. When saving fails, the user has been told and the
    // stamps stay as they are.
    if (!stamps.SaveRepository())
        return false;
    if (mName.empty()) {
        Alert(StamperString(kStrSpecifyName));
        return false;
    }
    if (mIndex < 0 && mSourcePath.empty()) {
        Alert(StamperString(kStrSpecifyFile));
        return false;
    }
    const double opacity = std::clamp(mOpacity / 100.0, 0.0, 1.0);
    try {
        if (mIndex >= 0 && mSourcePath.empty()) {
            // The old stamp goes only once its copy is there.
            if (!stamps.UpdateStampProperties({mIndex, mName, opacity, mColor, mSize / 100.0})) {
                Alert(StamperString(kStrMakeFailed));
                return false;
            }
            // The copy went in as page 0 and pushed the old stamp back by one: stamp 3 is now at
            // 4.
            stamps.DeleteStamp(mIndex + 1);
            return true;
        }
        // The new stamp first: the old one goes only when it is made.
        if (!MakeStamp()) {
            Alert(StamperString(kStrMakeFailed));
            return false;
        }
        if (mIndex >= 0)
            stamps.DeleteStamp(mIndex + 1);
        // Reached only by a stamp with a new picture, which is now page 0. Once it is selected,
        // the Stamp tool becomes active if a document is open to place it in.
        if (SelectStamp(0, true)) {
            const AVDoc doc = VqAVAppGetActiveDoc();
            const AVTool tool = VqAVAppGetToolByType(VqASAtomFromString("Stamp"));
            if (doc && tool)
                VqAVDocSetActiveTool(doc, tool, 0);
        }
    } catch (const CVqException&) {
        ReportLastError("Error: Creating/Editing stamp", "CStampPropertiesDlg", __LINE__);
        Alert(StamperString(kStrMakeFailed));
        return false;
    }
    return true;
}

// ---- Manage stamps --------------------------------------------------------

void ManageStampsModel::LoadStampAnnots()
{
    // Names keep the order of the records, so a position in the list is also the index for editing
    // and deleting. An empty repository leaves -1 selected.
    mNames.clear();
    mSelected = -1;
    const CStampAnnot& stamps = CStampAnnot::Instance();
    for (ASInt32 i = 0; i < stamps.Count(); ++i) {
        const StampData* record = stamps.At(i);
        if (!record) {
            ReportLastError("Error: CManageStampsDlg::LoadStampAnnots ... lStampDataP == NULL", "CManageStampsDlg", __LINE__);
            continue;
        }
        mNames.push_back(record->name);
    }
    if (!mNames.empty())
        mSelected = 0;
    UpdatePreview();
}

void ManageStampsModel::Select(int index)
{
    mSelected = mNames.empty() ? -1 : std::clamp(index, 0, static_cast<int>(mNames.size()) - 1);
    UpdatePreview();
}

void ManageStampsModel::SetPaper(int paper)
{
    mPaper = std::clamp(paper, 0, 5);
    UpdatePreview();
}

void ManageStampsModel::UpdatePreview()
{
    mPreview.stampIndex = mSelected;
    mPreview.paper = mPaper;
    mPreview.SizeFromRecord();
}

// Asks, then saves, then deletes: a no or a failed save leaves the list and the stamps alone. A
// missing confirm counts as no.
void ManageStampsModel::Delete(const std::function<bool()>& confirm)
{
    if (!confirm || !confirm())
        return;
    if (mSelected < 0)
        return;
    CStampAnnot& stamps = CStampAnnot::Instance();
    if (!stamps.SaveRepository())
        return;
    const int i = mSelected;
    mNames.erase(mNames.begin() + i);
    // Selects the stamp before the deleted one, or the first when 0 or 1 goes: deleting 3 of five
    // stamps selects 2.
    if (i >= 2)
        mSelected = i - 1;
    else
        mSelected = mNames.empty() ? -1 : 0;
    if (!stamps.DeleteStamp(i))
        ReportLastError("Error during deleting stamp", "CManageStampsDlg", __LINE__);
    // The list follows the repository, whatever happened.
    const int keep = mSelected;
    // Reads the names again, so one that could not be deleted returns to the list. This resets the
    // selection, which is why it was kept aside; it is restored only where it still fits.
    LoadStampAnnots();
    if (keep >= 0 && keep < static_cast<int>(mNames.size()))
        mSelected = keep;
    UpdatePreview();
}

}  // namespace stamper
