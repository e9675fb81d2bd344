#pragma once
// The frame kit of the main program: documents as tabs in tab groups, docking
// panes on every side, a ribbon across the top, a status bar whose panes may
// hold windows, a colour scheme and a layout that can be saved and restored.
// Menus, accelerators and ribbon contents are the toolkit's own classes,
// reached through the accessors.

#include <functional>
#include <string>
#include <vector>

#include <wx/aui/aui.h>
#include <wx/frame.h>

#include "platform/ui/model/VqUiColorScheme.h"

class wxMenu;

namespace vq::ui {

class RibbonBar;

// Commands of the tab groups' context menu, and the bits that allow them.
enum TabGroupCommand : int {
    kCmdNewVerticalTabGroup = 32838,
    kCmdNewHorizontalTabGroup = 32839,
    kCmdMoveToPreviousTabGroup = 32840,
    kCmdMoveToNextTabGroup = 32842,
};
enum TabGroupAllow : unsigned {
    kAllowNewVerticalGroup = 1,
    kAllowNewHorizontalGroup = 2,
    kAllowMoveToPreviousGroup = 4,
    kAllowMoveToNextGroup = 8,
};

// Appends to menu the tab group commands that allowed permits, in the tab
// menu's order, with their texts.
void AppendTabGroupItems(wxMenu& menu, unsigned allowed);

// One key of a frame's key table: the toolkit's key code (an upper-case
// letter, a digit or a WXK_ code) with exactly the modifiers given
// (wxMOD_CONTROL, wxMOD_SHIFT, wxMOD_ALT), and the program's command it sends.
struct KeyBinding {
    int modifiers = 0;
    int keyCode = 0;
    int command = 0;
};
// How menus name a key: "Ctrl+Shift+S", "Ctrl+Num 3", "Alt+Left".
std::string KeyText(const KeyBinding& key);
// A menu entry's label with the key bound to its command after a tab (the
// menu's key column), unless it names the key already or has a tab.
wxString MenuLabelWithKey(const wxString& label, const std::string& keyText);
// The text of the key that the main frame window belongs to binds to
// command; empty when none does (or window is in no main frame).
std::string FrameKeyText(wxWindow* window, int command);
// The keys a focused text box keeps for its own editing: typing (keys
// without Control or Alt), the arrows, Home, End, Backspace and Delete with
// any modifiers, and Control with A, C, X, V, Z, Y and Shift+Z.
bool TextBoxKeepsKey(int keyCode, int modifiers);

// The documents' notebook: tabs in one or more groups.
class DocumentTabs : public wxAuiNotebook {
public:
    explicit DocumentTabs(wxWindow* parent);

    // The tab group commands that apply to document now (TabGroupAllow bits).
    unsigned AllowedGroupCommands(wxWindow* document);
    // Runs a TabGroupCommand on the current document; false when it does not
    // apply.
    bool RunGroupCommand(int command);
    // A right click on a tab calls handler with the tab's document, the
    // screen point and the allowed commands. Without a handler the tab
    // shows a menu of the allowed commands, which run on that document.
    using TabMenuHandler = std::function<void(wxWindow* document, const wxPoint& screen, unsigned allowed)>;
    void SetTabMenuHandler(TabMenuHandler handler) { mTabMenuHandler = std::move(handler); }
    // Moves the document into a new group below (horizontal) or beside
    // (vertical) the others; false when it is not a page or alone.
    bool NewTabGroup(wxWindow* document, bool horizontal);
    // Moves the document to the group after (or before) its own, in the order
    // the groups lie on screen (top to bottom, left to right); false when
    // there is none.
    bool MoveToNextGroup(wxWindow* document);
    bool MoveToPreviousGroup(wxWindow* document);
    int GroupCount();

    // How the documents are split into groups, with the groups' places, as
    // text; keyOf names a document (its path) so a later run finds it again.
    std::string SaveGroups(const std::function<std::string(wxWindow*)>& keyOf);
    // Puts the open documents back into the saved groups and places.
    // Documents the text does not name stay in the first group; names of
    // documents that are not open are passed over. False when the text is
    // refused (nothing is moved then).
    bool LoadGroups(const std::string& text, const std::function<wxWindow*(const std::string&)>& windowOf);
    // Index of the group that holds document, -1 when none.
    int GroupOf(wxWindow* document);

private:
    std::vector<wxAuiTabCtrl*> Groups();
    bool MoveToGroup(wxWindow* document, int offset);
    void MoveToTabCtrl(wxWindow* document, wxAuiTabCtrl* source, wxAuiTabCtrl* target);
    wxAuiPaneInfo* PaneOf(wxAuiTabCtrl* ctrl);
    void OnTabRightUp(wxAuiNotebookEvent& event);

    TabMenuHandler mTabMenuHandler;
};

enum class DockSide { Left, Right, Top, Bottom };

// The frame's docking manager. While its frame holds layouts, an update
// only notes that one is owed.
class FrameDocking : public wxAuiManager {
public:
    void Update();
    // A pane dragged out floats in a window whose keys are the frame's.
    wxAuiFloatingFrame* CreateFloatingFrame(wxWindow* parent, const wxAuiPaneInfo& pane) override;

private:
    friend class MainFrame;
    bool mHeld = false;
    bool mOwed = false;
};

class MainFrame : public wxFrame {
public:
    MainFrame(const std::string& title, const wxSize& size);
    ~MainFrame() override;

    DocumentTabs* Documents() const { return mDocuments; }
    RibbonBar* Ribbon() const { return mRibbon; }
    FrameDocking& Docking() { return mDocking; }

    // The frame is laid out once when it first shows, not at every pane,
    // bar and colour set while it is built hidden (each a layout of every
    // window in it at a size it will not have).
    void HoldLayoutUntilShown() { mDocking.mHeld = true; }
    bool Show(bool show = true) override;
    bool Layout() override;
    void SendSizeEvent(int flags = 0) override;

    // Lays the ribbon out after its pages and panels were added (building
    // those its model still owes it) and gives it the height they need (the
    // ribbon asks for that itself whenever its model changed or its panels
    // were hidden or shown).
    void RealizeRibbon();
    // Shows the frame and returns once the toolkit has put it on the screen.
    // The first showing of a window waits for the window manager to tell the
    // border it draws, which a busy machine answers late; a dialog shown in
    // the meantime would reach the screen first and end up below the frame.
    void ShowOnScreen();
    void AddDocument(wxWindow* document, const std::string& title);
    // A pane docked on side under name (the key of the saved layout).
    void AddPane(wxWindow* pane, const std::string& name, const std::string& caption, DockSide side);

    // Status bar panes: widths in pixels, -1 for the one that stretches; a
    // window set on a pane is kept over it as the bar resizes.
    void SetStatusPanes(const std::vector<int>& widths);
    void SetStatusPaneWindow(int pane, wxWindow* window);
    // New widths for the panes SetStatusPanes made, keeping their windows;
    // the window of a pane of width 0 is hidden. False when the number of
    // widths differs.
    bool ResizeStatusPanes(const std::vector<int>& widths);

    // Files dropped on the frame reach handler as UTF-8 paths.
    using FileDropHandler = std::function<void(const std::vector<std::string>& paths)>;
    void SetFileDropHandler(FileDropHandler handler) { mFileDropHandler = std::move(handler); }

    void SetColorScheme(ColorScheme scheme);
    ColorScheme GetColorScheme() const { return mScheme; }

    // The docking layout as text, and back; false when the text is refused.
    std::string SaveLayout();
    bool LoadLayout(const std::string& layout);

    // Sees every key-down before the focused window, after the ribbon's key
    // tips and application menu, with the modifiers held (wxMOD_ bits);
    // answering true consumes it (the escape flag of long operations is set
    // this way).
    void SetKeyFilter(std::function<bool(int keyCode, int modifiers)> filter) { mKeyFilter = std::move(filter); }

    // The frame's key table. A key pressed anywhere in the frame (the pages,
    // the panes, the ribbon, a panel of the ribbon opened over it) after the
    // key filter sends the command of its first binding whose command is
    // enabled, and goes no further; a key bound only to disabled commands
    // does nothing. A text box that has the focus keeps the keys it edits
    // with (TextBoxKeepsKey).
    void SetKeys(std::vector<KeyBinding> keys) { mKeys = std::move(keys); }
    const std::vector<KeyBinding>& Keys() const { return mKeys; }
    // The text of the first key bound to command; empty when none is.
    std::string KeyTextOf(int command) const;
    // The key table's part of a key pressed in the frame: true when it sent
    // a command or was bound (the key is used up then).
    bool RouteKey(const wxKeyEvent& event);
    // The keys of window, a top-level window of the frame's own (a floating
    // pane, a ribbon panel opened over the bar), go the way of the frame's:
    // the ribbon's keys, the key filter, the key table.
    void TakeKeysOf(wxWindow* window);

private:
    // A key pressed in the frame or a window it took the keys of: true when
    // it was used.
    bool HandleKey(wxKeyEvent& event);
    void PlaceStatusWindows();
    void FitRibbon();
    void FitWorkArea();
    // Lays the panes out again when they no longer fill the client area.
    void FollowClientArea();

    FrameDocking mDocking;
    DocumentTabs* mDocuments = nullptr;
    RibbonBar* mRibbon = nullptr;
    std::vector<wxWindow*> mStatusWindows;
    bool mFollowPending = false;
    bool mOnScreen = false;
    ColorScheme mScheme = ColorScheme::Blue;
    std::function<bool(int, int)> mKeyFilter;
    std::vector<KeyBinding> mKeys;
    FileDropHandler mFileDropHandler;
};

}  // namespace vq::ui
