#include "platform/ui/VqUiMainFrame.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <wx/apptrait.h>
#include <wx/aui/floatpane.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/spinctrl.h>
#include <wx/statusbr.h>
#include <wx/textentry.h>
#include <wx/weakref.h>

#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiRibbonMenu.h"

namespace vq::ui {
namespace {

wxColour Colour(std::uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

}  // namespace

void AppendTabGroupItems(wxMenu& menu, unsigned allowed)
{
    struct Item {
        int command;
        unsigned bit;
        const char* text;
    };
    static const Item kItems[] = {
        {kCmdNewHorizontalTabGroup, kAllowNewHorizontalGroup, "New &Horizontal Tab Group"},
        {kCmdNewVerticalTabGroup, kAllowNewVerticalGroup, "New &Vertical Tab Group"},
        {kCmdMoveToNextTabGroup, kAllowMoveToNextGroup, "Move to Ne&xt Tab Group"},
        {kCmdMoveToPreviousTabGroup, kAllowMoveToPreviousGroup, "Move to P&revious Tab Group"},
    };
    for (const Item& item : kItems) {
        if (allowed & item.bit)
            menu.Append(WxId(item.command), item.text);
    }
}

std::string KeyText(const KeyBinding& key)
{
    std::string text;
    if (key.modifiers & wxMOD_CONTROL)
        text += "Ctrl+";
    if (key.modifiers & wxMOD_ALT)
        text += "Alt+";
    if (key.modifiers & wxMOD_SHIFT)
        text += "Shift+";
    const int code = key.keyCode;
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9)
        return text + "Num " + std::to_string(code - WXK_NUMPAD0);
    if (code >= WXK_F1 && code <= WXK_F24)
        return text + "F" + std::to_string(code - WXK_F1 + 1);
    switch (code) {
    case WXK_LEFT: return text + "Left";
    case WXK_RIGHT: return text + "Right";
    case WXK_UP: return text + "Up";
    case WXK_DOWN: return text + "Down";
    case WXK_HOME: return text + "Home";
    case WXK_END: return text + "End";
    case WXK_PAGEUP: return text + "Page Up";
    case WXK_PAGEDOWN: return text + "Page Down";
    case WXK_NUMPAD_ADD: return text + "Num +";
    case WXK_NUMPAD_SUBTRACT: return text + "Num -";
    default: break;
    }
    if (code > 32 && code < 127)
        return text + static_cast<char>(code);
    return text + "?";
}

wxString MenuLabelWithKey(const wxString& label, const std::string& keyText)
{
    if (keyText.empty() || label.Find('\t') != wxNOT_FOUND || label.Find(wxString::FromUTF8(keyText)) != wxNOT_FOUND)
        return label;
    return label + "\t" + wxString::FromUTF8(keyText);
}

std::string FrameKeyText(wxWindow* window, int command)
{
    for (wxWindow* w = window; w; w = w->GetParent())
        if (auto* frame = dynamic_cast<MainFrame*>(w))
            return frame->KeyTextOf(command);
    return {};
}

bool TextBoxKeepsKey(int keyCode, int modifiers)
{
    switch (keyCode) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_HOME:
    case WXK_END:
    case WXK_BACK:
    case WXK_DELETE:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN:
    case WXK_NUMPAD_HOME:
    case WXK_NUMPAD_END:
    case WXK_NUMPAD_DELETE:
        return true;
    default: break;
    }
    const int held = modifiers & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT);
    if (!(held & (wxMOD_CONTROL | wxMOD_ALT)))
        return true;
    if (held == wxMOD_CONTROL) {
        switch (keyCode) {
        case 'A':
        case 'C':
        case 'X':
        case 'V':
        case 'Z':
        case 'Y': return true;
        default: return false;
        }
    }
    return held == (wxMOD_CONTROL | wxMOD_SHIFT) && keyCode == 'Z';
}

DocumentTabs::DocumentTabs(wxWindow* parent)
    : wxAuiNotebook(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                    wxAUI_NB_DEFAULT_STYLE | wxAUI_NB_TAB_EXTERNAL_MOVE | wxAUI_NB_WINDOWLIST_BUTTON)
{
    Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_UP, &DocumentTabs::OnTabRightUp, this);
}

unsigned DocumentTabs::AllowedGroupCommands(wxWindow* document)
{
    const int group = GroupOf(document);
    if (group < 0)
        return 0;
    unsigned allowed = 0;
    wxAuiTabCtrl* ctrl = nullptr;
    int idx = 0;
    if (FindTab(document, &ctrl, &idx) && ctrl->GetPageCount() > 1)
        allowed |= kAllowNewVerticalGroup | kAllowNewHorizontalGroup;
    if (group > 0)
        allowed |= kAllowMoveToPreviousGroup;
    if (group + 1 < GroupCount())
        allowed |= kAllowMoveToNextGroup;
    return allowed;
}

bool DocumentTabs::RunGroupCommand(int command)
{
    wxWindow* document = GetCurrentPage();
    switch (command) {
    case kCmdNewVerticalTabGroup: return NewTabGroup(document, false);
    case kCmdNewHorizontalTabGroup: return NewTabGroup(document, true);
    case kCmdMoveToPreviousTabGroup: return MoveToPreviousGroup(document);
    case kCmdMoveToNextTabGroup: return MoveToNextGroup(document);
    default: return false;
    }
}

void DocumentTabs::OnTabRightUp(wxAuiNotebookEvent& event)
{
    // The tab control's own event passes here first; the notebook then sends
    // it again with the page index over all groups, which is the one taken.
    if (event.GetEventObject() != this) {
        event.Skip();
        return;
    }
    const int page = event.GetSelection();
    if (page < 0 || page >= static_cast<int>(GetPageCount()))
        return;
    wxWindow* document = GetPage(page);
    const unsigned allowed = AllowedGroupCommands(document);
    if (mTabMenuHandler) {
        mTabMenuHandler(document, wxGetMousePosition(), allowed);
        return;
    }
    wxMenu menu;
    AppendTabGroupItems(menu, allowed);
    if (menu.GetMenuItemCount() == 0)
        return;
    SetSelection(page);
    const int chosen = GetPopupMenuSelectionFromUser(menu);
    if (chosen != wxID_NONE)
        RunGroupCommand(ProgramId(chosen));
}

std::vector<wxAuiTabCtrl*> DocumentTabs::Groups()
{
    std::vector<wxAuiTabCtrl*> groups;
    for (size_t i = 0; i < GetPageCount(); ++i) {
        wxAuiTabCtrl* ctrl = nullptr;
        int idx = 0;
        if (FindTab(GetPage(i), &ctrl, &idx) && ctrl &&
            std::find(groups.begin(), groups.end(), ctrl) == groups.end())
            groups.push_back(ctrl);
    }
    // Every tab control is a child of the notebook itself, placed at the top
    // of its group: its own position orders the groups on screen.
    std::sort(groups.begin(), groups.end(), [](wxAuiTabCtrl* a, wxAuiTabCtrl* b) {
        const wxPoint pa = a->GetPosition();
        const wxPoint pb = b->GetPosition();
        return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
    return groups;
}

int DocumentTabs::GroupCount() { return static_cast<int>(Groups().size()); }

int DocumentTabs::GroupOf(wxWindow* document)
{
    wxAuiTabCtrl* ctrl = nullptr;
    int idx = 0;
    if (!document || !FindTab(document, &ctrl, &idx))
        return -1;
    const std::vector<wxAuiTabCtrl*> groups = Groups();
    const auto it = std::find(groups.begin(), groups.end(), ctrl);
    return it == groups.end() ? -1 : static_cast<int>(it - groups.begin());
}

bool DocumentTabs::NewTabGroup(wxWindow* document, bool horizontal)
{
    const int page = document ? GetPageIndex(document) : wxNOT_FOUND;
    wxAuiTabCtrl* ctrl = nullptr;
    int idx = 0;
    if (page == wxNOT_FOUND || !FindTab(document, &ctrl, &idx) || ctrl->GetPageCount() < 2)
        return false;
    Split(page, horizontal ? wxBOTTOM : wxRIGHT);
    return true;
}

bool DocumentTabs::MoveToNextGroup(wxWindow* document) { return MoveToGroup(document, 1); }

bool DocumentTabs::MoveToPreviousGroup(wxWindow* document) { return MoveToGroup(document, -1); }

bool DocumentTabs::MoveToGroup(wxWindow* document, int offset)
{
    const std::vector<wxAuiTabCtrl*> groups = Groups();
    const int from = GroupOf(document);
    const int to = from + offset;
    if (from < 0 || to < 0 || to >= static_cast<int>(groups.size()))
        return false;
    MoveToTabCtrl(document, groups[from], groups[to]);
    return true;
}

void DocumentTabs::MoveToTabCtrl(wxWindow* document, wxAuiTabCtrl* source, wxAuiTabCtrl* target)
{
    const int index = source->GetIdxFromWindow(document);
    wxAuiNotebookPage info = source->GetPage(index);
    info.active = false;
    source->RemovePage(document);
    if (source->GetPageCount() > 0) {
        source->SetActivePage(static_cast<size_t>(0));
        source->DoShowHide();
        source->Refresh();
    }
    target->InsertPage(document, info, target->GetPageCount());
    if (source->GetPageCount() == 0)
        RemoveEmptyTabFrames();
    DoSizing();
    target->DoShowHide();
    target->Refresh();
    // Forces the selection to be set again, on the moved document.
    m_curPage = -1;
    SetSelectionToWindow(document);
}

namespace {

constexpr const char* kGroupsHeader = "vqtabs1";
constexpr const char* kLayoutPrefix = "layout:";

// Keys are paths: the separators of the text are escaped inside them.
std::string EscapeKey(const std::string& key)
{
    std::string out;
    for (const char c : key) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r')
            out += "%" + std::string(1, "0123456789ABCDEF"[(c >> 4) & 0xF]) + "0123456789ABCDEF"[c & 0xF];
        else
            out += c;
    }
    return out;
}

bool UnescapeKey(const std::string& text, std::string& key)
{
    key.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            key += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        key += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::string GroupPaneName(std::size_t group) { return "group" + std::to_string(group); }

}  // namespace

wxAuiPaneInfo* DocumentTabs::PaneOf(wxAuiTabCtrl* ctrl)
{
    // Each group is a pane of the notebook's own docking manager, held by
    // the group's frame. (Places cannot tell: before the first layout every
    // pane's rectangle is empty.)
    wxWindow* frame = ctrl ? GetTabFrameFromTabCtrl(ctrl) : nullptr;
    if (!frame)
        return nullptr;
    wxAuiPaneInfo& pane = m_mgr.GetPane(frame);
    return pane.IsOk() ? &pane : nullptr;
}

std::string DocumentTabs::SaveGroups(const std::function<std::string(wxWindow*)>& keyOf)
{
    std::string text = std::string(kGroupsHeader) + "\n";
    const std::vector<wxAuiTabCtrl*> groups = Groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::string line;
        for (std::size_t i = 0; i < groups[g]->GetPageCount(); ++i) {
            if (i)
                line += '\t';
            line += EscapeKey(keyOf(groups[g]->GetWindowFromIdx(i)));
        }
        text += line + "\n";
        // The places are saved under names that tell the groups apart by
        // their order on screen, which the loading side rebuilds.
        if (wxAuiPaneInfo* pane = PaneOf(groups[g]))
            pane->name = GroupPaneName(g);
    }
    return text + kLayoutPrefix + m_mgr.SavePerspective().utf8_string() + "\n";
}

bool DocumentTabs::LoadGroups(const std::string& text, const std::function<wxWindow*(const std::string&)>& windowOf)
{
    std::vector<std::string> lines = SplitText(text, '\n');
    if (lines.size() < 3 || lines[0] != kGroupsHeader || !lines.back().empty())
        return false;
    lines.pop_back();
    const std::string& layoutLine = lines.back();
    if (layoutLine.rfind(kLayoutPrefix, 0) != 0)
        return false;
    // The documents of each saved group that are open now, each once.
    std::vector<std::vector<wxWindow*>> wanted;
    std::vector<wxWindow*> seen;
    for (std::size_t l = 1; l + 1 < lines.size(); ++l) {
        std::vector<wxWindow*> group;
        for (const std::string& field : SplitText(lines[l], '\t')) {
            std::string key;
            if (!UnescapeKey(field, key))
                return false;
            wxWindow* w = key.empty() ? nullptr : windowOf(key);
            if (w && GetPageIndex(w) != wxNOT_FOUND && std::find(seen.begin(), seen.end(), w) == seen.end()) {
                group.push_back(w);
                seen.push_back(w);
            }
        }
        wanted.push_back(std::move(group));
    }
    if (GetPageCount() == 0)
        return true;

    // All documents into one group, then each later group split off from it.
    wxAuiTabCtrl* first = Groups().front();
    for (wxWindow* w : seen) {
        wxAuiTabCtrl* ctrl = nullptr;
        int idx = 0;
        if (FindTab(w, &ctrl, &idx) && ctrl != first)
            MoveToTabCtrl(w, ctrl, first);
    }
    while (Groups().size() > 1) {
        wxAuiTabCtrl* other = Groups().back() == first ? Groups().front() : Groups().back();
        MoveToTabCtrl(other->GetWindowFromIdx(0), other, first);
    }
    std::vector<std::pair<std::size_t, wxAuiTabCtrl*>> built;
    bool firstUsed = false;
    for (std::size_t g = 0; g < wanted.size(); ++g) {
        if (wanted[g].empty())
            continue;
        wxAuiTabCtrl* ctrl = first;
        if (firstUsed) {
            Split(GetPageIndex(wanted[g][0]), wxRIGHT);
            int idx = 0;
            if (!FindTab(wanted[g][0], &ctrl, &idx))
                continue;
            for (std::size_t i = 1; i < wanted[g].size(); ++i)
                MoveToTabCtrl(wanted[g][i], first, ctrl);
        }
        firstUsed = true;
        built.emplace_back(g, ctrl);
    }
    m_mgr.Update();
    // The saved places fit only when every saved group is here again: the
    // manager hides each group the layout does not name, and would give a
    // lone group the side and size it had beside others. Otherwise the
    // groups keep the places the splits gave them.
    std::vector<wxAuiPaneInfo*> panes;
    for (const auto& [g, ctrl] : built)
        panes.push_back(PaneOf(ctrl));
    if (!built.empty() && built.size() == wanted.size() &&
        std::find(panes.begin(), panes.end(), nullptr) == panes.end()) {
        for (std::size_t i = 0; i < built.size(); ++i)
            panes[i]->name = GroupPaneName(built[i].first);
        m_mgr.LoadPerspective(wxString::FromUTF8(layoutLine.substr(std::strlen(kLayoutPrefix))), true);
    }
    DoSizing();
    for (wxAuiTabCtrl* ctrl : Groups()) {
        ctrl->DoShowHide();
        ctrl->Refresh();
    }
    return true;
}

MainFrame::MainFrame(const std::string& title, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, size)
{
    mDocking.SetManagedWindow(this);
    // The help button of the tab row is the model's own.
    mRibbon = new RibbonBar(this, wxRIBBON_BAR_DEFAULT_STYLE & ~wxRIBBON_BAR_SHOW_HELP_BUTTON);
    mRibbon->SetResizeHandler([this] { FitRibbon(); });
    // A fixed pane: its dock takes the ribbon's height again at every
    // layout, so hiding and showing the panels resizes it.
    mDocking.AddPane(mRibbon, wxAuiPaneInfo().Name("ribbon").Top().CaptionVisible(false).Floatable(false)
                                  .Movable(false).Dockable(false).Fixed().Layer(10).MinSize(-1, 120));
    mDocuments = new DocumentTabs(this);
    mDocking.AddPane(mDocuments, wxAuiPaneInfo().Name("documents").CenterPane().PaneBorder(false));
    CreateStatusBar(1);
    GetStatusBar()->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        PlaceStatusWindows();
        e.Skip();
    });
    // While the toolkit allocates the frame, a size event can report the
    // client area without the status bar (its height not yet settled), and
    // the panes are laid out under it; no later size event need come. Once
    // the round is over the panes are checked against the client area.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        if (mFollowPending)
            return;
        mFollowPending = true;
        CallAfter([this] {
            mFollowPending = false;
            FollowClientArea();
        });
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (!HandleKey(e))
            e.Skip();
    });
    // The toolkit hands keys only to a window that has the focus. When the
    // window that had it goes (the last document's, its tab closed), no
    // window of the active frame has it: the frame gives it to its first
    // window that takes it, so the frame's keys work with no document too.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        if (IsActive() && !IsBeingDeleted() && !FindFocus())
            SetFocus();
        e.Skip();
    });
    // Key tips belong to the window that has the keys.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
        if (!e.GetActive())
            mRibbon->HideKeyTips();
        e.Skip();
    });
    // The toolkit reports the showing once it has asked for the window on
    // the screen, also when it held the showing back.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        if (e.IsShown())
            mOnScreen = true;
        e.Skip();
    });
    DragAcceptFiles(true);
    Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& e) {
        if (!mFileDropHandler)
            return e.Skip();
        std::vector<std::string> paths;
        for (int i = 0; i < e.GetNumberOfFiles(); ++i)
            paths.push_back(e.GetFiles()[i].utf8_string());
        mFileDropHandler(paths);
    });
    mDocking.Update();
}

MainFrame::~MainFrame() { mDocking.UnInit(); }

bool MainFrame::HandleKey(wxKeyEvent& event)
{
    if (mRibbon->HandleKey(event.GetKeyCode(), event.GetModifiers()))
        return true;
    if (mKeyFilter && mKeyFilter(event.GetKeyCode(), event.GetModifiers()))
        return true;
    return RouteKey(event);
}

void MainFrame::TakeKeysOf(wxWindow* window)
{
    if (!window || window == this)
        return;
    wxWeakRef<MainFrame> frame(this);
    window->Bind(wxEVT_CHAR_HOOK, [frame](wxKeyEvent& e) {
        if (!frame || !frame->HandleKey(e))
            e.Skip();
    });
}

std::string MainFrame::KeyTextOf(int command) const
{
    for (const KeyBinding& key : mKeys)
        if (key.command == command)
            return KeyText(key);
    return {};
}

bool MainFrame::RouteKey(const wxKeyEvent& event)
{
    const int modifiers = event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT);
    const int code = event.GetKeyCode();
    // A text box (the find box, the page box, a box of the ribbon) edits
    // with its keys; the others reach their commands from it too.
    // The list a combo box drops down counts as the box.
    bool textBox = false;
    for (wxWindow* w = FindFocus(); w && !textBox && w != this; w = w->GetParent())
        textBox = dynamic_cast<wxTextEntryBase*>(w) || dynamic_cast<wxSpinCtrlBase*>(w);
    if (textBox && TextBoxKeepsKey(code, modifiers))
        return false;
    bool bound = false;
    for (const KeyBinding& key : mKeys) {
        if (key.keyCode != code || key.modifiers != modifiers)
            continue;
        bound = true;
        if (CommandEnabled(this, key.command)) {
            SendCommand(this, key.command);
            return true;
        }
    }
    return bound;
}

wxAuiFloatingFrame* FrameDocking::CreateFloatingFrame(wxWindow* parent, const wxAuiPaneInfo& pane)
{
    wxAuiFloatingFrame* floating = wxAuiManager::CreateFloatingFrame(parent, pane);
    if (auto* frame = dynamic_cast<MainFrame*>(GetManagedWindow()))
        frame->TakeKeysOf(floating);
    return floating;
}

void FrameDocking::Update()
{
    if (mHeld)
        mOwed = true;
    else
        wxAuiManager::Update();
}

bool MainFrame::Show(bool show)
{
    if (show && std::exchange(mDocking.mHeld, false) && std::exchange(mDocking.mOwed, false))
        mDocking.Update();
    return wxFrame::Show(show);
}

bool MainFrame::Layout()
{
    if (!mDocking.mHeld)
        return wxFrame::Layout();
    mDocking.mOwed = true;
    return true;
}

void MainFrame::SendSizeEvent(int flags)
{
    if (mDocking.mHeld)
        mDocking.mOwed = true;
    else
        wxFrame::SendSizeEvent(flags);
}

void MainFrame::RealizeRibbon()
{
    // A bar whose pages are still to be built from its model measures next
    // to nothing: the documents would be laid out under a ribbon of one
    // pixel and grow into its place only once the bar is built at idle time.
    // A rebuild lays the pages out itself.
    if (mRibbon->Model() && mRibbon->SyncPending())
        mRibbon->SyncNow();
    else
        mRibbon->Realize();
    FitRibbon();
}

void MainFrame::ShowOnScreen()
{
    if (IsShown())
        return;
    FitWorkArea();
    Show();
    // Outside a running loop (start-up, tests) a loop of our own dispatches.
    std::unique_ptr<wxEventLoopBase> own;
    std::unique_ptr<wxEventLoopActivator> activate;
    if (!wxEventLoopBase::GetActive() && wxTheApp) {
        own.reset(wxTheApp->GetTraits()->CreateEventLoop());
        activate = std::make_unique<wxEventLoopActivator>(own.get());
    }
    // Only the window system's own events: no input or timer reaches the
    // program before its frame is there. A manager that never answers holds
    // the start no longer than this.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!mOnScreen && std::chrono::steady_clock::now() < end) {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (!loop)
            break;
        loop->YieldFor(wxEVT_CATEGORY_UI);
        if (!mOnScreen)
            wxMilliSleep(5);
    }
}

void MainFrame::FitWorkArea()
{
    // The screen's work area leaves out the desktop's panels: a frame taller
    // than that hides its status bar under them or past the screen's edge.
    const int index = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    if (area.IsEmpty())
        return;
    // It is placed at the area's top left: a manager left to place it puts
    // it where it fits least badly, past the bottom on a small screen.
    const wxRect was = GetRect();
    // The toolkit tells the window system a position only when it changes,
    // and a frame never placed counts as at 0,0: without a move there the
    // manager would place it itself.
    if (was.GetPosition() == area.GetPosition())
        Move(area.x + 1, area.y + 1);
    SetSize(area.x, area.y, std::min(was.width, area.width), std::min(was.height, area.height));
}

void MainFrame::FitRibbon()
{
    mRibbon->InvalidateBestSize();
    const wxSize best = mRibbon->GetBestSize();
    wxAuiPaneInfo& pane = mDocking.GetPane(mRibbon);
    if (!pane.IsOk() || pane.min_size.y == best.y)
        return;
    pane.MinSize(-1, best.y).BestSize(-1, best.y);
    mDocking.Update();
}

void MainFrame::FollowClientArea()
{
    const wxSize client = GetClientSize();
    int right = 0, bottom = 0;
    wxAuiPaneInfoArray& panes = mDocking.GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        const wxAuiPaneInfo& pane = panes.Item(i);
        if (!pane.IsShown() || !pane.IsDocked() || !pane.window || !pane.window->IsShown())
            continue;
        const wxRect r = pane.window->GetRect();
        right = std::max(right, r.GetRight() + 1);
        bottom = std::max(bottom, r.GetBottom() + 1);
    }
    // The docked panes reach the client area's edges, less a pane border.
    constexpr int kBorder = 4;
    if (right > client.x || bottom > client.y || right < client.x - kBorder || bottom < client.y - kBorder)
        mDocking.Update();
}

void MainFrame::AddDocument(wxWindow* document, const std::string& title)
{
    mDocuments->AddPage(document, wxString::FromUTF8(title), true);
}

void MainFrame::AddPane(wxWindow* pane, const std::string& name, const std::string& caption, DockSide side)
{
    wxAuiPaneInfo info;
    info.Name(wxString::FromUTF8(name)).Caption(wxString::FromUTF8(caption)).BestSize(200, 200);
    switch (side) {
    case DockSide::Left: info.Left(); break;
    case DockSide::Right: info.Right(); break;
    case DockSide::Top: info.Top(); break;
    case DockSide::Bottom: info.Bottom(); break;
    }
    mDocking.AddPane(pane, info);
    mDocking.Update();
}

void MainFrame::SetStatusPanes(const std::vector<int>& widths)
{
    wxStatusBar* bar = GetStatusBar();
    bar->SetFieldsCount(static_cast<int>(widths.size()), widths.data());
    mStatusWindows.assign(widths.size(), nullptr);
}

void MainFrame::SetStatusPaneWindow(int pane, wxWindow* window)
{
    if (pane < 0 || pane >= static_cast<int>(mStatusWindows.size()))
        return;
    mStatusWindows[pane] = window;
    // The bar grows to the tallest window it carries: a slider squeezed
    // below its own height is not drawn at all.
    wxStatusBar* bar = GetStatusBar();
    const int needed = window ? window->GetBestSize().y + 2 * bar->GetBorderY() + 2 : 0;
    if (needed > bar->GetSize().y) {
        bar->SetMinHeight(needed);
        bar->InvalidateBestSize();
        SendSizeEvent();
    }
    PlaceStatusWindows();
}

bool MainFrame::ResizeStatusPanes(const std::vector<int>& widths)
{
    if (widths.size() != mStatusWindows.size())
        return false;
    GetStatusBar()->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
    PlaceStatusWindows();
    return true;
}

void MainFrame::PlaceStatusWindows()
{
    wxStatusBar* bar = GetStatusBar();
    for (size_t i = 0; i < mStatusWindows.size(); ++i) {
        wxWindow* window = mStatusWindows[i];
        wxRect r;
        if (!window || !bar->GetFieldRect(static_cast<int>(i), r))
            continue;
        // A window squeezed to nothing would still draw its border.
        // A bar not laid out yet has fields of no height, or less.
        const bool room = r.width > 0 && r.height > 0 && bar->GetStatusWidth(static_cast<int>(i)) != 0;
        if (room)
            window->SetSize(r);
        window->Show(room);
    }
}

void MainFrame::SetColorScheme(ColorScheme scheme)
{
    mScheme = scheme;
    const SchemeColours c = ColoursOf(scheme);
    if (wxRibbonArtProvider* art = mRibbon->GetArtProvider()) {
        art->SetColourScheme(Colour(c.frame), Colour(c.highlight), Colour(c.text));
        mRibbon->SchemeChanged();
        mRibbon->Realize();
    }
    wxAuiDockArt* dock = mDocking.GetArtProvider();
    dock->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, Colour(c.frame));
    dock->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, Colour(c.highlight));
    dock->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR, Colour(c.text));
    mDocking.Update();
    Refresh();
}

std::string MainFrame::SaveLayout() { return mDocking.SavePerspective().utf8_string(); }

namespace {

// The part of a saved layout that names a pane: its name; empty for the
// other parts (the header and the dock sizes).
std::string PaneNameOfPart(const std::string& part)
{
    if (part.rfind("name=", 0) != 0)
        return {};
    const std::size_t end = part.find(';');
    return part.substr(5, end == std::string::npos ? std::string::npos : end - 5);
}

// The dock a "dock_size(direction,layer,row)=size" part sizes; false for
// other parts.
bool DockOfPart(const std::string& part, int& direction, int& layer, int& row)
{
    return std::sscanf(part.c_str(), "dock_size(%d,%d,%d)", &direction, &layer, &row) == 3;
}

}  // namespace

bool MainFrame::LoadLayout(const std::string& layout)
{
    // A saved layout is merged into the panes there are now: panes it names
    // that no longer exist are left out, panes it does not name (new ones,
    // a plug-in's added since) keep their places, and the fixed panes (the
    // ribbon, the documents, the bars that are not movable) and their docks
    // are never taken from it, so they size themselves as on a first start.
    wxAuiPaneInfoArray& panes = mDocking.GetAllPanes();
    std::vector<wxAuiPaneInfo> before;
    for (std::size_t i = 0; i < panes.GetCount(); ++i)
        before.push_back(panes[i]);
    const auto find = [&](const std::string& name) -> const wxAuiPaneInfo* {
        for (const wxAuiPaneInfo& p : before)
            if (p.name.utf8_string() == name)
                return &p;
        return nullptr;
    };
    const auto fixedPane = [](const wxAuiPaneInfo& p) { return p.IsFixed() || !p.IsMovable() || p.dock_direction == wxAUI_DOCK_CENTER; };

    const std::vector<std::string> parts = SplitText(layout, '|');
    if (parts.empty() || parts[0] != "layout2")
        return false;
    std::string merged = parts[0];
    std::vector<std::string> named;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty())
            continue;
        int direction = 0, layer = 0, row = 0;
        if (DockOfPart(part, direction, layer, row)) {
            bool ofFixed = direction == wxAUI_DOCK_CENTER;
            for (const wxAuiPaneInfo& p : before)
                if (fixedPane(p) && p.dock_direction == direction && p.dock_layer == layer && p.dock_row == row)
                    ofFixed = true;
            if (!ofFixed)
                merged += "|" + part;
            continue;
        }
        const std::string name = PaneNameOfPart(part);
        const wxAuiPaneInfo* now = find(name);
        if (!now || fixedPane(*now))
            continue;
        named.push_back(name);
        merged += "|" + part;
    }
    merged += "|";
    if (!mDocking.LoadPerspective(wxString::FromUTF8(merged), false))
        return false;
    for (const wxAuiPaneInfo& old : before) {
        if (std::find(named.begin(), named.end(), old.name.utf8_string()) != named.end())
            continue;
        wxAuiPaneInfo& now = mDocking.GetPane(old.name);
        if (now.IsOk())
            now.SafeSet(old);
    }
    mDocking.Update();
    return true;
}

}  // namespace vq::ui
