#pragma once
// The window of a pop-up note over the page view: a title area in the
// annotation's colour (subject, author, date, the close glyph and two
// grips), and below it the thread pane with the note's text and its
// replies, each reply a nested pane with a title band. The text edits are
// multi-line text controls: what is typed is written to Contents when the
// edit loses the focus; a locked annotation's edit is read-only.

#include <memory>
#include <vector>

#include <wx/event.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "host/dialogs/CVqCommentThread.h"
#include "host/dialogs/VqAVSelectionServers.h"
#include "host/viewer/CVqAVPageViewWindow.h"
#include "platform/ui/VqUiMouseLoop.h"

class CVqAVDoc;
class CVqPopupView;

// The pop-up moved (sent to the note itself after a move or resize) and a
// pane's content height changed (sent up to the outermost pane).
wxDECLARE_EVENT(VQ_EVT_POPUP_MOVED, wxCommandEvent);
wxDECLARE_EVENT(VQ_EVT_LAYOUT_CHANGED, wxCommandEvent);

// An edit bound to one annotation's Contents.
class CVqCommentEditUi : public wxTextCtrl {
public:
    CVqCommentEditUi(wxWindow* parent, CVqAVDoc& doc, CosObj annot);
    CosObj GetAnnot() const { return mAnnot; }
    // The text's height at the edit's width (16 when empty).
    int GetTextHeight(int width) const;
    // Reads Contents and the locked flag again.
    void Reload();
    // What losing the focus does: the document's selection is cleared and
    // a changed text is written back.
    void Commit();

    // What the note edit server works on: the document's selection data
    // while this edit has the focus.
    CVqCommentEditControl* Control() { return &mControl; }

private:
    // The server's requests carried out on the edit, through the program's
    // clipboard as UTF-8 text.
    class EditControl final : public CVqCommentEditControl {
    public:
        explicit EditControl(CVqCommentEditUi& edit) : mEdit(edit) {}
        long TextLength() override { return mEdit.GetLastPosition(); }
        void GetSelection(long* from, long* to) override { mEdit.GetSelection(from, to); }
        void SetSelection(long from, long to) override { mEdit.SetSelection(from, to); }
        bool IsReadOnly() override { return !mEdit.IsEditable(); }
        void DeleteKey() override;
        void Copy() override;
        void Cut() override;
        bool CanPaste() override;
        void Paste() override;

    private:
        CVqCommentEditUi& mEdit;
    };

    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    CVqAVDoc& mDoc;
    CosObj mAnnot;
    EditControl mControl{*this};
};

// The pane of one annotation and its replies; a reply pane has a title band.
// Replies added to the page later get a pane of their own (which takes the
// keys when the page is the active document's), and a reply's pane goes
// when its annotation is removed.
class CVqCommentsViewUi : public wxScrolledWindow {
public:
    CVqCommentsViewUi(wxWindow* parent, CVqAVDoc& doc, PDPage page, const CommentNode& node, bool reply);
    ~CVqCommentsViewUi() override;
    CosObj GetAnnot() const { return mNode.annot; }
    CVqCommentEditUi* Edit() const { return mEdit; }
    const std::vector<CVqCommentsViewUi*>& Replies() const { return mReplies; }
    void LayOutPane();
    int TotalHeight(int width) const;
    void AddReply(CosObj annot);
    void RemoveReply(CVqCommentsViewUi* pane);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLayoutChanged(wxCommandEvent& event);
    // Stops listening, with every pane below: a removed pane waits for the
    // end of the current event before it goes.
    void Listen(bool on);
    static void OnAnnotChanged(CosObj annot, ASAtom key, ASErrorCode error, void* clientData);
    static void OnAnnotAdded(PDPage page, CosObj annot, ASErrorCode error, void* clientData);
    static void OnReplyWillRemove(PDPage page, ASInt32 index, void* clientData);

    CVqAVDoc& mDoc;
    PDPage mPage;
    CommentNode mNode;
    bool mReply;
    bool mListening = false;
    CVqCommentEditUi* mEdit = nullptr;
    std::vector<CVqCommentsViewUi*> mReplies;
};

class CVqPopupPanel;

// The note's window as the note sees it; the toolkit's window goes with it
// once the current event is over.
class CVqPopupViewUi : public CVqPopupViewWindow {
public:
    CVqPopupViewUi(wxWindow* parent, CVqPopupView& note, const vq::ui::MouseLoopInput* input);
    ~CVqPopupViewUi() override;
    void Place(const AVDevRect& r, Show show) override;
    void SetShown(Show show) override;
    AVDevRect Rect() override;
    bool IsShown() override;
    void Invalidate() override;
    void FocusText() override;
    void TrackDrag(const std::function<void(AVDevPoint travel)>& track) override;

    CVqPopupPanel* Panel() const { return mPanel.get(); }

private:
    wxWeakRef<CVqPopupPanel> mPanel;
    const vq::ui::MouseLoopInput* mInput;
};

// The toolkit's window of a note.
class CVqPopupPanel : public wxWindow {
public:
    CVqPopupPanel(wxWindow* parent, CVqPopupView& note);
    void Detach() { mNote = nullptr; }
    CVqPopupView* Note() const { return mNote; }
    CVqCommentsViewUi* Thread() const { return mThread; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);

    CVqPopupView* mNote;
    CVqCommentsViewUi* mThread = nullptr;
};
