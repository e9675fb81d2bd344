/*
 * Builds the popup menus that the object tool shows on a right click, and carries out the commands
 * behind them. BuildObjectToolMenus fills a table with one menu per ToolMenu value; ObjectToolMenu
 * hands one out, and the tool executes the item the user picks. Items are either copies of host
 * items found by name, so the host's own items must exist before the build, or items made here
 * with their own procedures. Those procedures look up the active document and its selection on
 * every call, so no selection pointer is kept between calls. The cut, paste and select-all
 * commands also serve the tool's key handler.
 */
#include "plugins/V5ObjectTool/ObjectToolMenus.h"

#include <array>

#include "core/hft/VqBookmarkServices.h"
#include "core/hft/VqHFTCall.h"
#include "core/hft/VqLinksServices.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ObjectEdits.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextFormatLink.h"
#include "plugins/V5ObjectTool/TextPanel.h"
#include "plugins/V5ObjectTool/TextSelectionServer.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

// Indexed by the ToolMenu value, so a sixth kind of menu needs a larger array. A slot is null
// until its menu is built. The builder has already released its reference, so these pointers rely
// on the host keeping the menus added to it.
std::array<AVMenu, 5> gToolMenus{};
// Null means that paste reads the system clipboard.
ToolClipboardReader gClipboardReader = nullptr;

constexpr ASUns16 kNoShortcut = 2;
constexpr char kDeleteKey = 46;

// The edit of the active document whose range may be changed (when
// withRange, a range of at least one character).
CVqTextSelection* EditableEdit(bool withRange)
{
    // EditableTextDoc has already checked the active document, its permission and that it holds a
    // text edit. Without withRange a bare caret is enough, which is what paste needs.
    const AVDoc doc = EditableTextDoc();
    CVqTextSelection* edit = doc ? GetTextSelection(doc) : nullptr;
    if (edit && withRange && edit->RangeLength() <= 0)
        return nullptr;
    return edit;
}

ASBool TextRangeIsEditable(void*) { return EditableEdit(true) ? 1 : 0; }
ASBool TextSelectionIsEditable(void*) { return EditableEdit(false) ? 1 : 0; }

AVDoc MenuActiveDoc()
{
    AVDoc doc = nullptr;
    plugshell::Quietly([&] { doc = VqAVAppGetActiveDoc(); });
    return doc;
}

// A menu procedure is not told which document it is for, so each command asks for the active one
// when it runs.
void CopyObjectsExecute(void*) { plugshell::Quietly([] { CopySelectedObjects(MenuActiveDoc()); }); }
void SendToBackExecute(void*) { plugshell::Quietly([] { ChangeObjectOrder(MenuActiveDoc(), kToBack); }); }
void BringToFrontExecute(void*) { plugshell::Quietly([] { ChangeObjectOrder(MenuActiveDoc(), kToFront); }); }
void EditTextExecute(void*) { plugshell::Quietly([] { EditSelectedLine(MenuActiveDoc()); }); }

void CopyTextExecute(void*)
{
    plugshell::Quietly([] {
        if (CVqTextSelection* edit = EditableEdit(true)) {
            ASInt32 start = 0, end = 0;
            // The edit takes a start and a length, not an end: a range from 3 to 8 is passed on as
            // 3 and 5.
            edit->GetRange(&start, &end);
            edit->CopyTextToClipboard(start, end - start);
        }
    });
}

void DeleteTextExecute(void*)
{
    plugshell::Quietly([] {
        if (CVqTextSelection* edit = EditableEdit(true)) {
            ASInt32 start = 0, end = 0;
            edit->GetRange(&start, &end);
            edit->DeleteText(start, end - start);
        }
    });
}

// Base entry i as the host's table holds it now: a plug-in that publishes
// it may start after this one.
HFTProc PlugInTableSlot(int entry, int selector)
{
    // Two lookups: entry picks a table, selector a procedure within it. A missing base, a table
    // not yet published and an empty slot all give null, so callers need to test only the result.
    // The selector must lie inside the table, as its size is not checked here.
    const HFT* base = PlugInBase();
    const HFT table = base ? base[entry] : nullptr;
    return table ? table[selector] : nullptr;
}

// A table's command is offered only while its plug-in is there.
ASBool AddBookmarkIsEnabled(void*)
{
    // Looked up on each call, so the item becomes available once the other plug-in has published
    // its table, without building the menus again.
    return TextRangeIsEditable(nullptr) && PlugInTableSlot(kBookmarkServicesEntry, kBookmarkAddFromHostSel) ? 1 : 0;
}
ASBool CreateLinkIsEnabled(void*)
{
    return TextRangeIsEditable(nullptr) && PlugInTableSlot(kLinksServicesEntry, kLinksCreateLinkFromRectSel) ? 1 : 0;
}

void AddBookmarkExecute(void*)
{
    plugshell::Quietly([] {
        const AVDoc doc = MenuActiveDoc();
        // The slot holds an untyped procedure; the cast is right only while this type matches what
        // the other plug-in publishes there.
        const auto add = reinterpret_cast<BookmarkAddFromHostProc>(
            PlugInTableSlot(kBookmarkServicesEntry, kBookmarkAddFromHostSel));
        CVqTextSelection* edit = doc ? GetTextSelection(doc) : nullptr;
        const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
        if (!add || !edit || edit->RangeLength() <= 0 || !view)
            return;
        ASInt32 start = 0, end = 0;
        edit->GetRange(&start, &end);
        const std::string title = edit->GetSelectedText(start, end - start);
        const PDBookmark bookmark = add(doc, title.data(), static_cast<ASInt32>(title.size()));
        // A null object means that no bookmark was made, so there is nothing to attach an action
        // to.
        if (VqCosObjGetType(bookmark) == CosNull)
            return;
        const PDDoc pd = VqAVDocGetPDDoc(doc);
        // The bookmark leads to the view as it stands now: an XYZ destination records a position
        // and a zoom. The document is passed twice below because the action belongs to the same
        // document it leads to.
        const PDViewDest dest = VqAVPageViewToViewDest(view, plugshell::Atom("XYZ"));
        VqPDBookmarkSetAction(bookmark, VqPDActionNewFromDest(pd, dest, pd));
    });
}

void CreateLinkExecute(void*)
{
    plugshell::Quietly([] {
        const AVDoc doc = MenuActiveDoc();
        const auto create = reinterpret_cast<CreateLinkFromRectProc>(
            PlugInTableSlot(kLinksServicesEntry, kLinksCreateLinkFromRectSel));
        CVqTextSelection* edit = doc ? GetTextSelection(doc) : nullptr;
        const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
        if (!create || !edit || edit->RangeLength() <= 0 || !view)
            return;
        ASInt32 start = 0, end = 0;
        edit->GetRange(&start, &end);
        const ASFixedRect box = edit->GetTextBBox(start, end);
        // The edit gives its box in page coordinates, while the link procedure is handed device
        // coordinates of this view.
        AVDevRect device{};
        VqAVPageViewRectToDevice(view, &box, &device);
        create(view, &device);
        // This comes last because clearing the selection ends the edit; the edit pointer must not
        // be used after it.
        VqAVDocClearSelection(doc, 1);
    });
}

void TextPropertiesExecute(void*)
{
    plugshell::Quietly([] {
        // The properties procedure is a hook that may be unset, in which case the command does
        // nothing.
        if (TextFormat().properties && EditableEdit(false))
            TextFormat().properties(MenuActiveDoc());
    });
}

// Puts one menu together through chained calls. The builder holds a reference to the menu from
// construction until Done, so each chain must end with exactly one Done.
class MenuBuilder {
public:
    MenuBuilder(const char* name) : mName(name) { mMenu = VqAVMenuNew(name, name, PlugInIdentity()); }

    AVMenu Menu() const { return mMenu; }

    // Adds a copy of the host's item and leaves the original in its place. A name the host does
    // not know is skipped and the chain goes on, so a menu can come out shorter than written. The
    // lookup and the copy each leave a reference that is given back here.
    MenuBuilder& Host(const char* name)
    {
        const AVMenuItem found = VqAVAppGetMenuItemByName(name);
        if (!found)
            return *this;
        const AVMenuItem copy = VqAVMenuItemCopy(found);
        if (copy) {
            VqAVMenuAddMenuItem(mMenu, copy, 0x7FFF);
            VqAVMenuItemRelease(copy);
        }
        VqAVMenuItemRelease(found);
        return *this;
    }
    // A null execute or enabled procedure is simply not set, which is how Separator makes its
    // item. The menu keeps the item once added, so the local reference is released.
    MenuBuilder& Own(const char* title, const char* name, AVExecuteProc execute,
                     AVComputeEnabledProc enabled = nullptr, char key = 0)
    {
        const AVMenuItem item = VqAVMenuItemNew(title, name, nullptr, key, kNoShortcut, nullptr, PlugInIdentity());
        if (execute)
            VqAVMenuItemSetExecuteProc(item, execute, nullptr);
        if (enabled)
            VqAVMenuItemSetComputeEnabledProc(item, enabled, nullptr);
        VqAVMenuAddMenuItem(mMenu, item, 0x7FFF);
        VqAVMenuItemRelease(item);
        return *this;
    }
    MenuBuilder& Separator() { return Own("-", "", nullptr); }
    // For page objects these host commands come back through the selection's server, which hands
    // them to the object edits, so they need no procedures here.
    MenuBuilder& Edits()
    {
        return Host("Selection:Cut").Host("Selection:Copy").Host("Selection:Paste").Host("Selection:Delete");
    }
    MenuBuilder& Viewing() { return Host("Hand").Separator().Host("ZoomIn").Host("ZoomOut").Separator().Edits(); }
    MenuBuilder& Order()
    {
        return Own("Send To Back", "SendToBack", &SendToBackExecute).Own("Bring To Front", "BringToFront",
                                                                          &BringToFrontExecute);
    }
    AVMenu Done()
    {
        // The host must take the menu before the builder's reference goes; released first, the
        // menu could be gone before it was added.
        VqAVAppAddMenu(mMenu, 0);
        VqAVMenuRelease(mMenu);
        return mMenu;
    }

private:
    const char* mName;
    AVMenu mMenu = nullptr;
};

}  // namespace

// Control with X calls this directly, without the menu's enabled check, so EditableEdit tests
// permission and range again. The text is deleted only when the copy succeeded; otherwise it would
// be lost.
void CutTextExecute(void*)
{
    plugshell::Quietly([] {
        if (CVqTextSelection* edit = EditableEdit(true)) {
            ASInt32 start = 0, end = 0;
            edit->GetRange(&start, &end);
            if (edit->CopyTextToClipboard(start, end - start))
                edit->DeleteText(start, end - start);
        }
    });
}

void PasteTextExecute(void*)
{
    plugshell::Quietly([] {
        CVqTextSelection* edit = EditableEdit(false);
        if (!edit)
            return;
        std::string text;
        const ToolClipboardReader read = gClipboardReader ? gClipboardReader : &ReadSystemClipboard;
        if (!read(text))
            return;
        // Each character in a font that shows it; line breaks and other
        // controls are left out (a line holds no breaks). What was cut or
        // copied in this document comes back as it was.
        if (!text.empty())
            edit->PasteText(text);
    });
}

// Selecting changes nothing in the document, so unlike the other text commands this does not ask
// whether it may be modified.
void SelectAllTextExecute(void*)
{
    plugshell::Quietly([] {
        const AVDoc doc = MenuActiveDoc();
        if (CVqTextSelection* edit = doc ? GetTextSelection(doc) : nullptr)
            edit->SelectAll();
    });
}

bool DocumentIsModifiable(AVDoc doc)
{
    // Stays false without a document or when the host call does not complete; a check result of 0
    // means allowed.
    bool modifiable = false;
    plugshell::Quietly([&] {
        const PDDoc pd = doc ? VqAVDocGetPDDoc(doc) : nullptr;
        modifiable = pd && VqPDDocCheckPermission(pd, 1, 4, nullptr) == 0;
    });
    return modifiable;
}

AVDoc EditableTextDoc()
{
    const AVDoc doc = MenuActiveDoc();
    return doc && DocumentIsModifiable(doc) && GetTextSelection(doc) ? doc : nullptr;
}

bool EditSelectedLine(AVDoc doc)
{
    CVqObjectSelection* selection = doc ? GetObjectSelection(doc) : nullptr;
    if (!selection || selection->GetSize() != 1)
        return false;
    CVqPageObject* line = selection->GetAt(0);
    if (!line || line->kind != kTextLine)
        return false;
    EnsureFontBox(doc);
    // The edit takes the object selection's place as the document's selection, so selection must
    // not be used after this call. The line belongs to the page object list, not to the selection.
    CVqTextSelection* edit = BeginTextEdit(doc, selection->PageNum(), line, 0);
    if (!edit)
        return false;
    // A double click places a caret at the pointer; here the edit starts with the whole line as
    // its range.
    edit->SelectAll();
    return true;
}

void PropertiesExecute(void*)
{
    plugshell::Quietly([] {
        const AVDoc doc = MenuActiveDoc();
        if (!doc)
            return;
        // A selected line is first turned into a text edit, which the test below then finds. With
        // two objects or an image selected no edit starts, and no properties open.
        if (GetObjectSelection(doc))
            EditSelectedLine(doc);
        if (GetTextSelection(doc) && TextFormat().properties)
            TextFormat().properties(doc);
    });
}

ASInt32 BuildObjectToolMenus()
{
    // Cleared first so that a failed build leaves no old menus behind. If a step throws, the menus
    // finished before it stay in the table, the rest are null and the result is 0.
    gToolMenus = {};
    try {
        gToolMenus[static_cast<int>(ToolMenu::Text)] =
            MenuBuilder("AVToolTextMenu")
                .Host("Selection:Cut")
                .Own("Copy", "Copy", &CopyObjectsExecute)
                .Host("Selection:Paste")
                .Host("Selection:Delete")
                .Separator()
                .Own("Edit Text", "EditText", &EditTextExecute)
                .Separator()
                .Order()
                .Separator()
                .Own("Edit Properties", "EditProperties", &PropertiesExecute)
                .Done();
        gToolMenus[static_cast<int>(ToolMenu::Element)] =
            MenuBuilder("AVToolElementMenu").Viewing().Separator().Order().Done();
        gToolMenus[static_cast<int>(ToolMenu::Image)] = MenuBuilder("AVToolImageMenu").Viewing().Done();
        gToolMenus[static_cast<int>(ToolMenu::Object)] = MenuBuilder("AVToolObjectMenu")
                                                             .Viewing()
                                                             .Separator()
                                                             .Host("Selection:SelectAll")
                                                             .Host("Selection:DeselectAll")
                                                             .Separator()
                                                             .Order()
                                                             .Done();
        // These items act on the edit's characters rather than on page objects, so none are copied
        // from the host. Of the commands, Select All alone has no enabled procedure.
        gToolMenus[static_cast<int>(ToolMenu::TextEdit)] =
            MenuBuilder("AVToolTextEditMenu")
                .Own("Cut", "CutSelectedText", &CutTextExecute, &TextRangeIsEditable)
                .Own("Copy", "CopySelectedText", &CopyTextExecute, &TextRangeIsEditable)
                .Own("Paste", "PasteText", &PasteTextExecute, &TextSelectionIsEditable)
                .Own("Delete", "DeleteSelection", &DeleteTextExecute, &TextRangeIsEditable, kDeleteKey)
                .Separator()
                .Own("Select All", "SelectAll", &SelectAllTextExecute)
                .Separator()
                .Own("Add Bookmark", "AddBookmark", &AddBookmarkExecute, &AddBookmarkIsEnabled)
                .Own("Create Link", "CreateLink", &CreateLinkExecute, &CreateLinkIsEnabled)
                .Separator()
                .Own("Edit Text...", "ChangeTextProp", &TextPropertiesExecute, &TextSelectionIsEditable)
                .Done();
    } catch (...) {
        return 0;
    }
    return 1;
}

// Null for a menu that was not built; the right click then shows nothing.
AVMenu ObjectToolMenu(ToolMenu which) { return gToolMenus[static_cast<int>(which)]; }

// Only forgets the pointers; the menus are not taken out of the host.
void ResetObjectToolMenus()
{
    gToolMenus = {};
    gClipboardReader = nullptr;
}

void SetToolClipboardReader(ToolClipboardReader reader) { gClipboardReader = reader; }

}  // namespace v5objtool
