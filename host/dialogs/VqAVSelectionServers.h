#pragma once
// The host's two selection servers, registered at start-up before the
// plug-ins:
// - "Text": words of a page, as a core text selection. Shown inverted on the
//   page view at every paint while it is the document's selection, copied to
//   the clipboard as Unicode text, and "select all" takes every word of the
//   view's current page.
// - "PopupAnnot_TextEdit": the text of a pop-up note being edited, as the
//   note's edit control (CVqCommentEditControl). Cut, delete and paste are
//   refused while the note is locked; copy and select all still work.

#include <string>

#include "core/hft/VqAVTypes.h"

class CVqAVApp;

// What the note edit server asks of a note's text control. The window layer
// implements it on its multi-line edit; the server never sees a window.
class CVqCommentEditControl {
public:
    virtual ~CVqCommentEditControl() = default;
    // Lengths and positions count characters of the control's text.
    virtual long TextLength() = 0;
    virtual void GetSelection(long* from, long* to) = 0;
    virtual void SetSelection(long from, long to) = 0;
    // A locked note's text is shown read-only.
    virtual bool IsReadOnly() = 0;
    // What the Delete key does: the selection goes, or the character after
    // the caret when nothing is selected.
    virtual void DeleteKey() = 0;
    // The selection to the clipboard; cut removes it afterwards.
    virtual void Copy() = 0;
    virtual void Cut() = 0;
    // Whether the clipboard holds text, and that text in place of the
    // selection.
    virtual bool CanPaste() = 0;
    virtual void Paste() = 0;
};

void RegisterTextSelectionServer(CVqAVApp& app);
void RegisterPopupTextSelectionServer(CVqAVApp& app);
AVSelectionServer TextSelectionServer();
AVSelectionServer PopupTextSelectionServer();
