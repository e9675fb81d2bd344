#pragma once
// A FreeText annotation's text held for showing and typing: the Contents
// split into lines of at most 255 single-byte characters, the box, its fill,
// border and font, and the caret. From a session the plug-in writes the
// annotation's normal appearance (a filled, optionally stroked box with one
// text matrix per line, a line every 12 units, in /Arial 9) and, when typing
// ends, writes the text back into Contents.
//
// The editing half (keys, growth of the box, measuring, the caret and the
// selection server that holds a session while the user types) is
// FreeTextEditor.cpp's.

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/V5Annots/AppearanceBuilders.h"

namespace v5annots {

inline constexpr std::size_t kFreeTextMaxLine = 255;
inline constexpr const char* kFreeTextSelectionType = "FreeTextAnnot_TextEdit";

// The bytes of a line as a literal string's body: "(", ")" and "\" escaped
// and every byte outside 32 to 126 written as a three-digit octal escape, so
// no text ends the string or reaches the content as operators.
std::string EscapeLiteralString(std::string_view bytes);

class FreeTextEditSession {
public:
    // An empty session; takes the active viewer document, its page view and
    // the view's page (each left empty where the host has none).
    FreeTextEditSession();
    ~FreeTextEditSession();
    FreeTextEditSession(const FreeTextEditSession&) = delete;
    FreeTextEditSession& operator=(const FreeTextEditSession&) = delete;

    // Fills the session from the annotation: its text style (fill from C,
    // none without; DA's colour, size and font, Q), opacity flag, Rect, the
    // font (DA's, as its appearance or the form's resources hold it, else
    // Arial: the one its appearance already uses, else a new one in its
    // document; the core's bad parameter when there is none), border and
    // stroke operators, and the lines of Contents (every CR and every LF a
    // break; a line is cut at 255 characters). Raises what the core raises.
    void LoadFromAnnot(CosObj annot);

    // The text operators of every line: "(line) Tj" then the text matrix of
    // the next baseline, a leading lower each time (12 units at 9 points),
    // where Q places the next line.
    std::string BuildLineOperators() const;

    // Builds the appearance form from the session and keeps it as the
    // session's form. The form it replaces, never attached to the
    // annotation, is destroyed, so typing leaves one stream behind, not one
    // per key. Raises what the core raises.
    CosObj BuildAppearance();

    // When modified: Rect, AP N and Contents (lines joined by CR) written
    // back, then modified cleared. An unmodified session writes nothing.
    void Commit();

    void GetRect(ASFixedRect* rect) const { *rect = rect_; }

    // Editing (FreeTextEditor.cpp). Every key is reported handled.
    bool HandleKey(ASUns16 key);
    void GrowHeight();
    bool GrowWidth();
    void ReloadMeasuringText();
    // The caret's top and bottom in device space of the session's view.
    void GetCaretPoints(ASInt32* x, ASInt32* top, ASInt32* bottom) const;
    void BlinkCaret();
    void DrawForm();
    void Invalidate();

    // State that the editor, the handler and the tests read.
    const std::vector<std::string>& Lines() const { return lines_; }
    std::size_t CaretLine() const { return caretLine_; }
    std::size_t CaretColumn() const { return caretColumn_; }
    void SetCaret(std::size_t line, std::size_t column);
    bool Modified() const { return modified_; }
    CosObj Annot() const { return annot_; }
    CosObj Form() const { return form_; }
    CosObj FontDict() const { return font_; }
    bool HasOpacity() const { return hasOpacity_; }
    double HalfWidth() const { return hw_; }
    double TextX() const { return 4 * hw_; }
    AVDoc Doc() const { return doc_; }
    AVPageView View() const { return view_; }
    ASInt32 PageNum() const { return pageNum_; }
    bool CaretDrawn() const { return caretDrawn_; }
    // The right edge of the character at column of line in form space, from
    // the measuring text; false when it cannot be measured.
    bool CharRight(std::size_t line, std::size_t column, double* right) const;

private:
    void ReleaseMeasuring();
    void Rebuild(bool widthCheck);
    void Backspace();
    void DeleteForward();
    void InsertChar(char c);

    // Where a line of text starts in the form: Q's place for its width.
    double LineX(const std::string& line) const;

    std::vector<std::string> lines_;
    CosObj annot_{};
    FreeTextStyle style_;
    // The font's widths in thousandths of the size, when it has them.
    std::vector<ASInt16> widths_;
    bool hasOpacity_ = false;
    CosObj font_{};
    CosDoc cos_ = nullptr;
    AVDoc doc_ = nullptr;
    ASFixedRect rect_{};
    CosObj form_{};
    std::size_t caretLine_ = 0;
    std::size_t caretColumn_ = 0;
    bool modified_ = false;
    std::string border_;
    std::string stroke_;
    double hw_ = 0.5;
    PDEForm measuringForm_ = nullptr;
    PDEText measuringText_ = nullptr;
    ASInt32 pageNum_ = -1;
    bool caretPhase_ = false;
    AVPageView view_ = nullptr;
    bool typing_ = false;
    bool caretDrawn_ = false;
    // The caret line as last drawn, so it is erased where it was.
    ASInt32 caretPoints_[4] = {};
};

// The session of the view's document while its FreeText is being typed
// into; null otherwise (also when the selection is of the type with no
// data). typed is set when the selection is of the editor's type at all.
FreeTextEditSession* EditingSession(AVPageView view, bool* typed = nullptr);
// Starts typing into a new FreeText: a session loaded from it becomes the
// document's selection. False when the session cannot be made.
bool StartFreeTextEditing(AVDoc doc, CosObj annot);

}  // namespace v5annots
