// Typing into a new FreeText in place: the keys, the box that grows with
// its text, the measuring of characters in the last built form, the caret
// (an overlay line of the view, toggled every 500 ms by a host timer) and
// the selection server that holds the session while the user types.

#include <algorithm>
#include <cmath>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/FreeTextSession.h"

namespace v5annots {

namespace {

using namespace vq::hft;

constexpr ASUns32 kCaretPeriodMs = 500;

bool IsNullObj(CosObj obj) { return VqCosObjGetType(obj) == CosNull; }

// Filled by RegisterFreeTextSelectionServer, or on first use by SelectionType(); selections are
// told apart by comparing this atom.
ASAtom gSelectionType = ASAtomNull;
// Registered by address, so it has static storage and outlives the call that registers it.
AVSelectionServerRec gServer;

ASAtom SelectionType()
{
    if (gSelectionType == ASAtomNull)
        gSelectionType = VqASAtomFromString(kFreeTextSelectionType);
    return gSelectionType;
}

// The data is the raw pointer StartFreeTextEditing gave to the host. Null passes through as null,
// so callers that may get none test the result.
FreeTextEditSession* Session(void* data) { return static_cast<FreeTextEditSession*>(data); }

// The host calls this from its timer, so an exception ends here and does not unwind into host
// code.
void CaretTimer(void* data)
{
    try {
        Session(data)->BlinkCaret();
    } catch (const CVqException&) {
    }
}

// Paints the form being typed over the page after the view has drawn. FreeTextDraw paints nothing
// during typing, so without this a repaint would lose the box. The callback comes for other views
// too, which are skipped.
void DrawOverPage(AVPageView view, void*, void* data)
{
    FreeTextEditSession* session = Session(data);
    if (!session || view != session->View())
        return;
    try {
        session->DrawForm();
    } catch (const CVqException&) {
    }
}

ASAtom ServerGetType() { return SelectionType(); }

// Shows the box and starts the two callbacks that keep it alive on screen. Each step has its own
// try, so a failed first drawing does not keep the caret timer or the page drawing from being
// registered.
void GainingSelection(AVDoc, void* data, ASBool highlight)
{
    FreeTextEditSession* session = Session(data);
    if (!session)
        return;
    try {
        if (highlight) {
            session->Invalidate();
            session->DrawForm();
        }
    } catch (const CVqException&) {
    }
    try {
        VqAVAppRegisterForPageViewDrawing(&DrawOverPage, session);
    } catch (const CVqException&) {
    }
    try {
        VqAVAppRegisterTimerProc(&CaretTimer, session, kCaretPeriodMs);
    } catch (const CVqException&) {
    }
}

// Takes the session back from the host and frees it on return. The timer goes first so that no
// blink comes between the steps below, and the page drawing goes before the unique_ptr destroys
// the session that callback reads.
void LosingSelection(AVDoc doc, void* data, ASBool highlight)
{
    std::unique_ptr<FreeTextEditSession> session(Session(data));
    if (!session)
        return;
    try {
        VqAVAppUnregisterTimerProc(&CaretTimer, session.get());
    } catch (const CVqException&) {
    }
    // However the selection goes (another selection, a Clear command), what
    // was typed is kept while the annotation is still on its page.
    try {
        // Commit clears the modified mark, so text already written by FreeTextLoseFocus is not
        // written a second time here.
        if (session->Modified() && VqPDAnnotIsValid(session->Annot()))
            session->Commit();
    } catch (const CVqException&) {
    }
    try {
        // A drawn caret is in its on phase: one blink erases it.
        if (session->CaretDrawn())
            session->BlinkCaret();
    } catch (const CVqException&) {
    }
    try {
        const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
        // The box is repainted only while the view still shows the session's page; on another page
        // its rectangle would mark an unrelated area.
        if (highlight && view && VqAVPageViewGetPageNum(view) == session->PageNum())
            session->Invalidate();
    } catch (const CVqException&) {
    }
    try {
        VqAVAppUnregisterForPageViewDrawing(&DrawOverPage);
    } catch (const CVqException&) {
    }
}

ASBool CanDelete(AVDoc, void* data) { return data ? 1 : 0; }

// The host's Delete command acts as the Delete key: it removes what follows the caret, not the
// annotation.
ASBool DeleteForwardCommand(AVDoc, void* data)
{
    if (!data)
        return 0;
    Session(data)->HandleKey(kAVKeyDelete);
    return 1;
}

}  // namespace

void RegisterFreeTextSelectionServer()
{
    // Clearing the record first leaves the callbacks not set below null.
    gServer = AVSelectionServerRec{};
    gServer.size = sizeof(AVSelectionServerRec);
    gServer.GetType = &ServerGetType;
    gServer.GettingSelection = &GainingSelection;
    gServer.LosingSelection = &LosingSelection;
    gServer.CanDelete = &CanDelete;
    gServer.Delete = &DeleteForwardCommand;
    // The atom is made now, while the core is surely up.
    gSelectionType = VqASAtomFromString(kFreeTextSelectionType);
    VqAVAppRegisterSelectionServer(&gServer);
}

// Returns the session of the view's document, or null when another kind of selection is active.
// typed is set apart from the result because the selection can be of the editor's type and still
// carry null data; callers that must stay out of the way of typing test typed.
FreeTextEditSession* EditingSession(AVPageView view, bool* typed)
{
    if (typed)
        *typed = false;
    const AVDoc doc = view ? VqAVPageViewGetAVDoc(view) : nullptr;
    if (!doc || VqAVDocGetSelectionType(doc) != SelectionType())
        return nullptr;
    if (typed)
        *typed = true;
    return Session(VqAVDocGetSelection(doc));
}

// Loads the session completely before the host sees it. When loading fails, for example because no
// font is found, the unique_ptr frees the session and the document's selection is left as it was.
bool StartFreeTextEditing(AVDoc doc, CosObj annot)
{
    auto session = std::make_unique<FreeTextEditSession>();
    try {
        session->LoadFromAnnot(annot);
    } catch (const CVqException&) {
        return false;
    }
    // The host owns the session from here: its losing selection frees it.
    VqAVDocSetSelection(doc, SelectionType(), session.release(), 1);
    return true;
}

// Applies one key to the lines and the caret, then rebuilds the form if the text was touched. It
// returns true for unhandled keys as well, so they count as consumed.
bool FreeTextEditSession::HandleKey(ASUns16 key)
{
    // With typing_ set, this blink can erase a caret but not draw one. A visible caret goes from
    // phase on to off and is erased at its old place; a hidden one only flips its phase. The
    // second blink at the end flips the phase back.
    typing_ = true;
    BlinkCaret();
    const auto length = [this](std::size_t line) { return lines_[line].size(); };
    // References to the members, so changing them below moves the caret itself.
    std::size_t& line = caretLine_;
    std::size_t& column = caretColumn_;
    switch (key) {
    // The column is cut to the shorter line and not remembered: from column 9 up to a line of 4
    // characters the caret lands at 4, and going down again leaves it at 4.
    case kAVKeyUp:
        if (line > 0) {
            --line;
            column = std::min(column, length(line));
        }
        break;
    case kAVKeyDown:
        if (line + 1 < lines_.size()) {
            ++line;
            column = std::min(column, length(line));
        }
        break;
    // At the end of a line the caret goes on to the start of the next one; at the end of the last
    // line it stays.
    case kAVKeyRight:
        if (column + 1 <= length(line)) {
            ++column;
        } else if (line + 1 < lines_.size()) {
            ++line;
            column = 0;
        }
        break;
    case kAVKeyLeft:
        if (column > 0) {
            --column;
        } else if (line > 0) {
            --line;
            column = length(line);
        }
        break;
    // Splits the line at the caret: "abcd" at column 2 becomes "ab" and "cd", with the caret
    // before the "c". The tail must be copied before the resize cuts it off.
    case kAVKeyReturn: {
        std::string tail = lines_[line].substr(column);
        lines_[line].resize(column);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(line) + 1, std::move(tail));
        ++line;
        column = 0;
        GrowHeight();
        modified_ = true;
        // A split makes no line wider, so the width check is left out.
        Rebuild(false);
        break;
    }
    // 8 is the ASCII backspace. The width is checked because joining two lines can give a wider
    // one.
    case 8:
        Backspace();
        modified_ = true;
        Rebuild(true);
        break;
    case kAVKeyDelete:
        DeleteForward();
        modified_ = true;
        Rebuild(true);
        break;
    case kAVKeyHome:
        column = 0;
        break;
    case kAVKeyEnd:
        column = length(line);
        break;
    default:
        // Takes printable ASCII only, and nothing more once the line is full. This limit keeps the
        // subtractions from kFreeTextMaxLine in Backspace and DeleteForward from going below zero.
        if (key >= 32 && key <= 126 && length(line) < kFreeTextMaxLine) {
            InsertChar(static_cast<char>(key));
            // The height must be settled before Rebuild, which lays the form out from rect_. It
            // comes after the insertion because GrowHeight does nothing for an empty text.
            GrowHeight();
            modified_ = true;
            Rebuild(true);
        }
        break;
    }
    typing_ = false;
    // With typing_ off again, a caret that was visible before the key is drawn at its new place;
    // one that was hidden waits for the timer.
    BlinkCaret();
    return true;
}

void FreeTextEditSession::InsertChar(char c)
{
    lines_[caretLine_].insert(caretColumn_, 1, c);
    ++caretColumn_;
}

// Removes the character before the caret, or at column 0 joins the line to the one above as far as
// the length limit lets it. The caret ends where the two lines meet.
void FreeTextEditSession::Backspace()
{
    std::size_t& line = caretLine_;
    std::size_t& column = caretColumn_;
    if (column > 0) {
        lines_[line].erase(column - 1, 1);
        --column;
        return;
    }
    if (line == 0)
        return;
    std::string& previous = lines_[line - 1];
    std::string& current = lines_[line];
    // The column is taken before the append, while previous still has its old length, and the
    // erase comes last because it ends the life of current.
    if (previous.size() + current.size() <= kFreeTextMaxLine) {
        column = previous.size();
        previous += current;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
        // The line above is full, so its last character is dropped and the first of this line
        // takes its place, with the caret between them. current cannot be empty here: the two
        // sizes together exceed the limit that previous alone just reaches.
        --line;
    } else if (previous.size() == kFreeTextMaxLine) {
        previous.pop_back();
        previous += current.front();
        current.erase(0, 1);
        --line;
        column = previous.size() - 1;
    } else {
        column = previous.size();
        // Only as much as fits moves up. If the limit were 10, lines of 8 and 3 characters would
        // become 10 and 1, with the caret at column 8.
        const std::size_t n = kFreeTextMaxLine - previous.size();
        previous += current.substr(0, n);
        current.erase(0, n);
        --line;
    }
}

// The forward counterpart of Backspace; the caret does not move. At the end of a line the next one
// is drawn up, whole if both fit, else by the n characters there is room for.
void FreeTextEditSession::DeleteForward()
{
    std::string& current = lines_[caretLine_];
    if (caretColumn_ < current.size()) {
        current.erase(caretColumn_, 1);
        return;
    }
    if (caretLine_ + 1 >= lines_.size())
        return;
    std::string& next = lines_[caretLine_ + 1];
    if (next.size() + current.size() > kFreeTextMaxLine) {
        const std::size_t n = kFreeTextMaxLine - current.size();
        current += next.substr(0, n);
        next.erase(0, n);
    } else {
        current += next;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(caretLine_) + 1);
    }
}

// Builds the form, then measures it, since character positions are read from the built form. If
// the measured text is wider than the box, the box grows and both steps run once more, because the
// form's width comes from rect_.
void FreeTextEditSession::Rebuild(bool widthCheck)
{
    BuildAppearance();
    ReloadMeasuringText();
    if (widthCheck && GrowWidth()) {
        BuildAppearance();
        ReloadMeasuringText();
    }
    // A translucent form painted over its former self would let the old text show through, so the
    // page beneath is repainted first.
    if (hasOpacity_)
        Invalidate();
    DrawForm();
}

// Lowers the bottom edge when the lines need more room; the top stays and the box does not shrink.
// With three lines and hw_ 0.5 the need is 36 + 4 + 4 = 44.
void FreeTextEditSession::GrowHeight()
{
    if (lines_.size() == 1 && lines_[0].empty())
        return;
    const double needed = 12.0 * static_cast<double>(lines_.size()) + 8 * hw_ + 4;
    if (FixedToDouble(rect_.top) - FixedToDouble(rect_.bottom) < needed)
        rect_.bottom = rect_.top - FloatToFixed(needed);
}

// Moves the right edge out to the widest measured line plus TextX() as right margin. If the widest
// line ends at 83.5 and TextX() is 3, a box 80 wide becomes 86.5 wide. True tells the caller that
// the form must be built again.
bool FreeTextEditSession::GrowWidth()
{
    if (lines_.size() == 1 && lines_[0].empty())
        return false;
    double widest = 0;
    bool any = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        double right = 0;
        if (!lines_[i].empty() && CharRight(i, lines_[i].size() - 1, &right)) {
            widest = any ? std::max(widest, right) : right;
            any = true;
        }
    }
    // Nothing could be measured, for instance because no measuring text is loaded, so the width
    // stays.
    if (!any)
        return false;
    widest += TextX();
    if (FixedToDouble(rect_.right) - FixedToDouble(rect_.left) < widest) {
        rect_.right = rect_.left + FloatToFixed(widest);
        return true;
    }
    return false;
}

// Opens form_ as page content and keeps its first text element for CharRight. The text belongs to
// the opened form, so the two are kept and released together.
void FreeTextEditSession::ReloadMeasuringText()
{
    if (IsNullObj(form_))
        return;
    try {
        const CosObj resources = VqCosDictGet(form_, VqASAtomFromString("Resources"));
        // The identity stands in when the form has no Matrix of six numbers.
        ASFixedMatrix matrix{ASFixedOne, 0, 0, ASFixedOne, 0, 0};
        const CosObj m = VqCosDictGet(form_, VqASAtomFromString("Matrix"));
        if (VqCosObjGetType(m) == CosArray && VqCosArrayLength(m) == 6) {
            ASFixed* out[] = {&matrix.a, &matrix.b, &matrix.c, &matrix.d, &matrix.h, &matrix.v};
            for (ASInt32 i = 0; i < 6; ++i)
                *out[i] = VqCosFixedValue(VqCosArrayGet(m, i));
        }
        const PDEForm form = VqPDEFormCreateFromCosObj(&form_, &resources, &matrix);
        PDEText text = nullptr;
        try {
            // The box's path comes first when it is painted at all.
            const PDEContent content = VqPDEFormGetContent(form);
            for (ASInt32 i = 0, n = VqPDEContentGetNumElems(content); i < n && !text; ++i) {
                const PDEElement element = VqPDEContentGetElem(content, i);
                if (VqPDEGetType(reinterpret_cast<PDEObject>(element)) == 1)
                    text = reinterpret_cast<PDEText>(element);
            }
        } catch (...) {
            // The new form is not yet held by measuringForm_, so nobody else would release it.
            VqPDERelease(reinterpret_cast<PDEObject>(form));
            throw;
        }
        if (!text) {
            VqPDERelease(reinterpret_cast<PDEObject>(form));
            return;
        }
        // Done only once the new text is found, and before the fields are set, since it clears
        // both of them.
        ReleaseMeasuring();
        measuringForm_ = form;
        measuringText_ = text;
    } catch (const CVqException&) {
        // The earlier measuring text stays in use.
    }
}

// Gives the right edge of one character, measured from the left of the box. False means it could
// not be measured, and right is then left alone.
bool FreeTextEditSession::CharRight(std::size_t line, std::size_t column, double* right) const
{
    if (!measuringText_ || line >= lines_.size())
        return false;
    std::size_t index = column;
    for (std::size_t i = 0; i < line; ++i)
        index += lines_[i].size();
    try {
        ASFixedMatrix m{};
        ASFixedRect box{};
        const auto at = static_cast<ASInt32>(index);
        if (at >= VqPDETextGetNumBytes(measuringText_))
            return false;
        if (!VqPDETextGetMatrix(measuringText_, kPDETextChar, at, &m) ||
            !VqPDETextGetBBox(measuringText_, kPDETextChar, at, &box))
            return false;
        *right = FixedToDouble(m.h) + std::abs(FixedToDouble(box.right) - FixedToDouble(box.left));
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

void FreeTextEditSession::GetCaretPoints(ASInt32* x, ASInt32* top, ASInt32* bottom) const
{
    double px = FixedToDouble(rect_.left) + TextX();
    double right = 0;
    if (caretColumn_ > 0 && CharRight(caretLine_, caretColumn_ - 1, &right))
        px = FixedToDouble(rect_.left) + right;
    const double ty = FixedToDouble(rect_.top) - 4 * hw_ - 2 - 12.0 * static_cast<double>(caretLine_);
    const ASFixedPoint upper{FloatToFixed(px), FloatToFixed(ty)};
    const ASFixedPoint lower{FloatToFixed(px), FloatToFixed(ty - 12)};
    ASInt32 x2 = 0;
    VqAVPageViewPointToDevice(view_, &upper, x, top);
    VqAVPageViewPointToDevice(view_, &lower, &x2, bottom);
}

// Flips the phase and draws or erases the caret to match. Toggling the same outline twice restores
// the screen, so the points drawn are kept in caretPoints_ and used again for erasing.
void FreeTextEditSession::BlinkCaret()
{
    caretPhase_ = !caretPhase_;
    if (!view_)
        return;
    try {
        if (caretPhase_ && !typing_) {
            ASInt32 x = 0, top = 0, bottom = 0;
            GetCaretPoints(&x, &top, &bottom);
            caretPoints_[0] = x;
            caretPoints_[1] = top;
            caretPoints_[2] = x;
            caretPoints_[3] = bottom;
            VqAVPageViewToggleOutline(view_, caretPoints_, 2, 0);
            caretDrawn_ = true;
        } else if (caretDrawn_) {
            // The overlay line drawn last time goes, wherever the caret is now.
            caretDrawn_ = false;
            VqAVPageViewToggleOutline(view_, caretPoints_, 2, 0);
        }
    } catch (const CVqException&) {
    }
}

void FreeTextEditSession::DrawForm()
{
    if (!view_)
        return;
    // The first drawing of a session finds no form yet and goes through the same build, measure
    // and widen steps as Rebuild.
    if (IsNullObj(form_)) {
        GrowHeight();
        BuildAppearance();
        ReloadMeasuringText();
        if (GrowWidth()) {
            BuildAppearance();
            ReloadMeasuringText();
        }
    }
    AVDevRect rect{};
    VqAVPageViewRectToDevice(view_, &rect_, &rect);
    VqAVPageViewDrawCosObj(view_, form_, &rect);
}

// Flushes at once, so the page under the box is repainted before a DrawForm that follows.
void FreeTextEditSession::Invalidate()
{
    if (!view_)
        return;
    AVDevRect rect{};
    VqAVPageViewRectToDevice(view_, &rect_, &rect);
    VqAVPageViewInvalidateRect(view_, &rect);
    VqAVPageViewFlushInvalidRects(view_);
}

}  // namespace v5annots
