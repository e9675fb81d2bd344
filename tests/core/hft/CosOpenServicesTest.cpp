// Opening documents through CosHFT: the parameters record, and real files
// made by outside tools (qpdf, Ghostscript, MuPDF) with classic tables, whose
// every object must read as qpdf shows it. The tools are test dependencies;
// a test whose tool is missing skips.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/core/hft/CosTestSupport.h"
#include "tests/core/hft/ReportCapture.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace {

using namespace vq::hft;

// A JSON value, as much of JSON as qpdf's output needs.
struct Json {
    // Null is the default, and the reader leaves kind untouched when it meets the word null, so a
    // value must be read into a freshly made Json.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double number = 0;
    // True when a number's text has no point and no exponent: "792" is integral, "612.5" and "1.0"
    // are not. Same uses it to keep integers apart from reals.
    bool integral = false;
    std::string text;  // a string, or a number's text
    std::vector<Json> items;
    // Members stay in the order they were read, and a repeated key is kept twice.
    std::vector<std::pair<std::string, Json>> members;

    // Returns a pointer into members, good only while this Json lives and its members are not
    // changed. The result is null for an absent key and for anything that is not an object, since
    // members is then empty. The first of two equal keys wins.
    const Json* Find(const std::string& key) const
    {
        for (const auto& [k, v] : members)
            if (k == key)
                return &v;
        return nullptr;
    }
};

// A recursive descent reader with a single cursor, at_. Each parsing step starts at the cursor and
// leaves it just past what it took, so the order of the Skip, Str and Value calls is what keeps
// the parse in step.
class JsonReader {
public:
    // Keeps a reference, not a copy, so the text must outlive the reader.
    explicit JsonReader(const std::string& s) : s_(s) {}
    // The whole text must be one value: white space may follow it, anything else makes the read
    // fail. Empty text fails too, which is how a command that printed nothing is noticed.
    bool Read(Json* out) { return Value(out) && (Skip(), at_ == s_.size()); }

private:
    void Skip()
    {
        // The cast matters because std::isspace is undefined for a negative char, which a byte of
        // 0x80 or more can be.
        while (at_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[at_])))
            ++at_;
    }
    // Appends to *out without clearing it, so callers pass an empty string. The cursor must be on
    // the opening quote; at the end of the text s_[at_] reads as a zero byte, so the call returns
    // false.
    bool Str(std::string* out)
    {
        if (s_[at_] != '"')
            return false;
        ++at_;
        while (at_ < s_.size() && s_[at_] != '"') {
            char c = s_[at_++];
            if (c == '\\') {
                c = s_[at_++];
                if (c == 'u') {
                    const unsigned cp = std::stoul(s_.substr(at_, 4), nullptr, 16);
                    at_ += 4;
                    // qpdf escapes control characters only: one byte each.
                    if (cp < 0x80) {
                        out->push_back(static_cast<char>(cp));
                    } else if (cp < 0x800) {
                        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
                        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                    } else {
                        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
                        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                    }
                    continue;
                }
                // The letter escapes become their control characters; a quote, a backslash or a
                // slash after the backslash stands for itself.
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'b' ? '\b' : c == 'f' ? '\f' : c;
            }
            // Bytes outside an escape are copied as they are, so UTF-8 sequences in the text pass
            // through whole.
            out->push_back(c);
        }
        ++at_;
        return true;
    }
    // The first character after white space decides the kind, and containers call back here for
    // their contents. False means the text ended or did not fit; *out may then be partly filled.
    bool Value(Json* out)
    {
        Skip();
        if (at_ >= s_.size())
            return false;
        const char c = s_[at_];
        if (c == '{') {
            out->kind = Json::Object;
            ++at_;
            // The test is for the closing brace, not for the end of the text. If the text ends
            // early, s_[at_] is a zero byte, the body is entered and Str returns false, so the
            // loop cannot run on.
            for (Skip(); s_[at_] != '}'; Skip()) {
                std::string key;
                if (!Str(&key))
                    return false;
                Skip();
                ++at_;  // ':'
                Json v;
                if (!Value(&v))
                    return false;
                out->members.emplace_back(key, std::move(v));
                Skip();
                if (s_[at_] == ',')
                    ++at_;
            }
            ++at_;
            return true;
        }
        if (c == '[') {
            out->kind = Json::Array;
            ++at_;
            // Ends the same way on cut-off text: Value finds no characters left and returns false.
            for (Skip(); s_[at_] != ']'; Skip()) {
                Json v;
                if (!Value(&v))
                    return false;
                out->items.push_back(std::move(v));
                Skip();
                if (s_[at_] == ',')
                    ++at_;
            }
            ++at_;
            return true;
        }
        if (c == '"') {
            out->kind = Json::String;
            return Str(&out->text);
        }
        // Only the cursor moves here; the kind is already Null.
        if (s_.compare(at_, 4, "null") == 0) {
            at_ += 4;
            return true;
        }
        if (s_.compare(at_, 4, "true") == 0 || s_.compare(at_, 5, "false") == 0) {
            out->kind = Json::Bool;
            // The first letter is enough to tell the two words apart, and it also gives the length
            // to step over, 4 or 5.
            out->b = c == 't';
            at_ += out->b ? 4 : 5;
            return true;
        }
        const std::size_t start = at_;
        while (at_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[at_])) || std::strchr("+-.eE", s_[at_])))
            ++at_;
        out->kind = Json::Number;
        out->text = s_.substr(start, at_ - start);
        out->number = std::strtod(out->text.c_str(), nullptr);
        out->integral = out->text.find_first_of(".eE") == std::string::npos;
        // When no number character was found the cursor has not moved, and this returns false, so
        // an unknown word fails the parse instead of counting as zero.
        return at_ > start;
    }

    const std::string& s_;
    std::size_t at_ = 0;
};

// Returns what the command wrote to standard output, or an empty string if the pipe could not be
// opened. The exit status is not reported, so callers judge by the text.
std::string Capture(const std::string& command)
{
    std::string out;
    // The deleter is pclose, which also waits for the command to finish, so no child process is
    // left behind on either return path.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    char buf[65536];
    // Appends by count, so zero bytes in the output are kept; a count of 0 ends the loop.
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get()))
        out.append(buf, n);
    return out;
}

// A tool counts as present when the probe exits with 0. The output is thrown away to keep the test
// log quiet.
bool HaveTool(const std::string& probe) { return std::system((probe + " > /dev/null 2>&1").c_str()) == 0; }

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Going through unsigned char keeps both indexes within 0 to 15; a negative char would index
    // before the table. The byte 0xE9 gives "e9", in the lower case that the "b:" comparison in
    // Same needs.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A name as qpdf's JSON gives it: "/" and the name's bytes.
std::string NameText(ASAtom atom) { return "/" + std::string(VqASAtomGetString(atom)); }

// Latin-1 bytes (PDFDocEncoding agrees on the printable range) as UTF-8,
// or UTF-16BE with its mark.
std::string AsUtf8(const std::string& bytes)
{
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        // Starts after the two mark bytes and takes a pair at a time; an odd last byte is dropped.
        // FE FF 00 E9 yields the single unit 0x00E9, written as C3 A9.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned cp = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
            if (cp < 0x80) {
                out += static_cast<char>(cp);
            } else if (cp < 0x800) {
                out += static_cast<char>(0xC0 | (cp >> 6));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (cp >> 12));
                out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return out;
    }
    // PDFDocEncoding where it leaves Latin-1: qpdf shows such bytes (random
    // identifiers among them) as the characters they stand for.
    static constexpr char16_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    // Indexed by the byte less 0x80. The 33 entries cover 0x80 to 0xA0 inclusive, so the bounds
    // tested below must change together with the table.
    static constexpr char16_t kHigh[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039,
                                           0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A,
                                           0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131,
                                           0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
    for (unsigned char c : bytes) {
        // A byte outside the two tables is its own code point. Byte 0x80 is looked up as 0x2022
        // and comes out as the three bytes E2 80 A2.
        unsigned cp = c;
        if (c >= 0x18 && c <= 0x1F)
            cp = kLow[c - 0x18];
        else if (c >= 0x80 && c <= 0xA0)
            cp = kHigh[c - 0x80];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The fixture for the tests below. ExpectSameObjectsAsQpdf drives the comparison: it opens the
// file with OpenPath, then hands each object to Same, which walks our object and qpdf's JSON side
// by side.
class CosOpenServices : public vqtest::CosTablesTest {
protected:
    // Gives null when the open raises, so a test can assert on the result. The caller closes a
    // document it gets.
    CosDoc OpenPath(const std::string& path)
    {
        VqASPathName name = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
        CosDocOpenParamsRec params{sizeof(CosDocOpenParamsRec), 0, nullptr, name, nullptr, 0};
        CosDoc d = nullptr;
        // The exception is swallowed here so that the path name below is released whether or not
        // the open succeeded.
        try {
            d = VqCosDocOpenWithParams(&params);
        } catch (const CVqException&) {
        }
        VqASFileSysReleasePath(nullptr, name);
        return d;
    }

    // Whether our object equals qpdf's JSON of it; `where` names a mismatch.
    bool Same(CosObj obj, const Json& j, const std::string& at, std::string* where)
    {
        // Records the reason and returns false, so it can stand in a return expression. Outer
        // calls pass false on without calling it again, which keeps the innermost place, such as
        // "trailer/Info/Title", in the message.
        const auto fail = [&](const std::string& why) {
            *where = at + ": " + why;
            return false;
        };
        // Indirectness is asked first, so a reference is compared by its numbers and not followed.
        // Pages and their parents refer to each other, and following them would never end.
        const CosType type = VqCosObjIsIndirect(obj) ? CosReference : VqCosObjGetType(obj);
        switch (type) {
        case CosNull:
            return j.kind == Json::Null ? true : fail("null");
        case CosBoolean:
            return j.kind == Json::Bool && j.b == (VqCosBooleanValue(obj) != 0) ? true : fail("boolean");
        case CosInteger:
            // The integral flag is needed because 1 and 1.0 have the same numeric value but are
            // different types of object.
            return j.kind == Json::Number && j.integral && j.number == VqCosIntegerValue(obj)
                       ? true
                       : fail("integer " + std::to_string(VqCosIntegerValue(obj)) + " vs " + j.text);
        case CosFixed:
            // Fixed values count in 1/65536, so 612.5 is held as 40140800. The tolerance of 1e-4
            // is about six of those steps, room for rounding. The integral flag is not asked for,
            // so a real printed without a fraction also passes.
            return j.kind == Json::Number && std::fabs(j.number - VqCosFixedValue(obj) / 65536.0) < 1e-4
                       ? true
                       : fail("real vs " + j.text);
        case CosName:
            // Names, strings and references are all JSON strings. The leading "/" marks a name, as
            // "u:" or "b:" marks a string.
            return j.kind == Json::String && j.text == NameText(VqCosNameValue(obj)) ? true
                                                                                      : fail("name vs " + j.text);
        case CosString: {
            ASInt32 n = 0;
            const char* bytes = VqCosStringValue(obj, &n);
            // Built with the explicit length because a PDF string may hold zero bytes.
            const std::string value(bytes, static_cast<std::size_t>(n));
            // qpdf may give a string as hex bytes or as text, so both forms are accepted. The
            // bytes of (caf\351) match either "b:636166e9" or "u:" followed by the word in UTF-8.
            if (j.kind == Json::String && j.text.rfind("b:", 0) == 0 && j.text.substr(2) == Hex(value))
                return true;
            if (j.kind == Json::String && j.text.rfind("u:", 0) == 0 && j.text.substr(2) == AsUtf8(value))
                return true;
            return fail("string (" + value + ") vs " + j.text);
        }
        case CosReference: {
            const std::string ref = std::to_string(VqCosObjGetID(obj)) + " " +
                                    std::to_string(VqCosObjGetGeneration(obj)) + " R";
            return j.kind == Json::String && j.text == ref ? true : fail("reference " + ref + " vs " + j.text);
        }
        case CosArray: {
            const ASInt32 n = VqCosArrayLength(obj);
            // The lengths must agree before the loop, since it indexes the JSON items by our
            // count.
            if (j.kind != Json::Array || j.items.size() != static_cast<std::size_t>(n))
                return fail("array length");
            for (ASInt32 i = 0; i < n; ++i)
                if (!Same(VqCosArrayGet(obj, i), j.items[i], at + "[" + std::to_string(i) + "]", where))
                    return false;
            return true;
        }
        case CosStream: {
            // Only the dictionary of a stream is compared, not its data. A value without this
            // shape leaves dict null and fails.
            const Json* s = j.Find("stream");
            const Json* dict = s ? s->Find("dict") : nullptr;
            return dict ? Same(VqCosStreamDict(obj), *dict, at + " stream", where) : fail("stream");
        }
        case CosDict: {
            if (j.kind != Json::Object)
                return fail("dictionary");
            // Keys with a null value are absent keys.
            std::map<std::string, const Json*> theirs;
            for (const auto& [k, v] : j.members)
                if (v.kind != Json::Null)
                    theirs[k] = &v;
            // The enumeration takes a plain function and a data pointer, so the lambda cannot
            // capture anything; all it needs travels in this struct, which lives on the stack for
            // the length of the call.
            struct Ctx {
                CosOpenServices* self;
                std::map<std::string, const Json*>* theirs;
                std::string at;
                std::string* where;
                bool ok = true;
                std::size_t seen = 0;
            } ctx{this, &theirs, at, where};
            VqCosObjEnum(
                obj,
                [](CosObj key, CosObj value, void* data) -> ASBool {
                    auto* c = static_cast<Ctx*>(data);
                    const std::string k = NameText(VqCosNameValue(key));
                    const auto it = c->theirs->find(k);
                    if (it == c->theirs->end()) {
                        *c->where = c->at + ": extra key " + k;
                        c->ok = false;
                        return 0;
                    }
                    // Counts our keys that were also found in theirs. Extra keys fail at once
                    // above, and missing ones show up afterwards as a count that is too low.
                    ++c->seen;
                    c->ok = c->self->Same(value, *it->second, c->at + k, c->where);
                    // Returning 0 stops the enumeration at the first mismatch, so a later key
                    // cannot overwrite its message.
                    return c->ok;
                },
                &ctx);
            // Checked only if nothing failed: a stopped enumeration has a low count anyway, and
            // this message would hide the real one.
            if (ctx.ok && ctx.seen != theirs.size())
                return fail("missing keys");
            return ctx.ok;
        }
        default:
            return fail("type");
        }
    }

    // Opens `path` and compares the trailer and every object qpdf lists.
    void ExpectSameObjectsAsQpdf(const std::string& path)
    {
        Json root;
        // The path is in single quotes because some output names contain spaces. Errors go to
        // /dev/null, so a failed run shows up as text that does not parse.
        const std::string text = Capture("qpdf --json=2 --json-key=qpdf '" + path + "' 2>/dev/null");
        ASSERT_TRUE(JsonReader(text).Read(&root)) << "qpdf's JSON did not parse";
        const Json* qpdf = root.Find("qpdf");
        // The objects are in the second item of a two-item array, keyed "trailer" or like "obj:5 0
        // R".
        ASSERT_TRUE(qpdf && qpdf->items.size() == 2);
        const Json& objects = qpdf->items[1];

        const CosDoc d = OpenPath(path);
        ASSERT_NE(d, nullptr) << path;
        int compared = 0;
        for (const auto& [key, value] : objects.members) {
            const Json* v = value.Find("value");
            const Json* stream = value.Find("stream");
            std::string where;
            if (key == "trailer") {
                // qpdf gives a cross-reference stream's dictionary as the
                // trailer; what describes the stream is no trailer's, and
                // ours holds the rest.
                Json expected = *v;
                // Points into the original value, not into the copy, so erasing members of the
                // copy leaves it valid.
                const Json* type = v->Find("/Type");
                if (type && type->text == "/XRef")
                    std::erase_if(expected.members, [](const auto& m) {
                        for (const char* own : {"/Type", "/Length", "/Filter", "/DecodeParms", "/W", "/Index"})
                            if (m.first == own)
                                return true;
                        return false;
                    });
                // The trailer is reached as the owner of the document's root object.
                const CosObj trailer = VqCosObjGetOwner(VqCosDocGetRoot(d));
                EXPECT_TRUE(Same(trailer, expected, "trailer", &where)) << where;
                // The trailer does not add to the count of compared objects.
                continue;
            }
            // Cuts off "obj:" and lets stoul stop at the space: "obj:12 0 R" gives 12.
            const ASUns32 number = static_cast<ASUns32>(std::stoul(key.substr(4)));
            const CosObj obj = VqCosDocGetObjByID(d, number);
            Json wrapped;
            if (stream) {
                // Puts the stream back under its "stream" key, the shape in which Same looks for
                // it.
                wrapped.kind = Json::Object;
                wrapped.members.emplace_back("stream", *stream);
            }
            // Only the chosen side is evaluated, so v may be null for a stream.
            EXPECT_TRUE(Same(obj, stream ? wrapped : *v, key, &where)) << where;
            ++compared;
        }
        // Guards against a pass with next to nothing compared, which an almost empty listing would
        // otherwise give.
        EXPECT_GT(compared, 3);
        // Reached even after mismatches, because EXPECT does not leave the function; the ASSERTs
        // come before there is a document to close.
        VqCosDocClose(d);
    }

    vqtest::TempDir dir{"vq-open-services"};
};

TEST_F(CosOpenServices, TheParametersRecordIsChecked)
{
    vqtest::ReportCapture reports;
    // Neither a path name nor a file is given, so there is nothing to open.
    CosDocOpenParamsRec params{sizeof(CosDocOpenParamsRec), 0, nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(RaisedCode([&] { VqCosDocOpenWithParams(&params); }), 0x40010017u);
    EXPECT_TRUE(reports.Saw("Bad input param in function VqCosDocOpenWithParams.", 0x40010017));
    EXPECT_EQ(RaisedCode([&] { VqCosDocOpenWithParams(nullptr); }), 0x40010017u);
    // A file that is not one the core opened is refused before it is read.
    char notAFile[64] = {};
    params.file = reinterpret_cast<VqASFile>(notAFile);
    EXPECT_EQ(RaisedCode([&] { VqCosDocOpenWithParams(&params); }), 0x40010017u);
    // Cleared again so that in the next check, with a path name set, the wrong size is the only
    // thing left to refuse.
    params.file = nullptr;
    // Nothing writes this file, so the last open gets as far as the file system and fails there.
    const std::string path = (dir.path() / "none.pdf").string();
    VqASPathName name = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
    params.pathName = name;
    params.size = 24;
    EXPECT_EQ(RaisedCode([&] { VqCosDocOpenWithParams(&params); }), 0x40010017u);
    // A missing file fails with the file system's code.
    params.size = sizeof params;
    const ASErrorCode missing = RaisedCode([&] { VqCosDocOpenWithParams(&params); });
    EXPECT_EQ(missing, 0x400D0002u);
    EXPECT_TRUE(reports.Saw("Cannot open file.", missing));
    // Released only after the last open, since params refers to it until then.
    VqASFileSysReleasePath(nullptr, name);
}

TEST_F(CosOpenServices, AFileTheCallerOpenedStaysOpenAfterClose)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /V 1.5 >>");
    b.Section("/Root 1 0 R");
    const std::string path = dir.write("given.pdf", b.Bytes()).string();
    VqASPathName name = VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
    VqASFile file = nullptr;
    ASSERT_EQ(VqASFileSysOpenFile(nullptr, name, 1, &file), 0);
    // Here the file is set and the path name is null, the reverse of what OpenPath does.
    CosDocOpenParamsRec params{sizeof(CosDocOpenParamsRec), 0, nullptr, nullptr, file, 0};
    const CosDoc d = VqCosDocOpenWithParams(&params);
    // 1.5 times 65536 is 98304, or 0x18000. Getting this value shows that the object was read from
    // the given file before the close.
    EXPECT_EQ(VqCosFixedValue(VqCosDictGet(VqCosDocGetObjByID(d, 1), Atom("V"))), 0x18000);
    VqCosDocClose(d);
    // Still open: it can be read.
    char c = 0;
    // Goes back to the start first, as reading the document may have moved the position. The first
    // byte of a PDF header is '%'.
    EXPECT_EQ(VqASFileSetPos(file, 0), 0);
    EXPECT_EQ(VqASFileRead(file, &c, 1), 1);
    EXPECT_EQ(c, '%');
    VqASFileClose(file);
    VqASFileSysReleasePath(nullptr, name);
}

TEST_F(CosOpenServices, FilesWrittenByQpdfReadAsQpdfShowsThem)
{
    // Checked before anything is written, since qpdf both makes the files and supplies the listing
    // to compare with.
    if (!HaveTool("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    vqtest::PdfBuilder b;
    // The hand-made source puts awkward cases in one small file: escaped parentheses, a name with
    // #20 in it, negative and fractional numbers, a UTF-16 string, an octal escape and a boolean.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(a\\(b\\)) [3 0 R /Fit]] >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612.5 792] /Contents 4 0 R /Annots [5 0 R] "
                "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica#20Bold >> >> >> >>");
    b.Stream(4, "", "BT /F1 12 Tf 72 720 Td (Hi) Tj ET");
    b.Object(5, "<< /Type /Annot /Subtype /Text /Rect [-1.25 .5 20 20] /Contents <FEFF00E9> /F 4 /Open false "
                "/NM (caf\\351) >>");
    b.Section("/Root 1 0 R /Info << /Title (Made by hand) >>");
    const std::string source = dir.write("source.pdf", b.Bytes()).string();
    struct Row {
        const char* name;
        const char* options;
    };
    const Row rows[] = {
        {"compressed, classic table", "--object-streams=disable --compress-streams=y"},
        {"QDF form", "--qdf --object-streams=disable"},
        {"linearized", "--linearize --object-streams=disable"},
        // A cross-reference stream alone, objects in object streams.
        {"object streams", "--object-streams=generate"},
        {"object streams, linearized", "--linearize --object-streams=generate"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name doubles as the file name, so names must be unique and must not contain a
        // slash or a single quote.
        const std::string out = (dir.path() / (std::string(row.name) + ".pdf")).string();
        // A deterministic identifier: random bytes are sometimes shown as
        // text in PDFDocEncoding, which the comparison does not model.
        ASSERT_EQ(std::system(("qpdf --deterministic-id " + std::string(row.options) + " '" + source + "' '" + out +
                               "'")
                                  .c_str()),
                  0);
        ExpectSameObjectsAsQpdf(out);
    }
}

TEST_F(CosOpenServices, FilesWrittenByGhostscriptAndMuPDFReadAsQpdfShowsThem)
{
    if (!HaveTool("qpdf --version"))
        GTEST_SKIP() << "qpdf is not installed";
    const std::string ps = dir.write("doc.ps",
                                     "%!PS\n/Helvetica findfont 14 scalefont setfont\n"
                                     "72 720 moveto (First page) show\n"
                                     "newpath 72 600 moveto 300 650 lineto 0.5 setgray 3 setlinewidth stroke\n"
                                     "showpage\n72 700 moveto (Second page: \\(paren\\)) show showpage\n")
                               .string();
    // Counts the tools whose output was compared, not those that passed. At zero the test is
    // reported as skipped instead of passing without having checked anything.
    int tested = 0;
    const std::string gsOut = (dir.path() / "gs.pdf").string();
    if (HaveTool("gs --version")) {
        ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile='" + gsOut + "' '" + ps + "'")
                                  .c_str()),
                  0);
        SCOPED_TRACE("Ghostscript");
        ExpectSameObjectsAsQpdf(gsOut);
        ++tested;
    }
    // MuPDF rewrites the Ghostscript file instead of making its own, so it can run only after that
    // step.
    if (HaveTool("mutool -v") && tested) {
        const std::string mu = (dir.path() / "mu.pdf").string();
        ASSERT_EQ(std::system(("mutool clean -d '" + gsOut + "' '" + mu + "' > /dev/null 2>&1").c_str()), 0);
        SCOPED_TRACE("MuPDF");
        ExpectSameObjectsAsQpdf(mu);
        ++tested;
    }
    if (!tested)
        GTEST_SKIP() << "Ghostscript is not installed";
}

}  // namespace
