/*
 * Draws and drives the windows that hang off a ribbon bar: a strip of small tool buttons, the undo
 * list under one of them, the application menu and a gallery drop-down. Each lays its cells or
 * rows out as rectangles first, then hit-tests and paints from those same rectangles. Whether a
 * command is enabled is asked through CommandEnabled. A choice closes its popup first and sends
 * the command to the bar through CallAfter, so handlers run once the popup's own event is done.
 * Model elements are borrowed pointers, checked with IsLive where they may have gone since the
 * layout.
 */
#include "platform/ui/VqUiRibbonMenu.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <wx/app.h>
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/eventfilter.h>
#include <wx/settings.h>

#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiTooltips.h"
#include "platform/ui/model/VqUiRecentFiles.h"

namespace vq::ui {
namespace {

// The application menu's measures, in pixels.
constexpr int kLeftWidth = 236;
constexpr int kRightWidth = 320;
// Tall enough for the two text lines of an item with a description: OnPaint of the menu puts the
// bold title 4 pixels down and the grey description 22 pixels down.
constexpr int kRowHeight = 42;
constexpr int kSeparatorHeight = 9;
constexpr int kCaptionHeight = 26;
constexpr int kRecentHeight = 24;
constexpr int kBottomHeight = 34;
constexpr int kPad = 6;

const wxColour kMenuBack(0xFF, 0xFF, 0xFF);
const wxColour kRightBack(0xF3, 0xF5, 0xF8);
const wxColour kBottomBack(0xE4, 0xE9, 0xF0);
const wxColour kBorder(0x8D, 0x9D, 0xB5);
const wxColour kHot(0xFC, 0xE4, 0x9C);
const wxColour kHotBorder(0xE3, 0xB0, 0x4B);
const wxColour kGreyText(0x8A, 0x8A, 0x8A);
const wxColour kCaptionText(0x15, 0x42, 0x8B);
const wxColour kKeyTipBack(0xFF, 0xFB, 0xD0);

// The texts here are UTF-8 in std::string. FromUTF8 gives an empty string for invalid bytes, so
// such a text draws as nothing.
wxString Utf8(const std::string& text) { return wxString::FromUTF8(text); }

// The part of a menu key tip shown on a row: its first letter, upper case.
std::string TipOf(const std::string& keyTip)
{
    // An empty tip stays empty, since substr accepts position 0 of an empty string. The lambda
    // takes unsigned char because toupper is undefined for negative values.
    std::string tip = keyTip.substr(0, 1);
    std::transform(tip.begin(), tip.end(), tip.begin(), [](unsigned char c) { return std::toupper(c); });
    return tip;
}

// A row's text as it shows: the '&' that marks a menu key goes ("&&" is an
// ampersand).
wxString Shown(const std::string& text) { return wxControl::RemoveMnemonics(Utf8(text)); }

// The key tip of a row that names none: the letter its '&' marks, as in a
// menu ("E&xit": X); empty without one.
std::string KeyTipOf(const std::string& keyTip, const std::string& text)
{
    // A tip given by the element wins over the letter marked in its text.
    if (!keyTip.empty())
        return keyTip;
    // Written as i + 1 < size() so that text[i + 1] exists and an empty text does not wrap below
    // zero. A lone '&' at the very end marks nothing.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return text.substr(i + 1, 1);
        // Steps over the second '&' of a pair, which would otherwise be taken as a mark. In
        // "A&&B&C" the pair is passed and the result is "C".
        ++i;
    }
    return {};
}

// text broken into lines no wider than width in dc's font, at spaces where
// there are any.
std::vector<std::string> WrapText(wxDC& dc, const std::string& text, int width)
{
    // Greedy wrapping: words join the current line until the next one would make it too wide. If
    // ten characters fit, "Preview and print" gives "Preview" and "and print". The font must be
    // set in dc beforehand, as the widths are measured with it.
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        // The last word ends at the text's end; start then becomes size() + 1, which ends the
        // loop.
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        const std::string longer = line.empty() ? word : line + " " + word;
        // The test for an empty line keeps a word wider than width whole on a line of its own, and
        // keeps an empty line from being pushed before it.
        if (!line.empty() && dc.GetTextExtent(Utf8(longer)).x > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        start = end + 1;
    }
    // An empty text still gives one empty line. BuildRows relies on having at least one when it
    // computes size() - 1.
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

// Draws the tip in a small box with its top left corner at the given point, in the font dc has
// now. It leaves its own pen, brush and text colour in dc, so a caller that draws on must set them
// again.
void DrawKeyTip(wxDC& dc, const std::string& tip, const wxPoint& at)
{
    if (tip.empty())
        return;
    const wxSize text = dc.GetTextExtent(Utf8(tip));
    const wxRect box(at, wxSize(text.x + 8, text.y + 2));
    dc.SetPen(wxPen(kGreyText));
    dc.SetBrush(wxBrush(kKeyTipBack));
    dc.DrawRectangle(box);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(Utf8(tip), box.x + 4, box.y + 1);
}

}  // namespace

// Asks for the state at once instead of waiting for the toolkit's idle update: a wxUpdateUIEvent
// for the command is processed from window upwards, so a handler in the frame can answer it.
bool CommandEnabled(wxWindow* window, int command)
{
    if (!window)
        return true;
    wxUpdateUIEvent ask(WxId(command));
    ask.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(ask);
    // A command is disabled only if a handler called Enable(false). When nobody answers,
    // GetSetEnabled is false and the command counts as enabled.
    return !ask.GetSetEnabled() || ask.GetEnabled();
}

RibbonToolStrip::RibbonToolStrip(RibbonBar* bar) : wxWindow(bar, wxID_ANY), mBar(bar)
{
    // wxAutoBufferedPaintDC requires this style. It also stops the toolkit from erasing the
    // background before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &RibbonToolStrip::OnPaint, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        const int hot = ToolAt(e.GetPosition());
        // Motion events come in a stream, so the tooltip and the picture change only when the
        // pointer crosses into another tool.
        if (hot != mHot) {
            mHot = hot;
            // The old tip goes first, so that none is left when the pointer is over no tool.
            UnsetToolTip();
            if (hot >= 0) {
                const Tool& tool = mTools[static_cast<std::size_t>(hot)];
                SetToolTip(wxString::FromUTF8(TooltipText(tool.name, tool.description)));
            }
            Refresh();
        }
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        mHot = -1;
        Refresh();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        const int tool = ToolAt(e.GetPosition());
        // The mark counts for one release only, so it is taken and reset before any return. Left
        // standing, it would swallow a later click on the same arrow.
        const int closedByPress = std::exchange(mClosedByPress, -1);
        if (tool < 0)
            return;
        const auto index = static_cast<std::size_t>(tool);
        // A tool with an undo list has two parts: the first kCell pixels are the button, the rest
        // is the arrow.
        if (mTools[index].undoList && e.GetPosition().x >= CellLeft(index) + kCell) {
            // A second click on the arrow closes the list it opened.
            if (closedByPress != tool)
                ShowUndoList(index);
        } else {
            Click(index);
        }
    });
    // The states follow the frame's commands, asked at idle time.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        // A hidden strip asks nothing, and a repaint follows only a real change; otherwise every
        // idle event would cause a new paint.
        if (IsShownOnScreen() && UpdateStates())
            Refresh();
        // Idle handling goes on to other handlers, which a handled event would stop.
        e.Skip();
    });
}

// Replaces the tools and fits the strip to them. The hot index belonged to the old tools, so it is
// dropped. The states are asked here already, so the first paint does not wait for an idle event.
void RibbonToolStrip::SetTools(std::vector<Tool> tools)
{
    mTools = std::move(tools);
    mHot = -1;
    // CellLeft with the number of tools is the left edge of the cell after the last one, which is
    // the whole width.
    const wxSize size(CellLeft(mTools.size()), kCell);
    SetMinSize(size);
    SetSize(size);
    UpdateStates();
    Refresh();
}

int RibbonToolStrip::CellWidth(std::size_t index) const
{
    // An index past the end counts as a plain cell without an arrow.
    return index < mTools.size() && mTools[index].undoList ? kCell + kArrow : kCell;
}

int RibbonToolStrip::CellLeft(std::size_t index) const
{
    // Cells differ in width, so the left edge is the sum of those before it. With a plain tool 0
    // and an undo tool 1, CellLeft(2) is 2 * kCell + kArrow.
    int left = 0;
    for (std::size_t i = 0; i < index && i < mTools.size(); ++i)
        left += CellWidth(i);
    return left;
}

int RibbonToolStrip::ToolAt(const wxPoint& point) const
{
    if (point.y < 0 || point.y >= kCell || point.x < 0)
        return -1;
    // Going from left to right, the first cell whose right edge lies beyond the point holds it;
    // the earlier cells have ruled out everything to its left.
    for (std::size_t i = 0; i < mTools.size(); ++i)
        if (point.x < CellLeft(i) + CellWidth(i))
            return static_cast<int>(i);
    return -1;
}

// Opens the list under the tool's cell and returns it, or returns null when the tool has no list,
// the bar has no model, or there is nothing to undo.
RibbonUndoList* RibbonToolStrip::ShowUndoList(std::size_t index)
{
    if (index >= mTools.size() || !mTools[index].undoList || !mBar->Model())
        return nullptr;
    const KitElement* button = mBar->Model()->FindById(mTools[index].command);
    if (!button || button->UndoActions().empty())
        return nullptr;
    // Reversed, so the last entry of UndoActions stands in row 0. Choosing row n sends the command
    // n + 1 times, so the rows must run in the order in which the command takes the actions.
    std::vector<std::string> titles(button->UndoActions().rbegin(), button->UndoActions().rend());
    // Only one list is open per strip. CloseList clears mList through the owner, so the new list
    // can be stored below.
    if (mList)
        mList->CloseList();
    // The strip's tooltip would cover the list.
    mBar->HideTooltips();
    // The list is a child of the bar and destroys itself after CloseList; the strip only remembers
    // it in mList and does not delete it.
    auto* list = new RibbonUndoList(mBar, mTools[index].command, std::move(titles), this, static_cast<int>(index));
    mList = list;
    list->Open(ClientToScreen(wxPoint(CellLeft(index), kCell)));
    return list;
}

void RibbonToolStrip::Click(std::size_t index)
{
    // The state is asked again here, because tool.enabled dates from the last update and may be
    // out of date.
    if (index >= mTools.size() || !CommandEnabled(mBar, mTools[index].command))
        return;
    SendCommand(mBar, mTools[index].command);
}

// Brings the cached states up to date and tells whether any of them changed, so the caller knows
// if a repaint is needed.
bool RibbonToolStrip::UpdateStates()
{
    bool changed = false;
    for (Tool& tool : mTools) {
        const bool enabled = CommandEnabled(mBar, tool.command);
        // Gathered with |= and no early exit, so that the remaining tools are brought up to date
        // after the first change too.
        changed |= enabled != tool.enabled;
        tool.enabled = enabled;
    }
    return changed;
}

void RibbonToolStrip::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // The tab row's own background shows through.
    wxColour back = GetParent()->GetBackgroundColour();
    if (auto* art = mBar->GetArtProvider())
        back = art->GetColour(wxRIBBON_ART_TAB_CTRL_BACKGROUND_COLOUR);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    for (std::size_t i = 0; i < mTools.size(); ++i) {
        const wxRect cell(CellLeft(i), 0, kCell, kCell);
        // A disabled tool shows no highlight. That of an undo tool spans the arrow as well, since
        // CellWidth includes it.
        if (static_cast<int>(i) == mHot && mTools[i].enabled) {
            dc.SetPen(wxPen(kHotBorder));
            dc.SetBrush(wxBrush(kHot));
            dc.DrawRoundedRectangle(wxRect(cell.x, cell.y, CellWidth(i), kCell).Deflate(1), 2);
        }
        if (mTools[i].undoList) {
            // The arrow that opens the list.
            const int x = cell.GetRight() + 2, y = kCell / 2 - 1;
            // A triangle pointing down, 6 pixels wide and 3 high, just right of the button part.
            const wxPoint arrow[] = {{x, y}, {x + 6, y}, {x + 3, y + 3}};
            dc.SetPen(wxPen(mTools[i].enabled ? *wxBLACK : kGreyText));
            dc.SetBrush(wxBrush(mTools[i].enabled ? *wxBLACK : kGreyText));
            dc.DrawPolygon(3, arrow);
        }
        const wxBitmap& image = mTools[i].image;
        // A tool without a usable image still keeps its cell, its highlight and its arrow.
        if (!image.IsOk())
            continue;
        const wxBitmap shown = mTools[i].enabled ? image : image.ConvertToDisabled();
        dc.DrawBitmap(shown, cell.x + (kCell - image.GetWidth()) / 2, cell.y + (kCell - image.GetHeight()) / 2,
                      true);
    }
}

// While a list is open: the events that close it, and its keys.
class RibbonUndoList::Closer : public wxEventFilter {
public:
    // The filter sees the events of the whole program before their windows do. The frame's place
    // is noted so that a move or size event that changes nothing can be told from a real one.
    explicit Closer(RibbonUndoList& list) : mList(list)
    {
        if (wxWindow* frame = wxGetTopLevelParent(list.mBar))
            mFramePlace = frame->GetRect();
        wxEvtHandler::AddFilter(this);
    }
    // The toolkit holds a plain pointer to the filter, so it must be taken out before the object
    // goes.
    ~Closer() override { wxEvtHandler::RemoveFilter(this); }
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

    // Event_Skip lets an event go on to its window as usual; Event_Processed ends it here.
    int FilterEvent(wxEvent& event) override
    {
        // The filter outlives the closing, as the list is destroyed only later. Until then
        // everything passes untouched.
        if (!mList.IsOpen())
            return Event_Skip;
        const wxEventType type = event.GetEventType();
        auto* target = dynamic_cast<wxWindow*>(event.GetEventObject());
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN ||
            type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DCLICK) {
            // Presses inside the list are left to its own handlers, which choose a row on the
            // release.
            if (target && (target == &mList || mList.IsDescendant(target)))
                return Event_Skip;
            // The click goes on to where it landed once the list is gone; a
            // press on the arrow that opened the list only closes it.
            // (A press soon after the one that opened the list comes as a
            // double click alone.)
            if (RibbonToolStrip* owner = mList.mOwner.get();
                owner && target == owner && (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK))
                owner->mClosedByPress = owner->ToolAt(static_cast<wxMouseEvent&>(event).GetPosition()) == mList.mIndex
                                            ? mList.mIndex
                                            : -1;
            // The mark set above is read by the strip when the button comes up. With the list of
            // tool 2 open, a press on tool 2 stores 2, and a release on its arrow then does not
            // open the list again. A press on another tool stores -1, so its release works
            // normally.
            mList.CloseList();
            return Event_Skip;
        }
        if (type == wxEVT_CHAR_HOOK)
            return OnKey(static_cast<wxKeyEvent&>(event));
        // The frame loses the keys (another program, a dialog), moves,
        // changes its size or closes.
        wxWindow* frame = wxGetTopLevelParent(mList.mBar);
        // Only events of the frame itself count, because child windows send move and size events
        // too. The check of target also covers a bar without a frame, where both could be null.
        if (target && target == frame &&
            ((type == wxEVT_ACTIVATE && !static_cast<wxActivateEvent&>(event).GetActive()) ||
             type == wxEVT_CLOSE_WINDOW || type == wxEVT_ICONIZE ||
             (type == wxEVT_MOVE && frame->GetPosition() != mFramePlace.GetPosition()) ||
             (type == wxEVT_SIZE && frame->GetSize() != mFramePlace.GetSize())))
            mList.CloseList();
        return Event_Skip;
    }

private:
    int OnKey(wxKeyEvent& event)
    {
        // The arrow keys stop at the ends. With nothing hot (-1), Down and Up both go to row 0; on
        // the last row Down stays there.
        const int last = static_cast<int>(mList.mTitles.size()) - 1;
        switch (event.GetKeyCode()) {
        case WXK_ESCAPE: mList.CloseList(); return Event_Processed;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN: mList.SetHot(std::min(mList.mHot + 1, last)); return Event_Processed;
        case WXK_UP:
        case WXK_NUMPAD_UP: mList.SetHot(std::max(mList.mHot - 1, 0)); return Event_Processed;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            // With no row hot there is nothing to undo, so Enter only closes the list.
            if (mList.mHot >= 0)
                mList.Choose(mList.mHot);
            else
                mList.CloseList();
            return Event_Processed;
        // A modifier pressed alone leaves the list open. The key that follows it falls under the
        // default case.
        case WXK_SHIFT:
        case WXK_CONTROL:
        case WXK_ALT: return Event_Skip;
        default:
            // Any other key closes the list and does what it does.
            mList.CloseList();
            return Event_Skip;
        }
    }

    // A plain reference is enough: the list owns this object and resets it at the start of its
    // destructor.
    RibbonUndoList& mList;
    wxRect mFramePlace;
};

// The titles must come with the next action to be undone first. The owner and index say which
// arrow opened the list; the filter compares presses with them.
RibbonUndoList::RibbonUndoList(RibbonBar* bar, int command, std::vector<std::string> titles, RibbonToolStrip* owner,
                               int index)
    : wxPopupWindow(bar, wxBORDER_SIMPLE), mBar(bar), mCommand(command), mTitles(std::move(titles)), mOwner(owner),
      mIndex(index)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The height is one row for each title, fixed for the list's life, and RowAt and OnPaint
    // divide it the same way.
    SetClientSize(kWidth, static_cast<int>(mTitles.size()) * kRowHeight);
    Bind(wxEVT_PAINT, &RibbonUndoList::OnPaint, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { SetHot(RowAt(e.GetPosition())); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        const int row = RowAt(e.GetPosition());
        if (row >= 0)
            Choose(row);
    });
}

RibbonUndoList::~RibbonUndoList()
{
    // The filter refers to this list, so it goes before the other members do.
    mCloser.reset();
    // The strip may already have been destroyed, or may remember a newer list; only an entry that
    // still points here is cleared.
    if (RibbonToolStrip* owner = mOwner.get(); owner && owner->mList == this)
        owner->mList = nullptr;
}

void RibbonUndoList::Open(const wxPoint& screen)
{
    // With a size of zero the popup's corner goes to the point itself, moved by the toolkit if the
    // list would leave the screen.
    Position(screen, wxSize(0, 0));
    mOpen = true;
    // The filter exists only from here until the list is destroyed, so nothing is filtered while
    // no list has been opened.
    mCloser = std::make_unique<Closer>(*this);
    Show();
}

void RibbonUndoList::CloseList()
{
    // Several events can ask for the closing, one after another. Only the first one hides the list
    // and queues its destruction.
    if (!mOpen)
        return;
    mOpen = false;
    Hide();
    // Cleared now and not at the destruction, so the strip can open a new list at once.
    if (RibbonToolStrip* owner = mOwner.get(); owner && owner->mList == this)
        owner->mList = nullptr;
    // Not under the filter that is running, nor under the event that asked;
    // a list that went with its bar meanwhile takes its call along.
    CallAfter([this] { Destroy(); });
}

int RibbonUndoList::RowAt(const wxPoint& point) const
{
    // A negative y is refused first, because integer division would round a small one to row 0.
    if (point.x < 0 || point.x >= kWidth || point.y < 0)
        return -1;
    const int row = point.y / kRowHeight;
    return row < static_cast<int>(mTitles.size()) ? row : -1;
}

// Takes -1 for no row. An unchanged index costs no repaint, which matters as each mouse motion
// comes through here.
void RibbonUndoList::SetHot(int index)
{
    if (index == mHot)
        return;
    mHot = index;
    Refresh();
}

void RibbonUndoList::Choose(int index)
{
    if (index < 0 || index >= static_cast<int>(mTitles.size()))
        return;
    // Copied because the lambda runs later, when this list may be gone.
    RibbonBar* bar = mBar;
    const int command = mCommand;
    CloseList();
    // After the list has gone: each command takes one action.
    bar->CallAfter([bar, command, index] {
        // Row 0 sends the command once, row 2 three times, which takes the action of that row and
        // those above it.
        for (int i = 0; i <= index; ++i)
            SendCommand(bar, command);
    });
}

void RibbonUndoList::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kMenuBack));
    dc.Clear();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const wxSize client = GetClientSize();
    for (int i = 0; i < static_cast<int>(mTitles.size()); ++i) {
        const wxRect row(0, i * kRowHeight, client.x, kRowHeight);
        // The rows from the top down to the hot one light up, the same ones Choose would take.
        // With mHot at -1 none does.
        if (i <= mHot) {
            dc.SetPen(wxPen(kHotBorder));
            dc.SetBrush(wxBrush(kHot));
            dc.DrawRectangle(row);
        }
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(Utf8(mTitles[static_cast<std::size_t>(i)]), row.x + kPad, row.y + (kRowHeight - dc.GetCharHeight()) / 2);
    }
}

// Lays the rows out at the end of construction, so the window has its size before Open places it.
// With keyTips on, OnPaint draws the letters that HandleKey accepts.
RibbonAppMenu::RibbonAppMenu(RibbonBar* bar, KitBar& model, bool keyTips)
    : wxPopupTransientWindow(bar, wxBORDER_NONE), mBar(bar), mModel(model), mKeyTips(keyTips)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &RibbonAppMenu::OnPaint, this);
    // While it is open the toolkit gives it every key of the program: it
    // takes the focus as it opens (which it can only when it may), and its
    // keys stop at it.
    SetCanFocus(true);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (!HandleKey(e.GetKeyCode()))
            e.Skip();
    });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        const int hot = RowAt(e.GetPosition());
        if (hot == mHot)
            return;
        mHot = hot;
        // A row with items shows them as the pointer comes over it.
        if (hot >= 0) {
            const Row& row = mRows[static_cast<std::size_t>(hot)];
            // Expand rebuilds mRows, which ends the life of this reference, and sets mHot to -1.
            // Nothing may use row after the call; the next motion finds the hot row again.
            if (row.kind == Row::Kind::Element && row.element && row.element->HasDropDown() && row.enabled)
                Expand(row.element);
        }
        Refresh();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        const int row = RowAt(e.GetPosition());
        if (row >= 0) {
            // A copy, because choosing a row with items expands it, and that clears mRows.
            const Row chosen = mRows[static_cast<std::size_t>(row)];
            Choose(chosen);
        }
    });
    BuildRows();
}

void RibbonAppMenu::Open(const wxPoint& screen)
{
    // Needs the size that BuildRows has set, so that the toolkit can keep the menu on the screen.
    Position(screen, wxSize(0, 0));
    Popup();
}

// Lays out the left column, the right side and the bottom buttons, then sets the window's size.
// The order of mRows is also the order in which the arrow keys move and in which key tips are
// matched. Indices into the old rows mean nothing afterwards, so Expand resets mHot.
void RibbonAppMenu::BuildRows()
{
    mRows.clear();
    // Measures in the font OnPaint draws with, so the widths agree.
    wxClientDC measure(this);
    measure.SetFont(GetFont());
    int y = kPad;
    if (KitPanel* panel = mModel.MainPanel()) {
        for (const auto& e : panel->Elements()) {
            Row row;
            row.element = e.get();
            if (e->Class() == KitClass::Separator) {
                row.kind = Row::Kind::Separator;
                row.rect = wxRect(kPad, y, kLeftWidth - 2 * kPad, kSeparatorHeight);
                y += kSeparatorHeight;
            } else {
                row.command = e->Id();
                row.text = e->Text();
                row.description = e->Description();
                row.keyTip = KeyTipOf(e->KeyTip(), e->Text());
                row.key = FrameKeyText(mBar, e->Id());
                row.rect = wxRect(kPad, y, kLeftWidth - 2 * kPad, kRowHeight);
                // Prepare and rows like it stand for their items: they are
                // enabled as their own command says.
                row.enabled = CommandEnabled(mBar, e->Id());
                y += kRowHeight;
            }
            mRows.push_back(row);
        }
    }
    // Three rows and one separator give 6 + 3 * 42 + 9 = 141, and 147 with the lower margin.
    const int leftBottom = y + kPad;

    // The right side: the items of the expanded row, or the recent files.
    int right = kPad;
    const int x = kLeftWidth;
    // The element belongs to the model and may have been removed since it was expanded; then the
    // recent files show instead.
    if (mExpanded && KitElement::IsLive(mExpanded)) {
        bool captioned = false;
        for (const auto& sub : mExpanded->SubItems()) {
            Row row;
            row.element = sub.get();
            row.text = sub->Text();
            row.description = sub->Description();
            row.keyTip = KeyTipOf(sub->KeyTip(), sub->Text());
            if (sub->Class() == KitClass::Label) {
                row.kind = Row::Kind::Caption;
                wxFont bold = GetFont();
                bold.MakeBold();
                measure.SetFont(bold);
                // Wrapped in bold, as captions are painted, and without the '&' marks, which would
                // count in the width. The room is 320 - 12 - 4 = 304 pixels.
                row.lines = WrapText(measure, Shown(row.text).utf8_string(), kRightWidth - 2 * kPad - 4);
                // The normal font comes back for the line height below and for the bottom buttons,
                // which are measured with the same dc.
                measure.SetFont(GetFont());
                // One line takes 26 pixels, and each further line adds one character height.
                const int height =
                    kCaptionHeight + (static_cast<int>(row.lines.size()) - 1) * measure.GetCharHeight();
                row.rect = wxRect(x, right, kRightWidth, height);
                right += height;
                captioned = true;
            } else if (sub->Class() == KitClass::Separator) {
                row.kind = Row::Kind::Separator;
                row.rect = wxRect(x + kPad, right, kRightWidth - 2 * kPad, kSeparatorHeight);
                right += kSeparatorHeight;
            } else {
                row.kind = Row::Kind::Item;
                row.command = sub->Id();
                row.key = FrameKeyText(mBar, sub->Id());
                row.enabled = CommandEnabled(mBar, sub->Id());
                row.rect = wxRect(x + kPad, right, kRightWidth - 2 * kPad, kRowHeight);
                right += kRowHeight;
            }
            mRows.push_back(row);
        }
        // An expanded row without items leaves the height of one caption empty on the right.
        if (!captioned && mRows.size() > 0 && mExpanded->SubItems().empty())
            right += kCaptionHeight;
    } else if (!mModel.RecentCaption().empty()) {
        Row caption;
        caption.kind = Row::Kind::Caption;
        caption.text = mModel.RecentCaption();
        // OnPaint draws a caption from its lines and not from its text, so the single line must be
        // filled in here.
        caption.lines = {caption.text};
        caption.rect = wxRect(x, right, kRightWidth, kCaptionHeight);
        right += kCaptionHeight;
        mRows.push_back(caption);
        const std::vector<std::string>& files = mModel.RecentFiles();
        for (std::size_t i = 0; i < files.size(); ++i) {
            Row row;
            row.kind = Row::Kind::Recent;
            // The recent files use consecutive command ids, so the file at index 2 sends the first
            // command plus 2.
            row.command = mModel.RecentFirstCommand() + static_cast<int>(i);
            row.text = RecentFileList::MenuText(i, files[i]);
            row.description = files[i];
            // The tips count from 1, so digit keys choose files, unless an earlier row has the
            // same tip.
            row.keyTip = std::to_string(i + 1);
            row.rect = wxRect(x + kPad, right, kRightWidth - 2 * kPad, kRecentHeight);
            right += kRecentHeight;
            mRows.push_back(row);
        }
    }

    // The taller side decides, with at least 6 * 42 = 252 pixels. With 147 on the left, and a
    // caption and three files on the right (6 + 26 + 72 + 6 = 110), the body is 252 high.
    const int bodyHeight = std::max({leftBottom, right + kPad, 6 * kRowHeight});
    // The bottom row: its buttons from the right edge leftwards.
    int bx = kLeftWidth + kRightWidth - kPad;
    const auto& bottom = mModel.BottomButtons();
    // Walked backwards while bx moves left, so the buttons appear in the model's order from left
    // to right.
    for (auto it = bottom.rbegin(); it != bottom.rend(); ++it) {
        const KitElement& e = **it;
        Row row;
        row.kind = Row::Kind::Bottom;
        row.element = it->get();
        row.command = e.Id();
        row.text = e.Text();
        row.keyTip = KeyTipOf(e.KeyTip(), e.Text());
        row.enabled = CommandEnabled(mBar, e.Id());
        // Text plus 34 pixels for the image and margins. A text 40 wide gives a button of 74, and
        // the last button then starts at 556 - 6 - 74 = 476.
        const int width = measure.GetTextExtent(Shown(e.Text())).x + 16 + 3 * kPad;
        bx -= width;
        row.rect = wxRect(bx, bodyHeight + 5, width, kBottomHeight - 10);
        bx -= kPad;
        mRows.push_back(row);
    }
    // OnPaint gets the body's height back by taking kBottomHeight from this, so the two must
    // change together.
    mSize = wxSize(kLeftWidth + kRightWidth, bodyHeight + kBottomHeight);
    SetClientSize(mSize);
}

// Shows the items of element on the right; null brings the recent files back. The same element
// again does nothing, so pointer motion over an open row neither rebuilds the rows nor calls
// OnShowPopupMenu again.
void RibbonAppMenu::Expand(KitElement* element)
{
    if (element == mExpanded)
        return;
    mExpanded = element;
    // Called before the rows are built, so changes the element makes to its items in this call
    // show at once.
    if (element)
        element->OnShowPopupMenu();
    mHot = -1;
    BuildRows();
    Refresh();
}

int RibbonAppMenu::RowAt(const wxPoint& point) const
{
    for (std::size_t i = 0; i < mRows.size(); ++i) {
        const Row& row = mRows[i];
        // Separators and captions cannot be hit. Disabled rows can, so callers must check enabled,
        // as Choose does.
        if (row.rect.Contains(point) && row.kind != Row::Kind::Separator && row.kind != Row::Kind::Caption)
            return static_cast<int>(i);
    }
    return -1;
}

// Opens a row's items or runs its command. The row must be a copy and not an entry of mRows, which
// Expand clears.
void RibbonAppMenu::Choose(const Row& row)
{
    if (!row.enabled || row.kind == Row::Kind::Separator || row.kind == Row::Kind::Caption)
        return;
    // A row with items and no default command only expands. One with a default command runs it,
    // and its items are reached by pointing at it or with the Right key.
    if (row.kind == Row::Kind::Element && row.element && KitElement::IsLive(row.element) &&
        row.element->HasDropDown() && !row.element->DefaultCommand()) {
        Expand(row.element);
        return;
    }
    Run(row.command);
}

void RibbonAppMenu::Run(int command)
{
    // The menu closes first: the command may open a dialog or a document.
    RibbonBar* bar = mBar;
    // The bar is copied beforehand because dismissing leads through OnDismiss to the bar closing
    // this menu; from here on only locals are used.
    DismissAndNotify();
    bar->CallAfter([bar, command] { SendCommand(bar, command); });
}

// Returns true when the key is used up. On false the caller skips the event, so the key goes on.
bool RibbonAppMenu::HandleKey(int keyCode)
{
    if (keyCode == WXK_ESCAPE) {
        // Escape goes back one step at a time: first from the expanded items to the recent files,
        // then out of the menu.
        if (mExpanded) {
            Expand(nullptr);
            return true;
        }
        DismissAndNotify();
        return true;
    }
    // Indices into mRows of the rows the arrow keys may stop at; separators, captions and disabled
    // rows are passed over.
    std::vector<int> selectable;
    for (std::size_t i = 0; i < mRows.size(); ++i)
        if (mRows[i].kind != Row::Kind::Separator && mRows[i].kind != Row::Kind::Caption && mRows[i].enabled)
            selectable.push_back(static_cast<int>(i));
    if (keyCode == WXK_DOWN || keyCode == WXK_UP) {
        if (selectable.empty())
            return true;
        // The arrows wrap around. With selectable rows 0, 2 and 3, Down from 3 goes to 0 and Up
        // from 0 goes to 3. If the hot row is not among them, Down starts at the first and Up at
        // the last.
        auto at = std::find(selectable.begin(), selectable.end(), mHot);
        if (at == selectable.end())
            mHot = keyCode == WXK_DOWN ? selectable.front() : selectable.back();
        else if (keyCode == WXK_DOWN)
            mHot = ++at == selectable.end() ? selectable.front() : *at;
        else
            mHot = at == selectable.begin() ? selectable.back() : *--at;
        Refresh();
        return true;
    }
    if (keyCode == WXK_RETURN || keyCode == WXK_NUMPAD_ENTER) {
        if (mHot >= 0 && mHot < static_cast<int>(mRows.size())) {
            // Copied for the same reason as in the mouse handler: Choose may rebuild mRows.
            const Row row = mRows[static_cast<std::size_t>(mHot)];
            Choose(row);
        }
        return true;
    }
    if (keyCode == WXK_RIGHT && mHot >= 0 && mHot < static_cast<int>(mRows.size())) {
        KitElement* e = mRows[static_cast<std::size_t>(mHot)].element;
        if (e && mRows[static_cast<std::size_t>(mHot)].kind == Row::Kind::Element && e->HasDropDown())
            Expand(e);
        return true;
    }
    // The range is checked before isalnum, which is undefined for values outside unsigned char,
    // such as the toolkit's codes for special keys.
    if (keyCode > 0 && keyCode < 128 && std::isalnum(keyCode)) {
        const std::string typed(1, static_cast<char>(std::toupper(keyCode)));
        for (const Row& row : mRows) {
            // The first row with the tip wins. A disabled row can match too; Choose then does
            // nothing, and the key is still used up.
            if (TipOf(row.keyTip) == typed && row.kind != Row::Kind::Caption) {
                const Row chosen = row;
                Choose(chosen);
                return true;
            }
        }
        // A letter or digit that matches no row is swallowed, so it does not reach the program
        // behind the menu.
        return true;
    }
    return false;
}

void RibbonAppMenu::OnDismiss()
{
    // The bar is told only while it still holds this very menu, so a menu it has already let go
    // of, or replaced, does not close another one.
    if (mBar && mBar->ApplicationMenu() == this)
        mBar->CloseApplicationMenu();
}

void RibbonAppMenu::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const int bodyHeight = size.y - kBottomHeight;
    dc.SetBackground(wxBrush(kMenuBack));
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kRightBack));
    dc.DrawRectangle(kLeftWidth, 0, kRightWidth, bodyHeight);
    dc.SetBrush(wxBrush(kBottomBack));
    dc.DrawRectangle(0, bodyHeight, size.x, kBottomHeight);
    dc.SetPen(wxPen(kBorder));
    dc.DrawLine(kLeftWidth, 0, kLeftWidth, bodyHeight);
    // With a transparent brush the outline below leaves the areas already painted as they are.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);

    const wxFont normal = GetFont();
    wxFont bold = normal;
    bold.MakeBold();
    for (std::size_t i = 0; i < mRows.size(); ++i) {
        const Row& row = mRows[i];
        const bool hot = static_cast<int>(i) == mHot && row.enabled;
        // The expanded row on the left stays lit while the pointer or the keys move among its
        // items on the right.
        const bool open = row.element && row.element == mExpanded && row.kind == Row::Kind::Element;
        if (hot || open) {
            dc.SetPen(wxPen(kHotBorder));
            dc.SetBrush(wxBrush(kHot));
            dc.DrawRoundedRectangle(row.rect, 2);
        }
        dc.SetTextForeground(row.enabled ? *wxBLACK : kGreyText);
        dc.SetFont(normal);
        switch (row.kind) {
        case Row::Kind::Separator:
            dc.SetPen(wxPen(kBorder));
            dc.DrawLine(row.rect.x + 40, row.rect.y + row.rect.height / 2, row.rect.GetRight(),
                        row.rect.y + row.rect.height / 2);
            break;
        case Row::Kind::Caption: {
            dc.SetFont(bold);
            dc.SetTextForeground(kCaptionText);
            for (std::size_t line = 0; line < row.lines.size(); ++line)
                dc.DrawText(Utf8(row.lines[line]), row.rect.x + kPad + 2,
                            row.rect.y + 5 + static_cast<int>(line) * dc.GetCharHeight());
            dc.SetPen(wxPen(kBorder));
            dc.DrawLine(row.rect.x + kPad, row.rect.GetBottom() - 2, row.rect.GetRight() - kPad,
                        row.rect.GetBottom() - 2);
            break;
        }
        case Row::Kind::Element:
        case Row::Kind::Item: {
            const wxBitmap image = row.element ? mBar->ElementImage(*row.element, true) : wxBitmap();
            if (image.IsOk())
                dc.DrawBitmap(row.enabled ? image : image.ConvertToDisabled(), row.rect.x + 4, row.rect.y + 5, true);
            const int textX = row.rect.x + 44;
            // The key, right-aligned before the arrow of a row with items.
            const bool arrow = row.kind == Row::Kind::Element && row.element && row.element->HasDropDown();
            // The key ends 18 pixels from the right edge when there is an arrow, which starts 10
            // pixels from it, and 8 pixels otherwise.
            if (!row.key.empty()) {
                dc.SetTextForeground(kGreyText);
                const wxSize key = dc.GetTextExtent(Utf8(row.key));
                dc.DrawText(Utf8(row.key), row.rect.GetRight() - (arrow ? 18 : 8) - key.x,
                            row.rect.y + (row.rect.height - key.y) / 2);
                dc.SetTextForeground(row.enabled ? *wxBLACK : kGreyText);
            }
            if (row.kind == Row::Kind::Item && !row.description.empty()) {
                dc.SetFont(bold);
                dc.DrawText(Shown(row.text), textX, row.rect.y + 4);
                dc.SetFont(normal);
                dc.SetTextForeground(kGreyText);
                // A description wider than the row less 50 pixels, 308 - 50 = 258, is cut to its
                // first 48 characters. The cut counts characters and does not measure them.
                const wxString line = dc.GetTextExtent(Utf8(row.description)).x > row.rect.width - 50
                                          ? Utf8(row.description).Left(48) + "..."
                                          : Utf8(row.description);
                dc.DrawText(line, textX, row.rect.y + 22);
            } else {
                dc.DrawText(Shown(row.text), textX, row.rect.y + (row.rect.height - dc.GetCharHeight()) / 2);
            }
            if (arrow) {
                // The arrow of a row with items.
                const int ax = row.rect.GetRight() - 10;
                const int ay = row.rect.y + row.rect.height / 2;
                const wxPoint arrow[] = {{ax, ay - 4}, {ax + 4, ay}, {ax, ay + 4}};
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(row.enabled ? *wxBLACK : kGreyText));
                dc.DrawPolygon(3, arrow);
            }
            // Drawn last in the row, so the tip lies over the image's corner and its colours
            // disturb nothing after it.
            if (mKeyTips)
                DrawKeyTip(dc, TipOf(row.keyTip), wxPoint(row.rect.x + 26, row.rect.y + 24));
            break;
        }
        case Row::Kind::Recent:
            dc.DrawText(Utf8(row.text), row.rect.x + 6, row.rect.y + (row.rect.height - dc.GetCharHeight()) / 2);
            break;
        case Row::Kind::Bottom: {
            // A hot button already has its highlight from the top of the loop; the plain frame
            // would paint over it.
            if (!hot) {
                dc.SetPen(wxPen(kBorder));
                dc.SetBrush(wxBrush(kMenuBack));
                dc.DrawRoundedRectangle(row.rect, 2);
            }
            const wxBitmap image = row.element ? mBar->ElementImage(*row.element, false) : wxBitmap();
            if (image.IsOk())
                dc.DrawBitmap(row.enabled ? image : image.ConvertToDisabled(), row.rect.x + kPad,
                              row.rect.y + (row.rect.height - image.GetHeight()) / 2, true);
            dc.DrawText(Shown(row.text), row.rect.x + kPad + 20,
                        row.rect.y + (row.rect.height - dc.GetCharHeight()) / 2);
            if (mKeyTips)
                DrawKeyTip(dc, TipOf(row.keyTip), wxPoint(row.rect.x + 10, row.rect.y + row.rect.height - 10));
            break;
        }
        }
    }
}

// Lays out everything once: captions and image cells by group, then the sub-items as rows below.
// mCells and mImages are filled together, so the same position in both belongs to one image.
RibbonGalleryPopup::RibbonGalleryPopup(RibbonBar* bar, KitElement& gallery)
    : wxPopupTransientWindow(bar, wxBORDER_SIMPLE), mBar(bar), mGallery(gallery)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Its keys, as the application menu's.
    SetCanFocus(true);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE)
            DismissAndNotify();
        else
            e.Skip();
    });
    const KitImageList& images = gallery.PaletteImages();
    // Without a usable image size 32 is taken, which gives cells of 40: the image and 4 pixels on
    // each side, the offset OnPaint uses.
    const int size = images.Size() > 0 ? images.Size() : 32;
    const int cell = size + 8;
    constexpr int kColumns = 6;
    // The groups as given, the images past them in one more group; sizes
    // past the images end with the images.
    std::vector<std::pair<std::string, int>> groups;
    int given = 0;
    // A name without a size, or a size without a name, is left out.
    for (std::size_t g = 0; g < gallery.GroupNames().size() && g < gallery.GroupSizes().size(); ++g) {
        // With 10 images, sizes of 4, 20 and 3 become 4, 6 and 0, and a negative size becomes 0.
        // So given stays within the number of images, which keeps the clamp's bounds in order and
        // the image indices valid.
        const int count = std::clamp(gallery.GroupSizes()[g], 0, images.Count() - given);
        groups.emplace_back(gallery.GroupNames()[g], count);
        given += count;
    }
    if (given < images.Count())
        groups.emplace_back(std::string(), images.Count() - given);

    int y = 2;
    int index = 0;
    for (const auto& [name, count] : groups) {
        if (!name.empty()) {
            mCaptions.emplace_back(name, wxRect(0, y, kColumns * cell + 4, 22));
            y += 24;
        }
        // index runs on through all groups while i starts again in each, so every group begins on
        // a new row. In a group of 8, image 6 moves to column 0 of a second row.
        for (int i = 0; i < count; ++i, ++index) {
            const int column = i % kColumns;
            if (i > 0 && column == 0)
                y += cell;
            mCells.push_back({index, wxRect(2 + column * cell, y, cell, cell)});
            mImages.push_back(bar->Image(*images.At(index), size));
        }
        // Closes the group's last row. An empty group adds no row, though its caption, if it has a
        // name, still stands.
        if (count > 0)
            y += cell + 2;
    }
    int width = kColumns * cell + 4;
    // Keeps the height of at least one cell when there are no images.
    y = std::max(y, cell);

    // The sub-items under the images, as the rows of a menu.
    constexpr int kItemHeight = 24;
    for (const auto& owned : gallery.SubItems()) {
        KitElement* sub = owned.get();
        Item item;
        if (sub->Class() == KitClass::Separator) {
            // A separator keeps a null element, by which OnPaint knows it. Widths stay 0 for now,
            // because the widest text is not known yet.
            item.rect = wxRect(0, y, 0, kSeparatorHeight);
        } else {
            item.element = sub;
            item.text = sub->Text();
            // Command 0 marks a row that cannot be chosen. A label gets it and is therefore
            // disabled, without highlight or click.
            item.command = sub->Class() == KitClass::Label ? 0 : sub->Id();
            item.enabled = item.command != 0 && CommandEnabled(bar, item.command);
            item.rect = wxRect(0, y, 0, kItemHeight);
            // The text plus 40 pixels: it is drawn 28 from the left, which leaves 12 on the right.
            width = std::max(width, GetTextExtent(Utf8(item.text)).x + kPad * 2 + 28);
        }
        y += item.rect.height;
        mItems.push_back(std::move(item));
    }
    // Now that the final width is known, each row gets it, so rows can be hit and lit across the
    // whole drop-down.
    for (Item& item : mItems)
        item.rect.width = width;
    SetClientSize(width, y + 2);

    Bind(wxEVT_PAINT, &RibbonGalleryPopup::OnPaint, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        int hot = -1;
        for (const Cell& c : mCells)
            if (c.rect.Contains(e.GetPosition()))
                hot = c.index;
        int hotItem = -1;
        for (std::size_t i = 0; i < mItems.size(); ++i)
            if (mItems[i].enabled && mItems[i].rect.Contains(e.GetPosition()))
                hotItem = static_cast<int>(i);
        // Repaints only when the hot image or the hot item changes; -1 stands for none in both.
        if (hot != mHot || hotItem != mHotItem) {
            mHot = hot;
            mHotItem = hotItem;
            Refresh();
        }
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        for (const Cell& c : mCells)
            if (c.rect.Contains(e.GetPosition())) {
                Choose(c.index);
                return;
            }
        for (std::size_t i = 0; i < mItems.size(); ++i)
            if (mItems[i].rect.Contains(e.GetPosition())) {
                ChooseItem(i);
                return;
            }
    });
}

// Sends the command of a sub-item. Disabled rows, labels and separators do nothing and leave the
// drop-down open.
void RibbonGalleryPopup::ChooseItem(std::size_t index)
{
    if (index >= mItems.size() || !mItems[index].enabled || !mItems[index].command)
        return;
    // The drop-down closes first: the command may open a dialog.
    RibbonBar* bar = mBar;
    const int command = mItems[index].command;
    // The command and the bar are copied before this, because dismissing schedules the popup for
    // destruction.
    DismissAndNotify();
    bar->CallAfter([bar, command] { SendCommand(bar, command); });
}

// Selects the image in the gallery and sends the gallery's command with the image's index. The
// selection is set first, so a handler that reads it finds the new one. If the gallery has left
// the model meanwhile, the drop-down only closes.
void RibbonGalleryPopup::Choose(int index)
{
    RibbonBar* bar = mBar;
    const bool live = KitElement::IsLive(&mGallery);
    const int command = live ? mGallery.Id() : 0;
    if (live)
        mGallery.SetSelected(index);
    DismissAndNotify();
    if (live)
        bar->CallAfter([bar, command, index] { SendCommand(bar, command, index); });
}

// The popup ends its own life here. The destruction is deferred, so the handler that dismissed it
// can finish, and the test keeps it from being scheduled twice.
void RibbonGalleryPopup::OnDismiss()
{
    if (!wxTheApp->IsScheduledForDestruction(this))
        wxTheApp->ScheduleForDestruction(this);
}

void RibbonGalleryPopup::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kMenuBack));
    dc.Clear();
    wxFont bold = GetFont();
    bold.MakeBold();
    dc.SetFont(bold);
    for (const auto& [name, rect] : mCaptions) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kBottomBack));
        dc.DrawRectangle(rect);
        dc.SetTextForeground(kCaptionText);
        dc.DrawText(Utf8(name), rect.x + 6, rect.y + (rect.height - dc.GetCharHeight()) / 2);
    }
    for (std::size_t i = 0; i < mCells.size(); ++i) {
        const Cell& c = mCells[i];
        // The selected image gets a frame on the plain background, the hot one a filled frame. A
        // gallery that has gone has no selection.
        if (c.index == mHot || c.index == (KitElement::IsLive(&mGallery) ? mGallery.Selected() : -1)) {
            dc.SetPen(wxPen(kHotBorder));
            dc.SetBrush(wxBrush(c.index == mHot ? kHot : kMenuBack));
            dc.DrawRectangle(wxRect(c.rect).Deflate(1));
        }
        // An image that could not be made leaves its cell empty, but the cell can still be chosen.
        if (mImages[i].IsOk())
            dc.DrawBitmap(mImages[i], c.rect.x + 4, c.rect.y + 4, true);
    }
    dc.SetFont(GetFont());
    for (std::size_t i = 0; i < mItems.size(); ++i) {
        const Item& item = mItems[i];
        if (!item.element) {
            dc.SetPen(wxPen(kBorder));
            const int middle = item.rect.y + item.rect.height / 2;
            dc.DrawLine(item.rect.x + kPad, middle, item.rect.GetRight() - kPad, middle);
            continue;
        }
        if (static_cast<int>(i) == mHotItem && item.enabled) {
            dc.SetPen(wxPen(kHotBorder));
            dc.SetBrush(wxBrush(kHot));
            dc.DrawRectangle(wxRect(item.rect).Deflate(1));
        }
        // The element may have gone since the layout, and then the image is left out. The text was
        // copied into the item and is still drawn.
        const wxBitmap image = KitElement::IsLive(item.element) ? mBar->ElementImage(*item.element, false) : wxBitmap();
        if (image.IsOk())
            dc.DrawBitmap(item.enabled ? image : image.ConvertToDisabled(), item.rect.x + kPad,
                          item.rect.y + (item.rect.height - image.GetHeight()) / 2, true);
        dc.SetTextForeground(item.enabled ? *wxBLACK : kGreyText);
        dc.DrawText(Utf8(item.text), item.rect.x + kPad + 22, item.rect.y + (item.rect.height - dc.GetCharHeight()) / 2);
    }
}

}  // namespace vq::ui
