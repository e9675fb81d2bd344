// Files whose updates mix classic cross-reference tables and cross-reference
// streams, as a viewer that saves a filled form into a file of classic
// tables makes them: each opens with the page count qpdf gives and the text
// pdftotext reads on every page, and a change saved incrementally over it
// keeps every object. The files are made by the fixture writer and by qpdf,
// Ghostscript and cairo (where installed), with updates appended.

#include <gtest/gtest.h>

#include <iostream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/as/CVqErrorText.h"
#include "tests/core/pd/PDDocTestSupport.h"
#include "tests/core/pd/TextFinderSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"

namespace {

using vqtest::CommandOutput;
using vqtest::CommandSucceeds;
using vqtest::Describe;
using vqtest::PdfBuilder;

std::string Words(const std::string& text)
{
    std::istringstream in(text);
    std::string word;
    std::string out;
    while (in >> word)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

std::string Join(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string Shown(const std::string& text) { return "BT /F1 18 Tf 72 700 Td (" + text + ") Tj ET"; }

// Three pages "Page n as made"; the content of page n is object 9 + 2n.
std::string ClassicPages() { return vqtest::HelveticaPagesPdf(3, [](int n) { return Shown("Page " + std::to_string(n) + " as made"); }); }

// The content stream of page n (from 1) of a file as qpdf numbers it.
int ContentOfPage(const std::string& path, int n)
{
    const std::string pages = CommandOutput("qpdf --show-pages '" + path + "' 2>/dev/null");
    const std::size_t page = pages.find("page " + std::to_string(n) + ":");
    const std::size_t content = page == std::string::npos ? page : pages.find("content:", page);
    return content == std::string::npos ? 0 : std::atoi(pages.c_str() + pages.find_first_not_of(" \n", content + 8));
}

class MixedSectionsTest : public vqtest::PDDocTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = NewPath(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Read(const std::string& path) { return vqtest::ReadBytes(path); }

    // What an outside program makes of a classic file: out of `command`
    // with IN and OUT standing for the two paths. Empty when it fails.
    std::string Made(const std::string& name, const std::string& command)
    {
        const std::string in = Write(name + "-in.pdf", ClassicPages());
        const std::string out = NewPath(name + ".pdf");
        std::string c = command;
        c.replace(c.find("IN"), 2, "'" + in + "'");
        c.replace(c.find("OUT"), 3, "'" + out + "'");
        return CommandSucceeds(c + " >/dev/null 2>&1") ? Read(out) : std::string();
    }

    // A stream update over a file made elsewhere: page n shows text.
    std::string StreamUpdateOver(const std::string& name, const std::string& file, int page, const std::string& text)
    {
        const int content = ContentOfPage(Write(name + "-base.pdf", file), page);
        if (content == 0)
            return {};
        PdfBuilder b = PdfBuilder::Over(file);
        b.Stream(content, "", Shown(text));
        b.StreamSection(9000, RootOf(file));
        return b.Bytes();
    }

    // The Root entry of a file's newest trailer, as "/Root n 0 R".
    static std::string RootOf(const std::string& file)
    {
        const std::size_t at = file.rfind("/Root");
        return file.substr(at, file.find(" R", at) + 2 - at);
    }

    // Every page's words against pdftotext's, and the count against qpdf's.
    void ExpectPagesAsOtherReadersShowThem(const std::string& path)
    {
        PDDoc doc = TryOpen(path, nullptr);
        ASSERT_NE(doc, nullptr);
        const int pages = std::atoi(CommandOutput("qpdf --show-npages '" + path + "' 2>/dev/null").c_str());
        EXPECT_GT(pages, 0);
        EXPECT_EQ(VqPDDocGetNumPages(doc), pages);
        for (int i = 0; i < pages; ++i)
            EXPECT_EQ(Words(Join(vqtest::HostWords(doc, i))),
                      Words(CommandOutput("pdftotext -raw -f " + std::to_string(i + 1) + " -l " +
                                          std::to_string(i + 1) + " '" + path + "' - 2>/dev/null")))
                << "page " << i + 1;
        VqPDDocClose(doc);
        docs_.pop_back();
    }

    // Every object of the file as it reads: its text, and a stream's data.
    std::map<ASUns32, std::string> Objects(PDDoc doc)
    {
        std::map<ASUns32, std::string> out;
        const CosDoc cos = VqPDDocGetCosDoc(doc);
        const ASUns32 count = cos->GetXRef()->GetCount();
        for (ASUns32 n = 1; n < count; ++n) {
            const CosObj obj = VqCosDocGetObjByID(cos, n);
            if (CosObjIsNull(obj))
                continue;
            std::string text = Describe(obj);
            if (VqCosObjGetType(obj) == CosStream)
                text += " data " + vqtest::StreamText(obj);
            out[n] = text;
        }
        return out;
    }
};

TEST_F(MixedSectionsTest, FilesOfMixedSectionsOpenAsOtherReadersShowThem)
{
    if (!CommandSucceeds("qpdf --version >/dev/null 2>&1") || !CommandSucceeds("pdftotext -v >/dev/null 2>&1"))
        GTEST_SKIP() << "qpdf or pdftotext missing";
    struct Row {
        const char* name;
        std::function<std::string()> make;  // empty when the maker is missing
    };
    const Row rows[] = {
        {"classic, one stream update",
         [] {
             PdfBuilder b = PdfBuilder::Over(ClassicPages());
             b.Stream(13, "", Shown("Page 2 saved by a viewer")).Object(20, "(a new field)");
             b.StreamSection(21, "/Root 1 0 R");
             return b.Bytes();
         }},
        {"classic, three stream updates",
         [] {
             PdfBuilder b = PdfBuilder::Over(ClassicPages());
             for (int page = 1; page <= 3; ++page)
                 b.Stream(9 + 2 * page, "", Shown("Page " + std::to_string(page) + " saved " + std::to_string(page)))
                     .StreamSection(20 + page, "/Root 1 0 R");
             return b.Bytes();
         }},
        {"classic, stream update whose filters go by their abbreviations",
         [] {
             const auto hex = [](const std::string& plain) {
                 static const char digits[] = "0123456789ABCDEF";
                 std::string out;
                 for (const unsigned char c : plain)
                     out += std::string{digits[c >> 4], digits[c & 15]};
                 return out + ">";
             };
             PdfBuilder b = PdfBuilder::Over(ClassicPages());
             b.Stream(13, "/Filter /AHx", hex(Shown("Page 2 under AHx")));
             b.StreamSection(21, "/Root 1 0 R", "/Filter /AHx", hex);
             return b.Bytes();
         }},
        {"hybrid, stream update",
         [] {
             PdfBuilder b;
             b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
             b.ObjectStream(5, {{2, "<< /Type /Pages /Kids [10 0 R 12 0 R] /Count 2 >>"},
                                {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                                {10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R "
                                     "/Resources << /Font << /F1 3 0 R >> >> >>"},
                                {12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 13 0 R "
                                     "/Resources << /Font << /F1 3 0 R >> >> >>"}});
             b.Stream(11, "", Shown("Hybrid page one"));
             b.Stream(13, "", Shown("Hybrid page two"));
             b.HybridSection(6, "/Root 1 0 R");
             b.Stream(11, "", Shown("Hybrid page one saved")).StreamSection(14, "/Root 1 0 R");
             return b.Bytes();
         }},
        {"qpdf's linearized file, stream update",
         [this] {
             const std::string made = Made("linearized", "qpdf --linearize IN OUT");
             return made.empty() ? made : StreamUpdateOver("linearized", made, 2, "Linearized page 2 saved");
         }},
        {"qpdf's linearized file with object streams, stream update",
         [this] {
             const std::string made =
                 Made("linearized-objstm", "qpdf --linearize --object-streams=generate IN OUT");
             return made.empty() ? made : StreamUpdateOver("linearized-objstm", made, 1, "Page 1 saved");
         }},
        {"qpdf's object streams, classic update, stream update",
         [this] {
             const std::string made = Made("objstm", "qpdf --object-streams=generate IN OUT");
             if (made.empty())
                 return made;
             const int content = ContentOfPage(Write("objstm-base.pdf", made), 3);
             PdfBuilder b = PdfBuilder::Over(made);
             b.Object(9001, "(classic update)").Section(RootOf(made));
             b.Stream(content, "", Shown("Page 3 saved")).StreamSection(9002, RootOf(made));
             return b.Bytes();
         }},
        {"Ghostscript's file, stream update",
         [this] {
             const std::string made =
                 Made("gs", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=OUT IN");
             return made.empty() ? made : StreamUpdateOver("gs", made, 3, "Ghostscript page saved");
         }},
        {"cairo's file, stream update",
         [this] {
             const std::string made = Made("cairo", "pdftocairo -pdf IN OUT");
             return made.empty() ? made : StreamUpdateOver("cairo", made, 1, "Cairo page saved");
         }},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string bytes = row.make();
        if (bytes.empty()) {
            std::cout << "[ skipped  ] " << row.name << ": its maker is not installed\n";
            continue;
        }
        const std::string path = Write("mixed" + std::to_string(n++) + ".pdf", bytes);
        const vqtest::QpdfVerdict verdict = vqtest::QpdfCheck(path);
        ASSERT_EQ(verdict.status, 0) << "the fixture itself: " << verdict.output;
        ExpectPagesAsOtherReadersShowThem(path);

        // A change saved incrementally: the new section's Prev leads into
        // the mixed chain, and every object reads as before.
        PDDoc doc = TryOpen(path, nullptr);
        ASSERT_NE(doc, nullptr);
        const std::map<ASUns32, std::string> before = Objects(doc);
        SetTitle(doc, "Saved over mixed sections");
        VqPDDocSaveWithFlags(doc, 0, nullptr, nullptr, nullptr, nullptr);
        VqPDDocClose(doc);
        docs_.pop_back();
        EXPECT_EQ(Read(path).compare(0, bytes.size(), bytes), 0) << "an incremental save appends";
        EXPECT_QPDF_CLEAN(path);
        doc = TryOpen(path, nullptr);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(InfoText(doc, "Title"), "Saved over mixed sections");
        const std::map<ASUns32, std::string> after = Objects(doc);
        for (const auto& [number, text] : before) {
            const auto it = after.find(number);
            if (it == after.end()) {
                ADD_FAILURE() << "object " << number << " is lost";
                continue;
            }
            if (it->second.find("Saved over mixed sections") == std::string::npos)
                EXPECT_EQ(it->second, text) << "object " << number;
        }
        VqPDDocClose(doc);
        docs_.pop_back();
        ExpectPagesAsOtherReadersShowThem(path);
    }
}

// A file whose chain breaks before its catalog or its pages is refused for
// what went wrong: the section that could not be read, by its offset, never
// a catalog or page tree the file has.
TEST_F(MixedSectionsTest, AChainThatBreaksBeforeThePagesIsRefusedNamingTheSection)
{
    PdfBuilder b = PdfBuilder::Over(ClassicPages());
    b.Stream(13, "", Shown("Page 2 saved")).StreamSection(20, "/Root 1 0 R");
    std::string file = b.Bytes();
    const std::size_t prev = file.rfind("/Prev ") + 6;
    file.replace(prev, file.find_first_not_of("0123456789", prev) - prev, "77");
    const std::string path = Write("broken.pdf", file);
    PDDoc doc = TryOpen(path, nullptr);
    ASSERT_NE(doc, nullptr) << "the stream section reads";
    const ASErrorCode code = vqtest::RaisedCode([&] { VqPDDocGetNumPages(doc); });
    ASSERT_NE(code, 0);
    const char* text = VqErrorText(code);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text),
              "The file's cross-reference sections could not be read: the one at offset 77 is missing or damaged.");
}

}  // namespace
