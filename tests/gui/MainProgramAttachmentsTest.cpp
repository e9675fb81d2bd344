// The attachments pane in the program with the attachments and annotations
// plug-ins loaded, driven with the display's own mouse and keys: files
// attached from the Insert tab beside a page's file attachment, the list and
// its texts (kept as build-asan/screenshots/V5Attachments-pane.png), Open
// behind the program's own question box, Edit Description, Delete, and the
// saved files as qpdf and poppler's pdfdetach read them.

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <wx/aui/framemanager.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include "host/app/CVqAVAppFrame.h"
#include "platform/sys/VqSysShell.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "platform/ui/VqUiMessageBox.h"
#include "tests/gui/CommentToolCheck.h"
#include "tests/gui/ProgramSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/PdfBuilder.h"

namespace {

namespace fs = std::filesystem;
using guitest::CommentSession;
using guitest::ProgramFixture;

using MainProgramAttachments = ProgramFixture;

constexpr const char* kInsert = "AVRibbon:Categories:Insert";
constexpr const char* kAnnotFile = "the annotation's own file\n";

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string BinaryBytes(std::size_t n)
{
    std::string data(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>((i * 7919 + i / 253) % 256);
    return data;
}

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

// Two pages; the second carries a file attachment annotation holding
// note.txt.
std::string TwoPagesWithAFileAnnotation()
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>");
    b.Object(5, "<< /Type /Annot /Subtype /FileAttachment /Rect [100 600 120 620] /Name /PushPin "
                "/Contents (a note) /FS 6 0 R >>");
    b.Object(6, "<< /Type /Filespec /F (note.txt) /EF << /F 7 0 R >> >>");
    b.Stream(7, "/Type /EmbeddedFile", kAnnotFile);
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The pane's list: the shown report list whose fourth column is the
// location in the document.
wxListCtrl* FindList(wxWindow* w)
{
    if (auto* list = dynamic_cast<wxListCtrl*>(w); list && list->IsShownOnScreen() && list->GetColumnCount() == 5) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        if (list->GetColumn(3, column) && column.GetText() == "Location in document")
            return list;
    }
    for (wxWindow* child : w->GetChildren())
        if (wxListCtrl* found = FindList(child))
            return found;
    return nullptr;
}
wxListCtrl* AttachmentList()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (wxListCtrl* list = FindList(w))
            return list;
    return nullptr;
}

std::vector<std::string> ListColumn(wxListCtrl* list, int column)
{
    std::vector<std::string> texts;
    for (long i = 0; i < list->GetItemCount(); ++i)
        texts.push_back(list->GetItemText(i, column).utf8_string());
    return texts;
}
long RowNamed(wxListCtrl* list, const std::string& name)
{
    const std::vector<std::string> names = ListColumn(list, 0);
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<long>(at - names.begin());
}

// A point inside a row's name cell, on the screen.
wxPoint RowPoint(wxListCtrl* list, long row)
{
    wxRect rect;
    list->GetItemRect(row, rect);
    return list->ClientToScreen(wxPoint(rect.x + 40, rect.y + rect.height / 2));
}
void ClickAt(const wxPoint& at, int button = wxMOUSE_BTN_LEFT)
{
    wxUIActionSimulator person;
    person.MouseMove(at);
    guitest::Settle();
    person.MouseClick(button);
    guitest::Settle();
}

// The shown modal dialog whose title is given.
wxDialog* ModalTitled(const std::string& title)
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->IsModal() && d->GetTitle() == title)
            return d;
    return nullptr;
}
wxDialog* AnyModal()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->IsModal())
            return d;
    return nullptr;
}

// The desktop: xdg-mime names a program for every type, xdg-open logs its
// arguments.
class FakeDesktop {
public:
    explicit FakeDesktop(const fs::path& bin) : log(bin / "opened.log")
    {
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-mime") << "#!/bin/sh\necho 'viewer.desktop'\n";
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << Q(log) << "\n";
        ::chmod((bin / "xdg-mime").c_str(), 0755);
        ::chmod((bin / "xdg-open").c_str(), 0755);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    }
    ~FakeDesktop() { setenv("PATH", oldPath.c_str(), 1); }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    fs::path log;
    std::string oldPath;
};

// pdfdetach's names, sorted.
std::vector<std::string> Detached(const fs::path& pdf)
{
    std::vector<std::string> names;
    std::istringstream lines(vqtest::CommandOutput("pdfdetach -list " + Q(pdf) + " 2>/dev/null"));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line))
        if (const std::size_t colon = line.find(": "); colon != std::string::npos)
            names.push_back(line.substr(colon + 2));
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes pdfdetach saves of each attachment, by name.
std::map<std::string, std::string> DetachedBytes(const fs::path& pdf, const fs::path& folder)
{
    std::map<std::string, std::string> bytes;
    std::istringstream lines(vqtest::CommandOutput("pdfdetach -list " + Q(pdf) + " 2>/dev/null"));
    std::string line;
    std::getline(lines, line);
    for (int n = 1; std::getline(lines, line); ++n) {
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        const fs::path out = folder / ("detached" + std::to_string(n));
        if (vqtest::CommandSucceeds("pdfdetach -save " + std::to_string(n) + " -o " + Q(out) + " " + Q(pdf) +
                                    " >/dev/null 2>&1"))
            bytes[line.substr(colon + 2)] = Slurp(out);
        fs::remove(out);
    }
    return bytes;
}

bool QpdfClean(const fs::path& pdf)
{
    return vqtest::CommandOutput("qpdf --check " + Q(pdf) + " 2>&1").find("No syntax or stream encoding errors") !=
           std::string::npos;
}

// Home's Attachments and Comments boxes clicked with the mouse: each shows
// its own pane at the first click and hides it at the next, and its tick
// says whether the pane is shown, also after a click on the pane's caption
// where a close button would stand.
TEST_F(MainProgramAttachments, EachShowHideBoxShowsItsPaneAtTheFirstClick)
{
    const fs::path a = dir.path() / "a.pdf";
    std::ofstream(a, std::ios::binary) << TwoPagesWithAFileAnnotation();
    guitest::InstallPlugIns(dir.path(), {"V5Attachments", "V5Annots"});
    CommentSession s(dir.path(), a);
    ASSERT_TRUE(s.Ready());
    s.ShowTab("AVRibbon:Categories:Home");
    vq::ui::MainFrame* frame = s.run.ui.Frame();
    const auto box = [&](const char* name) {
        return dynamic_cast<wxCheckBox*>(
            frame->Ribbon()->WindowOf(s.KitOf("AVRibbon:Panel:ShowHide", name, "AVRibbon:Categories:Home")));
    };
    // A pane is shown when its window is on the screen with room to show
    // its list.
    const auto shown = [&](const wxString& caption) {
        wxAuiPaneInfoArray& panes = frame->Docking().GetAllPanes();
        for (size_t i = 0; i < panes.GetCount(); ++i)
            if (panes.Item(i).caption == caption)
                return panes.Item(i).IsShown() && panes.Item(i).window->IsShownOnScreen() &&
                       panes.Item(i).window->GetSize().y > 40;
        return false;
    };
    wxUIActionSimulator person;
    // The ribbon may make its controls again: each look finds the box anew.
    for (const char* name : {"VqAttachments", "VqComments"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(box(name), nullptr);
        const wxString label = box(name)->GetLabel();
        ASSERT_FALSE(shown(label));
        for (const bool show : {true, false}) {
            wxCheckBox* check = box(name);
            person.MouseMove(check->ClientToScreen(wxPoint(8, check->GetSize().y / 2)));
            guitest::Settle();
            person.MouseClick();
            EXPECT_TRUE(guitest::WaitWhile([&] { return shown(label) != show; })) << "the pane did not follow";
            guitest::Settle();
            frame->Ribbon()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
            guitest::Settle();
            ASSERT_NE(box(name), nullptr);
            EXPECT_EQ(box(name)->GetValue(), show) << "the tick is out of step";
            if (!show)
                continue;
            // A click where the docking kit puts a pane's close button, at
            // the right end of its caption, leaves the pane and its box in
            // step: the box alone shows and hides the pane.
            wxWindow* pane = nullptr;
            wxAuiPaneInfoArray& panes = frame->Docking().GetAllPanes();
            for (size_t i = 0; i < panes.GetCount(); ++i)
                if (panes.Item(i).caption == label)
                    pane = panes.Item(i).window;
            ASSERT_NE(pane, nullptr);
            person.MouseMove(pane->ClientToScreen(wxPoint(pane->GetSize().x - 9, -9)));
            guitest::Settle();
            person.MouseClick();
            guitest::Settle();
            frame->Ribbon()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
            guitest::Settle();
            ASSERT_NE(box(name), nullptr);
            EXPECT_EQ(box(name)->GetValue(), shown(label)) << "the pane went behind its box's back";
            if (!shown(label)) {
                // Put back in step for the next click.
                wxCheckBox* check = box(name);
                person.MouseMove(check->ClientToScreen(wxPoint(8, check->GetSize().y / 2)));
                guitest::Settle();
                person.MouseClick();
                guitest::WaitWhile([&] { return !shown(label); });
            }
        }
    }
}

TEST_F(MainProgramAttachments, AttachOpenDescribeDeleteAndSaveThroughThePane)
{
    if (std::system("qpdf --version >/dev/null 2>&1") != 0 || std::system("command -v pdfdetach >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "qpdf or poppler-utils missing";
    const fs::path a = dir.path() / "a.pdf";
    std::ofstream(a, std::ios::binary) << TwoPagesWithAFileAnnotation();
    const std::string reportBytes = "PK\x03\x04 not really a document " + BinaryBytes(3000);
    const std::string dataBytes = BinaryBytes(100 * 1024);
    const fs::path report = dir.path() / "files" / "report.odt";
    const fs::path data = dir.path() / "files" / "data.bin";
    fs::create_directories(report.parent_path());
    std::ofstream(report, std::ios::binary) << reportBytes;
    std::ofstream(data, std::ios::binary) << dataBytes;
    guitest::InstallPlugIns(dir.path(), {"V5Attachments", "V5Annots"});

    CommentSession s(dir.path(), a);
    ASSERT_TRUE(s.Ready());
    // Only once the program runs: its start-up asks the same xdg-mime
    // whether it is the default viewer.
    FakeDesktop desktop(dir.path() / "bin");
    std::vector<fs::path> answers = {report, data};
    vq::ui::SetFileDialogHook([&](const vq::ui::FileDialogOptions&, std::vector<std::string>& paths) {
        if (answers.empty())
            return false;
        paths = {answers.front().string()};
        answers.erase(answers.begin());
        return true;
    });
    // The pane from Home's Show/Hide check box, then two files from Insert.
    ASSERT_TRUE(s.ChooseIn("AVRibbon:Categories:Home", "AVRibbon:Panel:ShowHide", "VqAttachments"));
    guitest::Settle();
    ASSERT_NE(AttachmentList(), nullptr) << "the pane does not show";
    EXPECT_EQ(ListColumn(AttachmentList(), 0), (std::vector<std::string>{"note.txt"}));
    s.ShowTab(kInsert);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(s.ChooseIn(kInsert, "AVRibbon:Insert:File", "AVRibbon:Insert:File:FileAttach"));
    guitest::Settle();
    EXPECT_TRUE(answers.empty());

    wxListCtrl* list = AttachmentList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ListColumn(list, 0), (std::vector<std::string>{"report.odt", "data.bin", "note.txt"}));
    EXPECT_EQ(ListColumn(list, 3), (std::vector<std::string>{"Attachments pane", "Attachments pane", "Page 2"}));
    // The annotation's file carries no Params: its size is not known.
    EXPECT_EQ(ListColumn(list, 4), (std::vector<std::string>{"3 KB", "100 KB", "-"}));
    guitest::KeepScreenshot("V5Attachments-pane");

    // Save As b.pdf: the three files as outside tools read them.
    const fs::path b = dir.path() / "b.pdf";
    answers = {b};
    s.run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle();
    ASSERT_TRUE(fs::exists(b));
    EXPECT_TRUE(QpdfClean(b));
    EXPECT_EQ(Detached(b), (std::vector<std::string>{"data.bin", "note.txt", "report.odt"}));
    const auto bytes = DetachedBytes(b, dir.path());
    EXPECT_TRUE(bytes.count("report.odt") && bytes.at("report.odt") == reportBytes);
    EXPECT_TRUE(bytes.count("data.bin") && bytes.at("data.bin") == dataBytes);
    EXPECT_TRUE(bytes.count("note.txt") && bytes.at("note.txt") == kAnnotFile);
    const std::string keys = vqtest::CommandOutput("qpdf --list-attachments " + Q(b) + " 2>&1");
    EXPECT_NE(keys.find("report.odt ->"), std::string::npos) << keys;
    EXPECT_NE(keys.find("data.bin ->"), std::string::npos) << keys;

    // From here the program's own question boxes show, answered at the
    // screen; the menu's items are chosen with the keys.
    vq::ui::SetMessageBoxHook({});
    list = AttachmentList();
    ASSERT_NE(list, nullptr);
    const long dataRow = RowNamed(list, "data.bin");
    ASSERT_GE(dataRow, 0);
    ClickAt(RowPoint(list, dataRow));
    const wxPoint dataPoint = RowPoint(list, dataRow);

    // Open from the row's menu: the question, OK pressed with the mouse,
    // then the desktop's program on a private copy.
    bool asked = false;
    guitest::Script script(131);
    const auto openMenuAndChoose = [&script](wxPoint at, std::vector<int> keys) {
        // The menu runs its own loop, and the item chosen may open a modal
        // window: both come from queued calls, never inside a step.
        script.Then([] { return static_cast<wxWindow*>(wxTheApp->GetTopWindow()); },
                    [at](wxWindow* w) {
                        w->CallAfter([at] {
                            wxUIActionSimulator person;
                            person.MouseMove(at);
                            person.MouseClick(wxMOUSE_BTN_RIGHT);
                        });
                    });
        // The keys once the menu shows.
        script.Then([] { return vqtest::PopupMenuShown() ? static_cast<wxWindow*>(wxTheApp->GetTopWindow()) : nullptr; },
                    [keys](wxWindow* w) {
                        w->CallAfter([keys] {
                            wxUIActionSimulator person;
                            for (int key : keys)
                                person.Char(key);
                        });
                    });
    };
    openMenuAndChoose(dataPoint, {WXK_DOWN, WXK_RETURN});
    script.Then([] { return static_cast<wxWindow*>(AnyModal()); },
                [&asked](wxWindow* w) {
                    auto* question = static_cast<wxDialog*>(w);
                    asked = true;
                    guitest::KeepScreenshot("V5Attachments-open-question");
                    wxWindow* ok = question->FindWindow(vq::ui::WxId(1042));
                    if (!ok)
                        return;
                    wxUIActionSimulator person;
                    person.MouseMove(guitest::CentreOnScreen(ok, "the question's OK"));
                    guitest::Settle();
                    person.MouseClick();
                });
    ASSERT_TRUE(guitest::WaitWhile([&] { return !script.Done() || AnyModal(); }));
    EXPECT_TRUE(asked);
    ASSERT_TRUE(guitest::WaitWhile([&] { return !fs::exists(desktop.log) || Slurp(desktop.log).empty(); }));
    std::string opened = Slurp(desktop.log);
    opened.erase(opened.find_last_not_of('\n') + 1);
    const std::string privateFolder = vq::sys::TempDir();
    EXPECT_EQ(opened.rfind(privateFolder, 0), 0u) << opened << " is not in " << privateFolder;
    EXPECT_EQ(fs::path(opened).filename(), "data.bin");
    EXPECT_TRUE(Slurp(opened) == dataBytes);

    // Edit Description, the menu's last item: the dialog writes the file's
    // own description; its key stays.
    openMenuAndChoose(dataPoint, {WXK_END, WXK_RETURN});
    script.Then([] { return static_cast<wxWindow*>(ModalTitled("Edit Attachment Description")); },
                [](wxWindow*) {
                    guitest::KeepScreenshot("V5Attachments-description");
                    wxUIActionSimulator person;
                    person.Char('A', wxMOD_CONTROL);
                    person.Text("figures");
                    person.Char(WXK_RETURN);
                });
    ASSERT_TRUE(guitest::WaitWhile([&] { return !script.Done() || AnyModal(); }));
    list = AttachmentList();
    ASSERT_NE(list, nullptr);
    // Embedded files are listed in the order of their keys; a file without
    // a description shows none.
    EXPECT_EQ(ListColumn(list, 1), (std::vector<std::string>{"figures", "", "a note"}));

    // Delete the annotation's row with the Delete key, then save again:
    // two files are left, under their keys.
    const long noteRow = RowNamed(list, "note.txt");
    ASSERT_GE(noteRow, 0);
    ClickAt(RowPoint(list, noteRow));
    wxUIActionSimulator().Char(WXK_DELETE);
    guitest::Settle();
    list = AttachmentList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ListColumn(list, 0), (std::vector<std::string>{"data.bin", "report.odt"}));
    const fs::path c = dir.path() / "c.pdf";
    answers = {c};
    s.run.Send(CVqAVAppFrame::kCmdFileSaveAs);
    guitest::Settle();
    ASSERT_TRUE(fs::exists(c));
    EXPECT_TRUE(QpdfClean(c));
    EXPECT_EQ(Detached(c), (std::vector<std::string>{"data.bin", "report.odt"}));
    const std::string keysAfter = vqtest::CommandOutput("qpdf --list-attachments --verbose " + Q(c) + " 2>&1");
    EXPECT_NE(keysAfter.find("data.bin ->"), std::string::npos) << keysAfter;
    EXPECT_NE(keysAfter.find("description: figures"), std::string::npos) << keysAfter;
    fs::remove(opened);
}

}  // namespace
