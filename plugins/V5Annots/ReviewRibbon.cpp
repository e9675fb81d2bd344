/*
 * Builds the two panels of the ribbon's Review category and answers their clicks and state
 * queries. Tables describe the tools; BuildGroup turns each group into a split button with a
 * drop-down and notes in the globals where its images start. Every tool element carries its tool
 * name as an atom packed into the proc's data pointer. Commands unpack it, activate the tool and,
 * for a group, show it on the split button and remember it as current. The name "Default", carried
 * by the split buttons themselves, stands for that current tool.
 */
#include "plugins/V5Annots/ReviewRibbon.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsStrings.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/CommentsFdf.h"
#include "plugins/V5Annots/CommentsPane.h"

namespace v5annots {

namespace {

using namespace vq::hft;
using SplitButton = AnnotsGlobals::SplitButton;

using plugshell::Atom;

constexpr const char* kRibbonReviewCategory = "AVRibbon:Categories:Review";
constexpr const char* kRibbonReviewPanel = "AVRibbon:Review:Review";
constexpr const char* kRibbonCommentPanel = "AVRibbon:Review:Comment";

// The image lists, by the positions the elements name: the tool images, the
// review images and the Attach File image. A position no element shows
// stays blank.
using plugshell::ImageList;
// Built on the first call and kept until the program ends, since the ribbon is handed a pointer to
// the list's record. The nullptr entries hold their places: without the one at 10, the arrow would
// leave position 11, where kDrawingTools expects it.
const ImageList& ToolImages()
{
    static const ImageList list(&PlugInIcon, {"sticky-note", "highlight", "cross-out", "underline", "oval",
                                              "rectangle", "line", "polygon-line", "polygon", "cloud", nullptr,
                                              "arrow", nullptr, nullptr, "pencil", "eraser"});
    return list;
}
const ImageList& ReviewImages()
{
    static const ImageList list(&PlugInIcon, {"comments-pane", "my-identity", "migrate"});
    return list;
}
const ImageList& AttachImages()
{
    static const ImageList list(&PlugInIcon, {"attach-file"});
    return list;
}

enum ImageSizes { kSmallAndLarge, kLargeOnly };

// Each call appends to the element's images, small and large in step, so the order of calls
// decides the index an image gets. BuildGroup depends on this.
void AddImages(AVRibbonKitElement kit, const ImageList& list, ASInt32 index, ImageSizes sizes = kSmallAndLarge)
{
    if (sizes == kSmallAndLarge)
        VqAVRibbonElementAddSmallImage(kit, &list.Rec(), index);
    VqAVRibbonElementAddLargeImage(kit, &list.Rec(), index);
}

// What an element runs, when it is enabled and when it is checked.
struct Procs {
    AVRibbonProc execute = nullptr;
    AVRibbonProc enabled = nullptr;
    AVRibbonProc marked = nullptr;
    // Handed to each proc that is set, so an element's command and its mark work on the same tool
    // name.
    void* data = nullptr;
};

void SetProcs(AVRibbonElement element, const Procs& p)
{
    if (!element)
        return;
    if (p.execute)
        VqAVRibbonElementSetExecuteProc(element, p.execute, p.data);
    if (p.enabled)
        VqAVRibbonElementSetComputeEnabledProc(element, p.enabled, p.data);
    if (p.marked)
        VqAVRibbonElementSetComputeMarkedProc(element, p.marked, p.data);
}

// Places kit in the panel under name, or as a sub-item of parent. An
// element of that name already there is kept and kit is destroyed: null.
AVRibbonElement Place(AVRibbonBar bar, const char* panel, const char* name, AVRibbonKitElement kit,
                      AVRibbonElement parent = nullptr)
{
    AVRibbonElement element = nullptr;
    // Sub-items are not looked up beforehand; a null result from the add is the sign that the item
    // was not taken. Panel elements are looked up first, which makes filling a panel twice
    // harmless to what it holds.
    if (parent)
        element = VqAVRibbonElementAddSubItem(parent, Atom(name), kit);
    else if (!VqAVRibbonGetPanelElement(bar, Atom(kRibbonReviewCategory), Atom(panel), Atom(name)))
        element = VqAVRibbonAddPanelElement(bar, Atom(kRibbonReviewCategory), Atom(panel), Atom(name), kit);
    // The kit found no place in the ribbon, so it is destroyed here. A caller that gets null must
    // not touch its kit again.
    if (!element)
        VqAVRibbonButtonDestroy(kit);
    return element;
}

void Describe(AVRibbonKitElement kit, ASUns32 tooltip, ASUns32 description)
{
    VqAVRibbonElementSetToolTipText(kit, AnnotsString(tooltip));
    VqAVRibbonElementSetDescription(kit, AnnotsString(description));
}

// A tool of a group: its element name, the type its commands name, its
// caption and texts, its tool image and its offset in the group's images.
struct GroupTool {
    const char* element;
    const char* type;
    ASUns32 caption;
    ASUns32 description;
    // Position in ToolImages().
    ASInt32 image;
    // Position among the split button's own images, added to its base index. Within a group the
    // offsets must run from 0 to count - 1 without gaps or repeats, because BuildGroup adds one
    // image for each.
    ASInt32 offset;
};

const GroupTool kHighlightTools[] = {
    {"AVRibbon:Review:Comment:Highlight:Highlight", "Highlight", kStrHighlightText, 1096, 1, 0},
    {"AVRibbon:Review:Comment:Highlight:CrossOut", "StrikeOut", kStrCrossOutText, 1097, 2, 1},
    // Its own name: under Cross-Out's, one of the two would be lost.
    {"AVRibbon:Review:Comment:Highlight:Underline", "Underline", kStrUnderlineText, 1098, 3, 2},
};
// Rows are in drop-down order, which differs from image order: Arrow is listed first but has
// offset 6, while Square, the starting tool, has offset 0.
const GroupTool kDrawingTools[] = {
    {"AVRibbon:Review:Comment:DrawingTools:Arrow", "Arrow", 1100, 1101, 11, 6},
    {"AVRibbon:Review:Comment:DrawingTools:Square", "Square", 1057, 1058, 5, 0},
    {"AVRibbon:Review:Comment:DrawingTools:Circle", "Circle", 1093, 1094, 4, 1},
    {"AVRibbon:Review:Comment:DrawingTools:Line", "Line", 1076, 1077, 6, 2},
    {"AVRibbon:Review:Comment:DrawingTools:Polygon", "Polygon", 1091, 1092, 8, 3},
    {"AVRibbon:Review:Comment:DrawingTools:Cloud", "Cloud", 1102, 1103, 9, 5},
    {"AVRibbon:Review:Comment:DrawingTools:PolyLine", "PolyLine", 1078, 1079, 7, 4},
};
const GroupTool kPencilTools[] = {
    {"AVRibbon:Review:Comment:PencilTools:Ink", "Ink", 1104, 1105, 14, 0},
    {"AVRibbon:Review:Comment:PencilTools:Eraser", "Eraser", 1107, 1108, 15, 1},
};

// The split button's caption where it differs from its menu row's.
const char* SplitCaption(const char* type)
{
    if (std::strcmp(type, "Highlight") == 0)
        return "Highlight";
    if (std::strcmp(type, "StrikeOut") == 0)
        return "Cross-Out";
    if (std::strcmp(type, "Underline") == 0)
        return "Underline";
    return nullptr;
}

// All that tells one split button from another, so that the same code builds and runs the three of
// them.
struct Group {
    const char* element;
    ASUns32 caption;
    const char* labelElement;
    const char* label;  // the heading of the drop-down
    const GroupTool* tools;
    std::size_t count;
    // Must be the row with offset 0, since its image is added first and becomes the base.
    const GroupTool* first;  // the tool whose image the button starts with
    ASUns32 tooltip;
    ASUns32 description;
    // Shared by the button and its rows; the name in the data pointer tells them apart.
    AVRibbonProc command;
    AVRibbonProc marked;
    // Pointers to members select this group's button record and current tool, used as
    // Globals().*g.button and Globals().*g.current.
    SplitButton AnnotsGlobals::*button;
    ASAtom AnnotsGlobals::*current;
};

// Takes the size from the array's type, so a row added to a table is counted without another edit.
template <std::size_t N>
constexpr std::size_t Count(const GroupTool (&)[N])
{
    return N;
}

// The accessors below pick groups by position, so the order must stay highlight, drawing, pencil.
// The null label of the first makes BuildGroup take the heading from the string table.
const Group kGroups[] = {
    {"AVRibbon:Review:Comment:Highlight", 1050, "AVRibbon:Review:Comment:HighlightTools:Label", nullptr,
     kHighlightTools, Count(kHighlightTools), &kHighlightTools[0], 1050, 1047, &MarkupToolCommand, &MarkupToolMarked,
     &AnnotsGlobals::highlightButton, &AnnotsGlobals::currentHighlightTool},
    {"AVRibbon:Review:Comment:DrawingTools:Default", 1057, "AVRibbon:Review:Comment:DrawingTools:Label",
     "Drawing Tools", kDrawingTools, Count(kDrawingTools), &kDrawingTools[1], 1057, 1058, &DrawingToolCommand,
     &DrawingToolMarked, &AnnotsGlobals::drawingButton, &AnnotsGlobals::currentDrawingTool},
    {"AVRibbon:Review:Comment:PencilTools:Default", 1104, "AVRibbon:Review:Comment:PencilTools:Label",
     "Pencil Tools", kPencilTools, Count(kPencilTools), &kPencilTools[0], 1104, 1105, &PencilToolRibbonCommand,
     &PencilToolMarked, &AnnotsGlobals::pencilButton, &AnnotsGlobals::currentPencilTool},
};

const Group& HighlightGroup() { return kGroups[0]; }
const Group& DrawingGroup() { return kGroups[1]; }
const Group& PencilGroup() { return kGroups[2]; }

// Undoes ToolNameData. The pointer is only a number in disguise and must not be dereferenced.
ASAtom AtomOf(void* data) { return static_cast<ASAtom>(reinterpret_cast<std::uintptr_t>(data)); }

// Gives null for a type outside the group. "Default" is in no table, so callers replace it first.
const GroupTool* FindTool(const Group& group, ASAtom type)
{
    for (std::size_t i = 0; i < group.count; ++i)
        if (Atom(group.tools[i].type) == type)
            return &group.tools[i];
    return nullptr;
}

void BuildGroup(AVRibbonBar bar, const Group& g)
{
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(AnnotsString(g.caption), 0, -1);
    const AVRibbonElement button = Place(bar, kRibbonCommentPanel, g.element, kit);
    // The button was there already: its record in the globals and its drop-down stay as they are.
    if (!button)
        return;
    // The group's images sit together: the button's own first, then the
    // others in offset order, and the button shows the first again.
    AddImages(kit, ToolImages(), g.first->image);
    SplitButton& split = Globals().*g.button;
    split.kit = kit;
    // Read right after the first image is added, so these are the indexes of the tool with offset
    // 0; 0 selects the small image and 1 the large one.
    split.smallBase = VqAVRibbonElementGetImageIndex(kit, 0);
    split.largeBase = VqAVRibbonElementGetImageIndex(kit, 1);
    // Adds the rest by offset, whatever the order of the rows. For the drawing group that is
    // Circle, Line, Polygon, PolyLine, Cloud, Arrow, so largeBase + 4 is PolyLine.
    for (ASInt32 offset = 1; offset < static_cast<ASInt32>(g.count); ++offset)
        for (std::size_t i = 0; i < g.count; ++i)
            if (g.tools[i].offset == offset)
                AddImages(kit, ToolImages(), g.tools[i].image);
    VqAVRibbonElementSetImageIndex(kit, 0, split.smallBase);
    VqAVRibbonElementSetImageIndex(kit, 1, split.largeBase);
    Describe(kit, g.tooltip, g.description);
    // Clicking the button itself runs the group's current tool again, while each row below passes
    // its own type.
    SetProcs(button, {g.command, &AnnotatingAllowedProc, g.marked, ToolNameData("Default")});

    const AVRibbonKitElement label =
        VqAVRibbonLabelNew(g.label ? g.label : AnnotsString(kStrHighlightTools));
    // A label the button does not accept still belongs to this function and is destroyed; the
    // tools are added regardless.
    if (!VqAVRibbonElementAddSubItem(button, Atom(g.labelElement), label))
        VqAVRibbonButtonDestroy(label);
    for (std::size_t i = 0; i < g.count; ++i) {
        const GroupTool& t = g.tools[i];
        const AVRibbonKitElement item = VqAVRibbonButtonNew(AnnotsString(t.caption), 1, -1);
        const AVRibbonElement element = Place(bar, kRibbonCommentPanel, t.element, item, button);
        // Place has destroyed the item, so only this row is skipped.
        if (!element)
            continue;
        AddImages(item, ToolImages(), t.image);
        Describe(item, t.caption, t.description);
        SetProcs(element, {g.command, &AnnotatingAllowedProc, g.marked, ToolNameData(t.type)});
    }
}

// A plain button of a panel.
AVRibbonKitElement AddButton(AVRibbonBar bar, const char* panel, const char* name, const char* caption,
                             const Procs& procs)
{
    const AVRibbonKitElement kit = VqAVRibbonButtonNew(caption, 0, -1);
    const AVRibbonElement element = Place(bar, panel, name, kit);
    // Null tells the caller that the kit is gone, so images and texts are added only to a newly
    // placed button.
    if (!element)
        return nullptr;
    SetProcs(element, procs);
    return kit;
}

ASBool Preferences(void*)
{
    VqAVAppShowPreferences(3);
    return 1;
}

// Gives ExportComments the return value a ribbon proc needs, so the Migrate button and the menu's
// export row do the same work.
ASBool Export(void* data)
{
    ExportComments(data);
    return 1;
}

ASBool MenuAnnotatingAllowed(void*) { return AnnotatingAllowed() ? 1 : 0; }

void BuildMigrateMenu(AVRibbonKitElement button)
{
    void* owner = PlugInIdentity();
    const AVMenu menu = VqAVMenuNew("Migrate Button Menu", "AVRibbon:Review:Review:Migrate:Menu", owner);
    // Without the menu the button still works and exports on a click.
    if (!menu)
        return;
    struct Item {
        const char* name;
        ASUns32 title;
        AVExecuteProc execute;
    };
    const Item items[] = {
        {"AVRibbon:Review:Review:Migrate:Menu:Export", kStrExportComments, &ExportComments},
        {"AVRibbon:Review:Review:Migrate:Menu:Import", kStrImportComments, &ImportComments},
    };
    // The array order is the menu order: export at 0, import at 1.
    ASInt32 index = 0;
    for (const Item& i : items) {
        const AVMenuItem item = VqAVMenuItemNew(AnnotsString(i.title), i.name, nullptr, 0, 2, nullptr, owner);
        VqAVMenuItemSetExecuteProc(item, i.execute, nullptr);
        VqAVMenuItemSetComputeEnabledProc(item, &MenuAnnotatingAllowed, nullptr);
        VqAVMenuAddMenuItem(menu, item, index++);
        // Drops the reference obtained from VqAVMenuItemNew now that the menu holds the item.
        VqAVMenuItemRelease(item);
    }
    VqAVAppAddMenu(menu, 9999);
    VqAVRibbonButtonSetMenu(button, menu, 1);
    Globals().migrateMenu = menu;
}

void FillReviewPanel(AVRibbonBar bar)
{
    // Open Pane: its caption says what it does next; the large image only.
    if (const AVRibbonKitElement open = AddButton(bar, kRibbonReviewPanel, "AVRibbon:Review:Review:OpenClose", "Open Pane",
                                                  {&CommentsPaneToggle, &CommentsPaneStateEnabled})) {
        VqAVRibbonElementAddLargeImage(open, &ReviewImages().Rec(), 0);
        // Kept in the globals so that code elsewhere can reach the button and change its caption.
        Globals().openPaneButton = open;
    }
    if (const AVRibbonKitElement identity =
            AddButton(bar, kRibbonReviewPanel, "AVRibbon:Review:Review:MyIdentity", AnnotsString(kStrMyIdentity),
                      {&Preferences, &DocumentOpenProc})) {
        AddImages(identity, ReviewImages(), 1);
        Describe(identity, kStrMyIdentity, 1110);
    }
    // A click exports at once; importing is reached through the attached menu.
    if (const AVRibbonKitElement migrate = AddButton(bar, kRibbonReviewPanel, "AVRibbon:Review:Review:Migrate", "Migrate",
                                                     {&Export, &AnnotatingAllowedProc})) {
        AddImages(migrate, ReviewImages(), 2);
        Describe(migrate, kStrMigrate, 1095);
        BuildMigrateMenu(migrate);
    }
}

// Adds the note button, the three groups and the attach button in that order. Note and attach
// share the markup procs with the highlight group but carry their own tool names.
void FillCommentPanel(AVRibbonBar bar)
{
    if (const AVRibbonKitElement note =
            AddButton(bar, kRibbonCommentPanel, "AVRibbon:Review:Comment:Note", AnnotsString(kStrStickyNote),
                      {&MarkupToolCommand, &AnnotatingAllowedProc, &MarkupToolMarked, ToolNameData("Text")})) {
        AddImages(note, ToolImages(), 0);
        Describe(note, kStrStickyNote, 1046);
    }
    for (const Group& g : kGroups)
        BuildGroup(bar, g);
    if (const AVRibbonKitElement attach = AddButton(
            bar, kRibbonCommentPanel, "AVRibbon:Review:Comment:AttachFile", AnnotsString(kStrAttachFile),
            {&MarkupToolCommand, &AnnotatingAllowedProc, &MarkupToolMarked, ToolNameData("FileAttachment")})) {
        AddImages(attach, AttachImages(), 0);
        Describe(attach, kStrAttachFile, 1048);
    }
}

// Shows the tool on the group's split button and makes it the current one.
void ShowOnButton(const Group& g, const GroupTool& t)
{
    const SplitButton& split = Globals().*g.button;
    // The kit is null until BuildGroup has placed the button. The tool becomes current even then.
    if (split.kit) {
        const char* caption = SplitCaption(t.type);
        VqAVRibbonElementSetText(split.kit, caption ? caption : AnnotsString(t.caption));
        // The bases point at offset 0, so Cloud, with offset 5, shows the image at largeBase + 5
        // and the small one at smallBase + 5.
        VqAVRibbonElementSetImageIndex(split.kit, 1, split.largeBase + t.offset);
        VqAVRibbonElementSetImageIndex(split.kit, 0, split.smallBase + t.offset);
        VqAVRibbonElementSetToolTipText(split.kit, AnnotsString(t.caption));
        VqAVRibbonElementSetDescription(split.kit, AnnotsString(t.description));
    }
    Globals().*g.current = Atom(t.type);
}

// Chooses a tool of a group: shown on its button, active, and current.
ASBool ChooseGroupTool(const Group& g, ASAtom type)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        // Without a document nothing changes, not even the group's current tool. The result is 1
        // on each path, failures included.
        if (!doc)
            return 1;
        // Must be resolved before FindTool, which has no row for "Default". A current tool that is
        // not in the table ends the command quietly.
        if (type == Atom("Default"))
            type = Globals().*g.current;
        const GroupTool* tool = FindTool(g, type);
        if (!tool)
            return 1;
        ShowOnButton(g, *tool);
        // Comes last, so the button already shows the tool when it becomes active.
        VqAVDocSetActiveTool(doc, CommentToolRecord(tool->type), 1);
    } catch (const CVqException&) {
    }
    return 1;
}

// Whether the tool named (or the group's current one) is the active tool.
ASBool Marked(const Group* g, void* data, std::initializer_list<const char*> known)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        const AVTool active = doc ? VqAVDocGetActiveTool(doc) : nullptr;
        if (!active)
            return 0;
        // With a group, "Default" turns into its current tool, so the split button is checked only
        // while the tool it shows is active. Single buttons pass no group and are matched by their
        // own name.
        ASAtom type = AtomOf(data);
        if (g && type == Atom("Default"))
            type = Globals().*g->current;
        // Turns the atom back into a name that IsCommentTool can take. A type that is not in the
        // list is never shown as checked.
        for (const char* name : known)
            if (Atom(name) == type)
                return IsCommentTool(active, name) ? 1 : 0;
    } catch (const CVqException&) {
    }
    return 0;
}

}  // namespace

// Packs the atom's number into the pointer itself, so there is no memory to own or free, and
// AtomOf gets the same atom back.
void* ToolNameData(const char* name)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(VqASAtomFromString(name)));
}

// Calling the accessors builds the static lists ahead of their first use by the ribbon; later
// calls return the same lists.
void LoadRibbonResources()
{
    ToolImages();
    ReviewImages();
    AttachImages();
}

// Calling it again for the same bar adds no second copy, because Place keeps elements whose names
// are already there.
void FillReviewPanels(AVRibbonBar bar)
{
    FillReviewPanel(bar);
    FillCommentPanel(bar);
}

// Text and FileAttachment are set directly and leave the highlight group's current tool alone.
// Other names, "Default" among them, go to that group. Exceptions are caught here so that none
// reaches the ribbon.
ASBool MarkupToolCommand(void* toolName)
{
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        if (!doc)
            return 1;
        const ASAtom type = AtomOf(toolName);
        if (type == Atom("Text"))
            VqAVDocSetActiveTool(doc, CommentToolRecord("Text"), 1);
        else if (type == Atom("FileAttachment"))
            VqAVDocSetActiveTool(doc, CommentToolRecord("FileAttachment"), 0);
        else
            return ChooseGroupTool(HighlightGroup(), type);
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool DrawingToolCommand(void* toolName) { return ChooseGroupTool(DrawingGroup(), AtomOf(toolName)); }

ASBool PencilToolRibbonCommand(void* toolName) { return ChooseGroupTool(PencilGroup(), AtomOf(toolName)); }

// The same command for callers that need a proc without a result.
void PencilToolCommand(void* toolName) { PencilToolRibbonCommand(toolName); }

ASBool MarkupToolMarked(void* toolName)
{
    // The attachment tool is known by its own type, so its button shows it.
    if (AtomOf(toolName) == Atom("Text") || AtomOf(toolName) == Atom("FileAttachment"))
        return Marked(nullptr, toolName, {"Text", "FileAttachment"});
    return Marked(&HighlightGroup(), toolName, {"Highlight", "Underline", "StrikeOut"});
}

// The names must cover each type in kDrawingTools; a tool added only to the table could be chosen
// but would never show as checked.
ASBool DrawingToolMarked(void* toolName)
{
    return Marked(&DrawingGroup(), toolName, {"Square", "Circle", "Line", "Arrow", "Polygon", "Cloud", "PolyLine"});
}

ASBool PencilToolMarked(void* toolName) { return Marked(&PencilGroup(), toolName, {"Ink", "Eraser"}); }

// A failure while asking counts as not allowed, so the element is disabled and no exception gets
// out to the ribbon.
ASBool AnnotatingAllowedProc(void*)
{
    try {
        return AnnotatingAllowed() ? 1 : 0;
    } catch (const CVqException&) {
        return 0;
    }
}

ASBool DocumentOpenProc(void* data) { return plugshell::HasActiveDocument(data); }

}  // namespace v5annots
