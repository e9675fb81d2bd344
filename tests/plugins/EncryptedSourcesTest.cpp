// Pages, content and attachments of encrypted files, carried by every
// command that takes them into another file: sources secured by qpdf with
// RC4 of 40 and 128 bits and AES-128, with an empty and a typed user
// password, one with its metadata in clear. Each output passes qpdf --check
// and poppler reads the source's words in it (with its password when the
// output keeps the source's security); a source whose security forbids
// assembling is refused by the commands that take its pages, naming it and
// saying why, and nothing is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/BPSourceDoc.h"
#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/Shared/AttachmentServices.h"
#include "plugins/V5CreatePDF/CreateDialog.h"
#include "plugins/V5CreatePDF/CreateFlow.h"
#include "plugins/V5CreatePDF/CreateProgress.h"
#include "plugins/V5PDF2Word/DocxWriter.h"
#include "plugins/V5PDF2Word/Pdf2WordConverter.h"
#include "plugins/V5PageEdit/PageRequests.h"
#include "plugins/V5PageEdit/PageTransfer.h"
#include "plugins/V5PageEdit/SplitEngine.h"
#include "plugins/V5Stamper/CStampAnnot.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "plugins/Velto5_Optimizer/OptimizeDriver.h"
#include "plugins/marks/CMarkEngine.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/MarkPreferences.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace encryptedsources {

namespace fs = std::filesystem;
using namespace plugintest;
using namespace vq::hft;

const char kAttached[] = "attached words stay readable\n";

// Three pages of words of their own, XMP metadata and an attached file.
std::string PlainSource()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R /Names << /EmbeddedFiles << /Names [(notes.txt) 6 0 "
                "R] >> >> >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 12 0 R 14 0 R] /Count 3 >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    b.Stream(5, "/Type /Metadata /Subtype /XML",
             "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>"
             "<?xpacket end='w'?>");
    b.Object(6, "<< /Type /Filespec /F (notes.txt) /EF << /F 7 0 R >> >>");
    b.Stream(7, "/Type /EmbeddedFile", kAttached);
    const char* const words[] = {"Walnut orchard one", "Quince harvest two", "Medlar winter three"};
    for (int i = 0; i < 3; ++i) {
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                 std::to_string(11 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        b.Stream(11 + 2 * i, "", std::string("BT /F1 24 Tf 72 650 Td (") + words[i] + ") Tj ET");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Pages showing "Marker 1", "Marker 2", ...
std::string MarkedPdf(int pages, const char* word = "Marker")
{
    vqtest::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pages; ++i) {
        b.Object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                 std::to_string(11 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        b.Stream(11 + 2 * i, "", "BT /F1 24 Tf 72 400 Td (" + std::string(word) + " " + std::to_string(i + 1) + ") Tj ET");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

using Words = std::vector<std::string>;

Words Split(const std::string& text)
{
    std::istringstream in(text);
    Words out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

Words Sorted(Words w)
{
    std::sort(w.begin(), w.end());
    return w;
}

Words Plus(Words a, const Words& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

PDDoc OpenWith(const std::string& path, std::string password)
{
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    const auto typed = [](PDDoc d, void* data) -> ASBool {
        auto* text = static_cast<std::string*>(data);
        return (VqPDDocAuthorize(d, 2, text->data()) & 2) || (VqPDDocAuthorize(d, 1, text->data()) & 1);
    };
    PDDoc doc = nullptr;
    try {
        doc = VqPDDocOpenEx(name, nullptr, typed, &password, 0);
    } catch (const CVqException&) {
    }
    VqASFileSysReleasePath(nullptr, name);
    return doc;
}

void SaveTo(PDDoc doc, const std::string& path)
{
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    VqPDDocSaveWithFlags(doc, kPDSaveFull | kPDSaveCollectGarbage, name, nullptr, nullptr, nullptr);
    VqASFileSysReleasePath(nullptr, name);
}

// An encrypted source as qpdf makes it from the plain one.
struct Source {
    const char* name;
    const char* encrypt;   // qpdf --encrypt's arguments
    const char* password;  // the person's: opens it, and the outputs that keep its security
    bool forbidsAssembling;
};

const Source kSources[] = {
    {"rc4 40, empty user password", "'' owner 40", "", false},
    {"rc4 128, empty user password", "'' owner 128 --use-aes=n", "", false},
    {"rc4 128 through a crypt filter (V 4), empty user password", "'' owner 128 --use-aes=n --force-V4", "", false},
    {"aes 128, empty user password", "'' owner 128 --use-aes=y", "", false},
    {"aes 128, typed user password", "user owner 128 --use-aes=y", "user", false},
    {"rc4 128, typed user password, metadata in clear", "user owner 128 --use-aes=n --cleartext-metadata", "user",
     false},
    {"aes 128, assembling forbidden", "'' owner 128 --use-aes=y --assemble=n", "", true},
};

// What one command made of one source.
struct Outcome {
    std::vector<std::string> pdfs;  // the files it wrote
    bool keepsSecurity = false;     // they are read with the source's password
    Words words;                    // poppler's words of the pdfs in order, or the command's own reading
    bool wordsRead = false;         // words were read by the row itself (not a PDF)
    bool nothingWritten = false;    // no file, and the target document as it was
};

struct Command {
    const char* name;
    // Whether the command takes the source's pages into another document,
    // and so refuses one whose security forbids assembling.
    bool takesPages;
    // What poppler must read in the outputs, from the source's words.
    std::function<Words(const Words& source)> expected;
    std::function<Outcome(const std::string& source, const std::string& password, const fs::path& folder)> run;
};

class EncryptedSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingHost::Get().Reset();
        State().dataDir = (dir.path() / "data").string() + "/";
        fs::create_directories(State().dataDir);
        // The permission word as the core gives it, not the test host's.
        const HFTProc core = RecordingHost::Get().ReplacePD(114, nullptr);
        RecordingHost::Get().ReplacePD(114, core);
        marks::SetMarkPolicy(&watermarks::WatermarkPolicy());
        zurid::BPSetPasswordPrompt([this](const std::string& fileName, bool again, std::string& typed) {
            prompts.push_back(fileName);
            if (again || password.empty())
                return false;
            typed = password;
            return true;
        });
    }
    void TearDown() override
    {
        zurid::BPSetPasswordPrompt(nullptr);
        vq::ui::SetFileDialogHook({});
        marks::SetMarkPolicy(nullptr);
        for (PDDoc d : open)
            VqPDDocClose(d);
        RecordingHost::Get().Release();
    }
    // Create PDF with its dialog answered: the files, their output in folder,
    // nothing opened afterwards.
    static void CreateIntoFolder(bool combine, const std::vector<std::string>& files, const fs::path& folder)
    {
        struct NoProgress : v5createpdf::CreateProgress {
            void SetRange(int, int) override {}
            int SetPos(int) override { return 0; }
            void SetText(const std::string&) override {}
            bool CheckStop() override { return false; }
        };
        v5createpdf::SetProgressMaker([] { return std::make_unique<NoProgress>(); });
        v5createpdf::SetCreateDialogRunner([](v5createpdf::CreateDialogModel& model) {
            model.Init();
            model.SelectPlace(1);
            model.SetOpenAfter(false);
            model.OnBrowse();
            return model.OnCreate();
        });
        vq::ui::SetFolderDialogHook([folder](const std::string&, std::string& chosen) {
            chosen = folder.string();
            return true;
        });
        v5createpdf::CreateOrCombineFiles(combine, files);
        vq::ui::SetFolderDialogHook(nullptr);
        v5createpdf::SetCreateDialogRunner(nullptr);
        v5createpdf::SetProgressMaker(nullptr);
    }
    PDDoc Keep(PDDoc doc)
    {
        if (doc)
            open.push_back(doc);
        return doc;
    }
    PDDoc Plain(const fs::path& folder, const std::string& name, int pages, const char* word = "Marker")
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << MarkedPdf(pages, word);
        return Keep(OpenWith(path, ""));
    }
    static std::vector<std::string> Alerts()
    {
        std::vector<std::string> out;
        for (const std::string& line : State().log)
            if (line.rfind("alert ", 0) == 0)
                out.push_back(line.substr(6));
        return out;
    }

    vqtest::TempDir dir{"vq-encrypted-sources"};
    std::string password;  // what the person types when asked
    std::vector<std::string> prompts;
    std::vector<PDDoc> open;
};

TEST_F(EncryptedSources, EveryCommandCarriesReadableContentOrRefusesBeforeWriting)
{
    const std::string plain = dir.write("plain.pdf", PlainSource()).string();
    const Words sourceWords = Split(vqtest::CommandOutput("pdftotext " + Q(plain) + " - 2>/dev/null"));
    ASSERT_EQ(sourceWords.size(), 9u);
    const Words firstPage(sourceWords.begin(), sourceWords.begin() + 3);
    const auto asIs = [](const Words& w) { return w; };

    const std::vector<Command> commands = {
        {"Combine Files", true, [](const Words& w) { return Plus(w, {"Other", "1", "Third", "1"}); },
         [&](const std::string& source, const std::string&, const fs::path& folder) {
             // Home > Combine Files with the encrypted file first, as a
             // person lists it, written into the folder chosen; the person
             // stops the run at a refusal, and nothing is written.
             State().alertAnswer = 2;
             Outcome o;
             const std::string other = (folder / "other.pdf").string();
             std::ofstream(other, std::ios::binary) << MarkedPdf(1, "Other");
             const std::string third = (folder / "third.pdf").string();
             std::ofstream(third, std::ios::binary) << MarkedPdf(1, "Third");
             const fs::path out = folder / "out";
             fs::create_directories(out);
             CreateIntoFolder(true, {source, other, third}, out);
             State().alertAnswer = 1;
             o.pdfs = {(out / "binder.pdf").string()};
             o.nothingWritten = fs::is_empty(out);
             return o;
         }},
        {"Create PDF of a PDF", false, asIs,
         [&](const std::string& source, const std::string&, const fs::path& folder) {
             // A PDF given to Create PDF is the PDF: it keeps its security.
             Outcome o;
             const fs::path out = folder / "out";
             fs::create_directories(out);
             CreateIntoFolder(false, {source}, out);
             o.pdfs = {(out / fs::path(source).filename()).string()};
             o.keepsSecurity = true;
             o.nothingWritten = fs::is_empty(out);
             return o;
         }},
        {"Insert Pages", true, [](const Words& w) { return Plus({"Marker", "1"}, w); },
         [&](const std::string& source, const std::string&, const fs::path& folder) {
             Outcome o;
             const PDDoc doc = Plain(folder, "target.pdf", 1);
             const ASCab request = VqASCabNew();
             pageedit::PutRequestText(request, pageedit::kPageKeySourceFilePath, source);
             VqASCabPutInt(request, pageedit::kPageKeyDestPage, -2);
             pageedit::InsertPages(doc, request);
             VqASCabDestroy(request);
             o.nothingWritten = VqPDDocGetNumPages(doc) == 1;
             o.pdfs = {(folder / "inserted.pdf").string()};
             SaveTo(doc, o.pdfs[0]);
             return o;
         }},
        {"Replace Pages", true, [](const Words& w) { return Plus(w, {"Marker", "4"}); },
         [&](const std::string& source, const std::string&, const fs::path& folder) {
             Outcome o;
             const PDDoc doc = Plain(folder, "target.pdf", 4);
             const ASCab request = VqASCabNew();
             pageedit::PutRequestText(request, pageedit::kPageKeySourceFilePath, source);
             VqASCabPutInt(request, pageedit::kPageKeyDestPage, 0);
             VqASCabPutInt(request, pageedit::kPageKeyPagesCount, 3);
             pageedit::ReplacePages(doc, request);
             VqASCabDestroy(request);
             o.pdfs = {(folder / "replaced.pdf").string()};
             SaveTo(doc, o.pdfs[0]);
             o.nothingWritten = Split(vqtest::CommandOutput("pdftotext " + Q(o.pdfs[0]) + " - 2>/dev/null")) ==
                                Words{"Marker", "1", "Marker", "2", "Marker", "3", "Marker", "4"};
             return o;
         }},
        {"Extract Pages", true, asIs,
         [&](const std::string& source, const std::string& pw, const fs::path& folder) {
             Outcome o;
             const PDDoc doc = Keep(OpenWith(source, pw));
             State().activePDDoc = doc;
             const std::size_t windowsBefore = State().newWindows.size();
             const ASCab request = VqASCabNew();
             pageedit::PutRequestText(request, pageedit::kPageKeyPageRange, "1-3");
             pageedit::ExtractPages(doc, request);
             VqASCabDestroy(request);
             o.nothingWritten = State().newWindows.size() == windowsBefore;
             if (!o.nothingWritten) {
                 o.pdfs = {(folder / "extracted.pdf").string()};
                 SaveTo(State().newWindows.back(), o.pdfs[0]);
             }
             return o;
         }},
        {"Split", true, asIs,
         [&](const std::string& source, const std::string& pw, const fs::path& folder) {
             Outcome o;
             const PDDoc doc = Keep(OpenWith(source, pw));
             State().activePDDoc = doc;
             const fs::path parts = folder / "parts";
             fs::create_directories(parts);
             const ASCab cab = VqASCabNew();
             VqASCabPutInt(cab, pageedit::kOLMPSMSplitOperation, pageedit::kSplitByPages);
             VqASCabPutInt(cab, pageedit::kOLMPSMPagesPerFile, 2);
             pageedit::PutRequestText(cab, pageedit::kOLMPSMBaseFileName, "Part");
             pageedit::PutRequestText(cab, pageedit::kOLMPSMTargetFolderName, parts.string());
             pageedit::SplitEngineByPages engine;
             if (engine.Init(cab, doc))
                 engine.Run();
             VqASCabDestroy(cab);
             for (const auto& entry : fs::directory_iterator(parts))
                 o.pdfs.push_back(entry.path().string());
             std::sort(o.pdfs.begin(), o.pdfs.end());
             o.nothingWritten = fs::is_empty(parts);
             return o;
         }},
        {"Optimize Document", false, asIs,
         [&](const std::string& source, const std::string& pw, const fs::path& folder) {
             Outcome o;
             const PDDoc doc = Keep(OpenWith(source, pw));
             State().activePDDoc = doc;
             const std::string out = (folder / "optimized.pdf").string();
             vq::ui::SetFileDialogHook([out](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
                 paths = {out};
                 return true;
             });
             const ASCab section = VqASCabNew();
             VqASCabPutBool(section, "kKeyRemoveThumb", 1);
             optimizer::OptimizeDocument(doc, section, false);
             VqASCabDestroy(section);
             // The copy keeps the document's security.
             o.pdfs = {out};
             o.keepsSecurity = true;
             o.nothingWritten = !fs::exists(out);
             return o;
         }},
        {"Watermark from a PDF page", true, [firstPage](const Words&) { return Plus({"Marker", "1"}, firstPage); },
         [&](const std::string& source, const std::string&, const fs::path& folder) {
             Outcome o;
             const PDDoc doc = Plain(folder, "target.pdf", 1);
             const ASCab cab = VqASCabNew();
             VqASCabPutInt(cab, "kStampType", 2);
             marks::CSettingsCab(cab).PutString("kStampNameE", "Page");
             marks::CSettingsCab(cab).PutString("kSelectFileE", source);
             VqASCabPutInt(cab, "kPageNoS", 1);
             VqASCabPutBool(cab, "kOverlay", 1);
             VqASCabPutInt(cab, "kOpacityS", 100);
             std::unique_ptr<marks::CMarkEngine> engine = watermarks::MakeMarkEngine(cab);
             CBPProgress progress;
             const bool marked = engine && engine->ApplyToDocument(doc, false, progress);
             if (!marked)
                 State().log.push_back("alert " + marks::GetLastErrorText());
             engine.reset();
             VqASCabDestroy(cab);
             o.pdfs = {(folder / "marked.pdf").string()};
             SaveTo(doc, o.pdfs[0]);
             o.nothingWritten = !marked && Split(vqtest::CommandOutput("pdftotext " + Q(o.pdfs[0]) +
                                                                       " - 2>/dev/null")) == Words{"Marker", "1"};
             return o;
         }},
        {"Stamp from a PDF page", true, [firstPage](const Words&) { return Plus(firstPage, {"Marker", "1"}); },
         [&](const std::string& source, const std::string&, const fs::path& folder) {
             Outcome o;
             const PDDoc doc = Plain(folder, "target.pdf", 1);
             stamper::StampCreateParams p;
             p.target = doc;
             p.sourcePath = source;
             p.page = 0;
             p.name = "Page";
             stamper::CStampAnnot::Instance().CreateAnnotFromPDF(p);
             o.nothingWritten = VqPDDocGetNumPages(doc) == 1;
             o.pdfs = {(folder / "stamped.pdf").string()};
             SaveTo(doc, o.pdfs[0]);
             return o;
         }},
        {"PDF to Word", false, asIs,
         [&](const std::string& source, const std::string& pw, const fs::path& folder) {
             Outcome o;
             const PDDoc doc = Keep(OpenWith(source, pw));
             const std::string out = (folder / "out.docx").string();
             v5pdf2word::CPdf2WordConverter c(std::make_unique<v5pdf2word::DocxWriter>([](const std::string&) {
                 return true;
             }));
             c.SetPump([] {});
             c.SetOptions(false, true, true, false, false);
             c.Run(doc, -1, out.c_str());
             std::string xml = vqtest::CommandOutput("unzip -p " + Q(out) + " word/document.xml 2>/dev/null");
             // The text runs' words, tags taken out.
             std::string text;
             for (std::size_t at = 0; at < xml.size();) {
                 const std::size_t open = xml.find("<w:t", at);
                 if (open == std::string::npos)
                     break;
                 at = open + 4;
                 if (at >= xml.size() || (xml[at] != '>' && xml[at] != ' '))
                     continue;  // <w:tab/>, <w:tbl>, ...
                 const std::size_t start = xml.find('>', open);
                 const std::size_t end = xml.find("</w:t>", start);
                 if (start == std::string::npos || end == std::string::npos)
                     break;
                 text += xml.substr(start + 1, end - start - 1) + " ";
                 at = end;
             }
             o.words = Split(text);
             o.wordsRead = true;
             return o;
         }},
        {"Save an attachment", false, [](const Words&) { return Split(kAttached); },
         [&](const std::string& source, const std::string& pw, const fs::path& folder) {
             Outcome o;
             const PDDoc doc = Keep(OpenWith(source, pw));
             const CosObj names = VqCosDictGet(VqCosDocGetRoot(VqPDDocGetCosDoc(doc)), VqASAtomFromString("Names"));
             const CosObj files = VqCosDictGet(VqCosDictGet(names, VqASAtomFromString("EmbeddedFiles")),
                                               VqASAtomFromString("Names"));
             CosObj stream{};
             std::string name;
             const std::string out = (folder / "notes.txt").string();
             if (attachsvc::GetEmbeddedFile(VqCosArrayGet(files, 1), &stream, &name))
                 attachsvc::CosStreamSaveToFile(stream, out.c_str());
             o.words = Split(ReadBytes(out));
             o.wordsRead = true;
             return o;
         }},
    };

    int run = 0;
    for (const Source& s : kSources) {
        const std::string source = (dir.path() / ("source" + std::to_string(++run) + ".pdf")).string();
        const std::string made = vqtest::CommandOutput("qpdf --allow-weak-crypto --encrypt " + std::string(s.encrypt) +
                                                       " -- " + Q(plain) + " " + Q(source) + " 2>&1; echo $?");
        ASSERT_EQ(made.substr(made.size() - 2), "0\n") << made;
        const std::string sourceName = fs::path(source).filename().string();
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(c.name) + ", " + s.name);
            const fs::path folder = dir.path() / ("run" + std::to_string(++run));
            fs::create_directories(folder);
            State().log.clear();
            prompts.clear();
            password = s.password;
            const Outcome o = c.run(source, s.password, folder);
            std::string alerts;
            for (const std::string& a : Alerts())
                alerts += a + "\n";
            if (c.takesPages && s.forbidsAssembling) {
                EXPECT_EQ(Alerts().size(), 1u) << alerts;
                EXPECT_NE(alerts.find("\"" + sourceName + "\""), std::string::npos) << alerts;
                EXPECT_NE(alerts.find("does not allow assembling"), std::string::npos) << alerts;
                EXPECT_TRUE(o.nothingWritten);
                continue;
            }
            EXPECT_TRUE(alerts.empty()) << alerts;
            EXPECT_FALSE(o.nothingWritten);
            // Asked for a typed password at most once; never for an empty one.
            EXPECT_LE(prompts.size(), std::string(s.password).empty() ? 0u : 1u);
            Words words = o.words;
            if (!o.wordsRead) {
                ASSERT_FALSE(o.pdfs.empty());
                words.clear();
                const std::string pw = o.keepsSecurity ? s.password : "";
                for (const std::string& pdf : o.pdfs) {
                    const std::string said = vqtest::CommandOutput("qpdf --password=" + Q(pw) + " --check " + Q(pdf) +
                                                                   " 2>&1");
                    EXPECT_NE(said.find("No syntax or stream encoding errors"), std::string::npos) << pdf << "\n"
                                                                                                   << said;
                    EXPECT_EQ(said.find("File is not encrypted") == std::string::npos, o.keepsSecurity) << said;
                    words = Plus(words, Split(vqtest::CommandOutput("pdftotext -upw " + Q(pw) + " " + Q(pdf) +
                                                                    " - 2>/dev/null")));
                }
            }
            EXPECT_EQ(Sorted(words), Sorted(c.expected(sourceWords)));
        }
    }
}

// A typed password that opened a file is used again when a later command
// opens the same file: the person is asked once in the run. The memory is
// of that path and that password: another file is asked for, and so is the
// same path once it holds a file the kept password does not open.
TEST_F(EncryptedSources, ATypedPasswordIsAskedOnceForEveryLaterCommandOnTheSameFile)
{
    const std::string plain = dir.write("plain.pdf", PlainSource()).string();
    const auto encrypt = [&](const std::string& user, const std::string& to) {
        const std::string made = vqtest::CommandOutput("qpdf --encrypt " + Q(user) + " owner 128 --use-aes=y -- " +
                                                       Q(plain) + " " + Q(to) + " 2>&1; echo $?");
        ASSERT_EQ(made.substr(made.size() - 2), "0\n") << made;
    };
    const std::string source = (dir.path() / "secret.pdf").string();
    const std::string other = (dir.path() / "other-secret.pdf").string();
    encrypt("user", source);
    encrypt("user", other);

    // Insert Pages of path at the end of a plain one-page document, as the
    // command does each time it is run; the pages it ends with.
    int run = 0;
    const auto insert = [&](const std::string& path) {
        const fs::path folder = dir.path() / ("run" + std::to_string(++run));
        fs::create_directories(folder);
        const PDDoc doc = Plain(folder, "target.pdf", 1);
        const ASCab request = VqASCabNew();
        pageedit::PutRequestText(request, pageedit::kPageKeySourceFilePath, path);
        VqASCabPutInt(request, pageedit::kPageKeyDestPage, -2);
        pageedit::InsertPages(doc, request);
        VqASCabDestroy(request);
        return VqPDDocGetNumPages(doc);
    };
    struct Step {
        const char* what;
        const std::string& path;
        std::size_t prompts;  // times the person is asked in this step
    };
    const Step steps[] = {
        {"the first command asks", source, 1},
        {"a later command on the same file does not", source, 0},
        {"nor one after it", source, 0},
        {"another file with the same password is asked for", other, 1},
    };
    password = "user";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        prompts.clear();
        EXPECT_EQ(insert(step.path), 4);
        EXPECT_EQ(prompts.size(), step.prompts);
        EXPECT_TRUE(Alerts().empty());
    }
    // The same path now holds a file of another password: the kept one
    // does not open it, so the person is asked, and what they type is kept.
    encrypt("changed", source + ".new");
    fs::rename(source + ".new", source);
    for (std::size_t expected : {1u, 0u}) {
        prompts.clear();
        password = "changed";
        EXPECT_EQ(insert(source), 4);
        EXPECT_EQ(prompts.size(), expected);
    }
}

}  // namespace encryptedsources
