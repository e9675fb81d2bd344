// The main program's side of its page views: its documents answer what a
// view needs of them (CVqAVPageViewSite) from the application, the views
// follow the notifications of the core and the program, and the view's tool
// menu is the program's.

#include "host/app/CVqAVDoc.h"

#include <algorithm>
#include <memory>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVStartTasks.h"
#include "host/app/VqAVStrings.h"
#include "host/app/VqAVSys.h"
#include "host/dialogs/VqAVPopupAnnots.h"
#include "host/viewer/CVqAVMenu.h"
#include "host/viewer/CVqAVPageView.h"

using namespace vq::hft;

namespace {

// The program's document of a core document, null when none.
CVqAVDoc* DocOf(PDDoc pd)
{
    CVqAVApp* app = CVqAVApp::Current();
    if (!app || !pd)
        return nullptr;
    for (AVDoc handle : app->Documents()) {
        CVqAVDoc* doc = app->DocTemplate().Find(handle);
        if (doc && doc->GetPDDoc() == pd)
            return doc;
    }
    return nullptr;
}

// The view showing a core document, null when none.
CVqAVPageView* ViewOfDoc(PDDoc pd)
{
    CVqAVDoc* doc = DocOf(pd);
    return doc ? doc->GetPageView() : nullptr;
}

CVqAVPageView* ViewOfPage(PDPage page)
{
    PDDoc pd = nullptr;
    VqAVGuardedCall([&] { pd = VqPDPageGetDoc(page); });
    return ViewOfDoc(pd);
}

void OnContents(PDPage page, ASUns16 redraw, void*)
{
    if (CVqAVPageView* view = ViewOfPage(page))
        VqAVGuardedCall([&] { view->OnPageContentsChanged(page, redraw != 0); });
}

void OnFrameWillClose(AVDoc handle, void*)
{
    CVqAVApp* app = CVqAVApp::Current();
    CVqAVDoc* doc = app ? app->DocTemplate().Find(handle) : nullptr;
    if (CVqAVPageView* view = doc ? doc->GetPageView() : nullptr)
        VqAVGuardedCall([&] { view->ReleasePages(); });
}

void OnWillChange(PDDoc pd, ASUns16 code, ASInt32 first, ASInt32 last, void*)
{
    if (CVqAVPageView* view = ViewOfDoc(pd))
        VqAVGuardedCall([&] { view->OnPagesWillChange(code, first, last); });
}

void OnDidChange(PDDoc pd, ASUns16 code, ASInt32 first, ASInt32 last, ASErrorCode error, void*)
{
    if (CVqAVPageView* view = ViewOfDoc(pd))
        VqAVGuardedCall([&] { view->OnPagesDidChange(code, first, last, error); });
    if (CVqAVDoc* doc = DocOf(pd))
        VqAVGuardedCall([&] { doc->DropPageTextMarks(); });
}

void OnWillSave(PDDoc pd, void*)
{
    if (CVqAVPageView* view = ViewOfDoc(pd))
        VqAVGuardedCall([&] { view->OnDocWillSave(); });
}

void OnWillSaveWithParams(PDDoc pd, void*, void* clientData) { OnWillSave(pd, clientData); }

void OnDidSave(PDDoc pd, ASErrorCode, void*)
{
    if (CVqAVPageView* view = ViewOfDoc(pd))
        VqAVGuardedCall([&] { view->OnDocDidSave(); });
}

void OnAnnotWillGo(PDPage page, ASInt32 index, void*)
{
    if (CVqAVPageView* view = ViewOfPage(page))
        VqAVGuardedCall([&] { view->OnAnnotWillBeRemoved(page, index); });
}

// An annotation whose connector shows while the pointer is over it: a
// markup annotation whose pop-up is open, or a pop-up itself.
bool ShowsConnector(CosObj annot)
{
    try {
        const ASAtom subtype = VqPDAnnotGetSubtype(annot);
        if (subtype == VqASAtomFromString("Popup"))
            return true;
        return IsMarkupAnnotSubtype(subtype) && VqPDAnnotIsOpen(annot);
    } catch (...) {
        return false;
    }
}

}  // namespace

CVqAVRenderer& CVqAVDoc::ViewRenderer() { return mApp.Renderer(); }

AVTool CVqAVDoc::ViewDefaultTool() { return mApp.Registries().GetDefaultTool(); }

AVAnnotHandler CVqAVDoc::ViewAnnotHandler(ASAtom subtype) { return mApp.Registries().GetAnnotHandlerByType(subtype); }

std::vector<PageViewProc> CVqAVDoc::ViewProcs(PageViewProcKind kind)
{
    CVqAVRegistries::ViewProcKind own = CVqAVRegistries::ViewProcKind::Drawing;
    if (kind == PageViewProcKind::Click)
        own = CVqAVRegistries::ViewProcKind::Click;
    else if (kind == PageViewProcKind::RightClick)
        own = CVqAVRegistries::ViewProcKind::RightClick;
    std::vector<PageViewProc> procs;
    for (const CVqAVRegistries::ViewProc& p : mApp.Registries().ViewProcs(own))
        procs.push_back({p.proc, p.clientData});
    return procs;
}

void CVqAVDoc::ViewBroadcast(ASInt32 number, std::initializer_list<VqNotificationValue> values)
{
    mApp.Broadcast(number, values);
}

void CVqAVDoc::ViewRecordHistory(CVqAVPageView&, ASInt32 reason) { mApp.History().Record(reason); }

void CVqAVDoc::ViewLeavingHistory(CVqAVPageView&) { mApp.History().Leaving(*this); }

void CVqAVDoc::ViewHistoryStep(bool forward)
{
    ViewHistory& history = mApp.History();
    if (forward && history.CanGoForward())
        history.GoForward();
    else if (!forward && history.CanGoBack())
        history.GoBack();
}

bool CVqAVDoc::ViewIsFront() const { return mApp.ActiveDocument() == this; }

ASUns16 CVqAVDoc::ViewModifiers() { return ModifierMask(mApp.Ui().ModifierKeys()); }

bool CVqAVDoc::ViewButtonDown() { return mApp.Ui().MouseIsDown() || mApp.Ui().MiddleButtonIsDown(); }

void CVqAVDoc::ViewSetArrowCursor()
{
    CVqAVAppUi& ui = mApp.Ui();
    AVCursor arrow = ui.Cursor(AVCursorSpec{AVCursorShape::Arrow});
    if (arrow && arrow != ui.CurrentCursor())
        ui.SetCursor(arrow);
}

AVMenuItem CVqAVDoc::ViewTrackMenu(AVMenu menu, ASInt32 screenX, ASInt32 screenY)
{
    return mApp.Menus().TrackPopup(menu, screenX, screenY);
}

void CVqAVDoc::ViewContextMenu(CVqAVPageView& view, ASInt32 x, ASInt32 y)
{
    // The hand tool's menu; until a hand tool has made its menu, the view's own.
    CVqAVMenuList& menus = mApp.Menus();
    AVMenu menu = menus.FindMenu(VqASAtomFromString("AVToolHand"));
    if (!menu)
        menu = menus.FindMenu(VqASAtomFromString("AVTool"));
    if (!menu)
        return;
    if (AVMenuItem chosen = view.DoPopupMenu(menu, x, y))
        menus.Execute(chosen);
}

void CVqAVDoc::ViewInitialised(CVqAVPageView& view) { view.BuildToolMenu(); }

void CVqAVDoc::ViewFirstPagePainted() { VqAVFirstPagePainted(); }

void CVqAVDoc::ViewReportLater(CVqAVPageView& view, const std::string& text)
{
    CVqAVPageViewWindow* window = view.Window();
    if (!window)
        return;
    CVqAVApp* app = &mApp;
    window->RunLater([app, text] {
        if (CVqAVApp::Current() == app)
            app->Ui().AlertNote(text);
    });
}

void CVqAVDoc::ViewHoverConnector(CVqAVPageView& view, CosObj annot, bool show)
{
    if (show && ShowsConnector(annot))
        DrawPopupConnector(annot, view);
    else
        ErasePopupConnector(view, false);
}

CVqAVDoc& CVqAVPageView::Document() const { return static_cast<CVqAVDoc&>(mSite); }

void CVqAVPageView::RegisterNotifications(CVqAVApp& app, bool doRegister)
{
    struct Row {
        ASInt32 number;
        VqAVNotificationProc proc;
    };
    // 38 comes with the document's saving but the core hands it to no
    // procedure: 18, raised just before it, is where the view lets go of
    // its pages before the document's file is replaced.
    const Row rows[] = {
        {36, reinterpret_cast<VqAVNotificationProc>(&OnContents)},
        {1008, reinterpret_cast<VqAVNotificationProc>(&OnFrameWillClose)},
        {9, reinterpret_cast<VqAVNotificationProc>(&OnWillChange)},
        {10, reinterpret_cast<VqAVNotificationProc>(&OnDidChange)},
        {38, reinterpret_cast<VqAVNotificationProc>(&OnWillSaveWithParams)},
        {18, reinterpret_cast<VqAVNotificationProc>(&OnWillSave)},
        {19, reinterpret_cast<VqAVNotificationProc>(&OnDidSave)},
        {23, reinterpret_cast<VqAVNotificationProc>(&OnAnnotWillGo)},
    };
    for (const Row& r : rows)
        VqAVGuardedCall([&] {
            if (r.number > 1000) {
                if (doRegister)
                    app.Notifications().Register(r.number, app.Owner(), r.proc, nullptr);
                else
                    app.Notifications().Unregister(r.number, app.Owner(), r.proc, nullptr);
            } else {
                auto call = doRegister ? CVqAVCoreBinding::CoreRegisterNotification()
                                       : CVqAVCoreBinding::CoreUnregisterNotification();
                using Proc = ASBool (*)(ASInt32, void*, VqAVNotificationProc, void*);
                if (call)
                    reinterpret_cast<Proc>(call)(r.number, app.Owner(), r.proc, nullptr);
            }
        });
}

// A page keeps the number it was acquired with while anyone holds it: the
// records behind a change of the page list let go of their pages and take
// them again, so they and everyone acquiring them see their numbers now.
// The renderer's pages hold the pages too and go with them; the pictures
// stay, as the pages look as before.

void CVqAVPageView::BuildToolMenu()
{
    CVqAVMenuList& menus = Document().App().Menus();
    if (menus.FindMenu(VqASAtomFromString("AVTool")))
        return;
    struct Row {
        const char* name;
        ASUns32 title;  // 0: a separator
        ASInt32 command;
    };
    // Select All and Deselect All send the selection commands.
    static constexpr Row kRows[] = {
        {"Add_Note", kAVStrToolMenuAddNote, 32891},   {"Add_Bookmark", kAVStrToolMenuAddBookmark, 115},
        {"Sep1", 0, 0},                               {"Hand", kAVStrToolMenuHand, 33093},
        {"Zoom_In", kAVStrToolMenuZoomIn, 33013},     {"Zoom_Out", kAVStrToolMenuZoomOut, 33014},
        {"Sep2", 0, 0},                               {"Next_Page", kAVStrToolMenuNextPage, 32855},
        {"Prev_Page", kAVStrToolMenuPrevPage, 32853}, {"Sep3", 0, 0},
        {"Select_All", kAVStrToolMenuSelectAll, 57642}, {"Deselect_All", kAVStrToolMenuDeselectAll, 57632},
        {"Sep4", 0, 0},                               {"Print", kAVStrToolMenuPrint, 57607},
        {"Find", kAVStrToolMenuFind, 57636},
    };
    AVMenu menu = menus.NewMenu("AVTool", "AVTool", Document().App().Owner());
    if (!menu)
        return;
    ASInt32 index = 0;
    for (const Row& row : kRows) {
        AVMenuItem item = row.title ? menus.NewItem(AVLoadString(row.title), row.name, nullptr, 0, 0, nullptr,
                                                    Document().App().Owner(), row.command)
                                    : menus.NewItem("-", row.name, nullptr, 0, 0, nullptr, Document().App().Owner(), -1);
        if (!item)
            continue;
        menus.InsertItem(menu, item, index++);
        --item->refCount;
    }
    menus.Add(menu, 0);
    --menu->refCount;
}
