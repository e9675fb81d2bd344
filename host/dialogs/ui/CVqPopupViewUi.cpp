/*
 * Shows a note on the page as a window with an editable comment and its thread of replies.
 * CVqPopupViewUi controls a CVqPopupPanel, which paints the frame and passes mouse input to the
 * CVqPopupView. Inside it an outer CVqCommentsViewUi scrolls, holding one edit and a nested pane
 * for each reply. Changes of height climb from pane to pane as posted VQ_EVT_LAYOUT_CHANGED
 * events, while changes of the annotations arrive through notifications 22, 23 and 27. Those carry
 * the pane's address, so a pane must stop listening before it is destroyed. Typed text is written
 * to the annotation when the edit loses the focus.
 */
#include "host/dialogs/ui/CVqPopupViewUi.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/app/VqAVSys.h"
#include "host/dialogs/CVqPopupView.h"
#include "host/dialogs/VqAVPopupAnnots.h"
#include "host/viewer/CVqAVPageView.h"
#include "platform/ui/VqUiMouseLoop.h"
#include "platform/ui/VqUiServices.h"

using namespace vq::hft;

wxDEFINE_EVENT(VQ_EVT_POPUP_MOVED, wxCommandEvent);
wxDEFINE_EVENT(VQ_EVT_LAYOUT_CHANGED, wxCommandEvent);

namespace {

// The annotation's colour, yellow without one; and the text colour that
// reads on it.
wxColour AnnotColour(CosObj annot)
{
    wxColour colour(255, 255, 0);
    VqAVGuardedCall([&] {
        PDColorValue c{};
        if (VqPDAnnotGetColor(annot, &c)) {
            const ASUns32 ref = ColorValueToCOLORREF(c);
            // A COLORREF keeps red in its lowest byte: 0x0080FF would give red 255, green 128 and
            // blue 0.
            colour.Set(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
        }
    });
    return colour;
}

// The plain average of the channels decides. Yellow gives (255 + 255 + 0) / 3 = 170 and black
// text; pure blue gives 85 and white text.
wxColour TextOn(const wxColour& c) { return (c.Red() + c.Green() + c.Blue()) / 3 < 127 ? *wxWHITE : *wxBLACK; }

wxFont Arial(int pixels, wxFontWeight weight)
{
    // Sized in pixels, not points, because the bands and rectangles the text is drawn into are
    // fixed in pixels.
    wxFont font(wxFontInfo().FaceName("Arial"));
    font.SetPixelSize(wxSize(0, pixels));
    font.SetWeight(weight);
    return font;
}

template <class Proc>
void Register(ASInt32 number, void* pane, Proc proc, bool on)
{
    // Unregistering passes the same number, owner, procedure and pane as registering did, so that
    // the two calls name the same registration.
    CVqAVApp* app = CVqAVApp::Current();
    void* owner = app ? app->Owner() : nullptr;
    const auto p = reinterpret_cast<VqAVNotificationProc>(proc);
    VqAVGuardedCall([&] {
        on ? VqAVAppRegisterNotification(number, owner, p, pane) : VqAVAppUnregisterNotification(number, owner, p, pane);
    });
}

bool SamePage(PDPage a, PDPage b)
{
    // Pages are compared by document and number instead of by handle. A null page matches nothing,
    // not even another null.
    return a && b && VqPDPageGetDoc(a) == VqPDPageGetDoc(b) && VqPDPageGetNumber(a) == VqPDPageGetNumber(b);
}

bool ActiveDocShows(PDPage page)
{
    // AddReply asks this before it moves the focus, so a reply that arrives in a background
    // document does not take the keyboard away.
    CVqAVApp* app = CVqAVApp::Current();
    CVqAVDoc* doc = app ? app->ActiveDocument() : nullptr;
    return doc && page && doc->GetPDDoc() == VqPDPageGetDoc(page);
}

}  // namespace

// ---- The edit.

CVqCommentEditUi::CVqCommentEditUi(wxWindow* parent, CVqAVDoc& doc, CosObj annot)
    : wxTextCtrl(parent, 1, wxEmptyString, wxDefaultPosition, wxSize(58, 28), wxTE_MULTILINE | wxTE_NO_VSCROLL | wxBORDER_NONE),
      mDoc(doc), mAnnot(annot)
{
    SetFont(Arial(16, wxFONTWEIGHT_THIN));
    Reload();
    Bind(wxEVT_SET_FOCUS, &CVqCommentEditUi::OnSetFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CVqCommentEditUi::OnKillFocus, this);
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        wxCommandEvent changed(VQ_EVT_LAYOUT_CHANGED);
        // Posted, not handled at once: the new layout resizes this very edit, which should first
        // finish its own text event.
        wxPostEvent(GetParent(), changed);
        e.Skip();
    });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) {
        wxMouseEvent press(wxEVT_RIGHT_DOWN);
        GetParent()->GetEventHandler()->ProcessEvent(press);
    });
}

void CVqCommentEditUi::Reload()
{
    std::string contents;
    ReadAnnotTexts(mAnnot, nullptr, nullptr, nullptr, &contents);
    // ChangeValue raises no text event, unlike SetValue, so loading the contents does not look
    // like typing.
    ChangeValue(wxString::FromUTF8(contents));
    SetEditable(!IsAnnotLocked(mAnnot));
}

// Estimates the height the text needs at a given width. The width is a parameter because the panes
// ask before they size the edit.
int CVqCommentEditUi::GetTextHeight(int width) const
{
    const wxString text = GetValue();
    if (text.empty())
        return CommentLayout::kEmptyEditHeight;
    wxClientDC dc(const_cast<CVqCommentEditUi*>(this));
    dc.SetFont(GetFont());
    const int lineHeight = dc.GetCharHeight();
    int lines = 0;
    // The null escape character turns off wxSplit's escaping; with the default one, a backslash in
    // the comment would be treated specially.
    for (const wxString& paragraph : wxSplit(text, '\n', '\0')) {
        const int w = dc.GetTextExtent(paragraph).GetWidth();
        // Rounds up the paragraph's width over the usable width, which is 8 pixels less than the
        // edit's. At width 108 a paragraph of 250 pixels takes (250 + 99) / 100 = 3 lines. A blank
        // paragraph gives 0 and is raised to 1, and a width of 8 or less counts one line instead
        // of dividing by zero or less.
        lines += std::max(1, width > 8 ? (w + width - 9) / (width - 8) : 1);
    }
    return lines * lineHeight + 4;
}

void CVqCommentEditUi::EditControl::DeleteKey()
{
    long from = 0, to = 0;
    mEdit.GetSelection(&from, &to);
    // Without a selection the character after the caret goes. At the end of the text min() gives
    // back the caret's own position, so nothing is removed.
    if (from == to)
        to = std::min(from + 1, mEdit.GetLastPosition());
    if (from != to)
        mEdit.Remove(from, to);
}

void CVqCommentEditUi::EditControl::Copy()
{
    const wxString text = mEdit.GetStringSelection();
    // An empty selection leaves the clipboard as it was.
    if (!text.empty())
        vq::ui::SetClipboardText(text.utf8_string());
}

void CVqCommentEditUi::EditControl::Cut()
{
    long from = 0, to = 0;
    mEdit.GetSelection(&from, &to);
    if (from == to)
        return;
    Copy();
    mEdit.Remove(from, to);
}

bool CVqCommentEditUi::EditControl::CanPaste()
{
    std::string text;
    return vq::ui::GetClipboardText(text);
}

void CVqCommentEditUi::EditControl::Paste()
{
    std::string text;
    if (vq::ui::GetClipboardText(text))
        mEdit.WriteText(wxString::FromUTF8(text));
}

void CVqCommentEditUi::OnSetFocus(wxFocusEvent& event)
{
    VqAVGuardedCall([&] {
        // While the user types here, the edit is also the document's selection, with Control() as
        // its data; Commit clears it again.
        mDoc.SetSelection(VqASAtomFromString("PopupAnnot_TextEdit"), Control(), 0);
        if (CVqAVPageView* view = mDoc.GetPageView())
            view->SetFocusAnnot(mAnnot);
    });
    event.Skip();
}

void CVqCommentEditUi::Commit()
{
    VqAVGuardedCall([&] { mDoc.ClearSelection(1); });
    WriteBackContents(mAnnot, GetValue().utf8_string());
}

void CVqCommentEditUi::OnKillFocus(wxFocusEvent& event)
{
    Commit();
    event.Skip();
}

// ---- The panes.

CVqCommentsViewUi::CVqCommentsViewUi(wxWindow* parent, CVqAVDoc& doc, PDPage page, const CommentNode& node, bool reply)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, reply ? 0 : wxVSCROLL),
      mDoc(doc), mPage(page), mNode(node), mReply(reply)
{
    // wxAutoBufferedPaintDC, used in OnPaint, requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!reply)
        SetScrollRate(0, 16);
    mEdit = new CVqCommentEditUi(this, doc, node.annot);
    // Each reply pane builds the panes of its own replies in the same way, so the windows nest
    // just as the thread does. Only the outermost one scrolls.
    for (const CommentNode& r : node.replies)
        mReplies.push_back(new CVqCommentsViewUi(this, doc, page, r, true));
    Bind(wxEVT_PAINT, &CVqCommentsViewUi::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        LayOutPane();
        e.Skip();
    });
    Bind(VQ_EVT_LAYOUT_CHANGED, &CVqCommentsViewUi::OnLayoutChanged, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
        // A press beside the text puts the caret at its end, but an edit that already has the
        // focus keeps its caret and selection.
        if (wxWindow::FindFocus() != mEdit) {
            mEdit->SetFocus();
            mEdit->SetInsertionPointEnd();
        }
    });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        // Mouse events do not climb to parent windows by themselves. Each pane converts the
        // position to its parent's coordinates and hands on a new event, until the panel's
        // OnMotion gets it.
        wxMouseEvent moved(wxEVT_MOTION);
        moved.SetPosition(GetParent()->ScreenToClient(ClientToScreen(e.GetPosition())));
        GetParent()->GetEventHandler()->ProcessEvent(moved);
    });
    Listen(true);
}

CVqCommentsViewUi::~CVqCommentsViewUi() { Listen(false); }

void CVqCommentsViewUi::Listen(bool on)
{
    // The flag keeps registrations paired: a pane silenced by its parent or by RemoveReply does
    // not unregister a second time in its destructor.
    if (on != mListening) {
        mListening = on;
        // Only a reply pane watches for its annotation's removal, since it has a parent pane that
        // can drop it.
        if (mReply)
            Register(23, this, &OnReplyWillRemove, on);
        Register(27, this, &OnAnnotChanged, on);
        Register(22, this, &OnAnnotAdded, on);
    }
    // Only switching off goes down the thread; each reply switches itself on in its constructor.
    if (!on)
        for (CVqCommentsViewUi* r : mReplies)
            r->Listen(false);
}

void CVqCommentsViewUi::AddReply(CosObj annot)
{
    mNode.replies.push_back(CommentNode{annot, {}});
    auto* pane = new CVqCommentsViewUi(this, mDoc, mPage, mNode.replies.back(), true);
    mReplies.push_back(pane);
    LayOutPane();
    // A reply that grew needs more room from its parent, while the outer pane just scrolls
    // further.
    if (mReply) {
        wxCommandEvent changed(VQ_EVT_LAYOUT_CHANGED);
        wxPostEvent(GetParent(), changed);
    }
    // A reply just written is typed into at once, in its own pane.
    if (ActiveDocShows(mPage)) {
        pane->Edit()->SetFocus();
        pane->Edit()->SetInsertionPointEnd();
    }
}

void CVqCommentsViewUi::RemoveReply(CVqCommentsViewUi* pane)
{
    const auto at = std::find(mReplies.begin(), mReplies.end(), pane);
    if (at == mReplies.end())
        return;
    mReplies.erase(at);
    // The node goes together with the pane. Otherwise the height calculations, which walk mNode,
    // would still count the removed reply.
    std::erase_if(mNode.replies, [&](const CommentNode& n) { return VqCosObjEqual(n.annot, pane->mNode.annot) != 0; });
    // Destruction may come later, so the pane is silenced and hidden at once; notifications must
    // not reach it in between.
    pane->Listen(false);
    pane->Hide();
    // The pane may be handling the event that removes its annotation.
    if (wxTheApp)
        wxTheApp->ScheduleForDestruction(pane);
    else
        pane->Destroy();
    LayOutPane();
    wxCommandEvent changed(VQ_EVT_LAYOUT_CHANGED);
    wxPostEvent(GetParent(), changed);
}

// Gives the height of this pane with its replies at the given width. ReplyTotalHeight walks the
// nodes and asks for the height of each text, which is measured in the edit that holds it, so text
// not yet written back counts too.
int CVqCommentsViewUi::TotalHeight(int width) const
{
    return ReplyTotalHeight(mNode, width, [this](CosObj annot, ASInt32 w) {
        // The panes of this thread measure their own edits.
        if (annot.id == mNode.annot.id && annot.doc == mNode.annot.doc)
            return mEdit->GetTextHeight(w);
        for (CVqCommentsViewUi* r : mReplies)
            if (annot.id == r->mNode.annot.id)
                return r->mEdit->GetTextHeight(w);
        return static_cast<int>(CommentLayout::kEmptyEditHeight);
    });
}

void CVqCommentsViewUi::LayOutPane()
{
    const int width = GetClientSize().x;
    std::vector<int> heights;
    // Only the edit's rectangle is taken from this layout, so the heights reported for replies are
    // placeholders. The loop below places the replies by their real heights.
    const CommentPaneLayout l = LayOutCommentPane(mNode, width, mReply, [&](CosObj annot, ASInt32 w) -> ASInt32 {
        if (annot.id == mNode.annot.id && annot.doc == mNode.annot.doc)
            return mEdit->GetTextHeight(w);
        return CommentLayout::kEmptyEditHeight;
    });
    // Child windows are placed relative to the visible area, so the scroll offset has to be added.
    // Scrolled down by two steps of 16 pixels, the origin is (0, -32).
    const wxPoint origin = mReply ? wxPoint(0, 0) : CalcScrolledPosition(wxPoint(0, 0));
    mEdit->SetSize(l.edit.left + origin.x, l.edit.top + origin.y, l.edit.right - l.edit.left, l.edit.bottom - l.edit.top);
    int y = l.edit.bottom + (mReply ? 0 : 1);
    for (CVqCommentsViewUi* r : mReplies) {
        const int rw = width - CommentLayout::kReplyIndent;
        const int rh = r->TotalHeight(rw);
        // A gap goes above and below each reply, so two neighbours stand twice kReplyGap apart.
        y += CommentLayout::kReplyGap;
        r->SetSize(CommentLayout::kReplyIndent + origin.x, y + origin.y, rw, rh);
        y += rh + CommentLayout::kReplyGap;
    }
    if (mReply) {
        // A reply cannot enlarge itself: its parent sets its size. If the height differs from what
        // the content needs, it asks the parent to lay out again; once they agree, the requests
        // stop.
        if (GetClientSize().y != y + 1) {
            wxCommandEvent changed(VQ_EVT_LAYOUT_CHANGED);
            wxPostEvent(GetParent(), changed);
        }
    } else {
        // The outer pane keeps its window size and only tells the scrollbar how tall the thread
        // is.
        SetVirtualSize(0, y);
    }
}

void CVqCommentsViewUi::OnLayoutChanged(wxCommandEvent&)
{
    // The event is handled here without Skip, so it goes no further by itself; a reply sends its
    // parent a new one and the outer pane ends the chain.
    LayOutPane();
    if (mReply) {
        wxCommandEvent changed(VQ_EVT_LAYOUT_CHANGED);
        wxPostEvent(GetParent(), changed);
    }
}

void CVqCommentsViewUi::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    // The outer pane has no title of its own, because the panel paints the heading of the parent
    // annotation.
    if (!mReply) {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        return;
    }
    const wxColour back = AnnotColour(mNode.annot);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(back));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetBrush(*wxWHITE_BRUSH);
    // The white body starts one pixel from the left and stops one above the bottom, so the colour
    // beneath stays visible as the title band, a left line and a bottom line.
    dc.DrawRectangle(1, CommentLayout::kTitleBand, size.x - 1, size.y - CommentLayout::kTitleBand - 1);
    std::string author, date;
    ReadAnnotTexts(mNode.annot, &author, nullptr, &date, nullptr);
    dc.SetTextForeground(TextOn(back));
    const wxRect band(2, 0, size.x - 4, CommentLayout::kTitleBand);
    dc.SetFont(Arial(11, wxFONTWEIGHT_BOLD));
    dc.DrawLabel("Re: " + wxString::FromUTF8(author), band, wxALIGN_LEFT | wxALIGN_BOTTOM);
    dc.SetFont(Arial(11, wxFONTWEIGHT_NORMAL));
    dc.DrawLabel(wxString::FromUTF8(date), band, wxALIGN_RIGHT | wxALIGN_BOTTOM);
}

void CVqCommentsViewUi::OnAnnotChanged(CosObj annot, ASAtom key, ASErrorCode, void* clientData)
{
    auto* self = static_cast<CVqCommentsViewUi*>(clientData);
    if (!self)
        return;
    // Every listening pane hears of every changed annotation, so it first checks that the change
    // is to its own.
    VqAVGuardedCall([&] {
        if (!VqPDAnnotEqual(annot, self->mNode.annot))
            return;
        // Contents are not reloaded while the user is typing in this edit, as that would overwrite
        // the unsaved text. F holds the annotation's flags, and with them whether it is locked.
        if (key == VqASAtomFromString("Contents") && wxWindow::FindFocus() != self->mEdit)
            self->mEdit->Reload();
        else if (key == VqASAtomFromString("F"))
            self->mEdit->SetEditable(!IsAnnotLocked(self->mNode.annot));
        // Other keys may change the colour, author or date drawn in the title band, so the pane is
        // repainted for those too.
        self->Refresh();
    });
}

void CVqCommentsViewUi::OnAnnotAdded(PDPage page, CosObj annot, ASErrorCode error, void* clientData)
{
    auto* self = static_cast<CVqCommentsViewUi*>(clientData);
    if (!self || error)
        return;
    VqAVGuardedCall([&] {
        // The thread shows the replies of its own page only.
        if (!SamePage(page, self->mPage) || !VqPDAnnotIsValid(annot) ||
            !IsMarkupAnnotSubtype(VqPDAnnotGetSubtype(annot)))
            return;
        // An annotation that answers nothing yields no dictionary here. Of all the panes, only the
        // one whose annotation is being answered takes the new reply.
        const CosObj irt = GetAnnotInReplyTo(annot);
        if (VqCosObjGetType(irt) != CosDict || !VqPDAnnotIsValid(irt) || !VqPDAnnotEqual(irt, self->mNode.annot))
            return;
        // A reply that already has a pane is not added twice.
        for (const CVqCommentsViewUi* r : self->mReplies)
            if (VqPDAnnotEqual(r->mNode.annot, annot))
                return;
        self->AddReply(annot);
    });
}

void CVqCommentsViewUi::OnReplyWillRemove(PDPage page, ASInt32 index, void* clientData)
{
    auto* self = static_cast<CVqCommentsViewUi*>(clientData);
    if (!self)
        return;
    VqAVGuardedCall([&] {
        // The notification gives only an index, so the annotation is looked up while it is still
        // on the page. The pane does not remove itself but has its parent drop it.
        if (!SamePage(page, self->mPage) || !VqPDAnnotEqual(VqPDPageGetAnnot(page, index), self->mNode.annot))
            return;
        if (auto* parent = dynamic_cast<CVqCommentsViewUi*>(self->GetParent()))
            parent->RemoveReply(self);
    });
}

// ---- The note.

CVqPopupViewUi::CVqPopupViewUi(wxWindow* parent, CVqPopupView& note, const vq::ui::MouseLoopInput* input)
    : mPanel(new CVqPopupPanel(parent, note)), mInput(input)
{
}

CVqPopupViewUi::~CVqPopupViewUi()
{
    // A note may go while its own window handles an event: the window goes
    // once that is over.
    if (CVqPopupPanel* panel = mPanel.get()) {
        // The panel can outlive this object until the scheduled destruction runs, so it is cut off
        // from the note first.
        panel->Detach();
        panel->Hide();
        if (wxTheApp)
            wxTheApp->ScheduleForDestruction(panel);
        else
            panel->Destroy();
    }
}

void CVqPopupViewUi::Place(const AVDevRect& r, Show show)
{
    CVqPopupPanel* panel = mPanel.get();
    if (!panel)
        return;
    // An unchanged or empty rectangle is not applied, which spares a needless layout, but the
    // visibility is set in either case.
    const wxRect target(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (panel->GetRect() != target && target.width > 0 && target.height > 0)
        panel->SetSize(target);
    SetShown(show);
}

void CVqPopupViewUi::SetShown(Show show)
{
    CVqPopupPanel* panel = mPanel.get();
    if (!panel || show == Show::Keep)
        return;
    if (show == Show::Hide) {
        panel->Hide();
        return;
    }
    // Raised as well as shown, so that the note comes out above others it overlaps.
    panel->Show();
    panel->Raise();
}

AVDevRect CVqPopupViewUi::Rect()
{
    CVqPopupPanel* panel = mPanel.get();
    if (!panel)
        return {};
    const wxRect r = panel->GetRect();
    // Right and bottom lie just past the window, the inverse of Place: x 10 with width 230 gives
    // right 240.
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

bool CVqPopupViewUi::IsShown() { return mPanel && mPanel->IsShown(); }

void CVqPopupViewUi::Invalidate()
{
    if (mPanel)
        mPanel->Refresh();
}

void CVqPopupViewUi::FocusText()
{
    if (!mPanel || !mPanel->Thread())
        return;
    CVqCommentEditUi* edit = mPanel->Thread()->Edit();
    edit->SetFocus();
    edit->SetInsertionPointEnd();
}

void CVqPopupViewUi::TrackDrag(const std::function<void(AVDevPoint travel)>& track)
{
    CVqPopupPanel* panel = mPanel.get();
    if (!panel || !panel->GetParent())
        return;
    wxWindow* canvas = panel->GetParent();
    vq::ui::MouseLoopInput input = mInput ? *mInput : vq::ui::MouseLoopInput{};
    // Travel is measured from the starting point, not from the previous step: from (100, 50) to
    // (130, 45) it is (30, -5). Positions are taken in the parent window because the panel's own
    // coordinates would shift as the panel moves.
    const wxPoint start = canvas->ScreenToClient(input.screenPosition ? input.screenPosition() : wxGetMousePosition());
    vq::ui::RunMouseLoop(canvas, [&](const wxPoint& p) { track({p.x - start.x, p.y - start.y}); }, input);
}

CVqPopupPanel::CVqPopupPanel(wxWindow* parent, CVqPopupView& note)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(230, 150), wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE),
      mNote(&note)
{
    // Stays hidden until Place or SetShown shows it, so it does not flash at the default position.
    Hide();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The existing replies are loaded once here; later ones come to the panes through
    // notifications.
    CommentNode node{note.GetParentAnnot(), LoadReplies(note.GetPage(), note.GetParentAnnot())};
    mThread = new CVqCommentsViewUi(this, note.GetDoc(), note.GetPage(), node, false);
    mThread->SetSize(3, 30, 224, 105);
    Bind(wxEVT_PAINT, &CVqPopupPanel::OnPaint, this);
    Bind(wxEVT_SIZE, &CVqPopupPanel::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CVqPopupPanel::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CVqPopupPanel::OnRightDown, this);
    Bind(wxEVT_MOTION, &CVqPopupPanel::OnMotion, this);
    Bind(wxEVT_SET_CURSOR, [](wxSetCursorEvent& e) { e.SetCursor(wxCursor(wxCURSOR_ARROW)); });
    // Command events climb to the parent windows when nobody handles them. These empty handlers
    // end both kinds here, before they reach the page.
    Bind(VQ_EVT_POPUP_MOVED, [](wxCommandEvent&) {});
    Bind(VQ_EVT_LAYOUT_CHANGED, [](wxCommandEvent&) {});
}

void CVqPopupPanel::OnSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    // Leaves a 3 pixel border at the sides, 30 pixels for the heading and 15 at the bottom. The
    // initial 230 by 150 gives the 224 by 105 set in the constructor. The size is kept from going
    // negative because wxWidgets reads -1 as "default size", which a height of 44 would otherwise
    // produce.
    if (mThread)
        mThread->SetSize(3, 30, std::max(0, size.x - 6), std::max(0, size.y - 45));
    Refresh();
    event.Skip();
}

void CVqPopupPanel::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize w = GetClientSize();
    // A panel waiting for its destruction can still be painted, so a missing note must be allowed
    // for.
    const CosObj parent = mNote ? mNote->GetParentAnnot() : CosObj{};
    const wxColour back = AnnotColour(parent);
    const wxColour fore = TextOn(back);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    std::string author, subject, date;
    if (mNote)
        ReadAnnotTexts(parent, &author, &subject, &date, nullptr);
    dc.SetTextForeground(fore);
    dc.SetFont(Arial(13, wxFONTWEIGHT_BOLD));
    dc.DrawLabel(wxString::FromUTF8(subject), wxRect(5, 2, 100, 12), wxALIGN_LEFT | wxALIGN_BOTTOM);
    dc.SetFont(Arial(13, wxFONTWEIGHT_MEDIUM));
    dc.DrawLabel(wxString::FromUTF8(author), wxRect(5, 15, 100, 12), wxALIGN_LEFT | wxALIGN_BOTTOM);
    dc.DrawLabel(wxString::FromUTF8(date), wxRect(w.x - 114, 2, 100, 12), wxALIGN_RIGHT | wxALIGN_BOTTOM);
    // The closing cross is only drawn; a press on it reaches the note like any other, through
    // OnLeftDown.
    dc.DrawLabel("x", wxRect(w.x - 10, 4, 6, 8), wxALIGN_RIGHT | wxALIGN_BOTTOM);
    dc.SetPen(wxPen(fore, 1));
    // DrawLine leaves out its end point, so both corner lines end one pixel outside the window to
    // reach its edge.
    dc.DrawLine(w.x - 10, w.y, w.x, w.y - 10);
    dc.DrawLine(9, w.y - 2, -1, w.y - 12);
}

void CVqPopupPanel::OnLeftDown(wxMouseEvent& event)
{
    if (CVqPopupView* note = mNote) {
        const wxPoint p = event.GetPosition();
        VqAVGuardedCall([&] { note->OnLButtonDown({p.x, p.y}); });
        wxCommandEvent moved(VQ_EVT_POPUP_MOVED);
        // The press may start a drag or end the note, so mNote is read again before the moved
        // event is sent.
        if (mNote)
            GetEventHandler()->ProcessEvent(moved);
    }
}

void CVqPopupPanel::OnRightDown(wxMouseEvent&)
{
    if (CVqPopupView* note = mNote)
        VqAVGuardedCall([&] { note->OnRButtonDown(); });
}

void CVqPopupPanel::OnMotion(wxMouseEvent& event)
{
    if (CVqPopupView* note = mNote) {
        // The note gets movement in the parent window's coordinates, but presses in those of the
        // panel.
        const wxPoint p = GetParent()->ScreenToClient(ClientToScreen(event.GetPosition()));
        VqAVGuardedCall([&] { note->OnMouseMove({p.x, p.y}, event.LeftIsDown()); });
    }
}
