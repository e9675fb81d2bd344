// The frame's commands on the active document's view: fit, page layout,
// rotation, the tools and the zoom tool, the commands on the focus
// annotation, adding a note, the edit commands that go to the document's
// selection server, and the help menu.

#include <fstream>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVAppFrame.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/CVqAVUpdate.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVStrings.h"
#include "host/viewer/CVqAVMenu.h"
#include "host/viewer/CVqAVPageView.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "host/viewer/CVqAVTools.h"

using namespace vq::hft;

namespace {

// Bits tested against PermissionsOf. A value of -1 has every bit set and is accepted as full
// permission.
constexpr ASInt32 kViewPermChange = 0x08;
constexpr ASInt32 kViewPermComment = 0x20;
constexpr int kCommentsEntry = kCommentServicesEntry;

struct ToolRow {
    ASInt32 command;
    const char* type;
    bool needsChange;  // enabled only where the document may be changed
};
// Maps a command to the type name under which its tool is registered. The name is turned into an
// atom and looked up when the command runs or updates, so a tool may be registered after the
// commands are bound.
constexpr ToolRow kTools[] = {
    {33093, "Hand", false},    {33094, "Select", false},  {33095, "Snapshot", false},
    {33096, "Object Selection", true}, {33097, "EditLink", true}, {33098, "Widget", false},
};

const ToolRow* ToolOf(ASInt32 command)
{
    // The tools button has no row of its own and stands for the command in gLastToolCommand; its
    // action and its tick both follow that row.
    if (command == CVqAVAppFrame::kCmdToolsButton)
        command = gLastToolCommand;
    for (const ToolRow& row : kTools)
        if (row.command == command)
            return &row;
    // Null for a command outside the table; callers have to test for it.
    return nullptr;
}

ASInt32 PermissionsOf(CVqAVDoc* doc)
{
    if (!doc || !doc->GetPDDoc())
        return 0;
    // Starts at 0, so a guarded call that does not finish leaves no permission and the commands
    // that need one stay disabled.
    ASInt32 p = 0;
    VqAVGuardedCall([&] { p = VqPDDocGetPermissions(doc->GetPDDoc()); });
    return p;
}

ASAtom TypeOf(AVTool tool)
{
    ASAtom type = ASAtomNull;
    // GetType is a callback that a tool may leave null; such a tool, like no tool at all, has the
    // type ASAtomNull.
    if (tool && tool->GetType)
        VqAVGuardedCall([&] { type = tool->GetType(tool); });
    return type;
}

// The view's focus annotation, when it is a valid one.
bool FocusAnnot(CVqAVDoc* doc, CosObj& annot)
{
    // Accepts a null document. annot is meant to be used only after a true answer, which also
    // proves that the document has a page view.
    CVqAVPageView* v = doc ? doc->GetPageView() : nullptr;
    if (!v || !v->GetFocusAnnot(&annot))
        return false;
    bool valid = false;
    VqAVGuardedCall([&] { valid = VqPDAnnotIsValid(annot) != 0; });
    return valid;
}

// 16.16 fixed point: 1.5 becomes 98304. The fraction beyond 1/65536 is cut towards zero, and v
// must lie within about -32768 to 32768 to fit.
ASFixed TruncToFixed(double v) { return static_cast<ASFixed>(v * 65536.0); }

}  // namespace

namespace vq::frame {

// The first toggle of an annotation without a popup creates one; later ones find it under the
// "Popup" key and flip the open state instead. That state is read from and set on the annotation
// passed in, not on the popup. Calls made here may raise, so the command runs it inside a guarded
// call.
void TogglePopup(CVqAVPageView& v, CosObj annot)
{
    const CosObj dict = annot;
    const ASAtom popupKey = VqASAtomFromString("Popup");
    const CosObj popup = VqCosDictGet(dict, popupKey);
    if (VqCosObjGetType(popup) == CosNull) {
        PDPage page = v.GetPage();
        ASFixedRect crop{}, rect{};
        VqPDPageGetCropBox(page, &crop);
        VqPDAnnotGetRect(annot, &rect);
        // Worked in page units, where y grows upwards. With the crop box's right edge at 612 and
        // the annotation's top at 700, the popup runs from 432 to 612 across and from 700 down to
        // 600, flush with the page's right edge.
        const double right = crop.right / 65536.0, top = rect.top / 65536.0;
        ASFixedRect box{TruncToFixed(right - 180.0), TruncToFixed(top), TruncToFixed(right), TruncToFixed(top - 100.0)};
        const CosObj made = VqPDPageCreateAnnot(page, popupKey, &box);
        VqPDAnnotSetFlags(made, 0x1C);
        // The link goes both ways: "Popup" leads from the annotation to its popup, "Parent" leads
        // back. Both are set before the popup joins the page. Without the first, the next toggle
        // would create a second popup.
        VqCosDictPut(dict, popupKey, made);
        VqCosDictPut(made, VqASAtomFromString("Parent"), dict);
        VqPDPageAddAnnot(page, -2, made);
    } else {
        VqPDAnnotSetOpen(annot, VqPDAnnotIsOpen(annot) ? 0 : 1);
    }
}

// Moves the popup back to the page's right edge, level with the top of its annotation. The place
// is worked out in device units and converted back to page units for storing.
void ResetPopupLocation(CVqAVPageView& v, CosObj annot)
{
    // An annotation with this flag set keeps its popup where it is.
    if (VqPDAnnotGetFlags(annot) & 0x80)
        return;
    const CosObj popup = VqCosDictGet(annot, VqASAtomFromString("Popup"));
    // Stricter than the test in TogglePopup: anything but a dictionary, a missing popup included,
    // means there is nothing to move.
    if (VqCosObjGetType(popup) != CosDict)
        return;
    // Taken before the popup moves. Asked for after VqPDAnnotSetRect, the old place would be lost
    // and could not be repainted.
    AVDevRect oldRect{}, annotRect{};
    v.GetAnnotRect(popup, &oldRect);
    v.GetAnnotRect(annot, &annotRect);
    ASFixedRect crop{};
    VqPDPageGetCropBox(v.GetPage(), &crop);
    // Just the corner's horizontal position is used; the vertical one comes from the annotation.
    ASFixedPoint corner{crop.right, crop.top};
    ASInt32 cropRight = 0, unused = 0;
    v.PagePointToDevice(&corner, &cropRight, &unused);
    // Device y grows downwards, so the bottom is top + 130. With cropRight 800 and top 200, the
    // popup covers 620 to 800 and 200 to 330. As these are device units, its size on the page
    // depends on the zoom, unlike the box made in TogglePopup.
    const AVDevRect placed{cropRight - 180, annotRect.top, cropRight, annotRect.top + 130};
    ASFixedRect rect{};
    v.DeviceRectToPage(&placed, &rect);
    VqPDAnnotSetRect(popup, &rect);
    v.InvalidateRect(&oldRect);
    v.InvalidateRect(&annotRect);
    v.FlushInvalidRects();
}

}  // namespace vq::frame

// Fills the frame's command table: each Bind gives an inclusive range of commands a procedure that
// runs them and, for nearly all, one that sets their enabled and ticked state. The procedures look
// up the active document whenever they are called, since it may change or close between calls.
// They keep app by reference and some keep this, so none may run after either is gone.
void CVqAVAppFrame::BindViewCommands()
{
    CVqAVCommandTable& t = mCommands;
    CVqAVApp& app = mApp;
    auto hasDoc = [&app](AVCommandUI& ui) { ui.Enable(app.ActiveDocument() != nullptr); };

    // The focus annotation's commands.
    const CVqAVCommandTable::ExecuteProc annotExecute = [&app](ASInt32 id) {
            CVqAVDoc* doc = app.ActiveDocument();
            CosObj annot{};
            // Checked again at run time, because the focus may have moved since the last update.
            if (!FocusAnnot(doc, annot))
                return;
            // Cannot be null here: FocusAnnot succeeds only through a page view.
            CVqAVPageView& v = *doc->GetPageView();
            VqAVGuardedCall([&] {
                switch (id) {
                case kCmdAnnotProperties: {
                    AVAnnotHandler handler = app.Registries().GetAnnotHandlerByType(VqPDAnnotGetSubtype(annot));
                    // Both the handler and its ShowProperties may be missing; the command then
                    // does nothing.
                    if (handler && handler->ShowProperties) {
                        using Props = void (*)(AVAnnotHandler, CosObj, AVPageView);
                        // The pointer is called through the type Props, so a handler's function
                        // must really take the handler, the annotation and the view in that order;
                        // another signature would be undefined behaviour.
                        reinterpret_cast<Props>(handler->ShowProperties)(handler, annot, v.Handle());
                    }
                    break;
                }
                case kCmdAnnotDelete: vq::tools::RemoveAnnot(v, annot); break;
                case kCmdAnnotTogglePopup: vq::frame::TogglePopup(v, annot); break;
                case kCmdAnnotResetPopup: vq::frame::ResetPopupLocation(v, annot); break;
                case kCmdAnnotReply:
                case kCmdToggleCommentsList:
                    // The comment services are reached through a table slot, and an empty slot is
                    // skipped. Reply and the list toggle use different slots, hence the test on
                    // id.
                    if (id == kCmdAnnotReply) {
                        if (auto reply = reinterpret_cast<CommentReplyProc>(Slot(kCommentsEntry, kCommentReplySel)))
                            reply();
                    } else if (auto toggle = reinterpret_cast<CommentTogglePaneProc>(
                                   Slot(kCommentsEntry, kCommentTogglePaneSel))) {
                        toggle();
                    }
                    break;
                default: break;
                }
            });
        };
    const CVqAVCommandTable::UpdateProc annotUpdate = [&app](AVCommandUI& ui) {
            CVqAVDoc* doc = app.ActiveDocument();
            CosObj annot{};
            // FocusAnnot is asked only when there is a document, and annot itself is not used any
            // further here.
            const bool d = doc != nullptr, f = d && FocusAnnot(doc, annot);
            const ASInt32 perms = d ? PermissionsOf(doc) : 0;
            // Either bit is enough: permissions of 0x20 alone allow the commands, 0x04 alone does
            // not.
            const bool p = perms == -1 || (perms & (kViewPermChange | kViewPermComment));
            switch (ui.id) {
            case kCmdAnnotProperties:
            case kCmdAnnotDelete:
            case kCmdAnnotTogglePopup:
            case kCmdAnnotResetPopup:
            case kCmdAnnotReply: ui.Enable(d && f && p); break;
            case kCmdToggleCommentsList: ui.Enable(d); break;
            case kCmdAnnotDefaults: ui.Enable(d && f); break;
            default: ui.Enable(false); break;
            }
        };
    // The ids do not form one run, so four ranges share the same two procedures. An id inside a
    // range without its own case is disabled by the default branch of annotUpdate.
    for (auto [first, last] : {std::pair{kCmdAnnotProperties, kCmdAnnotTogglePopup},
                               std::pair{kCmdAnnotResetPopup, kCmdAnnotResetPopup},
                               std::pair{kCmdAnnotReply, kCmdAnnotReply},
                               std::pair{kCmdToggleCommentsList, kCmdAnnotDefaults}})
        t.Bind(first, last, annotExecute, annotUpdate);

    // Fit and layout, with the status bar's pictures following.
    t.Bind(
        kCmdActualSize, kCmdFitWidth,
        [this, &app](ASInt32 id) {
            CVqAVDoc* doc = app.ActiveDocument();
            if (!doc || !doc->GetPageView())
                return;
            // Actual size is no fit mode with a zoom of 1.0, which is why 1.0 is passed in all
            // three cases.
            const ASInt32 mode = id == kCmdFitPage ? kAVFitPage : id == kCmdFitWidth ? kAVFitWidth : kAVFitNone;
            VqAVGuardedCall([&] { doc->GetPageView()->ZoomTo(mode, 1.0); });
            mStatusBar.SetFitModeImage(mode);
        },
        [&app](AVCommandUI& ui) {
            CVqAVDoc* doc = app.ActiveDocument();
            CVqAVPageView* v = doc ? doc->GetPageView() : nullptr;
            ui.Enable(v != nullptr);
            if (!v)
                return;
            // Needs both tests: a page fitted at exactly 1.0 ticks its fit command, not actual
            // size. At a free zoom of 1.25 none of the three is ticked.
            if (ui.id == kCmdActualSize)
                ui.SetCheck(v->GetFitMode() == kAVFitNone && v->GetZoom() == 1.0);
            else
                ui.SetCheck(v->GetFitMode() == (ui.id == kCmdFitPage ? kAVFitPage : kAVFitWidth));
        });
    // No procedure to run is given; the binding serves to enable the button along with a document.
    t.Bind(kCmdFitButton, kCmdFitButton, {}, hasDoc);
    t.Bind(
        kCmdLayoutSingle, kCmdLayoutFacing,
        [this, &app](ASInt32 id) {
            CVqAVDoc* doc = app.ActiveDocument();
            if (!doc || !doc->GetPageView())
                return;
            // An id that matches none of the three tests falls back to the single page layout.
            const ASInt32 mode = id == kCmdLayoutContinuous ? kAVLayoutOneColumn
                                 : id == kCmdLayoutFacingContinuous ? kAVLayoutTwoColumnRight
                                 : id == kCmdLayoutFacing ? kAVLayoutTwoPageRight
                                                          : kAVLayoutSinglePage;
            VqAVGuardedCall([&] { doc->GetPageView()->SetLayoutMode(mode); });
            mStatusBar.SetPageLayoutImage(mode);
        },
        [&app](AVCommandUI& ui) {
            CVqAVDoc* doc = app.ActiveDocument();
            CVqAVPageView* v = doc ? doc->GetPageView() : nullptr;
            const ASInt32 m = v ? v->GetLayoutMode() : kAVLayoutSinglePage;
            // With one page the other layouts are disabled. Their ticks are still set from the
            // view's mode, so a mode already in force remains visible.
            const bool one = v && v->PageCount() == 1;
            // Handled apart, as the single page layout is offered whatever the page count.
            if (ui.id == kCmdLayoutSingle) {
                ui.Enable(v != nullptr);
                ui.SetCheck(v && m == kAVLayoutSinglePage);
                return;
            }
            ui.Enable(v && !one);
            const ASInt32 want = ui.id == kCmdLayoutContinuous ? kAVLayoutOneColumn
                                 : ui.id == kCmdLayoutFacingContinuous ? kAVLayoutTwoColumnRight
                                                                       : kAVLayoutTwoPageRight;
            ui.SetCheck(v && m == want);
        });
    t.Bind(kCmdLayoutButton, kCmdLayoutButton, {}, hasDoc);

    t.Bind(
        kCmdRotateClockwise, kCmdRotateCounterClockwise,
        [&app](ASInt32 id) {
            CVqAVDoc* doc = app.ActiveDocument();
            if (!doc || !doc->GetPageView())
                return;
            CVqAVPageView& v = *doc->GetPageView();
            VqAVGuardedCall([&] {
                // The turn is relative to the view's present angle: 90 for clockwise, -90 for the
                // other command.
                v.SetRotation(vq::tools::TurnedRotation(v.GetRotationDegrees(), id == kCmdRotateClockwise ? 90 : -90));
            });
        },
        hasDoc);

    // The tools, and the zoom tool in its two modes.
    t.Bind(
        kCmdToolsButton, kCmdToolWidget,
        [&app](ASInt32 id) {
            const ToolRow* row = ToolOf(id);
            CVqAVDoc* doc = app.ActiveDocument();
            if (!row || !doc)
                return;
            // A tool that is not registered leaves the current one active.
            if (AVTool tool = app.Registries().GetToolByType(VqASAtomFromString(row->type)))
                doc->SetActiveTool(tool, 1);
        },
        [&app](AVCommandUI& ui) {
            const ToolRow* row = ToolOf(ui.id);
            CVqAVDoc* doc = app.ActiveDocument();
            AVTool tool = row ? app.Registries().GetToolByType(VqASAtomFromString(row->type)) : nullptr;
            const ASInt32 perms = doc ? PermissionsOf(doc) : 0;
            // row is read only once tool is known to be non-null, and a tool is looked up only for
            // an existing row. With permissions of 0x20, "Hand" is enabled while "EditLink" is
            // not.
            ui.Enable(doc && tool && (!row->needsChange || perms == -1 || (perms & kViewPermChange)));
            // Compared by type and not by pointer. For the tools button this shows whether the
            // tool it stands for is the active one.
            ui.SetCheck(doc && tool && TypeOf(doc->GetActiveTool()) == VqASAtomFromString(row->type));
        });
    // Turns the button's id into the last zoom command and passes other ids through.
    auto zoomCommand = [](ASInt32 id) { return id == kCmdZoomToolButton ? gLastZoomCommand : id; };
    t.Bind(
        kCmdZoomIn, kCmdZoomOut,
        [this, &app, zoomCommand](ASInt32 id) {
            id = zoomCommand(id);
            // Stops anything that is neither of the two zoom commands, so the mode below is sure
            // to be a real choice.
            if (id != kCmdZoomIn && id != kCmdZoomOut)
                return;
            AVTool zoom = app.Registries().GetToolByType(VqASAtomFromString("Zoom"));
            CVqAVDoc* doc = app.ActiveDocument();
            if (!zoom)
                return;
            // Without a document the tool cannot be activated, yet the mode and the ribbon's
            // picture are still set for later use.
            if (doc)
                doc->SetActiveTool(zoom, 1);
            vq::tools::SetZoomToolMode(id == kCmdZoomIn ? 1 : 2);
            RibbonSelectZoomButton(mRibbon, id);
        },
        [&app](AVCommandUI& ui) {
            CVqAVDoc* doc = app.ActiveDocument();
            const ASAtom zoomType = VqASAtomFromString("Zoom");
            const bool registered = app.Registries().GetToolByType(zoomType) != nullptr;
            ui.Enable(doc && registered);
            // One tool serves both commands, so its type alone cannot tell them apart: mode 1
            // ticks zoom in, mode 2 zoom out.
            ui.SetCheck(doc && registered && TypeOf(doc->GetActiveTool()) == zoomType &&
                        vq::tools::GetZoomToolMode() == (ui.id == kCmdZoomIn ? 1 : 2));
        });
    // Runs the last zoom command through the table, and so through the same procedure as a direct
    // choice. gLastZoomCommand must not hold the button's own id, or this would call itself
    // without end.
    t.Bind(
        kCmdZoomToolButton, kCmdZoomToolButton,
        [this, zoomCommand](ASInt32 id) { mCommands.Execute(zoomCommand(id)); },
        [&app](AVCommandUI& ui) {
            ui.Enable(app.ActiveDocument() && app.Registries().GetToolByType(VqASAtomFromString("Zoom")));
        });

    t.Bind(
        kCmdAddNote, kCmdAddNote,
        [&app](ASInt32) {
            // Fetched on every run; while the slot is empty the command does nothing.
            auto newNote = reinterpret_cast<CommentAddNoteProc>(Slot(kCommentsEntry, kCommentAddNoteSel));
            CVqAVDoc* doc = app.ActiveDocument();
            if (!newNote || !doc || !doc->GetPageView())
                return;
            VqAVGuardedCall([&] {
                ASInt32 x = 0, y = 0;
                // The note is placed at the pointer, in the coordinates that the view reports.
                doc->GetPageView()->GetMousePosition(&x, &y);
                newNote(doc->GetPageView()->Handle(), x, y);
            });
        },
        [&app](AVCommandUI& ui) {
            ui.Enable(app.ActiveDocument() && app.Registries().GetToolByType(VqASAtomFromString("Text")));
        });

    // The edit commands go to the server of the document's selection, or
    // the "Text" server.
    auto serverOf = [&app](CVqAVDoc& doc) {
        // The fallback gives Paste and Select All a server even while nothing is selected. The
        // result can still be null if no "Text" server is registered, so users of it test for
        // that.
        AVSelectionServer server = app.Registries().GetSelectionServerByType(doc.GetSelectionType());
        return server ? server : app.Registries().GetSelectionServerByType(VqASAtomFromString("Text"));
    };
    t.Bind(
        kCmdEditClear, kCmdEditSelectAll,
        [&app, serverOf](ASInt32 id) {
            CVqAVDoc* doc = app.ActiveDocument();
            if (!doc)
                return;
            AVSelectionServer s = serverOf(*doc);
            void* data = doc->GetSelection();
            const AVDoc h = doc->Handle();
            // Clear and Copy go through the document, the other commands straight to the server. A
            // server may leave callbacks null, so each is tested before its call, and the matching
            // Can callback is asked again because the selection may have changed since the last
            // update.
            switch (id) {
            case kCmdEditClear:
            case kCmdEditClearAll: doc->ClearSelection(1); break;
            case kCmdEditCopy: doc->CopySelection(); break;
            case kCmdEditCut:
                if (s && s->CanCut && s->Cut && s->CanCut(h, data))
                    s->Cut(h, data);
                break;
            case kCmdEditPaste:
                if (s && s->CanPaste && s->Paste && s->CanPaste(h))
                    s->Paste(h);
                break;
            case kCmdEditSelectAll:
                if (s && s->CanSelectAll && s->SelectAll && s->CanSelectAll(h, data))
                    s->SelectAll(h, data);
                break;
            default: break;
            }
        },
        [&app, serverOf](AVCommandUI& ui) {
            CVqAVDoc* doc = app.ActiveDocument();
            AVSelectionServer s = doc ? serverOf(*doc) : nullptr;
            void* data = doc ? doc->GetSelection() : nullptr;
            const AVDoc h = doc ? doc->Handle() : nullptr;
            // Stays false if the guarded call does not finish, which disables the command.
            bool on = false;
            VqAVGuardedCall([&] {
                switch (ui.id) {
                case kCmdEditClear:
                // Clearing and copying need selection data. Cut and Select All hand over data even
                // when it is null and leave the decision to the server; pasting does not look at
                // it.
                case kCmdEditClearAll: on = doc && data && s; break;
                case kCmdEditCopy: on = doc && data && s && s->CanCopy && s->CanCopy(h, data); break;
                case kCmdEditCut: on = doc && s && s->CanCut && s->CanCut(h, data); break;
                case kCmdEditPaste: on = doc && s && s->CanPaste && s->CanPaste(h); break;
                case kCmdEditSelectAll: on = doc && s && s->CanSelectAll && s->CanSelectAll(h, data); break;
                default: break;
                }
            });
            ui.Enable(on);
        });
    t.Bind(
        kCmdDeleteKey, kCmdDeleteKey,
        [&app, serverOf](ASInt32) {
            CVqAVDoc* doc = app.ActiveDocument();
            if (!doc)
                return;
            AVSelectionServer s = serverOf(*doc);
            void* data = doc->GetSelection();
            // Remains false without a server, without its callbacks, when it refuses, when Delete
            // reports failure and when the guarded call breaks off. In each of these cases the key
            // is passed on as an ordinary Delete key press.
            bool done = false;
            VqAVGuardedCall([&] {
                done = s && s->CanDelete && s->Delete && s->CanDelete(doc->Handle(), data) &&
                       s->Delete(doc->Handle(), data);
            });
            if (!done)
                app.Ui().SendDeleteKey();
        },
        [&app](AVCommandUI& ui) {
            CVqAVDoc* doc = app.ActiveDocument();
            // The selection plays no part here, since the key has a use even with nothing to
            // delete.
            ui.Enable(doc && doc->GetPageView());
        });

    // The help button's menu and its entries.
    t.Bind(kCmdAppAbout, kCmdAppAbout, [this](ASInt32) { ShowHelpMenu(); });
    // The whole range goes to Help, which ignores ids it does not know; with no update procedure
    // given, nothing here ties these entries to a document.
    t.Bind(kCmdHelpGuide, kCmdHelpAbout, [this](ASInt32 id) { Help(id); });
}

// Builds the menu on first use and afterwards finds it again by the name "HelpMenu", which has to
// match the name given to NewMenu.
void CVqAVAppFrame::ShowHelpMenu()
{
    CVqAVMenuList& menus = mApp.Menus();
    const ASAtom name = VqASAtomFromString("HelpMenu");
    AVMenu menu = menus.FindMenu(name);
    if (!menu) {
        struct Row {
            const char* title;
            ASInt32 command;
        };
        static constexpr Row kRows[] = {
            {"Complete Velto PDF User Guide...", kCmdHelpGuide},
            {"Knowledge Base...", kCmdHelpKnowledgeBase},
            {"Expert Support...", kCmdHelpSupport},
            {"-", 0},
            {"Check For Updates...", kCmdHelpUpdates},
            {"-", 0},
            {"Velto PDF Website...", kCmdHelpWebsite},
            {"About Velto PDF Professional...", kCmdHelpAbout},
        };
        menu = menus.NewMenu("Help", "HelpMenu", mApp.Owner());
        if (!menu)
            return;
        ASInt32 index = 0;
        for (const Row& row : kRows) {
            // Command 0 marks a separator row and is passed on as -1.
            AVMenuItem item = menus.NewItem(row.title, "", nullptr, 0, 0, nullptr, mApp.Owner(), row.command ? row.command : -1);
            if (!item)
                continue;
            // index grows only with an inserted item, so a row that could not be made leaves no
            // gap.
            menus.InsertItem(menu, item, index++);
            // Gives up the reference held since the item's creation. This has to follow
            // InsertItem, so that the item already belongs to the menu.
            --item->refCount;
        }
    }
    ASInt32 x = 0, y = 0;
    mApp.Ui().PointerOnScreen(x, y);
    mApp.Ui().PopUpMenu(menu, x, y);
}

// The folder is joined without a separator, so BinFolder has to end with '/'.
std::string CVqAVAppFrame::UserGuidePath() const { return mApp.BinFolder() + "Help/Velto PDF User Guide.pdf"; }

void CVqAVAppFrame::Help(ASInt32 id)
{
    // Kept as it is for the website entry; the other pages are built on base, which drops a final
    // '/' so that "/support/..." does not double it. The test for empty comes first because back()
    // on an empty string is undefined.
    const std::string site = AVLoadString(kAVStrWebsite);
    // The site's address ends with '/'.
    const std::string base = site.empty() || site.back() != '/' ? site : site.substr(0, site.size() - 1);
    switch (id) {
    case kCmdHelpGuide: {
        const std::string path = UserGuidePath();
        // Tried by really opening the file, so an unreadable guide gives the note as well as a
        // missing one. The stream is a temporary and is closed again before the document is
        // opened.
        if (!std::ifstream(path, std::ios::binary).is_open()) {
            mApp.Ui().AlertNote(kUserGuideMissing);
            return;
        }
        VqAVGuardedCall([&] { mApp.OpenDocumentFile(path); });
        break;
    }
    case kCmdHelpKnowledgeBase: mApp.Ui().OpenWithDesktop(base + "/support/knowledge-base"); break;
    case kCmdHelpSupport: mApp.Ui().OpenWithDesktop(base + "/support/expert"); break;
    case kCmdHelpUpdates:
        RunUpdateCheck(mApp.Ui(), mApp.Preferences().GetSection("kPreferences"), mApp.UpdateSettings(), true);
        break;
    case kCmdHelpWebsite: mApp.Ui().OpenWithDesktop(site); break;
    case kCmdHelpAbout: mApp.Ui().ShowAbout(); break;
    default: break;
    }
}
