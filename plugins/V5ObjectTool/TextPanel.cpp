/*
 * Puts a text panel on the ribbon's Insert tab and keeps its controls in step with the text edit
 * of the active document. AddTextPanel builds the controls and registers the procedures the ribbon
 * calls back. The execute procedures read a control and pass its value to the formatting code
 * through the TextFormat() link. The other direction hangs on the font box's enabled procedure,
 * which runs FollowCaret to read the caret's attributes and update the font, size and colour
 * controls. Both directions share gPanel, whose font items must outlive the box items pointing at
 * them.
 */
#include "plugins/V5ObjectTool/TextPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/ObjectSelection.h"
#include "plugins/V5ObjectTool/ObjectTool.h"
#include "plugins/V5ObjectTool/ObjectToolMenus.h"
#include "plugins/V5ObjectTool/ObjectToolPlugIn.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextFormatLink.h"

namespace v5objtool {

namespace {

using namespace vq::hft;

constexpr const char* kInsertTab = "AVRibbon:Categories:Insert";
constexpr const char* kToolsPanelName = "AVRibbon:Panel:Tools";
constexpr const char* kTextPanelName = "AVRibbon:Insert:Text";
constexpr const char* kCaseMenuName = "AVRibbon:Insert:Text:GroupCase:Case";
constexpr ASInt32 kFontBoxWidth = 130;
constexpr ASInt32 kSizeBoxWidth = 38;

// FollowCaret selects by index in this array, so AddTextPanel has to add the sizes to the box in
// this same order.
constexpr const char* kFontSizes[] = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                      "20", "22", "24", "26", "28", "36", "48", "72"};
// An index into kFontSizes, not a size: 3 selects "11".
constexpr ASInt32 kFirstFontSize = 3;
constexpr ASUns32 kFirstTextColor = 0x0057FFFF;

// Handles stay null for controls that were not made. The rest records what the controls were last
// given, so that repeated enabled checks cost little.
struct PanelState {
    AVRibbonKitElement fontBox = nullptr;
    AVRibbonKitElement sizeBox = nullptr;
    AVRibbonKitElement colorButton = nullptr;
    // The font box's items (their addresses are the items' data) and the
    // document they were listed for.
    std::vector<FontBoxItem> fonts;
    AVDoc fontsFor = nullptr;
    // Needed besides fontsFor, since a null fontsFor alone could not tell "never listed" from
    // "listed for no document".
    bool fontsListed = false;
    // What the controls show of the caret, to change them only when it moves.
    CaretAttributes shown;
    // False makes the next FollowCaret set the controls even when the attributes equal those in
    // shown.
    bool caretShown = false;
};
PanelState gPanel;

const plugshell::ImageList& PanelLargeImages()
{
    static const plugshell::ImageList list(&PlugInIcon, {"insert-text-large"});
    return list;
}
const plugshell::ImageList& PanelSmallImages()
{
    // The order matters: AddTextPanel picks images by position, 0 for case, 1 for properties and 2
    // for colour.
    static const plugshell::ImageList list(&PlugInIcon, {"text-case", "text-properties", "text-color"});
    return list;
}

AVDoc PanelActiveDoc()
{
    // Starts null so that callers get "no document" when the query fails.
    AVDoc doc = nullptr;
    plugshell::Quietly([&] { doc = VqAVAppGetActiveDoc(); });
    return doc;
}

AVRibbonElement Place(AVRibbonBar bar, const char* name, AVRibbonKitElement kit)
{
    return VqAVRibbonAddPanelElement(bar, plugshell::Atom(kInsertTab), plugshell::Atom(kTextPanelName),
                                     plugshell::Atom(name), kit);
}

void Procedures(AVRibbonElement element, AVRibbonProc execute, AVRibbonProc enabled, void* data = nullptr)
{
    // Lets callers pass on the result of a placement unchecked; a control that could not be placed
    // simply gets no procedures.
    if (!element)
        return;
    if (execute)
        VqAVRibbonElementSetExecuteProc(element, execute, data);
    if (enabled)
        VqAVRibbonElementSetComputeEnabledProc(element, enabled, data);
}

// The group is placed before it is returned, because its buttons are added to it afterwards. Null
// tells the caller to leave out the whole group.
AVRibbonKitElement NewGroup(AVRibbonBar bar, const char* name)
{
    const AVRibbonKitElement group = VqAVRibbonButtonsGroupNew();
    if (!Place(bar, name, group))
        return nullptr;
    return group;
}

// Adapts CaseExecute, which returns an ASBool for the ribbon, to the menu's procedure type, which
// returns nothing.
void CaseMenuExecute(void* mode) { CaseExecute(mode); }

ASBool PropertiesCommand(void*)
{
    PropertiesExecute(nullptr);
    return 1;
}

AVMenu BuildCaseMenu()
{
    const AVMenu menu = VqAVMenuNew(kCaseMenuName, kCaseMenuName, PlugInIdentity());
    struct Item {
        const char* title;
        const char* name;
    };
    const Item items[] = {{"Leave As Is", "AVRibbon:Insert:Text:GroupCase:Case:None"},
                          {"Lowercase", "AVRibbon:Insert:Text:GroupCase:Case:Lower"},
                          {"UPPERCASE", "AVRibbon:Insert:Text:GroupCase:Case:Upper"}};
    // The loop index is at once the item's position and its case mode, so the order of items must
    // follow CaseMode: 0 as is, 1 lower, 2 upper. The mode travels as the procedures' data
    // pointer, which is never dereferenced; "UPPERCASE" carries 2 and CaseExecute casts it back to
    // 2.
    for (std::intptr_t i = 0; i < 3; ++i) {
        const AVMenuItem item =
            VqAVMenuItemNew(items[i].title, items[i].name, nullptr, 0, 2, nullptr, PlugInIdentity());
        void* mode = reinterpret_cast<void*>(i);
        VqAVMenuItemSetExecuteProc(item, &CaseMenuExecute, mode);
        VqAVMenuItemSetComputeEnabledProc(item, &TextSelectionIsEditableProc, mode);
        VqAVMenuItemSetComputeMarkedProc(item, &CaseIsMarked, mode);
        VqAVMenuAddMenuItem(menu, item, static_cast<ASInt32>(i));
        // Gives up this function's own reference, once the item has been added to the menu.
        VqAVMenuItemRelease(item);
    }
    VqAVAppAddMenu(menu, 0);
    return menu;
}

}  // namespace

// Relies on box item i being gPanel.fonts[i], which holds right after EnsureFontBox has filled the
// box. Only installed fonts (kind 1) that are not symbol fonts get a face; document fonts and
// subsets pass null and differ by their icon.
void ShowFontItemFaces()
{
    for (std::size_t i = 0; i < gPanel.fonts.size(); ++i) {
        const FontBoxItem& item = gPanel.fonts[i];
        // A symbol font's face would show no letters.
        const std::string& named = item.face.empty() ? item.name : item.face;
        const char* face = item.kind == 1 && !item.symbol ? named.c_str() : nullptr;
        VqAVRibbonComboBoxSetItemFace(gPanel.fontBox, static_cast<ASInt32>(i), face,
                                      PlugInIcon(item.kind == 2 ? "font-document" : item.kind == 3 ? "font-subset"
                                                                                                   : "font-system"));
    }
}

// Lists the fonts again only when the document differs from the last one or fontsListed was
// cleared, so it is cheap to call repeatedly.
void EnsureFontBox(AVDoc doc)
{
    plugshell::Quietly([&] {
        if (!gPanel.fontBox || !TextFormat().fontList || (gPanel.fontsListed && gPanel.fontsFor == doc))
            return;
        gPanel.fonts = TextFormat().fontList(doc);
        gPanel.fontsFor = doc;
        gPanel.fontsListed = true;
        // Refilling the box loses its selection, so what was shown no longer counts.
        gPanel.caretShown = false;
        VqAVRibbonComboBoxRemoveAllItems(gPanel.fontBox);
        // Iterates by reference because each box item keeps the address of its vector element.
        // Adding to or resizing gPanel.fonts after this would leave those addresses dangling; a
        // new list needs a refilled box.
        for (FontBoxItem& item : gPanel.fonts)
            VqAVRibbonComboBoxAddItem(gPanel.fontBox, item.name.c_str(), &item);
        ShowFontItemFaces();
    });
}

void ClearFontBox()
{
    // The box is emptied before the vector, as its items point into it. The state below is reset
    // outside the guarded call, so it is cleared even when the ribbon call fails.
    plugshell::Quietly([] {
        if (gPanel.fontBox && gPanel.fontsListed)
            VqAVRibbonComboBoxRemoveAllItems(gPanel.fontBox);
    });
    gPanel.fonts.clear();
    gPanel.fontsFor = nullptr;
    gPanel.fontsListed = false;
    gPanel.caretShown = false;
}

// The font box, size box and colour button show the caret's attributes.
void FollowCaret()
{
    const AVDoc doc = EditableTextDoc();
    CVqTextSelection* edit = doc ? GetTextSelection(doc) : nullptr;
    CaretAttributes caret;
    if (!edit || !TextFormat().readCaret || !TextFormat().readCaret(edit, &caret))
        return;
    // Stops here while the caret's attributes are unchanged, which also keeps a size being typed
    // in the box from being overwritten at every enabled check. The case mode is not compared
    // because CaseIsMarked reads it for itself.
    if (gPanel.caretShown && caret.fontName == gPanel.shown.fontName && caret.fontEntry == gPanel.shown.fontEntry &&
        caret.size == gPanel.shown.size && caret.color == gPanel.shown.color)
        return;
    gPanel.shown = caret;
    gPanel.caretShown = true;
    EnsureFontBox(doc);
    // The caret's own entry where it names one: names shown without their
    // subset tags repeat.
    auto shows = [&](const FontBoxItem& item) {
        // A document font and an installed font may both show as "Arial"; the entry pointer tells
        // them apart, and the name serves only when the caret has no entry.
        return caret.fontEntry ? item.entry == caret.fontEntry : item.name == caret.fontName;
    };
    // A font the list took in after the box was filled: the box lists again.
    if (caret.fontEntry && std::none_of(gPanel.fonts.begin(), gPanel.fonts.end(), shows)) {
        // Without this EnsureFontBox would return at once, the document being the same.
        gPanel.fontsListed = false;
        EnsureFontBox(doc);
        // EnsureFontBox has just cleared the flag. Left false, a font missing even from the new
        // list would cause a full relisting at every enabled check.
        gPanel.caretShown = true;
    }
    // Does not stop at the first match, so when matching by name the last font of that name ends
    // up selected.
    for (std::size_t i = 0; i < gPanel.fonts.size(); ++i)
        if (shows(gPanel.fonts[i]))
            VqAVRibbonComboBoxSelectItem(gPanel.fontBox, static_cast<ASInt32>(i));
    // Compares with a tolerance: 12.004 selects "12" (index 4), while 8.97 is 0.03 away from 9,
    // leaves -1 and is written as text.
    ASInt32 size = -1;
    for (ASInt32 i = 0; i < static_cast<ASInt32>(std::size(kFontSizes)); ++i)
        if (std::fabs(std::strtod(kFontSizes[i], nullptr) - caret.size) < 0.01)
            size = i;
    // A size none of the box's items holds shows as it is.
    if (size >= 0)
        VqAVRibbonComboBoxSelectItem(gPanel.sizeBox, size);
    else
        VqAVRibbonComboBoxSetText(gPanel.sizeBox, FormatSize(caret.size).c_str());
    VqAVRibbonColorButtonSetColor(gPanel.colorButton, caret.color);
}

// Doubles as the hook that refreshes the panel: the ribbon's enabled check is what makes the
// controls follow the caret. The box stays enabled even when the refresh fails.
ASBool FontBoxIsEnabled(void*)
{
    if (!EditableTextDoc())
        return 0;
    plugshell::Quietly([] { FollowCaret(); });
    return 1;
}

ASBool FontNameExecute(void*)
{
    plugshell::Quietly([] {
        const AVDoc doc = EditableTextDoc();
        void* data = nullptr;
        // The data is the FontBoxItem address given by EnsureFontBox. No current item or no data
        // means there is nothing to apply.
        if (!doc || !TextFormat().applyFont || VqAVRibbonComboBoxGetCurItem(gPanel.fontBox, nullptr, &data) < 0 ||
            !data)
            return;
        TextFormat().applyFont(GetTextSelection(doc), static_cast<FontBoxItem*>(data)->entry);
    });
    return 1;
}

ASBool FontSizeExecute(void*)
{
    plugshell::Quietly([] {
        const AVDoc doc = EditableTextDoc();
        char* text = nullptr;
        if (!doc)
            return;
        // The box's text: an item's, or a size typed that no item holds.
        VqAVRibbonComboBoxGetCurItem(gPanel.sizeBox, &text, nullptr);
        if (!text)
            return;
        const double size = ParseSize(text);
        // The text returned by the box is this function's to free, and it is freed once parsed,
        // before applying can fail.
        VqASMemFree(text);
        // ParseSize gives 0 for text that is no number, so such input changes nothing.
        if (size > 0 && TextFormat().applySize)
            TextFormat().applySize(GetTextSelection(doc), size);
    });
    return 1;
}

// The data is the colour button itself, handed over when AddTextPanel registers this procedure.
ASBool FontColorExecute(void* button)
{
    plugshell::Quietly([&] {
        const AVDoc doc = EditableTextDoc();
        if (doc && TextFormat().applyColor)
            TextFormat().applyColor(GetTextSelection(doc),
                                    VqAVRibbonColorButtonGetColor(static_cast<AVRibbonKitElement>(button)));
    });
    return 1;
}

ASBool DocumentIsModifiableProc(void*) { return DocumentIsModifiable(PanelActiveDoc()) ? 1 : 0; }

ASBool TextSelectionIsEditableProc(void*) { return EditableTextDoc() ? 1 : 0; }

ASBool InsertTextIsMarked(void*)
{
    bool marked = false;
    plugshell::Quietly([&] {
        const AVDoc doc = PanelActiveDoc();
        const AVTool tool = doc ? VqAVDocGetActiveTool(doc) : nullptr;
        // The armed flag alone is not enough: the button is marked only while the object tool is
        // also the document's active tool.
        marked = tool && VqAVToolGetType(tool) == ObjectToolType() && InsertTextArmed();
    });
    return marked ? 1 : 0;
}

ASBool InsertTextExecute(void*)
{
    plugshell::Quietly([] {
        const AVDoc doc = PanelActiveDoc();
        const AVTool tool = VqAVAppGetToolByType(ObjectToolType());
        if (!doc || !tool)
            return;
        // Activates the tool first, so a failed switch does not arm text insertion.
        VqAVDocSetActiveTool(doc, tool, 1);
        SetInsertTextArmed(true);
    });
    return 1;
}

// Serves the menu items, each with its mode as data, and the case button itself, registered
// without data: null casts to 0, leave as is.
ASBool CaseExecute(void* mode)
{
    plugshell::Quietly([&] {
        const AVDoc doc = EditableTextDoc();
        if (doc && TextFormat().applyCase)
            TextFormat().applyCase(GetTextSelection(doc), static_cast<ASInt32>(reinterpret_cast<std::intptr_t>(mode)));
    });
    return 1;
}

ASBool CaseIsMarked(void* mode)
{
    bool marked = false;
    plugshell::Quietly([&] {
        const AVDoc doc = PanelActiveDoc();
        CVqTextSelection* edit = doc ? GetTextSelection(doc) : nullptr;
        CaretAttributes caret;
        marked = edit && TextFormat().readCaret && TextFormat().readCaret(edit, &caret) &&
                 caret.caseMode == static_cast<ASInt32>(reinterpret_cast<std::intptr_t>(mode));
    });
    return marked ? 1 : 0;
}

ASBool PropertiesIsEnabled(void*)
{
    const AVDoc doc = PanelActiveDoc();
    if (!DocumentIsModifiable(doc))
        return 0;
    // An open text edit is enough; otherwise exactly one object must be selected and it must be a
    // text line. With two selected, only is null and the command is disabled.
    if (GetTextSelection(doc))
        return 1;
    const CVqObjectSelection* selection = GetObjectSelection(doc);
    const CVqPageObject* only = selection && selection->GetSize() == 1 ? selection->GetAt(0) : nullptr;
    return only && only->kind == kTextLine ? 1 : 0;
}

// False when the bar, the Insert tab or its Tools panel does not exist, when the text panel cannot
// be made, or when a call raises. A group that cannot be placed is skipped and does not make the
// result false.
bool AddTextPanel()
{
    try {
        const AVRibbonBar bar = VqAVAppGetRibbonBar();
        if (!bar || !VqAVRibbonGetCategory(bar, plugshell::Atom(kInsertTab)) ||
            !VqAVRibbonGetPanel(bar, plugshell::Atom(kInsertTab), plugshell::Atom(kToolsPanelName)))
            return false;
        if (!plugshell::FindOrMakePanel(bar, kInsertTab, kTextPanelName, "Text", PlugInIcon("text-panel"),
                                        {kToolsPanelName}))
            return false;

        const AVRibbonKitElement insert = VqAVRibbonButtonNew("Insert", 0, -1);
        const AVRibbonElement insertElement = Place(bar, "AVRibbon:Insert:Text:Insert", insert);
        Procedures(insertElement, &InsertTextExecute, &DocumentIsModifiableProc);
        if (insertElement)
            VqAVRibbonElementSetComputeMarkedProc(insertElement, &InsertTextIsMarked, nullptr);
        VqAVRibbonElementSetToolTipText(insert, "Insert Text");
        VqAVRibbonElementSetDescription(insert, "Use this tool to insert new text or edit existing text.");
        VqAVRibbonElementAddLargeImage(insert, &PanelLargeImages().Rec(), 0);

        gPanel.fontBox = VqAVRibbonComboBoxNew(0, kFontBoxWidth, -1);
        Procedures(Place(bar, "AVRibbon:Insert:Text:GroupFont:Name", gPanel.fontBox), &FontNameExecute,
                   &FontBoxIsEnabled);

        const AVRibbonKitElement caseGroup = NewGroup(bar, "AVRibbon:Insert:Text:GroupCase");
        if (caseGroup) {
            const AVRibbonKitElement caseButton = VqAVRibbonButtonNew("", 0, -1);
            const AVRibbonElement caseElement =
                VqAVRibbonButtonsGroupAddButton(caseGroup, plugshell::Atom(kCaseMenuName), caseButton);
            // A button takes images from its tab's lists: only once placed.
            VqAVRibbonElementAddSmallImage(caseButton, &PanelSmallImages().Rec(), 0);
            Procedures(caseElement, &CaseExecute, &TextSelectionIsEditableProc);
            VqAVRibbonButtonSetMenu(caseButton, BuildCaseMenu(), 1);

            gPanel.colorButton = VqAVRibbonColorButtonNew("", 0, -1);
            VqAVRibbonColorButtonEnableOtherButton(gPanel.colorButton, "Other...");
            VqAVRibbonColorButtonSetColor(gPanel.colorButton, kFirstTextColor);
            const AVRibbonElement colorElement = VqAVRibbonButtonsGroupAddButton(
                caseGroup, plugshell::Atom("AVRibbon:Insert:Text:GroupColor:Color"), gPanel.colorButton);
            VqAVRibbonElementAddSmallImage(gPanel.colorButton, &PanelSmallImages().Rec(), 2);
            // Passes the button as data because FontColorExecute reads the colour from it.
            Procedures(colorElement, &FontColorExecute, &TextSelectionIsEditableProc, gPanel.colorButton);
        }

        if (const AVRibbonKitElement group = NewGroup(bar, "AVRibbon:Insert:Text:GroupProperties")) {
            const AVRibbonKitElement button = VqAVRibbonButtonNew("", 0, -1);
            const AVRibbonElement element = VqAVRibbonButtonsGroupAddButton(
                group, plugshell::Atom("AVRibbon:Insert:Text:GroupProperties:Properties"), button);
            VqAVRibbonElementAddSmallImage(button, &PanelSmallImages().Rec(), 1);
            Procedures(element, &PropertiesCommand, &PropertiesIsEnabled);
        }

        if (const AVRibbonKitElement group = NewGroup(bar, "AVRibbon:Insert:Text:GroupSize")) {
            gPanel.sizeBox = VqAVRibbonComboBoxNew(0, kSizeBoxWidth, -1);
            for (const char* size : kFontSizes)
                VqAVRibbonComboBoxAddItem(gPanel.sizeBox, size, nullptr);
            VqAVRibbonComboBoxSelectItem(gPanel.sizeBox, kFirstFontSize);
            const AVRibbonElement element = VqAVRibbonButtonsGroupAddButton(
                group, plugshell::Atom("AVRibbon:Insert:Text:GroupFont:Size"), gPanel.sizeBox);
            Procedures(element, &FontSizeExecute, &TextSelectionIsEditableProc);
        }
        return true;
    } catch (...) {
        // Ends any failure here as a plain false, so nothing is raised to the caller.
        return false;
    }
}

// Forgets the handles and the font list without calling the ribbon, unlike ClearFontBox, which
// empties the box first. Until AddTextPanel runs again, EnsureFontBox finds no box and does
// nothing.
void ResetTextPanel() { gPanel = PanelState{}; }

}  // namespace v5objtool
