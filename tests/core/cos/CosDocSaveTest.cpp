// Saving Cos documents: a new document saved fully to exact bytes, garbage
// collection, opening, changing, saving incrementally and reopening (hybrid
// files and headers after other bytes included), full saves in place,
// encryption, refused requests, and failures injected through a file system
// whose writes fail, which must leave the original byte for byte as it was.

#include "core/cos/CVqCosDocSave.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/as/CVqASStm.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosSerializer.h"
#include "core/cos/CVqXRef.h"
#include "core/cos/security/CVqStandardSecurity.h"
#include "tests/core/cos/CosWriterSupport.h"
#include "tests/support/PdfBuilder.h"

namespace {

using vqtest::Describe;
using vqtest::PdfBuilder;
using vqtest::ReadBytes;
using vqtest::SmallFile;

// Fixture for the save tests. Its helpers take a saved file apart as plain text, without the
// library's reader, so a mistake made alike by writer and reader still shows. They rely on the
// writer's layout: CR LF after "xref", after "trailer" and after each subsection header, and
// entries of exactly 20 bytes.
class CosDocSaveTest : public vqtest::CosWriterTest {
protected:
    // Catalog (1), page tree (2) and one page (3): a document qpdf accepts.
    CosDoc NewValidDoc()
    {
        // No flag is given, so the document starts with a catalog and without an Info dictionary.
        // A full save then has to add one, which several tests count on.
        CosDoc d = VqCosDocCreate(0);
        docs_.push_back(d);
        const CosObj catalog = VqCosDocGetRoot(d);
        VqCosDictPut(catalog, A("Type"), VqCosNewName(d, 0, A("Catalog")));
        // The second argument 1 makes an indirect object, which takes the next free number; 0
        // makes a direct value written inside its holder. The order of these two calls therefore
        // fixes the page tree as 2 and the page as 3, numbers the tests use literally.
        const CosObj pages = VqCosNewDict(d, 1, 0);
        const CosObj page = VqCosNewDict(d, 1, 0);
        VqCosDictPut(pages, A("Type"), VqCosNewName(d, 0, A("Pages")));
        const CosObj kids = VqCosNewArray(d, 0, 0);
        VqCosArrayPut(kids, 0, page);
        VqCosDictPut(pages, A("Kids"), kids);
        VqCosDictPut(pages, A("Count"), VqCosNewInteger(d, 0, 1));
        VqCosDictPut(page, A("Type"), VqCosNewName(d, 0, A("Page")));
        VqCosDictPut(page, A("Parent"), pages);
        const CosObj box = VqCosNewArray(d, 0, 0);
        // The first two values are 0 and the last two 600, which gives [0 0 600 600].
        for (int i = 0; i < 4; ++i)
            VqCosArrayPut(box, i, VqCosNewInteger(d, 0, i < 2 ? 0 : 600));
        VqCosDictPut(page, A("MediaBox"), box);
        VqCosDictPut(catalog, A("Pages"), pages);
        return d;
    }

    // Where the last cross-reference section's first subsection begins
    // ("startxref" is not one), or npos.
    static std::size_t LastXRef(const std::string& bytes)
    {
        // The search runs backwards from the end, because each incremental save appends its own
        // section and the newest one is wanted.
        std::size_t at = bytes.size();
        while ((at = bytes.rfind("xref\r\n", at)) != std::string::npos) {
            // "startxref" ends in the same letters as the section keyword, so a match preceded by
            // "start" is passed over. Testing at < 5 first keeps at - 5 from wrapping below zero.
            if (at < 5 || bytes.compare(at - 5, 5, "start") != 0)
                return at + 6;
            if (at == 0)
                break;
            // rfind also accepts a match that begins exactly at the given position, so without
            // this step back it would find the same "startxref" for ever.
            --at;
        }
        return std::string::npos;
    }

    // The entries of the last cross-reference section of a file, by number.
    static std::map<ASUns32, std::string> LastSection(const std::string& bytes)
    {
        // Collects only what the newest section lists. A number missing from the map was not
        // written by that save, which is why tests for absence use count(): operator[] would
        // insert an empty entry.
        std::map<ASUns32, std::string> out;
        std::size_t at = LastXRef(bytes);
        if (at == std::string::npos)
            return out;
        // Each round handles one subsection: a "first count" line, then that many entries. After
        // the last entry the position is either at another header or at the word "trailer", which
        // ends the loop.
        while (bytes.compare(at, 7, "trailer") != 0) {
            const std::size_t eol = bytes.find("\r\n", at);
            unsigned first = 0, count = 0;
            std::sscanf(bytes.substr(at, eol - at).c_str(), "%u %u", &first, &count);
            at = eol + 2;
            // An entry is ten digits, a space, five digits, a space and a letter, 18 characters in
            // all, then CR LF. The step is therefore 20 while only 18 are kept. A header "5 2"
            // fills the keys 5 and 6.
            for (unsigned i = 0; i < count; ++i, at += 20)
                out[first + i] = bytes.substr(at, 18);
        }
        return out;
    }

    // The subsection headers of the last section, as "first count" lines.
    static std::string Subsections(const std::string& bytes)
    {
        std::string out;
        std::size_t at = LastXRef(bytes);
        // A file without any classic section gives "none", so a failed comparison says so instead
        // of showing an empty string.
        if (at == std::string::npos)
            return "none";
        while (bytes.compare(at, 7, "trailer") != 0) {
            const std::size_t eol = bytes.find("\r\n", at);
            const std::string line = bytes.substr(at, eol - at);
            unsigned first = 0, count = 0;
            std::sscanf(line.c_str(), "%u %u", &first, &count);
            out += (out.empty() ? "" : ", ") + line;
            // Jumps over the entries without reading them: 2 bytes for the line end, then 20 for
            // each entry. For "3 1" that is 22 bytes past the end of the header text.
            at = eol + 2 + 20 * count;
        }
        return out;
    }

    // Returns the last trailer from its keyword up to and including ">> ", the three characters
    // that the + 3 keeps. Taking the last one matters after incremental saves, since the older
    // trailers are still in the file.
    static std::string TrailerText(const std::string& bytes)
    {
        const std::size_t at = bytes.rfind("trailer\r\n");
        return bytes.substr(at, bytes.find(">> \r\n", at) + 3 - at);
    }
};

// Pins the layout byte by byte. The header takes 9 bytes, the binary comment 5 and its line end 2,
// so object 1 starts at 16. Each empty object takes 22 bytes (9 + 5 + 8), which puts object 2 at
// 38 and the cross-reference section at 60, the value after startxref.
TEST_F(CosDocSaveTest, ANewDocumentSavedFullyGivesExactBytes)
{
    // With this flag the document has its Info dictionary from the start, as object 2, and the
    // save has nothing to add.
    CosDoc d = VqCosDocCreate(kCosDocCreateInfoDict);
    docs_.push_back(d);
    const std::string path = NewPath();
    const std::string bytes = SaveAs(d, path, kCosSaveFullSave);
    const std::string expected =
        "%PDF-1.5\r%\xE2\xE3\xCF\xD3\r\n"
        "1 0 obj\r\n<<>> \rendobj\r"
        "2 0 obj\r\n<<>> \rendobj\r"
        "xref\r\n0 3\r\n"
        "0000000000 65535 f\r\n"
        "0000000016 00000 n\r\n"
        "0000000038 00000 n\r\n"
        "trailer\r\n<</Root 1 0 R\r/Info 2 0 R\r/Size 3\r>> \r\n"
        "startxref\r\n60\r\n%%EOF\r\n";
    EXPECT_EQ(bytes, expected);

    // A document without Info gains one, and a real one passes qpdf.
    CosDoc valid = NewValidDoc();
    const std::string validPath = NewPath();
    const std::string validBytes = SaveAs(valid, validPath, kCosSaveFullSave);
    // The catalog, page tree and page hold the numbers 1 to 3, so the Info dictionary added by the
    // save becomes object 4.
    EXPECT_NE(validBytes.find("4 0 obj\r\n<</Creator (Velto PDF Professional)\r>> \rendobj\r"), std::string::npos);
    EXPECT_NE(TrailerText(validBytes).find("/Info 4 0 R\r"), std::string::npos);
    // A full save writes every entry into one section, so there is no earlier section for the
    // trailer to name.
    EXPECT_EQ(TrailerText(validBytes).find("/Prev"), std::string::npos);
    EXPECT_QPDF_CLEAN(validPath);

    // Read back by the reader.
    CosDoc back = TryOpenPath(validPath);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Describe(VqCosDocGetObjByID(back, 2)), "<</Type /Pages /Kids [3 0 R] /Count 1>>");
}

TEST_F(CosDocSaveTest, GarbageCollectionDropsWhatNothingReaches)
{
    CosDoc d = NewValidDoc();
    // Indirect, but put into no dictionary or array, so no path from the trailer leads to it.
    const CosObj orphan = VqCosNewDict(d, 1, 0);  // number 4
    ASSERT_EQ(VqCosObjGetID(orphan), 4u);
    // A chain of references far longer than any call stack could follow.
    constexpr int kChain = 30000;
    // The chain is built from its end: each new link refers to the one made before it. The first
    // object made, number 5, is thus the last to be reached, and finding it in the output proves
    // that the whole chain was followed.
    CosObj next = VqCosNewDict(d, 1, 0);
    const ASUns32 last = VqCosObjGetID(next);
    for (int i = 1; i < kChain; ++i) {
        const CosObj link = VqCosNewDict(d, 1, 0);
        VqCosDictPut(link, A("Next"), next);
        next = link;
    }
    // Hanging the newest link on the catalog makes all 30000 links reachable. Only the orphan
    // stays outside.
    VqCosDictPut(VqCosDocGetRoot(d), A("Chain"), next);

    const std::string kept = SaveAs(d, kCosSaveFullSave);
    EXPECT_EQ(LastSection(kept)[4].back(), 'n') << "without collection every object is written";

    const std::string path = NewPath();
    const std::string collected = SaveAs(d, path, kCosSaveFullSave | kCosSaveGarbageCollect);
    auto entries = LastSection(collected);
    // The number of a dropped object is not given to another one. Its entry turns into a free one,
    // so the objects after it keep their numbers and the references to them stay right.
    EXPECT_EQ(entries[4], "0000000000 00000 f");
    EXPECT_EQ(entries[last].back(), 'n') << "the end of the chain is reached";
    int written = 0;
    // Entries in use end in 'n' and free ones in 'f'. The expected total is 30000 links plus the
    // catalog, page tree, page and Info, 30004.
    for (const auto& [number, entry] : entries)
        written += entry.back() == 'n';
    EXPECT_EQ(written, kChain + 4) << "catalog, pages, page, Info and the chain";
    // The leading CR ties the match to the start of an object. Without it "14 0 obj" or "30004 0
    // obj" would match as well.
    EXPECT_EQ(collected.find("\r4 0 obj"), std::string::npos);
    EXPECT_QPDF_CLEAN(path);
}

TEST_F(CosDocSaveTest, AnIncrementalSaveAppendsTheChangesAndReopens)
{
    PdfBuilder b = SmallFile();
    b.Section("/Root 1 0 R");
    const std::string original = b.Bytes();
    const std::string path = WriteFile(original);
    CosDoc d = TryOpenPath(path);
    ASSERT_NE(d, nullptr);
    // Noted before the save, because saving in place moves this value on to the section just
    // appended.
    const ASInt64 firstSection = d->GetXRef()->GetXRefOffset();

    VqCosDictPut(VqCosDocGetObjByID(d, 3), A("Rotate"), VqCosNewInteger(d, 0, 90));
    SaveInPlace(d, 0);
    std::string saved = ReadBytes(path);
    ASSERT_GT(saved.size(), original.size());
    EXPECT_EQ(saved.substr(0, original.size()), original) << "the old bytes stay as they were";
    const std::string appended = saved.substr(original.size());
    // What is appended starts with the changed object itself. A second header inside the file
    // would make this position differ from 0.
    EXPECT_EQ(appended.find("3 0 obj\r\n<</Type /Page"), 0u);
    // Object 4, the page's content, did not change and splits the numbers into two runs. Object 5
    // is the Info dictionary that the save adds, as this file has none.
    EXPECT_EQ(Subsections(saved), "3 1, 5 1") << "the page and the new Info dictionary";
    // Prev is what makes the untouched objects reachable: a reader that misses a number in the new
    // section looks for it in the one named here.
    EXPECT_NE(TrailerText(saved).find("/Prev " + std::to_string(firstSection) + "\r"), std::string::npos);
    EXPECT_QPDF_CLEAN(path);

    // The document goes on from its own file: what was written is unchanged
    // now, and a second save links to the first.
    ASUns32 changes = 0;
    d->GetChangeFlags(&changes);
    EXPECT_EQ(changes, 0u);
    const ASInt64 secondSection = d->GetXRef()->GetXRefOffset();
    EXPECT_GT(secondSection, firstSection);
    // Changing a different object shows that the first save reset its marks. If the page or the
    // Info dictionary still counted as changed, it would turn up beside object 2 in the next
    // section.
    VqCosDictPut(VqCosDocGetObjByID(d, 2), A("Note"), VqCosNewString(d, 0, "two", 3));
    SaveInPlace(d, 0);
    saved = ReadBytes(path);
    EXPECT_EQ(Subsections(saved), "2 1");
    EXPECT_NE(TrailerText(saved).find("/Prev " + std::to_string(secondSection) + "\r"), std::string::npos);
    EXPECT_QPDF_CLEAN(path);

    // Reading the file afresh has to combine three sections: the page and Info from the first
    // save, the page tree from the second, and the rest from the original.
    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Obj(back, 3), "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Rotate 90>>");
    EXPECT_EQ(Obj(back, 2), "<</Type /Pages /Kids [3 0 R] /Count 1 /Note (two)>>");
    EXPECT_EQ(Describe(VqCosDocGetInfoDict(back)), "5 0 R");
    EXPECT_EQ(Obj(back, 5), "<</Creator (Velto PDF Professional)>>");
}

// Objects made since the file was read go into an incremental save only
// when something written refers to them: a font or stream that only an
// undone edit used stays out, and goes in once something refers to it.
TEST_F(CosDocSaveTest, AnIncrementalSaveLeavesOutNewObjectsNothingRefersTo)
{
    PdfBuilder b = SmallFile();
    b.Section("/Root 1 0 R");
    const std::string path = WriteFile(b.Bytes());
    CosDoc d = TryOpenPath(path);
    ASSERT_NE(d, nullptr);
    const CosObj page = VqCosDocGetObjByID(d, 3);
    const CosObj orphan = VqCosNewDict(d, 1, 1);     // nothing refers to it
    const CosObj ofOrphan = VqCosNewDict(d, 1, 1);   // only the orphan does
    const CosObj used = VqCosNewDict(d, 1, 1);       // the page does
    const CosObj ofUsed = VqCosNewDict(d, 1, 1);     // only through used
    VqCosDictPut(orphan, A("Child"), ofOrphan);
    VqCosDictPut(used, A("Child"), ofUsed);
    VqCosDictPut(page, A("Used"), used);
    // The numbers are taken from the handles, so the test does not depend on where numbering goes
    // on after the objects of the file.
    const ASUns32 o = VqCosObjGetID(orphan), oo = VqCosObjGetID(ofOrphan), u = VqCosObjGetID(used),
                  uu = VqCosObjGetID(ofUsed);
    SaveInPlace(d, 0);
    std::string saved = ReadBytes(path);
    auto entries = LastSection(saved);
    for (ASUns32 n : {3u, u, uu})
        EXPECT_EQ(entries.count(n), 1u) << n;
    // count() is used because the section must not mention these numbers at all, not even as free
    // entries.
    for (ASUns32 n : {o, oo})
        EXPECT_EQ(entries.count(n), 0u) << n;
    EXPECT_EQ(saved.find("\r" + std::to_string(o) + " 0 obj"), std::string::npos);
    EXPECT_QPDF_CLEAN(path);
    // Saved as far as it can be: the document has no change left.
    ASUns32 changes = 0;
    d->GetChangeFlags(&changes);
    // The two objects left out do not keep the document marked as changed, otherwise it would look
    // unsaved after each save.
    EXPECT_EQ(changes, 0u);

    // The child of an object written before changes alone: it is written,
    // though only that object, now unchanged, refers to it.
    VqCosDictPut(ofUsed, A("Note"), VqCosNewInteger(d, 0, 7));
    SaveInPlace(d, 0);
    saved = ReadBytes(path);
    // A search that started only from changed objects would never come to this child, as its
    // holder is unchanged now. Exactly one entry is expected: neither the holder nor the page is
    // written again.
    EXPECT_EQ(Subsections(saved), std::to_string(uu) + " 1");
    EXPECT_QPDF_CLEAN(path);

    // Once something refers to the orphan, it goes in with its child.
    VqCosDictPut(page, A("Orphan"), orphan);
    SaveInPlace(d, 0);
    entries = LastSection(ReadBytes(path));
    for (ASUns32 n : {3u, o, oo})
        EXPECT_EQ(entries.count(n), 1u) << n;
    EXPECT_QPDF_CLEAN(path);
    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Obj(back, uu), "<</Note 7>>");
    EXPECT_EQ(Obj(back, o), "<</Child " + std::to_string(oo) + " 0 R>>");
}

// A save into another file leaves the document's own file as it was: the
// changes are still unsaved there, and the next incremental save into it
// writes them and links to its own last section.
TEST_F(CosDocSaveTest, SavingIntoAnotherFileKeepsTheChangesForTheOwnFile)
{
    PdfBuilder b = SmallFile();
    // The file brings its own Info dictionary, so that the save adds no object and the changed
    // page is the only entry expected.
    b.Object(5, "<< /Producer (test) >>");
    b.Section("/Root 1 0 R /Info 5 0 R");
    const std::string original = b.Bytes();
    for (const ASUns32 flags : {0u, static_cast<ASUns32>(kCosSaveFullSave)}) {
        SCOPED_TRACE(flags ? "a full save elsewhere" : "an incremental save elsewhere");
        const std::string path = WriteFile(original);
        CosDoc d = TryOpenPath(path);
        ASSERT_NE(d, nullptr);
        // The save into the other file must neither move this offset nor clear the change flags.
        // Both describe the document's own file, which that save does not touch.
        const ASInt64 ownSection = d->GetXRef()->GetXRefOffset();
        VqCosDictPut(VqCosDocGetObjByID(d, 3), A("Rotate"), VqCosNewInteger(d, 0, 90));
        SaveAs(d, NewPath(), flags);
        ASUns32 changes = 0;
        d->GetChangeFlags(&changes);
        EXPECT_EQ(changes & 1u, 1u);
        EXPECT_EQ(d->GetXRef()->GetXRefOffset(), ownSection);

        SaveInPlace(d, 0);
        const std::string saved = ReadBytes(path);
        EXPECT_EQ(saved.substr(0, original.size()), original);
        // Had the save elsewhere marked the page as written, this section would lack it and the
        // change would be missing from the document's own file.
        EXPECT_EQ(Subsections(saved), "3 1");
        EXPECT_NE(TrailerText(saved).find("/Prev " + std::to_string(ownSection) + "\r"), std::string::npos);
        EXPECT_QPDF_CLEAN(path);
        CosDoc back = TryOpenPath(path);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Obj(back, 3), "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Rotate 90>>");
    }
}

TEST_F(CosDocSaveTest, RunsOfChangedNumbersBecomeSubsections)
{
    PdfBuilder b = SmallFile();
    for (int n = 5; n <= 9; ++n)
        b.Object(n, "<< /N " + std::to_string(n) + " >>");
    b.Object(10, "<< /Producer (test) >>");
    b.Section("/Root 1 0 R /Info 10 0 R");
    const std::string path = WriteFile(b.Bytes());
    CosDoc d = TryOpenPath(path);
    ASSERT_NE(d, nullptr);
    // Changing 5, 6 and 9 gives two runs, "5 2" and "9 1". The gap holds 7, which is loaded but
    // unchanged, and 8, which is never loaded, so both ways of not being changed are covered.
    for (ASUns32 n : {5u, 6u, 9u})
        VqCosDictPut(VqCosDocGetObjByID(d, n), A("Changed"), VqCosNewBoolean(d, 0, 1));
    VqCosDocGetObjByID(d, 7);  // loaded, not changed
    SaveInPlace(d, 0);
    const std::string saved = ReadBytes(path);
    EXPECT_EQ(Subsections(saved), "5 2, 9 1");
    EXPECT_QPDF_CLEAN(path);
}

TEST_F(CosDocSaveTest, AnIncrementalSaveWithNothingChangedAppendsOnlyATrailer)
{
    PdfBuilder b = SmallFile();
    b.Object(5, "<< /Producer (test) >>");
    b.Section("/Root 1 0 R /Info 5 0 R");
    const std::string original = b.Bytes();
    const std::string path = WriteFile(original);
    CosDoc d = TryOpenPath(path);
    ASSERT_NE(d, nullptr);
    // Loads the page without changing it. Merely having an object in memory must not count as a
    // change.
    VqCosDocGetObjByID(d, 3);
    SaveInPlace(d, 0);
    const std::string appended = ReadBytes(path).substr(original.size());
    EXPECT_EQ(appended.find("trailer\r\n<<"), 0u);
    // This rules out a section and also "startxref", which contains the same letters. The appended
    // part is a trailer dictionary and the end marker only.
    EXPECT_EQ(appended.find("xref"), std::string::npos);
    // The last 12 bytes are ">> " with its CR LF, 5 bytes, and "%%EOF" with its CR LF, 7 bytes.
    EXPECT_EQ(appended.substr(appended.size() - 12), ">> \r\n%%EOF\r\n");
    EXPECT_QPDF_CLEAN(path);
}

TEST_F(CosDocSaveTest, AChangeOfTheTrailerAloneIsSavedToo)
{
    PdfBuilder b = SmallFile();
    b.Object(5, "<< /Producer (test) >>");
    b.Section("/Root 1 0 R /Info 5 0 R");
    const std::string path = WriteFile(b.Bytes());
    CosDoc d = TryOpenPath(path);
    ASSERT_NE(d, nullptr);
    const CosObj id = VqCosNewArray(d, 0, 0);
    VqCosArrayPut(id, 0, VqCosNewString(d, 0, "0123456789abcdef", 16));
    VqCosArrayPut(id, 1, VqCosNewString(d, 0, "fedcba9876543210", 16));
    // The array is direct, so the change lies in the trailer dictionary and no numbered object is
    // touched by it.
    VqCosDictPut(CosDocGetTrailer(d), A("ID"), id);
    SaveInPlace(d, 0);
    // A section of the catalog alone, so that startxref leads to the new trailer.
    EXPECT_EQ(Subsections(ReadBytes(path)), "1 1");
    EXPECT_QPDF_CLEAN(path);
    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Describe(Get(Trailer(back), "ID")), "[(0123456789abcdef) (fedcba9876543210)]");
}

TEST_F(CosDocSaveTest, StreamDataReadFromTheFileBeingAppendedToStayWhole)
{
    // The first stream is larger than the writer's buffer, so it reaches the
    // file before the second stream's data are read from the same file.
    std::string big(CVqCosOutput::kBufferBytes + 4096, '\0');
    // The letters repeat only after 26 steps, because 7 and 26 have no common factor: a, h, o, v,
    // c and so on. Data read from a place a few bytes off would therefore not compare equal.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + (i * 7) % 26);
    PdfBuilder b = SmallFile();
    b.Stream(5, "/Kind /Big", big);
    b.Stream(6, "/Kind /Small", "small data");
    b.Object(7, "<< /Producer (test) >>");
    b.Section("/Root 1 0 R /Info 7 0 R");
    const std::string path = WriteFile(b.Bytes());
    CosDoc d = TryOpenPath(path);
    ASSERT_NE(d, nullptr);
    // Marking the dictionaries makes both streams be written again although their data stay the
    // same. The save has to copy those data out of the very file it is appending to.
    for (ASUns32 n : {5u, 6u})
        VqCosDictPut(VqCosStreamDict(VqCosDocGetObjByID(d, n)), A("Seen"), VqCosNewBoolean(d, 0, 1));
    SaveInPlace(d, 0);
    EXPECT_EQ(Subsections(ReadBytes(path)), "5 2");
    EXPECT_QPDF_CLEAN(path);
    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    for (const auto& [n, expected] : {std::pair<ASUns32, std::string>{5u, big}, {6u, "small data"}}) {
        SCOPED_TRACE(n);
        VqASStm s = VqCosStreamOpenStm(VqCosDocGetObjByID(back, n), 0);
        std::string got;
        std::vector<char> buf(64 * 1024);
        // The big stream may take several reads, so the pieces are gathered until a read returns
        // 0.
        while (ASUns32 k = VqASStmRead(buf.data(), 1, static_cast<ASUns32>(buf.size()), s))
            got.append(buf.data(), k);
        VqASStmClose(s);
        // EXPECT_TRUE is used so that a mismatch prints the size and not both strings, one of
        // which is larger than the writer's whole buffer.
        EXPECT_TRUE(got == expected) << got.size() << " bytes";
    }
}

// Covers objects that have no offset of their own because they sit inside an object stream. Each
// of two layouts is changed and saved incrementally, then saved in full from the reopened result,
// and the change and the untouched Info must survive both saves.
TEST_F(CosDocSaveTest, AChangedObjectOfAnObjectStreamIsReadAfterTheSave)
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The page and the Info dictionary exist only inside object stream 5, so the classic section
    // cannot locate them. A reader needs the cross-reference stream that the trailer names through
    // XRefStm.
    b.ObjectStream(5, {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
                       {4, "<< /Producer (hybrid) >>"}});
    const long long stm = b.XRefStream(6);
    PdfBuilder::SectionOptions o;
    o.xrefStm = stm;
    b.Section("/Root 1 0 R /Info 4 0 R", o);
    const std::string hybrid = b.Bytes();
    // The same objects as qpdf writes them: a cross-reference stream alone,
    // which the appended classic section's Prev then names.
    const std::string streamedPath = NewPath();
    const std::string generate =
        "qpdf --warning-exit-0 --object-streams=generate '" + WriteFile(hybrid) + "' '" + streamedPath + "'";
    // With --warning-exit-0 qpdf reports success when it had only warnings, so this stops the test
    // for real errors alone.
    ASSERT_EQ(std::system(generate.c_str()), 0) << generate;
    struct Row {
        const char* name;
        std::string original;
    } const rows[] = {{"hybrid", hybrid}, {"a cross-reference stream alone", ReadBytes(streamedPath)}};
    // The page's number and the Info's Producer as the file gives them.
    const auto pageNumber = [](CosDoc d) {
        // The page is looked up through the tree because the file rewritten by qpdf need not keep
        // the page as number 3.
        const CosObj kids = VqCosDictGet(VqCosDictGet(VqCosDocGetRoot(d), A("Pages")), A("Kids"));
        return VqCosObjGetID(VqCosArrayGet(kids, 0));
    };
    const auto producer = [](CosDoc d) {
        ASInt32 length = 0;
        const char* text = VqCosStringValue(VqCosDictGet(VqCosDocGetInfoDict(d), A("Producer")), &length);
        return std::string(text, static_cast<std::size_t>(length));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Incremental: the new version is in the new section; the old stream
        // entries still give the objects not changed.
        const std::string path = WriteFile(row.original);
        CosDoc d = TryOpenPath(path);
        ASSERT_NE(d, nullptr);
        const ASUns32 page = pageNumber(d);
        VqCosDictPut(VqCosDocGetObjByID(d, page), A("Rotate"), VqCosNewInteger(d, 0, 180));
        SaveInPlace(d, 0);
        const std::string saved = ReadBytes(path);
        EXPECT_EQ(Subsections(saved), std::to_string(page) + " 1");
        EXPECT_EQ(TrailerText(saved).find("XRefStm"), std::string::npos) << "the old stream would win over the change";
        // The saved file is compared with a fresh copy of what it started from, since the file at
        // this path already holds the appended section.
        EXPECT_QPDF_NO_WORSE(WriteFile(row.original), path);
        CosDoc back = TryOpenPath(path);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(VqCosDocGetObjByID(back, page), A("Rotate"))), 180);
        // The Info dictionary was not part of the save, so this value still comes out of the old
        // object stream, reached through the earlier cross-reference data.
        EXPECT_EQ(producer(back), "hybrid");

        // Full: no position of the old file survives in the trailer.
        const std::string fullPath = NewPath();
        // Saved from the reopened document, so the full save has to gather objects from both the
        // appended section and the old object stream.
        const std::string full = SaveAs(back, fullPath, kCosSaveFullSave);
        EXPECT_EQ(TrailerText(full).find("XRefStm"), std::string::npos);
        EXPECT_QPDF_CLEAN(fullPath);
        CosDoc again = TryOpenPath(fullPath);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(VqCosDocGetObjByID(again, page), A("Rotate"))), 180);
        EXPECT_EQ(producer(again), "hybrid");
    }
}

TEST_F(CosDocSaveTest, AHeaderAfterOtherBytesStillOpensAfterAnIncrementalSave)
{
    PdfBuilder b = SmallFile("%PDF-1.4", "GARBAGE!\n");
    b.Section("/Root 1 0 R");
    const std::string path = WriteFile(b.Bytes());
    CosDoc d = TryOpenPath(path);
    ASSERT_NE(d, nullptr);
    // "GARBAGE!" and its line feed are 9 bytes, so the header starts at offset 9. The same 9 is
    // taken off the expected startxref below.
    ASSERT_EQ(d->GetXRef()->GetHeaderOffset(), 9);
    VqCosDictPut(VqCosDocGetObjByID(d, 3), A("Rotate"), VqCosNewInteger(d, 0, 270));
    SaveInPlace(d, 0);
    const std::string saved = ReadBytes(path);
    // startxref counts from the header, as every offset the reader takes.
    const std::size_t section = LastXRef(saved) - 6;
    EXPECT_NE(saved.find("startxref\r\n" + std::to_string(section - 9) + "\r\n"), std::string::npos);
    EXPECT_QPDF_CLEAN(path);
    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Obj(back, 3), "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Rotate 270>>");
}

TEST_F(CosDocSaveTest, ObjectsKeepTheGenerationOfTheirEntry)
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 2 R] /Count 1 >>");
    // The page is stored with generation 2, and the Kids array refers to it as 3 2 R. Writing it
    // back as generation 0 would leave that reference without a target.
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", 2);
    b.Section("/Root 1 0 R");
    const std::string path = WriteFile(b.Bytes());
    CosDoc d = TryOpenPath(path);
    ASSERT_NE(d, nullptr);

    const std::string fullPath = NewPath();
    const std::string full = SaveAs(d, fullPath, kCosSaveFullSave);
    EXPECT_NE(full.find("3 2 obj\r\n"), std::string::npos);
    // substr(11) skips the ten-digit offset and the space after it, which leaves the generation
    // and the letter.
    EXPECT_EQ(LastSection(full)[3].substr(11), "00002 n");
    EXPECT_QPDF_CLEAN(fullPath);
    CosDoc back = TryOpenPath(fullPath);
    ASSERT_NE(back, nullptr);
    // Goes through the reference in Kids instead of asking for object 3 by number, so it also
    // checks that the generation in the reference matches the one in the entry.
    EXPECT_EQ(Describe(CosReferenceResolve(VqCosArrayGet(VqCosDictGet(VqCosDocGetObjByID(back, 2), A("Kids")), 0))),
              "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]>>");

    // The full save went into another file, so the document is still tied to its first one, and
    // this change is appended there.
    VqCosDictPut(VqCosDocGetObjByID(d, 3), A("Rotate"), VqCosNewInteger(d, 0, 90));
    SaveInPlace(d, 0);
    const std::string saved = ReadBytes(path);
    EXPECT_NE(saved.rfind("3 2 obj\r\n"), saved.find("3 2 obj\n"));
    EXPECT_EQ(LastSection(saved)[3].substr(11), "00002 n");
    EXPECT_QPDF_CLEAN(path);
}

TEST_F(CosDocSaveTest, AFullSaveInPlaceReplacesTheFileAndReadsItAnew)
{
    struct Case {
        const char* name;
        const char* header;
        const char* written;
    } cases[] = {
        {"1.4 stays 1.4", "%PDF-1.4", "%PDF-1.4\r"},
        {"1.7 stays 1.7", "%PDF-1.7", "%PDF-1.7\r"},
        {"2.0 stays 2.0", "%PDF-2.0", "%PDF-2.0\r"},
    };
    // What lies in the document's folder, besides the documents, while the
    // save writes: the monitor looks as the writing begins.
    struct Seen {
        std::filesystem::path folder;
        std::vector<std::string> names;
    } seen{dir_.path(), {}};
    ASProgressMonitorRec monitor{};
    // The save refuses a monitor whose size field does not match, so it has to be filled in.
    monitor.size = sizeof monitor;
    // A lambda without captures converts to the plain function pointer the record holds. What it
    // needs reaches it through the data argument, which is the monitorData set below.
    monitor.beginOperation = [](void* data) -> ASBool {
        auto* s = static_cast<Seen*>(data);
        for (const auto& entry : std::filesystem::directory_iterator(s->folder))
            if (entry.path().extension() != ".pdf")
                s->names.push_back(entry.path().filename().string());
        return 1;
    };
    CosDocSaveParamsRec params = Params();
    params.monitor = &monitor;
    params.monitorData = &seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b = SmallFile(c.header);
        // Nothing refers to this object, so collection has to drop it. Its entry is checked for
        // being free further down.
        b.Object(5, "<< /Unused true >>");
        b.Section("/Root 1 0 R");
        const std::string path = WriteFile(b.Bytes());
        CosDoc d = TryOpenPath(path);
        ASSERT_NE(d, nullptr);
        VqCosDictPut(VqCosDocGetObjByID(d, 3), A("Rotate"), VqCosNewInteger(d, 0, 90));
        // One record serves all the cases, so the names noted during the case before are removed
        // first.
        seen.names.clear();
        SaveInPlace(d, kCosSaveFullSave | kCosSaveGarbageCollect, params);
        // The new file was made beside the old one, so the rename that puts
        // it in place never crosses devices.
        ASSERT_EQ(seen.names.size(), 1u);
        // rfind with position 0 can match only at the very start, so this tests for a prefix. The
        // rest of the name is free to vary.
        EXPECT_EQ(seen.names[0].rfind(".vpdf-save-", 0), 0u) << seen.names[0];

        const std::string saved = ReadBytes(path);
        EXPECT_EQ(saved.substr(0, 9), c.written);
        EXPECT_EQ(LastSection(saved)[5], "0000000000 00000 f");
        EXPECT_QPDF_CLEAN(path);
        // The same handle, read anew from the new file.
        EXPECT_TRUE(CosDocIsValid(d));
        // Has to come before the next line, which loads object 3. An object index left over from
        // the replaced file would show here.
        EXPECT_EQ(d->GetXRef()->PeekEntry(3)->objectIndex, CVqXRef::kNoObject) << "nothing loaded yet";
        EXPECT_EQ(Obj(d, 3), "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Rotate 90>>");
        // The version word holds the major number in the upper 16 bits and the minor one in the
        // lower. For "%PDF-1.7" the characters at 5 and 7 are '1' and '7', which gives 0x10007.
        EXPECT_EQ(VqCosDocGetPDFVersion(d), static_cast<ASUns32>((c.written[5] - '0') << 16 | (c.written[7] - '0')));
    }
    // No temporary file is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().extension(), ".pdf") << entry.path();
}

// The trailer's ID names a document for good in its first string and the
// state of its content in the second: a save of changes keeps the first and
// writes a second made from what it wrote, full or appended; a save of
// nothing changed keeps both.
TEST_F(CosDocSaveTest, ASaveOfChangesKeepsTheFirstIdentifierAndRenewsTheSecond)
{
    const std::string first(16, '\x11'), second(16, '\x22');
    PdfBuilder b = SmallFile("%PDF-1.7");
    b.Object(5, "<< /Producer (test) >>");
    // The 32 hex digits of each string stand for 16 bytes, equal to first and second above. The
    // Info entry keeps the save of the unchanged document from adding an object.
    b.Section("/Root 1 0 R /Info 5 0 R /ID [<11111111111111111111111111111111> <22222222222222222222222222222222>]");
    const std::string source = WriteFile(b.Bytes());
    // The two strings of the ID of a saved file.
    const auto idOf = [&](const std::string& path) {
        CosDoc d = TryOpenPath(path);
        // EXPECT is used here because the fatal ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_NE(d, nullptr);
        char *s1 = nullptr, *s0 = nullptr;
        ASInt32 n1 = 0, n0 = 0;
        // The call hands out the second string before the first, and the lengths in the same
        // order. The pair below puts them back in file order, and both buffers are released by the
        // caller.
        EXPECT_TRUE(VqCosDocGetID(d, &s1, &s0, &n1, &n0));
        std::pair<std::string, std::string> id{std::string(s0, n0), std::string(s1, n1)};
        VqASMemFree(s0);
        VqASMemFree(s1);
        return id;
    };
    // A copy of the source saved in full after `rotate` (none: unchanged).
    const auto saved = [&](int rotate) {
        // Each call opens the source anew, so no change of an earlier call can reach the next
        // result.
        CosDoc d = TryOpenPath(source);
        EXPECT_NE(d, nullptr);
        if (rotate)
            VqCosDictPut(VqCosDocGetObjByID(d, 3), A("Rotate"), VqCosNewInteger(d, 0, rotate));
        const std::string path = NewPath();
        SaveAs(d, path, kCosSaveFullSave);
        EXPECT_QPDF_CLEAN(path);
        EXPECT_EQ(ReadBytes(path).substr(0, 8), "%PDF-1.7");
        return idOf(path);
    };
    EXPECT_EQ(saved(0), std::make_pair(first, second)) << "the file as it was read";
    // Two separate saves of the same change into different files must agree, so neither the time
    // nor the path may enter the second string. The save with 180 shows that the content does.
    const auto turned = saved(90), turnedAgain = saved(90), other = saved(180);
    EXPECT_EQ(turned.first, first);
    EXPECT_EQ(turned.second.size(), 16u);
    EXPECT_NE(turned.second, second);
    EXPECT_EQ(turnedAgain, turned) << "the same content names itself alike";
    EXPECT_EQ(other.first, first);
    EXPECT_NE(other.second, turned.second);

    // A file without Info gets one naming the program: what is written
    // differs from what was read, and so does the second string.
    PdfBuilder bare = SmallFile("%PDF-1.7");
    bare.Section("/Root 1 0 R /ID [<11111111111111111111111111111111> <22222222222222222222222222222222>]");
    // Nothing is changed by the test here. The added Info dictionary alone has to be enough for a
    // new second string.
    CosDoc withoutInfo = TryOpenPath(WriteFile(bare.Bytes()));
    ASSERT_NE(withoutInfo, nullptr);
    const std::string withInfo = NewPath();
    SaveAs(withoutInfo, withInfo, kCosSaveFullSave);
    EXPECT_EQ(idOf(withInfo).first, first);
    EXPECT_NE(idOf(withInfo).second, second);

    // Appended: the new trailer's ID, which readers take.
    const std::string own = WriteFile(b.Bytes());
    CosDoc d = TryOpenPath(own);
    ASSERT_NE(d, nullptr);
    VqCosDictPut(VqCosDocGetObjByID(d, 3), A("Rotate"), VqCosNewInteger(d, 0, 90));
    SaveInPlace(d, 0);
    EXPECT_QPDF_CLEAN(own);
    const auto appended = idOf(own);
    EXPECT_EQ(appended.first, first);
    EXPECT_NE(appended.second, second);
}

// The header text of the caller is used for a format other than PDF. The 16 bytes compared are the
// 9 of "%FDF-1.2" and its CR, the 5 of the binary comment and its CR LF.
TEST_F(CosDocSaveTest, AnFdfHeaderIsWrittenAndReadBack)
{
    CosDoc d = VqCosDocCreate(0);
    docs_.push_back(d);
    VqCosDictPut(VqCosDocGetRoot(d), A("FDF"), VqCosNewDict(d, 0, 0));
    CosDocSaveParamsRec params = Params();
    params.header = "%FDF-1.2";
    const std::string path = NewPath();
    const std::string bytes = SaveAs(d, path, kCosSaveFullSave, params);
    EXPECT_EQ(bytes.substr(0, 16), "%FDF-1.2\r%\xE2\xE3\xCF\xD3\r\n");
    CosDoc back = TryOpenPath(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Describe(CosReferenceResolve(VqCosDocGetRoot(back))), "<</FDF <<>>>>");

    // A PDF header text of the caller is not written: the version word is.
    params.header = "%PDF-1.7";
    // The document was created with version 1.5 and that is what gets written, so the header
    // cannot claim a version other than the one the document holds.
    EXPECT_EQ(SaveAs(d, NewPath(), kCosSaveFullSave, params).substr(0, 9), "%PDF-1.5\r");
}

TEST_F(CosDocSaveTest, RequestsThatWouldWriteAnUnreadableFileAreRefused)
{
    CosDoc d = NewValidDoc();
    // Names a key length and a method while the document has no handler set for saving, so there
    // is nothing that could do the sealing.
    CosDocSaveParamsRec withKey = Params();
    withKey.fileKeyLength = 16;
    withKey.cryptMethod = 3;
    // The size field tells which layout the caller was built with. Any other value has to be
    // refused before the remaining fields are read.
    CosDocSaveParamsRec wrongSize = Params();
    wrongSize.size = 28;
    ASProgressMonitorRec shortMonitor{};
    shortMonitor.size = 28;
    CosDocSaveParamsRec badMonitor = Params();
    badMonitor.monitor = &shortMonitor;
    struct Case {
        const char* name;
        ASUns32 flags;
        CosDocSaveParamsRec params;
        ASErrorCode code;
        const char* report;
    } cases[] = {
        {"a record of another size", kCosSaveFullSave, wrongSize, 0x40000003,
         "Bad input param in function VqCosDocSaveWithParams."},
        {"collection without a full save", kCosSaveGarbageCollect, Params(), 0x4001001A,
         "Cannot save CosDoc with cosSaveGarbageCollect flag when cosSaveFullSave flag was not specified."},
        {"a monitor of another size", kCosSaveFullSave, badMonitor, 0x40000003,
         "Bad progress monitor in function VqCosDocSaveWithParams."},
        {"a file key without a handler for saving", kCosSaveFullSave, withKey, 0x40000003,
         "Cannot save CosDoc with a file key, due it has no security handler for saving."},
    };
    const std::string path = NewPath();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Raised([&] { SaveAs(d, path, c.flags, c.params); }), c.code);
        // The report is read directly after the raise it belongs to, because only the last error
        // can be asked for.
        EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), c.report);
    }
    EXPECT_EQ(Raised([&] { SaveInPlace(d, 0); }), 0x40000003) << "a new document has no file to append to";
    // A full save in place needs the path of the document's file to replace it, and a document
    // that was never opened from one has none. The code differs from the incremental refusal
    // above.
    EXPECT_EQ(Raised([&] { SaveInPlace(d, kCosSaveFullSave); }), 0x40000001);
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), "Cannot get ASPathName for actual CosDoc.");
}

// ---------------------------------------------------------------------------
// Encryption

struct SecurityCase {
    const char* name;
    // Counted in bytes: 5 is 40 bits and 16 is 128 bits.
    ASInt32 keyLength;
    ASInt32 revision;
    ASInt32 method;  // 1 RC4, 2 AES
};

// Runs each cipher through a full save, a reopening and an incremental save with the handler read
// from the file. Each stage checks that the plain text is absent from the bytes and comes back
// through the library.
TEST_F(CosDocSaveTest, AnEncryptedSaveReopensWithItsPassword)
{
    const SecurityCase cases[] = {
        {"RC4 40-bit, revision 2", 5, 2, 1},
        {"RC4 128-bit, revision 3", 16, 3, 1},
        {"AES-128, revision 4", 16, 4, 2},
    };
    const std::string content = "BT /F1 12 Tf (Secret) Tj ET";
    for (const SecurityCase& c : cases) {
        SCOPED_TRACE(c.name);
        CosDoc d = NewValidDoc();
        auto* source = new CVqASStm(content.data(), static_cast<ASInt64>(content.size()));
        source->Seek(0, 1);
        const CosObj stream = VqCosInitializeStream(d, 1, source, 0, 0, CosObj{}, CosObj{},
                                                    static_cast<ASInt32>(content.size()));
        // The source is closed as soon as the stream object exists. The save further down still
        // has to deliver its data.
        VqASStmClose(source);
        auto* none = new CVqASStm(static_cast<const char*>(nullptr), 0);
        // A stream of no bytes is a case of its own for a block cipher with padding. It must come
        // back empty, not as leftover padding.
        const CosObj empty = VqCosInitializeStream(d, 1, none, 0, 0, CosObj{}, CosObj{}, 0);
        VqASStmClose(none);
        const CosObj page = VqCosDocGetObjByID(d, 3);
        VqCosDictPut(page, A("Contents"), stream);
        VqCosDictPut(page, A("Empty"), empty);
        const CosObj info = VqCosNewDict(d, 1, 0);
        // The length is passed explicitly: "Quarterly (draft)" has 17 characters. The parentheses
        // are the delimiters of PDF strings, so they also test the writing of such characters.
        VqCosDictPut(info, A("Title"), VqCosNewString(d, 0, "Quarterly (draft)", 17));
        VqCosDictPut(CosDocGetTrailer(d), A("Info"), info);

        auto* handler = new CVqStandardSecurity();
        d->SetSaveSecurity(handler);
        // Zeroing the record leaves the user password empty, which is why Authorize below succeeds
        // with "". Only the owner password is given a text.
        StdSecurityData data{};
        data.size = sizeof data;
        data.userPasswordChanged = data.ownerPasswordChanged = 1;
        std::strcpy(data.ownerPassword, "owner");
        // As 32 bits this is 0xFFFFFFFC, every bit set except the lowest two.
        data.permissions = -4;
        data.keyLength = c.keyLength;
        data.revision = c.revision;
        data.encryptMetadata = 1;
        data.cryptMethod = c.method;
        // The order matters: the settings come first, the Encrypt dictionary is filled from them,
        // and the key length and method are then asked of the same handler. What the file states
        // and what the save uses thus agree.
        handler->SetSecurityData(d, &data);
        const CosObj encrypt = VqCosNewDict(d, 1, 0);
        handler->FillEncryptDict(d, encrypt);
        VqCosDictPut(CosDocGetTrailer(d), A("Encrypt"), encrypt);
        const ASUns8* key = nullptr;
        CosDocSaveParamsRec params = Params();
        // Fills in the length and method that the save is told to use. The key itself is not
        // passed on in the parameters, as the handler set for saving has it.
        handler->GetCryptKey(d, &key, &params.fileKeyLength, &params.cryptMethod);

        const std::string path = NewPath();
        // A compact save that encrypts writes the classic layout: strings
        // in object streams are not sealed one by one.
        const std::string bytes = SaveAs(d, path, kCosSaveFullSave | kCosSaveCompressed, params);
        EXPECT_EQ(bytes.find("/Type /ObjStm"), std::string::npos);
        EXPECT_EQ(bytes.find("Secret"), std::string::npos);
        EXPECT_EQ(bytes.find("Quarterly"), std::string::npos);
        EXPECT_QPDF_CLEAN(path);

        CosDoc back = TryOpenPath(path);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->GetSecurity(), nullptr);
        // Must come before any string or stream is read, because the key depends on the password.
        EXPECT_NE(back->GetSecurity()->Authorize(back, 0, ""), 0);
        const CosObj title = VqCosDictGet(VqCosDocGetInfoDict(back), A("Title"));
        ASInt32 n = 0;
        const char* text = VqCosStringValue(title, &n);
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), "Quarterly (draft)");
        const CosObj backPage = VqCosDocGetObjByID(back, 3);
        for (const auto& [name, expected] : {std::pair<const char*, std::string>{"Contents", content}, {"Empty", ""}}) {
            SCOPED_TRACE(name);
            VqASStm s = VqCosStreamOpenStm(CosReferenceResolve(VqCosDictGet(backPage, A(name))), 0);
            std::string got;
            char buf[256];
            while (ASUns32 k = VqASStmRead(buf, 1, sizeof buf, s))
                got.append(buf, k);
            VqASStmClose(s);
            EXPECT_EQ(got, expected);
        }

        // Saved again incrementally with its own handler: the appended
        // objects are sealed as the old ones are.
        CVqSecurity* own = back->GetSecurity();
        // The handler that opened the file is used for saving too, so the appended objects get the
        // key that the existing Encrypt dictionary describes.
        back->SetSaveSecurity(own);
        CosDocSaveParamsRec again = Params();
        own->GetCryptKey(back, &key, &again.fileKeyLength, &again.cryptMethod);
        // Changing the Info dictionary makes the whole object be written again, so Title,
        // deciphered when it was read, has to be sealed anew beside the new Subject.
        VqCosDictPut(VqCosDocGetInfoDict(back), A("Subject"), VqCosNewString(back, 0, "Appended", 8));
        SaveInPlace(back, 0, again);
        EXPECT_EQ(ReadBytes(path).find("Appended"), std::string::npos);
        EXPECT_QPDF_CLEAN(path);
        CosDoc third = TryOpenPath(path);
        ASSERT_NE(third, nullptr);
        EXPECT_NE(third->GetSecurity()->Authorize(third, 0, ""), 0);
        const CosObj subject = VqCosDictGet(VqCosDocGetInfoDict(third), A("Subject"));
        text = VqCosStringValue(subject, &n);
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), "Appended");
        // Title has now been through two rounds of sealing and reading. Sealing it twice in one
        // save, or not at all, would show here.
        text = VqCosStringValue(VqCosDictGet(VqCosDocGetInfoDict(third), A("Title")), &n);
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), "Quarterly (draft)");
    }
}

TEST_F(CosDocSaveTest, AnIncrementalSaveThatWouldChangeTheEncryptionIsRefused)
{
    PdfBuilder b = SmallFile();
    b.Section("/Root 1 0 R");
    const std::string original = b.Bytes();
    const std::string path = WriteFile(original);
    CosDoc d = TryOpenPath(path);
    ASSERT_NE(d, nullptr);
    auto* handler = new CVqStandardSecurity();
    d->SetSaveSecurity(handler);
    StdSecurityData data{};
    data.size = sizeof data;
    data.keyLength = 16;
    data.revision = 3;
    handler->SetSecurityData(d, &data);
    const CosObj encrypt = VqCosNewDict(d, 1, 0);
    handler->FillEncryptDict(d, encrypt);
    // The handler, the dictionary and the key are all consistent, so only the plain objects
    // already in the file stand against this save.
    VqCosDictPut(CosDocGetTrailer(d), A("Encrypt"), encrypt);
    CosDocSaveParamsRec params = Params();
    const ASUns8* key = nullptr;
    handler->GetCryptKey(d, &key, &params.fileKeyLength, &params.cryptMethod);
    // The objects already in the file are plain: they would be read as cipher text.
    EXPECT_EQ(Raised([&] { SaveInPlace(d, 0, params); }), 0x4001001A);
    // The refusal has to come before anything is appended.
    EXPECT_EQ(ReadBytes(path), original);
}

// ---------------------------------------------------------------------------
// Failures

class CosDocSaveFailureTest : public CosDocSaveTest {
protected:
    void SetUp() override
    {
        vqtest::MemFileSys::files.clear();
        vqtest::MemFileSys::writeBudget = -1;
        fs_ = vqtest::MemFileSys::Record();
        ASSERT_TRUE(VqASFileSysRegister(&owner_, &fs_));
    }
    void TearDown() override
    {
        // docs_ holds documents opened through fs_, so the base class finishes while that file
        // system is still registered.
        CosDocSaveTest::TearDown();
        VqASFileSysUnregister(&owner_, &fs_);
        vqtest::MemFileSys::files.clear();
        vqtest::MemFileSys::writeBudget = -1;
    }

    // A document opened from "doc.pdf" of the file system in memory, with
    // page 3 changed.
    CosDoc OpenChanged(const std::string& bytes)
    {
        // Assigning the whole map also removes what an earlier case left behind, so a count of one
        // file later means that the save left nothing extra.
        vqtest::MemFileSys::files = {{"doc.pdf", bytes}};
        VqASPathName name = VqASFileSysCreatePathName(&fs_, Cstring(), "doc.pdf", nullptr);
        CosDocOpenParamsRec params{sizeof(CosDocOpenParamsRec), 0, &fs_, name, nullptr, 0};
        CosDoc d = VqCosDocOpenWithParams(&params);
        // The path serves only to open the file and is released here. The document must manage
        // without it from now on.
        VqASFileSysReleasePath(&fs_, name);
        docs_.push_back(d);
        VqCosDictPut(VqCosDocGetObjByID(d, 3), A("Rotate"), VqCosNewInteger(d, 0, 90));
        return d;
    }

    // Registered by address, so the record has to stay in place until TearDown takes it out again.
    VqASFileSysRec fs_{};
    // Only its address is used, to say on whose behalf the file system is registered and removed.
    // The value means nothing.
    int owner_ = 0;
};

TEST_F(CosDocSaveFailureTest, AFailedSaveRaisesAndLeavesTheFileByteForByte)
{
    PdfBuilder b = SmallFile();
    b.Object(5, "<< /Producer (test) >>");
    b.Section("/Root 1 0 R /Info 5 0 R");
    const std::string original = b.Bytes();

    struct Case {
        const char* name;
        ASUns32 flags;
        long long budget;  // bytes that reach a file before the disk is full
        ASErrorCode code;
    } cases[] = {
        {"full save, disk full at once", kCosSaveFullSave, 0, 0x400D0070},
        {"full save, disk full midway", kCosSaveFullSave, 200, 0x400A0008},
        // The names of a file system in memory are no platform paths: not found.
        {"full save, the rename cannot be made", kCosSaveFullSave, -1, 0x400D0002},
        {"incremental save, disk full at once", 0, 0, 0x400D0070},
        {"incremental save, a short write", 0, 40, 0x400A0008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CosDoc d = OpenChanged(original);
        // Set only after the document is open and changed, so that the whole budget goes to the
        // save. It is lifted again right after, before anything is checked.
        vqtest::MemFileSys::writeBudget = c.budget;
        const ASErrorCode raised = Raised([&] { SaveInPlace(d, c.flags); });
        vqtest::MemFileSys::writeBudget = -1;
        EXPECT_EQ(raised, c.code) << std::hex << raised;
        // Checked before the map is indexed below, because operator[] would add a missing
        // "doc.pdf" and hide its loss.
        ASSERT_EQ(vqtest::MemFileSys::files.size(), 1u) << "no temporary file is left";
        EXPECT_EQ(vqtest::MemFileSys::files["doc.pdf"], original);
        // The document is still the one it was, change included.
        EXPECT_EQ(Obj(d, 3), "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Rotate 90>>");
    }
}

TEST_F(CosDocSaveFailureTest, AFailedIncrementalSaveKeepsTheChangesForTheNextOne)
{
    PdfBuilder b = SmallFile();
    b.Object(5, "<< /Producer (test) >>");
    b.Section("/Root 1 0 R /Info 5 0 R");
    const std::string original = b.Bytes();
    CosDoc d = OpenChanged(original);
    // Enough for a part of the appended bytes but not for all of them, so the save fails after it
    // has begun to write and has to take that part back.
    vqtest::MemFileSys::writeBudget = 100;
    EXPECT_EQ(Raised([&] { SaveInPlace(d, 0); }), 0x400A0008u);
    vqtest::MemFileSys::writeBudget = -1;
    EXPECT_EQ(vqtest::MemFileSys::files["doc.pdf"], original);

    // The same document is saved again without touching the page. The failed attempt must not have
    // cleared its mark.
    SaveInPlace(d, 0);
    const std::string saved = vqtest::MemFileSys::files["doc.pdf"];
    EXPECT_EQ(saved.substr(0, original.size()), original);
    EXPECT_EQ(Subsections(saved), "3 1") << "the page is written although a failed save wrote it before";
}

TEST_F(CosDocSaveFailureTest, AFailedSaveIntoTheCallersFileCutsItBack)
{
    PdfBuilder b = SmallFile();
    b.Section("/Root 1 0 R");
    CosDoc d = OpenChanged(b.Bytes());
    // These 17 bytes stand for a file that already has content. Unlike a save in place, this one
    // gets an open file from the caller and has no temporary file to throw away.
    vqtest::MemFileSys::files["copy.pdf"] = "previous contents";
    VqASPathName name = VqASFileSysCreatePathName(&fs_, Cstring(), "copy.pdf", nullptr);
    VqASFile file = nullptr;
    ASSERT_EQ(VqASFileSysOpenFile(&fs_, name, kVqASFileModeRead | kVqASFileModeWrite, &file), 0);
    VqASFileSysReleasePath(&fs_, name);
    // Far less than a full save needs, so the writing stops within the first objects.
    vqtest::MemFileSys::writeBudget = 64;
    CosDocSaveParamsRec params = Params();
    EXPECT_EQ(Raised([&] { VqCosDocSaveWithParams(d, file, kCosSaveFullSave, &params); }), 0x400A0008);
    vqtest::MemFileSys::writeBudget = -1;
    // The failed save leaves the file open, so closing it remains the caller's part.
    VqASFileClose(file);
    EXPECT_EQ(vqtest::MemFileSys::files["copy.pdf"], "previous contents");
}

}  // namespace
