#pragma once
// A host for plug-in tests over the real core: base entries 0 to 11 are
// libvpdf.so's, except AVHFT, which is a table of the test's own, and PDHFT,
// a copy whose permissions slot answers what the test says. The host's
// services that plug-ins register with, look up and build menus and ribbon
// elements through are recorded in a log, one line per event, in order;
// notifications up to 1000 also reach the core's registry, so the core's
// annotation notices call what a plug-in registered. A service can be left
// unbuilt (its slot null), as the real host leaves services it lacks.

#include <array>
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <cstdint>
#include <vector>

#include "core/hft/VqTypes.h"

namespace plugintest {

// An element the plug-in made and placed on the Review tab or in a panel of
// modelledPanels, kept as a model
// (not logged line by line): what it shows and the procedures it runs.
struct FakeRibbonElement {
    std::string kind;  // "button", "label" or "palette"
    std::string category;     // the tab it was placed on
    std::string accelerator;  // "Ctrl+Shift+D"; empty without one
    std::string caption;
    bool showDescription = false;
    std::string name;    // the atom it was placed under; empty until placed
    std::string panel;   // the panel it (or its split button) is in
    std::string parent;  // the split button of a sub-item
    ASInt32 smallImage = -1;
    ASInt32 largeImage = -1;
    std::string tooltip;
    std::string description;
    std::string keyTip;
    std::string menuKeyTip;
    std::string menu;  // the name of the menu it drops down
    // False when its face only drops its list down.
    bool defaultCommand = true;
    ASInt32 index = -1;  // the place it was inserted at; -1 when added last
    // A palette's items: the group names and sizes of its last SetItems.
    std::vector<std::string> groups;
    std::vector<ASInt32> groupSizes;
    AVRibbonProc execute = nullptr;
    AVRibbonProc enabled = nullptr;
    AVRibbonProc marked = nullptr;
    void* data = nullptr;
    // A gallery's procedure run before its drop-down opens, and the item
    // it shows as chosen (-1 none).
    AVRibbonProc dropDown = nullptr;
    void* dropDownData = nullptr;
    ASInt32 selected = -1;
    bool destroyed = false;
    // A combo box's items with their data and faces ("" for none), the
    // chosen one; a colour button's colour and its chooser entry's text.
    std::vector<std::string> items;
    std::vector<void*> itemData;
    std::vector<std::string> faces;
    ASInt32 curItem = -1;
    std::string text;  // what the box shows: the chosen item's or one set
    ASUns32 color = 0;
    std::string otherColor;
};

struct HostState {
    std::vector<std::string> log;
    // Notification registrations in force, oldest first.
    struct Registration {
        ASInt32 type;
        VqAVNotificationProc proc;
        void* owner;
        void* data;
    };
    std::vector<Registration> live;

    // Preference sections by name; none at all when sectionsMissing.
    std::map<std::string, ASCab> sections;
    bool sectionsMissing = false;

    // The ribbon: built at all, its Review tab and that tab's Tools panel;
    // panels and elements present as "category|panel" and
    // "category|panel|element".
    bool ribbonBuilt = true;
    bool hasReviewTab = true;
    bool hasToolsPanel = true;
    ASInt32 toolsPanelIndex = 2;
    std::set<std::string> panels;
    std::set<std::string> elements;
    // Categories the ribbon lacks; each panel's index ("category|panel"),
    // toolsPanelIndex for one not listed; panels besides the Review tab's
    // whose buttons are modelled.
    std::set<std::string> missingCategories;
    std::map<std::string, ASInt32> panelIndexes;
    std::set<std::string> modelledPanels = {"AVRibbon:Panel:PageEdit", "AVRibbon:Panel:SecurePanel", "Digital IDs"};

    // The navigation bar (pages and bookmarks panes): built at all, its
    // panes by name with whether each tab is shown.
    bool navigationBarBuilt = true;
    std::map<std::string, bool> navigationPanes;
    // Each viewer document's property cab, made on first use.
    std::map<AVDoc, ASCab> docCabs;

    // The active document's undo groups, oldest first: the client steps
    // added while each was open (clientSteps below owns them), the host's
    // page steps by their page index.
    struct UndoStep {
        AVUndoProc undo = nullptr;
        AVUndoProc redo = nullptr;
        AVUndoFreeProc free = nullptr;  // null: owned by clientSteps
        void* data = nullptr;
        ASInt32 hostPageStep = -1;
    };
    struct UndoGroup {
        std::string title;
        std::vector<UndoStep> steps;
    };
    std::vector<UndoGroup> undoGroups;
    // Groups cancelled: their steps were undone, newest first, and the
    // group dropped.
    int undoGroupsCancelled = 0;
    // The steps of annotations added and removed, which the groups point to.
    std::vector<std::shared_ptr<void>> removedAnnotSteps;

    // The status bar's progress monitor: none at all when progressMissing;
    // operations begun and ended, the last duration, the values and the
    // texts set, in order.
    bool progressMissing = false;
    int progressBegun = 0;
    int progressEnded = 0;
    ASInt32 progressDuration = 0;
    std::vector<ASInt32> progressValues;
    std::vector<std::string> progressTexts;

    // The review bar and its panes by name; the main frame.
    bool reviewBarBuilt = true;
    std::set<std::string> panes;

    // Menus the host has by name.
    std::set<std::string> hostMenus = {"AVToolHand", "AVReviewBar:Menu"};

    // The active document and the permissions of every document.
    AVDoc activeDoc = nullptr;
    PDDoc activePDDoc = nullptr;
    // The core documents of viewer documents other than the active one.
    std::map<AVDoc, PDDoc> docPDDocs;
    // The actions viewer documents were asked to perform, in order.
    std::vector<std::pair<AVDoc, CosObj>> performed;
    ASInt32 permissions = -1;

    // The page view: its page, 612 by 792 units, drawn at viewZoom pixels a
    // unit and turned clockwise by viewRotation degrees (0, 90, 180, 270).
    PDPage viewPage = nullptr;
    // The core document the active viewer document (and so the view) shows.
    PDDoc viewPDDoc = nullptr;
    double viewZoom = 1.0;
    int viewRotation = 0;
    // The view's focus annotation, the annotation under any point, the
    // mouse position and whether the properties sheet is visible.
    bool hasFocus = false;
    CosObj focus{};
    bool annotAtPoint = false;
    CosObj atPoint{};
    ASInt32 mouseX = 0;
    ASInt32 mouseY = 0;
    bool sheetVisible = false;
    // The colours the view was given to draw with ("#0000ff"), in order;
    // how many times the mouse button still reads as held.
    std::vector<std::string> viewColors;
    int mouseDownPolls = 0;
    // The modifier keys held (Shift 1, Control 2); the host's action
    // handlers by type.
    ASUns16 modifiers = 0;
    std::map<ASAtom, AVActionHandler> actionHandlers;

    // The Review tab's elements in the order they were made, and the
    // category's image lists ("tool 5": image 5 of the tool images).
    std::deque<FakeRibbonElement> ribbon;
    std::vector<std::string> smallImages;
    std::vector<std::string> largeImages;

    // Tools: the host's default tool and the active document's tool. The
    // rubber band a drag gives (none: the press point alone).
    AVTool defaultTool = nullptr;
    AVTool activeTool = nullptr;
    // The tools plug-ins registered, by type.
    std::map<ASAtom, AVTool> tools;
    bool hasBand = false;
    AVDevRect band{};

    // The view's current page number, what its rectangle drag ends with
    // (the start rectangle unless set), and the pointer positions the
    // plug-ins' mouse loop reports before it ends as trackEnd says.
    ASInt32 viewPageNum = 0;
    bool dragSet = false;
    AVDevRect dragResult{};
    // The page a rectangle drag ends on (-1: where it began), which then
    // becomes the view's page number; the answer to an alert's question.
    ASInt32 dragToPage = -1;
    bool confirm = true;
    // What an alert with buttons answers: the number of the button pressed.
    ASInt32 alertAnswer = 1;
    std::vector<std::pair<ASInt32, ASInt32>> trackPoints;
    ASInt32 trackEnd = 0;
    // Plug-in outlines shown (as "x,y x,y ..." with "closed" at the end).
    std::vector<std::string> outlines;
    // Inverted quads shown ("x,y x,y ...", four points a quad).
    std::vector<std::string> invertedQuads;
    // Whether toggling an outline or quads repaints the view at once, as the
    // program's view does: when a rectangle was invalidated since the last
    // paint, the page-view drawing procedures run inside the toggle (once; a
    // toggle they make does not paint again).
    bool repaintOnToggle = false;
    bool invalidated = false;
    bool painting = false;
    // The annotation handlers registered, by subtype.
    std::map<ASAtom, AVAnnotHandler> handlers;

    // The selection servers registered, and the active document's selection
    // (set and cleared as the host does: the old server loses it first).
    std::vector<AVSelectionServer> servers;
    ASAtom selectionType = ASAtomNull;
    void* selection = nullptr;
    // Timers and page-view drawing procedures in force, with their data.
    std::vector<std::pair<AVTimerProc, void*>> timers;
    // The screen's resolution; the lines plug-ins drew on the view, in
    // order ("solid 4 #ff8000: x,y x,y ..."); the drawing procedures
    // registered.
    ASInt32 dpiX = 96;
    ASInt32 dpiY = 96;
    std::vector<std::string> drawn;
    std::vector<std::pair<AVPageViewDrawProc, void*>> drawProcs;
    // Words (by their text bytes) whose first character the core's word
    // services report without a style, as for a damaged page.
    std::set<std::string> styleLessWords;

    // The undo steps of plug-ins' own procedures, oldest first, which the
    // host's undo list owns (their free procedure runs at Release); the
    // other undo steps are logged ("undo resource Font VqF0", "undo annot
    // -2").
    struct ClientStep {
        AVUndoProc undo;
        AVUndoProc redo;
        AVUndoFreeProc free;
        void* data;
    };
    std::vector<ClientStep> clientSteps;

    // The core documents plug-ins opened in windows of their own, in order
    // (the host closes them at Release); refuseNewWindows answers null.
    std::vector<PDDoc> newWindows;
    bool refuseNewWindows = false;
    // The files plug-ins asked to open in viewer windows (UTF-8 paths).
    std::vector<std::string> openedFiles;
    // Their sizes in bytes at that moment (0 for none there).
    std::vector<std::uintmax_t> openedFileSizes;

    // The user's data folder the host's special folders live in (the
    // Stamps folder is its "Stamps/", the profile folders "Headers and
    // Footers/" and "Watermarks and Backgrounds/"); none when empty.
    std::string dataDir;

    // Every appearance drawn into a device context, as the rectangle it
    // was drawn into (left, top, right, bottom); the host fills it red in
    // place of drawing the form, or draws it through libvprender.so as the
    // program does when drawForms is set.
    std::vector<std::array<ASInt32, 4>> drawnAppearances;
    bool drawForms = false;
    // The picture cursors made (width, height, hot spot) and released, in
    // order; the window system refuses pictures wider or taller than
    // maxCursorSide.
    struct PictureCursor {
        ASInt32 width, height, hotX, hotY;
        bool released = false;
    };
    std::vector<PictureCursor> pictureCursors;
    ASInt32 maxCursorSide = 1000;

    // The view's page layout; the title of the item a pop-up menu answers
    // (empty: the menu is dismissed); the host's own menu items by name.
    ASInt16 layoutMode = 2;
    std::string popupChoice;
    std::set<std::string> hostItems = {"Hand", "ZoomIn", "ZoomOut", "Selection:Cut", "Selection:Copy",
                                       "Selection:Paste", "Selection:Delete", "Selection:SelectAll",
                                       "Selection:DeselectAll"};
};

// Runs the undo procedure of every client step, the newest first, or the
// redo procedure, the oldest first, as the host's Undo and Redo do for one
// group; answers how many succeeded.
int UndoClientSteps();
int RedoClientSteps();

// Runs every registered timer once, as the host's idle turn does when they
// are due.
void FireTimers();

// A button of the application menu, found by slot 573 under its name.
FakeRibbonElement* AddAppMenuElement(const std::string& name, const std::string& caption);
// The Review tab's element placed under name; null when there is none.
FakeRibbonElement* RibbonElement(const std::string& name);
// Undoes, or redoes, the last undo group as the host's Undo does (its steps
// last first, or first to last); false when there is no group or a step
// answered 0. Undo keeps the group, so a test may redo it.
bool UndoLastGroup();
bool RedoLastGroup();
// Drops every undo group and client step, calling each step's free
// procedure.
void FreeUndoGroups();
// Whether the navigation pane of that name has its tab shown.
bool NavigationPaneShown(const std::string& name);
// The fake handle of a second viewer document, for switching.
AVDoc SecondDoc();

// Whether the menu item of that name is enabled (no procedure: enabled);
// false when no such item was made.
bool MenuItemEnabled(const std::string& name);
// Runs the execute procedure of the first item titled title that has one;
// false when there is none. Removed items are skipped.
bool RunMenuItem(const std::string& title);
// The newest menu of that name that is not removed, item by item:
// "title [name]", "> submenu" when it has one, "with data" when its
// execute procedure has client data.
std::vector<std::string> MenuShows(const std::string& name);
// The menu items made and not removed with their menu.
int LiveMenuItems();
// A tool of the host's own ("Hand"), the default tool after Reset.
AVTool HostHandTool();

// The fake view's page-to-device matrix, unrounded.
void PageToDevice(double x, double y, double* dx, double* dy);

HostState& State();

// The base table of the recording host; Reset starts a test afresh.
class RecordingHost {
public:
    static RecordingHost& Get();

    HFT* Base() { return base_; }
    // Fresh state, every service built, the helpers bound to this base.
    void Reset();
    // Leaves one AVHFT selector null, as a host that lacks it.
    void Unbuild(int selector);
    // Puts proc in a PDHFT slot (a core that fails on purpose) and answers
    // the core's own; Reset gives every slot back to the core.
    HFTProc ReplacePD(int selector, HFTProc proc);
    // The same for a slot of the page content table.
    HFTProc ReplacePageContent(int selector, HFTProc proc);
    // The same for a slot of the content writing table.
    HFTProc ReplacePDEWrite(int selector, HFTProc proc);
    // Takes back every notification still registered (the core's too).
    void UnregisterAll();
    // Ends a test: the registrations and the preference sections go.
    void Release();
    // Calls the host notification's procedures, the last registered first,
    // with the client data only (1002 and the like).
    void Broadcast(ASInt32 type);
    // The types of the registrations in force, in order.
    std::vector<ASInt32> LiveTypes() const;

private:
    RecordingHost();
    void Fill();

    HFT base_[40] = {};
    std::vector<HFTProc> av_;
    std::vector<HFTProc> reserved_;
    std::vector<HFTProc> pd_;
    HFT corePD_ = nullptr;
    std::vector<HFTProc> pageContent_;
    HFT corePageContent_ = nullptr;
    std::vector<HFTProc> pdeWrite_;
    HFT corePDEWrite_ = nullptr;
};

// The log lines from the first that begins with `from`, inclusive.
std::vector<std::string> LogFrom(const std::string& from);

// A name for a dictionary in log lines: its object number, or "direct".
std::string ObjName(CosObj obj);

// The fake handle of the view and of the main frame.
AVPageView FakeView();

}  // namespace plugintest
