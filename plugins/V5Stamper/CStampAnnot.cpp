#include "plugins/V5Stamper/CStampAnnot.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <cairo.h>
#include <wx/log.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Stamper/StamperStrings.h"
#include "plugins/marks/MarkPreferences.h"

namespace stamper {

using namespace vq::hft;

namespace {

constexpr ASInt32 kEmptyRecentList = 0xFFFFFF;

void Report(const char* what, long line)
{
    try {
        VqASReportError(what, VqASGetLastErrorCode(), 0, "CStampAnnot", line);
    } catch (const CVqException&) {
    }
}

ASAtom Key(const char* name) { return VqASAtomFromString(name); }

double Real(CosObj obj) { return VqCosFixedValue(obj) / 65536.0; }

// At most 254 bytes of a string, as the records keep them.
std::string Text(CosObj obj)
{
    if (VqCosObjGetType(obj) != CosString)
        return {};
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(obj, &length);
    return bytes ? std::string(bytes, static_cast<std::size_t>(std::clamp<ASInt32>(length, 0, 254))) : std::string();
}

// The first annotation of repository page index; the null object without.
CosObj StampAnnotOf(PDDoc doc, ASInt32 index)
{
    const CosObj annots = VqCosDictGet(VqPDDocGetPageObjByNum(doc, index), Key("Annots"));
    if (VqCosObjGetType(annots) != CosArray || VqCosArrayLength(annots) < 1)
        return CosObj{};
    return VqCosArrayGet(annots, 0);
}

CosObj NormalAppearance(CosObj annot)
{
    return VqCosDictGet(VqCosDictGet(annot, Key("AP")), Key("N"));
}

bool EnsureHandler(wxBitmapType type)
{
    if (wxImage::FindHandler(type))
        return true;
    if (type == wxBITMAP_TYPE_JPEG)
        wxImage::AddHandler(new wxJPEGHandler);
    else if (type == wxBITMAP_TYPE_BMP)
        wxImage::AddHandler(new wxBMPHandler);
    return wxImage::FindHandler(type) != nullptr;
}

// A white picture of size with the stamp's appearance drawn into rect, as
// an image the encoders take; an empty image when it cannot be made.
wxImage DrawPicture(CosObj form, wxSize size, const PictureRect* rect)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.x, size.y);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (rect)
        VqAVDrawAnnotAppearanceToDC(form, cr, rect->left, rect->top, rect->right, rect->bottom);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    wxImage image(size.x, size.y);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            // Premultiplied over an opaque white ground: alpha is 255.
            const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace

bool RibbonImageRect(double width, double height, PictureRect* rect)
{
    if (!rect || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    PictureRect r{0, 0, kRibbonImageWidth, kRibbonImageHeight};
    const double sx = kRibbonImageWidth / width;
    const double sy = kRibbonImageHeight / height;
    if (sx < sy)
        r.bottom = static_cast<int>(sx * height);
    else
        r.right = static_cast<int>(sy * width);
    if (r.right < kRibbonImageWidth) {
        const int d = (kRibbonImageWidth - r.right) / 2;
        r.left = d;
        r.right += d;
    }
    if (r.bottom < kRibbonImageHeight) {
        const int d = (kRibbonImageHeight - r.bottom) / 2;
        r.top = d;
        r.bottom += d;
    }
    *rect = r;
    return true;
}

wxSize PreviewImageSize(double width, double height)
{
    if (!(width >= 1) || !(height >= 1) || !std::isfinite(width) || !std::isfinite(height))
        return {0, 0};
    const double scale = std::min(1.0, kMaxPreviewSide / std::max(width, height));
    return {std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale))};
}

ASInt32 UpdatedRecentList(ASInt32 list, ASInt32 changed)
{
    ASInt32 out = 0;
    for (int i = 0; i < 3; ++i) {
        int b = (list >> (8 * i)) & 0xFF;
        if (b != 0xFF) {
            if (changed < 0)
                ++b;  // 254 grows out of the list: 255 is empty
            else if (b == changed)
                b = 0xFF;
            else if (b > changed)
                --b;
        }
        out |= b << (8 * i);
    }
    return out;
}

ASInt32& CurrentStampIndex()
{
    static ASInt32 index = -1;
    return index;
}

CStampAnnot& CStampAnnot::Instance()
{
    static CStampAnnot instance;
    return instance;
}

void CStampAnnot::InitializeMemoryRepository()
{
    try {
        mDoc = marks::OpenStampRepository();
        if (!mDoc)
            return;
        const ASInt32 pages = VqPDDocGetNumPages(mDoc);
        mRecords.reserve(static_cast<std::size_t>(std::max<ASInt32>(pages, 0)));
        for (ASInt32 i = 0; i < pages; ++i) {
            mRecords.emplace_back();
            LoadStampData(mRecords.back(), i);
        }
    } catch (const CVqException&) {
        Report("Couldn't initialize stamps memory repository.", __LINE__);
    }
}

void CStampAnnot::UninitializeMemoryRepository(bool save)
{
    try {
        if (save)
            SaveRepository();
        mRecords.clear();
        const PDDoc doc = mDoc;
        mDoc = nullptr;
        marks::CloseStampRepository(doc, false);
    } catch (const CVqException&) {
        Report("Couldn't uninitialize stamps memory repository.", __LINE__);
    }
}

bool CStampAnnot::SaveRepository()
{
    if (!mDoc)
        return true;
    try {
        VqPDDocSaveWithFlags(mDoc, 0, nullptr, nullptr, nullptr, nullptr);
        return true;
    } catch (const CVqException&) {
        const char* text = StamperString(kStrRepositoryInUse);
        try {
            VqAVAlertNote(text);
        } catch (const CVqException&) {
        }
        Report(text, __LINE__);
        return false;
    }
}

bool CStampAnnot::LoadStampData(StampData& record, ASInt32 index)
{
    record = StampData{};
    try {
        if (!mDoc || index < 0 || index >= VqPDDocGetNumPages(mDoc))
            return false;
        const PDPage page = VqPDDocAcquirePage(mDoc, index);
        ASFixedRect crop{};
        VqPDPageGetCropBox(page, &crop);
        VqPDPageRelease(page);
        record.width = (crop.right - crop.left) / 65536.0;
        record.height = (crop.top - crop.bottom) / 65536.0;
        const CosObj annot = StampAnnotOf(mDoc, index);
        const CosObj rect = VqCosDictGet(annot, Key("Rect"));
        if (VqCosObjGetType(rect) == CosArray && VqCosArrayLength(rect) >= 4) {
            record.width = Real(VqCosArrayGet(rect, 2)) - Real(VqCosArrayGet(rect, 0));
            record.height = Real(VqCosArrayGet(rect, 3)) - Real(VqCosArrayGet(rect, 1));
        }
        if (const CosObj zoom = VqCosDictGet(annot, Key("VqZoom")); VqCosObjGetType(zoom) != CosNull)
            record.zoom = Real(zoom);
        record.name = Text(VqCosDictGet(annot, Key("Subj")));
        if (const CosObj ca = VqCosDictGet(annot, Key("CA")); VqCosObjGetType(ca) != CosNull)
            record.opacity = Real(ca);
        const CosObj c = VqCosDictGet(annot, Key("C"));
        if (VqCosObjGetType(c) == CosArray && VqCosArrayLength(c) >= 3)
            for (int k = 0; k < 3; ++k)
                record.color |= (static_cast<ASInt32>(Real(VqCosArrayGet(c, k)) * 255) & 0xFF) << (8 * k);
        const std::string nm = Text(VqCosDictGet(annot, Key("NM")));
        const CosDoc cosDoc = VqPDDocGetCosDoc(mDoc);
        record.ribbonImagePath = marks::GetStampRibbonFolder() + nm + ".jpg";
        std::error_code ec;
        if (!std::filesystem::exists(record.ribbonImagePath, ec))
            CreateRibbonImage(cosDoc, nm, index);
        if (EnsureHandler(wxBITMAP_TYPE_JPEG) && std::filesystem::exists(record.ribbonImagePath, ec)) {
            wxLogNull quiet;
            record.ribbonImage.LoadFile(wxString::FromUTF8(record.ribbonImagePath), wxBITMAP_TYPE_JPEG);
        }
        CreatePreviewImage(cosDoc, nm, index);
        return true;
    } catch (const CVqException&) {
        Report("Error: LoadStampData", __LINE__);
        return false;
    }
}

void CStampAnnot::CreatePreviewImage(CosDoc cosDoc, const std::string& nm, ASInt32 index)
{
    try {
        if (index < 0 || index >= Count())
            return;
        StampData& record = mRecords[index];
        const wxSize size = PreviewImageSize(record.width, record.height);
        if (size.x <= 0 || size.y <= 0)
            return;
        const PictureRect whole{0, 0, size.x, size.y};
        const wxImage image = DrawPicture(NormalAppearance(StampAnnotOf(VqPDDocFromCosDoc(cosDoc), index)), size,
                                          &whole);
        record.previewImagePath = marks::GetStampPreviewFolder() + nm + ".bmp";
        wxLogNull quiet;
        if (!image.IsOk() || !EnsureHandler(wxBITMAP_TYPE_BMP) ||
            !image.SaveFile(wxString::FromUTF8(record.previewImagePath), wxBITMAP_TYPE_BMP))
            Report("Error: CreatePreviewImage", __LINE__);
    } catch (const CVqException&) {
        Report("Error: CreatePreviewImage", __LINE__);
    }
}

void CStampAnnot::CreateRibbonImage(CosDoc cosDoc, const std::string& nm, ASInt32 index)
{
    try {
        PictureRect rect;
        const StampData* record = At(index);
        const bool placed = record && RibbonImageRect(record->width, record->height, &rect);
        const wxImage image =
            DrawPicture(NormalAppearance(StampAnnotOf(VqPDDocFromCosDoc(cosDoc), index)),
                        wxSize(kRibbonImageWidth, kRibbonImageHeight), placed ? &rect : nullptr);
        wxLogNull quiet;
        if (!image.IsOk() || !EnsureHandler(wxBITMAP_TYPE_JPEG) ||
            !image.SaveFile(wxString::FromUTF8(marks::GetStampRibbonFolder() + nm + ".jpg"), wxBITMAP_TYPE_JPEG))
            Report("Error: CreateRibbonImage", __LINE__);
    } catch (const CVqException&) {
        Report("Error: CreateRibbonImage", __LINE__);
    }
}

const wxImage* CStampAnnot::GetRibbonImage(ASInt32 index) const
{
    const StampData* record = At(index);
    return record && record->ribbonImage.IsOk() ? &record->ribbonImage : nullptr;
}

bool CStampAnnot::DeleteStamp(ASInt32 index)
{
    try {
        if (!mDoc || index < 0 || index >= VqPDDocGetNumPages(mDoc))
            return false;
        VqPDDocDeletePages(mDoc, index, index, nullptr, nullptr);
    } catch (const CVqException&) {
        Report("Error: DeleteStamp", __LINE__);
        return false;
    }
    if (index <= CurrentStampIndex())
        --CurrentStampIndex();
    UpdateRecentlyUsedStamps(index);
    UninitializeMemoryRepository(true);
    InitializeMemoryRepository();
    return true;
}

void CStampAnnot::UpdateRecentlyUsedStamps(ASInt32 changed)
{
    try {
        const ASCab cab = VqAVAppGetPreferenceSection("AnnotStamp");
        if (!cab)
            return;
        const ASInt32 list = VqASCabGetInt(cab, "RecentlyUsedStamps", kEmptyRecentList);
        VqASCabPutInt(cab, "RecentlyUsedStamps", UpdatedRecentList(list, changed));
    } catch (const CVqException&) {
        Report("Error: Update recently used stamps list - The stamps order couldn't be stored to repository", __LINE__);
    }
}

}  // namespace stamper
