/*
 * Plays the host program for plug-ins under test: its functions are put into copies of the
 * function tables that plug-ins call through, where they log calls and keep small models of menus,
 * ribbon, undo, selection, focus and page view. State() is the shared record in the middle: the
 * functions read the test's settings from it and write back what happened. RecordingHost::Get
 * loads the core library and copies its tables once; Reset then has to run before each test, since
 * it releases the old state, refills the tables and binds them. The free functions near the end
 * let a test act as the user, by undoing, redoing or running menu items, and look at the outcome.
 */
#include "tests/plugins/RecordingHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>

#include <cairo.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/ui/VqAVFileDialogOptions.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/render/RenderLibrary.h"

namespace plugintest {

// The reserved table's size, from its slot list, so a new selector needs no edit here.
#define VQ_TABLE(name, base, capacity) constexpr int kReservedCapacity = capacity;
// Expands to nothing, so only the list's table line produces code, namely the constant above.
#define VQ_HOST_SLOT(selector, name, result, params)
#include "core/hft/tables/ReservedHFT.def"
#undef VQ_TABLE
#undef VQ_HOST_SLOT
#define VQ_TABLE(name, base, capacity) constexpr int kPageContentCapacity = capacity;
// These two are emptied for both lists that follow and undefined only after the second one;
// VQ_TABLE is redefined in between because each list has to yield a constant of its own name.
#define VQ_SLOT(selector, name, result, params)
#define VQ_PENDING(selector, name)
#include "core/hft/tables/PDPageContentHFT.def"
#undef VQ_TABLE
#define VQ_TABLE(name, base, capacity) constexpr int kPDEWriteCapacity = capacity;
#include "core/hft/tables/PDEWriteHFT.def"
#undef VQ_TABLE
#undef VQ_SLOT
#undef VQ_PENDING

namespace {

using namespace vq::hft;
using v5annots::FloatToFixed;

struct FakeItem;
// An AVMenu handle is the address of one of these. Removal only sets the flag, so handles and
// pointers from items stay valid until Reset clears the lists.
struct FakeMenu {
    std::string name;
    std::vector<FakeItem*> items{};  // in display order
    bool removed = false;
};
// An AVMenuItem handle is the address of one of these. The item exists on its own from its
// creation and shows in a menu only after AddMenuItem puts its address there.
struct FakeItem {
    std::string name;
    std::string title;
    ASUns16 flags = 0;
    bool icon = false;
    AVExecuteProc execute = nullptr;
    void* executeData = nullptr;
    AVComputeEnabledProc enabled = nullptr;
    AVComputeMarkedProc marked = nullptr;
    ASInt32 command = -1;  // a host command's id
    FakeMenu* submenu = nullptr;
    bool removed = false;
};

// A deque keeps the addresses of its elements when more are appended at the end, and those
// addresses are the handles given out. A vector would move its elements as it grows and leave
// earlier handles dangling.
std::deque<FakeMenu>& Menus()
{
    static std::deque<FakeMenu> menus;
    return menus;
}
std::deque<FakeItem>& Items()
{
    static std::deque<FakeItem> items;
    return items;
}

// Only the addresses of these matter: they are cast to opaque handles, and the numbers in them are
// not read.
int gBar, gCategory, gPanel, gElement, gKit, gReviewBar, gPane, gFrame, gView, gDoc, gDoc2, gNavigationBar;

// Panel handles are one address for every panel: the index asked is that of
// the panel looked up last.
std::string gLastPanel;

// The core's own notification entries, kept so that Register and Unregister can pass calls on
// after the plug-in's table has been given the functions here.
HFTProc gCoreRegister = nullptr;
HFTProc gCoreUnregister = nullptr;

std::string Name(ASAtom atom) { return VqASAtomGetString(atom); }
void Log(const std::string& line) { State().log.push_back(line); }
// Null and empty text both log as an empty pair of quotes, so a golden sequence does not tell them
// apart.
std::string Quoted(const char* text) { return std::string("\"") + (text ? text : "") + "\""; }

using NotifyProc = ASBool (*)(ASInt32, void*, VqAVNotificationProc, void*);

// Types up to 1000 also go on to the core, whose answer is returned. Higher types exist only in
// the live list, so their procedures run when a test calls Broadcast. The entry is added to live
// before the core is asked and stays there whatever it answers.
ASBool Register(ASInt32 type, void* owner, VqAVNotificationProc proc, void* data)
{
    Log("notify " + std::to_string(type));
    State().live.push_back({type, proc, owner, data});
    if (type <= 1000)
        return reinterpret_cast<NotifyProc>(gCoreRegister)(type, owner, proc, data);
    return 1;
}

// Type, procedure, owner and data must all match, and only the first match goes, so a double
// registration takes two calls to undo. The core is told for types up to 1000 even when live holds
// no such entry.
ASBool Unregister(ASInt32 type, void* owner, VqAVNotificationProc proc, void* data)
{
    Log("unnotify " + std::to_string(type));
    auto& live = State().live;
    const auto it = std::find_if(live.begin(), live.end(), [&](const HostState::Registration& r) {
        return r.type == type && r.proc == proc && r.owner == owner && r.data == data;
    });
    if (it != live.end())
        live.erase(it);
    if (type <= 1000)
        return reinterpret_cast<NotifyProc>(gCoreUnregister)(type, owner, proc, data);
    return 1;
}

// The section is made on first request and the same one is returned afterwards, so a plug-in reads
// back what it wrote earlier in the test. The state owns it until Release destroys it. With
// sectionsMissing set, the request is still logged but gets null.
ASCab GetPreferenceSection(const char* name)
{
    Log(std::string("section ") + name);
    if (State().sectionsMissing)
        return nullptr;
    ASCab& cab = State().sections[name];
    if (!cab)
        cab = VqASCabNew();
    return cab;
}

AVDoc GetActiveDoc() { return State().activeDoc; }
// The active window has its document in a field of its own; other windows are looked up in
// docPDDocs, and one found in neither place gives null.
PDDoc DocGetPDDoc(AVDoc doc)
{
    if (doc && doc == State().activeDoc)
        return State().activePDDoc;
    const auto found = State().docPDDocs.find(doc);
    return found == State().docPDDocs.end() ? nullptr : found->second;
}
void DocPerformAction(AVDoc doc, CosObj action) { State().performed.emplace_back(doc, action); }
ASInt32 GetPermissions(PDDoc) { return State().permissions; }
// The program's file dialog, answered by the test's file-dialog hook.
char* ChooseFile(const AVFileDialogRec* dialog)
{
    const vq::ui::FileDialogOptions options = FileDialogOptionsOf(*dialog);
    std::vector<std::string> paths;
    // A cancelled dialog and an empty answer look the same to the caller: null.
    if (!vq::ui::RunFileDialog(nullptr, options, paths) || paths.empty())
        return nullptr;
    // The copy includes the closing zero and is not kept here, so it belongs to the caller.
    auto* copy = static_cast<char*>(VqASMemAlloc(paths.front().size() + 1));
    std::memcpy(copy, paths.front().c_str(), paths.front().size() + 1);
    return copy;
}
// The program's open dialog for several files, answered by the same hook.
char* ChooseFiles(const AVFileDialogRec* dialog)
{
    vq::ui::FileDialogOptions options = FileDialogOptionsOf(*dialog);
    // Set here whatever the caller's record says, because this entry is by definition the one for
    // several files.
    options.multiple = true;
    std::vector<std::string> paths;
    if (!vq::ui::RunFileDialog(nullptr, options, paths) || paths.empty())
        return nullptr;
    // Each path ends in a zero and one more zero closes the list: "/a" and "/b" take 3 bytes each,
    // so the block is 7 bytes long. A caller walks it until it meets an empty string.
    std::string block;
    for (const std::string& p : paths)
        block.append(p).push_back('\0');
    auto* copy = static_cast<char*>(VqASMemAlloc(block.size() + 1));
    std::memcpy(copy, block.data(), block.size());
    copy[block.size()] = '\0';
    return copy;
}
// The program's folder dialog, answered by the test's folder-dialog hook.
char* ChooseFolder(const char* title, const char* start)
{
    // The string works both ways: it goes into the dialog as the starting folder and comes out as
    // the folder chosen.
    std::string path = start ? start : "";
    if (!vq::ui::RunFolderDialog(nullptr, title ? title : "", path))
        return nullptr;
    auto* copy = static_cast<char*>(VqASMemAlloc(path.size() + 1));
    std::memcpy(copy, path.c_str(), path.size() + 1);
    return copy;
}
// Opening a file in a viewer window: the path is recorded, nothing opens.
AVDoc OpenFromFile(VqASPathName path, VqASFileSys fileSys, void*)
{
    std::string text;
    // A null path leaves the text empty, and the call is still recorded. The converted path is a
    // separate allocation, so it is freed once copied.
    if (char* di = path ? VqASFileSysDIPathFromPath(fileSys, path, nullptr) : nullptr) {
        text = di;
        VqASMemFree(di);
    }
    Log("open file " + text);
    State().openedFiles.push_back(text);
    // The size is taken now, since the file may be changed or deleted before the test looks at the
    // record. The error_code form does not throw for a missing file, which is recorded with size 0
    // so that both lists stay equally long.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(text, error);
    State().openedFileSizes.push_back(error ? 0 : size);
    return nullptr;
}
// The document's own pointer serves as the handle of its window. An accepted document is
// remembered in newWindows and closed by Release; a refused one is not taken over and stays with
// the caller.
AVDoc OpenFromPDDoc(PDDoc doc, void*)
{
    Log("new window");
    if (State().refuseNewWindows)
        return nullptr;
    State().newWindows.push_back(doc);
    return reinterpret_cast<AVDoc>(doc);
}

ASBool RegisterSelectionServer(AVSelectionServer server)
{
    Log("selection server " + Name(server->GetType()));
    State().servers.push_back(server);
    return 1;
}
// The first server registered for a type wins; a second one of the same type is kept in the list
// but not found here.
AVSelectionServer ServerOf(ASAtom type)
{
    for (AVSelectionServer server : State().servers)
        if (server->GetType() == type)
            return server;
    return nullptr;
}
ASAtom DocGetSelectionType(AVDoc) { return State().selectionType; }
void* DocGetSelection(AVDoc) { return State().selection; }
// The state is emptied before the server hears of the loss, so a server that asks for the
// selection from its callback finds none, and a nested clear returns 0 at once. The old type and
// data are saved first because the callback needs them.
ASBool DocClearSelection(AVDoc doc, ASBool highlight)
{
    const ASAtom type = State().selectionType;
    void* data = State().selection;
    if (type == ASAtomNull)
        return 0;
    Log("clear selection");
    State().selectionType = ASAtomNull;
    State().selection = nullptr;
    if (AVSelectionServer server = ServerOf(type); server && server->LosingSelection)
        server->LosingSelection(doc, data, highlight);
    return 1;
}
// Clearing comes first, so the old server's LosingSelection runs before the new server's
// GettingSelection, and the log shows "clear selection" ahead of "set selection" when something
// was selected. The new selection is already in the state when its server is called.
ASBool DocSetSelection(AVDoc doc, ASAtom type, void* data, ASBool highlight)
{
    DocClearSelection(doc, highlight);
    Log("set selection " + Name(type));
    State().selectionType = type;
    State().selection = data;
    if (AVSelectionServer server = ServerOf(type); server && server->GettingSelection)
        server->GettingSelection(doc, data, highlight);
    return 1;
}
// The number returned is the count of timers now held, so the first one gets 1. No clock runs
// here: the period is only logged, and FireTimers makes the calls.
ASInt32 RegisterTimer(AVTimerProc proc, void* data, ASUns32 period)
{
    Log("timer " + std::to_string(period));
    State().timers.emplace_back(proc, data);
    return static_cast<ASInt32>(State().timers.size());
}
// Matches on procedure and data together and takes off each such pair, so one procedure registered
// with two data values keeps the other timer.
void UnregisterTimer(AVTimerProc proc, void* data)
{
    Log("untimer");
    auto& timers = State().timers;
    timers.erase(std::remove(timers.begin(), timers.end(), std::make_pair(proc, data)), timers.end());
}
// A later handler for the same type replaces the earlier one in the map.
ASBool RegisterAnnotHandler(AVAnnotHandler handler)
{
    Log("annotation handler " + Name(handler->GetType(handler)));
    State().handlers[handler->GetType(handler)] = handler;
    return 1;
}
AVAnnotHandler GetAnnotHandlerByType(ASAtom type)
{
    const auto found = State().handlers.find(type);
    return found == State().handlers.end() ? nullptr : found->second;
}
// A client step is the host's list's (freed at Release); when a group is
// open it also belongs to that group.
ASBool AddUndoClientStep(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, void* data)
{
    Log("undo client step");
    State().clientSteps.push_back({undo, redo, free, data});
    // The group's entry gets null where the list's entry has the free procedure, because
    // FreeUndoGroups frees the data through clientSteps. With the procedure in both places, the
    // ownership of the data would no longer be plain.
    if (!State().undoGroups.empty())
        State().undoGroups.back().steps.push_back({undo, redo, nullptr, data, -1});
    return 1;
}
ASBool AddUndoStepV(PDPage, const char* category, const char* name, CosObj)
{
    Log(std::string("undo resource ") + (category ? category : "") + " " + (name ? name : ""));
    return 1;
}
// A page acquired from its dictionary for the time a step runs, as the
// host's steps hold their pages: the handle the plug-in had may be released.
struct StepPage {
    explicit StepPage(CosObj dict) : page(VqPDPageFromCosObj(dict)) {}
    ~StepPage() { VqPDPageRelease(page); }
    // A copy would release the same page a second time in its destructor, so copying is ruled out.
    StepPage(const StepPage&) = delete;
    StepPage& operator=(const StepPage&) = delete;
    PDPage page;
};
// The host's step for an annotation added to a page, in the open group as
// far as the plug-ins' tests need it: undo takes it off (and drops its
// Popup entry, as the host does), redo puts it back after index.
struct AddedAnnotStep {
    CosObj page;
    CosObj annot;
    ASInt32 index;
};
ASBool UndoAddedAnnot(void* data)
{
    auto& step = *static_cast<AddedAnnotStep*>(data);
    StepPage held(step.page);
    // The index is looked up afresh, because other steps may have shifted the annotation since it
    // was added. A negative index means it is no longer on the page, and the 0 returned makes
    // UndoLastGroup report failure.
    const ASInt32 at = VqPDPageGetAnnotIndex(held.page, step.annot);
    if (at < 0)
        return 0;
    VqPDPageRemoveAnnot(held.page, at);
    if (VqCosDictKnown(step.annot, VqASAtomFromString("Popup")))
        VqCosDictRemove(step.annot, VqASAtomFromString("Popup"));
    return 1;
}
ASBool RedoAddedAnnot(void* data)
{
    auto& step = *static_cast<AddedAnnotStep*>(data);
    StepPage held(step.page);
    VqPDPageAddAnnot(held.page, step.index, step.annot);
    return 1;
}
ASBool AddUndoPageStep(PDPage page, ASInt32 index, CosObj annot)
{
    Log("undo annot " + std::to_string(index));
    // The call is logged in any case, but a step is made only with an open group and a page.
    if (!State().undoGroups.empty() && page) {
        auto step = std::make_shared<AddedAnnotStep>(AddedAnnotStep{VqPDPageGetCosObj(page), annot, index});
        // The undo entry holds just a raw pointer to the step. This list owns it and keeps it
        // alive until FreeUndoGroups, so the two have to be dropped together.
        State().removedAnnotSteps.push_back(step);
        State().undoGroups.back().steps.push_back({&UndoAddedAnnot, &RedoAddedAnnot, nullptr, step.get(), -1});
    }
    return 1;
}

// The user's special folders: the Stamps folder (6) under the data folder.
ASInt32 AcquireSpecialFolder(ASInt32 category, ASInt32 folder, ASBool create, VqASFileSys* fileSys,
                             VqASPathName* pathName)
{
    // Four folder numbers are known. Category 0 with one of them and a data folder set by the test
    // succeeds and returns 0; any other request returns 1 and leaves the out parameters alone.
    // With the data folder "/tmp/d", folder 6 becomes "/tmp/d/Stamps/".
    const char* sub = folder == 6 ? "Stamps/" : folder == 17 ? "Security/" : folder == 21 ? "Headers and Footers/"
                      : folder == 22 ? "Watermarks and Backgrounds/" : nullptr;
    if (category != 0 || !sub || State().dataDir.empty())
        return 1;
    const std::string path = State().dataDir + "/" + sub;
    // Without create the path is still handed out, though the folder may not exist.
    if (create)
        std::filesystem::create_directories(path);
    *fileSys = VqASFileSysGetDefault();
    *pathName = VqASFileSysCreatePathName(*fileSys, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    return 0;
}

// The numbers of an array entry of a form, as many as asked; false when the
// entry is not such an array.
bool FormNumbers(CosObj form, const char* key, double* out, int count)
{
    // The length must match exactly, so a BBox of three numbers is turned down. Integers are taken
    // as they are and fixed numbers are divided by 65536, so 32768 reads as 0.5. An entry of
    // another type ends the reading with the earlier numbers already written to out.
    const CosObj array = VqCosDictGet(VqCosStreamDict(form), VqASAtomFromString(key));
    if (VqCosObjGetType(array) != CosArray || VqCosArrayLength(array) != count)
        return false;
    for (int i = 0; i < count; ++i) {
        const CosObj n = VqCosArrayGet(array, i);
        if (VqCosObjGetType(n) == CosInteger)
            out[i] = VqCosIntegerValue(n);
        else if (VqCosObjGetType(n) == CosFixed)
            out[i] = VqCosFixedValue(n) / 65536.0;
        else
            return false;
    }
    return true;
}

// The form drawn as the program's drawing service draws it: its BBox, under
// its Matrix, fills the rectangle.
void DrawFormThroughRenderer(CosObj form, cairo_t* dc, ASInt32 left, ASInt32 top, ASInt32 right, ASInt32 bottom)
{
    double b[4] = {};
    // The identity, which is what PDF prescribes for a form without a Matrix.
    double m[6] = {1, 0, 0, 1, 0, 0};
    if (!FormNumbers(form, "BBox", b, 4))
        return;
    FormNumbers(form, "Matrix", m, 6);
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // The loop visits the four corners of the BBox: the low bit of i picks b[0] or b[2] for x, the
    // next bit picks b[1] or b[3] for y, so i = 3 is the corner b[2], b[3]. Each corner goes
    // through the Matrix before the extremes are taken, because a turned form has a different
    // upright box. The first pass sets the extremes instead of comparing with the zeros.
    for (int i = 0; i < 4; ++i) {
        const double x = b[(i & 1) * 2] * m[0] + b[1 + (i >> 1) * 2] * m[2] + m[4];
        const double y = b[(i & 1) * 2] * m[1] + b[1 + (i >> 1) * 2] * m[3] + m[5];
        x0 = i ? std::min(x0, x) : x;
        x1 = i ? std::max(x1, x) : x;
        y0 = i ? std::min(y0, y) : y;
        y1 = i ? std::max(y1, y) : y;
    }
    // An empty box shows nothing, and its width or height of zero would be the divisor in the next
    // lines.
    if (!(x1 > x0) || !(y1 > y0))
        return;
    // For a box 0 0 100 50 under the identity and the rectangle 10 20 210 120, both scales are 2
    // and the page matrix becomes 2 0 0 -2 10 120. The form's point 0,0 then lands on 10,120, the
    // lower left, and 100,50 lands on 210,20, the upper right.
    const double sx = (right - left) / (x1 - x0);
    const double sy = (bottom - top) / (y1 - y0);
    // Form space to the page (Matrix), then the page's box onto the
    // rectangle, y down.
    const double page[6] = {sx, 0, 0, -sy, left - sx * x0, top + sy * y1};
    // The product of the form's Matrix and the page matrix, in that order, written out in the
    // six-number form of PDF matrices. Swapping the factors would apply the scaling before the
    // form's own turn.
    const float toDevice[6] = {
        static_cast<float>(m[0] * page[0] + m[1] * page[2]), static_cast<float>(m[0] * page[1] + m[1] * page[3]),
        static_cast<float>(m[2] * page[0] + m[3] * page[2]), static_cast<float>(m[2] * page[1] + m[3] * page[3]),
        static_cast<float>(m[4] * page[0] + m[5] * page[2] + page[4]),
        static_cast<float>(m[4] * page[1] + m[5] * page[3] + page[5])};
    auto& r = vqtest::RenderLibrary::Get();
    const VFRDocument rdoc = r.loadDocument(VqCosObjGetDoc(form));
    const VFRForm rform = r.loadForm(rdoc, &form);
    r.renderForm(dc, rform, toDevice);
    // Closed in reverse order of loading, the form before the document it was loaded from.
    r.closeForm(rform);
    r.closeDocument(rdoc);
}

// Stands for drawing a form: fills the rectangle red, unless the test asks
// for the renderer's drawing.
void DrawAnnotAppearanceToDC(CosObj form, cairo_t* dc, ASInt32 left, ASInt32 top, ASInt32 right, ASInt32 bottom)
{
    // Recorded before the check for a drawing context, so a test sees the request even when there
    // is nothing to draw on.
    State().drawnAppearances.push_back({left, top, right, bottom});
    if (!dc)
        return;
    if (State().drawForms) {
        // An exception from the core or the renderer ends only this drawing; the plug-in's call
        // returns as if nothing had been painted further.
        try {
            DrawFormThroughRenderer(form, dc, left, top, right, bottom);
        } catch (const CVqException&) {
        }
        return;
    }
    // Saving and restoring keeps the caller's colour and other cairo settings as they were before
    // the red fill.
    cairo_save(dc);
    cairo_set_source_rgb(dc, 1, 0, 0);
    cairo_rectangle(dc, left, top, right - left, bottom - top);
    cairo_fill(dc);
    cairo_restore(dc);
}

ASBool RegisterTool(AVTool tool)
{
    State().tools[tool->GetType(tool)] = tool;
    Log("tool " + Name(tool->GetType(tool)));
    return 1;
}

// The ribbon.
AVRibbonBar GetRibbonBar() { return reinterpret_cast<AVRibbonBar>(&gBar); }
// One handle serves each category, so the name alone decides whether it exists: the Review tab
// follows hasReviewTab, and a test can hide further categories through missingCategories.
AVRibbonCategory GetCategory(AVRibbonBar, ASAtom category)
{
    const std::string name = Name(category);
    if (name == "AVRibbon:Categories:Review" && !State().hasReviewTab)
        return nullptr;
    if (State().missingCategories.count(name))
        return nullptr;
    return reinterpret_cast<AVRibbonCategory>(&gCategory);
}
// The panel's name is remembered before the answer is known, so PanelGetIndex refers to this
// request even when null is returned. The Review tab's Tools panel follows hasToolsPanel; other
// panels must be in the set that AddPanel and InsertPanel fill.
AVRibbonPanel GetPanel(AVRibbonBar, ASAtom category, ASAtom panel)
{
    const std::string c = Name(category);
    const std::string p = Name(panel);
    gLastPanel = c + "|" + p;
    if (c == "AVRibbon:Categories:Review" && p == "AVRibbon:Panel:Tools")
        return State().hasToolsPanel ? reinterpret_cast<AVRibbonPanel>(&gPanel) : nullptr;
    return State().panels.count(c + "|" + p) ? reinterpret_cast<AVRibbonPanel>(&gPanel) : nullptr;
}
// The handle cannot tell one panel from another, so this answers for the last GetPanel call. A
// panel without an index of its own gets toolsPanelIndex.
ASInt32 PanelGetIndex(AVRibbonPanel)
{
    const auto found = State().panelIndexes.find(gLastPanel);
    return found == State().panelIndexes.end() ? State().toolsPanelIndex : found->second;
}
// The index goes only into the log; what is stored is the "category|panel" key that GetPanel looks
// up later.
AVRibbonPanel InsertPanel(ASInt32 index, AVRibbonBar, ASAtom category, ASAtom panel, const char* title, AVIcon icon)
{
    Log("insert panel " + Name(panel) + " at " + std::to_string(index) + " " + Quoted(title) +
        (icon ? " with icon" : ""));
    State().panels.insert(Name(category) + "|" + Name(panel));
    return reinterpret_cast<AVRibbonPanel>(&gPanel);
}
AVRibbonPanel AddPanel(AVRibbonBar, ASAtom category, ASAtom panel, const char* title, AVIcon icon)
{
    Log("add panel " + Name(category) + "|" + Name(panel) + " " + Quoted(title) + (icon ? " with icon" : ""));
    State().panels.insert(Name(category) + "|" + Name(panel));
    return reinterpret_cast<AVRibbonPanel>(&gPanel);
}
// A modelled element placed under that name is itself (an element another
// plug-in made first); the others are a stand-in.
AVRibbonElement GetPanelElement(AVRibbonBar, ASAtom category, ASAtom panel, ASAtom element)
{
    // Sub items carry their parent's name and are passed over, so only an element that stands
    // directly in the panel is found.
    for (FakeRibbonElement& e : State().ribbon)
        if (!e.destroyed && e.parent.empty() && e.name == Name(element) && e.panel == Name(panel) &&
            e.category == Name(category))
            return reinterpret_cast<AVRibbonElement>(&e);
    return State().elements.count(Name(category) + "|" + Name(panel) + "|" + Name(element))
               ? reinterpret_cast<AVRibbonElement>(&gElement)
               : nullptr;
}
// The Review tab's elements are modelled, the others logged.
bool IsModelled(const std::string& panel)
{
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    return panel.rfind("AVRibbon:Review:", 0) == 0 || State().modelledPanels.count(panel);
}
// Compares the handle with the known addresses instead of casting it blindly, so null and the
// shared handles of unmodelled elements give null rather than being read as an element. Destroyed
// elements are still found, since they stay in the list with only a flag set.
FakeRibbonElement* Modelled(const void* handle)
{
    for (FakeRibbonElement& e : State().ribbon)
        if (&e == handle)
            return &e;
    return nullptr;
}
// Declared ahead because InsertPanelElement finishes by calling it.
AVRibbonElement AddPanelElement(AVRibbonBar, ASAtom category, ASAtom panel, ASAtom element, AVRibbonKitElement kit);
AVRibbonElement InsertPanelElement(ASInt32 index, AVRibbonBar bar, ASAtom category, ASAtom panel, ASAtom element,
                                   AVRibbonKitElement kit)
{
    // A modelled element takes the index silently. For others this line is followed by the "add
    // element" line of AddPanelElement, so one insertion logs two lines.
    if (FakeRibbonElement* e = Modelled(kit); e && IsModelled(Name(panel)))
        e->index = index;
    else
        Log("insert element " + Name(element) + " at " + std::to_string(index));
    return AddPanelElement(bar, category, panel, element, kit);
}
AVRibbonElement AddPanelElement(AVRibbonBar, ASAtom category, ASAtom panel, ASAtom element, AVRibbonKitElement kit)
{
    // A modelled kit becomes the element itself, so the handle returned is the one passed in and
    // procedures set through either reach the same entry. Nothing is logged in that case; the test
    // looks at the ribbon list instead.
    if (FakeRibbonElement* e = Modelled(kit); e && IsModelled(Name(panel))) {
        State().elements.insert(Name(category) + "|" + Name(panel) + "|" + Name(element));
        e->name = Name(element);
        e->panel = Name(panel);
        e->category = Name(category);
        return reinterpret_cast<AVRibbonElement>(e);
    }
    Log("add element " + Name(element) + " to " + Name(panel));
    State().elements.insert(Name(category) + "|" + Name(panel) + "|" + Name(element));
    return reinterpret_cast<AVRibbonElement>(&gElement);
}
// The application menu holds only what a test placed there.
AVRibbonElement FindAppMenuElement(AVRibbonBar, ASAtom element)
{
    for (FakeRibbonElement& e : State().ribbon)
        if (e.panel == "AVRibbon:Main" && e.name == Name(element) && !e.destroyed)
            return reinterpret_cast<AVRibbonElement>(&e);
    return nullptr;
}
// Keeps a procedure of a modelled element; false for the others.
bool KeepProc(AVRibbonElement element, AVRibbonProc FakeRibbonElement::*slot, AVRibbonProc proc, void* data)
{
    FakeRibbonElement* e = Modelled(element);
    // The member pointer lets one helper fill the execute, enabled or marked slot. The three share
    // a single data value, so the one set last holds for all of them.
    if (e) {
        e->*slot = proc;
        e->data = data;
    }
    return e != nullptr;
}
void ElementSetExecute(AVRibbonElement element, AVRibbonProc proc, void* data)
{
    if (!KeepProc(element, &FakeRibbonElement::execute, proc, data))
        Log(proc ? "element execute" : "element execute null");
}
// Does not go through KeepProc because the drop-down has data of its own, apart from the value the
// other procedures share.
void ElementSetDropDown(AVRibbonElement element, AVRibbonProc proc, void* data)
{
    if (FakeRibbonElement* e = Modelled(element)) {
        e->dropDown = proc;
        e->dropDownData = data;
    } else {
        Log(proc ? "element drop-down" : "element drop-down null");
    }
}
// Answers -1 both for a palette with nothing selected and for a handle that is no palette.
ASInt32 PaletteGetSelected(AVRibbonKitElement gallery)
{
    FakeRibbonElement* e = Modelled(gallery);
    return e && e->kind == "palette" ? e->selected : -1;
}
// Any negative index means no selection and is stored as -1; the upper end is not compared with
// the number of items.
void PaletteSetSelected(AVRibbonKitElement gallery, ASInt32 index)
{
    if (FakeRibbonElement* e = Modelled(gallery); e && e->kind == "palette")
        e->selected = index < 0 ? -1 : index;
}
void ElementSetEnabled(AVRibbonElement element, AVRibbonProc proc, void* data)
{
    if (!KeepProc(element, &FakeRibbonElement::enabled, proc, data))
        Log(proc ? "element enabled" : "element enabled null");
}
void ElementSetMarked(AVRibbonElement element, AVRibbonProc proc, void* data)
{
    if (!KeepProc(element, &FakeRibbonElement::marked, proc, data))
        Log(proc ? "element marked" : "element marked null");
}
// The handle is the address of the entry just appended, so the ribbon list must be of a kind that
// does not move its elements when it grows. Name and panel are filled in only when the kit is
// placed.
AVRibbonKitElement NewKit(const std::string& kind, const char* text, bool showDescription)
{
    FakeRibbonElement e;
    e.kind = kind;
    e.caption = text ? text : "";
    e.showDescription = showDescription;
    State().ribbon.push_back(e);
    return reinterpret_cast<AVRibbonKitElement>(&State().ribbon.back());
}
AVRibbonKitElement ButtonNew(const char* text, ASBool showDescription, ASInt32)
{
    return NewKit("button", text, showDescription != 0);
}
AVRibbonKitElement LabelNew(const char* text) { return NewKit("label", text, false); }
AVRibbonKitElement PaletteButtonNew(const char* text, ASInt32) { return NewKit("palette", text, false); }
// Replaces the earlier groups as a whole. Names and sizes may be null, which gives empty names and
// sizes of 0, and a count of 0 leaves the palette without groups. Of the images only their
// presence is checked.
ASBool PaletteSetItems(AVRibbonKitElement gallery, AVRibbonImages images, const char* const* names,
                       const ASInt32* sizes, ASInt32 count)
{
    FakeRibbonElement* e = Modelled(gallery);
    if (!e || e->kind != "palette" || !images || count < 0)
        return 0;
    e->groups.clear();
    e->groupSizes.clear();
    for (ASInt32 i = 0; i < count; ++i) {
        e->groups.push_back(names && names[i] ? names[i] : "");
        e->groupSizes.push_back(sizes ? sizes[i] : 0);
    }
    return 1;
}
// Only marked, not erased, so pointers that a test still holds stay valid and can be asked whether
// the element is gone.
void ButtonDestroy(AVRibbonKitElement kit)
{
    if (FakeRibbonElement* e = Modelled(kit))
        e->destroyed = true;
}
// The child keeps its parent's name and panel rather than a pointer; RemoveAllSubItems matches on
// the same two. The parent must be a modelled button or palette, otherwise null is returned.
AVRibbonElement AddSubItem(AVRibbonElement parent, ASAtom name, AVRibbonKitElement kit)
{
    FakeRibbonElement* p = Modelled(parent);
    FakeRibbonElement* e = Modelled(kit);
    if (!p || !e || (p->kind != "button" && p->kind != "palette"))
        return nullptr;
    e->name = Name(name);
    e->panel = p->panel;
    e->parent = p->name;
    return reinterpret_cast<AVRibbonElement>(e);
}
// The sub items of a modelled button go, as the program deletes them.
void RemoveAllSubItems(AVRibbonElement element)
{
    FakeRibbonElement* p = Modelled(element);
    if (!p)
        return;
    // The last test spares the button itself, which would otherwise match if its own parent bore
    // the same name in the same panel.
    for (FakeRibbonElement& e : State().ribbon)
        if (!e.destroyed && e.parent == p->name && e.panel == p->panel && &e != p)
            e.destroyed = true;
}
ASBool AddAccelerator(AVRibbonElement element, char key, ASUns16 modifiers)
{
    FakeRibbonElement* e = Modelled(element);
    if (!e)
        return 0;
    // Bit 0 of the modifiers reads as Shift and any of bits 1 to 4 as Ctrl, so modifiers 3 with
    // the key P gives "Ctrl+Shift+P".
    e->accelerator = std::string((modifiers & 0x1E) ? "Ctrl+" : "") + ((modifiers & 1) ? "Shift+" : "") + key;
    return 1;
}
// The list is told by its length: 16 images are the tool list, 3 the review list, 1 the attach
// list, and other lengths just "list". Index 2 of a list of three is "review 2". A list that
// changes its length therefore changes its name in the tests.
std::string ImageName(AVRibbonImages list, ASInt32 index)
{
    const char* kind = list->count == 16 ? "tool" : list->count == 3 ? "review" : list->count == 1 ? "attach" : "list";
    return std::string(kind) + " " + std::to_string(index);
}
// A kit without a name has not been placed yet, and it gets no image: the element must go into its
// panel or parent first. The index must lie in the list and the icon there must have a drawing.
ASUns8 AddImage(AVRibbonKitElement kit, AVRibbonImages list, ASInt32 index, bool large)
{
    FakeRibbonElement* e = Modelled(kit);
    if (!e || e->name.empty() || !list || index < 0 || index >= list->count || !list->icons[index].svg)
        return 0;
    std::vector<std::string>& images = large ? State().largeImages : State().smallImages;
    // Large and small images are numbered apart, each from 0 in order of adding. The element keeps
    // that number, which is what GetImageIndex returns, and not the index in the plug-in's own
    // list.
    images.push_back(ImageName(list, index));
    (large ? e->largeImage : e->smallImage) = static_cast<ASInt32>(images.size()) - 1;
    return 1;
}
ASUns8 AddSmallImage(AVRibbonKitElement kit, AVRibbonImages list, ASInt32 index)
{
    return AddImage(kit, list, index, false);
}
ASUns8 AddLargeImage(AVRibbonKitElement kit, AVRibbonImages list, ASInt32 index)
{
    return AddImage(kit, list, index, true);
}
ASInt32 GetImageIndex(AVRibbonKitElement kit, ASBool large)
{
    const FakeRibbonElement* e = Modelled(kit);
    return !e ? -1 : large ? e->largeImage : e->smallImage;
}
void SetImageIndex(AVRibbonKitElement kit, ASBool large, ASInt32 index)
{
    if (FakeRibbonElement* e = Modelled(kit))
        (large ? e->largeImage : e->smallImage) = index;
}
void SetText(AVRibbonKitElement kit, const char* text)
{
    if (FakeRibbonElement* e = Modelled(kit))
        e->caption = text ? text : "";
}
void SetKeyTip(AVRibbonKitElement kit, const char* keyTip, const char* menuKeyTip)
{
    if (FakeRibbonElement* e = Modelled(kit)) {
        e->keyTip = keyTip ? keyTip : "";
        e->menuKeyTip = menuKeyTip ? menuKeyTip : "";
    }
}
void SetDefaultCommand(AVRibbonKitElement kit, ASBool on)
{
    if (FakeRibbonElement* e = Modelled(kit))
        e->defaultCommand = on != 0;
}
void SetToolTip(AVRibbonKitElement kit, const char* text)
{
    if (FakeRibbonElement* e = Modelled(kit))
        e->tooltip = text ? text : "";
}
void SetDescription(AVRibbonKitElement kit, const char* text)
{
    if (FakeRibbonElement* e = Modelled(kit))
        e->description = text ? text : "";
}
// Check boxes are not modelled. Their handle is the shared one, which Modelled does not know, so
// procedures set on them end up as log lines.
AVRibbonKitElement CheckBoxNew(const char* text, ASInt32 id)
{
    Log("check box " + Quoted(text) + " " + std::to_string(id));
    return reinterpret_cast<AVRibbonKitElement>(&gKit);
}
void CheckBoxDestroy(AVRibbonKitElement) { Log("check box destroyed"); }
void CheckBoxTooltip(AVRibbonKitElement, const char* text) { Log("check box tooltip " + Quoted(text)); }
void CheckBoxDescription(AVRibbonKitElement, const char* text)
{
    // Only the length is logged, so a change of wording that keeps the length does not alter the
    // golden sequence.
    Log("check box description " + std::to_string(std::string(text ? text : "").size()));
}

// The review bar.
AVReviewBar GetReviewBar() { return reinterpret_cast<AVReviewBar>(&gReviewBar); }
void* GetMainFrame() { return &gFrame; }
AVReviewBarPane GetPane(AVReviewBar, ASAtom id)
{
    return State().panes.count(Name(id)) ? reinterpret_cast<AVReviewBarPane>(&gPane) : nullptr;
}
AVReviewBarPane AddPane(AVReviewBar, ASAtom id, void* window, const char* caption, AVIcon icon)
{
    Log("add pane " + Name(id) + " " + Quoted(caption) + (window ? " window" : " no window") +
        (icon ? " with icon" : ""));
    State().panes.insert(Name(id));
    return reinterpret_cast<AVReviewBarPane>(&gPane);
}
void ShowPane(AVReviewBar, AVReviewBarPane pane, ASBool show)
{
    Log(std::string("show pane ") + (pane ? "" : "null ") + std::to_string(show));
}

// The navigation bar: a pane's handle is its entry in the state's map.
AVOutlookBar GetNavigationBar()
{
    return State().navigationBarBuilt ? reinterpret_cast<AVOutlookBar>(&gNavigationBar) : nullptr;
}
// A pane's handle is the address of its shown flag in the map, so the name is found by comparing
// addresses. An unknown handle gives the empty name, which NavigationActivatePane answers with -1.
std::string NavigationPaneName(AVOutlookBarPane pane)
{
    for (auto& [name, shown] : State().navigationPanes)
        if (reinterpret_cast<void*>(&shown) == static_cast<void*>(pane))
            return name;
    return "";
}
AVOutlookBarPane NavigationGetPane(AVOutlookBar, ASAtom id)
{
    auto found = State().navigationPanes.find(Name(id));
    return found == State().navigationPanes.end() ? nullptr : reinterpret_cast<AVOutlookBarPane>(&found->second);
}
AVOutlookBarPane NavigationAddPane(AVOutlookBar bar, ASAtom id, void* window, const char* title, AVIcon icon)
{
    Log("add navigation pane " + Name(id) + " " + Quoted(title) + (window ? " window" : " no window") +
        (icon ? " with icon" : ""));
    // An entry that exists already is left alone, so adding a pane twice keeps its shown state and
    // hands back the same handle.
    State().navigationPanes.emplace(Name(id), false);
    return NavigationGetPane(bar, id);
}
ASInt32 NavigationActivatePane(AVOutlookBar, AVOutlookBarPane pane, ASBool show)
{
    const std::string name = NavigationPaneName(pane);
    if (name.empty())
        return -1;
    Log("navigation pane " + name + " " + std::to_string(show ? 1 : 0));
    State().navigationPanes[name] = show != 0;
    return 0;
}
ASBool NavigationIsPaneActive(AVOutlookBar, AVOutlookBarPane pane)
{
    const std::string name = NavigationPaneName(pane);
    return !name.empty() && State().navigationPanes[name] ? 1 : 0;
}
ASCab DocGetPropertyCab(AVDoc doc)
{
    // One cab for each window, made on first request and owned by the state until Release, so
    // properties written through one call are there for the next.
    ASCab& cab = State().docCabs[doc];
    if (!cab)
        cab = VqASCabNew();
    return cab;
}

// Undo groups and the progress monitor.
ASBool BeginUndoGroup(const char* title)
{
    // An undo group needs an open document. Steps added later go to the group begun last.
    if (!State().activeDoc)
        return 0;
    Log(std::string("undo group ") + Quoted(title));
    State().undoGroups.push_back({title ? title : "", {}});
    return 1;
}
// Takes the steps back newest first, since a later step may build on an earlier one, and works on
// a copy so that an undo procedure may touch the groups. The answers of the procedures are not
// looked at. Unlike UndoLastGroup, the group is then dropped and cannot be redone.
ASBool CancelUndoGroup()
{
    auto& groups = State().undoGroups;
    if (groups.empty())
        return 0;
    Log("cancel undo group " + Quoted(groups.back().title.c_str()));
    const auto steps = groups.back().steps;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (it->undo)
            it->undo(it->data);
    groups.pop_back();
    ++State().undoGroupsCancelled;
    return 1;
}
// Records just the host's page index for the test to check; no page is changed through this step.
ASBool AddUndoDocStep(PDDoc, ASInt32 index)
{
    if (State().undoGroups.empty())
        return 0;
    Log("host page step " + std::to_string(index));
    HostState::UndoStep step;
    step.hostPageStep = index;
    State().undoGroups.back().steps.push_back(step);
    return 1;
}
// The host's step for an annotation about to leave its page, as far as the
// plug-ins' tests need it: undo puts it and its pop-up back at their
// indexes, redo takes both out again.
struct RemovedAnnotStep {
    CosObj page;
    CosObj annot;
    std::vector<std::pair<CosObj, ASInt32>> members;  // by index
};
ASBool UndoRemovedAnnot(void* data)
{
    auto& step = *static_cast<RemovedAnnotStep*>(data);
    StepPage held(step.page);
    // The members are sorted by index, so putting back the lower one first makes room for the
    // higher. VqPDPageAddAnnot inserts after the index given, hence the minus one: annotations
    // from 2 and 3 go in after 1 and after 2. The minimum falls back to the end of a page that has
    // become shorter, and one already on the page is skipped.
    for (const auto& [annot, index] : step.members)
        if (VqPDPageGetAnnotIndex(held.page, annot) < 0)
            VqPDPageAddAnnot(held.page, std::min(index, VqPDPageGetNumAnnots(held.page)) - 1, annot);
    return 1;
}
ASBool RedoRemovedAnnot(void* data)
{
    auto& step = *static_cast<RemovedAnnotStep*>(data);
    StepPage held(step.page);
    // Goes from the highest index down and looks each annotation up again just before removing it,
    // so an earlier removal cannot lead to the wrong entry. One that is missing is passed over.
    for (auto it = step.members.rbegin(); it != step.members.rend(); ++it)
        if (const ASInt32 at = VqPDPageGetAnnotIndex(held.page, it->first); at >= 0)
            VqPDPageRemoveAnnot(held.page, at);
    return 1;
}
// Must be called while the annotation is still on its page, because the indexes stored here are
// what undo returns it to. It returns 0 without an open group or a page.
ASBool AddUndoAnnotRemovedStep(PDPage page, CosObj annot)
{
    if (State().undoGroups.empty() || !page)
        return 0;
    Log("undo annot removed " + std::to_string(VqCosObjGetID(annot)));
    auto step = std::make_shared<RemovedAnnotStep>();
    State().removedAnnotSteps.push_back(step);
    step->page = VqPDPageGetCosObj(page);
    step->annot = annot;
    step->members.emplace_back(annot, VqPDPageGetAnnotIndex(page, annot));
    const CosObj popup = VqCosDictGet(annot, VqASAtomFromString("Popup"));
    // The pop-up joins the step only if it is a dictionary that is itself listed on this page.
    if (VqCosObjGetType(popup) == CosDict && VqPDPageGetAnnotIndex(page, popup) >= 0)
        step->members.emplace_back(popup, VqPDPageGetAnnotIndex(page, popup));
    // Undo relies on this order, and the pop-up may stand before or after its annotation.
    std::sort(step->members.begin(), step->members.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    State().undoGroups.back().steps.push_back({&UndoRemovedAnnot, &RedoRemovedAnnot, nullptr, step.get(), -1});
    return 1;
}
ASBool ProgressBegin(void*)
{
    Log("progress begin");
    ++State().progressBegun;
    return 1;
}
void ProgressEnd(void*)
{
    Log("progress end");
    ++State().progressEnded;
}
void ProgressDuration(ASInt32 duration, void*) { State().progressDuration = duration; }
void ProgressValue(ASInt32 value, void*) { State().progressValues.push_back(value); }
ASInt32 ProgressGetDuration(void*) { return State().progressDuration; }
// The value set last, or 0 before the first one.
ASInt32 ProgressGetValue(void*) { return State().progressValues.empty() ? 0 : State().progressValues.back(); }
void ProgressText(ASText text, void*)
{
    std::string line;
    if (const char16_t* units = VqASTextGetUnicode(text))
        for (; *units; ++units)
            line += *units < 0x80 ? static_cast<char>(*units) : '?';
    State().progressTexts.push_back(line);
}
// The fields are filled by position, so the order here must follow the record's declaration.
ASProgressMonitorRec gProgress{sizeof(ASProgressMonitorRec), &ProgressBegin, &ProgressEnd, &ProgressDuration,
                               &ProgressValue, &ProgressGetDuration, &ProgressGetValue, &ProgressText};
ASProgressMonitor GetDocProgressMonitor(void** data)
{
    // The client data is set to null, and the monitor's procedures ignore theirs. Without an
    // active document, or with progressMissing set, the caller gets no monitor and must do
    // without.
    if (data)
        *data = nullptr;
    return State().progressMissing || !State().activeDoc ? nullptr : &gProgress;
}
ASInt32 Alert(ASInt32 icon, const char* text, const char*, const char*, const char*, ASBool)
{
    // The button captions are not logged; the test decides the answer beforehand through
    // alertAnswer.
    Log("alert " + std::to_string(icon) + " " + (text ? text : ""));
    return State().alertAnswer;
}

// Menus.
AVMenu GetMenuByName(const char* name)
{
    if (!State().hostMenus.count(name))
        return nullptr;
    // Each lookup makes a new, empty menu of that name, so two lookups give different handles, and
    // MenuShows searches from the newest.
    Menus().push_back(FakeMenu{name});
    return reinterpret_cast<AVMenu>(&Menus().back());
}
// Neither this nor the next function checks the handle, so it has to be one made by the menu
// functions here.
FakeMenu& M(AVMenu menu) { return *reinterpret_cast<FakeMenu*>(menu); }
FakeItem& I(AVMenuItem item) { return *reinterpret_cast<FakeItem*>(item); }
AVMenu MenuNew(const char* title, const char* name, void*)
{
    Log(std::string("new menu ") + (name ? name : "") + " " + Quoted(title));
    Menus().push_back(FakeMenu{name ? name : ""});
    return reinterpret_cast<AVMenu>(&Menus().back());
}
void ButtonSetMenu(AVRibbonKitElement kit, AVMenu menu, ASBool)
{
    if (FakeRibbonElement* e = Modelled(kit))
        e->menu = M(menu).name;
}
AVMenu MenuCopy(AVMenu menu)
{
    Log("copy menu " + M(menu).name);
    Menus().push_back(FakeMenu{M(menu).name});
    return reinterpret_cast<AVMenu>(&Menus().back());
}
AVMenuItem MenuItemNew(const char* title, const char* name, AVMenu submenu, char, ASUns16 flags, AVIcon icon, void*)
{
    Items().push_back(FakeItem{name ? name : "", title ? title : "", flags, icon != nullptr});
    // Creation is not logged; the item first shows in the log when AddMenuItem places it.
    Items().back().submenu = submenu ? &M(submenu) : nullptr;
    return reinterpret_cast<AVMenuItem>(&Items().back());
}
AVMenuItem MenuItemNewWithCommand(const char* title, const char* name, AVMenu, char, ASUns16 flags, AVIcon icon,
                                  void*, ASInt32 command)
{
    Items().push_back(FakeItem{name ? name : "", title ? title : "", flags, icon != nullptr});
    Items().back().command = command;
    return reinterpret_cast<AVMenuItem>(&Items().back());
}
// The host's ids of the commands the plug-in's menus name.
ASInt32 GetCommandIdByName(ASAtom name)
{
    // An unknown name gives -1, the same value a FakeItem holds when it has no command, so
    // AddMenuItem then logs no command for it. The names must be matched letter for letter, as
    // they stand in the list.
    const std::string text = VqASAtomGetString(name);
    for (const auto& [command, id] :
         {std::pair{"Properties", 109}, std::pair{"Delete", 110}, std::pair{"Toogle", 111},
          std::pair{"ResetLocation", 113}, std::pair{"AddNote", 32891}, std::pair{"AddBookmark", 115},
          std::pair{"ZoomIn", 33013}, std::pair{"ZoomOut", 33014}, std::pair{"Print", 57607},
          std::pair{"Search", 33091}})
        if (text == command)
            return id;
    return -1;
}
AVMenuItem AddMenuItem(AVMenu menu, AVMenuItem item, ASInt32 index)
{
    FakeItem& i = I(item);
    auto& items = M(menu).items;
    // A negative index or one past the end appends the item; the log shows the index as asked for,
    // not the place it led to.
    items.insert(items.begin() + (index < 0 || static_cast<std::size_t>(index) > items.size() ? items.size() : index),
                 &i);
    // The line tells what the item has at this moment, so procedures set after it was added leave
    // no trace here.
    Log("add item " + i.name + " " + Quoted(i.title.c_str()) + " to " + M(menu).name + " at " +
        std::to_string(index) + " flags " + std::to_string(i.flags) + (i.icon ? " with icon" : "") +
        (i.execute ? " runs" : "") + (i.enabled ? " enabled" : "") + (i.marked ? " marked" : "") +
        (i.command >= 0 ? " command " + std::to_string(i.command) : ""));
    return item;
}
void ItemSetExecute(AVMenuItem item, AVExecuteProc proc, void* data)
{
    I(item).execute = proc;
    I(item).executeData = data;
}
// The client data is dropped for this and the marked procedure, and MenuItemEnabled calls the
// procedure with null, so a test can ask only procedures that can do without it.
void ItemSetEnabled(AVMenuItem item, AVComputeEnabledProc proc, void*) { I(item).enabled = proc; }
void ItemSetMarked(AVMenuItem item, AVComputeMarkedProc proc, void*) { I(item).marked = proc; }
ASInt32 AppAddMenu(AVMenu menu, ASInt32 index)
{
    Log("add menu " + M(menu).name + " at " + std::to_string(index));
    return 0;
}
ASInt32 MenuDoPopUp(AVMenu menu, ASInt32, ASInt32)
{
    Log("pop up " + M(menu).name);
    return 0;
}
// Nothing to do: menus live in the list until Reset, and a released one can still be looked at.
void MenuRelease(AVMenu) {}
// Removes the menu with its items and their submenus, as the host does.
void MenuRemove(AVMenu menu)
{
    FakeMenu& m = M(menu);
    Log("remove menu " + m.name);
    // A list of menus still to visit, so submenus are reached at any depth. The removed flag is
    // set on a visit and checked before a submenu is queued, which also ends the walk when menus
    // refer to each other.
    std::vector<FakeMenu*> pending{&m};
    while (!pending.empty()) {
        FakeMenu* next = pending.back();
        pending.pop_back();
        next->removed = true;
        for (FakeItem* i : next->items) {
            i->removed = true;
            if (i->submenu && !i->submenu->removed)
                pending.push_back(i->submenu);
        }
    }
}
AVMenuItem ItemRelease(AVMenuItem item) { return item; }

// The page view: page space to device pixels through the state's zoom and
// rotation (y down from the page's top).
PDPage ViewGetPage(AVPageView) { return State().viewPage; }
ASInt32 ViewGetRotation(AVPageView) { return State().viewRotation; }
void DeviceToPage(double dx, double dy, double* x, double* y)
{
    // The reverse of PageToDevice for a page of 612 by 792 units, so the two must change together.
    // At zoom 2 and rotation 90 the device point 100,200 shrinks to 50,100, turns back to 100,742
    // with y down, and comes out as the page point 100,50.
    const double z = State().viewZoom;
    const double X = dx / z, Y = dy / z;
    double ux = X, uy = Y;  // unturned, y down
    switch (State().viewRotation) {
    case 90: ux = Y; uy = 792 - X; break;
    case 180: ux = 612 - X; uy = 792 - Y; break;
    case 270: ux = 612 - Y; uy = X; break;
    default: break;
    }
    *x = ux;
    *y = 792 - uy;
}
// The small addition keeps a value that rounding has left just under a whole number from losing a
// pixel: 71.9999999 gives 72, not 71.
ASInt32 Floor(double v) { return static_cast<ASInt32>(std::floor(v + 1e-6)); }
void RectToDevice(AVPageView, const ASFixedRect* r, AVDevRect* d)
{
    // The corners are sorted after the conversion, since the flip of y and a turned view can swap
    // left with right and top with bottom. Page values are 16.16 fixed numbers, hence the division
    // by 65536.
    double x1, y1, x2, y2;
    PageToDevice(r->left / 65536.0, r->top / 65536.0, &x1, &y1);
    PageToDevice(r->right / 65536.0, r->bottom / 65536.0, &x2, &y2);
    *d = AVDevRect{Floor(std::min(x1, x2)), Floor(std::min(y1, y2)), Floor(std::max(x1, x2)), Floor(std::max(y1, y2))};
}
void DeviceRectToPage(AVPageView, const AVDevRect* d, ASFixedRect* r)
{
    // On the page y runs upwards, so the top takes the larger y, the opposite of a device
    // rectangle.
    double x1, y1, x2, y2;
    DeviceToPage(d->left, d->top, &x1, &y1);
    DeviceToPage(d->right, d->bottom, &x2, &y2);
    *r = ASFixedRect{FloatToFixed(std::min(x1, x2)), FloatToFixed(std::max(y1, y2)), FloatToFixed(std::max(x1, x2)),
                     FloatToFixed(std::min(y1, y2))};
}
void PointToDevice(AVPageView, const ASFixedPoint* p, ASInt32* x, ASInt32* y)
{
    double dx, dy;
    PageToDevice(p->h / 65536.0, p->v / 65536.0, &dx, &dy);
    *x = Floor(dx);
    *y = Floor(dy);
}
void DevicePointToPage(AVPageView, ASInt32 x, ASInt32 y, ASFixedPoint* p)
{
    double px, py;
    DeviceToPage(x, y, &px, &py);
    *p = ASFixedPoint{FloatToFixed(px), FloatToFixed(py)};
}
std::string RectText(const AVDevRect* d)
{
    return std::to_string(d->left) + " " + std::to_string(d->top) + " " + std::to_string(d->right) + " " +
           std::to_string(d->bottom);
}
// As the program's view answers: the handler's own box when it gives one.
ASBool GetAnnotRect(AVPageView view, CosObj annot, AVDevRect* d)
{
    const auto handler = State().handlers.find(VqPDAnnotGetSubtype(annot));
    if (handler != State().handlers.end() && handler->second && handler->second->GetViewRect)
        return reinterpret_cast<AVAnnotHandlerGetViewRectProc>(handler->second->GetViewRect)(handler->second, view,
                                                                                           annot, d);
    // Without a handler's own box, the annotation's Rect is carried over to device pixels.
    ASFixedRect r{};
    VqPDAnnotGetRect(annot, &r);
    RectToDevice(view, &r, d);
    return 1;
}

// Focus, cursors, drawing, menus and the text box.
bool Same(CosObj a, CosObj b) { return VqCosObjEqual(a, b) != 0; }
ASBool IsFocusAnnot(AVPageView, CosObj annot) { return State().hasFocus && Same(State().focus, annot); }
ASBool GetFocusAnnot(AVPageView, CosObj* annot)
{
    // With no focus the caller's object is left as it was, so the return value has to be checked
    // first.
    if (State().hasFocus)
        *annot = State().focus;
    return State().hasFocus ? 1 : 0;
}
ASBool SetFocusAnnot(AVPageView, CosObj annot, ASInt32)
{
    Log("set focus " + ObjName(annot));
    State().hasFocus = true;
    State().focus = annot;
    return 1;
}
// A standard cursor is an address in this array, which lets SetCursor work the id back out by
// subtraction. Ids are taken modulo 1000, so two that differ by 1000 share a cursor.
int gCursors[1000];
AVCursor GetStandardCursor(ASInt32 id) { return reinterpret_cast<AVCursor>(&gCursors[id % 1000]); }
int gPictureCursors[256];
// The picture cursor's number; -1 for any other cursor.
long PictureCursorNumber(AVCursor cursor)
{
    // Compared as integers because the cursor may point outside the array, where subtracting
    // pointers has no defined result.
    const auto at = reinterpret_cast<std::uintptr_t>(cursor);
    const auto first = reinterpret_cast<std::uintptr_t>(&gPictureCursors[0]);
    if (at < first || at >= first + sizeof gPictureCursors)
        return -1;
    return static_cast<long>((at - first) / sizeof(int));
}
AVCursor CursorFromImage(const ASUns8* rgba, ASInt32 w, ASInt32 h, ASInt32 hotX, ASInt32 hotY)
{
    auto& made = State().pictureCursors;
    // A side above the test's maxCursorSide is refused, which lets a test try the plug-in's
    // fallback. The limit of 256 is the size of gPictureCursors; released cursors keep their
    // place, so it counts each picture made since Reset.
    if (!rgba || w <= 0 || h <= 0 || w > State().maxCursorSide || h > State().maxCursorSide || made.size() >= 256)
        return nullptr;
    made.push_back({w, h, hotX, hotY});
    return reinterpret_cast<AVCursor>(&gPictureCursors[made.size() - 1]);
}
void ReleaseCursor(AVCursor cursor)
{
    const long k = PictureCursorNumber(cursor);
    if (k >= 0 && static_cast<std::size_t>(k) < State().pictureCursors.size())
        State().pictureCursors[static_cast<std::size_t>(k)].released = true;
}
AVCursor SetCursor(AVCursor cursor)
{
    // Picture cursors are tested first, since the subtraction below makes sense only for addresses
    // within gCursors.
    if (const long k = PictureCursorNumber(cursor); k >= 0) {
        Log("cursor picture " + std::to_string(k));
        return cursor;
    }
    Log("cursor " + std::to_string(reinterpret_cast<int*>(cursor) - gCursors));
    return cursor;
}
ASInt16 GetGrabHandle(const AVDevRect* r, ASBool midpoints, ASInt32 x, ASInt32 y)
{
    // Each grab point reaches 3 pixels in every direction. Corners are numbered clockwise from 1
    // at the top left, midpoints clockwise from 5 at the top. Corners are tried first, so they win
    // on a small rectangle. For the rectangle 0 0 100 50 the point 98,2 gives 2, the top right.
    auto near = [&](ASInt32 cx, ASInt32 cy) { return x >= cx - 3 && x <= cx + 3 && y >= cy - 3 && y <= cy + 3; };
    const ASInt32 mx = (r->left + r->right) / 2, my = (r->top + r->bottom) / 2;
    if (near(r->left, r->bottom)) return 4;
    if (near(r->right, r->bottom)) return 3;
    if (near(r->left, r->top)) return 1;
    if (near(r->right, r->top)) return 2;
    if (midpoints) {
        if (near(mx, r->bottom)) return 7;
        if (near(mx, r->top)) return 5;
        if (near(r->right, my)) return 6;
        if (near(r->left, my)) return 8;
    }
    // Within the rectangle, widened by one pixel, the answer is 0 for the body; outside it is -1.
    if (x >= r->left - 1 && x <= r->right + 1 && y >= r->top - 1 && y <= r->bottom + 1)
        return 0;
    return -1;
}
void SetColor(AVPageView, const PDColorValue* c)
{
    char colour[8];
    // A component is a fixed number from 0 to 1, clamped and then scaled to 0 to 255 with
    // rounding: 32768 is 0.5, which gives 127.5 and so 80 in hexadecimal.
    auto byte = [](ASFixed v) { return static_cast<unsigned>(std::lround(std::clamp(v / 65536.0, 0.0, 1.0) * 255)); };
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", byte(c->value[0]), byte(c->value[1]), byte(c->value[2]));
    State().viewColors.push_back(colour);
}
void DrawOutline(AVPageView, const AVDevRect* d, ASInt32 width, const ASFixed* dashes, ASInt32 count)
{
    std::string dash;
    // A null dash array skips the loop and adds nothing. The fixed values 196608 and 131072 add "
    // dashes 3 2".
    for (ASInt32 i = 0; dashes && i < count; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "%g", dashes[i] / 65536.0);
        dash += (i ? " " : " dashes ") + std::string(n);
    }
    Log("outline " + RectText(d) + " width " + std::to_string(width) + dash);
}
void FillRect(AVPageView, const AVDevRect* d) { Log("fill " + RectText(d)); }
void InvertRect(AVPageView, const AVDevRect* d) { Log("invert " + RectText(d)); }
void InvertRectOutline(AVPageView, const AVDevRect* d) { Log("invert outline " + RectText(d)); }
void NudgeRectImage(AVPageView, const AVDevRect* d, ASBool down)
{
    Log("nudge " + RectText(d) + (down ? " down" : " back"));
}
ASBool MouseIsStillDown()
{
    // Counts down the polls that the test allowed, so a plug-in's loop that waits for the button
    // to be let go comes to an end: a value of 3 answers yes three times, then no.
    if (State().mouseDownPolls <= 0)
        return 0;
    --State().mouseDownPolls;
    return 1;
}
void DrawWithHandles(AVPageView, const AVDevRect* d, ASBool, ASBool, const ASFixed*, ASInt32)
{
    Log("handles " + RectText(d));
}
void InvalidateHandles(AVPageView, const AVDevRect* d, ASInt32, ASBool) { Log("invalidate handles " + RectText(d)); }
// The matrix is the identity for any annotation or view, and DrawForm does not log the one it
// receives.
void AppearanceMatrix(AVPageView, ASInt32, CosObj, ASFixedMatrix* m) { *m = ASFixedMatrix{ASFixedOne, 0, 0, ASFixedOne, 0, 0}; }
void DrawForm(AVPageView, CosObj form, const AVDevRect* d, const ASFixedMatrix*)
{
    Log("draw " + ObjName(form) + " in " + RectText(d));
}
void DrawFormPlain(AVPageView view, CosObj form, const AVDevRect* d) { DrawForm(view, form, d, nullptr); }
ASUns16 GetModifiers() { return State().modifiers; }
ASBool FindAnnotAtPoint(AVPageView, ASInt32, ASInt32, ASAtom subtype, ASBool, CosObj* annot)
{
    // The point itself is not looked at: the test states beforehand what lies under the mouse, and
    // only the subtype can still rule it out.
    if (!State().annotAtPoint || VqPDAnnotGetSubtype(State().atPoint) != subtype)
        return 0;
    *annot = State().atPoint;
    return 1;
}
AVActionHandler GetActionHandlerByType(ASAtom type)
{
    const auto found = State().actionHandlers.find(type);
    return found == State().actionHandlers.end() ? nullptr : found->second;
}
AVActionHandlerProcs ActionHandlerGetProcs(AVActionHandler entry) { return entry ? entry->procs : nullptr; }
ASBool AnnotAtPoint(AVPageView, ASInt32, ASInt32, CosObj* annot)
{
    if (State().annotAtPoint)
        *annot = State().atPoint;
    return State().annotAtPoint ? 1 : 0;
}
AVMenuItem DoPopupMenu(AVPageView, AVMenu menu, ASInt32 x, ASInt32 y)
{
    Log("popup " + M(menu).name + " at " + std::to_string(x) + " " + std::to_string(y));
    // The test picks by title. An empty choice, or one not in the menu, returns null as if the
    // menu had been dismissed. The item found is only returned; running it is left to
    // MenuItemExecute.
    for (FakeItem* item : M(menu).items)
        if (!State().popupChoice.empty() && item->title == State().popupChoice)
            return reinterpret_cast<AVMenuItem>(item);
    return nullptr;
}
void MenuItemExecute(AVMenuItem item)
{
    if (item && I(item).execute)
        I(item).execute(I(item).executeData);
}
void MousePosition(AVPageView, ASInt32* x, ASInt32* y)
{
    *x = State().mouseX;
    *y = State().mouseY;
}
ASBool OpenTextBox(AVPageView, ASInt32 x, ASInt32 y, const char* title, const char* body, ASInt32)
{
    Log("text box at " + std::to_string(x) + " " + std::to_string(y) + " " + (title ? Quoted(title) : "no title") +
        " " + (body ? Quoted(body) : "no text"));
    return 1;
}
void HideTextBox(AVPageView) { Log("hide text box"); }

// The properties sheet: visible once shown, until reset.
int gSheet;
void* GetObjPropsDialog(ASAtom type, CosObj object, ASBool)
{
    // This type asks whether a sheet is open already. It leaves no log line and gets null until
    // SheetShow has run.
    if (type == static_cast<ASAtom>(0xFFFF))
        return State().sheetVisible ? &gSheet : nullptr;
    Log("sheet " + Name(type) + " for " + ObjName(object));
    return &gSheet;
}
void SheetAddActionTab(void*, CosObj owner, CosObj, ASAtom key)
{
    Log("sheet action tab for " + ObjName(owner) + " key " + Name(key));
}
ASBool SheetAddPage(void*, void*, const char* title)
{
    Log(std::string("sheet page ") + (title ? title : ""));
    return 1;
}
void SheetShow(void*)
{
    Log("sheet shown");
    State().sheetVisible = true;
}
void SheetReset(void*)
{
    Log("sheet closed");
    State().sheetVisible = false;
}
ASInt32 GetPageNum(AVPageView) { return State().viewPageNum; }
ASInt32 SetPageNum(AVPageView, ASInt32 page)
{
    Log("page " + std::to_string(page));
    // Stores the new page number and returns the one before it.
    return std::exchange(State().viewPageNum, page);
}
void GetPageBox(AVPageView, AVDevRect* box)
{
    // The fields run left, top, right, bottom, with the top at 792 because page y points upwards.
    // RectToDevice does not use its view, so null is enough.
    const ASFixedRect page{0, 792 * ASFixedOne, 612 * ASFixedOne, 0};
    RectToDevice(nullptr, &page, box);
}
// No mouse is followed: the result is the test's dragResult, or the starting rectangle unchanged
// when none is set. A dragToPage of 0 or more also switches the view's page, as a drag that ended
// on another page would.
AVDevRect* DragRect(AVPageView, ASInt32 x, ASInt32 y, const AVDevRect* start, AVDevRect* out, ASInt32 kind,
                    const AVDevRect* bounds)
{
    Log("drag " + std::to_string(kind) + " from " + std::to_string(x) + " " + std::to_string(y) +
        (bounds ? " in " + RectText(bounds) : ""));
    *out = State().dragSet ? State().dragResult : *start;
    if (State().dragToPage >= 0)
        State().viewPageNum = State().dragToPage;
    return out;
}
// Takes its result from the same settings as DragRect, but the line also holds the starting
// rectangle and names the handle.
void DragRectSnapped(AVPageView, ASInt32 x, ASInt32 y, const AVDevRect* start, AVDevRect* out, ASInt32 handle,
                     const AVDevRect* bounds)
{
    Log("snapped drag " + std::to_string(handle) + " of " + RectText(start) + " from " + std::to_string(x) + " " +
        std::to_string(y) + (bounds ? " in " + RectText(bounds) : ""));
    *out = State().dragSet ? State().dragResult : *start;
    if (State().dragToPage >= 0)
        State().viewPageNum = State().dragToPage;
}
AVDoc ViewGetAVDoc(AVPageView) { return State().activeDoc; }
ASBool AlertConfirm(const char* text)
{
    Log(std::string("confirm ") + text);
    return State().confirm ? 1 : 0;
}
HFTProc gCoreNthCharStyle = nullptr;
PDStyle NthCharStyle(PDWordFinder finder, PDWord word, ASInt32 n)
{
    // Words listed by the test are answered as having no style; the rest go on to the core's own
    // function. The buffer is two characters longer than the word to leave room for the ending,
    // then cut back so that the comparison sees the word alone.
    if (word && !State().styleLessWords.empty()) {
        const ASInt32 length = VqPDWordGetLength(word);
        std::string text(static_cast<std::size_t>(length) + 2, '\0');
        VqPDWordGetString(word, text.data(), length);
        text.resize(static_cast<std::size_t>(length));
        if (State().styleLessWords.count(text))
            return nullptr;
    }
    using Fn = PDStyle (*)(PDWordFinder, PDWord, ASInt32);
    return reinterpret_cast<Fn>(gCoreNthCharStyle)(finder, word, n);
}

ASInt32 AlertNote(const char* text)
{
    Log(std::string("alert ") + text);
    return 0;
}
AVCursor GetCursor() { return nullptr; }
void InvalidateEdges(AVPageView, const AVDevRect* d, ASInt32 width)
{
    Log("invalidate edges " + RectText(d) + " width " + std::to_string(width));
}
ASInt32 TrackMouse(AVPageView, AVTrackMouseProc proc, void* data)
{
    Log("track");
    // The positions prepared by the test are fed to the procedure one after another within this
    // call, so tracking is over when it returns.
    for (const auto& [x, y] : State().trackPoints)
        proc(x, y, data);
    return State().trackEnd;
}
std::string OutlineText(const ASInt32* points, ASInt32 count, ASBool closed)
{
    std::string text;
    // The points are x and y in turn, and count is the number of points, not of values: 1 2 3 4
    // with a count of 2 gives "1,2 3,4".
    for (ASInt32 i = 0; i < count; ++i)
        text += (i ? " " : "") + std::to_string(points[2 * i]) + "," + std::to_string(points[2 * i + 1]);
    return text + (closed ? " closed" : "");
}
// The view painted at once after a toggle, when the test asks for it and
// part of it waits to be painted.
void RepaintAfterToggle(AVPageView view)
{
    // The painting flag stops the call from entering itself, since a drawing procedure may toggle
    // outlines of its own and so lead back here.
    if (!State().repaintOnToggle || State().painting || !State().invalidated)
        return;
    // Cleared before the procedures run, so an invalidation made while painting counts for the
    // next repaint.
    State().invalidated = false;
    State().painting = true;
    // A copy, so that a procedure may register or unregister drawings during the loop.
    const auto procs = State().drawProcs;
    for (const auto& [proc, data] : procs)
        proc(view, nullptr, data);
    State().painting = false;
}
void ToggleOutline(AVPageView view, const ASInt32* points, ASInt32 count, ASBool closed)
{
    const std::string text = OutlineText(points, count, closed);
    auto& shown = State().outlines;
    // The same outline a second time takes the first one off again. Equality is that of the text,
    // so the points must match in value and order, and so must closed. An outline left in the list
    // at the end of a drag was drawn once too often or not erased.
    const auto it = std::find(shown.begin(), shown.end(), text);
    if (it != shown.end())
        shown.erase(it);
    else
        shown.push_back(text);
    RepaintAfterToggle(view);
}
void ToggleInvertedQuads(AVPageView view, const ASInt32* points, ASInt32 count)
{
    // Each quad has four points, so count quads make 4 * count points.
    const std::string text = OutlineText(points, 4 * count, 0);
    auto& shown = State().invertedQuads;
    const auto it = std::find(shown.begin(), shown.end(), text);
    if (it != shown.end())
        shown.erase(it);
    else
        shown.push_back(text);
    RepaintAfterToggle(view);
}
ASFixed GetZoom(AVPageView) { return FloatToFixed(State().viewZoom); }
void GetResolution(AVPageView, ASInt32* x, ASInt32* y)
{
    *x = State().dpiX;
    *y = State().dpiY;
}
void DrawPolyline(AVPageView, const ASInt32* points, ASInt32 count, ASInt32 width, ASUns32 rgb, ASInt32 style)
{
    char colour[8];
    // The mask limits the colour to six hexadecimal digits, which with the sign and the closing
    // zero fill the 8 characters exactly.
    std::snprintf(colour, sizeof colour, "#%06x", rgb & 0xFFFFFFu);
    State().drawn.push_back(std::string(style == kAVPolylineStippled ? "stippled " : "solid ") +
                            std::to_string(width) + " " + colour + ": " + OutlineText(points, count, 0));
}
ASBool RegisterDrawing(AVPageViewDrawProc proc, void* data)
{
    Log("register drawing");
    State().drawProcs.emplace_back(proc, data);
    return 1;
}
ASBool UnregisterDrawing(AVPageViewDrawProc proc)
{
    Log("unregister drawing");
    auto& procs = State().drawProcs;
    // Only the procedure is compared, so with one procedure registered twice under different data
    // the earlier entry goes.
    const auto it = std::find_if(procs.begin(), procs.end(), [&](const auto& p) { return p.first == proc; });
    if (it != procs.end())
        procs.erase(it);
    return 1;
}
// Polygons plug-ins fill or outline on the view, with the colour set last
// ("polygon #ff0000: x,y ..." or "polygon outline ...").
void DrawPolygonOn(AVPageView, const ASInt32* xs, const ASInt32* ys, ASInt32 count, bool outline)
{
    // Uses the colour that SetColor recorded last, or black if none has been set yet.
    std::string text = std::string(outline ? "polygon outline " : "polygon ") +
                       (State().viewColors.empty() ? std::string("#000000") : State().viewColors.back()) + ":";
    for (ASInt32 i = 0; i < count; ++i)
        text += " " + std::to_string(xs[i]) + "," + std::to_string(ys[i]);
    State().drawn.push_back(text);
}
void DrawPolygonFilled(AVPageView view, const ASInt32* xs, const ASInt32* ys, ASInt32 count)
{
    DrawPolygonOn(view, xs, ys, count, false);
}
void DrawPolygonOutline(AVPageView view, const ASInt32* xs, const ASInt32* ys, ASInt32 count)
{
    DrawPolygonOn(view, xs, ys, count, true);
}
// Only the document shown in the view has a window; it is the active one.
AVDoc DocFromPDDoc(PDDoc doc) { return doc && doc == State().viewPDDoc ? State().activeDoc : nullptr; }
AVPageView DocGetPageView(AVDoc doc) { return doc ? FakeView() : nullptr; }
void InvalidateRect(AVPageView, const AVDevRect* d)
{
    // RepaintAfterToggle waits for this flag. A null rectangle stands for the whole view and has
    // its own line.
    State().invalidated = true;
    if (!d) {
        Log("invalidate all");
        return;
    }
    Log("invalidate " + std::to_string(d->left) + " " + std::to_string(d->top) + " " + std::to_string(d->right) +
        " " + std::to_string(d->bottom));
}
void FlushInvalidRects(AVPageView) { Log("flush"); }
void Beep(ASInt32) { Log("beep"); }
// The view turns to a page and scrolls within it.
void ViewGoTo(AVPageView, ASInt32 page)
{
    State().viewPageNum = page;
    Log("go to page " + std::to_string(page));
}
void ViewScrollTo(AVPageView, ASInt32 x, ASInt32 y) { Log("scroll to " + std::to_string(x) + "," + std::to_string(y)); }

// Tools and the document's view.
AVToolRec gHand;
ASAtom HandType(AVTool) { return VqASAtomFromString("Hand"); }
AVTool GetDefaultTool() { return State().defaultTool; }
AVTool DocGetActiveTool(AVDoc) { return State().activeTool; }
std::string ToolName(AVTool tool) { return tool ? Name(tool->GetType(tool)) : "none"; }
ASBool DocSetActiveTool(AVDoc, AVTool tool, ASBool persistent)
{
    Log("active tool " + ToolName(tool) + " " + std::to_string(persistent));
    State().activeTool = tool;
    return 1;
}
AVTool GetToolByType(ASAtom type)
{
    // The hand tool is there without being registered; any other tool has to come through
    // RegisterTool first.
    if (type == VqASAtomFromString("Hand"))
        return &gHand;
    const auto found = State().tools.find(type);
    return found == State().tools.end() ? nullptr : found->second;
}
ASAtom ToolGetType(AVTool tool) { return tool && tool->GetType ? tool->GetType(tool) : static_cast<ASAtom>(-1); }
void ClearFocusAnnot(AVPageView)
{
    Log("clear focus");
    State().hasFocus = false;
}
void TrackRubberBand(AVPageView, ASInt32 x, ASInt32 y, AVDevRect* r)
{
    // Without a band set by the test the result is an empty rectangle at the starting point, as
    // from a click without a drag.
    Log("rubber band from " + std::to_string(x) + " " + std::to_string(y));
    *r = State().hasBand ? State().band : AVDevRect{x, y, x, y};
}
void ShowPreferences(ASInt32 panel) { Log("preferences " + std::to_string(panel)); }

// Table slots have one common type, so the cast drops the signature and the compiler cannot check
// that a function fits its slot. The parameters must match what the caller of that selector
// passes.
template <class F>
HFTProc H(F f)
{
    return reinterpret_cast<HFTProc>(f);
}

}  // namespace

void FireTimers()
{
    // Each timer runs once, whatever its period. The copy lets a timer unregister itself or others
    // from its procedure; one taken off in this way during the loop is still called this time.
    const auto timers = State().timers;
    for (const auto& [proc, data] : timers)
        proc(data);
}

// One state for the whole process. Reset assigns a fresh value to it, which leaves references to
// the state valid but not pointers to what it contains.
HostState& State()
{
    static HostState state;
    return state;
}

// The constructor runs once, on first use, so the core's tables are copied a single time and then
// refilled for each test.
RecordingHost& RecordingHost::Get()
{
    static RecordingHost host;
    return host;
}

RecordingHost::RecordingHost()
{
    auto& core = vqtest::CoreLibrary::Get();
    // If the core library did not load there is nothing to copy; the assertion in Reset then
    // reports it.
    if (!core.base())
        return;
    core.initialize();
    // Takes over the core's tables by pointer. Those that tests alter are then replaced by copies
    // held in this object, so the core's own tables keep their entries.
    for (int i = 0; i < 12; ++i)
        base_[i] = core.base()[i];
    gCoreRegister = core.base()[kAVHFT][41];
    gCoreUnregister = core.base()[kAVHFT][42];
    corePD_ = core.base()[kPDHFT];
    // Fill copies the same number of entries back, so the two numbers must stay equal.
    pd_.assign(corePD_, corePD_ + 549);
    base_[kPDHFT] = pd_.data();
    corePageContent_ = core.base()[kPDPageContentHFT];
    // One entry more than the capacity, so that a selector equal to the capacity is still a valid
    // index. The write table and the reserved table are sized in the same way.
    pageContent_.assign(corePageContent_, corePageContent_ + kPageContentCapacity + 1);
    base_[kPDPageContentHFT] = pageContent_.data();
    corePDEWrite_ = core.base()[kPDEWriteHFT];
    pdeWrite_.assign(corePDEWrite_, corePDEWrite_ + kPDEWriteCapacity + 1);
    base_[kPDEWriteHFT] = pdeWrite_.data();
    // Read while the copy still holds the core's entry. After Fill this slot holds NthCharStyle
    // itself, which would then call itself without end.
    gCoreNthCharStyle = pd_[244];
    // The AV table starts empty rather than as a copy: apart from notifications, which are passed
    // on, the host side is played entirely by this file. The highest selector filled is 659.
    av_.assign(660, nullptr);
    base_[kAVHFT] = av_.data();
    reserved_.assign(kReservedCapacity + 1, nullptr);
    base_[kReservedHFT] = reserved_.data();
}

// The object tool's needs: buttons groups, combo boxes and colour
// buttons modelled as buttons are; host menu items found by name and
// copied; the view's layout; the view's destination at its page's top.
AVRibbonKitElement GroupNew() { return NewKit("group", "", false); }
AVRibbonElement GroupAddButton(AVRibbonKitElement group, ASAtom name, AVRibbonKitElement kit)
{
    FakeRibbonElement* g = Modelled(group);
    FakeRibbonElement* e = Modelled(kit);
    if (!g || !e || g->kind != "group")
        return nullptr;
    // Panel and category come from the group as it stands now, so a group has to be placed in its
    // panel before its buttons are added to it.
    e->name = Name(name);
    e->panel = g->panel;
    e->category = g->category;
    e->parent = g->name;
    return reinterpret_cast<AVRibbonElement>(e);
}
AVRibbonKitElement ComboBoxNew(ASBool, ASInt32, ASInt32) { return NewKit("combo", "", false); }
AVRibbonKitElement ColorButtonNew(const char* text, ASUns32 color, ASInt32)
{
    AVRibbonKitElement kit = NewKit("color", text, false);
    Modelled(kit)->color = color;
    return kit;
}
// Gives null for a kit of another kind, so the combo and colour functions below do nothing when
// handed the wrong element.
FakeRibbonElement* KitOfKind(AVRibbonKitElement kit, const char* kind)
{
    FakeRibbonElement* e = Modelled(kit);
    return e && e->kind == kind ? e : nullptr;
}
ASInt32 ComboAddItem(AVRibbonKitElement combo, const char* text, void* data)
{
    FakeRibbonElement* e = KitOfKind(combo, "combo");
    if (!e)
        return -1;
    // Texts, data and faces are three lists with a common index and must grow and shrink together.
    // The number returned is the new item's index.
    e->items.push_back(text ? text : "");
    e->itemData.push_back(data);
    e->faces.emplace_back();
    return static_cast<ASInt32>(e->items.size()) - 1;
}
// The selection goes with the items, but the text in the edit field stays.
void ComboRemoveAll(AVRibbonKitElement combo)
{
    if (FakeRibbonElement* e = KitOfKind(combo, "combo")) {
        e->items.clear();
        e->itemData.clear();
        e->faces.clear();
        e->curItem = -1;
    }
}
void ComboSelect(AVRibbonKitElement combo, ASInt32 index)
{
    if (FakeRibbonElement* e = KitOfKind(combo, "combo")) {
        // An index out of range counts as no selection and also empties the text.
        e->curItem = index >= 0 && index < static_cast<ASInt32>(e->items.size()) ? index : -1;
        e->text = e->curItem >= 0 ? e->items[static_cast<std::size_t>(e->curItem)] : std::string();
    }
}
void ComboSetText(AVRibbonKitElement combo, const char* text)
{
    if (FakeRibbonElement* e = KitOfKind(combo, "combo")) {
        e->text = text ? text : "";
        // Text equal to an item selects the first such item; other text stays as typed, with no
        // item selected.
        const auto at = std::find(e->items.begin(), e->items.end(), e->text);
        e->curItem = at == e->items.end() ? -1 : static_cast<ASInt32>(at - e->items.begin());
    }
}
// Both out values are set to null first, so they are defined on each way out. With no item
// selected the typed text is still returned, but with index -1 and no data: for the items "10" and
// "12" and the typed text "11", the caller gets "11" and -1. The text is a fresh allocation that
// belongs to the caller.
ASInt32 ComboGetCur(AVRibbonKitElement combo, char** text, void** data)
{
    const FakeRibbonElement* e = KitOfKind(combo, "combo");
    const ASInt32 index = e ? e->curItem : -1;
    if (text)
        *text = nullptr;
    if (data)
        *data = nullptr;
    const std::string t = index >= 0 ? e->items[static_cast<std::size_t>(index)] : e ? e->text : std::string();
    if (text && !t.empty()) {
        *text = static_cast<char*>(VqASMemAlloc(t.size() + 1));
        std::memcpy(*text, t.c_str(), t.size() + 1);
    }
    if (index < 0)
        return -1;
    if (data)
        *data = e->itemData[static_cast<std::size_t>(index)];
    return index;
}
void ComboSetFace(AVRibbonKitElement combo, ASInt32 index, const char* face, const AVIconRec*)
{
    FakeRibbonElement* e = KitOfKind(combo, "combo");
    if (e && index >= 0 && index < static_cast<ASInt32>(e->faces.size()))
        e->faces[static_cast<std::size_t>(index)] = face ? face : "";
}
void ColorSet(AVRibbonKitElement button, ASUns32 color)
{
    if (FakeRibbonElement* e = KitOfKind(button, "color"))
        e->color = color;
}
ASUns32 ColorGet(AVRibbonKitElement button)
{
    const FakeRibbonElement* e = KitOfKind(button, "color");
    return e ? e->color : 0;
}
void ColorOther(AVRibbonKitElement button, const char* text)
{
    if (FakeRibbonElement* e = KitOfKind(button, "color"))
        e->otherColor = text ? text : "";
}
AVMenuItem GetMenuItemByName(const char* name)
{
    if (!name || !State().hostItems.count(name))
        return nullptr;
    // A new item on each call, with the name as its title too, so a test can run or find it by
    // that name.
    Items().push_back(FakeItem{name, name, 0, false});
    return reinterpret_cast<AVMenuItem>(&Items().back());
}
AVMenuItem MenuItemCopy(AVMenuItem item)
{
    // The copy keeps title, procedures and data. Its submenu is cut off, because MenuRemove
    // follows submenus and would otherwise mark the original's submenu as removed along with the
    // copy.
    Items().push_back(I(item));
    Items().back().submenu = nullptr;
    return reinterpret_cast<AVMenuItem>(&Items().back());
}
void SetLayoutMode(AVPageView, ASInt16 mode)
{
    Log("layout " + std::to_string(mode));
    State().layoutMode = mode;
}
ASInt16 GetLayoutMode(AVPageView) { return State().layoutMode; }
ASBool AppSetActiveTool(AVTool tool, ASBool persistent) { return DocSetActiveTool(nullptr, tool, persistent); }
AVTool AppGetActiveTool() { return State().activeTool; }
CosObj ToViewDest(AVPageView, ASAtom fitType)
{
    // Builds the five entries page, fit type, 0, 792 and null. For an XYZ destination this means
    // the left edge, the top of the page and an unchanged zoom. The array refers to the page's
    // dictionary, so the acquired handle can be released before returning.
    const PDDoc pd = State().viewPDDoc;
    const PDPage page = VqPDDocAcquirePage(pd, State().viewPageNum);
    const CosDoc cos = VqPDDocGetCosDoc(pd);
    const CosObj dest = VqCosNewArray(cos, 0, 5);
    VqCosArrayPut(dest, 0, VqPDPageGetCosObj(page));
    VqCosArrayPut(dest, 1, VqCosNewName(cos, 0, fitType));
    VqCosArrayPut(dest, 2, VqCosNewInteger(cos, 0, 0));
    VqCosArrayPut(dest, 3, VqCosNewInteger(cos, 0, 792));
    VqCosArrayPut(dest, 4, VqCosNewNull());
    VqPDPageRelease(page);
    return dest;
}

void RecordingHost::Fill()
{
    // Starts from the core's entries again, which undoes what ReplacePD, ReplacePDEWrite,
    // ReplacePageContent or Unbuild did in the test before. Only then are the host's functions put
    // in. An AV or reserved slot not named below stays null, which is how a host without that
    // function looks.
    std::copy(corePD_, corePD_ + 549, pd_.begin());
    std::copy(corePageContent_, corePageContent_ + kPageContentCapacity + 1, pageContent_.begin());
    std::copy(corePDEWrite_, corePDEWrite_ + kPDEWriteCapacity + 1, pdeWrite_.begin());
    std::fill(av_.begin(), av_.end(), nullptr);
    av_[41] = H(&Register);
    av_[42] = H(&Unregister);
    av_[12] = H(&GetActiveDoc);
    av_[48] = H(&DocGetPDDoc);
    av_[67] = H(&DocPerformAction);
    av_[553] = H(&GetPreferenceSection);
    av_[405] = H(&RegisterSelectionServer);
    av_[442] = H(&RegisterAnnotHandler);
    av_[443] = H(&RegisterTool);
    av_[545] = H(&GetRibbonBar);
    av_[562] = H(&GetCategory);
    av_[564] = H(&GetPanel);
    av_[565] = H(&AddPanel);
    av_[566] = H(&InsertPanel);
    av_[567] = H(&PanelGetIndex);
    av_[568] = H(&GetPanelElement);
    av_[570] = H(&AddPanelElement);
    av_[573] = H(&FindAppMenuElement);
    av_[577] = H(&ElementSetExecute);
    av_[578] = H(&ElementSetEnabled);
    av_[579] = H(&ElementSetMarked);
    av_[601] = H(&CheckBoxNew);
    av_[602] = H(&CheckBoxDestroy);
    av_[603] = H(&CheckBoxTooltip);
    av_[604] = H(&CheckBoxDescription);
    av_[548] = H(&GetReviewBar);
    av_[557] = H(&GetMainFrame);
    av_[558] = H(&GetPane);
    av_[559] = H(&AddPane);
    av_[560] = H(&ShowPane);
    av_[549] = H(&GetMenuByName);
    av_[393] = H(&MenuCopy);
    av_[90] = H(&MenuItemNew);
    av_[89] = H(&AddMenuItem);
    av_[99] = H(&ItemSetExecute);
    av_[100] = H(&ItemSetEnabled);
    av_[101] = H(&ItemSetMarked);
    av_[551] = H(&AppAddMenu);
    av_[80] = H(&MenuRelease);
    av_[92] = H(&ItemRelease);
    av_[81] = H(&MenuRemove);
    av_[110] = H(&ViewGetPage);
    av_[413] = H(&RectToDevice);
    av_[414] = H(&DeviceRectToPage);
    av_[408] = H(&InvalidateRect);
    av_[358] = H(&DocFromPDDoc);
    av_[113] = H(&GetPageNum);
    av_[223] = H(&SetPageNum);
    av_[419] = H(&GetPageBox);
    av_[425] = H(&DragRect);
    av_[162] = H(&GetCursor);
    av_[641] = H(&InvalidateEdges);
    std::fill(reserved_.begin(), reserved_.end(), nullptr);
    reserved_[3] = H(&TrackMouse);
    reserved_[4] = H(&ToggleOutline);
    reserved_[5] = H(&LabelNew);
    reserved_[6] = H(&SetText);
    reserved_[7] = H(&GetImageIndex);
    reserved_[8] = H(&SetImageIndex);
    reserved_[9] = H(&GetResolution);
    reserved_[10] = H(&DrawPolyline);
    reserved_[11] = H(&ChooseFile);
    reserved_[12] = H(&SetKeyTip);
    reserved_[13] = H(&ChooseFolder);
    reserved_[14] = H(&PaletteGetSelected);
    reserved_[15] = H(&PaletteSetSelected);
    reserved_[16] = H(&CursorFromImage);
    reserved_[17] = H(&ReleaseCursor);
    reserved_[18] = H(&ChooseFiles);
    reserved_[19] = H(&SetDefaultCommand);
    reserved_[20] = H(&ToggleInvertedQuads);
    reserved_[21] = H(&ComboAddItem);
    reserved_[22] = H(&ComboRemoveAll);
    reserved_[23] = H(&ComboSelect);
    reserved_[24] = H(&ComboGetCur);
    reserved_[25] = H(&ComboSetFace);
    reserved_[26] = H(&ColorSet);
    reserved_[27] = H(&ColorGet);
    reserved_[28] = H(&ColorOther);
    reserved_[29] = H(&ComboSetText);
    reserved_[30] = H(&AddUndoAnnotRemovedStep);
    av_[593] = H(&GroupNew);
    av_[596] = H(&GroupAddButton);
    av_[597] = H(&ComboBoxNew);
    av_[611] = H(&ColorButtonNew);
    av_[550] = H(&GetMenuItemByName);
    av_[518] = H(&MenuItemCopy);
    av_[245] = H(&SetLayoutMode);
    av_[246] = H(&GetLayoutMode);
    av_[21] = H(&AppSetActiveTool);
    av_[18] = H(&AppGetActiveTool);
    av_[126] = H(&ToViewDest);
    av_[650] = H(&RemoveAllSubItems);
    av_[585] = H(&ElementSetDropDown);
    av_[652] = H(&ViewGetRotation);
    av_[111] = H(&GetZoom);
    av_[397] = H(&RegisterDrawing);
    av_[137] = H(&UnregisterDrawing);
    av_[49] = H(&DocGetPageView);
    av_[523] = H(&DrawPolygonFilled);
    av_[524] = H(&DrawPolygonOutline);
    av_[439] = H(&PointToDevice);
    av_[428] = H(&DevicePointToPage);
    av_[412] = H(&GetAnnotRect);
    av_[337] = H(&GetFocusAnnot);
    av_[338] = H(&SetFocusAnnot);
    av_[340] = H(&IsFocusAnnot);
    av_[160] = H(&GetStandardCursor);
    av_[161] = H(&SetCursor);
    av_[421] = H(&GetGrabHandle);
    av_[115] = H(&SetColor);
    av_[410] = H(&DrawOutline);
    av_[411] = H(&FillRect);
    av_[409] = H(&InvertRect);
    av_[438] = H(&InvertRectOutline);
    av_[416] = H(&NudgeRectImage);
    av_[158] = H(&MouseIsStillDown);
    av_[157] = H(&GetModifiers);
    av_[440] = H(&FindAnnotAtPoint);
    av_[28] = H(&GetActionHandlerByType);
    av_[3] = H(&ActionHandlerGetProcs);
    av_[422] = H(&DrawWithHandles);
    av_[642] = H(&InvalidateHandles);
    av_[267] = H(&AppearanceMatrix);
    av_[417] = H(&DrawForm);
    av_[415] = H(&DrawFormPlain);
    av_[56] = H(&DocGetSelectionType);
    av_[57] = H(&DocGetSelection);
    av_[58] = H(&DocSetSelection);
    av_[60] = H(&DocClearSelection);
    av_[39] = H(&RegisterTimer);
    av_[40] = H(&UnregisterTimer);
    av_[397] = H(&RegisterDrawing);
    av_[137] = H(&UnregisterDrawing);
    av_[426] = H(&AnnotAtPoint);
    av_[431] = H(&DoPopupMenu);
    av_[106] = H(&MenuItemExecute);
    av_[423] = H(&MousePosition);
    av_[654] = H(&OpenTextBox);
    av_[655] = H(&HideTextBox);
    av_[621] = H(&GetObjPropsDialog);
    av_[624] = H(&SheetShow);
    av_[622] = H(&SheetAddActionTab);
    av_[623] = H(&SheetAddPage);
    av_[460] = H(&MenuDoPopUp);
    av_[648] = H(&SheetReset);
    av_[128] = H(&FlushInvalidRects);
    av_[118] = H(&ViewGoTo);
    av_[394] = H(&ViewScrollTo);
    av_[20] = H(&GetDefaultTool);
    av_[537] = H(&DocGetActiveTool);
    av_[538] = H(&DocSetActiveTool);
    av_[181] = H(&ToolGetType);
    av_[22] = H(&GetToolByType);
    av_[339] = H(&ClearFocusAnnot);
    av_[424] = H(&TrackRubberBand);
    av_[659] = H(&ShowPreferences);
    av_[78] = H(&MenuNew);
    av_[586] = H(&ButtonNew);
    av_[587] = H(&ButtonDestroy);
    av_[588] = H(&ButtonSetMenu);
    av_[581] = H(&AddSubItem);
    av_[589] = H(&AddSmallImage);
    av_[590] = H(&AddLargeImage);
    av_[591] = H(&SetToolTip);
    av_[592] = H(&SetDescription);
    av_[632] = H(&DragRectSnapped);
    av_[108] = H(&ViewGetAVDoc);
    av_[6] = H(&AlertConfirm);
    av_[5] = H(&AlertNote);
    av_[618] = H(&MenuItemNewWithCommand);
    av_[631] = H(&GetCommandIdByName);
    av_[25] = H(&GetAnnotHandlerByType);
    av_[583] = H(&AddAccelerator);
    av_[547] = H(&GetNavigationBar);
    av_[613] = H(&NavigationGetPane);
    av_[614] = H(&NavigationAddPane);
    av_[615] = H(&NavigationActivatePane);
    av_[616] = H(&NavigationIsPaneActive);
    av_[628] = H(&DocGetPropertyCab);
    av_[636] = H(&BeginUndoGroup);
    av_[159] = H(&Beep);
    av_[646] = H(&AddUndoDocStep);
    av_[637] = H(&CancelUndoGroup);
    av_[572] = H(&InsertPanelElement);
    av_[605] = H(&PaletteButtonNew);
    // Palettes are entries of the same list as buttons, so destroying them and giving them a large
    // image use the same functions.
    av_[606] = H(&ButtonDestroy);
    av_[608] = H(&AddLargeImage);
    av_[610] = H(&PaletteSetItems);
    av_[15] = H(&GetDocProgressMonitor);
    av_[4] = H(&Alert);
    // These two are the only entries of the PD table that Fill replaces: permissions follow the
    // test's setting, and character styles go through NthCharStyle on their way to the core.
    pd_[114] = H(&GetPermissions);
    pd_[244] = H(&NthCharStyle);
    av_[335] = H(&AcquireSpecialFolder);
    av_[630] = H(&DrawAnnotAppearanceToDC);
    av_[640] = H(&AddUndoClientStep);
    av_[643] = H(&AddUndoStepV);
    av_[644] = H(&AddUndoPageStep);
    av_[486] = H(&OpenFromPDDoc);
    av_[485] = H(&OpenFromFile);
}

void RecordingHost::Reset()
{
    // The assertion leaves Reset on failure, so nothing below works with tables that were not
    // loaded.
    ASSERT_NE(base_[0], nullptr) << "the core library did not load";
    // Must come before the state is replaced: the cabs, windows, selection and notifications to
    // give back are known only from the old state.
    Release();
    State() = HostState{};
    // A test starts with one open window; tests of the case without a document set this to null.
    State().activeDoc = reinterpret_cast<AVDoc>(&gDoc);
    gHand = AVToolRec{};
    gHand.size = sizeof(AVToolRec);
    gHand.GetType = &HandType;
    State().defaultTool = &gHand;
    // From here on, menu and item handles of the test before are invalid.
    Menus().clear();
    Items().clear();
    Fill();
    base_[kCommentServicesEntry] = nullptr;
    base_[12] = nullptr;
    base_[15] = nullptr;
    // Bound last, when the tables are filled and the entries above are cleared.
    Bind(base_);
}

void RecordingHost::Release()
{
    // A selection still held is dropped as the host drops it at closing.
    if (State().selection) {
        // The selection server may call into a core that no longer knows the data; an exception
        // must not keep the rest from being released.
        try {
            DocClearSelection(State().activeDoc, 0);
        } catch (const CVqException&) {
        }
    }
    UnregisterAll();
    // Runs the free procedures of the plug-in's undo steps while the sections, property cabs and
    // new windows still exist.
    FreeUndoGroups();
    // A cab of a core that was restarted since is no longer the core's.
    std::vector<ASCab> cabs;
    for (auto& [name, cab] : State().sections)
        cabs.push_back(cab);
    for (auto& [doc, cab] : State().docCabs)
        cabs.push_back(cab);
    for (ASCab cab : cabs) {
        // Each cab is tried by itself, so one that fails does not leave the others undestroyed.
        // Closing the documents below follows the same pattern.
        try {
            VqASCabDestroy(cab);
        } catch (const CVqException&) {
        }
    }
    State().sections.clear();
    State().docCabs.clear();
    for (PDDoc doc : State().newWindows) {
        try {
            VqPDDocClose(doc);
        } catch (const CVqException&) {
        }
    }
    State().newWindows.clear();
}

// Makes the host look as if it lacked this function; the slot is filled again at the next Reset.
void RecordingHost::Unbuild(int selector) { av_[selector] = nullptr; }

// Returns the core's own entry rather than what stood in the slot, so a replacement can pass calls
// on to it. For selectors 114 and 244, where Fill puts functions of this file, the two differ. The
// replacement lasts until the next Reset.
HFTProc RecordingHost::ReplacePD(int selector, HFTProc proc)
{
    pd_[static_cast<std::size_t>(selector)] = proc;
    return corePD_[selector];
}

// The same for the write table, again returning the core's entry.
HFTProc RecordingHost::ReplacePDEWrite(int selector, HFTProc proc)
{
    pdeWrite_[static_cast<std::size_t>(selector)] = proc;
    return corePDEWrite_[selector];
}

HFTProc RecordingHost::ReplacePageContent(int selector, HFTProc proc)
{
    pageContent_[static_cast<std::size_t>(selector)] = proc;
    return corePageContent_[selector];
}

void RecordingHost::UnregisterAll()
{
    // Calls the core directly instead of Unregister, so the clean-up adds no lines to the log.
    // Types above 1000 were not passed to the core and need only be dropped from the list.
    auto live = State().live;
    for (const HostState::Registration& r : live) {
        if (r.type > 1000 || !gCoreUnregister)
            continue;
        try {
            reinterpret_cast<NotifyProc>(gCoreUnregister)(r.type, r.owner, r.proc, r.data);
        } catch (const CVqException&) {
            // The core restarted since, and forgot it.
        }
    }
    State().live.clear();
}

void RecordingHost::Broadcast(ASInt32 type)
{
    // The newest registration is called first. The loop runs over a copy so that a procedure may
    // register or unregister; one unregistered during the broadcast is still called if its turn
    // comes.
    const auto live = State().live;
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        if (it->type == type)
            reinterpret_cast<void (*)(void*)>(it->proc)(it->data);
}

std::vector<ASInt32> RecordingHost::LiveTypes() const
{
    // In order of registration, with duplicates kept, so a plug-in that fails to unregister
    // something shows up here.
    std::vector<ASInt32> types;
    for (const HostState::Registration& r : State().live)
        types.push_back(r.type);
    return types;
}

int UndoClientSteps()
{
    int done = 0;
    // Undone newest first, on a copy since a step may add others. The result is the number of
    // steps that reported success.
    const auto steps = State().clientSteps;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        done += it->undo(it->data) ? 1 : 0;
    return done;
}

int RedoClientSteps()
{
    int done = 0;
    // Redone oldest first, the order in which the steps were made.
    for (const HostState::ClientStep& step : std::vector<HostState::ClientStep>(State().clientSteps))
        done += step.redo(step.data) ? 1 : 0;
    return done;
}

std::vector<std::string> LogFrom(const std::string& from)
{
    const auto& log = State().log;
    // Returns the log from the first line that starts with the given text up to the end; with no
    // such line the result is empty.
    auto it = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(from, 0) == 0; });
    return std::vector<std::string>(it, log.end());
}

void PageToDevice(double x, double y, double* dx, double* dy)
{
    // With zoom 1 and no rotation the page point 72,720 lands on 72,72, measured from the top. At
    // rotation 270 the same point becomes 72,540, as x and y change places and 612 - 72 is 540.
    // The zoom is applied last, after the turn.
    const double ux = x, uy = 792 - y;
    double X = ux, Y = uy;
    switch (State().viewRotation) {
    case 90: X = 792 - uy; Y = ux; break;
    case 180: X = 612 - ux; Y = 792 - uy; break;
    case 270: X = uy; Y = 612 - ux; break;
    default: break;
    }
    *dx = X * State().viewZoom;
    *dy = Y * State().viewZoom;
}

std::string ObjName(CosObj obj)
{
    // An indirect object is named by its number, which makes log lines readable and stable; a
    // direct one has no number to show.
    if (VqCosObjGetType(obj) == CosNull)
        return "null";
    return VqCosObjIsIndirect(obj) ? std::to_string(VqCosObjGetID(obj)) : "direct";
}

AVPageView FakeView() { return reinterpret_cast<AVPageView>(&gView); }

AVDoc SecondDoc() { return reinterpret_cast<AVDoc>(&gDoc2); }

bool UndoLastGroup()
{
    auto& groups = State().undoGroups;
    if (groups.empty())
        return false;
    bool all = true;
    // Takes the steps newest first and goes on after a failure, so false means that at least one
    // step failed, not that the rest were skipped. The group stays in the list, which lets
    // RedoLastGroup run it again.
    const auto steps = groups.back().steps;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (it->undo && !it->undo(it->data))
            all = false;
    return all;
}

bool RedoLastGroup()
{
    auto& groups = State().undoGroups;
    if (groups.empty())
        return false;
    bool all = true;
    // Oldest first, the reverse of the undo. Steps without a redo procedure are passed over and do
    // not count as failures.
    for (const HostState::UndoStep& step : groups.back().steps)
        if (step.redo && !step.redo(step.data))
            all = false;
    return all;
}

void FreeUndoGroups()
{
    // The groups go before removedAnnotSteps because their entries hold raw pointers to those
    // steps.
    State().undoGroups.clear();
    State().removedAnnotSteps.clear();
    // Moved out of the state before the free procedures run, so one that looks at the state, or
    // leads back here, does not find its step again and free it twice.
    const auto steps = std::move(State().clientSteps);
    State().clientSteps.clear();
    for (const HostState::ClientStep& step : steps)
        if (step.free)
            step.free(step.data);
}

bool NavigationPaneShown(const std::string& name)
{
    const auto found = State().navigationPanes.find(name);
    return found != State().navigationPanes.end() && found->second;
}

AVTool HostHandTool() { return &gHand; }

bool MenuItemEnabled(const std::string& name)
{
    // The first item of that name not yet removed decides. An item without an enabled procedure
    // counts as enabled, an unknown name as not.
    for (const FakeItem& i : Items())
        if (i.name == name && !i.removed)
            return !i.enabled || i.enabled(nullptr);
    return false;
}

std::vector<std::string> MenuShows(const std::string& name)
{
    std::vector<std::string> out;
    // Searched from the newest, because lookups and copies can leave several menus of one name.
    // Each line reads "Title [name]", followed by " > " and the submenu's name and by " with data"
    // where they apply.
    for (auto it = Menus().rbegin(); it != Menus().rend(); ++it) {
        if (it->name != name || it->removed)
            continue;
        for (const FakeItem* i : it->items)
            out.push_back(i->title + " [" + i->name + "]" + (i->submenu ? " > " + i->submenu->name : std::string()) +
                          (i->executeData ? " with data" : ""));
        break;
    }
    return out;
}

int LiveMenuItems()
{
    int n = 0;
    // Counts items that were made but not placed in a menu as well, so a plug-in that leaves some
    // behind is noticed.
    for (const FakeItem& i : Items())
        n += i.removed ? 0 : 1;
    return n;
}

bool RunMenuItem(const std::string& title)
{
    // Runs the first item of that title that has a procedure and is not removed. Whether it is
    // enabled is not asked, so a test checks that through MenuItemEnabled.
    for (const FakeItem& i : Items())
        if (i.title == title && i.execute && !i.removed) {
            i.execute(i.executeData);
            return true;
        }
    return false;
}

FakeRibbonElement* AddAppMenuElement(const std::string& name, const std::string& caption)
{
    // The kit was appended a moment ago, so Modelled finds it. Panel and name are what
    // FindAppMenuElement matches on.
    FakeRibbonElement* e = Modelled(NewKit("button", caption.c_str(), false));
    e->name = name;
    e->panel = "AVRibbon:Main";
    e->category = "AVRibbon:Main";
    return e;
}

FakeRibbonElement* RibbonElement(const std::string& name)
{
    // Finds by name alone, whatever the panel; of several live elements with one name the first
    // made is returned.
    for (FakeRibbonElement& e : State().ribbon)
        if (e.name == name && !e.destroyed)
            return &e;
    return nullptr;
}

}  // namespace plugintest
