#pragma once
// The page object list: the object tool's view of one page, one entry for
// every image, every path and every line of text (all runs of the page on
// one baseline). Hit testing, selection and the edits work on entries;
// the list holds the page and its content acquired until it is released,
// and is built again when the tool next needs it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/V5ObjectTool/SelectionShapes.h"

namespace v5objtool {

enum PageObjectKind : ASInt32 {
    kNoObject = 0,  // a fresh entry; kinds below 2 never reach the list
    kImageObject = 2,
    kPathObject = 3,
    kTextLine = 4,
};

// Where content positions go: before the first element (to the back) or
// after the last (to the front).
inline constexpr ASInt32 kToBack = -1;
inline constexpr ASInt32 kToFront = 0x7FFFFFFE;

// Where a content inside forms stands on the page: the matrix from its
// space to page space (each form's Matrix, then the matrix it was drawn
// with, outwards) and the forms that hold it, innermost first, whose
// streams a change inside them writes again. Entries of the page's own
// content have none.
struct Placement {
    DMatrix toPage;
    std::vector<PDEForm> forms;  // not acquired: the list's content holds them
};
using PlacementRef = std::shared_ptr<const Placement>;

// A rectangle of a placement's space as the page sees it (its bounds).
ASFixedRect PlacedRect(const Placement* place, const ASFixedRect& r);
// Writes the forms of a placement again, innermost first, so that what
// changed inside them reaches the page; raises.
void WritePlacedForms(const Placement* place);
// Places the members of a clip (paths by their matrices, text by its
// runs') by m, skipping those in placed and adding the others to it, so a
// member shared by several clips moves once; raises.
void PlaceClip(PDEClip clip, const DMatrix& m, std::vector<const void*>& placed);

// One run of a text line: its box in page space, the content that holds
// its text element, the element (not acquired), the run's index there and
// where that content stands on the page.
struct TextRunRef {
    ASFixedRect box;
    PDEContent parent;
    PDEText text;
    ASInt32 runIndex;
    PlacementRef place;
};

class CVqPageObject {
public:
    CVqPageObject() = default;
    // A new, empty text line at a page point, as an insert-text click makes.
    CVqPageObject(ASFixed x, ASFixed y);
    virtual ~CVqPageObject();
    CVqPageObject(const CVqPageObject&) = delete;
    CVqPageObject& operator=(const CVqPageObject&) = delete;

    // Every operation catches what the core raises and answers false.
    // The box in page space: the element's for images and paths, the
    // union of the runs for a line. Kinds below 2 leave out untouched.
    bool GetBox(ASFixedRect* out) const;
    // Edges included; images and paths refresh their box first.
    bool ContainsPoint(ASFixed x, ASFixed y);
    // Moves the object by (dx, dy) page units; an image or path of the
    // page loses its clip, as the content cannot say what the clip meant
    // once moved. One drawn by a form is never cut by the form: the form's
    // placement moves when the object is all the form shows, else the
    // object moves with its clip and the forms' boxes grow to hold it.
    bool Move(ASFixed dx, ASFixed dy);
    // Takes the object out of its content (a line: its runs out of their
    // text elements, other entries renumbered).
    bool Remove();
    // To the back (kToBack) or the front (kToFront) of the page content;
    // objects inside forms and containers come to the page's top level.
    bool Reorder(PDEContent pageContent, ASInt32 position);
    // Appends the object to the object clipboard's content (when given);
    // a line also puts its text on the system clipboard as UTF-8. An image
    // or path of a form goes as a copy where and as large as the page
    // shows it, clip included, written into the clipboard's document doc
    // and read back so that it shares nothing with the form (false
    // without doc).
    bool CopyTo(PDEContent clipboard, CosDoc doc = nullptr);
    // The line's bytes (font encodings, one byte a character): with a null
    // buffer their count, else the bytes copied and their count. 0 for
    // other kinds.
    ASInt32 GetText(ASUns8* buffer) const;
    // The line's text as UTF-8, each run read through its font.
    std::string GetUtf8Text() const;
    // The same as a copy gives it: a space between runs that stand a word
    // apart as the word finder reads them.
    std::string GetCopiedText() const;
    // A new text element holding the line's runs at their page places (a
    // run of a form as a run of its own, the form's left as it is); the
    // caller releases it. Null for other kinds or when the core raises.
    PDEText CopyLine() const;
    // Images and paths: the element's matrix to page space, and setting it
    // from one in page space (the forms that hold it written again); in a
    // form, as Move changes it.
    bool PageMatrix(DMatrix* out) const;
    bool SetPageMatrix(const DMatrix& m, bool writeForms = true);
    // Writes the forms that hold an image or path again (none: true),
    // their boxes grown to hold it.
    bool WriteForms() const;

    ASInt32 kind = kNoObject;
    ASFixedRect box{};
    PDEContent parent = nullptr;   // images and paths
    PDEElement element = nullptr;  // images and paths; not acquired
    ASFixed baseline = 0;          // lines: the v of the first run's matrix, or its h when vertical
    ASFixedMatrix textMatrix{0x10000, 0, 0, 0x10000, 0, 0};
    std::unique_ptr<std::vector<TextRunRef>> runs;  // lines only
    PlacementRef place;  // images and paths inside forms
    // Lines: how far along the baseline their runs' advances reach, in page
    // units (x, or y for a vertical line), and their largest font size
    // there, which tell a gap between words from one between columns.
    ASFixed spanLo = 0;
    ASFixed spanHi = 0;
    double em = 0;

private:
    // An image or path of a form changed by step in page space (its page
    // matrix followed by step), as Move says. Raises.
    void StepInForm(const DMatrix& step, bool writeForms);
    // Whether the innermost form of the placement moves instead of the
    // element: the element is all it shows.
    bool MovesItsForm() const;
};

struct PageObjectList {
    std::vector<std::unique_ptr<CVqPageObject>> entries;  // in painting order
    PDPage page = nullptr;                                // acquired
    PDEContent content = nullptr;                         // acquired from the page
    std::uint64_t build = 0;  // which build this is: a list built again differs; 0: none
    bool Built() const { return content != nullptr; }
};

// The plug-in's one list.
PageObjectList& PageObjects();

// Builds the list of a page of the viewer document's core document,
// releasing the previous list first; false (list empty) when the core
// raises or there is no document.
bool BuildPageObjectList(AVDoc doc, ASInt32 pageNum);
// The same for a core document, for callers without a viewer.
bool BuildPageObjectListOf(PDDoc doc, ASInt32 pageNum);
// Clears the active document's selection, gives back the content and the
// page, and empties the list.
PageObjectList& ReleasePageObjectList();

// The topmost entry under a device point of the view, or null.
CVqPageObject* HitTestPageObjects(AVPageView view, ASInt32 x, ASInt32 y);
// The entry i places from the end; null past the list.
CVqPageObject* PageObjectFromEnd(ASInt32 i);
// The entry's index by identity, or -1.
ASInt32 FindPageObject(const CVqPageObject* entry);
// Adds every run of the text element to the list's lines: a run joins a
// line on its baseline that it comes within an em of, else starts one, so
// columns that share baselines are lines of their own.
bool AddTextRuns(PDEText text, PDEContent parent);
// After run `removed` of text left it: later runs of that element move
// down one index in every line. Answers -1.
ASInt32 RenumberRuns(PDEText text, ASInt32 removed);

// Where a line's text goes; the GUI layer's clipboard unless a test sets
// another (null restores it).
using TextClipboardWriter = bool (*)(const std::string& utf8);
void SetTextClipboardWriter(TextClipboardWriter writer);

// The GUI layer's clipboard, handed in by the plug-in's entry so that the
// tool's code loads no window toolkit of its own (a program without windows
// edits pages with it). Until it is handed in, reading and writing fail.
using ClipboardTextReader = bool (*)(std::string& utf8);
void SetSystemClipboard(ClipboardTextReader read, TextClipboardWriter write);
bool ReadSystemClipboard(std::string& utf8);
bool WriteSystemClipboard(const std::string& utf8);

}  // namespace v5objtool
