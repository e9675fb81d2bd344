// Filling form fields without a window, over the real core: the
// LibreOffice-made form read, filled, saved and read back by qpdf and
// poppler; the text appearance's escaping, encoding and clipping; FDF
// export, reset and import; refusals that leave values as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "formfiller/viewer/fields/FormFields.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/TempDir.h"

namespace {

namespace ff = vq::formfields;
namespace fs = std::filesystem;
using namespace vq::hft;

// Built during static initialisation from a macro that must hold the fixture folder as a string.
// Tests only open this file; what they change goes to paths inside their own temporary folder, so
// each test starts from the same form.
const std::string kWriterForm = std::string(VQ_TEST_FIXTURES) + "/forms/writer-form.pdf";

ASAtom FieldAtom(const char* name) { return VqASAtomFromString(name); }

// Owns the documents and the temporary folder of one test. GoogleTest builds a new fixture object
// for each TEST_F, so opened files, written names and field values do not carry over from one test
// to the next.
class FormFieldsTest : public vqtest::CoreTablesTest {
protected:
    // Other tests of this binary may bind another copy of the core.
    void SetUp() override { vq::hft::Bind(vqtest::CoreLibrary::Get().base()); }
    // Closing happens here rather than in the tests because a failed ASSERT returns from the test
    // body at once. The folder is a member, so it still exists while the documents that were read
    // from it are being closed.
    void TearDown() override
    {
        for (PDDoc doc : opened_)
            VqPDDocClose(doc);
    }

    // Encrypted files are opened with their user password.
    PDDoc Open(const std::string& path, std::string password = "")
    {
        // The path object belongs to this call: it is created for the open and released right
        // after it, whether or not a document came back.
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, FieldAtom("Cstring"), path.c_str(), nullptr);
        // The core takes a plain function pointer, so the lambda captures nothing and gets the
        // password through the data argument. That pointer leads to Open's own by-value parameter,
        // which lives no longer than this call. The low bit of the granted permissions decides
        // whether the open goes on.
        const PDAuthProc authorize = [](PDDoc d, void* data) -> ASBool {
            return (VqPDDocAuthorize(d, 1, static_cast<std::string*>(data)->data()) & 1) ? 1 : 0;
        };
        PDDoc doc = VqPDDocOpenEx(name, nullptr, authorize, &password, 0);
        VqASFileSysReleasePath(nullptr, name);
        // A failed open gives null, which is handed to the caller but not recorded, so TearDown
        // has no null to close. Callers put ASSERT_NE on the result before they use it.
        if (doc)
            opened_.push_back(doc);
        return doc;
    }

    // Writes the whole document to a path and reports nothing itself; tests learn whether the file
    // is sound by running qpdf --check on it. Garbage collection matters to tests that count
    // objects in the file: a font program replaced while filling could otherwise still be found
    // there.
    static void Save(PDDoc doc, const std::string& path)
    {
        const VqASPathName name = VqASFileSysCreatePathName(nullptr, FieldAtom("Cstring"), path.c_str(), nullptr);
        VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, name, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, name);
    }

    // The widget of a field by its full name (the first when it has several),
    // and the one whose on state is `state`.
    static ff::FieldWidget Widget(PDDoc doc, const std::string& name, const std::string& state = "")
    {
        // Searches the document's widgets anew on each call and returns a copy, so what it says is
        // the state at that moment. After a change, ask again: the value, the on flag and the
        // appearance of an older copy are those from before. An empty state matches any widget of
        // the name.
        for (const ff::FieldWidget& w : ff::DocumentFieldWidgets(doc))
            if (w.name == name && (state.empty() || w.onState == state))
                return w;
        // ADD_FAILURE marks the test as failed but lets it run on, which a function returning a
        // value needs: the ASSERT macros return nothing and do not compile here. The caller then
        // gets an empty widget.
        ADD_FAILURE() << "no widget " << name << " " << state;
        return {};
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        return dir_.write(name, bytes).string();
    }
    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

    // The normal appearance stream's decoded content.
    static std::string Appearance(CosObj widget)
    {
        // Follows AP and then N of the widget. For a check box or radio button N is usually a
        // dictionary of states rather than a stream, and then the result is an empty string; use
        // this for text and choice fields.
        const CosObj n = VqCosDictGet(VqCosDictGet(widget, FieldAtom("AP")), FieldAtom("N"));
        if (VqCosObjGetType(n) != CosStream)
            return {};
        const VqASStm stm = VqCosStreamOpenStm(n, 2);
        std::string text;
        char buffer[4096];
        // With an item size of 1 the count read is a count of bytes, so a stream longer than the
        // buffer is gathered in pieces of up to 4096 until a read returns 0.
        for (ASUns32 got; (got = VqASStmRead(buffer, 1, sizeof buffer, stm)) > 0;)
            text.append(buffer, got);
        VqASStmClose(stm);
        return text;
    }

    // fullname -> value of each field as `qpdf --json --json-key=acroform` lists it.
    static std::map<std::string, std::string> QpdfValues(const std::string& path, const std::string& options = "")
    {
        // Options go before the JSON switches, which is how the encrypted test hands over its
        // password. The path stands in single quotes for the shell, so it must not contain one
        // itself.
        const std::string json = vqtest::CommandOutput("qpdf " + options + " --json --json-key=acroform '" + path + "'");
        std::map<std::string, std::string> values;
        // A text search, not a JSON parser: it finds the key after the given position and takes
        // what follows up to a comma or line end, less its quotes. So the text \"u:Jane Doe\"
        // gives u:Jane Doe and a bare null gives the word null. A value holding a comma would be
        // cut there, so tests that compare through this map use values without one.
        const auto field = [&](std::size_t from, const char* key) {
            // The opening quote belongs to the tag. Without it a search for value would also stop
            // at the end of the key defaultvalue, which qpdf lists earlier in the same entry.
            const std::string tag = std::string("\"") + key + "\": ";
            const std::size_t at = json.find(tag, from);
            if (at == std::string::npos)
                return std::string();
            const std::size_t start = at + tag.size();
            const std::size_t end = json.find_first_of(",\n", start);
            std::string v = json.substr(start, end - start);
            if (v.size() >= 2 && v.front() == '"')
                v = v.substr(1, v.size() - 2);
            return v;
        };
        // Each field's entry in qpdf's output begins with alternativename, as its keys are sorted.
        // Starting from there, the next fullname and the next value belong to the same entry.
        // Looking from another key could take the name of one field and the value of the next.
        for (std::size_t at = json.find("\"alternativename\""); at != std::string::npos;
             at = json.find("\"alternativename\"", at + 1)) {
            const std::string name = field(at, "fullname");
            // Radio widgets are listed once each with the group's value.
            values[name] = field(at, "value");
        }
        return values;
    }

    // Unique to the test object, so tests may use the same simple file names without meeting each
    // other's files.
    vqtest::TempDir dir_{"vq-formfields"};

private:
    // Holds just the documents that opened; TearDown closes them. A test that loops over cases
    // opens one per round, and they all stay open until it ends.
    std::vector<PDDoc> opened_;
};

// Dark pixels of an image inside a page rectangle (points, at `dpi`).
int DarkPixels(const vqtest::RgbImage& image, const ff::FieldRect& r, double pageHeight, int dpi)
{
    // PDF measures upwards from the bottom of the page and image rows count downwards, so the top
    // edge gives the first row. On a page 300 high at 72 dpi, a field from 250 to 280 covers rows
    // 20 to 49; at 144 dpi the same field starts at row 40.
    const double s = dpi / 72.0;
    int count = 0;
    for (int y = static_cast<int>((pageHeight - r.top) * s); y < static_cast<int>((pageHeight - r.bottom) * s); ++y)
        for (int x = static_cast<int>(r.left * s); x < static_cast<int>(r.right * s); ++x) {
            // A rectangle may reach past the page, as one placed to the right of a field can; the
            // part outside the image adds nothing to the count.
            if (x < 0 || y < 0 || x >= image.width || y >= image.height)
                continue;
            const unsigned char* p = image.At(x, y);
            // All three channels must be low, so black text counts while pure red, blue or cyan
            // does not, and neither do the light greys at the edges of smoothed letters. The
            // counts are therefore lower than the number of pixels a letter touches.
            if (p[0] < 100 && p[1] < 100 && p[2] < 100)
                ++count;
        }
    return count;
}

// 297 mm in points: 297 / 25.4 * 72. The fraction is kept so that the flip from page to image
// coordinates rounds down only once, at the end.
constexpr double kA4Height = 841.889763779528;

// Checks reading alone, before any value is changed: the tests below rely on these names, states
// and option positions when they pick a widget or choose an option by number.
TEST_F(FormFieldsTest, LibreOfficeFormListsEveryWidgetWithKindNameOptionsAndHits)
{
    PDDoc doc = Open(kWriterForm);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(ff::DocumentHasFormFields(doc));
    const std::vector<ff::FieldWidget> widgets = ff::PageFieldWidgets(doc, 0);
    struct Expect {
        const char* name;
        ff::FieldKind kind;
        const char* onState;
    };
    // Lists widgets, not fields, so the radio group appears twice under one name and its two
    // entries differ by on state. The order matters, as entries are compared by index.
    const Expect expected[] = {{"name", ff::FieldKind::Text, ""},    {"agree", ff::FieldKind::CheckBox, "Yes"},
                               {"size", ff::FieldKind::Radio, "small"}, {"size", ff::FieldKind::Radio, "large"},
                               {"colour", ff::FieldKind::List, ""},  {"city", ff::FieldKind::Combo, ""}};
    // Fatal on purpose: the loop indexes both lists by i and would run past the end of the shorter
    // one if the sizes differed.
    ASSERT_EQ(widgets.size(), std::size(expected));
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(widgets[i].name, expected[i].name);
        EXPECT_EQ(widgets[i].kind, expected[i].kind);
        EXPECT_EQ(widgets[i].onState, expected[i].onState);
        EXPECT_FALSE(widgets[i].readOnly);
        // HitTest answers with a position in the list it is given. Testing the middle of each box
        // shows that the rectangle is right and that no other widget's box is taken for that
        // point.
        const double cx = (widgets[i].rect.left + widgets[i].rect.right) / 2;
        const double cy = (widgets[i].rect.bottom + widgets[i].rect.top) / 2;
        EXPECT_EQ(ff::HitTest(widgets, cx, cy), static_cast<int>(i));
    }
    // The two radio buttons share one field dictionary, which holds V.
    EXPECT_EQ(VqCosObjGetID(widgets[2].field), VqCosObjGetID(widgets[3].field));
    // Comparing object numbers tells shared dictionaries from separate ones: same field object
    // above, different widget objects here. Choosing one button therefore changes one V but has to
    // touch the state of both widgets.
    EXPECT_NE(VqCosObjGetID(widgets[2].widget), VqCosObjGetID(widgets[3].widget));
    EXPECT_EQ(widgets[2].value, "Off");
    ASSERT_EQ(widgets[4].options.size(), 3u);
    EXPECT_EQ(widgets[4].options[1].text, "Green");
    EXPECT_EQ(widgets[5].options[2].value, "Rome");
    EXPECT_TRUE(widgets[5].editable);
    // A point on no field gives -1 from the list search and an empty optional from the document
    // search, so callers must test for these before they use the result.
    EXPECT_EQ(ff::HitTest(widgets, 500, 100), -1);
    EXPECT_FALSE(ff::FieldWidgetAt(doc, 0, 500, 100).has_value());
    EXPECT_TRUE(ff::PageFieldWidgets(doc, 1).empty());
    // A negative page number yields an empty list and not an error, so a caller without a current
    // page needs no check of its own.
    EXPECT_TRUE(ff::PageFieldWidgets(doc, -1).empty());
}

// One pass through every kind of field, judged by tools that share no code with the filler: qpdf
// for the stored values, pdftotext for the drawn text and pdftoppm for the pixels.
TEST_F(FormFieldsTest, FilledLibreOfficeFormReadsBackInQpdfPdftotextAndPdftoppm)
{
    PDDoc doc = Open(kWriterForm);
    ASSERT_NE(doc, nullptr);
    std::string error;
    // Every change looks its widget up afresh, because a copy taken before an earlier change would
    // describe the old state.
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "name"), "Jane Doe", &error)) << error;
    ASSERT_TRUE(ff::ToggleCheckBox(doc, Widget(doc, "agree"), &error)) << error;
    ASSERT_TRUE(ff::ChooseRadio(doc, Widget(doc, "size", "large"), &error)) << error;
    // Options are chosen by position from 0: 1 is Green in the list, and 2 on the next line is
    // Rome in the combo box. The saved values below confirm both.
    ASSERT_TRUE(ff::ChooseOption(doc, Widget(doc, "colour"), 1, &error)) << error;
    ASSERT_TRUE(ff::ChooseOption(doc, Widget(doc, "city"), 2, &error)) << error;
    // Both buttons are read after the choice, not before it, so the flags show that picking large
    // turned that widget on and left its neighbour off.
    const ff::FieldWidget small = Widget(doc, "size", "small");
    const ff::FieldWidget large = Widget(doc, "size", "large");
    EXPECT_FALSE(small.on);
    EXPECT_TRUE(large.on);
    EXPECT_EQ(large.value, "large");
    const std::string out = Path("out.pdf");
    Save(doc, out);

    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
    const std::map<std::string, std::string> values = QpdfValues(out);
    // qpdf writes Unicode strings with a u: in front and names with a slash. The prefixes prove
    // the types as well: text and choices are stored as strings, button states as names.
    EXPECT_EQ(values.at("name"), "u:Jane Doe");
    EXPECT_EQ(values.at("agree"), "/Yes");
    EXPECT_EQ(values.at("size"), "/large");
    EXPECT_EQ(values.at("colour"), "u:Green");
    EXPECT_EQ(values.at("city"), "u:Rome");
    // Readers draw our appearances, not their own.
    EXPECT_EQ(vqtest::CommandOutput("qpdf --json --json-key=acroform '" + out + "'").find("\"needappearances\": true"),
              std::string::npos);
    const std::string text = vqtest::CommandOutput("pdftotext '" + out + "' -");
    for (const char* shown : {"Jane Doe", "Green", "Rome"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;

    // Placed after the qpdf and pdftotext checks, because skipping returns from the test; a
    // machine without pdftoppm still runs everything above.
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    vqtest::RgbImage before, after;
    // RenderPage counts pages from 1, while the fields library counts them from 0, as in
    // PageFieldWidgets(doc, 0) above.
    ASSERT_TRUE(vqtest::RenderPage(kWriterForm, 1, 72, Path("before"), &before));
    ASSERT_TRUE(vqtest::RenderPage(out, 1, 72, Path("after"), &after));
    // Inside the boxes, away from the borders the page itself draws.
    ff::FieldRect agree = Widget(doc, "agree").rect;
    agree.left += 2, agree.bottom += 2, agree.right -= 2, agree.top -= 2;
    const ff::FieldWidget name = Widget(doc, "name");
    // The inset of 2 points keeps the border out of the count, so the untouched box must hold
    // exactly 0 dark pixels and the ticked one must show some.
    EXPECT_EQ(DarkPixels(before, agree, kA4Height, 72), 0);
    EXPECT_GT(DarkPixels(after, agree, kA4Height, 72), 2);
    // The name box is not inset, so dark pixels of its frame may already be there. Comparing with
    // the empty form plus 20 leaves just what the typed text adds.
    EXPECT_GT(DarkPixels(after, name.rect, kA4Height, 72), DarkPixels(before, name.rect, kA4Height, 72) + 20);
    EXPECT_GT(DarkPixels(after, large.rect, kA4Height, 72), 2);
    // Exact equality is intended: choosing large must not alter a single dark pixel of the small
    // button.
    EXPECT_EQ(DarkPixels(after, small.rect, kA4Height, 72), DarkPixels(before, small.rect, kA4Height, 72));
}

// New strings and new appearance streams have to be encrypted with the document's key when saved.
// Left plain, they would be decrypted by readers all the same and come out as noise.
TEST_F(FormFieldsTest, FilledEncryptedFormSavesValuesAndAppearancesReadersDecrypt)
{
    const std::string encrypted = Path("encrypted.pdf");
    // The arguments are the user password, the owner password and the key length. The document is
    // then opened with the user password, so filling has to work without the owner's.
    ASSERT_TRUE(vqtest::CommandSucceeds("qpdf --encrypt u owner 128 --use-aes=y -- '" + kWriterForm + "' '" +
                                        encrypted + "'"));
    PDDoc doc = Open(encrypted, "u");
    ASSERT_NE(doc, nullptr);
    std::string error;
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "name"), "Jane Doe", &error)) << error;
    ASSERT_TRUE(ff::ChooseOption(doc, Widget(doc, "city"), 1, &error)) << error;
    const std::string out = Path("encrypted-out.pdf");
    Save(doc, out);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --password=u --check '" + out + "'"));
    // AESv2 is the PDF name for AES with a 128-bit key. Finding it shows that the save kept the
    // encryption; without this check a file saved unencrypted might pass the ones below.
    EXPECT_NE(vqtest::CommandOutput("qpdf --password=u --show-encryption '" + out + "'").find("AESv2"),
              std::string::npos);
    const std::map<std::string, std::string> values = QpdfValues(out, "--password=u");
    EXPECT_EQ(values.at("name"), "u:Jane Doe");
    EXPECT_EQ(values.at("city"), "u:Paris");
    const std::string text = vqtest::CommandOutput("pdftotext -upw u '" + out + "' -");
    EXPECT_NE(text.find("Jane Doe"), std::string::npos) << text;
    EXPECT_NE(text.find("Paris"), std::string::npos) << text;
}

TEST_F(FormFieldsTest, TextAppearanceEscapesEncodesAndClipsTheValue)
{
    // The stored value, the string in the appearance and the text a reader extracts can differ, so
    // each case names them separately. An empty literal means that an empty string must be shown.
    struct Case {
        const char* name;
        std::string value;
        std::string literal;  // what the content must show the string as
        std::string shown;    // what pdftotext must find ("" for nothing)
    };
    const std::string longValue = "A value much longer than the field is wide, running on well past its right edge";
    // The C++ literals are escaped twice: in the content stream the first reads (f\\(x). The
    // accented letter is U+00E9, two bytes in UTF-8 but the single code 233 in WinAnsiEncoding,
    // which is 351 in octal.
    const Case cases[] = {
        {"open parenthesis", "f(x", "(f\\(x)", "f(x"},
        {"close parenthesis", "x)", "(x\\))", "x)"},
        {"backslash", "a\\b", "(a\\\\b)", "a\\b"},
        {"accented letter through WinAnsiEncoding", "caf\xC3\xA9", "(caf\\351)", "caf\xC3\xA9"},
        {"longer than the field", longValue, "(" + longValue + ")", ""},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the untouched fixture, so text left by the case before cannot
        // satisfy a search.
        PDDoc doc = Open(kWriterForm);
        ASSERT_NE(doc, nullptr);
        std::string error;
        ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "name"), c.value, &error)) << error;
        const ff::FieldWidget w = Widget(doc, "name");
        EXPECT_EQ(w.value, c.value);
        const std::string content = Appearance(w.widget);
        // Drawn in the DA font (Helvetica as /He), clipped to the box.
        EXPECT_NE(content.find("/He "), std::string::npos) << content;
        // The box is added to the path as a rectangle, made the clip and then dropped without
        // being painted. Text drawn after it is cut at the field's edges.
        EXPECT_NE(content.find("re W n"), std::string::npos) << content;
        if (!c.literal.empty()) {
            EXPECT_NE(content.find(c.literal + " Tj"), std::string::npos) << content;
        } else {
            // For an empty value the first Tj must belong to an empty string, whose text operator
            // starts 3 characters after its opening parenthesis. With no Tj at all the check fails
            // too: the left side is npos, while npos + 3 wraps around to 2.
            EXPECT_EQ(content.find("Tj"), content.find("() Tj") + 3) << content;
        }
        const std::string out = Path("text.pdf");
        Save(doc, out);
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
        const std::string text = vqtest::CommandOutput("pdftotext '" + out + "' -");
        if (!c.shown.empty()) {
            EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        }
        if (c.value == longValue && vqtest::HavePdftoppm()) {
            // Nothing of the text lands right of the field.
            vqtest::RgbImage image;
            ASSERT_TRUE(vqtest::RenderPage(out, 1, 72, Path("long"), &image));
            ff::FieldRect right = w.rect;
            // Starts 4 points beyond the edge so that the field's own border is not counted, then
            // looks 200 points further for text that got past the clip.
            right.left = w.rect.right + 4;
            right.right = right.left + 200;
            EXPECT_EQ(DarkPixels(image, right, kA4Height, 72), 0);
            EXPECT_GT(DarkPixels(image, w.rect, kA4Height, 72), 20);
        }
    }
}

// A form whose fonts lack characters: "helv" in Helvetica of
// WinAnsiEncoding, "std" in Helvetica of its standard encoding (no euro
// sign), "other" and "list" (a list box) in the first again.
std::string StandInFormPdf()
{
    // The form has no NeedAppearances entry and its fields have no AP, so whatever a reader shows
    // in them after saving was drawn by the code under test.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R] "
                "/DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 5 0 R /Std 6 0 R >> >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /P 3 0 R ";
    b.Object(10, "<< " + widget + "/FT /Tx /T (helv) /Rect [20 250 280 280] /DA (/Helv 18 Tf 0 g) >>");
    b.Object(11, "<< " + widget + "/FT /Tx /T (std) /Rect [20 200 280 230] /DA (/Std 18 Tf 0 g) >>");
    b.Object(12, "<< " + widget + "/FT /Tx /T (other) /Rect [20 150 280 180] /DA (/Helv 18 Tf 0 g) >>");
    // The second option is a hexadecimal UTF-16 string with its byte order mark: the characters
    // U+6771 and U+4EAC. It is not the chosen one, so it gets drawn just because a list box shows
    // all its options, and it needs characters that Helvetica lacks.
    b.Object(13, "<< " + widget + "/FT /Ch /T (list) /Rect [20 40 280 130] /DA (/Helv 14 Tf 0 g) "
                 "/Opt [(Tokyo) <FEFF67714EAC>] /V (Tokyo) >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The fonts pdffonts lists: name, type, encoding, embedded, subset.
std::vector<std::vector<std::string>> PdfFonts(const std::string& path)
{
    // Rows are split at blanks, so a type of two words takes two places and moves the later
    // columns along. For a CID TrueType font, item 1 is CID, item 2 TrueType, item 3 the encoding,
    // and items 4 and 5 say whether it is embedded and a subset.
    std::vector<std::vector<std::string>> fonts;
    std::istringstream lines(vqtest::CommandOutput("pdffonts '" + path + "'"));
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        // The first two lines are the column titles and a row of dashes.
        if (n < 2)
            continue;
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;)
            row.push_back(word);
        fonts.push_back(row);
    }
    return fonts;
}

// The field keeps its own font for what that font can show and borrows a second one for the rest.
// The test follows a value through storing, drawing, embedding and text extraction, since a break
// in any of them would show a reader wrong or missing letters.
TEST_F(FormFieldsTest, CharactersTheFieldsFontLacksAreDrawnByAnEmbeddedSubsetAndReadBack)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "no pdftoppm";
    struct Case {
        const char* name;
        const char* field;
        std::string value;
    };
    // One literal is written in two parts because a hexadecimal escape takes every hex digit that
    // follows: with the b directly after \\xA5 it would become part of the escape. The euro case
    // uses the field whose font has no Encoding entry, so the same Helvetica lacks a character
    // there that WinAnsiEncoding has.
    const Case cases[] = {
        {"CJK and a Latin letter beyond WinAnsiEncoding", "helv", "\xE6\x97\xA5\xE6\x9C\xAC \xC5\x91"},
        {"euro sign the standard encoding has no code for", "std", "5 \xE2\x82\xAC"},
        {"stand-in between the font's own letters", "helv", "a\xE6\x97\xA5" "b"},
        {"Greek letters", "helv", "\xCE\xA9\xCF\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDDoc doc = Open(Write("stand-in.pdf", StandInFormPdf()));
        ASSERT_NE(doc, nullptr);
        std::string error;
        ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, c.field), c.value, &error)) << error;
        const ff::FieldWidget w = Widget(doc, c.field);
        EXPECT_EQ(w.value, c.value);
        const std::string out = Path("stand-in-out.pdf");
        Save(doc, out);
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
        // Copy and search read the text as typed, without question marks
        // (pdftotext places the word gaps by its own measure).
        const auto squeezed = [](std::string t) {
            // Applied to both sides of the comparison, so 5 and the euro sign match with or
            // without the gap. Only spaces and line ends go; a lost or replaced character still
            // fails the search.
            std::erase_if(t, [](char ch) { return ch == ' ' || ch == '\n'; });
            return t;
        };
        const std::string text = vqtest::CommandOutput("pdftotext '" + out + "' -");
        EXPECT_NE(squeezed(text).find(squeezed(c.value)), std::string::npos) << text;
        // No value or field of this form has a question mark, so one in the output would be a
        // character replaced on the way.
        EXPECT_EQ(text.find('?'), std::string::npos) << text;
        // The stand-in is a composite font embedded as a subset.
        bool embeddedSubset = false;
        // A subset's name starts with six letters and a plus sign, as in ABCDEF+Name, hence the
        // test at index 6 and a length above 7. Rows are checked for seven items first, as shorter
        // ones would be read past their end.
        for (const std::vector<std::string>& f : PdfFonts(out))
            if (f.size() >= 7 && f[0].size() > 7 && f[0][6] == '+' && f[2] == "TrueType" && f[3] == "Identity-H" &&
                f[4] == "yes" && f[5] == "yes")
                embeddedSubset = true;
        EXPECT_TRUE(embeddedSubset) << vqtest::CommandOutput("pdffonts '" + out + "'");
        vqtest::RgbImage image;
        ASSERT_TRUE(vqtest::RenderPage(out, 1, 72, Path("stand-in"), &image));
        EXPECT_GT(DarkPixels(image, w.rect, 300, 72), 15);
    }
}

// Filling one field must not spoil another that uses the same borrowed font: adding a character to
// the subset replaces the font program on which earlier text depends. Reading all the texts back
// after the last change shows that they kept their glyphs.
TEST_F(FormFieldsTest, AStandInFontIsSharedByTheFormsFieldsAndGrowsWithTheirText)
{
    PDDoc doc = Open(Write("grow.pdf", StandInFormPdf()));
    ASSERT_NE(doc, nullptr);
    const std::string nichi = "\xE6\x97\xA5", hon = "\xE6\x9C\xAC";
    // The error argument may be left out, as here, when the reason for a failure is not wanted.
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "helv"), nichi));
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "other"), hon));
    // The list box's options draw through the same font.
    ASSERT_TRUE(ff::WriteAllAppearances(doc));
    const std::string out = Path("grow-out.pdf");
    Save(doc, out);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
    const std::string text = vqtest::CommandOutput("pdftotext '" + out + "' -");
    EXPECT_NE(text.find(nichi), std::string::npos) << text;
    EXPECT_NE(text.find(hon), std::string::npos) << text;
    EXPECT_NE(text.find("\xE6\x9D\xB1\xE4\xBA\xAC"), std::string::npos) << text;
    // One stand-in font in the form's resources and on the page, whose
    // program is a subset far smaller than the installed face.
    int standIns = 0;
    for (const std::vector<std::string>& f : PdfFonts(out))
        standIns += f.size() >= 3 && f[2] == "TrueType" ? 1 : 0;
    EXPECT_EQ(standIns, 1) << vqtest::CommandOutput("pdffonts '" + out + "'");
    const std::string json = vqtest::CommandOutput("qpdf --json=1 --json-key=objects '" + out + "'");
    // Length1 is the uncompressed size of an embedded TrueType program, so each hit is one font
    // file. The key with its quotes, colon and space is 12 characters long, which is the offset
    // used below to reach the number; stol stops at the first character that is no digit.
    const std::size_t at = json.find("\"/Length1\": ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(std::stol(json.substr(at + 12)), 400000);
    EXPECT_EQ(json.find("\"/Length1\": ", at + 1), std::string::npos) << "a second font program";
}

// Where no face has a glyph, the text must still keep its place in the line, so the reader sees
// that something is there and the letters after it do not close the gap.
TEST_F(FormFieldsTest, ACharacterNoInstalledFaceHasIsDrawnAsAMissingGlyphNotDropped)
{
    PDDoc doc = Open(Write("missing.pdf", StandInFormPdf()));
    ASSERT_NE(doc, nullptr);
    // A private character of plane 16 no face draws, between two letters.
    const std::string value = "a\xF4\x8F\xBF\xBD" "b";
    std::string error;
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "helv"), value, &error)) << error;
    const ff::FieldWidget w = Widget(doc, "helv");
    EXPECT_EQ(w.value, value);
    const std::string content = Appearance(w.widget);
    // The letters in the field's font; between them glyph 0 of a stand-in.
    const std::size_t a = content.find("(a) Tj");
    // Composite fonts with Identity-H use codes of two bytes, so glyph 0 appears as two octal
    // zeros. The value is split into three strings because the font changes twice.
    const std::size_t missing = content.find("(\\000\\000) Tj");
    const std::size_t b = content.find("(b) Tj");
    ASSERT_NE(a, std::string::npos) << content;
    ASSERT_NE(missing, std::string::npos) << content;
    ASSERT_NE(b, std::string::npos) << content;
    EXPECT_LT(a, missing);
    EXPECT_LT(missing, b);
    const std::string out = Path("missing-out.pdf");
    Save(doc, out);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
}

TEST_F(FormFieldsTest, ADrawingOnlyLookedAtMakesItsStandInOutsideTheForm)
{
    PDDoc doc = Open(Write("look.pdf", StandInFormPdf()));
    ASSERT_NE(doc, nullptr);
    ff::FieldWidget w = Widget(doc, "helv");
    // Changes the local copy alone; the field in the document keeps its value. The drawing is made
    // from the value in this copy.
    w.value = "\xE6\x97\xA5\xE6\x9C\xAC";
    const CosObj dr = VqCosDictGet(VqCosDictGet(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), FieldAtom("AcroForm")),
                                   FieldAtom("DR"));
    const auto fontCount = [&] {
        int n = 0;
        // The callback is a plain function pointer, so the counter travels through the data
        // argument. Returning 1 asks for the next entry; 0 would stop after the first and make the
        // counts meaningless.
        VqCosObjEnum(
            VqCosDictGet(dr, FieldAtom("Font")), [](CosObj, CosObj, void* data) -> ASBool {
                ++*static_cast<int*>(data);
                return 1;
            },
            &n);
        return n;
    };
    const int before = fontCount();
    const std::unique_ptr<ff::FieldDrawing> drawing = ff::DrawScrolledText(doc, w, 0, 0);
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(fontCount(), before);
    const CosObj fonts = VqCosDictGet(VqCosDictGet(drawing->Form(), FieldAtom("Resources")), FieldAtom("Font"));
    int composite = 0;
    VqCosObjEnum(
        fonts, [](CosObj, CosObj font, void* data) -> ASBool {
            const CosObj subtype = VqCosDictGet(font, VqASAtomFromString("Subtype"));
            // The type is tested before the name is read, so an entry without a Subtype name is
            // passed over. Type0 marks a composite font, which the form's own two fonts are not.
            if (VqCosObjGetType(subtype) == CosName && VqCosNameValue(subtype) == VqASAtomFromString("Type0"))
                ++*static_cast<int*>(data);
            return 1;
        },
        &composite);
    EXPECT_EQ(composite, 1);
}

// A stream object of a fixture: its number, dictionary entries and data.
struct FixtureStream {
    // Must not clash with the numbers FormFile uses itself: 1 to 5 for the document, and one from
    // 10 upwards for each field. With eight fields these reach 17, so 20 and 21 are free for
    // streams.
    int number;
    std::string entries;
    std::string data;
};

// A one-page form (400 by 400 points) built from field bodies; field i is
// object 10 + i and is its own widget unless its body says otherwise.
// Streams (appearances) are objects of their own.
std::string FormFile(const std::vector<std::string>& fields, const std::string& pageExtra = "",
                     const std::vector<std::string>& fieldRefs = {}, const std::vector<FixtureStream>& streams = {})
{
    // Builds two lists. Every body goes into the page's Annots; the form's Fields get the same
    // list unless the caller names the top-level fields. Callers with parents and kids must do so,
    // since a kid listed in Fields as well would be reached by two ways.
    vqtest::PdfBuilder b;
    std::string refs;
    for (std::size_t i = 0; i < fields.size(); ++i)
        refs += std::to_string(10 + i) + " 0 R ";
    std::string top;
    if (fieldRefs.empty())
        top = refs;
    for (const std::string& r : fieldRefs)
        top += r + " ";
    // The default appearance has font size 0, which in PDF means that the size is fitted to the
    // box. A field without a DA of its own inherits this.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + top +
                    "] /DA (0 g /Helv 0 Tf) /DR << /Font << /Helv 5 0 R >> >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The extra text is placed inside the page dictionary and must be whole entries, such as /Tabs
    // /R.
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R /Annots [" + refs + "] " +
                    pageExtra + " >>");
    // The page itself draws nothing, so every dark or coloured pixel found in a rendering of such
    // a file comes from a field.
    b.Stream(4, "", "");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < fields.size(); ++i)
        b.Object(static_cast<int>(10 + i), "<< " + fields[i] + " >>");
    for (const FixtureStream& stream : streams)
        b.Stream(stream.number, stream.entries, stream.data);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

std::string TextField(const std::string& name, const std::string& rect, const std::string& extra = "")
{
    // The name is put into a PDF string as it is, so it must not hold unbalanced parentheses or
    // backslashes. The rectangle is four numbers with blanks between them, and the extra text is
    // added as further dictionary entries.
    return "/Type /Annot /Subtype /Widget /FT /Tx /T (" + name + ") /Rect [" + rect + "] /P 3 0 R " + extra;
}

// The numbers before each operator `op` in content text, in order.
std::vector<std::vector<double>> Operands(const std::string& content, const std::string& op)
{
    // Numbers pile up until a token that is no number comes: if it is the wanted operator the pile
    // is kept, and either way it is then cleared. For 0 g /Helv 10 Tf the zero goes with g, the
    // font name clears an empty pile, and Tf yields the single number 10. For Tj the lists are
    // empty, but their count is still the number of strings shown.
    std::vector<std::vector<double>> found;
    std::vector<double> numbers;
    std::string token;
    const auto flush = [&]() {
        if (token.empty())
            return;
        char* end = nullptr;
        const double value = std::strtod(token.c_str(), &end);
        // The whole token must be used up, so a word that merely begins with a digit is not taken
        // for a number. Strings are not recognised: one with a blank in it is split into several
        // tokens, which is harmless unless a piece equals the operator.
        if (end && *end == '\0') {
            numbers.push_back(value);
        } else {
            if (token == op)
                found.push_back(numbers);
            numbers.clear();
        }
        token.clear();
    };
    for (const char ch : content) {
        if (ch == ' ' || ch == '\n' || ch == '\r')
            flush();
        else
            token += ch;
    }
    // The last operator may end the content without a blank after it, and would be missed without
    // this call.
    flush();
    return found;
}

TEST_F(FormFieldsTest, TextIsSizedAlignedWrappedAndTurnedAsTheFieldAsks)
{
    // A 200 by 20 box at (10, 10) unless the case says otherwise.
    struct Case {
        // The check runs on the appearance's content. An ASSERT inside it returns from that
        // function alone, so the case still goes on to save the file and check it with qpdf.
        const char* name;
        std::string extra;
        std::string value;
        std::function<void(const std::string& content)> check;
    };
    // Item 4 of the six numbers before Tm is the x position and item 5 the y. If the text has no
    // such matrix, -1 comes back and the comparison fails, instead of an index running out of
    // range.
    const auto xOf = [](const std::string& content) {
        const auto tm = Operands(content, "Tm");
        return tm.empty() || tm[0].size() < 6 ? -1.0 : tm[0][4];
    };
    const Case cases[] = {
        {"left", "/Q 0 /DA (0 g /Helv 10 Tf)", "abc", [&](const std::string& c) {
             // Text at the left starts 2 points inside the box. The right-aligned case below keeps
             // the same margin on its side.
             EXPECT_DOUBLE_EQ(xOf(c), 2);
         }},
        {"centred", "/Q 1 /DA (0 g /Helv 10 Tf)", "abc", [&](const std::string& c) {
             // (200 - 16.12) / 2
             EXPECT_NEAR(xOf(c), 91.94, 0.01);
         }},
        {"right", "/Q 2 /DA (0 g /Helv 10 Tf)", "abc", [&](const std::string& c) {
             // "abc" is 1.612 em of Helvetica: 16.12 points at size 10.
             EXPECT_NEAR(xOf(c), 200 - 2 - 16.12, 0.01);
         }},
        {"auto size fits the height", "/DA (0 g /Helv 0 Tf)", "abc", [&](const std::string& c) {
             // The box is 20 points high, so a fitted size has to stay below that; above 12 shows
             // that the height was used and not a fixed small size. Tf's operands end with the
             // size, since the font name before it is not a number.
             const auto tf = Operands(c, "Tf");
             ASSERT_EQ(tf.size(), 1u);
             EXPECT_GT(tf[0].back(), 12);
             EXPECT_LT(tf[0].back(), 20);
         }},
        {"auto size shrinks a long value to the width", "/DA (0 g /Helv 0 Tf)",
         "A long value that would run far past the right edge of the box",
         [&](const std::string& c) {
             // The width now decides, not the height. The size has to come down below 8, but must
             // not fall under 4 points, however long the value is.
             const auto tf = Operands(c, "Tf");
             ASSERT_EQ(tf.size(), 1u);
             EXPECT_LT(tf[0].back(), 8);
             EXPECT_GE(tf[0].back(), 4);
         }},
        {"multiline wraps between words", "/Ff 4096 /DA (0 g /Helv 10 Tf) /Rect [10 10 60 100]",
         "one two three four five six", [&](const std::string& c) {
             // The box is 50 points wide. At size 10, one two takes about 35 points and would take
             // about 61 with three added, so the line breaks there; three four takes about 43 and
             // five no longer fits. The first line must lie higher, so its y is the larger.
             const auto tm = Operands(c, "Tm");
             ASSERT_GE(tm.size(), 2u);
             EXPECT_GT(tm[0][5], tm[1][5]);
             EXPECT_NE(c.find("(one two) Tj"), std::string::npos) << c;
             EXPECT_NE(c.find("(three four) Tj"), std::string::npos) << c;
         }},
        {"comb spreads the characters over MaxLen cells", "/Ff 16777216 /MaxLen 5 /DA (0 g /Helv 10 Tf)", "12345",
         [&](const std::string& c) {
             // 200 points over 5 cells gives 40 each. The digits of Helvetica all have the same
             // width, so centring them in their cells does not disturb the distance from one to
             // the next.
             const auto tm = Operands(c, "Tm");
             ASSERT_EQ(tm.size(), 5u);
             for (std::size_t i = 1; i < tm.size(); ++i)
                 EXPECT_NEAR(tm[i][4] - tm[i - 1][4], 40, 0.01);
         }},
        {"font missing from DR falls back to the form's Helvetica", "/DA (1 0 0 rg /Nope 9 Tf)", "abc",
         [&](const std::string& c) {
             // The colour operators of the DA must survive the change of font, as must the size:
             // only the unknown font name is replaced.
             EXPECT_NE(c.find("1 0 0 rg /Helv 9 Tf"), std::string::npos) << c;
         }},
        {"a font of the widget's DR named beyond an atom's length",
         "/DA (0 g /" + std::string(140, 'L') + " 11 Tf) /DR << /Font << /" + std::string(140, 'L') + " 5 0 R >> >>",
         "abc",
         [&](const std::string& c) {
             // Both the lookup in the widget's own resources and the text written to the content
             // have to use all 140 characters. A name cut short would match no font there.
             EXPECT_NE(c.find("/" + std::string(140, 'L') + " 11 Tf"), std::string::npos) << c;
         }},
        {"turned a quarter by MK R", "/MK << /R 90 >> /DA (0 g /Helv 10 Tf)", "abc",
         [&](const std::string& c) {
             // The box is drawn 20 wide and 200 high, then turned.
             EXPECT_NE(c.find("0 0 20 200 re W n"), std::string::npos) << c;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string extra = c.extra;
        // Cases that bring their own Rect must not get a second one, because a dictionary with the
        // same key twice has no defined meaning.
        const std::string rect = extra.find("/Rect") == std::string::npos ? "10 10 210 30" : "";
        std::string body = "/Type /Annot /Subtype /Widget /FT /Tx /T (f) /P 3 0 R " +
                           (rect.empty() ? "" : "/Rect [" + rect + "] ") + extra;
        PDDoc doc = Open(Write("layout.pdf", FormFile({body})));
        ASSERT_NE(doc, nullptr);
        std::string error;
        ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "f"), c.value, &error)) << error;
        const ff::FieldWidget w = Widget(doc, "f");
        c.check(Appearance(w.widget));
        const std::string out = Path("layout-out.pdf");
        Save(doc, out);
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
    }
}

TEST_F(FormFieldsTest, TabOrderFollowsThePagesTabsEntry)
{
    // Annots order: c (bottom left), a (top right), b (top left).
    const std::vector<std::string> fields = {TextField("c", "10 10 100 30"), TextField("a", "200 300 300 320"),
                                             TextField("b", "10 300 100 320")};
    struct Case {
        const char* tabs;
        std::vector<std::string> order;
    };
    // Rows go from the top down and, within one, from the left: b and a share the top row, then c.
    // Columns go from the left and, within one, from the top: b and c share the left one, then a.
    // With structure order, or with no entry, the order of Annots stays.
    const Case cases[] = {{"", {"c", "a", "b"}},
                          {"/Tabs /R", {"b", "a", "c"}},
                          {"/Tabs /C", {"b", "c", "a"}},
                          {"/Tabs /S", {"c", "a", "b"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tabs);
        PDDoc doc = Open(Write("tabs.pdf", FormFile(fields, c.tabs)));
        ASSERT_NE(doc, nullptr);
        std::vector<std::string> order;
        for (const ff::FieldWidget& w : ff::PageFieldWidgets(doc, 0))
            order.push_back(w.name);
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(FormFieldsTest, RefusedChangesSayWhyAndLeaveTheValue)
{
    // Each field refuses for its own reason: flag 1 makes the first read-only, the second has a
    // length limit, and the third is a combo box without the flag that allows typed text.
    const std::vector<std::string> fields = {
        TextField("locked", "10 10 100 30", "/Ff 1 /V (kept)"),
        TextField("short", "10 40 100 60", "/MaxLen 5"),
        "/Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (pick) /Rect [10 70 100 90] /Opt [(a) (b)] /V (a)"};
    PDDoc doc = Open(Write("refuse.pdf", FormFile(fields)));
    ASSERT_NE(doc, nullptr);
    struct Case {
        const char* name;
        // Kept as a function so that the loop can run every kind of change in the same way and
        // hand it an error string to fill.
        std::function<bool(std::string*)> change;
        const char* field;
        const char* value;  // the value afterwards
        const char* message;
    };
    const Case cases[] = {
        {"read-only text", [&](std::string* e) { return ff::SetTextValue(doc, Widget(doc, "locked"), "new", e); },
         "locked", "kept", "read-only"},
        {"check box change of a text field",
         [&](std::string* e) { return ff::ToggleCheckBox(doc, Widget(doc, "short"), e); }, "short", "",
         "does not take"},
        {"choice out of range", [&](std::string* e) { return ff::ChooseOption(doc, Widget(doc, "pick"), 2, e); },
         "pick", "a", "no choice 2"},
        {"typed text in a combo box without Edit",
         [&](std::string* e) { return ff::SetTextValue(doc, Widget(doc, "pick"), "zz", e); }, "pick", "a",
         "only one of its choices"},
    };
    // All cases share one document, so a refusal that changed something in passing could also show
    // up in a later case that reads the same field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(c.change(&error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(Widget(doc, c.field).value, c.value);
    }
    std::string error;
    // Too long a text is shortened and accepted, not refused. MaxLen counts characters and not
    // bytes: the five that remain take 7 bytes in UTF-8, and a cut after 5 bytes would have lost
    // the blank and the 2.
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "short"), "\xC3\xA9t\xC3\xA9 2024", &error)) << error;
    EXPECT_EQ(Widget(doc, "short").value, "\xC3\xA9t\xC3\xA9 2");
    // The same text again (a key that changes nothing) keeps the appearance.
    const auto appearanceNumber = [&]() {
        // The object number of the normal appearance stands for the drawing itself: a field that
        // is redrawn gets a new stream and with it a new number.
        return VqCosObjGetID(VqCosDictGet(VqCosDictGet(Widget(doc, "short").widget, FieldAtom("AP")), FieldAtom("N")));
    };
    const ASUns32 drawn = appearanceNumber();
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "short"), "\xC3\xA9t\xC3\xA9 2", &error)) << error;
    EXPECT_EQ(appearanceNumber(), drawn);
    // Still five characters, so the limit does not shorten it back to the old text, and the change
    // in the last one must lead to a new drawing.
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "short"), "\xC3\xA9t\xC3\xA9 3", &error)) << error;
    EXPECT_NE(appearanceNumber(), drawn);
    EXPECT_FALSE(ff::ImportFormData(doc, Path("missing.fdf"), &error));
    EXPECT_FALSE(error.empty());
    // The folder in this path does not exist, so opening the file for writing fails. The message
    // has to say so, and not just the result.
    EXPECT_FALSE(ff::ExportFormData(doc, Path("no-such-folder/out.fdf"), &error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

// Such a box offers no state names and no drawings to switch between, so the library has to supply
// both: a name for the on state and an appearance for either state.
TEST_F(FormFieldsTest, CheckBoxWithoutAppearancesIsDrawnTickedAndClear)
{
    const std::vector<std::string> fields = {
        "/Type /Annot /Subtype /Widget /FT /Btn /T (bare) /Rect [20 20 40 40] /P 3 0 R /MK << /BC [0] >>"};
    PDDoc doc = Open(Write("bare.pdf", FormFile(fields)));
    ASSERT_NE(doc, nullptr);
    std::string error;
    ASSERT_TRUE(ff::ToggleCheckBox(doc, Widget(doc, "bare"), &error)) << error;
    const ff::FieldWidget w = Widget(doc, "bare");
    // With no appearance to take a name from, the on state is called Yes. The same word is then
    // expected as a name in the saved file.
    EXPECT_EQ(w.value, "Yes");
    EXPECT_TRUE(w.on);
    const std::string out = Path("bare-out.pdf");
    Save(doc, out);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
    EXPECT_EQ(QpdfValues(out).at("bare"), "/Yes");
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    // Inside the border, the tick shows; cleared again, it goes.
    const ff::FieldRect inside{23, 23, 37, 37};
    vqtest::RgbImage ticked, cleared;
    ASSERT_TRUE(vqtest::RenderPage(out, 1, 72, Path("ticked"), &ticked));
    EXPECT_GT(DarkPixels(ticked, inside, 400, 72), 5);
    ASSERT_TRUE(ff::ToggleCheckBox(doc, Widget(doc, "bare"), &error)) << error;
    // Overwrites the file saved earlier, which is why the ticked state had to be rendered before
    // this point.
    Save(doc, out);
    ASSERT_TRUE(vqtest::RenderPage(out, 1, 72, Path("cleared"), &cleared));
    EXPECT_EQ(DarkPixels(cleared, inside, 400, 72), 0);
}

// A check box whose on state is named beyond an atom's length: the name is
// its value and its appearance state, whole.
TEST_F(FormFieldsTest, ACheckBoxOfAStateNamedBeyondAnAtomTogglesByThatName)
{
    // The state is known just from the key in the N dictionary beside Off. If it were shortened on
    // the way, V and AS would name a state that N does not have, and a reader would find no
    // drawing for it.
    const std::string on(140, 'S');
    const std::vector<std::string> fields = {"/Type /Annot /Subtype /Widget /FT /Btn /T (long) /Rect [20 20 40 40] "
                                             "/P 3 0 R /AS /Off /AP << /N << /" + on +
                                             " << >> /Off << >> >> >>"};
    PDDoc doc = Open(Write("long-state.pdf", FormFile(fields)));
    ASSERT_NE(doc, nullptr);
    std::string error;
    ASSERT_TRUE(ff::ToggleCheckBox(doc, Widget(doc, "long"), &error)) << error;
    const ff::FieldWidget w = Widget(doc, "long");
    EXPECT_EQ(w.value, on);
    EXPECT_TRUE(w.on);
    const std::string out = Path("long-state-out.pdf");
    Save(doc, out);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
    EXPECT_EQ(QpdfValues(out).at("long"), "/" + on);
}

// Export, reset and import are tested as a circle: after the reset nothing of the values is left
// in the fields, so whatever is there at the end must have come through the FDF file.
TEST_F(FormFieldsTest, ExportResetImportBringsEveryValueAndItsAppearanceBack)
{
    PDDoc doc = Open(kWriterForm);
    ASSERT_NE(doc, nullptr);
    std::string error;
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "name"), "Jane Doe", &error)) << error;
    ASSERT_TRUE(ff::ToggleCheckBox(doc, Widget(doc, "agree"), &error)) << error;
    ASSERT_TRUE(ff::ChooseRadio(doc, Widget(doc, "size", "large"), &error)) << error;
    ASSERT_TRUE(ff::ChooseOption(doc, Widget(doc, "colour"), 2, &error)) << error;
    // Typed rather than chosen, which the combo box allows because it is editable. The import must
    // take such a value back as text.
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "city"), "Bergen", &error)) << error;
    const std::string fdf = Path("data.fdf");
    ASSERT_TRUE(ff::ExportFormData(doc, fdf, &error)) << error;
    std::ifstream in(fdf, std::ios::binary);
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function.
    const std::string fdfText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests the prefix without scanning the file.
    EXPECT_EQ(fdfText.rfind("%FDF-1.2", 0), 0u);
    // Texts must be written as strings and button states as names. The import has to tell them
    // apart to set the right kind of value.
    for (const char* entry : {"(Jane Doe)", "/V /Yes", "/V /large", "(Bergen)"})
        EXPECT_NE(fdfText.find(entry), std::string::npos) << entry << " in " << fdfText;

    ASSERT_TRUE(ff::ResetFormFields(doc, &error)) << error;
    EXPECT_EQ(Widget(doc, "name").value, "");
    EXPECT_EQ(Widget(doc, "agree").value, "Off");
    EXPECT_FALSE(Widget(doc, "agree").on);
    EXPECT_FALSE(Widget(doc, "size", "large").on);
    // An emptied V is not enough: the old text must be gone from the drawing too, or readers would
    // still show it.
    EXPECT_EQ(Appearance(Widget(doc, "name").widget).find("Jane"), std::string::npos);

    ASSERT_TRUE(ff::ImportFormData(doc, fdf, &error)) << error;
    EXPECT_EQ(Widget(doc, "name").value, "Jane Doe");
    EXPECT_TRUE(Widget(doc, "agree").on);
    EXPECT_TRUE(Widget(doc, "size", "large").on);
    EXPECT_FALSE(Widget(doc, "size", "small").on);
    EXPECT_EQ(Widget(doc, "colour").value, "Blue");
    EXPECT_EQ(Widget(doc, "city").value, "Bergen");
    // The import has to redraw each field that it sets. Without that the values would be right,
    // while the page went on showing the empty appearances of the reset.
    EXPECT_NE(Appearance(Widget(doc, "name").widget).find("(Jane Doe) Tj"), std::string::npos);
    EXPECT_NE(Appearance(Widget(doc, "city").widget).find("(Bergen) Tj"), std::string::npos);

    const std::string out = Path("imported.pdf");
    Save(doc, out);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
    const std::map<std::string, std::string> values = QpdfValues(out);
    EXPECT_EQ(values.at("size"), "/large");
    EXPECT_EQ(values.at("agree"), "/Yes");
    EXPECT_NE(vqtest::CommandOutput("pdftotext '" + out + "' -").find("Bergen"), std::string::npos);
}

// Names are compared whole and level by level. A lookup that accepted a prefix could put the text
// meant for Name2 into Name, depending on which field comes first; this is why both orders are
// run.
TEST_F(FormFieldsTest, HandMadeFdfLandsInTheFieldOfItsExactName)
{
    // "Name" and "Name2" share a prefix; each order of the two is tried.
    struct Case {
        const char* name;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"shorter name first", {TextField("Name", "10 10 200 30", "/V (one)"), TextField("Name2", "10 40 200 60", "/V (two)")}},
        {"longer name first", {TextField("Name2", "10 40 200 60", "/V (two)"), TextField("Name", "10 10 200 30", "/V (one)")}},
    };
    vqtest::PdfBuilder fdfFile("%FDF-1.2");
    // Name is left out, so it must keep the value it has in the file. The last entry is nested:
    // the partial names person and first together address person.first.
    fdfFile.Object(1, "<< /FDF << /Fields [ << /T (Name2) /V (second) >> << /T (person) /Kids [ << /T (first) /V (Ada) >> ] >> ] >> >>");
    fdfFile.Section("/Root 1 0 R");
    const std::string fdf = Write("hand.fdf", fdfFile.Bytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> fields = c.fields;
        // A field below the top level: person.first, reached through its parent.
        fields.push_back("/T (person) /Kids [13 0 R]");
        fields.push_back(TextField("first", "10 70 200 90", "/Parent 12 0 R"));
        // Object 13 is left out of the top-level list because it is reached through its parent.
        PDDoc doc = Open(Write("prefix.pdf", FormFile(fields, "", {"10 0 R", "11 0 R", "12 0 R"})));
        ASSERT_NE(doc, nullptr);
        std::string error;
        ASSERT_TRUE(ff::ImportFormData(doc, fdf, &error)) << error;
        EXPECT_EQ(Widget(doc, "Name").value, "one");
        EXPECT_EQ(Widget(doc, "Name2").value, "second");
        EXPECT_EQ(Widget(doc, "person.first").value, "Ada");
        EXPECT_NE(Appearance(Widget(doc, "Name2").widget).find("(second) Tj"), std::string::npos);
        EXPECT_NE(Appearance(Widget(doc, "person.first").widget).find("(Ada) Tj"), std::string::npos);
    }
}

// Walking up for an inherited value and down through Kids both meet a circle here: 10 names 11 as
// its parent and 11 names 10. The walks have to notice this and end, or the test would hang
// instead of failing.
TEST_F(FormFieldsTest, LoopingParentChainsAndBrokenEntriesEnd)
{
    // The widget's parent names the widget's field again, and a Kids entry
    // is no dictionary.
    const std::vector<std::string> fields = {
        "/Type /Annot /Subtype /Widget /FT /Tx /Rect [10 10 100 30] /Parent 11 0 R",
        "/T (loop) /Parent 10 0 R /Kids [10 0 R 99 0 R]"};
    PDDoc doc = Open(Write("loop.pdf", FormFile(fields, "", {"11 0 R"})));
    ASSERT_NE(doc, nullptr);
    const std::vector<ff::FieldWidget> widgets = ff::PageFieldWidgets(doc, 0);
    // One widget and not two: the second body is also in the page's Annots, but it is not a widget
    // annotation. The check is fatal because the next step uses the first element.
    ASSERT_EQ(widgets.size(), 1u);
    std::string error;
    // Writing walks the same circle as reading, and the reset goes down through Kids as well,
    // where object 99 does not exist.
    EXPECT_TRUE(ff::SetTextValue(doc, widgets[0], "x", &error)) << error;
    EXPECT_TRUE(ff::ResetFormFields(doc, &error)) << error;
}

}  // namespace

namespace {

// A text field "turned" in a tall box (30 wide, 200 high), cyan with a
// blue border, showing "Rot-ccw field" along its length as its producer
// drew it: a 200 by 30 appearance turned a quarter counter-clockwise. `mk`
// and `matrix` say how the turn is given.
std::string TurnedFieldFile(const std::string& mk, const std::string& matrix)
{
    // The matrix 0 1 -1 0 0 0 takes a point (x, y) to (-y, x), so the lying box of 200 by 30 comes
    // to stand 30 wide and 200 high, from -30 to 0 across. The reader then moves it onto the Rect,
    // which has the same size.
    return FormFile({"/Type /Annot /Subtype /Widget /FT /Tx /T (turned) /Rect [100 50 130 250] /P 3 0 R /F 4 "
                     "/DA (/Helv 12 Tf 0 g) /V (Rot-ccw field) " + mk + " /AP << /N 20 0 R >>"},
                    "", {},
                    {{20, "/Type /XObject /Subtype /Form /BBox [0 0 200 30] " + matrix +
                              " /Resources << /Font << /Helv 5 0 R >> >>",
                      "0 1 1 rg 0 0 200 30 re f 0 0 1 RG 1 w 0.5 0.5 199 29 re S\n"
                      "/Tx BMC q 1 1 198 28 re W n BT /Helv 12 Tf 0 g 2 10.5 Td (Rot-ccw field) Tj ET Q EMC"}});
}

// The box of the pixels `pick` takes inside a page rectangle, and their
// count: where a field's text or colour lies as a reader draws it.
struct PixelSpread {
    int count = 0;
    // The edges start out inverted, so the first pixel taken sets all four through min and max.
    // With a count of 0 they mean nothing and the width comes out negative; look at the count
    // first.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    // Both edges are part of the box, hence the 1: columns 3 to 5 are 3 wide.
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

PixelSpread Spread(const vqtest::RgbImage& image, const ff::FieldRect& r, double pageHeight,
                   const std::function<bool(const unsigned char*)>& pick)
{
    // Works on images rendered at 72 dpi, where a pixel is a point; unlike DarkPixels it takes no
    // resolution. The test for what counts is passed in, so the same walk measures text or
    // background.
    PixelSpread s;
    for (int y = static_cast<int>(pageHeight - r.top); y < static_cast<int>(pageHeight - r.bottom); ++y)
        for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x) {
            if (x < 0 || y < 0 || x >= image.width || y >= image.height || !pick(image.At(x, y)))
                continue;
            ++s.count;
            s.left = std::min(s.left, x), s.right = std::max(s.right, x);
            s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
        }
    return s;
}

}  // namespace

// A field turned on its page keeps its turn, its colours and its font
// when typed into: saved and drawn by poppler, its text runs along the box
// as the producer's appearance had it, whole, on the same cyan.
TEST_F(FormFieldsTest, ATurnedFieldTypedIntoKeepsItsTurnColoursAndFont)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm is missing";
    struct Case {
        const char* name;
        std::string mk;
        std::string matrix;
    };
    // The turn may be stated by MK as well as by the matrix, or by the matrix alone. In the second
    // case the old appearance is the one place that tells of it, so it has to be read before it is
    // replaced.
    const Case cases[] = {
        {"turned by MK R", "/MK << /R 90 /BG [0 1 1] /BC [0 0 1] >>", "/Matrix [0 1 -1 0 0 0]"},
        {"turned only by the appearance's matrix", "/MK << /BG [0 1 1] /BC [0 0 1] >>", "/Matrix [0 1 -1 0 0 0]"},
    };
    // The blue border passes neither test: its blue channel is too high for dark and its green too
    // low for cyan. The two counts thus see the text and the background without the frame.
    const auto dark = [](const unsigned char* p) { return p[0] < 100 && p[1] < 100 && p[2] < 100; };
    const auto cyan = [](const unsigned char* p) { return p[0] < 60 && p[1] > 200 && p[2] > 200; };
    const ff::FieldRect box{100, 50, 130, 250};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = Write("turned.pdf", TurnedFieldFile(c.mk, c.matrix));
        PDDoc doc = Open(original);
        ASSERT_NE(doc, nullptr);
        std::string error;
        ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "turned"), "Rot-ccw fieldW", &error)) << error;
        const std::string out = Path("turned-out.pdf");
        Save(doc, out);
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
        EXPECT_EQ(QpdfValues(out).at("turned"), "u:Rot-ccw fieldW");

        vqtest::RgbImage before, after;
        ASSERT_TRUE(vqtest::RenderPage(original, 1, 72, Path("turned-before"), &before));
        ASSERT_TRUE(vqtest::RenderPage(out, 1, 72, Path("turned-after"), &after));
        const PixelSpread textBefore = Spread(before, box, 400, dark);
        const PixelSpread textAfter = Spread(after, box, 400, dark);
        // Makes sure that the producer's own drawing was rendered at all; the comparisons below
        // would otherwise measure against nothing.
        ASSERT_GT(textBefore.count, 50);
        // The text runs up the tall box, as long as before and a letter more.
        EXPECT_GT(textAfter.Height(), 3 * textAfter.Width());
        // One wide letter was added, so the text must be longer than before but by less than 20
        // points. A text drawn at another size or cut off at the end would leave this range.
        EXPECT_GT(textAfter.Height(), textBefore.Height());
        EXPECT_LT(textAfter.Height(), textBefore.Height() + 20);
        EXPECT_GT(textAfter.count, textBefore.count);
        // Well under twice the old amount: the new text must replace the old drawing and not be
        // laid over it.
        EXPECT_LT(textAfter.count, textBefore.count * 3 / 2);
        // The background stays cyan.
        EXPECT_GT(Spread(after, box, 400, cyan).count, Spread(before, box, 400, cyan).count * 9 / 10);
    }
}

namespace {

// A comb field of 26 cells, 10 points each inside a one-point border, at
// (20, 100); `widget` adds to its dictionary, `appearance` is object 20.
std::string CombFieldFile(const std::string& widget, const std::string& appearance)
{
    // The width is 26 cells of 10 points plus 1 for the border on each side, 262 in all, which is
    // the Rect from 20 to 282. With an empty appearance no object 20 is written, so the widget's
    // entries must not refer to it then.
    std::vector<FixtureStream> streams;
    if (!appearance.empty())
        streams.push_back({20, "/Type /XObject /Subtype /Form /BBox [0 0 262 20] /Resources << /Font << /Helv 5 0 R >> >>",
                           appearance});
    return FormFile({"/Type /Annot /Subtype /Widget /FT /Tx /T (combs) /Ff 16777216 /MaxLen 26 /Rect [20 100 282 120] "
                     "/P 3 0 R /F 4 /DA (/Helv 10 Tf 0 g) /V (ABCDEFGHIJKLMNOPQRSTUVWXY8) " + widget},
                    "", {}, streams);
}

// The content a producer draws a comb with: border and 25 red dividers
// outside the marked text, the text one letter a cell inside it.
std::string RedCombAppearance()
{
    // Cell number i, from 0, reaches from 1 + 10i to 11 + 10i. The dividers stand on the inner
    // edges, the first at x = 11 and the last at 251, which makes 25 for 26 cells. They are drawn
    // before the marked text, so replacing that part alone leaves them in place.
    std::string content = "0 G 1 w 0.5 0.5 261 19 re S\n1 0 0 RG 1 w";
    for (int i = 1; i < 26; ++i)
        content += " " + std::to_string(1 + 10 * i) + " 1 m " + std::to_string(1 + 10 * i) + " 19 l";
    content += " S\n/Tx BMC q 1 1 260 18 re W n BT /Helv 10 Tf 0 g";
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXY8";
    // Tm sets the position anew for each letter, 2 points into its cell: 3 for the first, 13 for
    // the second. The letters are thus placed without regard to their widths.
    for (std::size_t i = 0; i < letters.size(); ++i)
        content += " 1 0 0 1 " + std::to_string(3 + 10 * i) + " 6.5 Tm (" + letters.substr(i, 1) + ") Tj";
    return content + " ET Q EMC";
}

}  // namespace

// A comb field typed into keeps its cells: the dividers its appearance
// drew (or, with no drawing to keep, dividers in its border's colour), and
// a character in each cell.
TEST_F(FormFieldsTest, ACombFieldTypedIntoKeepsItsCellsAndACharacterInEach)
{
    struct Case {
        const char* name;
        std::string widget;
        std::string appearance;
        // Tells whether a pixel has the colour expected of a divider in this case, red in the
        // first and blue in the second, so the pixel check also proves where the dividers came
        // from.
        std::function<bool(const unsigned char*)> divider;
    };
    const Case cases[] = {
        {"the form's own dividers kept", "/MK << /BC [0] >> /AP << /N 20 0 R >>", RedCombAppearance(),
         [](const unsigned char* p) { return p[0] > 180 && p[1] < 100 && p[2] < 100; }},
        {"dividers drawn in the border's colour", "/MK << /BC [0 0 1] >>", "",
         [](const unsigned char* p) { return p[0] < 100 && p[1] < 100 && p[2] > 180; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDDoc doc = Open(Write("comb.pdf", CombFieldFile(c.widget, c.appearance)));
        ASSERT_NE(doc, nullptr);
        std::string error;
        ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "combs"), "ABCDEFGHIJKLMNOPQRSTUVWXY9", &error)) << error;
        // The dividers are 25 paths of their own beside the border.
        const std::string content = Appearance(Widget(doc, "combs").widget);
        // At least 25, because the border may begin paths of its own; the letters in contrast must
        // be exactly 26, one string for each cell.
        EXPECT_GE(Operands(content, "m").size(), 25u) << content;
        EXPECT_EQ(Operands(content, "Tj").size(), 26u) << content;
        const std::string out = Path("comb-out.pdf");
        Save(doc, out);
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
        EXPECT_EQ(QpdfValues(out).at("combs"), "u:ABCDEFGHIJKLMNOPQRSTUVWXY9");
        // Goes on with the next case instead of skipping, since that would end the test before the
        // second case had its qpdf checks.
        if (!vqtest::HavePdftoppm())
            continue;
        vqtest::RgbImage image;
        ASSERT_TRUE(vqtest::RenderPage(out, 1, 72, Path("comb"), &image));
        // Columns of divider colour over the box's inner height, each run
        // of them one divider; the dark pixels between two are a letter.
        std::vector<int> dividers;
        for (int x = 21; x < 281; ++x) {
            int colour = 0;
            // Looks at 17 rows between the upper and the lower border. A column counts as part of
            // a divider from 14 coloured pixels up, so a letter or a smoothed end does not pass
            // for one.
            for (int y = 400 - 118; y < 400 - 101; ++y)
                colour += c.divider(image.At(x, y));
            // A line one point wide may colour two neighbouring columns. If 30 and 31 both
            // qualify, 30 starts a divider and 31 merely moves its end, so the pair counts once.
            if (colour >= 14 && (dividers.empty() || dividers.back() < x - 1))
                dividers.push_back(x);
            else if (colour >= 14)
                dividers.back() = x;
        }
        EXPECT_EQ(dividers.size(), 25u);
        for (int cell = 0; cell < 26; ++cell) {
            SCOPED_TRACE(testing::Message() << "cell " << cell);
            // Cells start at x = 21 and are 10 wide; columns 2 to 8 of each are examined, so the
            // dividers at both sides stay out. For cell 0 these are columns 23 to 29.
            const ff::FieldRect inside{21.0 + 10 * cell + 2, 102, 21.0 + 10 * cell + 9, 118};
            // The limit of 160 is milder than in DarkPixels: a thin letter at size 10 is smoothed
            // so much that few of its pixels are nearly black.
            EXPECT_GT(Spread(image, inside, 400, [](const unsigned char* p) {
                          return p[0] < 160 && p[1] < 160 && p[2] < 160;
                      }).count, 2);
        }
    }
}

namespace {

// Fields with and without defaults, each holding a value of the file; a
// radio group "size" of two widgets.
std::string DefaultsFile()
{
    // The fields are objects 10 to 17: five simple ones, the group as 15, and its two buttons as
    // 16 and 17. The group has no widget entries of its own and is the parent of both buttons, so
    // the list of top-level fields ends with 15.
    const std::string widget = "/Type /Annot /Subtype /Widget /P 3 0 R /F 4 ";
    // Object 20 is a black square for the on state, 21 an empty drawing for Off; all buttons share
    // them. The two radio buttons write their own dictionaries instead, as their on states are a
    // and b.
    const std::string states = " /AP << /N << /Yes 20 0 R /Off 21 0 R >> >>";
    return FormFile(
        {widget + "/FT /Tx /T (withDV) /Rect [10 260 200 280] /V (opened text) /DV (default text)",
         widget + "/FT /Tx /T (noDV) /Rect [10 230 200 250] /V (opened value)",
         widget + "/FT /Ch /Ff 131072 /T (pick) /Rect [10 200 200 220] /Opt [(first) (second)] /V (first)",
         widget + "/FT /Btn /T (box) /Rect [10 170 30 190] /V /Yes /AS /Yes" + states,
         widget + "/FT /Btn /T (boxDV) /Rect [40 170 60 190] /V /Off /DV /Yes /AS /Off" + states,
         "/FT /Btn /Ff 49152 /T (size) /V /b /Opt [(small) (large)] /Kids [16 0 R 17 0 R]",
         widget + "/Parent 15 0 R /Rect [10 140 30 160] /AS /Off /AP << /N << /a 20 0 R /Off 21 0 R >> >>",
         widget + "/Parent 15 0 R /Rect [40 140 60 160] /AS /b /AP << /N << /b 20 0 R /Off 21 0 R >> >>"},
        "", {"10 0 R", "11 0 R", "12 0 R", "13 0 R", "14 0 R", "15 0 R"},
        {{20, "/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 g 4 4 12 12 re f"},
         {21, "/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""}});
}

}  // namespace

// Reset gives each field what the form says it starts with: its DV, or no
// value; check boxes and radio buttons Off unless DV names a state. Values
// the file held when it was opened do not come back.
TEST_F(FormFieldsTest, ResetGivesEachFieldItsDefaultOrNoValue)
{
    PDDoc doc = Open(Write("defaults.pdf", DefaultsFile()));
    ASSERT_NE(doc, nullptr);
    std::string error;
    // Replaces values that the file already had, so there are two wrong answers the reset could
    // give: the typed text or the opened one. Neither may remain.
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "withDV"), "typed", &error)) << error;
    ASSERT_TRUE(ff::SetTextValue(doc, Widget(doc, "noDV"), "typed", &error)) << error;
    ASSERT_TRUE(ff::ChooseOption(doc, Widget(doc, "pick"), 1, &error)) << error;
    ASSERT_TRUE(ff::ResetFormFields(doc, &error)) << error;
    const std::string out = Path("reset.pdf");
    Save(doc, out);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + out + "'"));
    const std::map<std::string, std::string> values = QpdfValues(out);
    struct Expect {
        const char* field;
        // qpdf says null for a field without V, while the library reads the same field as an empty
        // string. Buttons differ from this: with no default they get the name Off.
        const char* saved;  // as qpdf reads it
        const char* value;  // as the fields library reads it
    };
    const Expect expected[] = {
        {"withDV", "u:default text", "default text"},
        {"noDV", "null", ""},
        {"pick", "null", ""},
        {"box", "/Off", "Off"},
        {"boxDV", "/Yes", "Yes"},
        {"size", "/Off", "Off"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.field);
        // Checked first because at() throws for a missing name, which would end the whole test
        // instead of naming the field.
        ASSERT_TRUE(values.count(e.field));
        EXPECT_EQ(values.at(e.field), e.saved);
        EXPECT_EQ(Widget(doc, e.field).value, e.value);
    }
    // The V alone does not show a tick: the widget's state has to follow the default, so the on
    // flags are read as well.
    EXPECT_TRUE(Widget(doc, "boxDV").on);
    EXPECT_FALSE(Widget(doc, "box").on);
    for (const char* state : {"a", "b"})
        EXPECT_FALSE(Widget(doc, "size", state).on) << state;
    const std::string text = vqtest::CommandOutput("pdftotext '" + out + "' -");
    EXPECT_NE(text.find("default text"), std::string::npos) << text;
    // The option texts are in the list too: a combo box draws just its value, so once pick has
    // none, neither first nor second may appear on the page.
    for (const char* gone : {"opened", "typed", "first", "second"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in " << text;
}
