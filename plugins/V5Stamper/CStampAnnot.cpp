/*
 * Keeps a repository PDF from which one stamp annotation per page is read, makes new stamps in it
 * from built-in drawings, PDF pages or pictures, and copies the current one onto a document's
 * page. mRecords mirrors the pages by index, so after the pages change the repository is saved,
 * closed, opened and read again, and the gallery refreshed. The current stamp and the recently
 * used list are page indices too and have to move with the pages. Pictures on disk go by a stamp's
 * NM instead, so they stay valid when indices shift.
 */
#include "plugins/V5Stamper/CStampAnnot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <cairo.h>
#include <wx/log.h>

#include "Libraries/ZURid/Utilities/BPPdfNumber.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysDesktop.h"
#include "plugins/V5Stamper/CApplyStamp.h"
#include "plugins/V5Stamper/StandardStamps.h"
#include "plugins/V5Stamper/StamperPlugIn.h"
#include "plugins/V5Stamper/StamperStrings.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CPageMarkWriter.h"
#include "plugins/marks/MarkPreferences.h"
#include "plugins/Shared/PlugInShell.h"

namespace stamper {

using namespace vq::hft;

namespace {

// Three bytes of 0xFF: no stamp in any of the three places of the list.
constexpr ASInt32 kEmptyRecentList = 0xFFFFFF;

void ReportStampError(const char* what, long line) { plugshell::ReportLastError(what, "CStampAnnot", line); }

ASAtom Key(const char* name) { return VqASAtomFromString(name); }

// Fixed numbers carry 16 fraction bits, so 98304 reads as 1.5. FloatToFixed is the way back.
double Real(CosObj obj) { return VqCosFixedValue(obj) / 65536.0; }

// At most 254 bytes of a string, as the records keep them.
std::string Text(CosObj obj)
{
    // Another type, a missing entry included, reads as empty text, so a stamp without a name or an
    // NM still loads.
    if (VqCosObjGetType(obj) != CosString)
        return {};
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(obj, &length);
    return bytes ? std::string(bytes, static_cast<std::size_t>(std::clamp<ASInt32>(length, 0, 254))) : std::string();
}

// The first annotation of repository page index; the null object without.
CosObj StampAnnotOf(PDDoc doc, ASInt32 index)
{
    // The stamp has to be the first annotation of its page. CreateAnnotFromImage keeps to this by
    // adding the stamp ahead of its pop-up.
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
    // The lookup comes first so that a handler is added just once per type. wxImage takes
    // ownership of the handler, so nothing is deleted here.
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
    // cairo hands back an error surface rather than null, so the status is what tells, and that
    // surface is destroyed as well.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return {};
    }
    cairo_t* cr = cairo_create(surface);
    // The ground is painted white whether or not a rectangle follows, so a null rect gives a plain
    // white picture instead of a transparent one.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (rect)
        VqAVDrawAnnotAppearanceToDC(form, cr, rect->left, rect->top, rect->right, rect->bottom);
    cairo_destroy(cr);
    // cairo may still hold drawing back; the flush has to come before the pixel memory is read.
    cairo_surface_flush(surface);
    wxImage image(size.x, size.y);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are stepped by cairo's stride, which may be larger than four bytes times the width.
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


ASFixed FloatToFixed(double v) { return static_cast<ASFixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

CosObj Name(CosDoc doc, const char* name) { return VqCosNewName(doc, 0, Key(name)); }

CosObj FixedArray(CosDoc doc, std::initializer_list<ASFixed> values)
{
    const CosObj array = VqCosNewArray(doc, 0, static_cast<ASInt32>(values.size()));
    ASInt32 i = 0;
    // The array's entries keep the order of the list, so callers write a rectangle as left,
    // bottom, right, top, the order PDF wants.
    for (ASFixed v : values)
        VqCosArrayPut(array, i++, VqCosNewFixed(doc, 0, v));
    return array;
}

// An indirect stream of text (not yet encoded) with the entries of dict.
CosObj NewStream(CosDoc doc, CosObj dict, const std::string& text)
{
    const auto length = static_cast<ASInt32>(text.size());
    VqCosDictPut(dict, Key("Length"), VqCosNewInteger(doc, 0, length));
    // The source stream reads from text's own memory, so it is closed on both ways out, before the
    // caller's string can go away.
    VqASStm source = VqASMemStmOpen(text.data(), length);
    if (!source)
        VqASRaiseError(kVqErrOutOfMemory);
    CosObj stream{};
    try {
        stream = VqCosInitializeStream(doc, 1, source, 0, 0, dict, VqCosNewNull(), length);
    } catch (const CVqException&) {
        VqASStmClose(source);
        throw;
    }
    VqASStmClose(source);
    return stream;
}

// The entries every form of a stamp carries: Type, Subtype, FormType, BBox
// and Matrix.
CosObj FormDict(CosDoc doc, ASFixed width, ASFixed height, ASFixed dx = 0, ASFixed dy = 0)
{
    // By default the box starts at the origin and the matrix is the identity with an optional
    // shift. CreateAnnotFromPDF replaces the BBox afterwards, because its form keeps the source
    // page's coordinates.
    const CosObj dict = VqCosNewDict(doc, 0, 8);
    VqCosDictPut(dict, Key("Type"), Name(doc, "XObject"));
    VqCosDictPut(dict, Key("Subtype"), Name(doc, "Form"));
    VqCosDictPut(dict, Key("FormType"), VqCosNewInteger(doc, 0, 1));
    VqCosDictPut(dict, Key("BBox"), FixedArray(doc, {0, 0, width, height}));
    VqCosDictPut(dict, Key("Matrix"), FixedArray(doc, {FloatToFixed(1), 0, 0, FloatToFixed(1), dx, dy}));
    return dict;
}

// The current local time in the PDF date form.
std::string DateText()
{
    const ASDate date = VqASDateNew();
    std::string text;
    // A failing clock call must not stop a stamp from being made: the text then stays empty, and
    // the date object is destroyed either way.
    try {
        VqASDateSetToCurrentLocalTime(date);
        if (const char* t = VqASDateGetTimeString(date, 1))
            text = t;
    } catch (const CVqException&) {
    }
    VqASDateDestroy(date);
    return text;
}

CosObj NewString(CosDoc doc, const std::string& text)
{
    return VqCosNewString(doc, 0, text.data(), static_cast<ASInt32>(text.size()));
}

// The keys of a stamp annotation both makers write.
void PutStampKeys(CosDoc doc, CosObj stamp, CosObj appearance, const StampCreateParams& p, const std::string& nm,
                  ASFixed width, ASFixed height)
{
    // The size factor is stored beside the stamp, not worked into it: Rect and the forms keep the
    // plain size, and ApplyStamp multiplies by VqZoom when asked to.
    VqCosDictPut(stamp, Key("VqZoom"), VqCosNewFixed(doc, 0, FloatToFixed(p.zoom)));
    const CosObj ap = VqCosNewDict(doc, 0, 1);
    VqCosDictPut(ap, Key("N"), appearance);
    VqCosDictPut(stamp, Key("AP"), ap);
    // The colour is packed with red in the lowest byte: 0x0000FF gives 1 0 0, and 0xFF0000 gives 0
    // 0 1. LoadStampData packs it back in the same order.
    VqCosDictPut(stamp, Key("C"), FixedArray(doc, {FloatToFixed((p.color & 0xFF) / 255.0),
                                                   FloatToFixed(((p.color >> 8) & 0xFF) / 255.0),
                                                   FloatToFixed(((p.color >> 16) & 0xFF) / 255.0)}));
    VqCosDictPut(stamp, Key("CA"), VqCosNewFixed(doc, 0, FloatToFixed(p.opacity)));
    VqCosDictPut(stamp, Key("F"), VqCosNewInteger(doc, 0, 4));
    VqCosDictPut(stamp, Key("M"), NewString(doc, DateText()));
    VqCosDictPut(stamp, Key("NM"), NewString(doc, nm));
    // The rectangle starts at the origin, and ApplyStamp relies on that: it reads the third and
    // fourth numbers as the width and height.
    VqCosDictPut(stamp, Key("Rect"), FixedArray(doc, {0, 0, width, height}));
    VqCosDictPut(stamp, Key("Subj"), NewString(doc, p.name));
    VqCosDictPut(stamp, Key("Subtype"), Name(doc, "Stamp"));
    // A placeholder in the stored stamp; ApplyStamp writes the current user's name into the copy.
    VqCosDictPut(stamp, Key("T"), NewString(doc, "Users Name"));
    VqCosDictPut(stamp, Key("Type"), Name(doc, "Annot"));
}

// The outer form of a stamp: the opacity through R0, then the middle form.
CosObj OuterForm(CosDoc doc, CosObj middle, double opacity, ASFixed width, ASFixed height)
{
    // The opacity sits in a graphics state of its own, apart from the drawing.
    // UpdateStampProperties can therefore change it by replacing this ExtGState entry, as long as
    // the state is called R0 there too.
    const CosObj gstate = VqCosNewDict(doc, 0, 4);
    VqCosDictPut(gstate, Key("AIS"), VqCosNewBoolean(doc, 0, 0));
    VqCosDictPut(gstate, Key("CA"), VqCosNewFixed(doc, 0, FloatToFixed(opacity)));
    VqCosDictPut(gstate, Key("Type"), Name(doc, "ExtGState"));
    VqCosDictPut(gstate, Key("ca"), VqCosNewFixed(doc, 0, FloatToFixed(opacity)));
    const CosObj states = VqCosNewDict(doc, 0, 1);
    VqCosDictPut(states, Key("R0"), gstate);
    const CosObj forms = VqCosNewDict(doc, 0, 1);
    VqCosDictPut(forms, Key("MWFOForm"), middle);
    const CosObj resources = VqCosNewDict(doc, 1, 3);
    VqCosDictPut(resources, Key("XObject"), forms);
    VqCosDictPut(resources, Key("ProcSet"), Name(doc, "PDF"));
    VqCosDictPut(resources, Key("ExtGState"), states);
    const CosObj dict = FormDict(doc, width, height);
    VqCosDictPut(dict, Key("Resources"), resources);
    // R0 and MWFOForm have to match the resource names above, or the content would find neither
    // the state nor the drawing.
    return NewStream(doc, dict, "/R0 gs /MWFOForm Do");
}

}  // namespace

bool RibbonImageRect(double width, double height, PictureRect* rect)
{
    // Written as !(width > 0), so that a NaN is refused along with zero and negative sizes.
    if (!rect || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    PictureRect r{0, 0, kRibbonImageWidth, kRibbonImageHeight};
    // The smaller factor decides, so the whole stamp fits and keeps its shape. The side that
    // limits the scale fills the picture, and the other one shrinks.
    const double sx = kRibbonImageWidth / width;
    const double sy = kRibbonImageHeight / height;
    if (sx < sy)
        r.bottom = static_cast<int>(sx * height);
    else
        r.right = static_cast<int>(sy * width);
    if (r.right < kRibbonImageWidth) {
        // Half the spare room goes to each side, with an odd pixel at the far end: 5 spare columns
        // leave 2 on the left and 3 on the right. The height below is treated the same way.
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
    // Zero by zero tells the caller that there is nothing to draw. A stamp less than one unit wide
    // or high ends here too.
    if (!(width >= 1) || !(height >= 1) || !std::isfinite(width) || !std::isfinite(height))
        return {0, 0};
    // The 1.0 keeps small stamps at their own size; larger ones shrink until the longer side is
    // kMaxPreviewSide. A very thin stamp keeps at least one pixel on its short side.
    const double scale = std::min(1.0, kMaxPreviewSide / std::max(width, height));
    return {std::max(1, static_cast<int>(width * scale)), std::max(1, static_cast<int>(height * scale))};
}

ASInt32 UpdatedRecentList(ASInt32 list, ASInt32 changed)
{
    // Three places of one byte each are renumbered after the pages changed. A negative changed
    // means a new page at the front: 0xFF0502 (2, 5, empty) becomes 0xFF0603. Otherwise it is the
    // deleted index: deleting 2 turns the same list into 0xFF04FF, where the deleted place is
    // empty and 5 has moved down to 4.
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

std::string StampPictureName(const std::string& nm)
{
    // The NM becomes part of a file name, so it is used as it stands only when short and made of
    // letters, digits, hyphens and underscores. A separator or dot sends it to the hash, and so
    // does an empty or longer name.
    const bool plain = !nm.empty() && nm.size() <= 64 && std::all_of(nm.begin(), nm.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (plain)
        return nm;
    // FNV-1a of the NM's bytes, as sixteen hex digits.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : nm) {
        // Without the cast, bytes above 127 would be negative where char is signed and would flip
        // the upper bits of the hash as well, giving other file names.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string name = "VqNM";
    // Takes four bits at a time from the top down, so leading zeros are kept and the name has 20
    // characters whatever the hash.
    for (int shift = 60; shift >= 0; shift -= 4)
        name += kHex[(hash >> shift) & 0xF];
    return name;
}

wxImage DrawFormPicture(CosObj form, wxSize size)
{
    if (size.x <= 0 || size.y <= 0)
        return {};
    // The picture is filled edge to edge, so a caller who wants the stamp's shape kept has to pass
    // a size in that proportion.
    const PictureRect whole{0, 0, size.x, size.y};
    return DrawPicture(form, size, &whole);
}

StampPlacement PlaceStamp(ASFixed x, ASFixed y, ASFixed w0, ASFixed h0, double zoom, ASInt32 rotation)
{
    // The click is the corner that lies at the top left on screen once the page is turned: the
    // lower left of the rectangle at 90, the lower right at 180, the upper right at 270. For 200 x
    // 50 at zoom 0.5 and 90 degrees, W is 100 and H is 25, so a click at (100, 300) gives 100 to
    // 125 across and 300 to 400 up.
    StampPlacement p;
    const auto W = static_cast<ASFixed>(w0 * zoom);
    const auto H = static_cast<ASFixed>(h0 * zoom);
    const ASFixed one = FloatToFixed(1);
    // The matrix turns the form and shifts it back to start at the origin. The shift uses the
    // unscaled w0 and h0, because PDF viewers fit the turned box into Rect and apply the zoom that
    // way. At 90 degrees, (x, y) goes to (h0 - y, x).
    auto matrix = [&](ASFixed a, ASFixed b, ASFixed c, ASFixed d, ASFixed e, ASFixed f) {
        p.turned = true;
        const ASFixed m[6] = {a, b, c, d, e, f};
        std::copy(m, m + 6, p.matrix);
    };
    switch (rotation) {
    case 90:
        p.rect = ASFixedRect{x, y + W, x + H, y};
        matrix(0, one, -one, 0, h0, 0);
        break;
    case 180:
        p.rect = ASFixedRect{x - W, y + H, x, y};
        matrix(-one, 0, 0, -one, w0, h0);
        break;
    case 270:
        p.rect = ASFixedRect{x - H, y, x, y - W};
        matrix(0, -one, one, 0, 0, w0);
        break;
    // Any other value, 0 included, places the stamp upright and leaves turned unset, so the caller
    // writes no matrix.
    default:
        p.rect = ASFixedRect{x, y, x + W, y - H};
        break;
    }
    return p;
}

ASInt32& CurrentStampIndex()
{
    // -1 means no stamp is chosen. The index is a repository page, so code that adds or removes
    // pages has to keep it in step, as UpdateStampProperties and DeleteStamp do.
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
        // A user's first repository starts with the standard stamps, so the
        // gallery offers what its tooltip promises; one the user emptied
        // stays empty.
        const std::string path = marks::GetStampRepositoryPath();
        std::error_code ec;
        // This has to be asked before the repository is opened, because a file may exist from then
        // on, and a repository the user emptied could not be told from a new one.
        const bool fresh = path.empty() || !std::filesystem::exists(path, ec);
        mDoc = marks::OpenStampRepository();
        if (!mDoc)
            return;
        // The standard stamps are saved at once, provided the file exists by now. An older
        // repository without pages fails the fresh test and is left empty.
        if (fresh && VqPDDocGetNumPages(mDoc) == 0 && AddStandardStamps() && !path.empty() &&
            std::filesystem::exists(path, ec))
            SaveRepository();
        const ASInt32 pages = VqPDDocGetNumPages(mDoc);
        // Records are appended, so this must run on an empty mRecords. Callers that reload go
        // through UninitializeMemoryRepository first; otherwise the indices would no longer match
        // the pages.
        mRecords.reserve(static_cast<std::size_t>(std::max<ASInt32>(pages, 0)));
        for (ASInt32 i = 0; i < pages; ++i) {
            // The record goes into the vector before it is loaded, because the picture makers
            // called during loading find it through its index.
            mRecords.emplace_back();
            LoadStampData(mRecords.back(), i);
        }
    } catch (const CVqException&) {
        ReportStampError("Couldn't initialize stamps memory repository.", __LINE__);
    }
}

void CStampAnnot::UninitializeMemoryRepository(bool save)
{
    try {
        if (save)
            SaveRepository();
        // The records mirror the open document, so they go along with it. Image pointers handed
        // out by GetRibbonImage end here.
        mRecords.clear();
        const PDDoc doc = mDoc;
        // The member is cleared before the close, so a close that throws does not leave a handle
        // to a closed document behind.
        mDoc = nullptr;
        marks::CloseStampRepository(doc, false);
    } catch (const CVqException&) {
        ReportStampError("Couldn't uninitialize stamps memory repository.", __LINE__);
    }
}

bool CStampAnnot::SaveRepository()
{
    // Without a repository there is nothing to save, which counts as success.
    if (!mDoc)
        return true;
    try {
        VqPDDocSaveWithFlags(mDoc, 0, nullptr, nullptr, nullptr, nullptr);
        return true;
    } catch (const CVqException&) {
        const char* text = StamperString(kStrRepositoryInUse);
        // The note is shown under its own handler, so that a failing message does not keep the
        // error from being reported.
        try {
            VqAVAlertNote(text);
        } catch (const CVqException&) {
        }
        ReportStampError(text, __LINE__);
        return false;
    }
}

bool CStampAnnot::LoadStampData(StampData& record, ASInt32 index)
{
    // Starts from a fresh record, so that entries the annotation lacks keep StampData's defaults,
    // zoom and opacity among them.
    record = StampData{};
    try {
        if (!mDoc || index < 0 || index >= VqPDDocGetNumPages(mDoc))
            return false;
        const PDPage page = VqPDDocAcquirePage(mDoc, index);
        ASFixedRect crop{};
        VqPDPageGetCropBox(page, &crop);
        VqPDPageRelease(page);
        // The crop box gives the size for a page whose annotation has no usable Rect; otherwise
        // the Rect below replaces it. Both have to be settled before the pictures are made, since
        // their proportions come from this record.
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
        record.nm = nm;
        const CosDoc cosDoc = VqPDDocGetCosDoc(mDoc);
        record.ribbonImagePath = marks::GetStampRibbonFolder() + StampPictureName(nm) + ".jpg";
        std::error_code ec;
        // The ribbon picture is kept between sessions under the stamp's NM and drawn only when its
        // file is missing, while the preview below is written at every load. A stamp whose look
        // changes therefore needs a new NM.
        if (!std::filesystem::exists(record.ribbonImagePath, ec))
            CreateRibbonImage(cosDoc, nm, index);
        if (EnsureHandler(wxBITMAP_TYPE_JPEG) && std::filesystem::exists(record.ribbonImagePath, ec)) {
            // Silences wxWidgets' own message about an unreadable picture; the image is then not
            // Ok, and GetRibbonImage answers null.
            wxLogNull quiet;
            record.ribbonImage.LoadFile(wxString::FromUTF8(record.ribbonImagePath), wxBITMAP_TYPE_JPEG);
        }
        CreatePreviewImage(cosDoc, nm, index);
        return true;
    } catch (const CVqException&) {
        ReportStampError("Error: LoadStampData", __LINE__);
        return false;
    }
}

void CStampAnnot::CreatePreviewImage(CosDoc cosDoc, const std::string& nm, ASInt32 index)
{
    try {
        // The size is read from mRecords, so the record must already be in the list with its width
        // and height set, as LoadStampData has it by then.
        if (index < 0 || index >= Count())
            return;
        StampData& record = mRecords[index];
        const wxSize size = PreviewImageSize(record.width, record.height);
        if (size.x <= 0 || size.y <= 0)
            return;
        const PictureRect whole{0, 0, size.x, size.y};
        const wxImage image = DrawPicture(NormalAppearance(StampAnnotOf(VqPDDocFromCosDoc(cosDoc), index)), size,
                                          &whole);
        record.previewImagePath = marks::GetStampPreviewFolder() + StampPictureName(nm) + ".bmp";
        wxLogNull quiet;
        if (!image.IsOk() || !EnsureHandler(wxBITMAP_TYPE_BMP) ||
            !image.SaveFile(wxString::FromUTF8(record.previewImagePath), wxBITMAP_TYPE_BMP))
            ReportStampError("Error: CreatePreviewImage", __LINE__);
    } catch (const CVqException&) {
        ReportStampError("Error: CreatePreviewImage", __LINE__);
    }
}

void CStampAnnot::CreateRibbonImage(CosDoc cosDoc, const std::string& nm, ASInt32 index)
{
    try {
        PictureRect rect;
        const StampData* record = At(index);
        // A stamp without a usable size still gets a file, a plain white one, so the next load
        // finds a picture instead of trying again.
        const bool placed = record && RibbonImageRect(record->width, record->height, &rect);
        const wxImage image =
            DrawPicture(NormalAppearance(StampAnnotOf(VqPDDocFromCosDoc(cosDoc), index)),
                        wxSize(kRibbonImageWidth, kRibbonImageHeight), placed ? &rect : nullptr);
        wxLogNull quiet;
        if (!image.IsOk() || !EnsureHandler(wxBITMAP_TYPE_JPEG) ||
            !image.SaveFile(wxString::FromUTF8(marks::GetStampRibbonFolder() + StampPictureName(nm) + ".jpg"),
                            wxBITMAP_TYPE_JPEG))
            ReportStampError("Error: CreateRibbonImage", __LINE__);
    } catch (const CVqException&) {
        ReportStampError("Error: CreateRibbonImage", __LINE__);
    }
}

bool CStampAnnot::AddStandardStamps()
{
    if (!mDoc)
        return false;
    PDPage page = nullptr;
    try {
        const CosDoc cos = VqPDDocGetCosDoc(mDoc);
        // One indirect font object, made once ahead of the loop and shared by the forms of all
        // standard stamps.
        const CosObj font = VqCosNewDict(cos, 1, 4);
        VqCosDictPut(font, Key("Type"), Name(cos, "Font"));
        VqCosDictPut(font, Key("Subtype"), Name(cos, "Type1"));
        VqCosDictPut(font, Key("BaseFont"), Name(cos, "Helvetica-Bold"));
        VqCosDictPut(font, Key("Encoding"), Name(cos, "WinAnsiEncoding"));
        std::vector<std::string> names;
        for (const StandardStamp& standard : StandardStamps()) {
            const StampDrawing drawing = DrawStandardStamp(standard);
            const ASFixed w = FloatToFixed(drawing.width);
            const ASFixed h = FloatToFixed(drawing.height);
            ASFixedRect media{};
            media.top = h;
            media.right = w;
            // Inserted after the last page, so the stamps keep the order of the table. On an empty
            // document this passes -1, the front. Stamps the user makes go to the front instead.
            page = VqPDDocCreatePage(mDoc, VqPDDocGetNumPages(mDoc) - 1, media);
            const CosObj middle = [&] {
                const CosObj fonts = VqCosNewDict(cos, 0, 1);
                VqCosDictPut(fonts, Key("F1"), font);
                const CosObj resources = VqCosNewDict(cos, 0, 2);
                VqCosDictPut(resources, Key("ProcSet"), Name(cos, "PDF"));
                VqCosDictPut(resources, Key("Font"), fonts);
                const CosObj dict = FormDict(cos, w, h);
                VqCosDictPut(dict, Key("Resources"), resources);
                return NewStream(cos, dict, drawing.content);
            }();
            // The page shows the stamp itself.
            const CosObj pageDict = VqPDPageGetCosObj(page);
            const CosObj pageForms = VqCosNewDict(cos, 0, 1);
            // The same form serves twice: the page's own content draws it directly, and the
            // annotation draws it through OuterForm with the opacity.
            VqCosDictPut(pageForms, Key("VqStamp"), middle);
            const CosObj pageResources = VqCosNewDict(cos, 0, 1);
            VqCosDictPut(pageResources, Key("XObject"), pageForms);
            VqCosDictPut(pageDict, Key("Resources"), pageResources);
            VqCosDictPut(pageDict, Key("Contents"), NewStream(cos, VqCosNewDict(cos, 0, 1), "/VqStamp Do"));

            StampCreateParams params;
            params.name = standard.name;
            params.opacity = 1.0;
            params.zoom = 1.0;
            // Each part is cut to a whole number and packed with red lowest, the order
            // PutStampKeys unpacks: an rgb of 1, 0, 0 becomes 0x0000FF.
            params.color = static_cast<ASInt32>(static_cast<std::uint32_t>(standard.rgb[0] * 255) |
                                                (static_cast<std::uint32_t>(standard.rgb[1] * 255) << 8) |
                                                (static_cast<std::uint32_t>(standard.rgb[2] * 255) << 16));
            const std::string nm = marks::MakeRandomStampName([&](const std::string& name) {
                std::error_code ec;
                // The names of this run are compared separately, because neither records nor
                // ribbon pictures exist for these stamps until the repository is loaded.
                return std::find(names.begin(), names.end(), name) != names.end() ||
                       std::filesystem::exists(marks::GetStampRibbonFolder() + name + ".jpg", ec);
            });
            names.push_back(nm);
            const CosObj stamp = VqCosNewDict(cos, 1, 14);
            PutStampKeys(cos, stamp, OuterForm(cos, middle, 1.0, w, h), params, nm, w, h);
            VqCosDictPut(stamp, Key("Name"), Name(cos, standard.pdfName));
            VqPDPageAddAnnot(page, -2, VqPDAnnotFromCosObj(stamp));
            // The exchange empties page before the release, so the handler below does not release
            // the same page twice if a later step fails.
            VqPDPageRelease(std::exchange(page, nullptr));
        }
        return true;
    } catch (const CVqException&) {
        if (page) {
            try {
                VqPDPageRelease(page);
            } catch (const CVqException&) {
            }
        }
        ReportStampError("Error: AddStandardStamps", __LINE__);
        return false;
    }
}

bool CStampAnnot::CreateAnnotFromPDF(const StampCreateParams& p)
{
    // Without a target document the stamp goes into the repository, and the reload at the end
    // applies to that case alone.
    const bool repository = !p.target;
    const PDDoc doc = repository ? mDoc : p.target;
    if (!doc)
        return false;
    marks::CPageMarkWriter writer;
    marks::CBPDoc target(doc);
    PDPage page = nullptr;
    bool made = false;
    try {
        std::string refusal;
        if (!writer.Source().OpenSource(p.sourcePath.c_str(), refusal)) {
            if (!refusal.empty())
                VqAVAlertNote(refusal.c_str());
            return false;
        }
        const PDDoc source = writer.Source().GetPDDoc();
        // The page number counts from 0 and is tested against the source file before anything is
        // added to the destination.
        if (p.page < 0 || p.page >= VqPDDocGetNumPages(source))
            return false;
        const PDPage sourcePage = VqPDDocAcquirePage(source, p.page);
        ASFixedRect crop{};
        VqPDPageGetCropBox(sourcePage, &crop);
        VqPDPageRelease(sourcePage);
        const ASFixed cw = VqFixedSpan(crop.left, crop.right);
        const ASFixed ch = VqFixedSpan(crop.bottom, crop.top);
        // An empty crop box is refused here, while no page has been made that would have to be
        // removed again.
        if (cw <= 0 || ch <= 0)
            return false;
        const CosDoc cos = VqPDDocGetCosDoc(doc);
        writer.SetDocument(&target);
        writer.SetSourcePage(p.page);
        if (!writer.LoadSourceContents(p.page))
            return false;
        // Resources inherited through the page tree come along too.
        writer.CopySourceResources();

        ASFixedRect media{};
        media.left = 0;
        media.top = ch;
        media.right = cw;
        media.bottom = 0;
        // -1 puts the page in front of all others, so the new stamp is page 0. The clean-up and
        // the recently used list below count on that.
        page = VqPDDocCreatePage(doc, -1, media);

        // The page's content keeps its own coordinates: the form clips to
        // the crop box there and moves its corner to the origin, so it shows
        // the cropped region.
        const CosObj pageForm = [&] {
            // A crop box from (50, 100) to (250, 200) gives a 200 x 100 stamp: BBox keeps those
            // four numbers, and the shift by -50, -100 moves the region to start at the origin.
            const CosObj dict = FormDict(cos, cw, ch, -crop.left, -crop.bottom);
            VqCosDictPut(dict, Key("BBox"), FixedArray(cos, {crop.left, crop.bottom, crop.right, crop.top}));
            VqCosDictPut(dict, Key("Resources"), writer.GetSourceResources());
            return NewStream(cos, dict, writer.GetContents(p.page));
        }();
        const CosObj middle = [&] {
            const CosObj forms = VqCosNewDict(cos, 0, 1);
            VqCosDictPut(forms, Key("PDFForm"), pageForm);
            const CosObj resources = VqCosNewDict(cos, 0, 2);
            VqCosDictPut(resources, Key("ProcSet"), Name(cos, "PDF"));
            VqCosDictPut(resources, Key("XObject"), forms);
            // The transparency group makes the source page blend as one picture, so the opacity
            // set in the outer form applies to the whole and overlapping parts do not show through
            // each other.
            const CosObj group = VqCosNewDict(cos, 0, 1);
            VqCosDictPut(group, Key("S"), Name(cos, "Transparency"));
            const CosObj dict = FormDict(cos, cw, ch);
            VqCosDictPut(dict, Key("Resources"), resources);
            VqCosDictPut(dict, Key("Group"), group);
            return NewStream(cos, dict, "/PDFForm Do");
        }();
        const CosObj outer = OuterForm(cos, middle, p.opacity, cw, ch);

        const CosObj stamp = VqCosNewDict(cos, 1, 12);
        // A name no stamp and no kept picture has: the pictures go by it.
        const std::string nm = marks::MakeRandomStampName([&](const std::string& name) {
            for (const StampData& r : mRecords)
                if (r.nm == name)
                    return true;
            std::error_code ec;
            return std::filesystem::exists(marks::GetStampRibbonFolder() + name + ".jpg", ec);
        });
        PutStampKeys(cos, stamp, outer, p, nm, cw, ch);
        VqPDPageAddAnnot(page, -2, VqPDAnnotFromCosObj(stamp));
        made = true;
    } catch (const CVqException&) {
        ReportStampError("Error: CreateAnnotFromPDF", __LINE__);
    }
    // The page is null unless it was really inserted. It is released before the deletion, and page
    // 0 is the right one to delete because it went in at the front.
    if (page) {
        try {
            VqPDPageRelease(page);
            // A page without its stamp would be a stamp without a picture.
            if (!made)
                VqPDDocDeletePages(doc, 0, 0, nullptr, nullptr);
        } catch (const CVqException&) {
        }
    }
    writer.Source().Close();
    if (made && repository) {
        // The stored list moves first, because the new front page has raised the other indices by
        // one. The save and reload then rebuild mRecords, and the gallery is refreshed last, from
        // the new records.
        UpdateRecentlyUsedStamps(-1);
        UninitializeMemoryRepository(true);
        InitializeMemoryRepository();
        RefreshStampGallery();
    }
    return made;
}

bool CStampAnnot::CreateAnnotFromImage(const StampCreateParams& p)
{
    const bool repository = !p.target;
    const PDDoc doc = repository ? mDoc : p.target;
    if (!doc || !p.stampPage || !p.image)
        return false;
    std::string nm;
    bool made = false;
    try {
        const CosDoc cos = VqPDDocGetCosDoc(doc);
        const CosObj pageDict = VqPDPageGetCosObj(p.stampPage);
        CosObj annots = VqCosDictGet(pageDict, Key("Annots"));
        if (VqCosObjGetType(annots) != CosArray) {
            annots = VqCosNewArray(cos, 0, 2);
            VqCosDictPut(pageDict, Key("Annots"), annots);
        }
        const CosObj stamp = VqCosNewDict(cos, 1, 14);
        CosObj image{};
        // The image may belong to another document. PDF objects cannot be referenced across
        // documents, so such an image is copied into this one first.
        if (p.image->GetImage())
            VqPDEImageGetCosObj(p.image->GetImage(), &image);
        if (VqCosObjGetType(image) != CosNull && VqCosObjGetDoc(image) != cos)
            image = p.image->CopyToDocument(cos);
        // Also catches an image that could not be had at all. Raising here leads to the common
        // handler, with made still false.
        if (VqCosObjGetType(image) != CosStream)
            VqASRaiseError(kVqErrBadParameter);
        const CosObj imageDict = VqCosStreamDict(image);
        // One pixel becomes one point, and the size factor is applied when the stamp is placed. A
        // PDF image fills the unit square, so for 300 x 200 pixels the content scales by 300 and
        // 200 before drawing it.
        const ASInt32 w = VqCosIntegerValue(VqCosDictGet(imageDict, Key("Width")));
        const ASInt32 h = VqCosIntegerValue(VqCosDictGet(imageDict, Key("Height")));
        // Whatever the process's locale.
        const std::string scale = ZURID_NS::BPPdfNumber(w, ZURID_NS::kBPPdfDecimals) + " 0 0 " +
                                  ZURID_NS::BPPdfNumber(h, ZURID_NS::kBPPdfDecimals) + " 0 0 cm /VqIm0 Do";

        const CosObj middle = [&] {
            const CosObj images = VqCosNewDict(cos, 0, 1);
            VqCosDictPut(images, Key("VqIm0"), image);
            const CosObj resources = VqCosNewDict(cos, 0, 2);
            VqCosDictPut(resources, Key("ProcSet"), Name(cos, "PDF"));
            VqCosDictPut(resources, Key("XObject"), images);
            const CosObj dict = VqCosNewDict(cos, 0, 4);
            // The forms are one point larger than the picture on each axis, 301 x 201 for 300 x
            // 200, while the annotation's Rect below keeps the exact size.
            VqCosDictPut(dict, Key("BBox"), FixedArray(cos, {0, 0, (w + 1) * 65536, (h + 1) * 65536}));
            VqCosDictPut(dict, Key("Resources"), resources);
            VqCosDictPut(dict, Key("Type"), Name(cos, "XObject"));
            VqCosDictPut(dict, Key("Subtype"), Name(cos, "Form"));
            // q and Q keep the scaling inside this form. The page's own content further down uses
            // the same text without them.
            return NewStream(cos, dict, std::string("q ") + scale + " Q");
        }();

        // The page shows the picture itself.
        const CosObj pageImages = VqCosNewDict(cos, 0, 1);
        VqCosDictPut(pageImages, Key("VqIm0"), image);
        const CosObj pageResources = VqCosNewDict(cos, 0, 1);
        VqCosDictPut(pageResources, Key("XObject"), pageImages);
        VqCosDictPut(pageDict, Key("Resources"), pageResources);
        VqCosDictPut(pageDict, Key("Contents"), NewStream(cos, VqCosNewDict(cos, 0, 1), scale));

        const CosObj outer = OuterForm(cos, middle, p.opacity, (w + 1) * 65536, (h + 1) * 65536);
        nm = marks::MakeRandomStampName([&](const std::string& name) {
            for (const StampData& r : mRecords)
                if (r.nm == name)
                    return true;
            std::error_code ec;
            return std::filesystem::exists(marks::GetStampRibbonFolder() + name + ".jpg", ec);
        });
        PutStampKeys(cos, stamp, outer, p, nm, w * 65536, h * 65536);
        // The stamp and its pop-up refer to each other, and the stamp refers to its page.
        // ApplyStamp takes P and Popup off before copying for that reason.
        VqCosDictPut(stamp, Key("P"), pageDict);
        const CosObj popup = VqCosNewDict(cos, 1, 6);
        VqCosDictPut(stamp, Key("Popup"), popup);
        VqCosDictPut(popup, Key("Rect"), FixedArray(cos, {0, 0, w * 65536, h * 65536}));
        VqCosDictPut(popup, Key("Open"), VqCosNewBoolean(cos, 0, 0));
        VqCosDictPut(popup, Key("F"), VqCosNewInteger(cos, 0, 28));
        VqCosDictPut(popup, Key("Parent"), stamp);
        VqCosDictPut(popup, Key("Type"), Name(cos, "Annot"));
        VqCosDictPut(popup, Key("Subtype"), Name(cos, "Popup"));
        const ASInt32 n = VqCosArrayLength(annots);
        // The stamp goes in ahead of its pop-up, because StampAnnotOf takes the first annotation
        // of the page as the stamp.
        VqCosArrayPut(annots, n, stamp);
        VqCosArrayPut(annots, n + 1, popup);
        made = true;
    } catch (const CVqException&) {
        ReportStampError("Error: CreateAnnotFromImage", __LINE__);
    }
    // The page is released whether or not the stamp was made. With a target document it stays the
    // caller's.
    if (repository) {
        // The caller made the page and hands it over.
        try {
            VqPDPageRelease(p.stampPage);
        } catch (const CVqException&) {
        }
    }
    if (made && repository) {
        UninitializeMemoryRepository(true);
        InitializeMemoryRepository();
        // Page 0 is taken to be the new stamp and the recent list is moved up by one, so the
        // caller must have inserted the page at the front of the repository.
        CreateRibbonImage(mDoc ? VqPDDocGetCosDoc(mDoc) : nullptr, nm, 0);
        UpdateRecentlyUsedStamps(-1);
        RefreshStampGallery();
    }
    return made;
}

wxImage CStampAnnot::StampPicture(ASInt32 index, wxSize size) const
{
    if (!mDoc || !At(index) || size.x <= 0 || size.y <= 0)
        return {};
    const PictureRect whole{0, 0, size.x, size.y};
    return DrawPicture(NormalAppearance(StampAnnotOf(mDoc, index)), size, &whole);
}

bool CStampAnnot::ApplyStamp(PDPage page, ASFixed x, ASFixed y, ASFixedRect* rect, bool useSizeFactor,
                             ASInt32 rotation)
{
    // Cleared at the start, so a caller finds an empty rectangle after every early or failed
    // return.
    if (rect)
        *rect = ASFixedRect{};
    PDPage stampPage = nullptr;
    try {
        const PDDoc target = VqPDPageGetDoc(page);
        // UpdateStampProperties uses this method to copy a stamp inside the repository. That case
        // needs no permission and records no undo step.
        const bool intoRepository = target == mDoc;
        if (!intoRepository && !(static_cast<ASUns32>(VqPDDocGetPermissions(target)) & kAddAnnotationsBit)) {
            VqAVAlertNote(StamperString(kStrNoPermission));
            return false;
        }
        const ASInt32 current = CurrentStampIndex();
        if (!mDoc || current < 0 || current >= VqPDDocGetNumPages(mDoc))
            return false;
        stampPage = VqPDDocAcquirePage(mDoc, current);
        const CosObj source = StampAnnotOf(mDoc, current);
        if (VqCosObjGetType(source) != CosDict)
            VqASRaiseError(kVqErrBadParameter);
        const CosDoc cos = VqPDDocGetCosDoc(target);
        const CosObj pageDict = VqPDPageGetCosObj(page);

        // The page and the pop-up stay behind: the copy gets its own page,
        // and a placed stamp has no pop-up.
        const CosObj p = VqCosDictGet(source, Key("P"));
        const CosObj popup = VqCosDictGet(source, Key("Popup"));
        const bool hadP = VqCosObjGetType(p) != CosNull;
        const bool hadPopup = VqCosObjGetType(popup) != CosNull;
        // Copying follows references, so P would bring the repository page along. Both entries are
        // taken off the source for the copy and put back on either way out, so that the repository
        // stays as it was.
        if (hadP)
            VqCosDictRemove(source, Key("P"));
        if (hadPopup)
            VqCosDictRemove(source, Key("Popup"));
        CosObj copy{};
        try {
            copy = VqCosObjCopy(source, cos, 1);
        } catch (const CVqException&) {
            if (hadP)
                VqCosDictPut(source, Key("P"), p);
            if (hadPopup)
                VqCosDictPut(source, Key("Popup"), popup);
            throw;
        }
        if (hadP)
            VqCosDictPut(source, Key("P"), p);
        if (hadPopup)
            VqCosDictPut(source, Key("Popup"), popup);
        // PDF's P entry names the page an annotation lies on, so it has to be the destination
        // page.
        VqCosDictPut(copy, Key("P"), pageDict);

        const CosObj sourceRect = VqCosDictGet(source, Key("Rect"));
        if (VqCosObjGetType(VqCosDictGet(copy, Key("Rect"))) == CosArray && VqCosArrayLength(sourceRect) >= 4) {
            double zoom = 1.0;
            if (useSizeFactor) {
                const CosObj z = VqCosDictGet(source, Key("VqZoom"));
                zoom = VqCosObjGetType(z) == CosNull ? 1.0 : Real(z);
            }
            // The upper right corner serves as width and height, which holds because stored stamps
            // have their Rect at the origin.
            const ASFixed w0 = VqCosFixedValue(VqCosArrayGet(sourceRect, 2));
            const ASFixed h0 = VqCosFixedValue(VqCosArrayGet(sourceRect, 3));
            // Brings the page's rotation into 0 to 359 even when it is negative: -90 gives -90 +
            // 360 = 270, and 450 gives 90. A rotation passed by the caller is used as it is, and
            // PlaceStamp turns only for 90, 180 and 270.
            const ASInt32 turn = rotation == kPageOwnRotation ? ((VqPDPageGetRotate(page) % 360) + 360) % 360 : rotation;
            const StampPlacement placed = PlaceStamp(x, y, w0, h0, zoom, turn);
            const ASFixedRect& r = placed.rect;
            VqCosDictPut(copy, Key("Rect"), FixedArray(cos, {r.left, r.bottom, r.right, r.top}));
            if (rect)
                *rect = r;
            if (placed.turned) {
                const CosObj n = NormalAppearance(copy);
                // The matrix goes on the copy's appearance, after the copying, so the repository's
                // own form stays upright.
                if (VqCosObjGetType(n) == CosStream)
                    VqCosDictPut(VqCosStreamDict(n), Key("Matrix"),
                                 FixedArray(cos, {placed.matrix[0], placed.matrix[1], placed.matrix[2],
                                                  placed.matrix[3], placed.matrix[4], placed.matrix[5]}));
                VqCosDictPut(copy, Key("Rotate"), VqCosNewInteger(cos, 0, turn));
            } else {
                // The copy carries over what the source had, so an upright stamp must drop an
                // inherited Rotate.
                VqCosDictRemove(copy, Key("Rotate"));
            }
        }
        VqCosDictPut(copy, Key("M"), NewString(cos, DateText()));
        // The placed stamp is dated and signed at the moment of placing, in place of the values
        // stored with the repository stamp.
        std::string user = vq::sys::CurrentUserName();
        VqCosDictPut(copy, Key("T"), NewString(cos, user.empty() ? std::string("Guest") : user));
        // Makes sure the page has an annotation array before the annotation is added to it.
        if (VqCosObjGetType(VqCosDictGet(pageDict, Key("Annots"))) != CosArray)
            VqCosDictPut(pageDict, Key("Annots"), VqCosNewArray(cos, 0, 1));

        const std::string title = "Stamp: " + Text(VqCosDictGet(copy, Key("Subj")));
        const PDAnnot annot = VqPDAnnotFromCosObj(copy);
        VqPDAnnotSetFlags(annot, 4);
        VqPDPageAddAnnot(page, -2, annot);
        // The undo step gets the annotation that is already on the page. The group is titled by
        // the stamp's name, such as "Stamp: Draft".
        if (!intoRepository) {
            VqAVDocBeginUndoGroup(title.c_str());
            VqAVDocAddUndoPageStep(page, -2, copy);
        }
        VqPDPageRelease(stampPage);
        return true;
    } catch (const CVqException&) {
        if (stampPage) {
            try {
                VqPDPageRelease(stampPage);
            } catch (const CVqException&) {
            }
        }
        ReportStampError("Error: ApplyStamp", __LINE__);
        try {
            VqAVAlertNote(StamperString(kStrApplyFailed));
        } catch (const CVqException&) {
        }
        return false;
    }
}

bool CStampAnnot::UpdateStampProperties(const StampEditParams& e)
{
    if (!mDoc || e.index < 0 || e.index >= VqPDDocGetNumPages(mDoc))
        return false;
    bool copied = false;
    bool inserted = false;
    // A new page at the front moves the current stamp from 3 to 4, for example; when that page is
    // deleted again, kept - 1 gives 3 back.
    const ASInt32 kept = CurrentStampIndex() + 1;
    try {
        // An edit does not change the stored page: the stamp is copied onto a new front page and
        // the copy is altered. The original page is not removed here.
        const ASFixedRect a4{0, FloatToFixed(841.89), FloatToFixed(595.28), 0};
        const PDPage page = VqPDDocCreatePage(mDoc, -1, a4);
        inserted = true;
        // The stamp now sits one page further on.
        CurrentStampIndex() = e.index + 1;
        ASFixedRect rect{};
        try {
            // Placed without the size factor, so the stored Rect keeps the plain size and the
            // factor stays in VqZoom, where it is rewritten below.
            copied = ApplyStamp(page, 0, FloatToFixed(841.89), &rect, false, kPageOwnRotation);
        } catch (const CVqException&) {
        }
        CurrentStampIndex() = kept;
        VqPDPageRelease(page);
        // ApplyStamp reports its own errors, so what is left is to take the empty front page off
        // again and undo the index shift.
        if (!copied) {
            VqPDDocDeletePages(mDoc, 0, 0, nullptr, nullptr);
            CurrentStampIndex() = kept - 1;
            return false;
        }
        const CosDoc cos = VqPDDocGetCosDoc(mDoc);
        const CosObj copy = StampAnnotOf(mDoc, 0);
        VqCosDictPut(copy, Key("Subj"), NewString(cos, e.name));
        VqCosDictPut(copy, Key("CA"), VqCosNewFixed(cos, 0, FloatToFixed(e.opacity)));
        const CosObj n = NormalAppearance(copy);
        // CA alone would not change the look, because the appearance stream carries its own
        // opacity. R0 is the name the outer form's content calls, so replacing that state changes
        // the drawing without touching the content.
        if (VqCosObjGetType(n) == CosStream) {
            const CosObj gstate = VqCosNewDict(cos, 0, 4);
            VqCosDictPut(gstate, Key("AIS"), VqCosNewBoolean(cos, 0, 0));
            VqCosDictPut(gstate, Key("CA"), VqCosNewFixed(cos, 0, FloatToFixed(e.opacity)));
            VqCosDictPut(gstate, Key("Type"), Name(cos, "ExtGState"));
            VqCosDictPut(gstate, Key("ca"), VqCosNewFixed(cos, 0, FloatToFixed(e.opacity)));
            const CosObj states = VqCosNewDict(cos, 0, 1);
            VqCosDictPut(states, Key("R0"), gstate);
            CosObj resources = VqCosDictGet(VqCosStreamDict(n), Key("Resources"));
            if (VqCosObjGetType(resources) != CosDict) {
                resources = VqCosNewDict(cos, 0, 1);
                VqCosDictPut(VqCosStreamDict(n), Key("Resources"), resources);
            }
            VqCosDictPut(resources, Key("ExtGState"), states);
        }
        VqCosDictPut(copy, Key("C"), FixedArray(cos, {FloatToFixed((e.color & 0xFF) / 255.0),
                                                      FloatToFixed(((e.color >> 8) & 0xFF) / 255.0),
                                                      FloatToFixed(((e.color >> 16) & 0xFF) / 255.0)}));
        const CosObj r = VqCosDictGet(copy, Key("Rect"));
        // ApplyStamp put the copy at the top left of the page. Its size is taken and the Rect
        // moved back to the origin, as a stored stamp must have it; abs covers corners given in
        // reverse.
        const ASFixed w = VqCosFixedValue(VqCosArrayGet(r, 2)) - VqCosFixedValue(VqCosArrayGet(r, 0));
        const ASFixed h = VqCosFixedValue(VqCosArrayGet(r, 3)) - VqCosFixedValue(VqCosArrayGet(r, 1));
        VqCosDictPut(copy, Key("Rect"), FixedArray(cos, {0, 0, std::abs(w), std::abs(h)}));
        VqCosDictPut(copy, Key("VqZoom"), VqCosNewFixed(cos, 0, FloatToFixed(e.zoom)));
    } catch (const CVqException&) {
        ReportStampError("Couldn't uninitialize stamps memory repository.", __LINE__);
        if (inserted && !copied) {
            try {
                VqPDDocDeletePages(mDoc, 0, 0, nullptr, nullptr);
            } catch (const CVqException&) {
            }
            CurrentStampIndex() = kept - 1;
            return false;
        }
    }
    // The copy sits at the front, so the entries of the stored list move up by one before the
    // repository is saved and read again.
    UpdateRecentlyUsedStamps(-1);
    UninitializeMemoryRepository(true);
    InitializeMemoryRepository();
    RefreshStampGallery();
    return true;
}

const wxImage* CStampAnnot::GetRibbonImage(ASInt32 index) const
{
    // The pointer is borrowed from the record and holds until the repository is next reloaded.
    // Null stands for a bad index as well as a picture that did not load.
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
        ReportStampError("Error: DeleteStamp", __LINE__);
        return false;
    }
    // The stamps behind the deleted page move down by one: with 5 current, deleting 2 leaves 4.
    // Deleting the current stamp selects the one before it, and deleting page 0 while it is
    // current leaves -1, no choice.
    if (index <= CurrentStampIndex())
        --CurrentStampIndex();
    // Reached only after the page is really gone, so the list is not renumbered for a deletion
    // that failed.
    UpdateRecentlyUsedStamps(index);
    UninitializeMemoryRepository(true);
    InitializeMemoryRepository();
    RefreshStampGallery();
    return true;
}

void CStampAnnot::UpdateRecentlyUsedStamps(ASInt32 changed)
{
    try {
        const ASCab cab = VqAVAppGetPreferenceSection("AnnotStamp");
        if (!cab)
            return;
        // A missing entry reads as an empty list, which stays empty through the renumbering. A
        // negative changed stands for a page added at the front, otherwise it is the index of the
        // deleted page.
        const ASInt32 list = VqASCabGetInt(cab, "RecentlyUsedStamps", kEmptyRecentList);
        VqASCabPutInt(cab, "RecentlyUsedStamps", UpdatedRecentList(list, changed));
    } catch (const CVqException&) {
        ReportStampError("Error: Update recently used stamps list - The stamps order couldn't be stored to repository", __LINE__);
    }
}

}  // namespace stamper
