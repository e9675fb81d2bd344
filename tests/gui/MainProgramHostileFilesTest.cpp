// Files of hostile shapes (loops, huge numbers, damaged streams; kept in
// tests/fixtures/hostile/) in the program's own windows with the plug-ins
// that walk a document's structure: each is opened, paged through with the
// bookmarks and page panes shown, printed to a file and saved under a new
// name. What the program cannot read it refuses with a message; it never
// ends, hangs or reports a sanitizer's finding.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <wx/choice.h>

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
    for (const fs::path& file : HostileFiles()) {
        SCOPED_TRACE(file.filename().string());
        std::fprintf(stderr, "hostile: %s\n", file.filename().c_str());
        const fs::path copy = dir.path() / "in.pdf";
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        messages.clear();
        CommentSession s(dir.path(), copy);
        if (!s.Ready())
            continue;  // refused, with its message
        s.ShowTab("AVRibbon:Categories:Home");
        s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqBookmarks");
        s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqThumbnails");
        const ASInt32 pages = std::min<ASInt32>(vq::hft::VqPDDocGetNumPages(s.Doc()->GetPDDoc()), 6);
        for (ASInt32 p = 0; p < pages; ++p) {
            s.View().SetPageNum(p);
            s.Repaint();
        }

        s.run.app.SetPrinters(std::make_unique<hosttest::FakePrinters>());
        const fs::path printed = dir.path() / "printed.pdf";
        const fs::path saved = dir.path() / "saved.pdf";
        vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
            paths = {printed.string()};
            return true;
        });
        guitest::Script script(91);
        script.Then([] { return guitest::Shown<CVqPrintDlg>(); },
                    [](wxWindow* w) { guitest::Press(w, vq::ui::kIdOk); });
        s.run.Send(CVqAVAppFrame::kCmdFilePrint);
        for (int i = 0; i < 100 && !script.Done(); ++i)
            guitest::Settle(50);
        vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
            paths = {saved.string()};
            return true;
        });
        s.Doc()->DoSaveAs();
        guitest::Settle(50);
        fs::remove(printed);
        fs::remove(saved);
    }
}

}  // namespace
