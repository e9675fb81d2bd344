// What a full save keeps of the numbers and names a file holds: reals of any
// size and precision, integers beyond 32 bits and names longer than an atom
// are written as read, so that poppler draws and reads the saved file as it
// does the original.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cos/CVqCosObjFixed.h"
#include "tests/core/pd/PDDocTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RenderCompare.h"

namespace {

using vqtest::CommandOutput;
using vqtest::PdfBuilder;
using vqtest::ReadBytes;

// Builds small PDF files, saves them in full through the library, and checks the result both as
// raw bytes and through qpdf and poppler's tools. OnePage gives a builder holding objects 1 to 4,
// to which a test adds its own objects. Write must come after those, because it closes the file
// with its root section before putting it on disk. SavedInFull opens that path and saves to a
// second file, and Body cuts one object out of the saved bytes for an exact comparison. Tests that
// render or extract text compare the original's output with the saved file's.
class SavedNumbersTest : public vqtest::PDDocTest {
protected:
    // A one-page file of 200 by 200 points: the page's content and
    // resources, then objects of the caller from number 5 on.
    static PdfBuilder OnePage(const std::string& content, const std::string& resources,
                              const std::string& mediaBox = "[0 0 200 200]")
    {
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources " + resources +
                        " /Contents 4 0 R >>");
        b.Stream(4, "", content);
        return b;
    }

    std::string Write(PdfBuilder& b, const std::string& name)
    {
        b.Section("/Root 1 0 R");
        const std::string path = NewPath(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to anything that reads the file.
        std::ofstream(path, std::ios::binary) << b.Bytes();
        return path;
    }

    // Opens `path`, saves it in full to a new file and gives that file's path.
    std::string SavedInFull(const std::string& path)
    {
        PDDoc doc = TryOpen(path, nullptr);
        EXPECT_NE(doc, nullptr);
        // EXPECT_NE reports a failed open but does not stop the function, so this return keeps a
        // null document away from the save. Callers test for the empty path and stop there.
        if (!doc)
            return "";
        // The prefix gives the saved file a name of its own, so the source stays on disk unchanged
        // for a later comparison.
        const std::string target = NewPath("saved-" + std::filesystem::path(path).filename().string());
        VqPDDocSaveWithFlags(doc, kPDSaveFull, Path(target), nullptr, nullptr, nullptr);
        EXPECT_QPDF_CLEAN(target);
        return target;
    }

    // The body of object `number` as the saved file holds it.
    static std::string Body(const std::string& bytes, int number)
    {
        // The object number is searched for as text, so this relies on a full save keeping object
        // numbers.
        const std::string header = std::to_string(number) + " 0 obj";
        std::size_t at = 0;
        // A match counts only at the start of the bytes or just after a line end. For number 5,
        // the "5 0 obj" inside "15 0 obj" follows a "1", so the search moves on by one byte.
        while ((at = bytes.find(header, at)) != std::string::npos && at > 0 && bytes[at - 1] != '\r' &&
               bytes[at - 1] != '\n')
            ++at;
        if (at == std::string::npos)
            return "";
        const std::size_t from = bytes.find_first_not_of("\r\n ", at + header.size());
        // The cut ends right before "endobj", so the line end the writer puts there stays in the
        // result. That is why the expected bodies end in "\r".
        return bytes.substr(from, bytes.find("endobj", from) - from);
    }
};

TEST_F(SavedNumbersTest, RealsAndLargeIntegersAreSavedAsReadAndReadBackEqual)
{
    struct Row {
        const char* name;
        const char* read;
        const char* written;
        CosType type;
        double value;
    };
    // One step of a 16.16 fixed is 1/65536, about 0.0000153, and its range ends just below 32768.
    // The rows sit on both sides of these limits: 0.0000076 is 0.498 of a step and would round to
    // 0, and 40000.5 is out of range. Integers past 2147483647 are expected back as CosFixed, yet
    // written without a decimal point.
    const Row rows[] = {
        {"tiny real", "0.000008", "0.000008", CosFixed, 0.000008},
        {"below a fixed step, negative", "-.0000076", "-0.0000076", CosFixed, -0.0000076},
        {"many digits", "0.0120482", "0.0120482", CosFixed, 0.0120482},
        {"a power of two", ".00048828125", "0.00048828125", CosFixed, 0.00048828125},
        {"more digits than a fixed holds", "3.14159265358979", "3.14159265358979", CosFixed, 3.14159265358979},
        {"negative", "-0.25", "-0.25", CosFixed, -0.25},
        {"real beyond the fixed range", "40000.5", "40000.5", CosFixed, 40000.5},
        {"large real", "123456.789", "123456.789", CosFixed, 123456.789},
        {"integer written as a real", "5.0", "5.0", CosFixed, 5.0},
        {"whole real without decimals", "-2.", "-2.0", CosFixed, -2.0},
        {"negative zero", "-0.0", "0.0", CosFixed, 0.0},
        {"integer", "123456789", "123456789", CosInteger, 123456789},
        {"integer beyond 31 bits", "3000000000", "3000000000", CosFixed, 3000000000.0},
        {"negative integer beyond 31 bits", "-3000000000", "-3000000000", CosFixed, -3000000000.0},
        {"integer beyond 32 bits", "99999999999", "99999999999", CosFixed, 99999999999.0},
    };
    std::string read = "[";
    std::string written = "[";
    for (const Row& row : rows) {
        read += std::string(" ") + row.read;
        // The expected text has no space after the bracket, while the input has one. The size is 1
        // only before the first number, so the separator starts with the second.
        written += std::string(written.size() > 1 ? " " : "") + row.written;
    }
    PdfBuilder b = OnePage("0 0 1 rg 10 10 100 100 re f", "<< >>");
    b.Object(5, read + " ]");
    b.Object(6, "<< /Numbers 5 0 R >>");
    // Object 1 is given again, now with an Extra entry, so that the catalog leads through object 6
    // to the array in object 5.
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra 6 0 R >>");
    const std::string saved = SavedInFull(Write(b, "numbers.pdf"));
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(Body(ReadBytes(saved), 5), written + "]\r");

    PDDoc again = TryOpen(saved, nullptr);
    ASSERT_NE(again, nullptr);
    const CosObj array = VqCosDocGetObjByID(VqPDDocGetCosDoc(again), 5);
    // The lengths must agree before the loop, which pairs array items and rows by index.
    ASSERT_EQ(VqCosArrayLength(array), static_cast<ASInt32>(std::size(rows)));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const CosObj item = VqCosArrayGet(array, static_cast<ASInt32>(i));
        EXPECT_EQ(VqCosObjGetType(item), rows[i].type);
        double value = 0;
        // The call must succeed for the CosInteger row as well as for the reals.
        ASSERT_TRUE(CosRealGetValue(item, &value));
        // The comparison is exact, with no tolerance: the number read back must be the same double
        // as the literal in the row.
        EXPECT_EQ(value, rows[i].value);
    }
}

TEST_F(SavedNumbersTest, TheTableGettersKeepTheirContract)
{
    // Out of range saturates; an unsigned permission word keeps its bits;
    // a value set through the fixed setter is written as that fixed value
    // (the shortest decimal that reads back as it).
    PdfBuilder b = OnePage("", "<< >>");
    b.Object(5, "[40000.5 -40000.5 0.000008 4294967292 3000000000.5 2.5]");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R >>");
    const std::string path = Write(b, "getters.pdf");
    PDDoc doc = TryOpen(path, nullptr);
    ASSERT_NE(doc, nullptr);
    const CosObj array = VqCosDocGetObjByID(VqPDDocGetCosDoc(doc), 5);
    const auto at = [&](int i) { return VqCosArrayGet(array, i); };
    // The fixed range ends just below 32768, so 40000.5 and -40000.5 give the two limits rather
    // than a wrapped value.
    EXPECT_EQ(VqCosFixedValue(at(0)), ASFixedMax);
    EXPECT_EQ(VqCosFixedValue(at(1)), ASFixedMin);
    // 0.000008 times 65536 is about 0.52, which rounds to one fixed step and not to 0.
    EXPECT_EQ(VqCosFixedValue(at(2)), 1);
    // 4294967292 is 2^32 - 4, so its low 32 bits read as a signed integer are -4. The next item, a
    // real past the 32-bit range, saturates instead, and 2.5 rounds up to 3.
    EXPECT_EQ(VqCosIntegerValue(at(3)), -4);
    EXPECT_EQ(VqCosIntegerValue(at(4)), 2147483647);
    EXPECT_EQ(VqCosIntegerValue(at(5)), 3);

    // Reals compare by their whole value (1.0 and 2.0 share their low 32 bits).
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    EXPECT_FALSE(VqCosObjEqual(VqCosNewFixed(cos, 0, 0x10000), VqCosNewFixed(cos, 0, 0x20000)));
    // The two operands are separate objects, so equality here comes from the value and not from
    // identity.
    EXPECT_TRUE(VqCosObjEqual(VqCosNewFixed(cos, 0, 0x10000), VqCosNewFixed(cos, 0, 0x10000)));

    // Only items 0, 1 and 5 are replaced; items 2 to 4 must still be saved with the digits they
    // were read with.
    VqCosArrayPut(array, 0, VqCosNewFixed(VqPDDocGetCosDoc(doc), 0, 0x8000));
    VqCosArrayPut(array, 1, VqCosNewFixed(VqPDDocGetCosDoc(doc), 0, 1));
    VqCosArrayPut(array, 5, VqCosNewFixed(VqPDDocGetCosDoc(doc), 0, 0x00064CCD));
    const std::string target = NewPath("getters-saved.pdf");
    VqPDDocSaveWithFlags(doc, kPDSaveFull, Path(target), nullptr, nullptr, nullptr);
    // 0x8000 is 0.5. One step is 0.0000153 and is written 0.00002, which is 1.31 steps and rounds
    // back to 1. 0x64CCD is 412877 steps, and 6.3 times 65536 is 412876.8, which rounds to the
    // same number.
    EXPECT_EQ(Body(ReadBytes(target), 5),
              "[0.5 0.00002 0.000008 4294967292 3000000000.5 6.3]\r");
}

TEST_F(SavedNumbersTest, ATilingPatternOfATinyScaleDrawsAsTheOriginalAfterAFullSave)
{
    if (!vqtest::HavePdftoppm())
        GTEST_SKIP() << "pdftoppm missing";
    // Cells of 10 points every 20, drawn in a space of 0.000008 points a unit.
    PdfBuilder b = OnePage("/Pattern cs /P0 scn 0 0 200 200 re f", "<< /Pattern << /P0 5 0 R >> >>");
    // 2500000 units times 0.000008 make the 20 point step, and 1250000 make the 10 point square.
    // Were the matrix rounded to one fixed step, 0.0000153, the step would grow to about 38 points
    // and the pages would differ.
    b.Stream(5,
             "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2500000 2500000] "
             "/XStep 2500000 /YStep 2500000 /Resources << >> /Matrix [0.000008 0 0 0.000008 0 0]",
             "0 0 1 rg 0 0 1250000 1250000 re f");
    const std::string original = Write(b, "pattern.pdf");
    const std::string saved = SavedInFull(original);
    ASSERT_FALSE(saved.empty());
    vqtest::RgbImage before, after;
    ASSERT_TRUE(vqtest::RenderPage(original, 1, 36, NewPath("before"), &before));
    ASSERT_TRUE(vqtest::RenderPage(saved, 1, 36, NewPath("after"), &after));
    int blue = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            blue += before.At(x, y)[2] > 200 && before.At(x, y)[0] < 60 ? 1 : 0;
    // The squares cover about a quarter of the page, so an eighth is a safe lower bound. Without
    // this check two blank pages would compare as equal.
    EXPECT_GT(blue, before.width * before.height / 8) << "the fixture draws its cells";
    EXPECT_EQ(vqtest::DifferingPixels(before, after, 0), 0);
}

TEST_F(SavedNumbersTest, PagesCopiedIntoANewDocumentKeepTheirNumbersAndNames)
{
    if (!vqtest::HavePdftoppm() || !vqtest::CommandSucceeds("pdftotext -v"))
        GTEST_SKIP() << "pdftoppm or pdftotext missing";
    // Extract, split and combine copy pages into another document.
    const std::string one = std::string(130, 'A') + "1";
    const std::string two = std::string(130, 'A') + "2";
    PdfBuilder b = OnePage("/Pattern cs /P0 scn 0 0 200 100 re f BT /" + one + " 12 Tf 20 150 Td (Alpha) Tj /" +
                               two + " 12 Tf 0 20 Td (Omega) Tj ET",
                           "<< /Pattern << /P0 5 0 R >> /Font << /" + one + " 6 0 R /" + two + " 7 0 R >> >>");
    b.Stream(5,
             "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2500000 2500000] "
             "/XStep 2500000 /YStep 2500000 /Resources << >> /Matrix [0.000008 0 0 0.000008 0 0]",
             "0 0 1 rg 0 0 1250000 1250000 re f");
    // The two fonts look different, so text drawn with the wrong one shows up in the pixel
    // comparison below.
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    const std::string original = Write(b, "to-copy.pdf");
    PDDoc src = TryOpen(original, nullptr);
    ASSERT_NE(src, nullptr);
    PDDoc copy = Keep(VqPDDocCreate());
    VqPDDocInsertPages(copy, -1, src, 0, 1, 0, nullptr, nullptr, nullptr, nullptr);
    const std::string target = NewPath("copied.pdf");
    VqPDDocSaveWithFlags(copy, kPDSaveFull, Path(target), nullptr, nullptr, nullptr);
    EXPECT_QPDF_CLEAN(target);

    vqtest::RgbImage before, after;
    ASSERT_TRUE(vqtest::RenderPage(original, 1, 36, NewPath("before"), &before));
    ASSERT_TRUE(vqtest::RenderPage(target, 1, 36, NewPath("after"), &after));
    EXPECT_EQ(vqtest::DifferingPixels(before, after, 0), 0);
    const std::string text = CommandOutput("pdftotext '" + target + "' - 2>/dev/null");
    EXPECT_EQ(text, CommandOutput("pdftotext '" + original + "' - 2>/dev/null"));
    // Two failed extractions would also give equal text, so both words must really be there.
    EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("Omega"), std::string::npos) << text;
}

TEST_F(SavedNumbersTest, APageBoxBeyond32767PointsIsSavedAsRead)
{
    if (!vqtest::CommandSucceeds("pdfinfo -v"))
        GTEST_SKIP() << "pdfinfo missing";
    PdfBuilder b = OnePage("0 0 1 rg 0 0 40000 50000 re f", "<< >>", "[0 0 40000.5 50000]");
    const std::string saved = SavedInFull(Write(b, "large-box.pdf"));
    ASSERT_FALSE(saved.empty());
    const std::string info = CommandOutput("pdfinfo -box '" + saved + "' 2>&1");
    const std::size_t at = info.find("MediaBox:");
    ASSERT_NE(at, std::string::npos) << info;
    // The 9 skips the length of "MediaBox:", and the rest runs up to the line end. Reading it word
    // by word and joining with single spaces removes pdfinfo's column padding.
    std::istringstream line(info.substr(at + 9, info.find('\n', at) - at - 9));
    std::string box, number;
    while (line >> number)
        box += (box.empty() ? "" : " ") + number;
    EXPECT_EQ(box, "0.00 0.00 40000.50 50000.00") << info;
}

TEST_F(SavedNumbersTest, NamesLongerThanAnAtomAreSavedWholeAndStayApart)
{
    if (!vqtest::CommandSucceeds("pdftotext -v"))
        GTEST_SKIP() << "pdftotext missing";
    // Two font resources whose names (of 144 and 142 bytes) differ only
    // after 127 bytes.
    const std::string stem = "Lorem#20ipsum#20dolor#20sit#20amet,#20consectetur#20adipiscing#20elit,#20sed#20do#20"
                             "eiusmod#20tempor#20incididunt#20ut#20labore#20et#20dolore#20magna#20aliqua#20ut#20enim";
    const std::string one = stem + "#20pellentesque.";
    const std::string two = stem + "#20vestibulum.";
    PdfBuilder b = OnePage("BT /" + one + " 12 Tf 20 150 Td (Alpha) Tj /" + two + " 12 Tf 0 -40 Td (Omega) Tj ET",
                           "<< /Font << /" + one + " 5 0 R /" + two + " 6 0 R >> >>");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    const std::string original = Write(b, "long-names.pdf");
    const std::string saved = SavedInFull(original);
    ASSERT_FALSE(saved.empty());
    const std::string bytes = ReadBytes(saved);
    // The search uses the escaped spelling, so the saved file must write the spaces as #20 again
    // and keep each name tied to its own font object.
    EXPECT_NE(bytes.find("/" + one + " 5 0 R"), std::string::npos);
    EXPECT_NE(bytes.find("/" + two + " 6 0 R"), std::string::npos);
    const std::string fonts = CommandOutput("pdffonts '" + saved + "' 2>/dev/null");
    EXPECT_NE(fonts.find("Helvetica"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Courier"), std::string::npos) << fonts;
    EXPECT_EQ(CommandOutput("pdftotext '" + saved + "' - 2>/dev/null"),
              CommandOutput("pdftotext '" + original + "' - 2>/dev/null"));
    EXPECT_NE(CommandOutput("pdftotext '" + saved + "' - 2>/dev/null").find("Omega"), std::string::npos);
}

}  // namespace
