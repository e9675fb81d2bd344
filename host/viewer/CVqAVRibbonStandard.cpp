// The standard ribbon: the application button and its menu, the five
// categories with their panels, the quick access toolbar and the help
// button, all placed through the registry so plug-ins find each piece by its
// atom; and the Tools and Zoom split buttons that show the tool in use.

#include "host/viewer/CVqAVRibbonBar.h"

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVStrings.h"

// Builds the standard ribbon piece by piece and later keeps its split buttons in step with the
// tool in use. RibbonInitCategoryAtoms has to run before BuildStandardPanels, which files
// everything under the category atoms it sets. The builders depend on each other's order: Search
// is positioned after Tools, and ShowHide is positioned by Search. An element is placed first and
// given its images afterwards, because AddImage refuses an unplaced one. At run time
// RibbonUpdateToolButtons turns the active tool's type into a command, and RibbonSelectToolButton
// copies the matching drop-down item's look onto each Tools button and remembers the command.
ASAtom gRibbonHomeAtom = ASAtomNull;
ASAtom gRibbonInsertAtom = ASAtomNull;
ASAtom gRibbonReviewAtom = ASAtomNull;
ASAtom gRibbonSecureAtom = ASAtomNull;
ASAtom gRibbonFormsAtom = ASAtomNull;
ASAtom gRibbonViewAtom = ASAtomNull;

// The starting values match what the builders show at first: 33094 and 33013 are the items at
// position 1 of the Tools and Zoom drop-downs, whose tips the split buttons copy.
ASInt32 gLastToolCommand = 33094;
ASInt32 gLastZoomCommand = 33013;

namespace {

using vq::ui::KitClass;
using vq::ui::KitElement;

// Equal text gives the equal atom, so a name can be turned into an atom again wherever it is
// needed and still find the same record.
ASAtom Atom(const std::string& text) { return vq::hft::VqASAtomFromString(text.c_str()); }

const char* Text(ASUns32 id) { return AVLoadString(id); }

// The modifier flag of a key that the ribbon's key service reads as Control.
constexpr ASUns16 kKeyControl = 0x02;

// The program's image strips, by resource id: our icons in strip order.
struct Strip {
    // Never 0, since GiveImages reads strip 0 as "no image of this size".
    int id;
    // An empty string keeps a blank place, so the icons after it hold their index: in strip 158
    // place 5 is blank and "print" stays at 6.
    std::vector<const char*> icons;
};

// Strips used as a small and large pair do not always agree in order: "form-fields" is 8 in strip
// 158 but 9 in strip 338. Check both strips before using one index for the two sizes.
const Strip kStrips[] = {
    {158, {"app-button", "open", "save", "save-as", "properties", "", "print", "close", "form-fields", "exit"}},
    {338, {"app-button", "open", "save", "save-as", "properties", "", "print", "close", "", "form-fields"}},
    {291, {"zoom-percent"}},
    {295, {"actual-size", "fit-page", "fit-width"}},
    {304, {"hand", "text-select", "snapshot", "content-edit", "link-edit"}},
    {307, {"actual-size", "fit-page", "fit-width"}},
    {308, {"rotate-clockwise", "rotate-counterclockwise"}},
    {309, {"layout-single", "layout-continuous", "layout-continuous-facing", "layout-facing"}},
    {311, {"layout-single", "layout-continuous", "layout-continuous-facing", "layout-facing"}},
    {344, {"app-button"}},
    {346, {"hand", "text-select", "snapshot", "content-edit", "link-edit"}},
    {362, {"rotate-clockwise", "rotate-counterclockwise"}},
    {402, {"find"}},
    {407, {"find"}},
    {411, {"zoom-in", "zoom-out"}},
    {412, {"zoom-in", "zoom-out"}},
    {415, {"help"}},
    {422, {"undo", "redo"}},
    {459, {"hand"}},
    {460, {"fit-page"}},
    {461, {"layout-continuous"}},
    {462, {"rotate-clockwise"}},
    {463, {"show-hide"}},
    {464, {"find"}},
    {470, {"prepare"}},
    {471, {"prepare"}},
};

// A strip as the image operations take it.
class StripImages {
public:
    explicit StripImages(int id)
    {
        // An unknown id matches no strip and leaves the list empty, with a count of 0. A blank
        // place becomes a record with a null name.
        for (const Strip& s : kStrips)
            if (s.id == id)
                for (const char* name : s.icons)
                    mIcons.push_back(AVIconRec{sizeof(AVIconRec), *name ? name : nullptr, nullptr, 0});
        // Taken only after the last push_back, because a growing vector may move its storage and
        // leave the pointer dangling. For the same reason the record is good only as long as this
        // object and its vector.
        mRecord = {sizeof(AVRibbonImagesRec), mIcons.data(), static_cast<ASInt32>(mIcons.size())};
    }
    AVRibbonImages Get() const { return &mRecord; }
    const AVIconRec* Icon(int index) const
    {
        return index >= 0 && index < static_cast<int>(mIcons.size()) ? &mIcons[static_cast<std::size_t>(index)]
                                                                      : nullptr;
    }

private:
    std::vector<AVIconRec> mIcons;
    AVRibbonImagesRec mRecord{};
};

// A kit image list loaded from a strip.
void LoadStrip(vq::ui::KitImageList& list, int id)
{
    // Blank places are added too, so positions in the kit's list equal the strip indexes that the
    // application menu's rows pass as plain numbers.
    for (const Strip& s : kStrips)
        if (s.id == id)
            for (const char* name : s.icons)
                list.Add(vq::ui::KitImage{name, {}});
}

vq::ui::KitImage StripIcon(int id, int index)
{
    StripImages strip(id);
    const AVIconRec* icon = strip.Icon(index);
    // The name points to a string literal of kStrips and not into the local strip, so it outlives
    // this function. An unknown strip, an index out of range or a blank place gives an empty
    // image.
    return icon && icon->name ? vq::ui::KitImage{icon->name, {}} : vq::ui::KitImage{};
}

// Image index of the strips (-1: none) for a placed element.
void GiveImages(KitElement* e, int smallStrip, int smallIndex, int largeStrip, int largeIndex)
{
    using Size = CVqAVRibbonBar::ImageSize;
    // The temporary StripImages lives until the end of the whole call, so its record is valid
    // while AddImage runs. AddImage's result is dropped: an element that cannot take the image
    // just goes without it.
    if (smallStrip)
        CVqAVRibbonBar::AddImage(e, StripImages(smallStrip).Get(), smallIndex, Size::Small, true);
    if (largeStrip)
        CVqAVRibbonBar::AddImage(e, StripImages(largeStrip).Get(), largeIndex, Size::Large, true);
}

void GiveTips(KitElement* e, const std::string& toolTip, const std::string& description)
{
    e->SetToolTip(toolTip);
    e->SetDescription(description);
}

ASBool PrepareExecute(void*) { return false; }

// The cast is right only because BuildApplicationMenu stores a CVqAVApp pointer as this record's
// enabledData; any other pointer type there would break it.
ASBool PrepareIsEnabled(void* app) { return static_cast<CVqAVApp*>(app)->ActiveDocument() != nullptr; }

const std::string kToolsPanel = "AVRibbon:Panel:Tools";
const std::string kToolPrefix = "AVRibbon:Panel:Tools:";

// The standard categories that carry a Tools panel, in tab order.
std::vector<ASAtom> ToolCategories()
{
    // Has to name the same categories that BuildStandardPanels passes to BuildToolsPanel; a
    // category left out here would keep showing an old tool on its split buttons.
    return {Atom("AVRibbon:Categories:Home"), Atom("AVRibbon:Categories:Insert"), Atom("AVRibbon:Categories:Review"),
            Atom("AVRibbon:Categories:Secure"), Atom("AVRibbon:Categories:View")};
}

// The button shows the drop-down item at position: its images and texts,
// and caption as its own text; false when there is no such item.
bool ShowItem(KitElement* button, std::size_t position, const char* caption)
{
    // Position counts every drop-down entry, the heading included, so the first tool is at 1 and
    // not at 0.
    if (position >= button->SubItems().size())
        return false;
    const KitElement& item = *button->SubItems()[position];
    // Images are positions in the category's lists, so the numbers can be copied because the
    // button and its own drop-down items share those lists. An item of another category's button
    // would give wrong pictures.
    button->SetLargeImage(item.LargeImage());
    button->SetSmallImage(item.SmallImage());
    // The item's text carries its key, such as "(Ctrl+T)", so the tool tip shows the shortcut
    // while the button's caption stays short.
    button->SetToolTip(item.Text());
    button->SetDescription(item.Description());
    button->SetText(caption);
    return true;
}

}  // namespace

void RibbonInitCategoryAtoms()
{
    gRibbonHomeAtom = Atom("AVRibbon:Categories:Home");
    gRibbonInsertAtom = Atom("AVRibbon:Categories:Insert");
    gRibbonReviewAtom = Atom("AVRibbon:Categories:Review");
    gRibbonSecureAtom = Atom("AVRibbon:Categories:Secure");
    gRibbonFormsAtom = Atom("AVRibbon:Categories:Forms");
    gRibbonViewAtom = Atom("AVRibbon:Categories:View");
}

bool CVqAVRibbonBar::BuildStandardPanels()
{
    BuildApplicationMenu();

    // The result is not needed: the category is looked up again by its atom below, which also
    // works when it already existed.
    AddCategory(gRibbonHomeAtom, Text(2));
    BuildToolsPanel(gRibbonHomeAtom);
    if (AVRibbonCategory home = FindCategory(gRibbonHomeAtom))
        home->kit->SetKeyTip("H");
    BuildSearchPanel();

    // Without the Search panel the build stops here with false, and the application menu and the
    // Home tab made so far remain.
    AVRibbonPanel search = GetPanel(gRibbonHomeAtom, Atom("AVRibbon:Home:Search"));
    if (!search)
        return false;
    const AVIconRec showHideIcon{sizeof(AVIconRec), "show-hide", nullptr, 0};
    // Inserting at Search's own index pushes Search back by one: with Tools at 0 and Search at 1,
    // ShowHide takes 1 and Search moves to 2.
    AddPanel(PanelGetIndex(search), gRibbonHomeAtom, Atom("AVRibbon:Panel:ShowHide"), Text(169), &showHideIcon);

    // Built on each call and not static, so that it reads the category atoms after
    // RibbonInitCategoryAtoms has set them. Home is left out because its Search and ShowHide
    // panels are built separately above.
    const struct {
        ASAtom atom;
        ASUns32 caption;
        const char* keyTip;
    } categories[] = {
        {gRibbonInsertAtom, 3, "N"}, {gRibbonReviewAtom, 4, "R"}, {gRibbonSecureAtom, 5, "S"}, {gRibbonViewAtom, 7, "W"}};
    for (const auto& c : categories) {
        AddCategory(c.atom, Text(c.caption));
        BuildToolsPanel(c.atom);
        if (AVRibbonCategory category = FindCategory(c.atom))
            category->kit->SetKeyTip(c.keyTip);
    }

    // These three panels append to View, which the loop above has just made, so their order here
    // is their order on the tab. The undo buttons need Home in the same way.
    BuildPageLayoutPanel();
    BuildRotatePanel();
    BuildFitPanel();
    BuildUndoButtons();

    // 57643 and 57644 are the undo and redo commands, whose hidden elements BuildUndoButtons has
    // just put into Home.
    SetQuickAccessCommands({57601, 57603, 57607, 57643, 57644});
    auto help = std::make_unique<KitElement>(KitClass::Button, 57664, "");
    AddToTabs(help.get());
    // The tabs own the button from AddToTabs on, so the smart pointer lets go only now, and the
    // images come after placing.
    GiveImages(help.release(), 415, 0, 0, 0);
    return true;
}

void CVqAVRibbonBar::BuildApplicationMenu()
{
    MainButton& button = ApplicationButton();
    button.image = StripIcon(344, 0);
    button.toolTip = Text(57667);
    button.description = Text(57668);
    button.width = 45;
    button.height = 45;
    button.keyTip = "F";

    // Comes before any row or separator: separators are added straight to mAppMenuPanel, and the
    // image lists below belong to the main category made here.
    mAppMenuPanel = AddMainCategory(Text(140));
    LoadStrip(MainCategory()->SmallImages(), 158);
    LoadStrip(MainCategory()->LargeImages(), 338);

    // A row of the menu: a kit button registered under its name.
    auto row = [this](int id, ASUns32 text, int image, const char* keyTip, const char* menuKeyTip,
                      const char* name) {
        auto kit = std::make_unique<KitElement>(KitClass::Button, id, Text(text));
        kit->SetSmallImage(image);
        kit->SetLargeImage(image);
        kit->SetKeyTip(keyTip, menuKeyTip);
        AddAppMenuElement(Atom(name), kit.get(), -1);
        // The kit owns the button only once it is placed. If the atom was refused, the smart
        // pointer still holds the button and deletes it.
        if (kit->IsPlaced())
            kit.release();
    };
    // Separators go to the kit panel directly and get no record, so they cannot be found through
    // the registry.
    auto separator = [this] {
        auto kit = std::make_unique<KitElement>(KitClass::Separator, 0, "");
        mAppMenuPanel->Add(kit.get());
        kit.release();
    };

    row(57601, 237, 1, "O", "", "AVRibbon:Main:FileOpen");
    row(57603, 10, 2, "S", "", "AVRibbon:Main:FileSave");
    row(57604, 335, 3, "A", "W", "AVRibbon:Main:FileSaveAs");
    separator();
    row(57607, 131, 6, "P", "", "AVRibbon:Main:FilePrint");

    // Id -1 takes the next free id of the ribbon's range. When none is left the result is null,
    // and the menu is built without this row.
    if (KitElement* prepare = NewButton(Text(326), false, -1)) {
        prepare->SetKeyTip("F");
        prepare->SetDefaultCommand(false);
        if (AVRibbonElement record = AddAppMenuElement(Atom("Prepare"), prepare, -1)) {
            GiveImages(prepare, 470, 0, 471, 0);
            record->execute = PrepareExecute;
            record->computeEnabled = PrepareIsEnabled;
            record->enabledData = &mApp;
            auto label = std::make_unique<KitElement>(KitClass::Label, 0, Text(327));
            // AddSubItem leaves a refused element with the caller, so the label is released only
            // after success and otherwise deleted at the end of the block.
            if (AddSubItem(record, Atom("PrepareLabel"), label.get()))
                label.release();
            // Small image 8 and large image 9 are the same picture, "form-fields", at its
            // different places in strips 158 and 338.
            auto fields = std::make_unique<CVqAVRibbonButton>(319, Text(328), 8, 9, true);
            // This is the kit element's own AddSubItem and not the bar's, so the button gets no
            // record and the registry finds it neither by atom nor by id.
            prepare->AddSubItem(fields.get());
            fields.release();
        } else {
            DestroyElement(prepare);
        }
    }

    row(57666, 336, 4, "D", "", "AVRibbon:Main:FileProperties");
    separator();
    row(57602, 9, 7, "C", "", "AVRibbon:Main:FileClose");

    EnableRecentFiles(Text(57670), CVqAVAppFrame::kCmdRecentFileFirst);
    auto bottom = [this](int id, ASUns32 text, int image, const char* keyTip) {
        auto kit = std::make_unique<KitElement>(KitClass::MainPanelButton, id, Text(text));
        // Only a small image is set, and the index follows strip 158: 9 is "exit" there but
        // "form-fields" in strip 338.
        kit->SetSmallImage(image);
        kit->SetKeyTip(keyTip);
        AddToBottom(kit.get());
        kit.release();
    };
    bottom(137, 179, 4, "I");
    bottom(57665, 57669, 9, "X");
}

void CVqAVRibbonBar::BuildToolsPanel(ASAtom category)
{
    const AVIconRec icon{sizeof(AVIconRec), "hand", nullptr, 0};
    if (!AddPanel(-1, category, Atom(kToolsPanel), Text(146), &icon))
        return;
    const ASAtom panel = Atom(kToolsPanel);

    auto add = [&](KitElement* kit, const char* suffix) -> AVRibbonElement {
        if (!kit)
            return nullptr;
        AVRibbonElement record = AddPanelElement(-1, category, panel, Atom(kToolPrefix + suffix), kit);
        // A refused element still belongs to the caller. It was never placed, so DestroyElement
        // really deletes it.
        if (!record)
            DestroyElement(kit);
        return record;
    };
    // A sub item, with the key its text names (Control and key) bound to
    // its command through the ribbon's key service, as a plug-in's are.
    auto item = [&](AVRibbonElement parent, KitElement* kit, const char* suffix, const char* key = nullptr) -> KitElement* {
        if (!kit || !parent)
            return nullptr;
        AVRibbonElement record = AddSubItem(parent, Atom(kToolPrefix + suffix), kit);
        if (!record) {
            DestroyElement(kit);
            return nullptr;
        }
        // Only the first character of key is bound, so the tables below must hold single-character
        // keys. Items without a key, such as the zoom percentages, pass null.
        if (key)
            AddAccelerator(record, key[0], kKeyControl);
        return kit;
    };
    auto label = [](const char* text) { return new KitElement(KitClass::Label, 0, text); };
    const std::string ctrl = " (Ctrl+";

    if (AVRibbonElement hand = add(NewButton(Text(141), false, 33093), "Hand"))
        GiveImages(hand->kit, 304, 0, 346, 0);

    if (AVRibbonElement tools = add(NewButton(Text(217), false, 33092), "Tools")) {
        GiveImages(tools->kit, 304, 1, 346, 1);
        // The heading goes in first and takes position 0. RibbonSelectToolButton counts on this:
        // text select is 1, snapshot 2, content edit 3 and link edit 4, so a new item in between
        // would shift its table.
        item(tools, label("Selection Tools"), "Label");
        const struct {
            ASInt32 id;
            ASUns32 text;
            const char* key;
            int image;
            ASUns32 description;
            const char* suffix;
        } selection[] = {
            {33094, 217, "T", 1, 298, "TextSelect"},
            {33095, 222, "G", 2, 299, "Snapshot"},
            {33096, 223, "E", 3, 310, "ContentEdit"},
            {33097, 224, "L", 4, 309, "LinkEdit"},
        };
        for (const auto& s : selection) {
            const std::string text = Text(s.text) + ctrl + s.key + ")";
            if (KitElement* e = item(tools, NewButton(text.c_str(), true, s.id), s.suffix, s.key)) {
                // Images can be given only now that item has placed the button. One index serves
                // both sizes because strips 304 and 346 have the same order.
                GiveImages(e, 304, s.image, 346, s.image);
                GiveTips(e, Text(s.text), Text(s.description));
            }
        }
        // Position 1 is the text select item, the tool the split button starts with; the size
        // check covers a drop-down whose items were refused.
        if (tools->kit->SubItems().size() > 1) {
            const KitElement& textSelect = *tools->kit->SubItems()[1];
            GiveTips(tools->kit, textSelect.Text(), textSelect.Description());
        }
    }

    if (AVRibbonElement zoom = add(NewButton(Text(239), false, 33015), "Zoom")) {
        GiveImages(zoom->kit, 412, 0, 411, 0);
        item(zoom, label("Zoom Tools"), "ZoomLabel");
        const struct {
            ASInt32 id;
            ASUns32 text;
            const char* key;
            int image;
            ASUns32 description;
            const char* suffix;
        } tools[] = {
            {33013, 143, "J", 0, 312, "ZoomIn"},
            {33014, 144, "K", 1, 313, "ZoomOut"},
        };
        for (const auto& t : tools) {
            const std::string text = Text(t.text) + ctrl + t.key + ")";
            if (KitElement* e = item(zoom, NewButton(text.c_str(), true, t.id), t.suffix, t.key)) {
                GiveImages(e, 412, t.image, 411, t.image);
                GiveTips(e, Text(t.text), Text(t.description));
            }
        }
        // The image column follows strip 295 and not the row order: fit page is 1 and actual size
        // is 0. The commands are the same three that BuildFitPanel puts on View.
        const struct {
            ASInt32 id;
            ASUns32 text;
            const char* key;
            int image;
            const char* suffix;
        } fits[] = {
            {33022, 157, "0", 1, "FitPage"},
            {33021, 156, "1", 0, "ActualSize"},
            {33023, 158, "2", 2, "FitWidth"},
        };
        for (const auto& f : fits) {
            const std::string text = Text(f.text) + ctrl + f.key + ")";
            if (KitElement* e = item(zoom, NewButton(text.c_str(), false, f.id), f.suffix, f.key))
                GiveImages(e, 295, f.image, 0, 0);
        }
        const char* const steps[] = {"1600", "800", "400", "200", "150", "125", "100", "75", "50", "25"};
        // Ids rise as the percentages fall: 1600% is 33051, 100% is 33057 and 25% is 33060.
        // Reordering steps would tie the captions to other commands.
        for (int i = 0; i < 10; ++i) {
            const std::string text = std::string(steps[i]) + "%";
            const std::string suffix = std::string("Zoom") + steps[i];
            if (KitElement* e = item(zoom, NewButton(text.c_str(), false, 33051 + i), suffix.c_str()))
                GiveImages(e, 291, 0, 0, 0);
        }
        if (zoom->kit->SubItems().size() > 1) {
            const KitElement& zoomIn = *zoom->kit->SubItems()[1];
            GiveTips(zoom->kit, zoomIn.Text(), zoomIn.Description());
        }
    }
}

void CVqAVRibbonBar::BuildSearchPanel()
{
    AVRibbonPanel tools = GetPanel(gRibbonHomeAtom, Atom(kToolsPanel));
    if (!tools)
        return;
    const AVIconRec icon{sizeof(AVIconRec), "find", nullptr, 0};
    const ASAtom search = Atom("AVRibbon:Home:Search");
    // One past Tools puts Search directly behind it; on a fresh Home tab Tools is at 0, so Search
    // gets 1.
    if (!AddPanel(PanelGetIndex(tools) + 1, gRibbonHomeAtom, search, Text(405), &icon))
        return;
    KitElement* find = NewButton(Text(408), false, 33091);
    if (!find)
        return;
    if (!AddPanelElement(-1, gRibbonHomeAtom, search, Atom("AVRibbon:Home:Search:Find"), find)) {
        DestroyElement(find);
        return;
    }
    GiveImages(find, 407, 0, 402, 0);
    GiveTips(find, Text(408), Text(236));
}

namespace {

// Name is the element's full atom text, not a suffix. Image is used for the small and the large
// strip alike, so both strips given to BuildViewPanel must have the same order.
struct PanelButton {
    const char* name;
    ASInt32 id;
    ASUns32 text;
    int image;
    ASUns32 toolTip;      // 0: none
    ASUns32 description;  // 0: none
};

}  // namespace

// A panel of View with its buttons, each given its images of the strips.
static void BuildViewPanel(CVqAVRibbonBar& bar, const char* panelName, ASUns32 caption, const char* icon,
                           const std::vector<PanelButton>& buttons, int smallStrip, int largeStrip)
{
    const AVIconRec panelIcon{sizeof(AVIconRec), icon, nullptr, 0};
    const ASAtom panel = Atom(panelName);
    if (!bar.AddPanel(-1, gRibbonViewAtom, panel, Text(caption), &panelIcon))
        return;
    for (const PanelButton& b : buttons) {
        KitElement* kit = bar.NewButton(Text(b.text), false, b.id);
        // A button that cannot be made or placed is skipped, and the rest of the panel is still
        // built.
        if (!kit)
            continue;
        if (!bar.AddPanelElement(-1, gRibbonViewAtom, panel, Atom(b.name), kit)) {
            CVqAVRibbonBar::DestroyElement(kit);
            continue;
        }
        GiveImages(kit, smallStrip, b.image, largeStrip, b.image);
        // With toolTip 0 the element's tips stay untouched, so a description takes effect only
        // together with a tool tip.
        if (b.toolTip)
            GiveTips(kit, Text(b.toolTip), b.description ? Text(b.description) : "");
    }
}

void CVqAVRibbonBar::BuildPageLayoutPanel()
{
    // The buttons stand in another order than the icons: facing comes third with image 3, and
    // continuous facing comes last with image 2.
    BuildViewPanel(*this, "AVRibbon:Panel:PageLayout", 147, "layout-continuous",
                   {{"AVRibbon:Panel:PageLayout:Single", 32887, 148, 0, 0, 0},
                    {"AVRibbon:Panel:PageLayout:Continuous", 32888, 149, 1, 0, 0},
                    {"AVRibbon:Panel:PageLayout:Facing", 32890, 151, 3, 0, 0},
                    {"AVRibbon:Panel:PageLayout:ContinuousFacing", 32889, 150, 2, 0, 0}},
                   311, 309);
}

void CVqAVRibbonBar::BuildRotatePanel()
{
    // The element atoms begin with the Tools panel's name although the buttons sit in the Rotate
    // panel, so a lookup must pair the Rotate panel's atom with these names.
    BuildViewPanel(*this, "AVRibbon:Panel:Rotate", 152, "rotate-clockwise",
                   {{"AVRibbon:Panel:Tools:CounterClockwise", 33066, 154, 1, 154, 235},
                    {"AVRibbon:Panel:Tools:Clockwise", 33065, 153, 0, 153, 234}},
                   362, 308);
}

void CVqAVRibbonBar::BuildFitPanel()
{
    BuildViewPanel(*this, "AVRibbon:Panel:Fit", 155, "fit-page",
                   {{"AVRibbon:Panel:Fit:ActualSize", 33021, 156, 0, 0, 0},
                    {"AVRibbon:Panel:Fit:FitPage", 33022, 157, 1, 0, 0},
                    {"AVRibbon:Panel:Fit:FitWidth", 33023, 158, 2, 0, 0}},
                   295, 307);
}

void CVqAVRibbonBar::BuildUndoButtons()
{
    AVRibbonCategory home = FindCategory(gRibbonHomeAtom);
    if (!home)
        return;
    const struct {
        int id;
        const char* text;
        int image;
    } buttons[] = {{57643, "Undo", 0}, {57644, "Redo", 1}};
    for (const auto& b : buttons) {
        auto kit = std::make_unique<KitElement>(KitClass::UndoButton, b.id, b.text);
        // Holds only until GiveImages below puts in the position of the real picture, which it can
        // do only after the element is placed.
        kit->SetSmallImage(9999);
        kit->SetDefaultCommand(true);
        // Added through the kit category and not the registry, so these buttons have no records.
        home->kit->AddHidden(kit.get());
        GiveImages(kit.release(), 422, b.image, 0, 0);
    }
}

void RibbonSelectToolButton(CVqAVRibbonBar& bar, ASInt32 commandId)
{
    struct Choice {
        ASInt32 id;
        ASUns32 caption;
        std::size_t item;
    };
    // The last column is the position in the Tools drop-down. BuildToolsPanel fills positions 0 to
    // 4, so for 33098 ShowItem returns false, and the button and gLastToolCommand stay as they
    // are, unless a sixth entry has been added.
    static const Choice kChoices[] = {
        {33094, 217, 1}, {33095, 218, 2}, {33096, 219, 3}, {33097, 220, 4}, {33098, 221, 5},
    };
    const Choice* choice = nullptr;
    for (const Choice& c : kChoices)
        if (c.id == commandId)
            choice = &c;
    // A command outside the table, such as 33093 for the hand, changes no button: the split button
    // goes on showing the last selection tool.
    if (choice) {
        const ASAtom panel = Atom(kToolsPanel);
        const ASAtom element = Atom(kToolPrefix + "Tools");
        for (ASAtom category : ToolCategories()) {
            AVRibbonElement tools = bar.GetPanelElement(category, panel, element);
            if (!tools || !ShowItem(tools->kit, choice->item, Text(choice->caption)))
                continue;
            // Recorded only once a button really shows the tool, so the split button's command
            // repeats what the user sees.
            gLastToolCommand = commandId;
        }
    }
    bar.RecalcLayout();
}

void RibbonSelectZoomButton(CVqAVRibbonBar& bar, ASInt32 commandId)
{
    const ASAtom panel = Atom(kToolsPanel);
    const ASAtom element = Atom(kToolPrefix + "Zoom");
    for (ASAtom category : ToolCategories()) {
        AVRibbonElement zoom = bar.GetPanelElement(category, panel, element);
        if (!zoom)
            continue;
        // Set for any command as soon as one Zoom button exists, before an item is looked up, so
        // callers should pass only 33013 or 33014.
        gLastZoomCommand = commandId;
        // Zoom in brings back caption 239, the one the split button was made with, while zoom out
        // shows its own, 144. Positions 1 and 2 follow the heading at 0.
        if (commandId == 33013)
            ShowItem(zoom->kit, 1, Text(239));
        else if (commandId == 33014)
            ShowItem(zoom->kit, 2, Text(144));
    }
    bar.RecalcLayout();
}

void RibbonUpdateToolButtons(CVqAVApp& app)
{
    CVqAVDoc* doc = app.ActiveDocument();
    if (!doc)
        return;
    AVTool tool = doc->GetActiveTool();
    ASAtom type = ASAtomNull;
    // GetType is the tool's own callback and may raise; the guard then returns false and the
    // buttons stay unchanged. A tool without the callback keeps the null atom, which matches no
    // entry below.
    if (!tool || !VqAVGuardedCall([&] { type = tool->GetType ? tool->GetType(tool) : ASAtomNull; }))
        return;
    static const struct {
        const char* type;
        ASInt32 command;
    } kTools[] = {{"Hand", 33093},     {"Select", 33094},     {"Snapshot", 33095},
                  {"Edit", 33096},     {"Link", 33097},       {"Widget", 33098}};
    // A tool type that is not in the table leaves the buttons alone. "Hand" is found but only
    // leads to a new layout, as RibbonSelectToolButton has no choice for 33093.
    for (const auto& t : kTools) {
        if (type == Atom(t.type)) {
            RibbonSelectToolButton(app.AppFrame().Ribbon(), t.command);
            return;
        }
    }
}
