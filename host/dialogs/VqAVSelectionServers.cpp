/*
 * Fills two selection-server records, a table of callbacks each for selected page text and for
 * text selected inside a pop-up note's edit control, and registers them with the application. The
 * page-text callbacks receive a PDTextSelect as their data, which the server destroys when the
 * selection is lost; between gain and loss a registered drawing procedure highlights it in each
 * paint. The note callbacks receive the edit control itself and forward to it, without owning it.
 * The two paste callbacks get only a document handle, so they find the control through that
 * document's current selection.
 */
#include "host/dialogs/VqAVSelectionServers.h"

#include <cmath>

#include "Libraries/PageText/PageText.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/viewer/CVqAVPageView.h"
#include "platform/sys/VqSysText.h"

namespace {

using namespace vq::hft;
using Kind = CVqAVRegistries::ViewProcKind;

// Bit tested in the document's permissions before copying is offered: 0x14 & 0x10 is non-zero and
// allows it, 0x04 & 0x10 is zero and does not.
constexpr ASInt32 kPermCopy = 0x10;

// The registry is given the addresses of these records, and the accessors at the end return the
// same addresses, so they have static storage.
AVSelectionServerRec gText{};
AVSelectionServerRec gPopup{};

ASAtom TextAtom() { return VqASAtomFromString("Text"); }
ASAtom PopupAtom() { return VqASAtomFromString("PopupAnnot_TextEdit"); }

// Null without a running application, for a null handle, or when the template lookup finds
// nothing; callers test for it.
CVqAVDoc* DocOf(AVDoc handle)
{
    CVqAVApp* app = CVqAVApp::Current();
    return app && handle ? app->DocTemplate().Find(handle) : nullptr;
}

// ---- "Text"

void TextSelDrawProc(AVPageView handle, void*, void* clientData);

// The selection's words repaint, on its own page: inverted while the
// selection's repaint procedure is registered, plain once it is not. The
// view's active page is put back afterwards.
void RepaintSelection(CVqAVDoc& doc, PDTextSelect selection)
{
    CVqAVPageView* view = doc.GetPageView();
    if (!view)
        return;
    // The selection may lie on another page than the active one, so the view is switched for the
    // invalidation. Failures are swallowed so that control still reaches the restore below, which
    // has its own guard.
    const ASInt32 previous = view->GetPageNum();
    try {
        view->SetPageNum(VqPDTextSelectGetPageNumber(selection));
        view->InvalidateText(selection);
    } catch (...) {
    }
    VqAVGuardedCall([&] { view->SetPageNum(previous); });
}

ASAtom TextGetType() { return TextAtom(); }

// The inversion is drawn by the repaint procedure inside each paint: the
// view has no drawing outside paints, and an overlay toggled here as well
// would invert the words a second time.
void TextGot(AVDoc handle, void* data, ASBool)
{
    if (!data)
        return;
    VqAVGuardedCall([&] {
        CVqAVDoc* doc = DocOf(handle);
        if (!doc)
            return;
        // The document handle goes along as client data, which TextSelDrawProc compares with the
        // view's document. Registering comes before the repaint, so that the paint it causes finds
        // the procedure.
        doc->App().Registries().RegisterViewProc(Kind::Drawing, reinterpret_cast<AVRecordProc>(&TextSelDrawProc),
                                                 handle);
        RepaintSelection(*doc, static_cast<PDTextSelect>(data));
    });
}

void TextLose(AVDoc handle, void* data, ASBool)
{
    // The order matters: unregister first so the repaint comes out plain, repaint while the
    // selection can still be asked for its page, destroy last. The selection is destroyed even
    // when the document is no longer found, and the procedure is unregistered even when data is
    // null.
    VqAVGuardedCall([&] {
        CVqAVDoc* doc = DocOf(handle);
        if (doc)
            doc->App().Registries().UnregisterViewProc(
                Kind::Drawing, reinterpret_cast<AVRecordProc>(&TextSelDrawProc), handle);
        if (!data)
            return;
        if (doc)
            RepaintSelection(*doc, static_cast<PDTextSelect>(data));
        VqPDTextSelectDestroy(static_cast<PDTextSelect>(data));
    });
}

void TextSelDrawProc(AVPageView handle, void*, void* clientData)
{
    VqAVGuardedCall([&] {
        CVqAVPageView* view = CVqAVPageView::Find(handle);
        // Views of other documents are turned away here. The type check after it must precede the
        // cast, since the selection data is a PDTextSelect only under the "Text" type.
        if (!view || view->Document().Handle() != static_cast<AVDoc>(clientData))
            return;
        CVqAVDoc& doc = view->Document();
        if (doc.GetSelectionType() != TextAtom())
            return;
        auto selection = static_cast<PDTextSelect>(doc.GetSelection());
        if (selection && VqPDTextSelectGetPageNumber(selection) == view->GetPageNum())
            view->HighlightText(selection);
    });
}

ASBool TextCanSelectAll(AVDoc, void*) { return 1; }

ASBool TextSelectAll(AVDoc handle, void*)
{
    // Selects the words within the crop box of the current page, not of the whole document. The
    // result travels in a captured local, because a return inside the lambda leaves only the
    // lambda.
    ASBool made = 0;
    VqAVGuardedCall([&] {
        CVqAVDoc* doc = DocOf(handle);
        CVqAVPageView* view = doc ? doc->GetPageView() : nullptr;
        if (!view || !doc->GetPDDoc())
            return;
        const ASInt32 pageNum = view->GetPageNum();
        PDPage page = VqPDDocAcquirePage(doc->GetPDDoc(), pageNum);
        ASFixedRect crop{};
        try {
            VqPDPageGetCropBox(page, &crop);
        } catch (...) {
            // The acquired page has to be released on the failing path too, before the error
            // travels on to the guard.
            VqPDPageRelease(page);
            throw;
        }
        VqPDPageRelease(page);
        PDTextSelect selection = VqPDDocCreateTextSelect(doc->GetPDDoc(), pageNum, &crop);
        if (!selection)
            return;
        // A page without words gives an empty selection: nothing to show.
        if (VqPDTextSelectGetNumRanges(selection) == 0) {
            // This selection was never handed to the document, so TextLose will not see it and it
            // must be destroyed here.
            VqPDTextSelectDestroy(selection);
            return;
        }
        // From here the document holds the selection, and TextLose destroys it. The success flag
        // is set only once this call has returned.
        doc->SetSelection(TextAtom(), selection, 1);
        made = 1;
    });
    return made;
}

ASBool TextCanCopy(AVDoc handle, void* data)
{
    ASBool can = 0;
    VqAVGuardedCall([&] {
        CVqAVDoc* doc = DocOf(handle);
        if (!doc || !doc->GetPDDoc() || !data)
            return;
        const ASInt32 perms = VqPDDocGetPermissions(doc->GetPDDoc());
        // A value of -1 has all bits set and counts as unrestricted.
        can = perms == -1 || (perms & kPermCopy) != 0;
    });
    return can;
}

void TextCopy(AVDoc handle, void* data)
{
    VqAVGuardedCall([&] {
        CVqAVDoc* doc = DocOf(handle);
        std::u16string text;
        if (!doc || !data || !vq::pagetext::SelectionCopyText(static_cast<PDTextSelect>(data), text))
            return;
        // The clipboard is left untouched when the text cannot be extracted or converted.
        std::string utf8;
        if (vq::sys::Utf16ToUtf8(text, utf8))
            doc->App().Ui().SetClipboardText(utf8);
    });
}

void TextNothing(AVDoc, void*) {}

// ---- "PopupAnnot_TextEdit"

CVqCommentEditControl* Control(void* data) { return static_cast<CVqCommentEditControl*>(data); }

// The document's note edit, when a note's text is its selection.
CVqCommentEditControl* DocControl(AVDoc handle)
{
    // The type check protects the cast: under another type the selection data would not be an edit
    // control.
    CVqAVDoc* doc = DocOf(handle);
    if (!doc || doc->GetSelectionType() != PopupAtom())
        return nullptr;
    return Control(doc->GetSelection());
}

bool HasSelection(CVqCommentEditControl* c)
{
    // Equal ends mean a bare caret: 3 to 3 is no selection, 2 to 5 is one.
    long from = 0, to = 0;
    c->GetSelection(&from, &to);
    return from != to;
}

// Runs a yes/no body under the guard and turns its result into an ASBool. A body that raises never
// reaches the assignment, so the answer stays 0.
template <class Body>
ASBool Answer(Body&& body)
{
    ASBool answer = 0;
    VqAVGuardedCall([&] { answer = body() ? 1 : 0; });
    return answer;
}

ASAtom PopupGetType() { return PopupAtom(); }

void PopupGot(AVDoc, void* data, ASBool)
{
    if (CVqCommentEditControl* c = Control(data))
        VqAVGuardedCall([&] {
            // Both ends at the text length put the caret behind the last character with nothing
            // selected; for 12 characters that is 12 to 12.
            const long end = c->TextLength();
            c->SetSelection(end, end);
        });
}

ASBool PopupCanSelectAll(AVDoc, void* data)
{
    return Answer([&] { return data && Control(data)->TextLength() > 0; });
}

ASBool PopupSelectAll(AVDoc, void* data)
{
    return Answer([&] {
        if (!data)
            return false;
        // Succeeds on an empty note as well, selecting 0 to 0, although PopupCanSelectAll answers
        // no there.
        Control(data)->SetSelection(0, Control(data)->TextLength());
        return true;
    });
}

ASBool PopupCanDelete(AVDoc, void* data)
{
    return Answer([&] { return data && !Control(data)->IsReadOnly(); });
}

ASBool PopupDelete(AVDoc, void* data)
{
    return Answer([&] {
        // Read-only is tested again here, so the command holds even if PopupCanDelete was not
        // asked first.
        if (!data || Control(data)->IsReadOnly())
            return false;
        Control(data)->DeleteKey();
        return true;
    });
}

ASBool PopupCanCopy(AVDoc, void* data)
{
    return Answer([&] { return data && HasSelection(Control(data)); });
}

void PopupCopy(AVDoc, void* data)
{
    if (data)
        VqAVGuardedCall([&] { Control(data)->Copy(); });
}

ASBool PopupCanCut(AVDoc, void* data)
{
    return Answer([&] { return data && HasSelection(Control(data)) && !Control(data)->IsReadOnly(); });
}

ASBool PopupCut(AVDoc, void* data)
{
    return Answer([&] {
        if (!data || Control(data)->IsReadOnly())
            return false;
        Control(data)->Cut();
        return true;
    });
}

ASBool PopupCanPaste(AVDoc handle)
{
    return Answer([&] {
        CVqCommentEditControl* c = DocControl(handle);
        return c && !c->IsReadOnly() && c->CanPaste();
    });
}

void PopupPaste(AVDoc handle)
{
    VqAVGuardedCall([&] {
        CVqCommentEditControl* c = DocControl(handle);
        if (c && !c->IsReadOnly())
            c->Paste();
    });
}

}  // namespace

void RegisterTextSelectionServer(CVqAVApp& app)
{
    // Clearing the record first leaves the callbacks not assigned below null, also when
    // registration is repeated.
    gText = AVSelectionServerRec{};
    gText.size = sizeof(AVSelectionServerRec);
    gText.GetType = &TextGetType;
    gText.GettingSelection = &TextGot;
    gText.LosingSelection = &TextLose;
    gText.CanSelectAll = &TextCanSelectAll;
    gText.SelectAll = &TextSelectAll;
    gText.CanCopy = &TextCanCopy;
    gText.Copy = &TextCopy;
    gText.reserved60 = reinterpret_cast<AVRecordProc>(&TextNothing);
    VqAVGuardedCall([&] { app.Registries().RegisterSelectionServer(&gText); });
}

void RegisterPopupTextSelectionServer(CVqAVApp& app)
{
    // LosingSelection stays null: nothing here has to be released, as the control is not owned by
    // the selection.
    gPopup = AVSelectionServerRec{};
    gPopup.size = sizeof(AVSelectionServerRec);
    gPopup.GetType = &PopupGetType;
    gPopup.GettingSelection = &PopupGot;
    gPopup.CanSelectAll = &PopupCanSelectAll;
    gPopup.SelectAll = &PopupSelectAll;
    gPopup.CanDelete = &PopupCanDelete;
    gPopup.Delete = &PopupDelete;
    gPopup.CanCopy = &PopupCanCopy;
    gPopup.Copy = &PopupCopy;
    gPopup.CanCut = &PopupCanCut;
    gPopup.Cut = &PopupCut;
    gPopup.CanPaste = &PopupCanPaste;
    gPopup.Paste = &PopupPaste;
    VqAVGuardedCall([&] { app.Registries().RegisterSelectionServer(&gPopup); });
}

AVSelectionServer TextSelectionServer() { return &gText; }
AVSelectionServer PopupTextSelectionServer() { return &gPopup; }
