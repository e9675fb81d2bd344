#pragma once
// The main frame's ribbon bar and its registry, without windows. The bar is
// the GUI kit's ribbon (vq::ui::KitBar); beside the kit's tree the registry
// names every category, panel and element by an atom
// ("AVRibbon:Categories:Home", "AVRibbon:Panel:Tools",
// "AVRibbon:Panel:Tools:Hand") and attaches to every element the procedures
// that carry out, enable and check its command. The standard ribbon and the
// plug-ins build the ribbon through it; the main frame hands it the ribbon
// commands 21000 to 22000.
//
// The registry has two roots: the categories with their panels and the
// panels' elements, and the application menu's elements. Records point at
// kit objects and never own them; the bar owns every record. Atoms are
// unique within one container only: a category within the bar, a panel
// within its category, an element within its panel's top-level list, an
// application-menu element within the whole menu tree.
//
// Every record handed out is known, so a stale or foreign one is treated as
// null: the sub-element records of a button are dropped with its drop-down
// items, and of an element with the kit element replaced under them.

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/hft/VqAVTypes.h"
#include "host/app/CVqAVCommandTable.h"
#include "platform/ui/model/VqUiRibbonKit.h"

class CVqAVApp;

struct AVRibbonElementRec {
    ASUns32 commandId = 0;  // the kit element's id when the record was made; never updated
    ASAtom name = ASAtomNull;
    vq::ui::KitElement* kit = nullptr;
    AVRibbonProc execute = nullptr;
    void* executeData = nullptr;
    AVRibbonProc dropDown = nullptr;  // just before a gallery's drop-down opens
    void* dropDownData = nullptr;
    AVRibbonProc computeEnabled = nullptr;
    void* enabledData = nullptr;
    AVRibbonProc computeMarked = nullptr;
    void* markedData = nullptr;
    AVRibbonProc extra = nullptr;  // kept only; nothing calls it
    void* extraData = nullptr;
    // Records of the sub items below this element, in the order added.
    std::vector<std::unique_ptr<AVRibbonElementRec>> subElements;
};

struct AVRibbonPanelRec {
    ASAtom name = ASAtomNull;
    vq::ui::KitPanel* kit = nullptr;
    std::vector<std::unique_ptr<AVRibbonElementRec>> elements;  // the panel's top-level elements
};

struct AVRibbonCategoryRec {
    ASAtom name = ASAtomNull;
    vq::ui::KitCategory* kit = nullptr;
    std::vector<std::unique_ptr<AVRibbonPanelRec>> panels;
};

// The program's own button: made by the element services and the standard
// ribbon.
class CVqAVRibbonButton : public vq::ui::KitElement {
public:
    CVqAVRibbonButton(int id, const std::string& text, int smallImage, int largeImage, bool flag);
};

// The program's gallery: just before its drop-down opens, the drop-down
// procedure of its record runs, so its owner can refill it.
class CVqAVRibbonPaletteButton : public vq::ui::KitElement {
public:
    CVqAVRibbonPaletteButton(int id, const std::string& text);
    void OnShowPopupMenu() override;
    // The gallery's own images as a record the services hand out; valid
    // until the images change.
    AVRibbonImages ImagesRecord();

private:
    std::vector<AVIconRec> mIcons;
    AVRibbonImagesRec mRecord{};
};

class CVqAVRibbonBar : public vq::ui::KitBar {
public:
    // The images of the category lists: the small list holds 16-pixel
    // images, the large 32-pixel ones.
    enum class ImageSize { Small, Large };

    explicit CVqAVRibbonBar(CVqAVApp& app);
    ~CVqAVRibbonBar() override;

    AVRibbonBar Handle() { return reinterpret_cast<AVRibbonBar>(this); }
    bool IsCategory(AVRibbonCategory category) const { return category && mCategorySet.count(category); }
    bool IsPanel(AVRibbonPanel panel) const { return panel && mPanelSet.count(panel); }
    bool IsElement(AVRibbonElement element) const { return element && mElementSet.count(element); }

    // Categories and panels.
    AVRibbonCategory FindCategory(ASAtom category) const;
    // The record with the atom when there is one; null when another
    // category has the title; else a new category at the end of the tabs.
    AVRibbonCategory AddCategory(ASAtom category, const char* title);
    AVRibbonPanel GetPanel(ASAtom category, ASAtom panel) const;
    // Index -1 or negative appends; an index past the panel count puts the
    // panel before the last one (appends when there is none).
    AVRibbonPanel AddPanel(ASInt32 index, ASAtom category, ASAtom panel, const char* title, AVIcon icon);
    static ASInt32 PanelGetIndex(AVRibbonPanel panel);

    // Panel elements.
    AVRibbonElement GetPanelElement(ASAtom category, ASAtom panel, ASAtom element) const;
    // Index -1, a negative index or one past the element count appends. Null
    // (and kit stays the caller's) when the atom is taken in the panel, the
    // panel is unknown or the kit element cannot be placed.
    AVRibbonElement AddPanelElement(ASInt32 index, ASAtom category, ASAtom panel, ASAtom element,
                                    vq::ui::KitElement* kit);
    // Puts kit in the place of the panel's element with the atom (or adds
    // it as AddPanelElement); the record keeps its command id.
    AVRibbonElement SetPanelElement(ASAtom category, ASAtom panel, ASAtom element, vq::ui::KitElement* kit);

    // The application menu.
    AVRibbonElement FindAppMenuElementByName(ASAtom element) const;
    AVRibbonElement FindAppMenuElementByID(ASUns32 commandId) const;
    AVRibbonElement AddAppMenuElement(ASAtom element, vq::ui::KitElement* kit, ASInt32 index);

    // Searches the category tree: categories, panels and top-level
    // elements in order, each element before its sub-elements.
    AVRibbonElement FindPanelElementByID(ASUns32 commandId) const;
    AVRibbonElement FindElementByKitElement(const vq::ui::KitElement* kit) const;
    // Among the record's sub-elements, depth first.
    AVRibbonElement FindSubItemByName(ASAtom element, AVRibbonElement record) const;

    // Sub items: only below a kit button; null after any failure, with the
    // records as they were and kit still the caller's.
    AVRibbonElement AddSubItem(AVRibbonElement record, ASAtom element, vq::ui::KitElement* kit);
    AVRibbonElement ReplaceElement(AVRibbonElement record, ASAtom element, vq::ui::KitElement* kit);
    // Empties the button's drop-down when it has sub-element records; the
    // records go with the kit's items.
    void RemoveAllSubItems(AVRibbonElement record);
    // Position of the record's kit element in its panel; -1 when none.
    ASInt32 ElementGetIndex(AVRibbonElement record) const;
    // A key of the frame's table for the record's command.
    bool AddAccelerator(AVRibbonElement record, char key, ASUns16 modifiers);

    // Button groups: the group must be placed first.
    AVRibbonElement ButtonsGroupGetButton(const vq::ui::KitElement* group, ASAtom element) const;
    AVRibbonElement ButtonsGroupAddButton(vq::ui::KitElement* group, ASAtom element, vq::ui::KitElement* kit);

    // The elements the services make. Id -1 takes the next id of the
    // ribbon's range; null when the range is used up.
    vq::ui::KitElement* NewButton(const char* text, bool flag, ASInt32 id);
    vq::ui::KitElement* NewButtonsGroup();
    vq::ui::KitElement* NewComboBox(bool hasEditBox, ASInt32 width, ASInt32 id);
    vq::ui::KitElement* NewFontComboBox(ASInt32 fontType, ASUns8 charSet, ASUns8 pitchAndFamily, ASInt32 width);
    vq::ui::KitElement* NewCheckBox(const char* text, ASInt32 id);
    // A label: text only, no command (a heading in a drop-down, say).
    vq::ui::KitElement* NewLabel(const char* text);
    vq::ui::KitElement* NewPaletteButton(const char* text, ASInt32 id);
    vq::ui::KitElement* NewColorButton(const char* text, ASUns32 color, ASInt32 id);
    // Deletes an element that was never placed; a placed one is the kit's
    // and stays.
    static void DestroyElement(vq::ui::KitElement* kit);

    // Images: image index of images (a blank white one when index lies
    // outside the list, if blank is set) goes into the category list of the
    // element's size, and the element takes its position. False when the
    // element is not placed yet or the image cannot be taken.
    static bool AddImage(vq::ui::KitElement* kit, AVRibbonImages images, ASInt32 index, ImageSize size, bool blank);
    // A gallery's items: the images copied in, then the groups.
    static bool SetPaletteItems(vq::ui::KitElement* gallery, AVRibbonImages images, const char* const* names,
                                const ASInt32* sizes, ASInt32 count);

    // The record that carries a command: the category tree first, then the
    // application menu.
    AVRibbonElement FindCommandElement(ASUns32 commandId) const;
    // The frame's handlers of the commands 21000 to 22000.
    CVqAVCommandTable::PlugInCommands Commands();

    // The state the user left the ribbon in (the tab shown, hidden panels),
    // kept in the settings store.
    void LoadState();
    void SaveState() const;
    static constexpr const char* kStateKey = "Software\\Velto5\\Velto PDF Professional\\Settings\\RibbonBar";

    // The standard ribbon.
    bool BuildStandardPanels();
    void BuildApplicationMenu();
    void BuildToolsPanel(ASAtom category);
    void BuildSearchPanel();
    void BuildPageLayoutPanel();
    void BuildRotatePanel();
    void BuildFitPanel();
    void BuildUndoButtons();

private:
    std::unique_ptr<AVRibbonElementRec> NewRecord(ASAtom name, vq::ui::KitElement* kit);
    void Forget(AVRibbonElementRec& record);
    void DropSubElements(AVRibbonElementRec& record);
    ASInt32 TakeId(ASInt32 id);

    CVqAVApp& mApp;
    std::vector<std::unique_ptr<AVRibbonCategoryRec>> mCategories;
    std::vector<std::unique_ptr<AVRibbonElementRec>> mAppMenu;
    vq::ui::KitPanel* mAppMenuPanel = nullptr;
    std::unordered_set<AVRibbonCategory> mCategorySet;
    std::unordered_set<AVRibbonPanel> mPanelSet;
    std::unordered_set<AVRibbonElement> mElementSet;
};

// The handlers the main frame calls for the commands 21000 to 22000: the
// record with the id (the category tree first, then the application menu)
// runs its procedures. A procedure that raises ends only its own call.
void RibbonExecuteCommand(CVqAVRibbonBar& bar, ASUns32 commandId);
void RibbonUpdateCommandUI(const CVqAVRibbonBar& bar, AVCommandUI& ui);

// The standard ribbon's category atoms, made once at start-up.
extern ASAtom gRibbonHomeAtom;
extern ASAtom gRibbonInsertAtom;
extern ASAtom gRibbonReviewAtom;
extern ASAtom gRibbonSecureAtom;
extern ASAtom gRibbonFormsAtom;
extern ASAtom gRibbonViewAtom;
void RibbonInitCategoryAtoms();

// The selection tool and the zoom tool that the Tools and Zoom split
// buttons show; their own commands 33092 and 33015 repeat these.
extern ASInt32 gLastToolCommand;
extern ASInt32 gLastZoomCommand;
// Shows a selection tool (33094 to 33098) or a zoom tool (33013, 33014) on
// the split buttons of every standard category.
void RibbonSelectToolButton(CVqAVRibbonBar& bar, ASInt32 commandId);
void RibbonSelectZoomButton(CVqAVRibbonBar& bar, ASInt32 commandId);
// The Tools split buttons follow the active document's tool.
void RibbonUpdateToolButtons(CVqAVApp& app);
