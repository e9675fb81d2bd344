#pragma once
// Records and handles of the viewer table (AVHFT) that the host fills and the
// plug-ins call: registration records of tools, annotation handlers,
// selection servers and action handlers, the procedures that the registries
// keep, and the plug-in handshake. Each registration record starts with its
// size, which the host checks against sizeof of the record declared here.
// Entries that no Part names yet are kept as reserved procedure words, so the
// layout stays in order when their owners name them.

#include <cstddef>

#include "core/hft/VqBaseTypes.h"
#include "core/hft/VqASExtraTypes.h"
#include "core/hft/VqCosTypes.h"
#include "core/hft/VqFixedTypes.h"
#include "core/hft/VqHFT.h"
#include "core/hft/VqPDTextTypes.h"
#include "core/hft/VqPDTypes.h"
#include "core/hft/VqProgressTypes.h"

typedef struct VqAVDocOpaque* AVDoc;
typedef struct VqAVPageViewOpaque* AVPageView;
// A cursor of the window layer; the host owns it for the whole run.
typedef struct VqAVCursorOpaque* AVCursor;

typedef struct AVToolRec* AVTool;
typedef struct AVAnnotHandlerRec* AVAnnotHandler;
typedef struct AVSelectionServerRec* AVSelectionServer;
typedef struct AVActionHandlerProcsRec* AVActionHandlerProcs;
typedef struct AVActionHandlerRec* AVActionHandler;

extern "C" {

// A procedure word whose arguments belong to the record's owner.
typedef void (*AVRecordProc)();

typedef ASAtom (*AVToolGetTypeProc)(AVTool tool);
typedef void (*AVToolActivateProc)(AVTool tool, ASBool persistent);
typedef void (*AVToolDeactivateProc)(AVTool tool);
typedef AVSelectionServer (*AVToolGetSelectionServerProc)(AVTool tool, AVDoc doc);

typedef ASAtom (*AVAnnotHandlerGetTypeProc)(AVAnnotHandler handler);
typedef ASAtom (*AVSelectionServerGetTypeProc)();
// Got and lose selection: (document, selection data, highlight flag).
typedef void (*AVSelectionServerSelectProc)(AVDoc doc, void* data, ASBool highlight);
typedef ASBool (*AVSelectionServerCanCopyProc)(AVDoc doc, void* data);
typedef void (*AVSelectionServerCopyProc)(AVDoc doc, void* data);
// Can select all, select all, can delete, delete, can cut and cut:
// (document, selection data) -> whether it can, or whether it did.
typedef ASBool (*AVSelectionServerDataProc)(AVDoc doc, void* data);
// Can paste and paste take the document alone.
typedef ASBool (*AVSelectionServerCanPasteProc)(AVDoc doc);
typedef void (*AVSelectionServerPasteProc)(AVDoc doc);

// An action handler's perform procedure: (registration's client data, action, document).
// Edit and InitDict take the same arguments.
typedef void (*AVActionPerformProc)(void* clientData, CosObj action, AVDoc doc);
typedef ASInt32 (*AVActionSpareProc)();
typedef CosObj (*AVActionSpareObjProc)();
// Interactive editing (flag 1) of *action: 1 when the user confirmed.
typedef ASBool (*AVActionEditExProc)(void* clientData, AVDoc doc, CosObj* action, ASInt16 flag);
// Adds the action's description lines to cab, in order.
typedef void (*AVActionDescribeProc)(void* clientData, AVDoc doc, CosObj action, ASCab cab);

// A client undo step: undo and redo answer a success flag; free drops the data.
typedef ASBool (*AVUndoProc)(void* clientData);
typedef void (*AVUndoFreeProc)(void* clientData);

typedef ASBool (*AVActionHandlerEnumProc)(ASAtom type, const char* displayName, void* clientData);
typedef void (*AVTimerProc)(void* clientData);
typedef void (*AVPageViewDrawProc)(AVPageView view, void* updateRect, void* clientData);
typedef ASBool (*AVPageViewClickProc)(AVPageView view, ASInt32 x, ASInt32 y, ASInt16 flags, ASInt16 clickNo,
                                      void* clientData);

}  // extern "C"

// ---- The undo history's steps: what each kind of step remembers. Steps hold
// Cos objects and indexes, never copies of the document.

// A dictionary entry set (key, with the value it had: the null object when
// it had none), or an array element put at index (-1: appended). For an
// array, inserted tells an element put in between the others from one that
// replaced oldValue at index.
struct CosEntryUndoStepRec {
    CosObj newValue;
    CosObj container;
    ASInt32 index;
    ASAtom key;
    ASBool inserted;
    CosObj oldValue;
};
static_assert(sizeof(CosEntryUndoStepRec) == 56);
static_assert(offsetof(CosEntryUndoStepRec, index) == 32);
static_assert(offsetof(CosEntryUndoStepRec, oldValue) == 40);

// A resource added to a page's resources under category and name (both
// owned by the step).
struct ResourceUndoStepRec {
    CosObj page;  // the page dictionary
    const char* category;
    const char* name;
    CosObj resource;
};
static_assert(sizeof(ResourceUndoStepRec) == 48);

// An annotation added to a page at index (-2: appended).
struct AnnotAddedUndoStepRec {
    CosObj page;  // the page dictionary
    CosObj annot;
    ASInt32 index;
};
static_assert(sizeof(AnnotAddedUndoStepRec) == 40);

// A page about to be deleted: its dictionary and where it stood.
struct PageDeletedUndoStepRec {
    CosDoc cosDoc;
    CosObj pageDict;
    ASInt32 index;
};
static_assert(sizeof(PageDeletedUndoStepRec) == 32);

// A change the client undoes and redoes itself; free drops its data when
// the step goes.
struct ClientUndoStepRec {
    AVUndoProc undo;
    AVUndoProc redo;
    AVUndoFreeProc free;
    void* clientData;
};
static_assert(sizeof(ClientUndoStepRec) == 32);

// A rectangle in device pixels: y grows downward.
struct AVDevRect {
    ASInt32 left;
    ASInt32 top;
    ASInt32 right;
    ASInt32 bottom;
};
static_assert(sizeof(AVDevRect) == 16);

// Tool record (registered through AVHFT selector 443).
struct AVToolRec {
    ASSize_t size;  // sizeof(AVToolRec)
    AVRecordProc reserved4;
    AVToolGetTypeProc GetType;
    AVToolActivateProc Activate;
    AVToolDeactivateProc Deactivate;
    AVRecordProc DoClick;
    AVRecordProc DoRightClick;
    AVRecordProc AdjustCursor;
    AVRecordProc DoKeyDown;
    AVRecordProc MouseLeftView;
    AVRecordProc reserved40;
    AVRecordProc reserved44;
    AVRecordProc reserved48;
    AVToolGetSelectionServerProc GetSelectionServer;
    AVRecordProc reserved56;
};
static_assert(sizeof(AVToolRec) == 120);
static_assert(offsetof(AVToolRec, GetType) == 16);

// Annotation handler record (registered through AVHFT selector 442).
struct AVAnnotHandlerRec {
    ASSize_t size;  // sizeof(AVAnnotHandlerRec)
    AVRecordProc reserved4;
    AVRecordProc LoseFocus;
    AVRecordProc GetFocus;
    AVRecordProc reserved16;
    AVAnnotHandlerGetTypeProc GetType;
    AVRecordProc reserved24[3];
    AVRecordProc MouseEnter;
    AVRecordProc MouseLeave;
    AVRecordProc reserved44[5];
    AVRecordProc KeyDown;
    AVRecordProc reserved68;
    AVRecordProc AdjustCursor;
    AVRecordProc HitTest;
    AVRecordProc GetViewRect;
    AVRecordProc Draw;
    AVRecordProc reserved88[4];
    AVRecordProc ShowProperties;
    AVRecordProc reserved108;
    AVRecordProc Click;
    AVRecordProc RightClick;
    AVRecordProc reserved120;
    AVRecordProc MakeDefault;
    AVRecordProc GetPrintAppearance;
};
static_assert(sizeof(AVAnnotHandlerRec) == 264);
static_assert(offsetof(AVAnnotHandlerRec, GetType) == 40);
static_assert(offsetof(AVAnnotHandlerRec, GetPrintAppearance) == 256);

// Selection server record (registered through AVHFT selector 405).
struct AVSelectionServerRec {
    ASSize_t size;  // sizeof(AVSelectionServerRec)
    AVSelectionServerGetTypeProc GetType;
    AVSelectionServerSelectProc GettingSelection;
    AVRecordProc reserved12;
    AVSelectionServerSelectProc LosingSelection;
    AVRecordProc reserved20;
    AVSelectionServerDataProc CanSelectAll;
    AVSelectionServerDataProc SelectAll;
    AVRecordProc reserved32[2];
    AVSelectionServerDataProc CanDelete;
    AVSelectionServerDataProc Delete;
    AVSelectionServerCanCopyProc CanCopy;
    AVSelectionServerCopyProc Copy;
    AVRecordProc reserved56;
    AVRecordProc reserved60;  // (document, data); the host's "Text" server does nothing there
    AVSelectionServerDataProc CanCut;
    AVSelectionServerDataProc Cut;
    AVSelectionServerCanPasteProc CanPaste;
    AVSelectionServerPasteProc Paste;
    AVRecordProc reserved80[8];
};
static_assert(sizeof(AVSelectionServerRec) == 224);
static_assert(offsetof(AVSelectionServerRec, GetType) == 8);
static_assert(offsetof(AVSelectionServerRec, LosingSelection) == 32);
static_assert(offsetof(AVSelectionServerRec, CanSelectAll) == 48);
static_assert(offsetof(AVSelectionServerRec, CanDelete) == 80);
static_assert(offsetof(AVSelectionServerRec, CanCopy) == 96);
static_assert(offsetof(AVSelectionServerRec, CanCut) == 128);
static_assert(offsetof(AVSelectionServerRec, Paste) == 152);

// Action handler procedures (registered through AVHFT selector 30): the size
// and eleven procedures. A null procedure is not supported; the spares keep
// their places and are never called.
struct AVActionHandlerProcsRec {
    ASSize_t size;  // sizeof(AVActionHandlerProcsRec)
    AVActionPerformProc Perform;
    AVActionPerformProc Edit;
    AVActionPerformProc InitDict;
    AVActionSpareProc Spare1;
    AVActionSpareProc Spare2;
    AVActionSpareProc Spare3;
    AVActionSpareProc Spare4;
    AVActionSpareObjProc SpareObj;
    AVRecordProc Spare5;
    AVActionEditExProc EditEx;
    AVActionDescribeProc Describe;
};
static_assert(sizeof(AVActionHandlerProcsRec) == 96);
static_assert(offsetof(AVActionHandlerProcsRec, Perform) == 8);
static_assert(offsetof(AVActionHandlerProcsRec, InitDict) == 24);
static_assert(offsetof(AVActionHandlerProcsRec, EditEx) == 80);
static_assert(offsetof(AVActionHandlerProcsRec, Describe) == 88);

// One registered action type, as the host's registry keeps it.
inline constexpr std::size_t kAVActionDisplayNameSize = 258;
struct AVActionHandlerRec {
    AVActionHandlerProcs procs;
    void* clientData;
    ASAtom type;
    char displayName[kAVActionDisplayNameSize];  // NUL-terminated, at most 257 characters
};
static_assert(sizeof(AVActionHandlerRec) == 280);

// The plug-in contract: exported by name from every ".vpp" module.
struct VqPIHandshakeRec {
    void* mainWindow;
    void* module;  // the plug-in's own module (its resources)
    HFT* baseHFT;
    void* reserved;
    void* extension;  // the plug-in's module again: owner of its notification registrations
};
static_assert(sizeof(VqPIHandshakeRec) == 40);

extern "C" {
typedef ASInt32 (*VqPIStartProc)();
typedef void (*VqPIUnloadProc)();
}

// Filled by the plug-in in VeltoPlugInMain.
struct VqPIProcsRec {
    VqPIStartProc init;
    VqPIUnloadProc unload;
    VqPIStartProc firstPass;
    VqPIStartProc secondPass;
};
static_assert(sizeof(VqPIProcsRec) == 32);

inline constexpr ASInt32 kVqPISDKVersion = 0x10000;

extern "C" {
typedef ASBool (*PISetupSDKProc)(ASInt32 version, VqPIHandshakeRec* handshake);
typedef ASInt32 (*VeltoPlugInMainProc)(VqPIProcsRec* procs);
}

// The comment services table that the annotations plug-in publishes in base
// entry 14 during its first pass: pointer-sized slots indexed from 1 like
// every function table, slot 0 null. The host calls a slot only when entry
// 14 is set.
inline constexpr int kCommentServicesEntry = 14;
enum CommentServiceSelector : int {
    kCommentAddNoteSel = 1,
    kCommentMarkupSelectionSel = 2,
    kCommentGetDefaultColorSel = 3,
    kCommentTogglePaneSel = 4,
    kCommentReplySel = 5,
};
inline constexpr int kCommentServicesSize = 6;

extern "C" {
// A new Text annotation at the device point of the view. The host and the
// plug-in share this one signature: the value comes back as a CosObj, never
// through a leading out argument.
typedef CosObj (*CommentAddNoteProc)(AVPageView view, ASInt32 x, ASInt32 y);
// A new markup annotation (Highlight, StrikeOut, Underline) over the
// selection; the null object for another subtype.
typedef CosObj (*CommentMarkupSelectionProc)(AVPageView view, PDTextSelect selection, ASAtom subtype);
// The default colour of a subtype's new comments; false when none is given.
typedef ASBool (*CommentGetDefaultColorProc)(ASAtom subtype, PDColorValue* color);
// Shows or hides the comments pane; replies to the focused comment.
typedef void (*CommentTogglePaneProc)();
typedef void (*CommentReplyProc)();
}

// The review bar that holds the comment and attachment panes, and one of its
// panes: handles only, read through the review-bar services.
typedef struct VqAVReviewBarOpaque* AVReviewBar;
typedef struct VqAVReviewBarPaneOpaque* AVReviewBarPane;
// The navigation bar whose tabs hold plug-ins' panes (thumbnails,
// bookmarks), and one of its panes.
typedef struct VqAVOutlookBarOpaque* AVOutlookBar;
typedef struct VqAVOutlookBarPaneOpaque* AVOutlookBarPane;

// The page view's records (AVHFT page-view services).

// A view definition: where a view is and how it fits its page. A coordinate
// holding kPageViewDefUnset is not set; a zoom of 0 keeps the view's zoom.
inline constexpr ASFixed kPageViewDefUnset = static_cast<ASFixed>(0x80000000u);
struct PageViewDef {
    ASInt32 size;  // sizeof(PageViewDef), checked by every consumer
    ASInt32 reserved4;
    ASInt32 reserved8;
    ASInt32 pageNum;  // zero-based
    ASAtom fitType;   // "XYZ", "Fit", "FitB", "FitH", "FitBH", "FitV", "FitBV" or "FitR"
    ASUns16 padding;
    ASFixed left;  // page space
    ASFixed top;
    ASFixed right;
    ASFixed bottom;
    ASFixed zoom;  // 1.0 is 100 %
};
static_assert(sizeof(PageViewDef) == 40);
static_assert(offsetof(PageViewDef, fitType) == 16);
static_assert(offsetof(PageViewDef, left) == 20);

// The device context the drawing services draw into: a cairo context (an
// image surface for previews, a PDF or PostScript surface for printing).
typedef struct _cairo cairo_t;

// An annotation handler's print appearance (the record's GetPrintAppearance):
// the form to print for annot and the rectangle (page space) it fills;
// false passes the annotation over.
typedef ASBool (*AVAnnotGetPrintAppearanceProc)(AVAnnotHandler handler, CosObj annot, CosObj* form,
                                                ASFixedRect* rect);

// What a plug-in draws into directly: the view's window and the device
// context (a cairo_t*) it draws with. Acquired and released through the view.
struct AVMachinePortRec {
    void* window;
    void* deviceContext;
};
typedef AVMachinePortRec* AVMachinePort;
static_assert(sizeof(AVMachinePortRec) == 16);

// What a plug-in's own modal mouse loop hands its procedure at every move of
// the pointer: the pointer in device coordinates of the view's active page.
typedef void (*AVTrackMouseProc)(ASInt32 x, ASInt32 y, void* clientData);
// How that loop ended.
enum AVTrackMouseEnd : ASInt32 {
    kAVTrackMouseReleased = 0,  // the left button went up
    kAVTrackMouseCancelled = 1, // Escape was pressed
    kAVTrackMouseQuit = 2,      // the window went away or no loop could run
};

// How VqAVPageViewDrawPolyline draws its lines.
enum AVPolylineStyle : ASInt32 {
    kAVPolylineSolid = 0,     // a solid pen with round ends and joins
    kAVPolylineStippled = 1,  // flat ends; the colour on every other pixel only
};

// ---- Page-view input

// What the view hands an annotation handler's click and right-click
// procedures. flags is the same modifier word as VqAVSysGetModifiers answers
// and the tools' click procedures get (Shift 1, Control 2, Space 64), so a
// plug-in reads one word the same way wherever it gets it.
struct AVMouseEventRec {
    ASInt32 size;  // sizeof(AVMouseEventRec)
    ASInt32 x;     // device coordinates of the view's active page
    ASInt32 y;
    ASUns16 flags;
    ASInt16 clickCount;  // 1 for a press, 2 for a double click
    ASAtom toolType;     // the active tool's type; ASAtomNull without one
    ASUns16 spare;
};
typedef AVMouseEventRec* AVMouseEvent;
static_assert(sizeof(AVMouseEventRec) == 20);
static_assert(offsetof(AVMouseEventRec, flags) == 12);
static_assert(offsetof(AVMouseEventRec, toolType) == 16);

// Key codes the view hands tools and annotation handlers for keys that are
// not characters.
enum AVKeyCode : ASUns16 {
    kAVKeyEnd = 1,
    kAVKeyAlt = 2,
    kAVKeyHome = 4,
    kAVKeyHelp = 5,
    kAVKeyTab = 9,
    kAVKeyPageUp = 11,
    kAVKeyPageDown = 12,
    kAVKeyReturn = 13,
    kAVKeyEscape = 27,
    kAVKeyLeft = 28,
    kAVKeyRight = 29,
    kAVKeyUp = 30,
    kAVKeyDown = 31,
    kAVKeyDelete = 127,
};

extern "C" {
// Tool procedures of AVToolRec. Click and right click answer 1 when they
// handled the press, adjust cursor 1 when it set the cursor; key answers
// non-zero when it used the key.
typedef ASBool (*AVToolClickProc)(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y, ASInt16 modifiers,
                                  ASInt16 clickCount);
typedef ASBool (*AVToolAdjustCursorProc)(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);
typedef ASBool (*AVToolKeyDownProc)(AVTool tool, ASUns16 key, ASInt16 modifiers);
typedef void (*AVToolMouseLeftViewProc)(AVTool tool, AVPageView view);

// Annotation handler procedures of AVAnnotHandlerRec: focus gained and
// lost, the pointer entering and leaving (all four alike), keys, the cursor,
// the hit test, the rectangle the annotation covers on the view, and clicks.
typedef void (*AVAnnotHandlerNotifyProc)(AVAnnotHandler handler, CosObj annot, AVPageView view);
typedef ASBool (*AVAnnotHandlerKeyDownProc)(AVAnnotHandler handler, CosObj annot, AVPageView view, ASUns16 key,
                                            ASInt16 modifiers);
typedef ASBool (*AVAnnotHandlerAdjustCursorProc)(AVAnnotHandler handler, CosObj annot, AVPageView view, ASInt32 x,
                                                 ASInt32 y);
typedef ASBool (*AVAnnotHandlerHitTestProc)(AVAnnotHandler handler, AVPageView view, CosObj annot, ASInt32 x,
                                            ASInt32 y);
typedef ASBool (*AVAnnotHandlerGetViewRectProc)(AVAnnotHandler handler, AVPageView view, CosObj annot,
                                                AVDevRect* rect);
typedef ASBool (*AVAnnotHandlerClickProc)(AVAnnotHandler handler, CosObj annot, AVPageView view, AVMouseEvent event);
}
// ---- Alerts and viewer menus

// The record of VqAVAlertWithParams (selector 370). Button sets 1 to 4 fill
// in the shown flags and default captions, writing them back here.
struct AVAlertParams {
    ASUns8 reserved0[8];
    const char* title;  // the dialog's caption
    ASInt32 iconType;   // 1 error, 2 warning, 3 information, 4 question, other: none
    const char* message;
    ASBool beep;
    ASBool button1Shown;
    const char* button1Caption;
    ASBool button2Shown;
    const char* button2Caption;
    ASBool button3Shown;
    const char* button3Caption;
    ASUns8 reserved1[12];
    ASInt16 buttonSet;  // 1 Ok, 2 Ok Cancel, 3 Yes No, 4 Yes No Cancel, other: as given
};
static_assert(sizeof(AVAlertParams) == 96);
static_assert(offsetof(AVAlertParams, title) == 8);
static_assert(offsetof(AVAlertParams, beep) == 32);
static_assert(offsetof(AVAlertParams, button3Caption) == 72);
static_assert(offsetof(AVAlertParams, buttonSet) == 92);

// An icon handed to the host (where Windows passes an icon handle): one of
// the program's own icons by name, or the caller's own SVG text. The caller
// keeps it alive while a menu item holds it; the host copies nothing.
struct AVIconRec {
    ASSize_t size;     // sizeof(AVIconRec)
    const char* name;  // a program icon, or null
    const char* svg;   // UTF-8 SVG text, read when name is null
    ASSize_t svgLength;
};
static_assert(sizeof(AVIconRec) == 32);
typedef const AVIconRec* AVIcon;

// A file dialog a plug-in asks the program to show (VqAVAppChooseFile).
struct AVFileDialogRec {
    ASSize_t size;  // sizeof(AVFileDialogRec)
    ASBool save;
    ASBool mustExist;        // open: the file must exist
    ASBool overwritePrompt;  // save: ask before replacing a file
    const char* title;        // null: the desktop's own
    const char* initialName;  // null: none
    // Filter pairs: "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*"; null: any file.
    const char* filter;
    // Records of the first 40 bytes end here. Then: the extension added to a
    // name typed without one, and a button of the caller's beside the dialog's
    // own ("&Options...") with what it runs while the dialog stays open.
    const char* defaultExtension = nullptr;
    const char* extraButton = nullptr;
    void (*onExtraButton)(void* clientData) = nullptr;
    void* extraButtonData = nullptr;
};
static_assert(sizeof(AVFileDialogRec) == 72);
inline constexpr ASSize_t kAVFileDialogRecFirstSize = 40;

typedef struct AVMenuRec* AVMenu;
typedef struct AVMenuItemRec* AVMenuItem;

extern "C" {
// Menu item procedures: (client data); compute procedures answer a flag.
typedef ASBool (*AVComputeEnabledProc)(void* clientData);
typedef ASBool (*AVComputeMarkedProc)(void* clientData);
typedef void (*AVExecuteProc)(void* clientData);
}

// Modifier flags of a menu item's shortcut: Shift, or Control for any of
// the others.
enum AVMenuItemModifier : ASUns16 {
    kAVMenuShift = 0x01,
    kAVMenuControl = 0x02 | 0x04 | 0x08 | 0x10,
};

// A viewer menu item. Reference counts only record holders: an item is
// destroyed by its remove operations, never by a release.
struct AVMenuItemRec {
    ASInt32 refCount;
    ASAtom titleAtom;  // ASAtomNull when none
    ASAtom nameAtom;   // ASAtomNull when the name was empty
    AVMenu submenu;
    AVIcon icon;
    void* owner;
    ASUns32 identifier;  // drawn from the menu-item id range, never reused
    ASUns32 commandId;   // the identifier, or a fixed command
    AVMenu parentMenu;   // set while the item sits in a menu
    char* nameText;      // the host's copy of the name
    AVComputeEnabledProc computeEnabled;
    AVComputeMarkedProc computeMarked;
    AVExecuteProc execute;
    AVComputeEnabledProc computeFlag;
    void* enabledData;
    void* markedData;
    void* flagData;
    void* executeData;
};
static_assert(sizeof(AVMenuItemRec) == 120);
static_assert(offsetof(AVMenuItemRec, identifier) == 32);
static_assert(offsetof(AVMenuItemRec, computeEnabled) == 56);

// ---- The ribbon

// The main frame's ribbon bar (selector 545) and the registry's records of
// its categories, panels and elements: handles only, read through the
// ribbon services.
typedef struct VqAVRibbonBarOpaque* AVRibbonBar;
typedef struct AVRibbonCategoryRec* AVRibbonCategory;
typedef struct AVRibbonPanelRec* AVRibbonPanel;
typedef struct AVRibbonElementRec* AVRibbonElement;
// An element of the GUI kit that the host made for a plug-in (a button, a
// box, a gallery...): the plug-in's until it is placed, the kit's after.
typedef struct VqAVRibbonKitElementOpaque* AVRibbonKitElement;

extern "C" {
// Execute, drop-down, compute-enabled, compute-marked and extra procedures
// of a ribbon element: (client data); the answer counts where a flag is
// asked for.
typedef ASBool (*AVRibbonProc)(void* clientData);
}

// An image list handed to the ribbon (where the kit takes a toolbar image
// strip): count icons of one size, addressed by index. The caller keeps the
// icons alive during the call; the ribbon copies what it keeps.
struct AVRibbonImagesRec {
    ASSize_t size;  // sizeof(AVRibbonImagesRec)
    const AVIconRec* icons;
    ASInt32 count;
};
static_assert(sizeof(AVRibbonImagesRec) == 24);
typedef const AVRibbonImagesRec* AVRibbonImages;
