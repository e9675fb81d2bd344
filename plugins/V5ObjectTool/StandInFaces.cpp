/*
 * Finds, for text being written, a font that can show each character and returns runs of codes
 * with their fonts. A unit's own font is tried first, then a simple substitute font, and last a
 * composite font built from an installed face. Characters for composites are only marked at first
 * and filled in together, so that each face is asked for all its characters at once. Font elements
 * taken on the way are held by the object and released with it, so the returned pieces must not
 * rely on them longer than that without a reference of their own.
 */
#include "plugins/V5ObjectTool/StandInFaces.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextFormat.h"

namespace v5objtool {

namespace {

using namespace vq::hft;
using plugshell::Atom;

// Empty when the entry is not a name, so callers can compare the result without checking the type
// first.
std::string StandInNameOf(CosObj dict, const char* key)
{
    const CosObj value = VqCosDictGet(dict, Atom(key));
    if (VqCosObjGetType(value) != CosName)
        return {};
    ASInt32 length = 0;
    const char* text = VqCosNameGetBytes(value, &length);
    return text && length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// The PostScript name of the installed face at path; empty when the font
// configuration gives none.
const std::string& PostScriptNameOf(const std::string& path)
{
    static std::map<std::string, std::string> names;
    static bool read = false;
    if (!read) {
        // Set before the list is read, so a failed read is not repeated; faces installed after the
        // first call are not seen either.
        read = true;
        std::vector<vq::sys::InstalledFace> faces;
        if (vq::sys::InstalledFaces(faces))
            for (const vq::sys::InstalledFace& face : faces)
                names[face.path] = face.postScriptName;
    }
    static const std::string none;
    const auto it = names.find(path);
    return it == names.end() ? none : it->second;
}

}  // namespace

// A null font, or one whose dictionary raises while it is read, still gets a wish, made from
// whatever was found up to then: at worst an empty name and flags 0.
vq::sys::FaceWish WishOfFont(PDEFont font)
{
    std::string baseFont;
    ASInt32 flags = 0;
    try {
        CosObj dict{};
        if (font && VqPDEFontGetCosObj(font, &dict)) {
            baseFont = StandInNameOf(dict, "BaseFont");
            // A composite font's descriptor is its descendant's.
            CosObj described = dict;
            const CosObj descendants = VqCosDictGet(dict, Atom("DescendantFonts"));
            if (VqCosObjGetType(descendants) == CosArray && VqCosArrayLength(descendants) > 0 &&
                VqCosObjGetType(VqCosArrayGet(descendants, 0)) == CosDict)
                described = VqCosArrayGet(descendants, 0);
            const CosObj fd = VqCosDictGet(described, Atom("FontDescriptor"));
            const CosObj f = VqCosObjGetType(fd) == CosDict ? VqCosDictGet(fd, Atom("Flags")) : CosObj{};
            flags = VqCosObjGetType(f) == CosInteger ? VqCosIntegerValue(f) : 0;
        }
    } catch (const CVqException&) {
    }
    return vq::sys::WishForFont(baseFont, flags);
}

// The list has one entry for each element taken, so an element taken twice is released twice.
StandInFaces::~StandInFaces()
{
    for (const PDEFont f : mHeld)
        plugshell::Quietly([&] { VqPDERelease(reinterpret_cast<PDEObject>(f)); });
}

// Takes over the caller's reference and passes the font through; null is handed back and not
// recorded.
PDEFont StandInFaces::Held(PDEFont font)
{
    if (font)
        mHeld.push_back(font);
    return font;
}

// Looks first among the composites this edit has used, then through the document's fonts. A null
// object means that neither has one for the face.
CosObj StandInFaces::KnownComposite(const std::string& path)
{
    std::map<std::string, CosObj>& made = mEdit.CompositeStandIns();
    if (const auto it = made.find(path); it != made.end())
        return it->second;
    // One an earlier edit of the document made: a composite font of the
    // face's name, which the core grows when it is one of ours.
    const std::string& name = PostScriptNameOf(path);
    if (name.empty())
        return CosObj{};
    CosDoc doc = nullptr;
    plugshell::Quietly([&] { doc = VqPDDocGetCosDoc(VqAVDocGetPDDoc(mEdit.Doc())); });
    for (const FontEntryRef& e : FontList()) {
        // Starts false for each entry, so an entry whose dictionary cannot be read is passed over
        // and the search goes on.
        bool same = false;
        plugshell::Quietly([&] {
            same = VqCosObjGetType(e->fontObj) == CosDict && VqCosObjGetDoc(e->fontObj) == doc &&
                   StandInNameOf(e->fontObj, "Subtype") == "Type0" &&
                   FontNameShown(StandInNameOf(e->fontObj, "BaseFont")) == name;
        });
        if (same)
            return e->fontObj;
    }
    return CosObj{};
}

// Gives every marked cell a font and a code, pass by pass. A face that raises is refused and its
// cells move to their next path in another pass. If cell 0 lists A and B, cell 1 lists only B, and
// A is refused, the second pass asks B for cell 0 and finds the composite made for cell 1. Another
// pass needs a newly refused face, so the loop ends.
void StandInFaces::FillComposites(std::vector<Cell>& cells)
{
    std::vector<std::size_t> next(cells.size(), 0);
    std::vector<std::string> refused;
    CosDoc doc = VqPDDocGetCosDoc(VqAVDocGetPDDoc(mEdit.Doc()));
    for (bool pending = true; pending;) {
        pending = false;
        // The characters still to place, by the first face not refused.
        std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            Cell& cell = cells[i];
            // Cells that came with codes have pending 0, and cells filled in an earlier pass have
            // a font; both are left alone.
            if (!cell.pending || cell.font)
                continue;
            while (next[i] < cell.paths.size() &&
                   std::find(refused.begin(), refused.end(), cell.paths[next[i]]) != refused.end())
                ++next[i];
            // All faces of this cell were refused; it stays without a font and Write drops it.
            if (next[i] >= cell.paths.size())
                continue;
            const std::string& path = cell.paths[next[i]];
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == path; });
            if (group == groups.end())
                group = groups.insert(groups.end(), {path, {}});
            group->second.push_back(i);
        }
        for (const auto& [path, members] : groups) {
            std::vector<ASUns32> chars;
            // The characters follow the order of members, so glyphs[k] below belongs to
            // cells[members[k]].
            for (const std::size_t i : members)
                chars.push_back(static_cast<ASUns32>(cells[i].pending));
            std::vector<ASUns16> glyphs(chars.size());
            std::vector<ASInt16> widths(chars.size());
            CosObj font{};
            try {
                font = VqPDSysFontShowChars(doc, path.c_str(), KnownComposite(path), chars.data(),
                                            static_cast<ASInt32>(chars.size()), glyphs.data(), widths.data());
            } catch (const CVqException&) {
                // A face that cannot be embedded: the next one is asked.
                refused.push_back(path);
                pending = true;
                continue;
            }
            // Remembered by path, so that KnownComposite hands this font back for the face's next
            // characters instead of a second one being started.
            mEdit.CompositeStandIns()[path] = font;
            mEdit.NoteStandIn(font);
            const PDEFont element = Held(VqPDEFontCreateFromCosObj(&font));
            if (!element)
                VqASRaiseError(0);
            for (std::size_t k = 0; k < members.size(); ++k) {
                Cell& cell = cells[members[k]];
                cell.font = element;
                // Two bytes a character, high byte first: glyph 0x0123 becomes 01 23.
                cell.bytes = {static_cast<char>(glyphs[k] >> 8), static_cast<char>(glyphs[k] & 0xFF)};
            }
        }
    }
}

// Cells keep the order of the text throughout, whichever way each one got its font, so the pieces
// can be joined at the end without sorting.
std::vector<FacePiece> StandInFaces::Write(const std::vector<FaceUnit>& units)
{
    mTook = false;
    std::vector<Cell> cells;
    bool composites = false;
    for (const FaceUnit& unit : units) {
        // Codes to be kept go out unchanged in their own font, without being encoded again.
        if (!unit.keep.empty()) {
            cells.push_back(Cell{unit.font, unit.keep});
            continue;
        }
        // An empty result means the font cannot show the text as a whole; the loop below then goes
        // character by character, so that only the characters it lacks change font.
        if (std::string codes = EncodeTextIn(unit.font, unit.text); !codes.empty()) {
            cells.push_back(Cell{unit.font, std::move(codes)});
            continue;
        }
        for (const char32_t c : unit.text) {
            if (std::string code = EncodeCharIn(unit.font, c); !code.empty()) {
                cells.push_back(Cell{unit.font, std::move(code)});
                continue;
            }
            // Set as soon as one character is missing from its own font, even if no other face can
            // show it in the end.
            mTook = true;
            // What WinAnsiEncoding holds, a simple subset of the nearest
            // face shows, as documents' own fonts show it.
            if (const FontEntryRef other = SubstituteFontFor(mEdit, unit.font, c)) {
                if (const PDEFont taken = Held(AcquireFontElementOf(mEdit, other))) {
                    // The substitute is tested on the character itself before anything is noted;
                    // if it fails, the character goes on to the composite and the held element is
                    // still released later.
                    if (std::string code = EncodeCharIn(taken, c); !code.empty()) {
                        CosObj dict{};
                        if (VqPDEFontGetCosObj(taken, &dict))
                            mEdit.NoteStandIn(dict);
                        // The edit's current font follows the substitute, so with several in one
                        // call the last one stays.
                        mEdit.Attributes().font = other;
                        cells.push_back(Cell{taken, std::move(code)});
                        continue;
                    }
                }
            }
            // Anything else through a composite subset of the nearest face
            // that has it; with none, the nearest face's missing glyph.
            Cell cell;
            cell.pending = c;
            const vq::sys::FaceWish wish = WishOfFont(unit.font);
            if (!vq::sys::NearestInstalledFaces(wish, c, cell.paths) || cell.paths.empty())
                vq::sys::NearestInstalledFaces(wish, U'a', cell.paths);
            cells.push_back(std::move(cell));
            composites = true;
        }
    }
    // Runs after all units are read, when the characters for each face are known together.
    if (composites)
        FillComposites(cells);
    std::vector<FacePiece> pieces;
    for (Cell& cell : cells) {
        // A character no face could be embedded for is not written; the
        // caller hears of it by the beep.
        if (!cell.font || cell.bytes.empty()) {
            plugshell::Quietly([] { VqAVSysBeep(0); });
            continue;
        }
        // Neighbouring cells with the same font element share a piece: fonts F, F, G, F give three
        // pieces, FF, G and F.
        if (pieces.empty() || pieces.back().font != cell.font)
            pieces.push_back(FacePiece{cell.font, std::string()});
        pieces.back().bytes += cell.bytes;
    }
    return pieces;
}

}  // namespace v5objtool
