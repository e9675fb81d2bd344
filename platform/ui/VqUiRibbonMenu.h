#pragma once
// The parts of the ribbon that wxRibbonBar lacks, drawn by ourselves: the
// small buttons of the tab row (the quick access toolbar and the tab row's
// own buttons), the application menu that opens under the application button,
// and the drop-down of a gallery with its named groups. Each sends the
// command of what is chosen from the ribbon bar, as a menu command with the
// program's id, and asks the enabled state of its commands with update-UI
// events of the same ids.

#include <memory>
#include <string>
#include <vector>

#include <wx/popupwin.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "platform/ui/VqUiRibbon.h"

namespace vq::ui {

// Enabled, as the frame answers an update-UI event of command sent from
// window (a command nobody answers for is enabled).
bool CommandEnabled(wxWindow* window, int command);

class RibbonToolStrip : public wxWindow {
public:
    // A tool's tip shows its name and, in the extended style, what it does.
    struct Tool {
        int command = 0;
        wxBitmap image;
        std::string name;
        std::string description;
        bool enabled = true;
        // An undo button: an arrow beside it opens the list of its actions.
        bool undoList = false;
    };

    explicit RibbonToolStrip(RibbonBar* bar);
    void SetTools(std::vector<Tool> tools);
    const std::vector<Tool>& Tools() const { return mTools; }
    // Runs tool index as a click does, when it is enabled.
    void Click(std::size_t index);
    // Asks for the tools' states again; true when one changed.
    bool UpdateStates();
    // Opens the list of tool index's undo button under it, as a click on its
    // arrow does; null when it has none or nothing to list.
    class RibbonUndoList* ShowUndoList(std::size_t index);
    // The list it opened, while it is open; null otherwise.
    RibbonUndoList* OpenList() const { return mList; }

    static constexpr int kCell = 22;
    static constexpr int kArrow = 11;

private:
    friend class RibbonUndoList;
    int ToolAt(const wxPoint& point) const;
    int CellLeft(std::size_t index) const;
    int CellWidth(std::size_t index) const;
    void OnPaint(wxPaintEvent& event);

    RibbonBar* mBar;
    std::vector<Tool> mTools;
    int mHot = -1;
    // The list this strip opened, and the tool whose arrow a press that
    // closed it landed on (that release does not open it again).
    RibbonUndoList* mList = nullptr;
    int mClosedByPress = -1;
};

// The list of an undo button's actions under it, newest first: pointing at
// an entry marks it and every newer one, and a click sends the button's
// command once for each of them (each undoes or redoes one action). The
// arrow keys mark entries too and Enter chooses them. The list holds
// neither the pointer nor the keys: Escape closes it, as does any other key
// (which then does what it does), the frame losing the keys or closing, and
// a click elsewhere, which then acts where it lands.
class RibbonUndoList : public wxPopupWindow {
public:
    // owner is the strip whose tool index opened the list (may be null).
    RibbonUndoList(RibbonBar* bar, int command, std::vector<std::string> titles, RibbonToolStrip* owner = nullptr,
                   int index = -1);
    ~RibbonUndoList() override;
    void Open(const wxPoint& screen);
    const std::vector<std::string>& Titles() const { return mTitles; }
    int Command() const { return mCommand; }
    // Marks entries 0 to index (-1: none).
    void SetHot(int index);
    int Hot() const { return mHot; }
    // Closes the list and sends the command index + 1 times.
    void Choose(int index);
    // Hides the list now; the window goes at idle time.
    void CloseList();
    bool IsOpen() const { return mOpen; }

    static constexpr int kRowHeight = 22;
    static constexpr int kWidth = 220;

private:
    class Closer;
    int RowAt(const wxPoint& point) const;
    void OnPaint(wxPaintEvent& event);

    RibbonBar* mBar;
    int mCommand;
    std::vector<std::string> mTitles;  // newest first
    wxWeakRef<RibbonToolStrip> mOwner;
    int mIndex;
    int mHot = -1;
    bool mOpen = false;
    std::unique_ptr<Closer> mCloser;
};

class RibbonAppMenu : public wxPopupTransientWindow {
public:
    struct Row {
        enum class Kind { Element, Separator, Caption, Item, Recent, Bottom };
        Kind kind = Kind::Element;
        KitElement* element = nullptr;
        int command = 0;
        std::string text;
        std::string description;
        std::string keyTip;
        // The key the frame binds to the row's command, shown at its right.
        std::string key;
        // The lines a caption shows, broken to the menu's width.
        std::vector<std::string> lines;
        wxRect rect;
        bool enabled = true;
    };

    RibbonAppMenu(RibbonBar* bar, KitBar& model, bool keyTips);
    // Opens under the application button.
    void Open(const wxPoint& screen);

    const std::vector<Row>& Rows() const { return mRows; }
    // The row of the menu whose items show on the right; null shows the
    // recent files.
    KitElement* Expanded() const { return mExpanded; }
    void Expand(KitElement* element);
    // What a click on the row does: a row whose main part is no command
    // shows its items; any other enabled row sends its command and closes
    // the menu.
    void Choose(const Row& row);
    // Key tips, arrows, Enter and Escape; true when the key was used.
    bool HandleKey(int keyCode);
    bool KeyTipsShown() const { return mKeyTips; }

private:
    void BuildRows();
    void Run(int command);
    int RowAt(const wxPoint& point) const;
    void OnPaint(wxPaintEvent& event);
    void OnDismiss() override;

    RibbonBar* mBar;
    KitBar& mModel;
    bool mKeyTips;
    KitElement* mExpanded = nullptr;
    std::vector<Row> mRows;
    int mHot = -1;
    wxSize mSize;
};

// The drop-down of a gallery: its images in rows under the captions of
// their groups; a click sends the gallery's command with the image's index.
// The gallery's sub-items follow as menu rows, each enabled as its own
// command says; a click on one sends that command.
class RibbonGalleryPopup : public wxPopupTransientWindow {
public:
    RibbonGalleryPopup(RibbonBar* bar, KitElement& gallery);
    struct Cell {
        int index;
        wxRect rect;
    };
    struct Item {
        KitElement* element = nullptr;  // null: a separator
        int command = 0;
        std::string text;
        wxRect rect;
        bool enabled = true;
    };
    const std::vector<Cell>& Cells() const { return mCells; }
    const std::vector<std::pair<std::string, wxRect>>& Captions() const { return mCaptions; }
    const std::vector<Item>& Items() const { return mItems; }
    void Choose(int index);
    // Sends the command of sub-item row index when it is enabled.
    void ChooseItem(std::size_t index);

private:
    void OnPaint(wxPaintEvent& event);
    void OnDismiss() override;

    RibbonBar* mBar;
    KitElement& mGallery;
    std::vector<Cell> mCells;
    std::vector<std::pair<std::string, wxRect>> mCaptions;
    std::vector<wxBitmap> mImages;
    std::vector<Item> mItems;
    int mHot = -1;
    int mHotItem = -1;
};

}  // namespace vq::ui
