// Files of hostile shapes (loops, huge numbers, damaged streams; kept in
// tests/fixtures/hostile/) in the program's own windows with the plug-ins
// that walk a document's structure: each is opened, paged through with the
// bookmarks and page panes shown, printed to a file and saved under a new
// name. What the program cannot read it refuses with a message; it never
// ends, hangs or reports a sanitizer's finding.

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/choice.h>

#include "core/hft/CVqException.h"
#include "host/dialogs/ui/CPasswordDlg.h"
#include "host/dialogs/ui/CVqPrintDlg.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/host/PrintSupport.h"

namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;

std::vector<fs::path> HostileFiles()
{
    const char* other = std::getenv("VQ_HOSTILE_DIR");
    const fs::path folder = other ? fs::path(other) : fs::path(VQ_TEST_FIXTURES) / "hostile";
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".pdf")
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

using MainProgramHostileFiles = guitest::ProgramFixture;

TEST_F(MainProgramHostileFiles, EachFileOpensPagesPrintsAndSavesOrIsRefused)
{
    guitest::InstallPlugIns(dir.path(), {"V5Bookmarks", "V5PageEdit", "V5Links", "V5Annots"});
    const std::vector<fs::path> files = HostileFiles();
    ASSERT_FALSE(files.empty());
    // Every file of the set must come to the end of its run: one that stops
    // the loop would leave the rest of the set unchecked.
    std::vector<std::string> finished;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::fprintf(stderr, "hostile: %s\n", file.filename().c_str());
        const fs::path copy = dir.path() / "in.pdf";
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        messages.clear();
        // An error a step lets out fails the file by the step's name; the
        // steps after it still run.
        const auto step = [&](const char* name, const std::function<void()>& run) {
            try {
                run();
            } catch (const CVqException& e) {
                ADD_FAILURE() << name << " raised 0x" << std::hex << e.Code();
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << " raised " << e.what();
            } catch (...) {
                ADD_FAILURE() << name << " raised an unknown exception";
            }
        };
        // A file that asks for a password is not known: the prompt is
        // cancelled, as a person without the password does.
        vq::ui::SetTimer(92, 50, [](unsigned) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* prompt = dynamic_cast<CPasswordDlg*>(w); prompt && prompt->IsModal()) {
                    guitest::Press(prompt, vq::ui::kIdCancel);
                    return;
                }
        });
        std::unique_ptr<CommentSession> session;
        step("open", [&] { session = std::make_unique<CommentSession>(dir.path(), copy); });
        vq::ui::KillTimer(92);
        if (!session || !session->Ready()) {
            EXPECT_FALSE(messages.empty()) << "refused without a message";
            finished.push_back(file.filename().string());
            continue;
        }
        CommentSession& s = *session;
        step("panes", [&] {
            s.ShowTab("AVRibbon:Categories:Home");
            s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks");
            s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqThumbnails");
        });
        step("paging", [&] {
            const ASInt32 pages = std::min<ASInt32>(s.View().PageCount(), 6);
            for (ASInt32 p = 0; p < pages; ++p) {
                s.View().SetPageNum(p);
                s.Repaint();
            }
        });

        s.run.app.SetPrinters(std::make_unique<hosttest::FakePrinters>());
        const fs::path printed = dir.path() / "printed.pdf";
        const fs::path saved = dir.path() / "saved.pdf";
        vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
            paths = {printed.string()};
            return true;
        });
        step("print", [&] {
            // The dialog runs inside the command. A job it refuses (a
            // document without pages) keeps it open after its message: the
            // user then cancels.
            guitest::Script script(91);
            std::size_t before = 0;
            script.Then([] { return guitest::Shown<CVqPrintDlg>(); },
                        [&](wxWindow* w) {
                            before = messages.size();
                            guitest::Press(w, vq::ui::kIdOk);
                        });
            script.Then([&]() -> wxWindow* { return messages.size() > before ? guitest::Shown<CVqPrintDlg>() : nullptr; },
                        [](wxWindow* w) { guitest::Press(w, vq::ui::kIdCancel); });
            s.run.Send(CVqAVAppFrame::kCmdFilePrint);
        });
        vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
            paths = {saved.string()};
            return true;
        });
        step("save as", [&] {
            s.Doc()->DoSaveAs();
            guitest::Settle();
        });
        for (const std::string& m : messages)
            std::fprintf(stderr, "  message: %s\n", m.c_str());
        fs::remove(printed);
        fs::remove(saved);
        finished.push_back(file.filename().string());
    }
    for (const fs::path& file : files)
        EXPECT_NE(std::find(finished.begin(), finished.end(), file.filename().string()), finished.end())
            << file.filename().string() << " never ran";
}

}  // namespace
