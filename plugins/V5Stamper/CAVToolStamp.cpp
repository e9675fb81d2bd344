/*
 * Implements the stamp tool: choosing a stamp, showing it as the mouse pointer and placing it with
 * a click. SelectStamp turns a gallery position into a stamp index, updates the recently used list
 * and builds a cursor at the view's zoom. While the tool is active, view and document
 * notifications repeat that selection so the cursor keeps the right size. A click switches back to
 * the default tool, centres the stamp on the point within the page's crop box and applies it. All
 * of this shares gTool, which AVToolStamp_Initialize must fill before the tool is used.
 */
#include "plugins/V5Stamper/CAVToolStamp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "plugins/V5Stamper/StamperPlugIn.h"
#include "plugins/V5Stamper/StamperStrings.h"
#include "plugins/Shared/PlugInShell.h"

namespace stamper {

using namespace vq::hft;

namespace {

constexpr ASInt32 kCrossCursor = 221;
constexpr ASInt32 kPressedCursor = 225;
constexpr ASInt32 kPageViewChanged = 1015;
constexpr ASInt32 kDocActivated = 1003;
constexpr ASUns32 kScrolled = 1;

// The state has static lifetime because the application is given the address of record when the
// tool is registered, and StampTool returns the same address.
struct ToolState {
    AVToolRec record{};
    ASAtom type = ASAtomNull;
    AVCursor pressed = nullptr;
    // A picture cursor of ours (released when replaced), or the cross.
    AVCursor cursor = nullptr;
    bool pictureCursor = false;
    bool listening = false;
};
ToolState gTool;

void ReportToolError(const char* what, long line) { plugshell::ReportLastError(what, "CAVToolStamp", line); }

// Called from exception handlers, so it swallows its own exceptions instead of letting a second
// one escape into the application.
void Alert(int text)
{
    try {
        VqAVAlertNote(StamperString(text));
    } catch (const CVqException&) {
    }
}

// The recently used list packs three stamp indices into one integer, the latest in the lowest
// byte: in 0x030201 the latest is 1, then 2, then 3. A byte of 0xFF marks an empty place.
int Byte(ASInt32 list, int i) { return (list >> (8 * i)) & 0xFF; }
ASInt32 List(int b0, int b1, int b2) { return b0 | b1 << 8 | b2 << 16; }

// Only picture cursors are released, as standard cursors do not belong to the plug-in. The
// comparison keeps a cursor from being released when it is set again.
void SetCursor(AVCursor cursor, bool picture)
{
    if (gTool.pictureCursor && gTool.cursor && gTool.cursor != cursor)
        VqAVSysReleaseCursor(gTool.cursor);
    gTool.cursor = cursor;
    gTool.pictureCursor = picture;
}

void OnPageViewChanged(AVPageView, ASUns32 change, void*)
{
    // The cursor picture depends on the view's zoom, which plain scrolling leaves alone, so only
    // other changes rebuild it. Passing true marks the value as a stamp index and not a gallery
    // position.
    if (change != kScrolled)
        SelectStamp(CurrentStampIndex(), true);
}

void OnDocActivated(AVDoc, void*) { SelectStamp(CurrentStampIndex(), true); }

ASAtom ToolType(AVTool) { return gTool.type; }

void ToolActivate(AVTool, ASBool)
{
    try {
        // Skips registration when the listeners are already in place, so activating twice does not
        // make each change handled twice.
        if (gTool.listening)
            return;
        void* owner = PlugInIdentity();
        VqAVAppRegisterNotification(kPageViewChanged, owner, reinterpret_cast<VqAVNotificationProc>(&OnPageViewChanged),
                                    nullptr);
        VqAVAppRegisterNotification(kDocActivated, owner, reinterpret_cast<VqAVNotificationProc>(&OnDocActivated),
                                    nullptr);
        gTool.listening = true;
    } catch (const CVqException&) {
    }
}

void ToolDeactivate(AVTool)
{
    try {
        if (!gTool.listening)
            return;
        gTool.listening = false;
        void* owner = PlugInIdentity();
        // The id, owner and procedure repeat what ToolActivate registered; change both places
        // together.
        VqAVAppUnregisterNotification(kPageViewChanged, owner,
                                      reinterpret_cast<VqAVNotificationProc>(&OnPageViewChanged), nullptr);
        VqAVAppUnregisterNotification(kDocActivated, owner, reinterpret_cast<VqAVNotificationProc>(&OnDocActivated),
                                      nullptr);
    } catch (const CVqException&) {
    }
}

ASBool ToolRightClick(AVTool, AVPageView, ASInt32, ASInt32, ASInt16) { return 0; }

// The stamp's picture at the pointer's size, white made transparent.
AVCursor PictureCursor(ASInt32 index, CursorSize size)
{
    const wxImage picture = CStampAnnot::Instance().StampPicture(index, wxSize(size.width, size.height));
    if (!picture.IsOk())
        return nullptr;
    // Four bytes per pixel, row by row. The cast comes first so that the product is computed in
    // size_t, not int.
    std::vector<ASUns8> rgba(static_cast<std::size_t>(size.width) * size.height * 4);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            ASUns8* p = &rgba[(static_cast<std::size_t>(y) * size.width + x) * 4];
            p[0] = picture.GetRed(x, y);
            p[1] = picture.GetGreen(x, y);
            p[2] = picture.GetBlue(x, y);
            // Only pure white becomes transparent; a nearly white pixel such as 254, 255, 255
            // stays opaque.
            p[3] = p[0] == 255 && p[1] == 255 && p[2] == 255 ? 0 : 255;
        }
    // The pointer is the stamp's centre: the click places it there.
    return VqAVSysCursorFromImage(rgba.data(), size.width, size.height, size.width / 2, size.height / 2);
}

}  // namespace

// Returns places in the list (0 to 2), not stamp indices, so the caller still knows which byte to
// move to the front. Empty bytes and indices beyond the current stamps are left out: bytes 2, 5,
// 0xFF with 4 stamps give only place 0.
std::vector<int> ShownRecentBytes(ASInt32 list, ASInt32 count)
{
    std::vector<int> shown;
    for (int i = 0; i < 3; ++i) {
        const int b = Byte(list, i);
        if (b != 0xFF && b < count)
            shown.push_back(i);
    }
    return shown;
}

// Gallery positions count the shown recent stamps first, then all stamps from index 0. The picked
// stamp moves to the front of the list and the others keep their order. With list 0x030201 and all
// three shown, position 1 picks stamp 2 and gives 0x030102, while position 7 picks stamp 4 and
// gives 0x020104, dropping 3.
bool ResolveStampPick(ASInt32 position, bool isRepositoryIndex, ASInt32 list, ASInt32 count, ASInt32* index,
                      ASInt32* newList)
{
    if (position < 0 || !index || !newList)
        return false;
    const int b0 = Byte(list, 0), b1 = Byte(list, 1), b2 = Byte(list, 2);
    const std::vector<int> shown = ShownRecentBytes(list, count);
    const auto r = static_cast<ASInt32>(shown.size());
    // Adding r moves a stamp index past the recent entries, so the branch below is not taken and
    // the later subtraction gives the same index back.
    if (isRepositoryIndex)
        position += r;
    if (position < r) {
        switch (shown[static_cast<std::size_t>(position)]) {
        case 0: *index = b0; *newList = List(b0, b1, b2); break;
        case 1: *index = b1; *newList = List(b1, b0, b2); break;
        default: *index = b2; *newList = List(b2, b0, b1); break;
        }
        return true;
    }
    const ASInt32 a = position - r;
    *index = a;
    // A stamp already in the list is moved, not added twice. The last branch serves both a stamp
    // in the third place and a new one, since the third byte drops out either way.
    if (a == b0)
        *newList = List(b0, b1, b2);
    else if (a == b1)
        *newList = List(a, b0, b2);
    else
        *newList = List(a & 0xFF, b0, b1);
    return true;
}

// Keeps the highlight on the same stamp after the recent entries change. A selection among them
// goes to 0, where the picked stamp now stands; one further down shifts by the growth, so 5
// becomes 6 when the recent entries go from 2 to 3.
ASInt32 GallerySelectionAfterRefresh(ASInt32 selected, ASInt32 recentCount, ASInt32 previousRecentCount)
{
    if (selected >= 0 && selected < recentCount)
        return 0;
    if (selected >= 0 && recentCount > previousRecentCount)
        return selected + (recentCount - previousRecentCount);
    return selected;
}

ASInt32 StampRotation(ASInt32 viewRotation, ASInt32 pageRotation)
{
    // The second addition and modulo bring negative sums into 0 to 359, so -90 becomes 270; the
    // next line rounds down to a quarter turn, so 100 becomes 90.
    const ASInt32 turn = ((viewRotation + pageRotation) % 360 + 360) % 360;
    return turn / 90 * 90;
}

// Takes the rectangle the stamp would cover if the click were its corner and shifts the click so
// that the rectangle's centre lands there. For a click at 100,100 and a rectangle from 100,100 to
// 140,120 the shift is -20,-10 and the result 80,90. Working from the placed rectangle makes this
// hold for every rotation.
ASFixedPoint StampCornerForClick(ASFixedPoint click, const ASFixedRect& placedAtClick, const ASFixedRect& page)
{
    // 64-bit sums: a stamp near the fixed range's end must not wrap.
    const auto lo = [](ASFixed a, ASFixed b) { return std::min<std::int64_t>(a, b); };
    const auto hi = [](ASFixed a, ASFixed b) { return std::max<std::int64_t>(a, b); };
    const std::int64_t left = lo(placedAtClick.left, placedAtClick.right);
    const std::int64_t right = hi(placedAtClick.left, placedAtClick.right);
    const std::int64_t bottom = lo(placedAtClick.bottom, placedAtClick.top);
    const std::int64_t top = hi(placedAtClick.bottom, placedAtClick.top);
    std::int64_t dx = click.h - (left + right) / 2;
    std::int64_t dy = click.v - (bottom + top) / 2;
    const std::int64_t pageLeft = lo(page.left, page.right), pageRight = hi(page.left, page.right);
    const std::int64_t pageBottom = lo(page.bottom, page.top), pageTop = hi(page.bottom, page.top);
    // The order decides what happens to a stamp larger than the page: the left test runs after the
    // right one and the top test after the bottom one, so the left and top edges are the ones kept
    // on the page.
    if (right + dx > pageRight)
        dx = pageRight - right;
    if (left + dx < pageLeft)
        dx = pageLeft - left;
    if (bottom + dy < pageBottom)
        dy = pageBottom - bottom;
    if (top + dy > pageTop)
        dy = pageTop - top;
    const auto fixed = [](std::int64_t v) {
        return static_cast<ASFixed>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {fixed(click.h + dx), fixed(click.v + dy)};
}

CursorSize StampCursorSize(double width, double height, double zoom, double viewZoom)
{
    // Written as a negation so that NaN, which fails every comparison, is replaced by 1.0 too.
    if (!(zoom > 0))
        zoom = 1.0;
    // A side of 100 points at zoom 1 in a view at half size gives 67 pixels. The cap is applied
    // before the cast because converting a double too large for int is undefined. A result of 0
    // makes SelectStamp fall back to the cross.
    auto side = [&](double points) {
        const double v = static_cast<int>(points * zoom) * viewZoom * 1.34;
        return std::isfinite(v) && v > 0 ? static_cast<int>(std::min(v, 1e6)) : 0;
    };
    return {side(width), side(height)};
}

void AVToolStamp_Initialize()
{
    try {
        gTool.type = VqASAtomFromString("Stamp");
        SetCursor(nullptr, false);
        gTool.pressed = VqAVSysGetStandardCursor(kPressedCursor);
        // The record is cleared and completely filled before VqAVAppRegisterTool receives its
        // address.
        gTool.record = AVToolRec{};
        gTool.record.size = sizeof(AVToolRec);
        gTool.record.GetType = &ToolType;
        gTool.record.Activate = &ToolActivate;
        gTool.record.Deactivate = &ToolDeactivate;
        gTool.record.DoClick = reinterpret_cast<AVRecordProc>(&StampToolClick);
        gTool.record.DoRightClick = reinterpret_cast<AVRecordProc>(&ToolRightClick);
        gTool.record.AdjustCursor = reinterpret_cast<AVRecordProc>(&StampToolAdjustCursor);
        VqAVAppRegisterTool(&gTool.record);
    } catch (const CVqException&) {
        ReportToolError("Error: During AVToolStamp_Initialize", __LINE__);
    }
}

AVTool StampTool() { return &gTool.record; }

AVCursor StampCursor() { return gTool.cursor; }

void ResetStampTool() { gTool = ToolState{}; }

bool SelectStamp(ASInt32 position, bool isRepositoryIndex)
{
    try {
        if (position < 0)
            return false;
        CStampAnnot& stamps = CStampAnnot::Instance();
        const ASCab cab = VqAVAppGetPreferenceSection("AnnotStamp");
        // Without a preference section or a stored value the list is -1, whose three low bytes all
        // read as empty places.
        const ASInt32 list = cab ? VqASCabGetInt(cab, "RecentlyUsedStamps", -1) : -1;
        ASInt32 index = -1;
        ASInt32 newList = list;
        if (!ResolveStampPick(position, isRepositoryIndex, list, stamps.Count(), &index, &newList))
            return false;
        // Only the low 24 bits are compared: the default -1 has its top byte set, which lists
        // built here normally do not. An unchanged order is not written again, as happens on each
        // zoom change.
        if (cab && (newList & 0xFFFFFF) != (list & 0xFFFFFF))
            VqASCabPutInt(cab, "RecentlyUsedStamps", newList & 0xFFFFFF);
        RefreshStampGallery();
        // Stored before the document check, so a stamp chosen with no document open is remembered
        // and can be picked up when one is activated.
        CurrentStampIndex() = index;

        const AVDoc doc = VqAVAppGetActiveDoc();
        if (!doc)
            return false;
        const StampData* record = stamps.At(index);
        if (!record)
            return false;
        const AVPageView view = VqAVDocGetPageView(doc);
        // The view zoom is a 16.16 fixed number, so 65536 means 100 percent.
        const double viewZoom = view ? VqAVPageViewGetZoom(view) / 65536.0 : 1.0;
        const CursorSize size = StampCursorSize(record->width, record->height, record->zoom, viewZoom);
        // Stays null when a side is 0 or too large for a cursor, or when the stamp has no usable
        // picture; the cross is then shown and the selection still succeeds.
        AVCursor picture = nullptr;
        if (size.width > 0 && size.height > 0 && size.width <= kMaxStampCursorSide &&
            size.height <= kMaxStampCursorSide)
            picture = PictureCursor(index, size);
        if (picture)
            SetCursor(picture, true);
        else
            SetCursor(VqAVSysGetStandardCursor(kCrossCursor), false);
        return true;
    } catch (const CVqException&) {
        ReportToolError(StamperString(kStrCursorFailed), __LINE__);
        Alert(kStrCursorFailed);
        return false;
    }
}

// Shows the pressed cursor while the button is held, otherwise the one SelectStamp prepared.
ASBool StampToolAdjustCursor(AVTool, AVPageView, ASInt32, ASInt32)
{
    try {
        VqAVSysSetCursor(VqAVSysMouseIsStillDown() ? gTool.pressed : gTool.cursor);
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool StampToolClick(AVTool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16, ASInt16)
{
    try {
        // The page is fetched first but tested only after the tool switch, so a click outside any
        // page also ends the stamp tool.
        const PDPage page = VqAVPageViewGetPage(view);
        // One click places one stamp.
        if (const AVDoc doc = VqAVAppGetActiveDoc())
            VqAVDocSetActiveTool(doc, VqAVAppGetDefaultTool(), 1);
        if (!page)
            return 1;
        ASFixedPoint point{};
        VqAVPageViewDevicePointToPage(view, x, y, &point);
        const ASInt32 rotation = StampRotation(VqAVPageViewGetRotation(view), VqPDPageGetRotate(page));
        // The stamp goes where the pointer showed it, centred on the click,
        // and never over the page's edge.
        CStampAnnot& stamps = CStampAnnot::Instance();
        if (const StampData* record = stamps.At(CurrentStampIndex())) {
            const auto fixed = [](double v) { return static_cast<ASFixed>(std::lround(v * 65536.0)); };
            // A trial placement with the click as corner; only its rectangle is used, to find how
            // far the corner must move. A zoom that is not positive counts as 1, as in
            // StampCursorSize, so pointer and stamp agree.
            const StampPlacement atClick = PlaceStamp(point.h, point.v, fixed(record->width), fixed(record->height),
                                                      record->zoom > 0 ? record->zoom : 1.0, rotation);
            ASFixedRect crop{};
            VqPDPageGetCropBox(page, &crop);
            point = StampCornerForClick(point, atClick.rect, crop);
        }
        // Receives the area the applied stamp covers, so only that part of the view is redrawn,
        // and only if applying succeeded.
        ASFixedRect rect{};
        if (stamps.ApplyStamp(page, point.h, point.v, &rect, true, rotation)) {
            AVDevRect device{};
            VqAVPageViewRectToDevice(view, &rect, &device);
            VqAVPageViewInvalidateRect(view, &device);
            VqAVPageViewFlushInvalidRects(view);
        }
    } catch (const CVqException&) {
        ReportToolError("Error: During applying stamp error occurred. (AVToolStamp_DoClick)", __LINE__);
        Alert(kStrApplyClickFailed);
    }
    return 1;
}

}  // namespace stamper
