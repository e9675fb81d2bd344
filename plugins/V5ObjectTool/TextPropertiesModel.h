#pragma once
// The Text Properties dialog without its window: what each control holds,
// what its events do, and the attributes OK gives back. Only the
// attributes whose controls the user changed are marked to be applied, so
// values no control can show (a size of 10.5, render mode 1 or an
// invisible mode, a colour no button holds) stay as they are.

#include <string>
#include <vector>

#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/TextFormat.h"

namespace v5objtool {

// Template and control ids of the dialog.
enum TextPropertiesIds : int {
    kTextPropsTemplate = 1003,
    kTextPropsOutline = 1002,
    kTextPropsFill = 1005,
    kTextPropsFontText = 1007,
    kTextPropsFonts = 1008,
    kTextPropsSizeText = 1009,
    kTextPropsSizes = 1010,
    kTextPropsCase = 1011,
    kTextPropsStroke = 1012,
    kTextPropsWidth = 1013,
    kTextPropsCharSpacing = 1014,
    kTextPropsWordSpacing = 1015,
    kTextPropsScaling = 1016,
    kTextPropsRise = 1017,
    kTextPropsInfo = 1018,
    kTextPropsIcon = 1019,
};

inline constexpr int kTextSizeMin = 6;
inline constexpr int kTextSizeMax = 72;

// One drop-down list: its texts and the selected index (-1: none).
struct TextPropsChoice {
    std::vector<std::string> items;
    int selection = -1;
    std::string Selected() const;
    // Selects the item equal to text, inserting it first when none is.
    void SelectOrInsert(const std::string& text);
};

class TextPropertiesModel {
public:
    TextPropertiesModel(const TextAttributes& attributes, const std::vector<FontEntryRef>& fonts);

    // Fills every control from the attributes and shows what the font is:
    // a subset, embedded whole, or a font the reader takes from the
    // system (one the file does not carry).
    void FillControls();
    // A font chosen in the list, or Outline clicked: the font text and the
    // kind's information follow the list.
    void UpdateFontInfo();
    // A size chosen in the list.
    void SizeChosen();
    // The font text edited: the next font name after the selected one that
    // begins with it, in any case, wrapping. A text no name begins with
    // selects the installed font nearest to it and the information says so;
    // with none, nothing is selected and the information says that.
    void FindFontByPrefix();
    // Why OK cannot take the font text: it names no font and no installed
    // one stands in; empty when it can.
    std::string FontRefusal() const;
    bool OutlineControlsEnabled() const { return outline != 0; }
    // The attributes to copy back on OK, flagged with what changed.
    TextAttributes ReadControls() const;

    // What the controls hold.
    std::vector<std::string> fontNames;
    int fontSelection = -1;
    std::string fontText;
    std::vector<std::string> sizeNames;
    int sizeSelection = -1;
    double size = 8;  // points, as the line has them to a hundredth
    ColorRef fill = 0;
    int caseSelection = 0;
    int outline = 0;
    ColorRef stroke = 0;
    TextPropsChoice width, charSpacing, wordSpacing, scaling, rise;
    std::string info;
    int icon = -1;  // -1: unchanged

private:
    struct Shown {
        int fontSelection;
        double size;
        int caseSelection, outline, width, charSpacing, wordSpacing, scaling, rise;
        ColorRef fill, stroke;
    };
    Shown Snapshot() const;

    // The installed font nearest to a name no font of the list has; -1
    // when none is listed.
    int NearestInstalled(const std::string& name) const;
    // The information and icon of the selected font's kind.
    void ShowKindInfo();

    TextAttributes mAttributes;
    std::vector<FontEntryRef> mFonts;
    Shown mShown{};
    // The font text names no font: none stands in for it, or the nearest
    // installed one does.
    bool mUnknownFont = false;
    bool mStandingIn = false;
};

// Runs the dialog on the document's edit and applies what changed; the
// window is the one the plug-in's entry hands in. True when OK was chosen.
using TextPropertiesWindow = bool (*)(TextPropertiesModel& model);
void SetTextPropertiesWindow(TextPropertiesWindow window);
bool TextPropertiesExecute(AVDoc doc);

}  // namespace v5objtool
