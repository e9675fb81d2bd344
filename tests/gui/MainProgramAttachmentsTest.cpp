// The attachments pane in the program's own windows: Insert > Attach twice
// through the program's file dialog, the pane shown by its Show/Hide check
// box, Save As, then qpdf and poppler's pdfdetach on the saved file; Open on
// a row through a fake desktop opener; Delete on the annotation's row and
// another save.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/listctrl.h>
#include <wx/toolbar.h>

#include "host/app/CVqAVAppFrame.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ScreenCapture.h"

// Named: the test sources are compiled together.
namespace attachments_program {

namespace fs = std::filesystem;
using guitest::CommentSession;

constexpr const char* kInsert = "AVRibbon:Categories:Insert";
constexpr const char* kFilePanel = "AVRibbon:Insert:File";
constexpr const char* kAttach = "AVRibbon:Insert:File:FileAttach";
constexpr const char* kHome = "AVRibbon:Categories:Home";
constexpr const char* kShowHide = "AVRibbon:Panel:ShowHide";
constexpr int kOpen = 32771;
constexpr int kDelete = 32774;

// Two pages; page 2 carries a FileAttachment annotation whose file is
// "page-note.txt".
std::string TwoPagesWithAttachment()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>");
    b.Object(5, "<< /Type /Annot /Subtype /FileAttachment /Rect [72 700 86 718] /Contents (Notes of the page) "
                "/FS << /Type /Filespec /F (page-note.txt) /EF << /F 6 0 R >> >> >>");
    b.Stream(6, "/Params << /Size 20 >>", "notes about page two");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Detached(const fs::path& pdf)
{
    std::vector<std::string> names;
    std::istringstream lines(vqtest::CommandOutput("pdfdetach -list '" + pdf.string() + "' 2>/dev/null"));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line))
        if (const auto colon = line.find(": "); colon != std::string::npos)
            names.push_back(line.substr(colon + 2));
    return names;
}

// The pane's list: the report list whose fourth column is the location.
wxListCtrl* FindPaneList(wxWindow* under)
{
    if (auto* list = dynamic_cast<wxListCtrl*>(under); list && list->GetColumnCount() == 5) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        if (list->GetColumn(3, column) && column.GetText() == "Location in document")
            return list;
    }
    for (wxWindow* child : under->GetChildren())
        if (wxListCtrl* found = FindPaneList(child))
            return found;
    return nullptr;
}

std::vector<std::string> ColumnOf(wxListCtrl* list, int column)
{
    std::vector<std::string> texts;
    for (long i = 0; i < list->GetItemCount(); ++i)
        texts.push_back(list->GetItemText(i, column).utf8_string());
    return texts;
}

// Selects exactly the row, as a click on it does.
void SelectOnly(wxListCtrl* list, long row)
{
    for (long i = 0; i < list->GetItemCount(); ++i)
        list->SetItemState(i, i == row ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    guitest::Settle(100);
}

// A toolbar button of the pane, as a click on it sends it.
void ClickTool(wxListCtrl* list, int id)
{
    wxCommandEvent click(wxEVT_TOOL, id);
    click.SetEventObject(list->GetParent());
    list->GetParent()->GetEventHandler()->ProcessEvent(click);
    guitest::Settle(200);
}

class MainProgramAttachments : public guitest::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        guitest::InstallPlugIns(dir.path(), {"V5Attachments", "V5Annots"});
        std::ofstream(file, std::ios::binary) << TwoPagesWithAttachment();
        // A desktop whose opener logs what it was asked to open.
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-mime") << "#!/bin/sh\necho fake-viewer.desktop\n";
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (bin / "opened.log").string()
                                        << "'\n";
        fs::permissions(bin / "xdg-mime", fs::perms::owner_all);
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        ProgramFixture::TearDown();
    }
    void SaveAs(CommentSession& s, const fs::path& to)
    {
        vq::ui::SetFileDialogHook([to](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
            EXPECT_TRUE(o.save);
            paths = {to.string()};
            return true;
        });
        s.run.Send(CVqAVAppFrame::kCmdFileSaveAs);
        guitest::Settle(200);
        vq::ui::SetFileDialogHook(nullptr);
    }

    fs::path file = dir.path() / "a.pdf";
    fs::path bin = dir.path() / "bin";
    std::string oldPath;
};

TEST_F(MainProgramAttachments, AttachOpenSaveAndDeleteThroughThePane)
{
    const fs::path report = dir.path() / "report.odt";
    std::ofstream(report, std::ios::binary) << "PK\x03\x04 a small report";
    const fs::path data = dir.path() / "data.bin";
    std::string bytes;
    for (int i = 0; i < 100 * 1024; ++i)
        bytes += static_cast<char>((i * 131 + i / 7) % 256);
    std::ofstream(data, std::ios::binary) << bytes;

    CommentSession s(dir.path(), file);
    ASSERT_TRUE(s.Ready());
    s.ShowTab(kInsert);
    std::vector<std::string> chosen = {report.string(), data.string()};
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
        EXPECT_FALSE(o.save);
        if (chosen.empty())
            return false;
        paths = {chosen.front()};
        chosen.erase(chosen.begin());
        return true;
    });
    ASSERT_TRUE(s.ChooseIn(kInsert, kFilePanel, kAttach));
    ASSERT_TRUE(s.ChooseIn(kInsert, kFilePanel, kAttach));
    EXPECT_TRUE(chosen.empty());
    vq::ui::SetFileDialogHook(nullptr);

    // The Show/Hide check box shows the pane with the document's list.
    s.ShowTab(kHome);
    ASSERT_TRUE(s.ChooseIn(kHome, kShowHide, "VqAttachments"));
    guitest::Settle(300);
    wxListCtrl* list = FindPaneList(s.run.ui.Frame());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->IsShownOnScreen());
    EXPECT_EQ(ColumnOf(list, 0), (std::vector<std::string>{"report.odt", "data.bin", "page-note.txt"}));
    EXPECT_EQ(ColumnOf(list, 3), (std::vector<std::string>{"Attachments pane", "Attachments pane", "Page 2"}));
    EXPECT_EQ(ColumnOf(list, 4), (std::vector<std::string>{"0 KB", "100 KB", "0 KB"}));
    guitest::KeepScreenshot("V5Attachments-pane");

    const fs::path saved = dir.path() / "b.pdf";
    SaveAs(s, saved);
    ASSERT_TRUE(fs::exists(saved));
    const std::string q = "'" + saved.string() + "'";
    EXPECT_NE(vqtest::CommandOutput("qpdf --check " + q + " 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos);
    const std::vector<std::string> names = Detached(saved);
    ASSERT_EQ(names, (std::vector<std::string>{"data.bin", "report.odt", "page-note.txt"}));
    const std::string sources[] = {bytes, ReadAll(report.string()), "notes about page two"};
    for (int n = 1; n <= 3; ++n) {
        const fs::path out = dir.path() / ("detached" + std::to_string(n));
        ASSERT_TRUE(vqtest::CommandSucceeds("pdfdetach -save " + std::to_string(n) + " -o '" + out.string() + "' " + q +
                                            " >/dev/null 2>&1"));
        EXPECT_TRUE(ReadAll(out.string()) == sources[n - 1]) << names[static_cast<std::size_t>(n - 1)];
    }
    const std::string listed = vqtest::CommandOutput("qpdf --list-attachments " + q);
    EXPECT_NE(listed.find("report.odt ->"), std::string::npos) << listed;
    EXPECT_NE(listed.find("data.bin ->"), std::string::npos) << listed;

    // Open on the second row: a private copy handed to the desktop's opener.
    list = FindPaneList(s.run.ui.Frame());
    ASSERT_NE(list, nullptr);
    SelectOnly(list, 1);
    messages.clear();
    ClickTool(list, kOpen);
    const fs::path log = bin / "opened.log";
    guitest::WaitWhile([&] { return ReadAll(log.string()).empty(); });
    std::string opened = ReadAll(log.string());
    ASSERT_FALSE(opened.empty());
    opened.pop_back();
    EXPECT_EQ(fs::path(opened).parent_path().parent_path(), dir.path() / "TMPDIR") << opened;
    EXPECT_EQ(fs::path(opened).filename(), "data.bin");
    EXPECT_TRUE(ReadAll(opened) == bytes);
    struct stat st{};
    ASSERT_EQ(::stat(opened.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Delete on the annotation's row, then a save: two files left.
    SelectOnly(list, 2);
    ClickTool(list, kDelete);
    EXPECT_EQ(ColumnOf(list, 0), (std::vector<std::string>{"report.odt", "data.bin"}));
    const fs::path again = dir.path() / "c.pdf";
    SaveAs(s, again);
    EXPECT_EQ(Detached(again), (std::vector<std::string>{"data.bin", "report.odt"}));
}

}  // namespace attachments_program
