#include "host/dialogs/VqAVPopupAnnots.h"

#include <cmath>
#include <cstdio>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/app/VqAVSys.h"
#include "host/dialogs/CVqPopupView.h"
#include "host/viewer/CVqAVMenu.h"
#include "host/viewer/CVqAVPageView.h"

using namespace vq::hft;

namespace {

ASAtom Key(const char* name) { return VqASAtomFromString(name); }

bool Valid(CosObj annot)
{
    try {
        return VqPDAnnotIsValid(annot) != 0;
    } catch (...) {
        return false;
    }
}

bool SameAnnot(CosObj a, CosObj b)
{
    try {
        return VqCosObjEqual(a, b) != 0;
    } catch (...) {
        return false;
    }
}

CosObj DictValue(CosObj dict, const char* key)
{
    try {
        if (VqCosObjGetType(dict) != CosDict || !VqCosDictKnown(dict, Key(key)))
            return CosObj{};
        return VqCosDictGet(dict, Key(key));
    } catch (...) {
        return CosObj{};
    }
}

double Fixed(ASFixed v) { return v / 65536.0; }

ASFixed ToPopupFixed(double v) { return static_cast<ASFixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

CVqAVApp* PopupApp() { return CVqAVApp::Current(); }

CVqAVDoc* ActiveDoc() { return PopupApp() ? PopupApp()->ActiveDocument() : nullptr; }

// The viewer document that shows pd: the active one when it does.
CVqAVDoc* DocOfPDDoc(PDDoc pd)
{
    if (!pd || !PopupApp())
        return nullptr;
    if (CVqAVDoc* active = ActiveDoc(); active && active->GetPDDoc() == pd)
        return active;
    AVDoc found = nullptr;
    VqAVGuardedCall([&] { found = VqAVDocFromPDDoc(pd); });
    return found ? PopupApp()->DocTemplate().Find(found) : nullptr;
}

// ---- The list of open notes, oldest first.

std::vector<std::unique_ptr<OpenPopupEntry>>& List()
{
    static std::vector<std::unique_ptr<OpenPopupEntry>> list;
    return list;
}

// ---- The connector.

struct ConnectorState {
    bool shown = false;
    CosObj annot{};
    AVDevRect box{};
    CVqAVPageView* view = nullptr;  // where its overlay is
    vq::ui::OverlayShape shape;
};
ConnectorState& Connector()
{
    static ConnectorState state;
    return state;
}

// ---- Markup annotations whose removal has been announced: their Popup goes
// once the removal is done, so the index the remover holds stays right.

struct PendingRemoval {
    PDPage page;
    CosObj markup;
    CosObj popup;
};
std::vector<PendingRemoval>& Pending()
{
    static std::vector<PendingRemoval> pending;
    return pending;
}

AVAnnotHandlerRec gHandler{};
ASAtom gPopupAtom = 0;
AVMenu gContextMenu = nullptr;
bool gRegistered = false;
void* gOwner = nullptr;

}  // namespace

OpenPopupEntry::OpenPopupEntry() = default;
OpenPopupEntry::~OpenPopupEntry() = default;

bool IsMarkupAnnotSubtype(ASAtom subtype)
{
    static const char* const kMarkup[] = {"Text",      "Line",      "Square",    "Circle",   "Polygon",
                                          "PolyLine",  "Highlight", "Underline", "Squiggly", "StrikeOut",
                                          "Stamp",     "Caret",     "Ink"};
    for (const char* name : kMarkup)
        if (subtype == VqASAtomFromString(name))
            return true;
    return false;
}

CosObj GetAnnotParent(CosObj annot) { return DictValue(annot, "Parent"); }
CosObj GetAnnotPopup(CosObj annot) { return DictValue(annot, "Popup"); }
CosObj GetAnnotInReplyTo(CosObj annot) { return DictValue(annot, "IRT"); }

bool IsReplyAnnot(CosObj annot)
{
    try {
        CosObj a = annot;
        if (VqPDAnnotGetSubtype(annot) == Key("Popup"))
            a = VqCosDictGet(annot, Key("Parent"));
        if (VqCosObjGetType(a) != CosDict || !VqCosDictKnown(a, Key("IRT")))
            return false;
        return VqPDAnnotIsValid(VqCosDictGet(a, Key("IRT"))) != 0;
    } catch (...) {
        return true;
    }
}

ASInt32 GetAnnotParentPageIndex(CosObj popup)
{
    try {
        const CosObj parent = VqCosDictGet(popup, Key("Parent"));
        return VqPDPageNumberFromCosObj(VqCosDictGet(parent, Key("P")));
    } catch (...) {
        return -1;
    }
}

bool ReadAnnotTexts(CosObj annot, std::string* author, std::string* subject, std::string* date,
                    std::string* contents)
{
    auto readString = [&](const char* key, std::string* out) {
        if (!out)
            return;
        try {
            const CosObj value = VqCosDictGet(annot, Key(key));
            if (VqCosObjGetType(value) != CosString)
                return;
            ASInt32 length = 0;
            const char* bytes = VqCosStringValue(value, &length);
            *out = std::string(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
        } catch (...) {
        }
    };
    readString("T", author);
    readString("Subj", subject);
    if (date) {
        try {
            if (VqCosDictKnown(annot, Key("M"))) {
                ASTimeRec t{};
                if (VqPDAnnotGetDate(annot, &t)) {
                    char buffer[64];
                    std::snprintf(buffer, sizeof buffer, "%d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.date,
                                  t.hour, t.minute, t.second);
                    *date = buffer;
                }
            }
        } catch (...) {
        }
    }
    if (contents) {
        try {
            const ASInt32 length = VqPDAnnotGetContents(annot, nullptr, 0);
            if (length > 0) {
                std::string text(static_cast<std::size_t>(length) + 2, '\0');
                const ASInt32 got = VqPDAnnotGetContents(annot, text.data(), length + 2);
                text.resize(static_cast<std::size_t>(std::clamp<ASInt32>(got, 0, length)));
                *contents = std::move(text);
            }
        } catch (...) {
        }
    }
    return true;
}

ASFixedRect PopupAnchorRect(const ASFixedRect& crop, const ASFixedRect& annot, ASInt32 totalRotation, ASInt32 dpiX,
                            ASInt32 dpiY)
{
    while (totalRotation > 270)
        totalRotation -= 360;
    ASFixed x = crop.right, y = annot.top;
    switch (totalRotation) {
    case 90:
        x = annot.left;
        y = crop.top;
        break;
    case 180:
        x = crop.left;
        y = annot.top;
        break;
    case 270:
        // As the note has always been placed: the crop box's left value.
        x = annot.right;
        y = crop.left;
        break;
    default:
        break;
    }
    if (dpiX <= 0)
        dpiX = 96;
    if (dpiY <= 0)
        dpiY = 96;
    ASFixedRect r{};
    r.left = x;
    r.top = y;
    r.right = ToPopupFixed(Fixed(x) + 16560 / dpiX);
    r.bottom = ToPopupFixed(Fixed(y) - 10800 / dpiY);
    return r;
}

AVDevRect ShiftRectInto(const AVDevRect& r, const AVDevRect& b)
{
    ASInt32 dx = 0, dy = 0;
    if (r.bottom > b.bottom)
        dy = b.bottom - r.bottom;
    if (r.top < b.top)
        dy = b.top - r.top;
    if (r.left < b.left)
        dx = b.left - r.left;
    if (r.right > b.right)
        dx = b.right - r.right;
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool ConnectorTriangle(const AVDevRect& a, const AVDevRect& b, AVDevPoint out[3])
{
    const ASInt32 R = b.left - a.right;
    const ASInt32 L = a.left - b.right;
    const ASInt32 D = b.top - a.bottom;
    const ASInt32 U = a.bottom - b.bottom;
    if (R < 0 && L < 0 && D < 0 && U < 0)
        return false;
    auto set = [&](AVDevPoint p0, AVDevPoint p1, AVDevPoint p2) {
        out[0] = p0;
        out[1] = p1;
        out[2] = p2;
    };
    // Apex at the annotation's corner; base along the note's facing edge.
    const auto downFromRight = [&] { set({a.right, a.bottom}, {b.left, b.top}, {b.right, b.top}); };
    const auto sideFromRight = [&] { set({a.right, a.top}, {b.left, b.top}, {b.left, b.bottom}); };
    const auto upFromRight = [&] { set({a.right, a.top}, {b.left, b.bottom}, {b.right, b.bottom}); };
    const auto sideFromLeft = [&] { set({a.left, a.bottom}, {b.right, b.top}, {b.right, b.bottom}); };
    if (R > 0) {
        if (D > 0)
            D > R ? downFromRight() : sideFromRight();
        else if (U > 0 && U > R)
            upFromRight();
        else
            sideFromRight();
    } else if (L < 0) {
        U > 0 ? upFromRight() : downFromRight();
    } else if (D > 0) {
        D > L ? downFromRight() : sideFromLeft();
    } else if (U > 0 && U > L) {
        upFromRight();
    } else {
        sideFromLeft();
    }
    return true;
}

void ComputePopupRect(CVqAVPageView& view, CosObj popup, AVDevRect* out, bool force)
{
    if (!out)
        return;
    *out = {0, 0, 0, 0};
    try {
        if (IsReplyAnnot(popup))
            return;
        if (!force && !VqPDAnnotIsOpen(popup))
            return;
        OpenPopupEntry* entry = FindPopupWindow(&view.Document(), popup);
        ASFixedRect rect{};
        VqPDAnnotGetRect(popup, &rect);
        ASFixedPoint corner{rect.left, rect.top};
        ASInt32 x = 0, y = 0;
        view.PagePointToDevice(&corner, &x, &y);
        CVqAVPageViewWindow* window = view.Window();
        const ASInt32 dpiX = window ? window->DpiX() : 96, dpiY = window ? window->DpiY() : 96;
        ASInt32 width = static_cast<ASInt32>(dpiX * (Fixed(rect.right) - Fixed(rect.left)) / 72.0);
        ASInt32 height = static_cast<ASInt32>(dpiY * (Fixed(rect.top) - Fixed(rect.bottom)) / 72.0);
        if (entry && entry->window && entry->window->Window()) {
            const AVDevRect placed = entry->window->Window()->Rect();
            width = placed.right - placed.left;
            height = placed.bottom - placed.top;
        }
        AVDevRect r{x, y, x + width, y + height};
        if (entry) {
            AVDevRect aperture{};
            view.GetAperture(&aperture);
            r = ShiftRectInto(r, aperture);
        }
        AVDevRect pageBox{};
        view.GetPageBox(&pageBox);
        *out = ShiftRectInto(r, pageBox);
    } catch (...) {
        *out = {0, 0, 0, 0};
    }
}

// ---- The list.

OpenPopupEntry* FindPopupWindow(CVqAVDoc* doc, CosObj popup)
{
    auto& list = List();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        CVqPopupView* w = (*it)->window.get();
        if (w && &w->GetDoc() == doc && SameAnnot(w->GetAnnot(), popup))
            return it->get();
    }
    return nullptr;
}

void AddPopupWindow(std::unique_ptr<OpenPopupEntry> entry) { List().push_back(std::move(entry)); }

namespace {

// Takes the entries that match out of the list before they are destroyed:
// a note going away may make the list change under the walk.
template <class Match>
void RemoveWhere(Match&& match, bool newestOnly)
{
    auto& list = List();
    std::vector<std::unique_ptr<OpenPopupEntry>> gone;
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i]->window && match(*list[i]->window)) {
            gone.push_back(std::move(list[i]));
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            if (newestOnly)
                break;
        }
    }
    gone.clear();
}

}  // namespace

void RemovePopupWindow(CVqAVDoc* doc, CosObj popup)
{
    RemoveWhere([&](CVqPopupView& w) { return &w.GetDoc() == doc && SameAnnot(w.GetAnnot(), popup); }, true);
}

void RemovePopupWindowsOfDoc(CVqAVDoc* doc)
{
    RemoveWhere([&](CVqPopupView& w) { return &w.GetDoc() == doc; }, false);
}

void RemovePopupWindowsOfPDDoc(PDDoc pdDoc)
{
    RemoveWhere([&](CVqPopupView& w) { return w.GetDoc().GetPDDoc() == pdDoc; }, false);
}

void ShowPopupWindowsInRange(CVqAVDoc* doc, ASInt32 first, ASInt32 last)
{
    auto& list = List();
    for (std::size_t i = list.size(); i-- > 0;) {
        CVqPopupView* w = list[i]->window.get();
        if (!w || &w->GetDoc() != doc || !w->Window())
            continue;
        ASInt32 page = GetAnnotParentPageIndex(w->GetAnnot());
        // Many files leave out P: the page the note was made on stands in.
        if (page < 0 && w->GetPage())
            VqAVGuardedCall([&] { page = VqPDPageGetNumber(w->GetPage()); });
        bool open = false;
        VqAVGuardedCall([&] { open = VqPDAnnotIsOpen(w->GetAnnot()) != 0; });
        const bool show = page >= first && page <= last && page >= 0 && open;
        w->Window()->SetShown(show ? CVqPopupViewWindow::Show::Top : CVqPopupViewWindow::Show::Hide);
    }
}

std::size_t PopupWindowCount() { return List().size(); }

void PopupHandlerDraw(CosObj popup, CVqAVPageView& view)
{
    if (IsReplyAnnot(popup))
        return;
    AVDevRect device{};
    ComputePopupRect(view, popup, &device, true);
    AVDevRect r{};
    view.DeviceRectToWindow(&device, &r);
    CVqAVDoc* doc = &view.Document();
    OpenPopupEntry* entry = FindPopupWindow(doc, popup);
    if (!entry) {
        // A note whose window is still to come is not found by its document:
        // look for the one without a window first.
        auto made = std::make_unique<OpenPopupEntry>();
        entry = made.get();
        AddPopupWindow(std::move(made));
    }
    if (!entry->window) {
        PDPage page = view.GetPage();
        if (!page)
            return;
        entry->window = std::make_unique<CVqPopupView>(*doc, page, popup);
        entry->window->Create(view);
        if (CVqPopupViewWindow* w = entry->window->Window()) {
            bool open = false;
            VqAVGuardedCall([&] { open = VqPDAnnotIsOpen(popup) != 0; });
            w->Place(r, open ? CVqPopupViewWindow::Show::Top : CVqPopupViewWindow::Show::Keep);
        }
    }
    if (entry->window->IsDragging())
        return;
    if (CVqPopupViewWindow* w = entry->window->Window())
        w->Place(r, CVqPopupViewWindow::Show::Keep);
}

// ---- The connector.

bool PopupConnectorShown() { return Connector().shown; }

std::vector<AVDevPoint> PopupConnectorPoints()
{
    std::vector<AVDevPoint> points;
    if (!Connector().shown)
        return points;
    for (const vq::ui::OverlayPoint& p : Connector().shape.points)
        points.push_back({p.x, p.y});
    return points;
}

void ErasePopupConnector(CVqAVPageView& view, bool force)
{
    ConnectorState& c = Connector();
    if (!c.shown && !force)
        return;
    if (c.shown && c.view) {
        if (CVqAVPageViewWindow* w = c.view->Window())
            VqAVGuardedCall([&] { w->ToggleOverlay(c.shape); });
    } else if (CVqAVPageViewWindow* w = view.Window()) {
        VqAVGuardedCall([&] { w->Invalidate({c.box}); });
    }
    c.shown = false;
    c.view = nullptr;
}

void DrawPopupConnector(CosObj annot, CVqAVPageView& view)
{
    try {
        const bool isPopup = VqPDAnnotGetSubtype(annot) == Key("Popup");
        const CosObj other = isPopup ? GetAnnotParent(annot) : GetAnnotPopup(annot);
        ConnectorState& c = Connector();
        if (c.shown && c.view == &view && SameAnnot(c.annot, annot))
            return;
        if (c.shown)
            ErasePopupConnector(c.view ? *c.view : view, false);
        if (!Valid(other))
            return;
        PDColorValue color{};
        ASUns32 rgb = 0;
        if (VqPDAnnotGetColor(annot, &color)) {
            const ASUns32 ref = ColorValueToCOLORREF(color);  // 0x00BBGGRR
            rgb = ((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
        }
        AVDevRect a{}, b{}, wa{}, wb{};
        if (!view.GetAnnotRect(annot, &a) || !view.GetAnnotRect(other, &b))
            return;
        view.DeviceRectToWindow(&a, &wa);
        view.DeviceRectToWindow(&b, &wb);
        AVDevPoint tri[3];
        if (!ConnectorTriangle(wa, wb, tri))
            return;
        CVqAVPageViewWindow* window = view.Window();
        if (!window)
            return;
        vq::ui::OverlayShape shape;
        shape.kind = vq::ui::OverlayKind::TranslucentPolygon;
        shape.rgb = rgb;
        AVDevRect box{tri[0].x, tri[0].y, tri[0].x, tri[0].y};
        for (const AVDevPoint& p : tri) {
            shape.points.push_back({p.x, p.y});
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        shape.x0 = box.left;
        shape.y0 = box.top;
        shape.x1 = box.right;
        shape.y1 = box.bottom;
        c.shown = true;
        c.annot = annot;
        c.box = box;
        c.view = &view;
        c.shape = shape;
        window->ToggleOverlay(shape);
    } catch (...) {
    }
}

// ---- Notification procedures. Each catches what the core raises: a
// failure ends only its own call.

namespace {

CVqAVPageView* ActivePopupView()
{
    CVqAVDoc* doc = ActiveDoc();
    return doc ? doc->GetPageView() : nullptr;
}

void OnExit(void*) { UnregisterPopupNotifications(); }

void OnDocFrameClosing(AVDoc handle, void*)
{
    VqAVGuardedCall([&] {
        CVqAVDoc* doc = PopupApp() ? PopupApp()->DocTemplate().Find(handle) : nullptr;
        if (!doc)
            return;
        if (Connector().view == doc->GetPageView())
            Connector() = ConnectorState{};
        RemovePopupWindowsOfDoc(doc);
    });
}

void OnPageViewChanged(AVPageView handle, ASUns16, void*)
{
    VqAVGuardedCall([&] {
        if (List().empty())
            return;
        CVqAVPageView* view = CVqAVPageView::Find(handle);
        if (view)
            ShowPopupWindowsInRange(&view->Document(), view->FirstVisible(), view->LastVisible());
    });
}

void OnAnnotAdded(PDPage page, CosObj annot, ASErrorCode error, void*)
{
    if (error)
        return;
    VqAVGuardedCall([&] {
        if (!VqPDAnnotIsValid(annot) || !IsMarkupAnnotSubtype(VqPDAnnotGetSubtype(annot)) ||
            VqCosDictKnown(annot, Key("Popup")))
            return;
        ASFixedRect crop{}, rect{};
        VqPDPageGetCropBox(page, &crop);
        ASInt32 rotation = VqPDPageGetRotate(page);
        VqPDAnnotGetRect(annot, &rect);
        ASInt32 dpiX = 96, dpiY = 96;
        if (CVqAVDoc* doc = DocOfPDDoc(VqPDPageGetDoc(page)))
            if (CVqAVPageView* view = doc->GetPageView()) {
                rotation += view->GetRotationDegrees();
                if (CVqAVPageViewWindow* w = view->Window()) {
                    dpiX = w->DpiX();
                    dpiY = w->DpiY();
                }
            }
        ASFixedRect box = PopupAnchorRect(crop, rect, rotation, dpiX, dpiY);
        const CosObj popup = VqPDPageCreateAnnot(page, Key("Popup"), &box);
        VqCosDictPut(annot, Key("Popup"), popup);
        VqCosDictPut(popup, Key("Parent"), annot);
        VqCosDictPut(popup, Key("Open"), VqCosNewBoolean(VqCosObjGetDoc(popup), 0, 0));
        VqPDPageAddAnnot(page, -2, popup);
    });
}

// The markup annotation at index is about to go: its Popup goes once it is
// gone (notification 24), in whichever document it is, so that removing
// the Popup cannot shift the index its remover holds.
void OnAnnotWillRemove(PDPage page, ASInt32 index, void*)
{
    VqAVGuardedCall([&] {
        const CosObj annot = VqPDPageGetAnnot(page, index);
        if (!VqPDAnnotIsValid(annot) || !IsMarkupAnnotSubtype(VqPDAnnotGetSubtype(annot)))
            return;
        const CosObj popup = GetAnnotPopup(annot);
        if (!Valid(popup))
            return;
        Pending().push_back({page, annot, popup});
    });
}

void OnAnnotRemoved(PDPage page, ASInt32, ASErrorCode error, void*)
{
    std::vector<PendingRemoval> mine;
    auto& pending = Pending();
    for (std::size_t i = pending.size(); i-- > 0;)
        if (pending[i].page == page) {
            mine.push_back(pending[i]);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
    if (error)
        return;
    for (const PendingRemoval& p : mine)
        VqAVGuardedCall([&] {
            if (VqCosDictKnown(p.markup, Key("Popup")))
                VqCosDictRemove(p.markup, Key("Popup"));
            if (VqCosDictKnown(p.popup, Key("Parent")))
                VqCosDictRemove(p.popup, Key("Parent"));
            if (CVqAVApp* app = PopupApp())
                for (AVDoc handle : std::vector<AVDoc>(app->Documents()))
                    if (CVqAVDoc* doc = app->DocTemplate().Find(handle); doc && doc->GetPDDoc() == VqPDPageGetDoc(page))
                        RemovePopupWindow(doc, p.popup);
            const ASInt32 at = VqPDPageGetAnnotIndex(page, p.popup);
            if (at >= 0)
                VqPDPageRemoveAnnot(page, at);
        });
}

void OnDocWillSave(PDDoc pd, void*)
{
    VqAVGuardedCall([&] { RemovePopupWindowsOfPDDoc(pd); });
}

void OnAnnotChanged(CosObj annot, ASAtom key, ASErrorCode, void*)
{
    VqAVGuardedCall([&] {
        if (key != Key("Rect") && key != Key("InkList"))
            return;
        if (!Connector().shown && !SameAnnot(Connector().annot, annot))
            return;
        if (SameAnnot(Connector().annot, annot))
            if (CVqAVPageView* view = ActivePopupView())
                ErasePopupConnector(*view, true);
    });
}

struct NotificationRow {
    ASInt32 number;
    VqAVNotificationProc proc;
};
const NotificationRow kRows[] = {
    {1002, reinterpret_cast<VqAVNotificationProc>(&OnExit)},
    {1008, reinterpret_cast<VqAVNotificationProc>(&OnDocFrameClosing)},
    {1015, reinterpret_cast<VqAVNotificationProc>(&OnPageViewChanged)},
    {22, reinterpret_cast<VqAVNotificationProc>(&OnAnnotAdded)},
    {18, reinterpret_cast<VqAVNotificationProc>(&OnDocWillSave)},
    {23, reinterpret_cast<VqAVNotificationProc>(&OnAnnotWillRemove)},
    {27, reinterpret_cast<VqAVNotificationProc>(&OnAnnotChanged)},
    {24, reinterpret_cast<VqAVNotificationProc>(&OnAnnotRemoved)},
};

// ---- The handler's procedures.

ASAtom HandlerGetType(AVAnnotHandler) { return gPopupAtom; }
void HandlerNothing(AVAnnotHandler, CosObj, AVPageView) {}
ASBool HandlerAdjustCursor(AVAnnotHandler, CosObj, AVPageView, ASInt32, ASInt32) { return 0; }
ASBool HandlerViewRect(AVAnnotHandler, AVPageView handle, CosObj annot, AVDevRect* rect)
{
    if (!rect)
        return 0;
    *rect = {0, 0, 0, 0};
    if (CVqAVPageView* view = CVqAVPageView::Find(handle))
        ComputePopupRect(*view, annot, rect, false);
    return 1;
}
void HandlerDraw(AVAnnotHandler, CosObj annot, AVPageView handle, void*)
{
    VqAVGuardedCall([&] {
        if (CVqAVPageView* view = CVqAVPageView::Find(handle))
            PopupHandlerDraw(annot, *view);
    });
}
ASBool HandlerClick(AVAnnotHandler, CosObj, AVPageView, AVMouseEvent) { return 1; }

}  // namespace

void RegisterPopupAnnotHandler(CVqAVApp& app)
{
    gOwner = app.Owner();
    for (const NotificationRow& r : kRows)
        VqAVGuardedCall([&] { VqAVAppRegisterNotification(r.number, gOwner, r.proc, nullptr); });
    gRegistered = true;
    gPopupAtom = Key("Popup");
    gHandler = AVAnnotHandlerRec{};
    gHandler.size = sizeof(AVAnnotHandlerRec);
    gHandler.GetType = &HandlerGetType;
    gHandler.MouseEnter = reinterpret_cast<AVRecordProc>(&HandlerNothing);
    gHandler.MouseLeave = reinterpret_cast<AVRecordProc>(&HandlerNothing);
    gHandler.AdjustCursor = reinterpret_cast<AVRecordProc>(&HandlerAdjustCursor);
    gHandler.GetViewRect = reinterpret_cast<AVRecordProc>(&HandlerViewRect);
    gHandler.Draw = reinterpret_cast<AVRecordProc>(&HandlerDraw);
    gHandler.Click = reinterpret_cast<AVRecordProc>(&HandlerClick);
    VqAVGuardedCall([&] { app.Registries().RegisterAnnotHandler(&gHandler); });
}

void UnregisterPopupNotifications()
{
    if (!gRegistered)
        return;
    gRegistered = false;
    for (const NotificationRow& r : kRows)
        VqAVGuardedCall([&] { VqAVAppUnregisterNotification(r.number, gOwner, r.proc, nullptr); });
    List().clear();
    Pending().clear();
    Connector() = ConnectorState{};
}

AVAnnotHandler PopupAnnotHandler() { return &gHandler; }

AVMenu BuildPopupContextMenu()
{
    CVqAVApp* app = PopupApp();
    if (!app)
        return nullptr;
    CVqAVMenuList& menus = app->Menus();
    if (gContextMenu && menus.IsMenu(gContextMenu))
        return gContextMenu;
    gContextMenu = nullptr;
    AVMenu menu = menus.NewMenu("PopupAnnotContextMenu", "gPopupAnnotContextMenu", app->Owner());
    if (!menu)
        return nullptr;
    struct Row {
        const char* name;     // null: a copy of the application's item copyOf
        const char* command;  // null: a separator
        ASInt32 id;
        const char* copyOf;
    };
    const Row rows[] = {
        {"Toggle", "Toogle", 111, nullptr},
        {"Reset", "ResetLocation", 113, nullptr},
        {"", nullptr, 0, nullptr},
        {nullptr, nullptr, 0, "Selection:Cut"},
        {nullptr, nullptr, 0, "Selection:Copy"},
        {nullptr, nullptr, 0, "Selection:Paste"},
        {"", nullptr, 0, nullptr},
        {"Delete", "Delete", 110, nullptr},
        {"", nullptr, 0, nullptr},
        {"Reply", "AnnotReply", 329, nullptr},
        {"Toggle", "ToggleCommentList", 331, nullptr},
        {"", nullptr, 0, nullptr},
        {"DefaultProps", "AnnotDefaultProps", 332, nullptr},
        {"Properties", "Properties", 109, nullptr},
    };
    for (const Row& row : rows) {
        AVMenuItem item = nullptr;
        if (row.copyOf) {
            AVMenuItem original = menus.FindItemByName(Key(row.copyOf));
            item = original ? menus.CopyItem(original) : nullptr;
        } else if (!row.command) {
            item = menus.NewItem("-", "", nullptr, 0, 0, nullptr, app->Owner(), 0);
        } else {
            ASInt32 id = CVqAVApp::CommandIdByName(row.command);
            if (id <= 0)
                id = row.id;
            item = menus.NewItem("", row.name, nullptr, 0, 0, nullptr, app->Owner(), id);
        }
        if (!item)
            continue;
        menus.InsertItem(menu, item, CVqAVMenuList::kAppend);
        --item->refCount;
    }
    menus.Add(menu, 0);
    --menu->refCount;
    gContextMenu = menu;
    return menu;
}
