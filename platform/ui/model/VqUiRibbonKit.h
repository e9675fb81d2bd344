#pragma once
// The GUI kit's ribbon without windows: the bar with its categories (tabs),
// their panels and the panels' elements, the application button with its
// menu, the quick access toolbar and the buttons of the tab row. A program
// builds and changes this model; the window layer (platform/ui/VqUiRibbon.h)
// shows it on a wxRibbonBar and follows its changes.
//
// Ownership is the kit's: the bar owns its categories, a category its panels
// and hidden elements, a panel its elements, a button its drop-down items and
// a group its buttons. An element a program makes is the program's until a
// container adopts it; a container that refuses an element (or fails while
// taking it) leaves it the program's, never deletes it. Every element alive
// is known (KitElement::IsLive), so a handle handed back by a program is
// checked before it is read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vq::ui {

// An image: one of our icons by name, or SVG text; neither is a white square
// (the kit's blank image).
struct KitImage {
    std::string icon;
    std::string svg;
    bool IsBlank() const { return icon.empty() && svg.empty(); }
    bool operator==(const KitImage&) const = default;
};

// A strip of images of one size, addressed by index.
class KitImageList {
public:
    explicit KitImageList(int size = 16) : mSize(size) {}
    int Size() const { return mSize; }
    int Count() const { return static_cast<int>(mImages.size()); }
    // Null outside 0..count-1.
    const KitImage* At(int index) const;
    // Appends the image; its index.
    int Add(KitImage image);
    void Clear() { mImages.clear(); }
    const std::vector<KitImage>& Images() const { return mImages; }

private:
    int mSize;
    std::vector<KitImage> mImages;
};

// The kit's element classes. Buttons, galleries (palette buttons), colour,
// undo and main-panel buttons are ribbon buttons: they alone carry drop-down
// items.
enum class KitClass : std::uint8_t {
    Button,
    PaletteButton,
    ColorButton,
    UndoButton,
    MainPanelButton,
    ButtonsGroup,
    CheckBox,
    ComboBox,
    FontComboBox,
    Edit,
    Label,
    Separator,
};

class KitBar;
class KitCategory;
class KitPanel;

class KitElement {
public:
    KitElement(KitClass kitClass, int id, std::string text);
    virtual ~KitElement();
    KitElement(const KitElement&) = delete;
    KitElement& operator=(const KitElement&) = delete;

    // True while element has been made and not deleted.
    static bool IsLive(const KitElement* element);

    KitClass Class() const { return mClass; }
    // The kit's run-time test for its ribbon button class and the classes
    // derived from it.
    bool IsButton() const;
    int Id() const { return mId; }

    const std::string& Text() const { return mText; }
    void SetText(std::string text);
    const std::string& ToolTip() const { return mToolTip; }
    void SetToolTip(std::string text);
    // The longer text of extended tooltips and of menu rows.
    const std::string& Description() const { return mDescription; }
    void SetDescription(std::string text);
    const std::string& KeyTip() const { return mKeyTip; }
    const std::string& MenuKeyTip() const { return mMenuKeyTip; }
    void SetKeyTip(std::string keyTip, std::string menuKeyTip = {});
    // Indexes into the small (16) and large (32) image lists of the
    // element's category; -1: none.
    int SmallImage() const { return mSmallImage; }
    int LargeImage() const { return mLargeImage; }
    void SetSmallImage(int index);
    void SetLargeImage(int index);
    // A button's last constructor flag: its description always shows beside
    // its text in menus.
    bool AlwaysShowDescription() const { return mAlwaysShowDescription; }
    void SetAlwaysShowDescription(bool on) { mAlwaysShowDescription = on; }
    // With a drop-down, whether the button's main part runs its command
    // (a split button) or opens the drop-down too.
    bool DefaultCommand() const { return mDefaultCommand; }
    void SetDefaultCommand(bool on);
    // Boxes: width in pixels (0: the default); a combo box with an edit box
    // takes typed text.
    int Width() const { return mWidth; }
    void SetWidth(int width) { mWidth = width; }
    bool HasEditBox() const { return mHasEditBox; }
    void SetHasEditBox(bool on) { mHasEditBox = on; }
    // Colour buttons: the colour as 0x00BBGGRR.
    std::uint32_t Color() const { return mColor; }
    void SetColor(std::uint32_t color);
    // Font boxes: what the maker asked for, kept as given.
    struct FontFilter {
        int fontType = 0;
        std::uint8_t charSet = 0;
        std::uint8_t pitchAndFamily = 0;
    };
    const FontFilter& Fonts() const { return mFonts; }
    void SetFonts(const FontFilter& filter) { mFonts = filter; }
    // Combo boxes: their items, each drawn in its own face (empty: the
    // box's) after its preview image, and the chosen one (-1 none).
    struct ComboItem {
        std::string text;
        void* data = nullptr;
        std::string face;
        KitImage image;
    };
    const std::vector<ComboItem>& ComboItems() const { return mComboItems; }
    // The new item's index.
    int AddComboItem(std::string text, void* data);
    void RemoveAllComboItems();
    // False for an index outside the items.
    bool SetComboItemFace(int index, std::string face, KitImage image);
    int CurComboItem() const { return mCurComboItem; }
    // -1, or an index outside the items, chooses none.
    void SelectComboItem(int index);
    // The text the box shows: the chosen item's, or one that no item holds
    // (a size typed or read from the page), with no item chosen; empty for
    // none. Setting it chooses the first item of that text, if any.
    const std::string& ComboText() const { return mComboText; }
    void SetComboText(std::string text);
    // Colour buttons: the text of the entry that opens the desktop's colour
    // chooser (empty: none).
    const std::string& OtherColorText() const { return mOtherColorText; }
    void SetOtherColorText(std::string text);

    // Where the element stands: the panel of itself or of its top element,
    // the button or group that holds it, the category whose image lists its
    // indexes refer to, and the bar.
    KitPanel* Panel() const;
    KitElement* Parent() const { return mParent; }
    KitCategory* Category() const;
    KitBar* Bar() const;
    // Held by a panel, an element, a category or the bar.
    bool IsPlaced() const;

    // Drop-down items of a button, buttons of a group, in order.
    const std::vector<std::unique_ptr<KitElement>>& SubItems() const { return mSubItems; }
    // Appends item and adopts it. Throws (nothing changed, item still the
    // caller's) when it cannot be taken: an item that is placed already, this
    // element itself or one above it.
    virtual void AddSubItem(KitElement* item);
    // Deletes every sub item.
    void RemoveAllSubItems();
    // This element or the first sub item (pre-order) with the command id.
    KitElement* FindById(int id);
    // True when element is this one or lies below it.
    bool Holds(const KitElement* element) const;

    // A viewer menu (the program's handle) shown as the drop-down in place
    // of the sub items.
    void SetMenu(void* menu, bool defaultCommand);
    void* Menu() const { return mMenu; }
    // Whether a click shows a drop-down: sub items or a menu.
    bool HasDropDown() const { return mMenu || !mSubItems.empty(); }

    // Galleries: their own images, split into named groups of consecutive
    // images; the index of the chosen image.
    KitImageList& PaletteImages() { return mPalette; }
    const KitImageList& PaletteImages() const { return mPalette; }
    const std::vector<std::string>& GroupNames() const { return mGroupNames; }
    const std::vector<int>& GroupSizes() const { return mGroupSizes; }
    void SetGroups(std::vector<std::string> names, std::vector<int> sizes);
    void RemoveAllItems();
    int Selected() const { return mSelected; }
    void SetSelected(int index) { mSelected = index; }
    // Undo buttons: the titles of the actions their list offers, in the
    // order they were added (the list shows the newest first). Removing
    // takes the newest count off.
    const std::vector<std::string>& UndoActions() const { return mUndoActions; }
    void AddUndoAction(std::string title);
    void RemoveUndoAction(int count);
    void CleanUpUndoList();

    // Runs just before the element's drop-down shows, so its owner can
    // refill it. The kit's own does nothing.
    virtual void OnShowPopupMenu() {}

    // Tells the bar that shows the element that it changed.
    void Changed(bool structure = false);

private:
    friend class KitPanel;
    friend class KitCategory;
    friend class KitBar;
    // Checks that item may become a sub item here; throws when not.
    void CheckAdoptable(const KitElement* item) const;

    KitClass mClass;
    int mId;
    std::string mText;
    std::string mToolTip;
    std::string mDescription;
    std::string mKeyTip;
    std::string mMenuKeyTip;
    int mSmallImage = -1;
    int mLargeImage = -1;
    bool mAlwaysShowDescription = false;
    bool mDefaultCommand = true;
    int mWidth = 0;
    bool mHasEditBox = false;
    std::uint32_t mColor = 0;
    FontFilter mFonts;
    std::vector<ComboItem> mComboItems;
    int mCurComboItem = -1;
    std::string mComboText;
    std::string mOtherColorText;
    std::vector<std::unique_ptr<KitElement>> mSubItems;
    void* mMenu = nullptr;
    KitImageList mPalette{32};
    std::vector<std::string> mGroupNames;
    std::vector<int> mGroupSizes;
    int mSelected = -1;
    std::vector<std::string> mUndoActions;

    // Exactly one holder while placed.
    KitPanel* mPanel = nullptr;
    KitElement* mParent = nullptr;
    KitCategory* mHiddenIn = nullptr;
    KitBar* mBarHolder = nullptr;
};

class KitPanel {
public:
    KitPanel(KitCategory* category, std::string title, KitImage icon);
    KitPanel(const KitPanel&) = delete;
    KitPanel& operator=(const KitPanel&) = delete;
    virtual ~KitPanel() = default;

    KitCategory* Category() const { return mCategory; }
    const std::string& Title() const { return mTitle; }
    const KitImage& Icon() const { return mIcon; }

    const std::vector<std::unique_ptr<KitElement>>& Elements() const { return mElements; }
    int Count() const { return static_cast<int>(mElements.size()); }
    // Adopts element at index (negative or past the end: appended). Throws
    // with nothing changed, the element still the caller's, when it is
    // placed already.
    virtual void Insert(int index, KitElement* element);
    void Add(KitElement* element) { Insert(-1, element); }
    // The top-level position of element, -1 when it is not one of them.
    int IndexOf(const KitElement* element) const;
    // The first element with the id: the top-level ones in order, each
    // before its sub items.
    KitElement* FindById(int id) const;
    // Puts element in the place of old (a top-level element or a sub item
    // below one), deleting old; false, with nothing changed, when old is not
    // in this panel or element cannot be adopted.
    bool Replace(KitElement* old, KitElement* element);
    // True when element is one of this panel's or lies below one.
    bool Holds(const KitElement* element) const;

private:
    KitCategory* mCategory;
    std::string mTitle;
    KitImage mIcon;
    std::vector<std::unique_ptr<KitElement>> mElements;
};

class KitCategory {
public:
    KitCategory(KitBar* bar, std::string title);
    KitCategory(const KitCategory&) = delete;
    KitCategory& operator=(const KitCategory&) = delete;

    KitBar* Bar() const { return mBar; }
    const std::string& Title() const { return mTitle; }
    const std::string& KeyTip() const { return mKeyTip; }
    void SetKeyTip(std::string keyTip);
    KitImageList& SmallImages() { return mSmall; }
    KitImageList& LargeImages() { return mLarge; }
    const KitImageList& SmallImages() const { return mSmall; }
    const KitImageList& LargeImages() const { return mLarge; }

    const std::vector<std::unique_ptr<KitPanel>>& Panels() const { return mPanels; }
    int PanelCount() const { return static_cast<int>(mPanels.size()); }
    // A new panel at index (negative or past the end: appended).
    KitPanel* InsertPanel(int index, std::string title, KitImage icon);
    KitPanel* AddPanel(std::string title, KitImage icon) { return InsertPanel(-1, std::move(title), std::move(icon)); }
    int IndexOf(const KitPanel* panel) const;

    // Elements that exist for the quick access toolbar without showing in a
    // panel. Throws, element still the caller's, when it is placed already.
    void AddHidden(KitElement* element);
    const std::vector<std::unique_ptr<KitElement>>& Hidden() const { return mHidden; }

    // The first element with the id: the panels in order, then the hidden
    // elements.
    KitElement* FindById(int id) const;

private:
    KitBar* mBar;
    std::string mTitle;
    std::string mKeyTip;
    KitImageList mSmall{16};
    KitImageList mLarge{32};
    std::vector<std::unique_ptr<KitPanel>> mPanels;
    std::vector<std::unique_ptr<KitElement>> mHidden;
};

class KitBar {
public:
    // What shows the bar: told of every change, and when the bar goes.
    class View {
    public:
        virtual ~View() = default;
        // structure: categories, panels or elements came, went or were
        // replaced; otherwise only texts, images or states changed.
        virtual void ModelChanged(bool structure) = 0;
        // Only what the application menu lists changed (the recent files).
        virtual void MenuChanged() { ModelChanged(false); }
        virtual void ModelGone() = 0;
    };

    KitBar();
    virtual ~KitBar();
    KitBar(const KitBar&) = delete;
    KitBar& operator=(const KitBar&) = delete;

    // The categories, in tab order.
    KitCategory* AddCategory(std::string title);
    const std::vector<std::unique_ptr<KitCategory>>& Categories() const { return mCategories; }
    int IndexOf(const KitCategory* category) const;

    // The application button and its menu: a category of its own (not a
    // tab) whose one panel holds the menu's rows; below them the recent
    // files; at the bottom the menu's buttons.
    struct MainButton {
        KitImage image;
        std::string toolTip;
        std::string description;
        std::string keyTip;
        int width = 0;
        int height = 0;
    };
    MainButton& ApplicationButton() { return mMainButton; }
    const MainButton& ApplicationButton() const { return mMainButton; }
    // Makes the menu's category and panel (once); the panel.
    KitPanel* AddMainCategory(std::string title);
    KitCategory* MainCategory() const { return mMainCategory.get(); }
    KitPanel* MainPanel() const;
    // Adopts a button of the menu's bottom row; throws, element still the
    // caller's, when it is placed already.
    void AddToBottom(KitElement* button);
    const std::vector<std::unique_ptr<KitElement>>& BottomButtons() const { return mBottom; }
    // The recent-files list of the menu: its caption and the first of the
    // commands that open its entries (one per entry, in order).
    void EnableRecentFiles(std::string caption, int firstCommand);
    const std::string& RecentCaption() const { return mRecentCaption; }
    int RecentFirstCommand() const { return mRecentFirst; }
    void SetRecentFiles(std::vector<std::string> paths);
    const std::vector<std::string>& RecentFiles() const { return mRecentFiles; }

    // The quick access toolbar: commands of elements found by id.
    void SetQuickAccessCommands(std::vector<int> commands);
    const std::vector<int>& QuickAccessCommands() const { return mQuickAccess; }
    // Elements on the tab row, right of the tabs; images from the main
    // category's lists. Throws as AddToBottom.
    void AddToTabs(KitElement* element);
    const std::vector<std::unique_ptr<KitElement>>& TabElements() const { return mTabElements; }

    // The first element with the id: the categories in order, the menu's
    // panel and bottom row, the tab row.
    KitElement* FindById(int id) const;

    // What the user chose on the window: the tab shown (index into the
    // categories, -1 none) and whether the panels are hidden.
    int ActiveCategory() const { return mActiveCategory; }
    void SetActiveCategory(int index);
    bool Minimized() const { return mMinimized; }
    void SetMinimized(bool on);

    // Has the window show the whole model again (the kit's layout
    // recalculation).
    void RecalcLayout() { Changed(true); }
    void Changed(bool structure);
    void SetView(View* view) { mView = view; }
    View* GetView() const { return mView; }

private:
    std::vector<std::unique_ptr<KitCategory>> mCategories;
    std::unique_ptr<KitCategory> mMainCategory;
    MainButton mMainButton;
    std::vector<std::unique_ptr<KitElement>> mBottom;
    std::string mRecentCaption;
    int mRecentFirst = 0;
    std::vector<std::string> mRecentFiles;
    std::vector<int> mQuickAccess;
    std::vector<std::unique_ptr<KitElement>> mTabElements;
    int mActiveCategory = 0;
    bool mMinimized = false;
    View* mView = nullptr;
};

}  // namespace vq::ui
