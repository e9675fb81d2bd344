#pragma once
// What the properties sheet's "General" and "Appearance" pages show of an
// annotation and what their edits write, without windows: each page's
// window holds one of these, shows its fields and calls its events. Every
// edit is written into the annotation at once.

#include <cstdint>
#include <string>

#include "core/hft/VqTypes.h"

namespace v5annots {

// A colour as a colour button holds it.
struct ButtonColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const ButtonColor&) const = default;
};

// Cab to button: each component × 255, truncated (0.5 gives 127); button to
// cab: each byte / 255.
ButtonColor ButtonColorOf(double red, double green, double blue);
double ColorComponent(std::uint8_t byte);
// Cab to percent: value × 100 + 0.5, truncated.
int OpacityPercent(double opacity);

// The line endings the line page offers, in its list's order.
inline constexpr int kLineEndingCount = 9;
const char* LineEndingLabel(int index);
const char* LineEndingName(int index);
// The list index of an ending's name; 0 ("None") for a name outside the list.
int LineEndingIndex(const char* name);

enum class ShapePageKind { Ink, Line, Square };

// The fields of the ink, line and square pages.
struct ShapeFields {
    int thickness = 2;
    int style = 0;  // index of the style list (cloudy styles: square page only)
    ButtonColor color;
    bool fill = false;
    ButtonColor fillColor;
    int opacity = 100;  // percent, edit and slider alike
    int start = 0;      // line endings (line page)
    int end = 0;
};

// Which of the page's inputs are enabled.
struct ShapeEnabled {
    bool inputs = false;     // combos, colour, thickness, opacity, fill box
    bool fillColor = false;  // the fill colour button
};

class ShapePagePresenter {
public:
    explicit ShapePagePresenter(ShapePageKind kind);
    ~ShapePagePresenter();
    ShapePagePresenter(const ShapePagePresenter&) = delete;
    ShapePagePresenter& operator=(const ShapePagePresenter&) = delete;

    ShapePageKind Kind() const { return mKind; }
    // Binds to annot: locked follows its flag 0x80, the cab is read from it
    // and the fields from the cab.
    void SetAnnot(CosObj annot);
    CosObj Annot() const { return mAnnot; }
    ASCab Cab() const { return mCab; }
    bool ReadOnly() const { return mReadOnly; }

    const ShapeFields& Fields() const { return mFields; }
    // The window writes what the user changed here, then calls the event.
    ShapeFields& EditFields() { return mFields; }

    // The host's lock box: editable is its negation.
    void SetEditable(bool editable) { mReadOnly = !editable; }
    // forceOff: the annotation is losing the focus.
    ShapeEnabled Enabled(bool forceOff = false) const;

    // Events: each copies the fields into the cab and writes one group.
    void ThicknessChanged();
    void StyleChanged();
    void EndingsChanged();
    void ColorChanged();
    void FillColorChanged();
    void FillBoxClicked();
    // The opacity edit's text became percent (0 to 100; others are refused
    // with false and change nothing); the slider follows.
    bool OpacityEdited(int percent);
    // The slider let go at position; the opacity field follows.
    void SliderReleased(int position);

private:
    void LoadFields();
    void ApplyToCab();

    ShapePageKind mKind;
    CosObj mAnnot{};
    ASCab mCab = nullptr;
    bool mReadOnly = false;
    ShapeFields mFields;
};

// The text page: notes, free text, attachments, stamps and text markup.
struct TextFields {
    ButtonColor color;
    int opacity = 100;
    std::string opacityText = "100";
    bool borderShown = false;  // free text: style, thickness, border colour
    int style = 0;
    int thickness = 2;
    ButtonColor borderColor;
};

class TextPagePresenter {
public:
    TextPagePresenter();
    ~TextPagePresenter();
    TextPagePresenter(const TextPagePresenter&) = delete;
    TextPagePresenter& operator=(const TextPagePresenter&) = delete;

    void SetAnnot(CosObj annot);
    CosObj Annot() const { return mAnnot; }
    const TextFields& Fields() const { return mFields; }
    TextFields& EditFields() { return mFields; }
    // The slider, the opacity edit and the colour button.
    bool Editable() const { return mEditable; }
    void SetEditable(bool editable) { mEditable = editable; }

    void ColorChanged(ButtonColor color);
    void BorderColorChanged(ButtonColor color);
    // The opacity edit's new text: above 100 it becomes "100"; CA and the
    // appearance follow.
    void OpacityTextChanged(const std::string& text);
    void SliderReleased(int position);
    void BorderChanged(int style, int thickness);

private:
    void Redraw();

    CosObj mAnnot{};
    ASCab mCab = nullptr;
    bool mEditable = true;
    TextFields mFields;
};

// The general page.
struct GeneralFields {
    std::string author;
    std::string subject;
    std::string modified;  // "yyyy/mm/dd hh:mm:ss", empty without M
    bool attachment = false;
    std::string name;  // "Name:" and the attached file's name
    std::string description;
};

class GeneralPagePresenter {
public:
    void SetAnnot(CosObj annot);
    CosObj Annot() const { return mAnnot; }
    const GeneralFields& Fields() const { return mFields; }
    // The author, subject and description edits.
    bool Editable() const { return mEditable; }
    void SetEditable(bool editable) { mEditable = editable; }

    // The edits lose the focus with text: T and Subj are written only when
    // they changed; Contents always. Each write stamps M.
    void AuthorLeft(const std::string& text);
    void SubjectLeft(const std::string& text);
    void DescriptionLeft(const std::string& text);

private:
    void Stamp();
    void RefreshModified();

    CosObj mAnnot{};
    bool mEditable = true;
    GeneralFields mFields;
    std::string mAuthor;   // last shown or written
    std::string mSubject;
};

}  // namespace v5annots
