#pragma once
// Ribbon elements filled from constant tables. Each element carries the
// program's command id (through the id map of VqUiIds.h) and reports as a
// menu command with that id, so the frame routes the ribbon, the menus and
// the status bar alike:
//   buttons and toggle buttons: a click (integer 1 when a toggle is now down);
//   split buttons: a click on the main part;
//   check boxes: integer 1 when checked;
//   combo and edit boxes: Enter or a choice, with the text as string;
//   galleries: a chosen item, with its index as integer.
// The drop-down part of drop-down and split buttons sends the toolkit's
// wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, whose PopupMenu shows the owner's
// menu under the button. Enabling and checking go through the toolkit's
// update-UI events, with the same ids.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/ribbon/bar.h>
#include <wx/weakref.h>

#include "platform/ui/VqUiKeptAttributes.h"
#include "platform/ui/model/VqUiRibbonKit.h"

class wxComboCtrl;
class wxMenu;
class wxRibbonButtonBar;
class wxRibbonGallery;
class wxRibbonPanel;
class wxWindow;

namespace vq::ui {

enum class RibbonKind : std::uint8_t {
    Button,
    ToggleButton,
    DropDownButton,  // the whole button opens the menu
    SplitButton,     // a command and, beside it, the menu
    CheckBox,
    ComboBox,        // editable
    DropDownList,    // choice only
    EditBox,
    Label,
    Gallery,         // images the owner appends (wxRibbonGallery::Append)
};

struct RibbonElement {
    int command;
    RibbonKind kind;
    const char* text;  // UTF-8; null is empty
    const char* icon;  // one of our icons (VqUiIcons.h); null: none
    // What the element does: the tooltip of boxes and galleries; a button's
    // tooltip is its text, with this below it when tooltips are extended.
    const char* help;  // null: none
    int width;         // boxes and galleries, in pixels; 0: the default
};

// Adds the elements to panel in order: consecutive buttons share a button
// bar (large images of 32 pixels), consecutive boxes, check boxes and labels
// stand in columns of up to three, a gallery stands on its own.
void AddRibbonElements(wxRibbonPanel* panel, const RibbonElement* elements, std::size_t count);

// The button bar under root that holds the button of command; null when none.
// Pages of a bar under root that were not shown yet are made first.
wxRibbonButtonBar* FindRibbonButtonBar(wxWindow* root, int command);
// A box, check box, label or gallery of command under root; null when none.
// Pages of a bar under root that were not shown yet are made first.
wxWindow* FindRibbonControl(wxWindow* root, int command);

// The font a combo box item's face description names ("family", then
// ":bold" and ":italic" as they apply), made from base; false, with font
// unchanged, when the desktop has no such family.
bool FontOfFace(const std::string& description, const wxFont& base, wxFont* font);

class RibbonAppMenu;
class RibbonToolStrip;

// A ribbon bar that shows the kit's ribbon model (VqUiRibbonKit.h) and
// follows its changes: a tab per category, its panels with their elements
// (buttons, split and drop-down buttons, galleries with groups, colour
// buttons, font boxes, button groups, boxes, check boxes, labels), and on the
// tab row the application button with its menu, the quick access toolbar and
// the tab row's own buttons. Elements report as the table-made ones do (a
// menu command with the program's id); drop-down items, the application
// menu's rows and the toolbars' buttons too. Their enabled and checked
// states are asked with update-UI events of the same ids, which reach the
// frame. Alt or F10 shows key tips over the application button and the
// tabs; the tab shown and whether the panels are hidden are written back
// to the model. A category's panels are made when its page first shows (or
// its windows are asked for): most start-ups show one tab only.
class RibbonBar : public KeptAttributes<wxRibbonBar>, private KitBar::View {
public:
    RibbonBar(wxWindow* parent, long style);
    ~RibbonBar() override;

    // The model shown; null shows nothing.
    void SetModel(KitBar* model);
    KitBar* Model() const { return mModel; }
    // Shows the model's changes now; otherwise they show at idle time.
    void SyncNow();
    // Whether changes of the model wait for idle time.
    bool SyncPending() const { return mSyncPending; }
    // Runs whenever the bar's height may have changed.
    void SetResizeHandler(std::function<void()> handler) { mResized = std::move(handler); }
    // Builds the toolkit menu of a viewer menu handle (KitElement::Menu).
    using MenuFactory = std::function<std::unique_ptr<wxMenu>(void* menu)>;
    void SetMenuFactory(MenuFactory factory) { mMenuFactory = std::move(factory); }

    // The drop-down of a button: its viewer menu, else its sub items as
    // entries (a label a greyed caption, a button with items a submenu).
    std::unique_ptr<wxMenu> BuildDropDown(KitElement& element);
    // Opens the drop-down of element as a click on its arrow does.
    void DropDown(KitElement& element);

    // The application menu, opened under the application button (with its
    // key tips when keyTips is set); null while it is closed.
    void ShowApplicationMenu(bool keyTips);
    RibbonAppMenu* ApplicationMenu() const { return mAppMenu; }
    void CloseApplicationMenu();

    void ShowKeyTips();
    void HideKeyTips();
    bool KeyTipsShown() const { return !mKeyTips.empty(); }
    // A key the frame saw before the focused window: true when the ribbon
    // took it (key tips, the open application menu).
    bool HandleKey(int keyCode, int modifiers);

    wxWindow* ApplicationButton() const { return mAppButton; }
    RibbonToolStrip* QuickAccessBar() const { return mQuickAccess; }
    RibbonToolStrip* TabRowTools() const { return mTabTools; }
    // The toolkit window that shows element, its page made if it was not
    // yet; null while it shows nowhere.
    wxWindow* WindowOf(const KitElement* element);
    // Makes the panels of page (one of this bar's) if they wait for its
    // first showing, laid out at the bar's size; false when they were made,
    // or when the model changed since the bar was built (the rebuild at idle
    // time makes the page that shows).
    bool MakePage(wxRibbonPage* page);
    // The rectangle of the tab of category index on the bar.
    wxRect TabRect(int index) const;
    // The picture of an image at size pixels (white for a blank image).
    wxBitmap Image(const KitImage& image, int size);
    // The picture of element's image in its category's lists.
    wxBitmap ElementImage(const KitElement& element, bool large);
    // Takes the tooltips off the bar's windows, the one on the screen with
    // them, as a command runs or a menu opens: it would stay over the
    // dialog or menu. They come back once the frame has the keys again with
    // nothing open over it.
    void HideTooltips();
    void RestoreTooltips();
    // Lays every page out again, its panels measured unfolded.
    bool Realize() override;
    // Takes the art's colours again after the colour scheme changed: a
    // disabled element's label greys with its image.
    void SchemeChanged();

protected:
    // As tall as the tallest page it has shown, whichever shows now: fitted
    // to a page of shorter panels, the bar folded the taller panels of the
    // tab shown next (a hidden page cannot be measured).
    wxSize DoGetBestSize() const override;

private:
    // Marks a handler that runs a command or a drop-down: a change of the
    // model meanwhile shows once it is done, not under it.
    class BusyScope {
    public:
        explicit BusyScope(RibbonBar& bar);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        RibbonBar& mBar;
    };

    // Closes the folded panels opened over the bar, so the pages lay out
    // with their windows.
    void CloseOpenedPanels();
    // The window a folded panel opened in: Escape closes it, the frame's
    // keys work in it.
    void WatchOpenedPanel(wxRibbonPanel* panel);
    void ModelChanged(bool structure) override;
    void MenuChanged() override;
    void ModelGone() override;
    void ScheduleSync();
    // The box of the bar whose list is open, if any.
    wxComboCtrl* OpenList() const;
    // Whether a box of the bar holds keys typed into it, not yet sent.
    bool TypingBox() const;
    // Makes the pages again; an open application menu stays unless the
    // model's structure changed (its rows point at elements).
    void Rebuild(bool structure);
    // Empties the toolkit's lists of button pictures once the pages that
    // held places in them are dropped.
    void ForgetButtonImages();
    void UpdateContents();
    void PlaceTabRow();
    void BuildPanel(wxWindow* page, KitPanel& panel);
    wxWindow* NewComboControl(wxWindow* parent, KitElement& element, int id, const std::string& tip);
    void OnPageChanged();
    // Writes the display mode to the model when the user changed it.
    void TakeDisplayMode();
    KitElement* ElementAt(const wxWindow* window, int wxId) const;
    void ShowColourMenu(KitElement& element, wxWindow* from, const wxPoint& at);
    void ShowGallery(KitElement& element, const wxPoint& screen);

    KitBar* mModel = nullptr;
    bool mSyncPending = false;
    bool mStructureChanged = true;
    std::function<void()> mResized;
    // The height of the tallest page measured so far.
    mutable int mTallestPage = 0;
    MenuFactory mMenuFactory;
    wxWindow* mAppButton = nullptr;
    RibbonToolStrip* mQuickAccess = nullptr;
    RibbonToolStrip* mTabTools = nullptr;
    RibbonAppMenu* mAppMenu = nullptr;
    std::vector<wxWindow*> mKeyTips;
    // Where each shown element is: its button bar or tool bar with the
    // toolkit id, or its control.
    struct Shown {
        wxWindow* window = nullptr;
        int wxId = 0;
    };
    std::map<const KitElement*, Shown> mShown;
    // Pages whose panels wait for the page's first showing, with the index
    // of their category in the model.
    std::map<wxRibbonPage*, std::size_t> mUnmade;
    std::map<std::pair<const wxWindow*, int>, KitElement*> mElementAt;
    // Commands and drop-downs being handled: the pages are not rebuilt under
    // them.
    int mBusy = 0;
    int mDisplayMode = -1;
    std::map<std::pair<std::string, int>, wxBitmap> mImages;
    // Set while the pages are being made, so their events are not taken for
    // the user's.
    bool mBuilding = false;
    // Set while the window writes the user's choices to the model.
    bool mWriting = false;
    // The tooltips taken off while a command runs or a menu is open.
    std::vector<std::pair<wxWeakRef<wxWindow>, wxString>> mHiddenTips;
};

}  // namespace vq::ui
