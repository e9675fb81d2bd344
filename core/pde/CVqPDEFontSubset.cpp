/*
 * Embeds installed font files in PDF documents as subsets that are rebuilt larger as new
 * characters are shown. Simple TrueType fonts start empty in Embed, and NoteShown passes newly
 * used codes to Place, which swaps in a bigger program. Composite fonts go through ShowChars,
 * which loads a file with FaceAt and creates or grows a Type0 font. Both paths name the subset
 * with a tag computed from the whole program's digest and the characters held, so a font read back
 * from a file can be recognized. One shared instance keeps the records by document, and drops them
 * when the document is deleted.
 */
#include "core/pde/CVqPDEFontSubset.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqASStmCloser.h"
#include "core/as/VqCoreHelpers.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosDocManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"
#include "core/pd/CVqPDFontManagement.h"

namespace {

using vq::core::Atom;

// Each smart pointer owns one HarfBuzz reference, so an early return or an exception gives it
// back.
struct HbFaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct HbSetDeleter {
    void operator()(hb_set_t* s) const { hb_set_destroy(s); }
};
using HbFace = std::unique_ptr<hb_face_t, HbFaceDeleter>;
using HbSet = std::unique_ptr<hb_set_t, HbSetDeleter>;

// A face over bytes the caller keeps alive as long as the face.
HbFace FaceOver(std::span<const std::uint8_t> bytes)
{
    // Read-only mode makes no copy and there is no destroy callback, so the blob points straight
    // into the caller's memory.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    // Index 0 picks the first font of a collection. The face takes its own reference on the blob,
    // which is why ours can be released right after.
    HbFace face(hb_face_create(blob, 0));
    hb_blob_destroy(blob);
    return face;
}

// The set holds the characters the face's cmap maps, not those its glyphs could form through
// layout tables.
HbSet UnicodesOf(hb_face_t* face)
{
    HbSet set(hb_set_create());
    hb_face_collect_unicodes(face, set.get());
    return set;
}

std::string NameOf(CosObj dict, ASAtom key)
{
    const CosObj value = VqCosDictGet(dict, key);
    // A missing key and a value of another type both read as the empty name, which callers then
    // compare like any other string.
    if (VqCosObjGetType(value) != CosName)
        return {};
    const char* text = VqASAtomGetString(VqCosNameValue(value));
    return text ? text : "";
}

// A new indirect stream of dict's document holding bytes, Flate-encoded.
CosObj NewFlateStream(CosDoc doc, const std::string& bytes, ASInt32 length1)
{
    const CosObj attributes = VqCosNewDict(doc, 0, 3);
    VqCosDictPut(attributes, Atom(VqPredefinedAtom::Filter), VqCosNewName(doc, 0, Atom(VqPredefinedAtom::FlateDecode)));
    // Length1 is the decoded size of a font program. Callers making a ToUnicode map pass -1, and
    // the key is left out.
    if (length1 >= 0)
        VqCosDictPut(attributes, Atom(VqPredefinedAtom::Length1), VqCosNewInteger(doc, 0, length1));
    // The size is narrowed to a signed 32-bit number, so callers refuse programs above 0x7FFFFFFF
    // bytes before they get here.
    VqASStm source = VqASMemStmOpen(bytes.data(), static_cast<ASInt32>(bytes.size()));
    VqASStmCloser closer(source);
    return VqCosInitializeStream(doc, 1, source, 0, 1, attributes, VqCosNewNull(), -1);
}

// The decoded bytes of a stream.
std::vector<std::uint8_t> StreamBytes(CosObj stream)
{
    std::vector<std::uint8_t> bytes;
    VqASStm stm = VqCosStreamOpenStm(stream, 2);
    VqASStmCloser closer(stm);
    char buffer[65536];
    // Reads in pieces of up to 64 KB until a read returns nothing, since the decoded size isn't
    // known beforehand.
    for (ASUns32 n; (n = VqASStmRead(buffer, 1, sizeof buffer, stm)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

// A ToUnicode map of codes `bytes` long (1 or 2), each code with the
// character it shows.
std::string ToUnicodeMap(int bytes, const std::vector<std::pair<unsigned, char32_t>>& shown)
{
    // Entries are gathered apart from the output because each section starts with the number of
    // entries in it, which is known only once the section is full or the codes run out.
    std::string entries;
    int count = 0;
    std::string out = std::string("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                  "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                                  "1 begincodespacerange\n") +
                      (bytes == 1 ? "<00> <FF>" : "<0000> <FFFF>") + "\nendcodespacerange\n";
    // Writes the gathered entries as one section and starts the next. With none gathered it does
    // nothing, so an empty font or a count that is an exact multiple of 100 leaves no empty
    // section behind. For 250 codes the sections hold 100, 100 and 50.
    auto flush = [&] {
        if (count == 0)
            return;
        out += std::to_string(count) + " beginbfchar\n" + entries + "endbfchar\n";
        entries.clear();
        count = 0;
    };
    for (const auto& [code, u] : shown) {
        char line[40];
        const int width = bytes * 2;
        // Characters above U+FFFF are written as a UTF-16 surrogate pair. For U+1F600 the offset
        // is 0xF600, which gives 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00, so two-byte code
        // 5 becomes <0005> <D83DDE00>.
        if (u >= 0x10000)
            std::snprintf(line, sizeof line, "<%0*X> <%04X%04X>\n", width, code, 0xD800 + ((u - 0x10000) >> 10),
                          0xDC00 + ((u - 0x10000) & 0x3FF));
        else
            std::snprintf(line, sizeof line, "<%0*X> <%04X>\n", width, code, static_cast<unsigned>(u));
        entries += line;
        // A section holds at most a hundred entries.
        if (++count == 100)
            flush();
    }
    // The last section usually holds fewer than a hundred entries and is still waiting here.
    flush();
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// The ToUnicode map of the codes set in codes.
std::string ToUnicodeMap(const std::uint8_t (&codes)[256], const char32_t (&unicode)[256])
{
    // Codes without a character (unicode 0) are skipped, as there is nothing to map them to.
    std::vector<std::pair<unsigned, char32_t>> shown;
    for (unsigned c = 0; c < 256; ++c)
        if (codes[c] && unicode[c])
            shown.emplace_back(c, unicode[c]);
    return ToUnicodeMap(1, shown);
}

// Takes a stream made here, which reference names as object id, out of
// doc, number and bytes, so that no save writes it, not even one that keeps
// what nothing refers to.
void DropMadeStream(CosDoc doc, CosObj reference, ASUns32 id)
{
    try {
        // An id of 0 means no stream was recorded. The number must still match, so that a stream
        // someone else has put under the key since is left alone.
        if (!id || VqCosObjGetType(reference) != CosStream || !VqCosObjIsIndirect(reference) ||
            VqCosObjGetID(reference) != id)
            return;
        CosObj stream{};
        CosObj anchor{};
        if (!CosObjResolve(reference, &stream) || !CosDocFreeObject(doc, id, 0))
            return;
        // The owner has to be asked for while the stream still exists, so this comes before the
        // stream is destroyed. Only an owner that is itself a reference is destroyed along with
        // it.
        CosType type = CosNull;
        const bool anchored =
            CosObjGetOwner(stream, &anchor) && CosObjGetOwnType(anchor, &type) && type == CosReference;
        VqCosObjDestroy(stream);
        if (anchored)
            VqCosObjDestroy(anchor);
        VqCosObjDestroy(reference);
    } catch (const CVqException&) {
    }
}

// Reports the error that was raised, or an internal error when no code was left behind, so the
// report never carries the code for success.
void Report(const char* message)
{
    VQ_REPORT(message, VqASGetLastErrorCode() ? VqASGetLastErrorCode() : kVqErrInternalError, 0);
}

}  // namespace

// A whole font program that subsets are cut from. Programs are held by unique_ptr, so the pointers
// kept in Placed stay good when the list they sit in grows.
struct CVqPDEFontSubsets::Program {
    vq::sys::FontFileBytes bytes;
    // Declared after bytes on purpose: members are destroyed in reverse order, and the face reads
    // from bytes without a copy.
    HbFace face;
    HbSet unicodes;  // what the whole program has glyphs for
    // The character each one-byte code shows, 0 for a code that shows none.
    char32_t unicode[256] = {};
    std::uint64_t digest = 0;  // of the whole program's bytes
    std::string name;          // the font's name without a tag
};

// What is known of one font dictionary, kept in placed_ under its document and element number. It
// is a cache: PlacedOf checks it against the dictionary's current program stream before using it.
struct CVqPDEFontSubsets::Placed {
    // The program the font grows from; null for a font that is none of
    // ours (read from a file of another maker, or of another program).
    Program* program = nullptr;
    // How many programs were known when that was read: one added since may
    // be the font's.
    std::size_t programsKnown = 0;
    ASUns32 programId = 0;  // the FontFile2 stream the codes were read from or put in
    // Nonzero for each code whose glyph the placed subset is to hold.
    std::uint8_t codes[256] = {};
    ASUns32 mapId = 0;  // likewise the ToUnicode map
};

CVqPDEFontSubsets& CVqPDEFontSubsets::Instance()
{
    static CVqPDEFontSubsets subsets;
    return subsets;
}

namespace {

// The entries of a map keyed by (document, number) that belong to doc.
template <class Map>
auto FontRecordsOfDoc(Map& map, CosDoc doc)
{
    // The range spans the lowest to the highest possible number for doc, which relies on the map
    // being ordered by document first and number second.
    return std::make_pair(map.lower_bound({doc, 0}), map.upper_bound({doc, ~ASUns32{0}}));
}

// The deletion callback is a plain function with no object to call on, so it goes through the
// shared instance.
void ForgetFontsOfDeletedDoc(CosDoc doc) { CVqPDEFontSubsets::Instance().Forget(doc); }

}  // namespace

// Records are keyed by the document handle, so they must go when the document does. Otherwise a
// later document given the same handle would inherit them.
CVqPDEFontSubsets::CVqPDEFontSubsets() { CVqCosDocManagement::Instance().AddDeletedProc(ForgetFontsOfDeletedDoc); }

CVqPDEFontSubsets::~CVqPDEFontSubsets() { CVqCosDocManagement::Instance().RemoveDeletedProc(ForgetFontsOfDeletedDoc); }

// The records in placed_ hold raw pointers into programs_, so the two are always emptied together.
// Resetting the count is harmless for the same reason: no record that remembers an older count
// survives.
void CVqPDEFontSubsets::Clear()
{
    placed_.clear();
    faces_.clear();
    madeComposite_.clear();
    programs_.clear();
    programCount_ = 0;
}

// Only the per-document records go. Programs and faces are shared between documents and stay
// loaded.
void CVqPDEFontSubsets::Forget(CosDoc doc)
{
    const auto placed = FontRecordsOfDoc(placed_, doc);
    placed_.erase(placed.first, placed.second);
    const auto made = FontRecordsOfDoc(madeComposite_, doc);
    madeComposite_.erase(made.first, made.second);
}

// True when either kind of font, simple or composite, has a record for doc.
bool CVqPDEFontSubsets::Records(CosDoc doc) const
{
    const auto placed = FontRecordsOfDoc(placed_, doc);
    const auto made = FontRecordsOfDoc(madeComposite_, doc);
    return placed.first != placed.second || made.first != made.second;
}

bool CVqPDEFontSubsets::MaySubset(std::span<const std::uint8_t> program)
{
    HbFace face = FaceOver(program);
    // HarfBuzz gives back an empty face rather than null for data it can't read, so the glyph
    // count is the real test.
    if (!face || hb_face_get_glyph_count(face.get()) == 0)
        return false;
    hb_blob_t* os2 = hb_face_reference_table(face.get(), HB_TAG('O', 'S', '/', '2'));
    unsigned length = 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(os2, &length));
    // fsType, the embedding permission, is the word at offset 8.
    constexpr unsigned kNoSubsetting = 0x0100;
    // Font tables are big-endian: bytes 01 00 give 0x0100, the bit that forbids subsetting. A
    // missing table, or one too short to reach the field, reads as 0 and permits it.
    const unsigned fsType = data && length >= 10 ? (data[8] << 8 | data[9]) : 0;
    hb_blob_destroy(os2);
    return (fsType & kNoSubsetting) == 0;
}

// The digest feeds the tags written into saved files. Any change to how it is computed would leave
// fonts saved earlier unrecognized.
std::uint64_t CVqPDEFontSubsets::DigestOf(std::span<const std::uint8_t> program)
{
    // FNV-1a over the bytes eight at a time (a font program is some
    // hundreds of kilobytes).
    std::uint64_t h = 0xcbf29ce484222325ull;
    std::size_t at = 0;
    // Copying into a word avoids reading at an address that isn't aligned. A program of 20 bytes
    // gives two words here and four single bytes in the loop below.
    for (; at + 8 <= program.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, program.data() + at, 8);
        h = (h ^ word) * 0x100000001b3ull;
    }
    for (; at < program.size(); ++at)
        h = (h ^ program[at]) * 0x100000001b3ull;
    return h;
}

std::string CVqPDEFontSubsets::TagOf(std::uint64_t digest, const std::set<char32_t>& characters)
{
    // The glyphs a subset holds are those of its characters: two subsets of
    // one program that differ in them differ in their tags, and readers
    // that keep fonts by name never take one for the other.
    std::uint64_t h = digest;
    // The set iterates in ascending order, so the tag depends only on which characters are held
    // and not on the order they were shown in.
    for (const char32_t c : characters)
        h = (h ^ c) * 0x100000001b3ull;
    // Folds high bits into the low ones, which the first remainders are taken from.
    h ^= h >> 29;
    std::string tag(6, 'A');
    for (char& c : tag) {
        // Takes base-26 digits, lowest first. If h were 27 here, the tag would be BBAAAA.
        c = static_cast<char>('A' + h % 26);
        h /= 26;
    }
    return tag;
}

// Cuts a subset for a simple font and returns an empty vector when HarfBuzz fails. Glyphs are
// renumbered, which does no harm here because a simple font's codes reach their glyphs through the
// subset's own cmap. ShowChars can't use this, since its codes are glyph numbers.
std::vector<std::uint8_t> CVqPDEFontSubsets::Subset(std::span<const std::uint8_t> program,
                                                    const std::vector<char32_t>& characters)
{
    std::vector<std::uint8_t> out;
    HbFace face = FaceOver(program);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!face || !input)
        return out;
    // This set belongs to the input and is released with it, as is the set of dropped tables
    // below.
    hb_set_t* unicodes = hb_subset_input_unicode_set(input);
    for (char32_t u : characters)
        hb_set_add(unicodes, u);
    // A reader finds a glyph through the cmap and draws its outline: hints
    // and layout tables would only weigh.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
    hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "DSIG", "morx", "mort", "feat",
                            "prop", "trak", "FFTM", "LTSH", "VDMX", "hdmx", "PCLT", "meta"})
        hb_set_add(dropped, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    hb_face_t* subset = hb_subset_or_fail(face.get(), input);
    hb_subset_input_destroy(input);
    if (!subset)
        return out;
    // The bytes belong to the blob, so they are copied out before the blob and the face are
    // released.
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    if (data && length > 0)
        out.assign(data, data + length);
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
    return out;
}

namespace {

// A name's six-letter subset tag and the name after it; false for a name
// without one.
bool SplitTagged(const std::string& name, std::string* tag, std::string* rest)
{
    // Eight characters is the shortest tagged name: six capitals, the plus and one more.
    // ABCDEF+Sans splits into ABCDEF and Sans. The outputs are left untouched when the answer is
    // false.
    if (name.size() < 8 || name[6] != '+')
        return false;
    for (std::size_t i = 0; i < 6; ++i)
        if (name[i] < 'A' || name[i] > 'Z')
            return false;
    *tag = name.substr(0, 6);
    *rest = name.substr(7);
    return true;
}

// The FontFile2 stream of a simple font's descriptor; the null object when
// none.
CosObj ProgramStreamOf(CosObj dict)
{
    const CosObj fd = VqCosDictGet(dict, Atom(VqPredefinedAtom::FontDescriptor));
    const CosObj file = VqCosObjGetType(fd) == CosDict ? VqCosDictGet(fd, Atom(VqPredefinedAtom::FontFile2)) : CosObj{};
    return VqCosObjGetType(file) == CosStream ? file : CosObj{};
}

// 0 stands for a direct object, and the records use it to mean that there is no stream number.
ASUns32 IndirectIdOf(CosObj obj) { return VqCosObjIsIndirect(obj) ? VqCosObjGetID(obj) : 0; }

// The characters of codes, each code read through unicode.
std::set<char32_t> CharactersOf(const std::uint8_t (&codes)[256], const char32_t (&unicode)[256])
{
    // Being a set, it counts a character once even if several codes show it, so the tag isn't
    // affected by duplicates.
    std::set<char32_t> characters;
    for (int c = 0; c < 256; ++c)
        if (codes[c] && unicode[c])
            characters.insert(unicode[c]);
    return characters;
}

}  // namespace

// Finds the program a simple font grows from, or null. The name and subtype are tested first
// because PlacedOf may have to decode and parse the embedded program. A font from a saved file is
// recognized only after its program has been given to Embed in this process.
CVqPDEFontSubsets::Program* CVqPDEFontSubsets::ProgramOf(CosObj dict, std::string* baseFont)
{
    if (programs_.empty() || VqCosObjGetType(dict) != CosDict)
        return nullptr;
    const std::string name = NameOf(dict, Atom(VqPredefinedAtom::BaseFont));
    if (baseFont)
        *baseFont = name;
    std::string tag, rest;
    // Only a subset of a name some program of ours has can be ours.
    if (!SplitTagged(name, &tag, &rest) || !programs_.count(rest) ||
        NameOf(dict, Atom(VqPredefinedAtom::Subtype)) != "TrueType")
        return nullptr;
    return PlacedOf(dict).program;
}

// Answers without raising: a dictionary that can't be read counts as a font that doesn't grow.
bool CVqPDEFontSubsets::IsGrowing(CosObj dict)
{
    try {
        return ProgramOf(dict) != nullptr;
    } catch (const CVqException&) {
        return false;
    }
}

bool CVqPDEFontSubsets::SameProgram(CosObj dict, CosObj other)
{
    const Program* program = ProgramOf(dict);
    // Two fonts that both have no program aren't the same, hence the null test. Unlike IsGrowing,
    // this lets exceptions through.
    return program && program == ProgramOf(other);
}

// Returns the record of a font, reading it from the embedded program when there is none or it is
// out of date. The reference is good only until the record is replaced or forgotten.
CVqPDEFontSubsets::Placed& CVqPDEFontSubsets::PlacedOf(CosObj dict)
{
    const CosObj file = ProgramStreamOf(dict);
    const ASUns32 fileId = VqCosObjGetType(file) == CosStream ? IndirectIdOf(file) : 0;
    // By the dictionary's element: a font dictionary made directly has no
    // object number. A reference and the dictionary it names are one.
    CosObj body = dict;
    if (!CosObjResolve(dict, &body))
        CVqLibError::RaiseLast();
    std::unique_ptr<Placed>& placed = placed_[{VqCosObjGetDoc(dict), body.id}];
    // A record holds while the font still has the same program stream. A finding that the font is
    // none of ours also expires once a program is added: if it was made when two were known and
    // Embed adds a third, the font is looked at again.
    if (placed && placed->programId == fileId && (placed->program || placed->programsKnown == programCount_))
        return *placed;
    // A font we have not placed a program in (read from a file, or copied
    // into another document): it is ours when its tag is the one its
    // glyphs would have as a subset of a program of ours of its name, and
    // what it holds is read from its program.
    placed = std::make_unique<Placed>();
    // Filled in before the early returns below, so a negative result is cached too and the program
    // isn't decoded on each call.
    placed->programId = fileId;
    placed->programsKnown = programCount_;
    const CosObj map = VqCosDictGet(dict, Atom(VqPredefinedAtom::ToUnicode));
    placed->mapId = VqCosObjGetType(map) == CosStream ? IndirectIdOf(map) : 0;
    std::string tag, rest;
    const auto candidates = SplitTagged(NameOf(dict, Atom(VqPredefinedAtom::BaseFont)), &tag, &rest)
                                ? programs_.find(rest)
                                : programs_.end();
    // Without a numbered program stream, or without a program of that name, the record stays with
    // a null program.
    if (fileId == 0 || candidates == programs_.end())
        return *placed;
    const std::vector<std::uint8_t> bytes = StreamBytes(file);
    HbFace face = FaceOver(bytes);
    if (!face)
        return *placed;
    // The face reads from bytes, so both stay in scope for the whole comparison.
    HbSet has = UnicodesOf(face.get());
    for (const std::unique_ptr<Program>& program : candidates->second) {
        // Assume the font came from this program, work out the codes it would then hold and see
        // whether the tag agrees. Programs that share a name but differ in content have different
        // digests, so the tag tells them apart.
        std::uint8_t codes[256] = {};
        for (int c = 0; c < 256; ++c)
            codes[c] = program->unicode[c] && hb_set_has(has.get(), program->unicode[c]) ? 1 : 0;
        if (TagOf(program->digest, CharactersOf(codes, program->unicode)) != tag)
            continue;
        placed->program = program.get();
        std::memcpy(placed->codes, codes, sizeof codes);
        break;
    }
    return *placed;
}

// Replaces the font's program with a subset for codes and brings the name, the ToUnicode map and
// the record into line. The subset and both streams are made before the dictionaries are changed,
// so a failure while making them leaves the font as it was. Raises on failure.
void CVqPDEFontSubsets::Place(Program& program, CosObj dict, const std::uint8_t (&codes)[256])
{
    std::vector<char32_t> characters;
    for (int c = 0; c < 256; ++c)
        if (codes[c] && program.unicode[c])
            characters.push_back(program.unicode[c]);
    const std::vector<std::uint8_t> subset = Subset({program.bytes.data(), program.bytes.size()}, characters);
    if (subset.empty() || subset.size() > 0x7FFFFFFFu) {
        VQ_REPORT("Cannot make a subset of the font.", kVqErrPDCannotEmbed, 0);
        CVqLibError::RaiseLast();
    }
    const CosDoc doc = VqCosObjGetDoc(dict);
    const CosObj fd = VqCosDictGet(dict, Atom(VqPredefinedAtom::FontDescriptor));
    if (VqCosObjGetType(fd) != CosDict) {
        VQ_REPORT("Cannot embed font, due font has no font descriptor.", kVqErrPDCannotEmbed, 0);
        CVqLibError::RaiseLast();
    }
    // What the subset holds as a reader of the file finds it, which is
    // what its tag is read from again.
    std::uint8_t held[256] = {};
    {
        // The tag is computed from the characters found in the finished subset, not from those
        // asked for. PlacedOf does the same when it reads the font back, and the two results have
        // to be equal for the font to be recognized.
        HbFace made = FaceOver(subset);
        HbSet has = made ? UnicodesOf(made.get()) : HbSet(hb_set_create());
        for (int c = 0; c < 256; ++c)
            held[c] = program.unicode[c] && hb_set_has(has.get(), program.unicode[c]) ? 1 : 0;
    }
    const std::string tagged = TagOf(program.digest, CharactersOf(held, program.unicode)) + "+" + program.name;
    const CosObj stream = NewFlateStream(doc, std::string(subset.begin(), subset.end()),
                                         static_cast<ASInt32>(subset.size()));
    const CosObj map = NewFlateStream(doc, ToUnicodeMap(codes, program.unicode), -1);
    CosObj body = dict;
    if (!CosObjResolve(dict, &body))
        CVqLibError::RaiseLast();
    // The key is the resolved dictionary's number, as in PlacedOf, so a reference and its target
    // share one record.
    std::unique_ptr<Placed>& placed = placed_[{doc, body.id}];
    if (!placed)
        placed = std::make_unique<Placed>();
    // Fetched before the keys are overwritten, since these are the only handles left on the old
    // streams.
    const CosObj oldFile = VqCosDictGet(fd, Atom(VqPredefinedAtom::FontFile2));
    const CosObj oldMap = VqCosDictGet(dict, Atom(VqPredefinedAtom::ToUnicode));
    VqCosDictPut(fd, Atom(VqPredefinedAtom::FontFile2), stream);
    VqCosDictPut(dict, Atom(VqPredefinedAtom::ToUnicode), map);
    VqCosDictPut(dict, Atom(VqPredefinedAtom::BaseFont), VqCosNewName(doc, 0, VqASAtomFromString(tagged.c_str())));
    VqCosDictPut(fd, Atom(VqPredefinedAtom::FontName), VqCosNewName(doc, 0, VqASAtomFromString(tagged.c_str())));
    // The programs and maps of a font that grows are referred to by that
    // font alone (it was made from an installed font, here or in an earlier
    // run): the ones replaced go, number and bytes, so no save writes them,
    // not even one into the file they were read from, whose last section
    // then lists one program for the face.
    if (placed->program == &program) {
        DropMadeStream(doc, oldFile, placed->programId);
        DropMadeStream(doc, oldMap, placed->mapId);
    }
    placed->program = &program;
    placed->programsKnown = programCount_;
    std::memcpy(placed->codes, codes, sizeof placed->codes);
    // With the new stream's number recorded, the next PlacedOf accepts this record instead of
    // decoding the program again.
    placed->programId = VqCosObjGetID(stream);
    placed->mapId = VqCosObjGetID(map);
    PDFontReread(dict);
}

// Registers the program under the font's untagged name and gives the font a subset with no
// characters, which NoteShown then grows. Failures are reported and answered with false, without
// an exception.
bool CVqPDEFontSubsets::Embed(CosObj dict, vq::sys::FontFileBytes bytes)
{
    try {
        if (bytes.empty() || bytes.size() > 0x7FFFFFFFu)
            VqRaise(kVqErrBadParameter);
        std::string name = NameOf(dict, Atom(VqPredefinedAtom::BaseFont));
        std::string tag, rest;
        // A tag already in the name is taken off, so embedding again doesn't put one tag in front
        // of another.
        if (SplitTagged(name, &tag, &rest))
            name = rest;
        const std::uint64_t digest = DigestOf({bytes.data(), bytes.size()});
        std::vector<std::unique_ptr<Program>>& named = programs_[name];
        Program* program = nullptr;
        // The same file embedded for several fonts is kept once. SameProgram depends on this, as
        // it compares pointers.
        for (const std::unique_ptr<Program>& known : named)
            if (known->digest == digest && known->bytes.size() == bytes.size())
                program = known.get();
        if (!program) {
            auto made = std::make_unique<Program>();
            // The bytes are moved to their final place first, because the face made next points
            // into them.
            made->bytes = std::move(bytes);
            made->face = FaceOver({made->bytes.data(), made->bytes.size()});
            if (!made->face || hb_face_get_glyph_count(made->face.get()) == 0) {
                // Looking up the name above created an empty list. It is removed so that programs_
                // doesn't claim a name without any program.
                if (named.empty())
                    programs_.erase(name);
                VQ_REPORT("Cannot embed font, due its program cannot be read.", kVqErrPDCannotEmbed, 0);
                return false;
            }
            made->unicodes = UnicodesOf(made->face.get());
            const ASUns16* winAnsi = CVqBuiltinEncodingTables::WinAnsi().Values();
            for (int c = 0; c < 256; ++c)
                made->unicode[c] = winAnsi[c];
            // The core's table reads code 32 as U+00A0 too; a reader shows
            // it as the space.
            made->unicode[32] = 0x20;
            made->digest = digest;
            made->name = name;
            named.push_back(std::move(made));
            program = named.back().get();
            // The new count outdates the records that found no program, so PlacedOf tries those
            // fonts against this one.
            ++programCount_;
        }
        const CosObj fd = VqCosDictGet(dict, Atom(VqPredefinedAtom::FontDescriptor));
        if (VqCosObjGetType(fd) != CosDict) {
            VQ_REPORT("Cannot embed font, due font has no font descriptor.", kVqErrPDCannotEmbed, 0);
            return false;
        }
        const std::uint8_t none[256] = {};
        Place(*program, dict, none);
        return true;
    } catch (const CVqException&) {
        Report("Cannot embed font, due the preview error.");
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot embed font, due the preview error.", kVqErrOutOfMemory, 0);
    }
    return false;
}

// Called with the bytes of text about to be shown in a font, and grows its subset by the glyphs
// still lacking. True also covers the cases with nothing to do, such as a font that isn't ours.
// False means that growing failed.
bool CVqPDEFontSubsets::NoteShown(CosObj dict, const ASUns8* bytes, ASInt32 length)
{
    if (programs_.empty() || !bytes || length <= 0)
        return true;
    try {
        Program* program = ProgramOf(dict);
        if (!program)
            return true;
        Placed& placed = PlacedOf(dict);
        std::uint8_t codes[256];
        // Works on a copy, so the record changes only when Place succeeds. After a failure the
        // missing codes still count as missing and the next call tries again.
        std::memcpy(codes, placed.codes, sizeof codes);
        bool grows = false;
        for (ASInt32 i = 0; i < length; ++i) {
            const ASUns8 c = bytes[i];
            // Codes the whole program has no glyph for are passed over. Otherwise text containing
            // them would rebuild the subset each time it was shown.
            if (!codes[c] && program->unicode[c] && hb_set_has(program->unicodes.get(), program->unicode[c])) {
                codes[c] = 1;
                grows = true;
            }
        }
        if (grows)
            Place(*program, dict, codes);
        return true;
    } catch (const CVqException&) {
        Report("Cannot add glyphs to the subset of the font, due the preview error.");
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot add glyphs to the subset of the font.", kVqErrOutOfMemory, 0);
    }
    return false;
}

// Gives the lowest code that shows u, or -1. It asks the whole program and not the current subset,
// so the glyph may still have to be added through NoteShown.
ASInt32 CVqPDEFontSubsets::CodeFor(CosObj dict, char32_t u)
{
    try {
        Program* program = ProgramOf(dict);
        // Zero is refused because codes without a character hold 0 in the table and would match
        // it.
        if (!program || u == 0 || !hb_set_has(program->unicodes.get(), u))
            return -1;
        for (int c = 0; c < 256; ++c)
            if (program->unicode[c] == u)
                return c;
    } catch (const CVqException&) {
    }
    return -1;
}

// An installed font file loaded for composite fonts. The box, ascent, descent and widths are in
// thousandths of an em, the unit PDF uses, whatever the font's own units are.
struct CVqPDEFontSubsets::Face {
    vq::sys::FontFileBytes bytes;
    HbFace face;
    hb_font_t* font = nullptr;
    std::string postScriptName;
    std::uint64_t digest = 0;
    unsigned unitsPerEm = 1000;
    ASInt32 box[4] = {0, 0, 0, 0};
    ASInt32 ascent = 0;
    ASInt32 descent = 0;
    ~Face()
    {
        // This runs before the members are destroyed, so the font goes first, then the face, then
        // the bytes they both rest on.
        if (font)
            hb_font_destroy(font);
    }
    // The glyph of u, 0 when none.
    ASUns16 GlyphOf(char32_t u) const
    {
        // Glyph numbers above 0xFFFF count as missing, since the codes written in a composite font
        // are two bytes long.
        hb_codepoint_t glyph = 0;
        return hb_font_get_nominal_glyph(font, u, &glyph) && glyph <= 0xFFFF ? static_cast<ASUns16>(glyph) : 0;
    }
    ASInt16 WidthOf(ASUns16 glyph) const
    {
        // With 2048 units per em, an advance of 1229 gives 600.09 and so 600. The clamp keeps a
        // damaged font's value inside 16 bits.
        const double advance = hb_font_get_glyph_h_advance(font, glyph) * 1000.0 / unitsPerEm;
        return static_cast<ASInt16>(std::clamp(advance, -32000.0, 32000.0));
    }
    // The cast drops the fraction towards zero: -434 units of 2048 become -211.
    ASInt32 Scaled(double units) const { return static_cast<ASInt32>(units * 1000.0 / unitsPerEm); }
};

// Loads a font file once per path and keeps it, so a later change to the file isn't seen until
// Clear. Raises when the file can't be read or forbids subsetting.
CVqPDEFontSubsets::Face& CVqPDEFontSubsets::FaceAt(const std::string& path)
{
    std::unique_ptr<Face>& known = faces_[path];
    if (known)
        return *known;
    auto made = std::make_unique<Face>();
    const vq::sys::EmbedFontResult result = vq::sys::EmbedFontFile(path.c_str(), made->bytes);
    if (result != vq::sys::EmbedFontResult::kOk || made->bytes.size() > 0x7FFFFFFFu ||
        !MaySubset({made->bytes.data(), made->bytes.size()})) {
        // Erasing the slot leaves known dangling, so nothing may touch it between here and the
        // raise.
        faces_.erase(path);
        VQ_REPORT("Cannot embed font, due its program cannot be read or may not be embedded.", kVqErrPDCannotEmbed,
                  0);
        CVqLibError::RaiseLast();
    }
    made->face = FaceOver({made->bytes.data(), made->bytes.size()});
    made->font = made->face ? hb_font_create(made->face.get()) : nullptr;
    made->unitsPerEm = made->face ? hb_face_get_upem(made->face.get()) : 0;
    if (!made->font || made->unitsPerEm == 0) {
        faces_.erase(path);
        VQ_REPORT("Cannot embed font, due its program cannot be read.", kVqErrPDCannotEmbed, 0);
        CVqLibError::RaiseLast();
    }
    // With the scale equal to the units per em, HarfBuzz answers in font units, which WidthOf and
    // Scaled expect.
    hb_font_set_scale(made->font, static_cast<int>(made->unitsPerEm), static_cast<int>(made->unitsPerEm));
    char name[128] = {};
    unsigned length = sizeof name - 1;
    hb_ot_name_get_utf8(made->face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name);
    // A name of PDF syntax: no spaces, delimiters or bytes outside ASCII.
    for (const char* c = name; *c; ++c)
        if (*c > ' ' && *c < 127 && !std::strchr("()<>[]{}/%#", *c))
            made->postScriptName += *c;
    // The name can't be left empty: a tag and a plus alone are seven characters, which SplitTagged
    // rejects, and the font would never be recognized as one to grow.
    if (made->postScriptName.empty())
        made->postScriptName = "Font";
    made->digest = DigestOf({made->bytes.data(), made->bytes.size()});
    // head: the box at offset 36 (xMin, yMin, xMax, yMax, signed words).
    hb_blob_t* head = hb_face_reference_table(made->face.get(), HB_TAG('h', 'e', 'a', 'd'));
    unsigned headLength = 0;
    const auto* h = reinterpret_cast<const std::uint8_t*>(hb_blob_get_data(head, &headLength));
    // Four words of two bytes from offset 36 end at 44. The cast to a signed word restores
    // negative values, so FF 38 reads as -200. A shorter table leaves the box at zeros.
    if (h && headLength >= 44)
        for (int i = 0; i < 4; ++i)
            made->box[i] = made->Scaled(static_cast<std::int16_t>(h[36 + 2 * i] << 8 | h[37 + 2 * i]));
    hb_blob_destroy(head);
    hb_font_extents_t extents{};
    if (hb_font_get_h_extents(made->font, &extents)) {
        made->ascent = made->Scaled(extents.ascender);
        made->descent = made->Scaled(extents.descender);
    }
    return *(known = std::move(made));
}

namespace {

CosObj IndirectDict(CosDoc doc, ASInt32 entries)
{
    return VqCosNewDict(doc, 1, entries);
}

CosObj NameObj(CosDoc doc, const std::string& name)
{
    return VqCosNewName(doc, 0, VqASAtomFromString(name.c_str()));
}

// The descendant of a composite font, the null object when none.
CosObj DescendantOf(CosObj font)
{
    const CosObj descendants = VqCosDictGet(font, Atom(VqPredefinedAtom::DescendantFonts));
    // Only the first entry is read, as a Type0 font has a single descendant.
    if (VqCosObjGetType(descendants) != CosArray || VqCosArrayLength(descendants) < 1)
        return CosObj{};
    const CosObj cid = VqCosArrayGet(descendants, 0);
    return VqCosObjGetType(cid) == CosDict ? cid : CosObj{};
}

}  // namespace

std::set<char32_t> CVqPDEFontSubsets::HeldCharacters(const Face& face, std::span<const std::uint8_t> program)
{
    // The characters the program maps that the face draws with a glyph.
    std::set<char32_t> characters;
    HbFace held = FaceOver(program);
    if (!held)
        return characters;
    HbSet has = UnicodesOf(held.get());
    // The invalid value asks hb_set_next for the first member, and the call returns false after
    // the last one.
    for (hb_codepoint_t u = HB_SET_VALUE_INVALID; hb_set_next(has.get(), &u);)
        if (face.GlyphOf(u))
            characters.insert(u);
    return characters;
}

// Fills glyphs and widths for chars and returns the font to show them in: the one passed when it
// can be used or grown, otherwise a new one. The glyph numbers are also the two-byte codes to
// write in the text.
CosObj CVqPDEFontSubsets::ShowChars(CosDoc doc, const char* path, CosObj font, const char32_t* chars,
                                    ASInt32 count, ASUns16* glyphs, ASInt16* widths)
{
    Face& face = FaceAt(path);
    // A font of ours for this face: its name, its tag the one of the
    // glyphs it holds, and a program in its descendant's descriptor.
    CosObj cid{};
    CosObj fd{};
    std::string tag, rest;
    // These tests are cheap and only make the font a candidate. The tag comparison further down,
    // which needs the embedded program decoded, decides.
    bool grows = VqCosObjGetType(font) == CosDict && VqCosObjGetDoc(font) == doc &&
                 NameOf(font, Atom(VqPredefinedAtom::Subtype)) == "Type0" &&
                 SplitTagged(NameOf(font, Atom(VqPredefinedAtom::BaseFont)), &tag, &rest) &&
                 rest == face.postScriptName;
    if (grows) {
        cid = DescendantOf(font);
        fd = VqCosObjGetType(cid) == CosDict ? VqCosDictGet(cid, Atom(VqPredefinedAtom::FontDescriptor)) : CosObj{};
        grows = VqCosObjGetType(fd) == CosDict &&
                VqCosObjGetType(VqCosDictGet(fd, Atom(VqPredefinedAtom::FontFile2))) == CosStream;
    }
    // What the font shows already: the characters its program maps.
    std::map<ASUns16, char32_t> shown;
    std::set<char32_t> characters;
    if (grows) {
        characters = HeldCharacters(face, StreamBytes(VqCosDictGet(fd, Atom(VqPredefinedAtom::FontFile2))));
        // A matching tag means the font was cut from this very file and holds these characters. A
        // font of the same name from a different file has another digest, so a new font is made
        // and the old one is left alone.
        grows = TagOf(face.digest, characters) == tag;
        if (!grows)
            characters.clear();
    }
    const std::size_t before = characters.size();
    for (ASInt32 i = 0; i < count; ++i) {
        // A character without a glyph gets glyph 0 and its width. It isn't added to the set, so it
        // never causes a rebuild by itself.
        glyphs[i] = face.GlyphOf(chars[i]);
        widths[i] = face.WidthOf(glyphs[i]);
        if (glyphs[i])
            characters.insert(chars[i]);
    }
    // The set only gains members, so an equal size means nothing new was asked for and the font
    // can be returned untouched. The output arrays are already filled by then.
    if (grows && characters.size() == before)
        return font;
    // When several characters share a glyph, the first in ascending order is kept for the
    // ToUnicode map. If U+0020 and U+00A0 were both drawn with glyph 3, code 3 would read back as
    // U+0020.
    for (const char32_t u : characters)
        shown.try_emplace(face.GlyphOf(u), u);

    // The subset keeps the glyphs' numbers, so codes already written in
    // the font stay right as it grows.
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input)
        VqRaise(kVqErrOutOfMemory);
    for (const char32_t u : characters)
        hb_set_add(hb_subset_input_unicode_set(input), u);
    // Keeping the glyph numbers is essential: the text holds them as codes, and renumbering would
    // make earlier text show other glyphs.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "DSIG", "morx", "mort", "feat",
                            "prop", "trak", "FFTM", "LTSH", "VDMX", "hdmx", "PCLT", "meta"})
        hb_set_add(dropped, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    hb_face_t* subset = hb_subset_or_fail(face.face.get(), input);
    hb_subset_input_destroy(input);
    std::string program;
    if (subset) {
        hb_blob_t* blob = hb_face_reference_blob(subset);
        unsigned length = 0;
        const char* data = hb_blob_get_data(blob, &length);
        if (data)
            program.assign(data, length);
        hb_blob_destroy(blob);
        hb_face_destroy(subset);
    }
    if (program.empty() || program.size() > 0x7FFFFFFFu) {
        VQ_REPORT("Cannot make a subset of the font.", kVqErrPDCannotEmbed, 0);
        CVqLibError::RaiseLast();
    }

    // As in Place, the tag comes from what the finished program really maps, so the test on the
    // next call arrives at the same one.
    const std::string tagged = TagOf(face.digest, HeldCharacters(face, {reinterpret_cast<const std::uint8_t*>(program.data()), program.size()})) + "+" +
                               face.postScriptName;
    // Only a new font needs its three dictionaries built. Keys that change with each growth, such
    // as W and the names, are written again after this block for new and grown fonts alike.
    if (!grows) {
        font = IndirectDict(doc, 5);
        cid = IndirectDict(doc, 8);
        fd = IndirectDict(doc, 10);
        VqCosDictPut(font, Atom(VqPredefinedAtom::Type), NameObj(doc, "Font"));
        VqCosDictPut(font, Atom(VqPredefinedAtom::Subtype), NameObj(doc, "Type0"));
        VqCosDictPut(font, Atom(VqPredefinedAtom::BaseFont), NameObj(doc, tagged));
        // Identity-H makes the two-byte code the CID, and the Identity CIDToGIDMap makes the CID
        // the glyph number. Together they let callers write the returned glyph numbers directly.
        VqCosDictPut(font, Atom(VqPredefinedAtom::Encoding), NameObj(doc, "Identity-H"));
        const CosObj descendants = VqCosNewArray(doc, 0, 1);
        VqCosArrayPut(descendants, 0, cid);
        VqCosDictPut(font, Atom(VqPredefinedAtom::DescendantFonts), descendants);
        VqCosDictPut(cid, Atom(VqPredefinedAtom::Type), NameObj(doc, "Font"));
        VqCosDictPut(cid, Atom(VqPredefinedAtom::Subtype), NameObj(doc, "CIDFontType2"));
        VqCosDictPut(cid, Atom(VqPredefinedAtom::BaseFont), NameObj(doc, tagged));
        const CosObj info = VqCosNewDict(doc, 0, 3);
        VqCosDictPut(info, VqASAtomFromString("Registry"), VqCosNewString(doc, 0, "Adobe", 5));
        VqCosDictPut(info, VqASAtomFromString("Ordering"), VqCosNewString(doc, 0, "Identity", 8));
        VqCosDictPut(info, VqASAtomFromString("Supplement"), VqCosNewInteger(doc, 0, 0));
        VqCosDictPut(cid, VqASAtomFromString("CIDSystemInfo"), info);
        VqCosDictPut(cid, VqASAtomFromString("CIDToGIDMap"), NameObj(doc, "Identity"));
        // The default width is that of glyph 0. That glyph never gets into W, because only
        // characters with a nonzero glyph are recorded.
        VqCosDictPut(cid, VqASAtomFromString("DW"), VqCosNewInteger(doc, 0, face.WidthOf(0)));
        VqCosDictPut(cid, Atom(VqPredefinedAtom::FontDescriptor), fd);
        VqCosDictPut(fd, Atom(VqPredefinedAtom::Type), NameObj(doc, "FontDescriptor"));
        VqCosDictPut(fd, Atom(VqPredefinedAtom::FontName), NameObj(doc, tagged));
        VqCosDictPut(fd, VqASAtomFromString("Flags"), VqCosNewInteger(doc, 0, 4));  // symbolic
        const CosObj box = VqCosNewArray(doc, 0, 4);
        for (ASInt32 i = 0; i < 4; ++i)
            VqCosArrayPut(box, i, VqCosNewInteger(doc, 0, face.box[i]));
        VqCosDictPut(fd, VqASAtomFromString("FontBBox"), box);
        VqCosDictPut(fd, VqASAtomFromString("ItalicAngle"), VqCosNewInteger(doc, 0, 0));
        VqCosDictPut(fd, VqASAtomFromString("Ascent"), VqCosNewInteger(doc, 0, face.ascent));
        VqCosDictPut(fd, VqASAtomFromString("Descent"), VqCosNewInteger(doc, 0, face.descent));
        VqCosDictPut(fd, VqASAtomFromString("CapHeight"), VqCosNewInteger(doc, 0, face.ascent));
        VqCosDictPut(fd, VqASAtomFromString("StemV"), VqCosNewInteger(doc, 0, 80));
    }
    // W: each glyph shown, as runs of consecutive CIDs.
    const CosObj w = VqCosNewArray(doc, 0, 2);
    ASInt32 at = 0;
    // The map is ordered by glyph, so neighbours fall into one run. Glyphs 5, 6 and 9 give 5 [w5
    // w6] 9 [w9], where each w is that glyph's width.
    for (auto it = shown.begin(); it != shown.end();) {
        const ASUns16 first = it->first;
        const CosObj run = VqCosNewArray(doc, 0, 1);
        ASInt32 n = 0;
        ASUns16 next = first;
        for (; it != shown.end() && it->first == next; ++it, ++next)
            VqCosArrayPut(run, n++, VqCosNewInteger(doc, 0, face.WidthOf(it->first)));
        VqCosArrayPut(w, at++, VqCosNewInteger(doc, 0, first));
        VqCosArrayPut(w, at++, run);
    }
    VqCosDictPut(cid, VqASAtomFromString("W"), w);
    // Grown, the subset is another: its name says so.
    VqCosDictPut(font, Atom(VqPredefinedAtom::BaseFont), NameObj(doc, tagged));
    VqCosDictPut(cid, Atom(VqPredefinedAtom::BaseFont), NameObj(doc, tagged));
    VqCosDictPut(fd, Atom(VqPredefinedAtom::FontName), NameObj(doc, tagged));
    // Both are read before the keys are replaced. In a new font they are absent, and the loop
    // below skips them.
    const CosObj oldFile = VqCosDictGet(fd, Atom(VqPredefinedAtom::FontFile2));
    const CosObj oldMap = VqCosDictGet(font, Atom(VqPredefinedAtom::ToUnicode));
    const CosObj stream = NewFlateStream(doc, program, static_cast<ASInt32>(program.size()));
    const CosObj map = NewFlateStream(doc, ToUnicodeMap(2, {shown.begin(), shown.end()}), -1);
    VqCosDictPut(fd, Atom(VqPredefinedAtom::FontFile2), stream);
    VqCosDictPut(font, Atom(VqPredefinedAtom::ToUnicode), map);
    for (const CosObj old : {oldFile, oldMap}) {
        if (VqCosObjGetType(old) != CosStream || !VqCosObjIsIndirect(old))
            continue;
        // Only streams recorded as made by this object are destroyed. Those of a font read from a
        // file aren't in the map, so they stay in the document even though this font no longer
        // refers to them.
        const auto made = madeComposite_.find({doc, VqCosObjGetID(old)});
        if (made == madeComposite_.end())
            continue;
        // The record goes together with the number, so it can't later be taken to describe another
        // object.
        madeComposite_.erase(made);
        DropMadeStream(doc, old, VqCosObjGetID(old));
    }
    // Only the presence of the key counts. These entries let the next growth drop the two streams.
    madeComposite_[{doc, VqCosObjGetID(stream)}] = true;
    madeComposite_[{doc, VqCosObjGetID(map)}] = true;
    // What the document's font read of its widths and map before is read
    // again.
    PDFontReread(font);
    return font;
}

// The checked entry to ShowChars. The glyphs and widths arrays must each have room for count
// entries, and with a count of 0 the three arrays may be null.
CosObj VqPDSysFontShowChars(CosDoc doc, const char* path, CosObj font, const ASUns32* chars, ASInt32 count,
                            ASUns16* glyphs, ASInt16* widths)
{
    return VQ_SERVICE("VqPDSysFontShowChars", [&]() -> CosObj {
        const auto bad = [] {
            VQ_REPORT("Bad parameter in function VqPDSysFontShowChars.", kVqErrBadParameter, 0);
            CVqLibError::RaiseLast();
        };
        // The code that follows uses the parameters without further tests, so it relies on bad
        // leaving by a raise.
        if (!doc || !CosDocIsValid(doc) || !path || !*path || count < 0 || (count > 0 && (!chars || !glyphs || !widths)))
            bad();
        std::vector<char32_t> characters(chars, chars + count);
        // U+10FFFF is the last code point. A larger value would overflow the surrogate arithmetic
        // in ToUnicodeMap.
        for (const char32_t u : characters)
            if (u > 0x10FFFF)
                bad();
        return CVqPDEFontSubsets::Instance().ShowChars(doc, path, font, characters.data(), count, glyphs, widths);
    });
}
