#pragma once
// Characters written in a font that cannot show all of them: each one the
// font lacks takes the installed face nearest to the font that has it, a
// simple subset of that face for what WinAnsiEncoding holds and a
// composite one (its glyph numbers as codes) for the rest; a character no
// installed face has is drawn as the missing glyph of the nearest face,
// never dropped. Typing, pasting and case and face changes all write
// their characters this way.

#include <map>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "platform/sys/VqSysFonts.h"

namespace v5objtool {

class CVqTextSelection;

// What a document's font asks of a face standing in for it: its name, and
// the fixed pitch, serif, italic and bold its descriptor's flags and its
// name say.
vq::sys::FaceWish WishOfFont(PDEFont font);

// The characters of one code (a ligature's several), or one typed
// character, to be written in font; keep, when not empty, is written as it
// stands instead (bytes of font's own, as read).
struct FaceUnit {
    PDEFont font = nullptr;
    std::u32string text;
    std::string keep;
};

// Bytes in one font, in the order written.
struct FacePiece {
    PDEFont font = nullptr;  // held by the StandInFaces that wrote it, or the caller's
    std::string bytes;
};

class StandInFaces {
public:
    explicit StandInFaces(CVqTextSelection& edit) : mEdit(edit) {}
    // Gives back the fonts taken in.
    ~StandInFaces();
    StandInFaces(const StandInFaces&) = delete;
    StandInFaces& operator=(const StandInFaces&) = delete;

    // The units as pieces of one font each: a unit its font shows all of
    // in that font (a ligature as the font's ligature, or as its letters),
    // else each of its characters in the font or in a stand-in. Raises when
    // the document cannot take a stand-in face at all.
    std::vector<FacePiece> Write(const std::vector<FaceUnit>& units);
    // Whether the last Write took a stand-in, and the one it took last.
    bool TookStandIn() const { return mTook; }

private:
    // A cell of one character, or of a unit's codes, in a font; a composite
    // stand-in's is filled once its face grew.
    struct Cell {
        PDEFont font = nullptr;
        std::string bytes;
        char32_t pending = 0;  // a character waiting for a composite face
        std::vector<std::string> paths;
    };
    PDEFont Held(PDEFont font);
    // Grows the composite faces of the pending cells, one call a face.
    void FillComposites(std::vector<Cell>& cells);
    // The composite font of the document for the face at path that this
    // edit or an earlier one made; the null object when none.
    CosObj KnownComposite(const std::string& path);

    CVqTextSelection& mEdit;
    std::vector<PDEFont> mHeld;
    bool mTook = false;
};

}  // namespace v5objtool
