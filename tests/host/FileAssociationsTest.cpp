// The program as the desktop's PDF and FDF handler, in XDG folders of the
// test's own: a system list that names another viewer, a desktop-specific
// user list that prefers it too, and the user's mimeapps.list with lines of
// its own that must survive. Run through xdg-mime and through the program's
// own reading of the lists.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVFileAssociations.h"
#include "platform/sys/VqSysDesktop.h"
#include "tests/host/HostSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

constexpr const char* kUserList = "[Default Applications]\ntext/plain=editor.desktop;\n\n"
                                  "[Added Associations]\napplication/pdf=otherviewer.desktop;\n";

class Associations : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS",
                                 "XDG_CURRENT_DESKTOP"})
            saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
        Prepare("first");
    }
    // A fresh set of folders under dir/name.
    void Prepare(const std::string& name)
    {
        root = dir.path() / name;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root / "share").c_str(), 1);
        setenv("XDG_CURRENT_DESKTOP", "TestDesk", 1);

        // The program: any executable will do, the desktop only looks for it.
        fs::create_directories(root / "bin");
        fs::copy_file("/bin/true", root / "bin/VeltoPDF");
        // Another viewer, installed for the system and chosen there and in
        // the desktop's own list of the user.
        Write(root / "share/applications/otherviewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n"
              "MimeType=application/pdf;application/vnd.fdf;\n");
        Write(root / "etc/mimeapps.list",
              "[Default Applications]\napplication/pdf=otherviewer.desktop\napplication/vnd.fdf=otherviewer.desktop\n");
        Write(root / "config/testdesk-mimeapps.list",
              "[Default Applications]\napplication/pdf=otherviewer.desktop;\ntext/html=browser.desktop;\n");
        Write(root / "config/mimeapps.list", kUserList);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    }

    FileAssociations Make(bool withXdgMime, const std::string& program = "")
    {
        FileAssociations::Settings s;
        s.programPath = program.empty() ? (root / "bin/VeltoPDF").string() : program;
        s.xdgMime = withXdgMime ? vq::sys::FindProgram("xdg-mime") : std::string();
        return FileAssociations(s);
    }

    vqtest::TempDir dir{"vqtest-assoc"};
    fs::path root;
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(Associations, SetThenClearThePdfAssociation)
{
    for (bool withXdgMime : {true, false}) {
        SCOPED_TRACE(withXdgMime ? "through xdg-mime" : "the lists read here");
        if (withXdgMime && vq::sys::FindProgram("xdg-mime").empty())
            continue;
        Prepare(withXdgMime ? "xdg-mime" : "own");
        FileAssociations assoc = Make(withXdgMime);
        EXPECT_EQ(assoc.DefaultHandler(kVqPdfMimeType), "otherviewer.desktop");
        EXPECT_FALSE(assoc.IsDefaultPdfViewer());

        // Clearing while another program is the default changes nothing.
        assoc.SetPdfAssociation(false);
        EXPECT_EQ(Read(root / "config/mimeapps.list"), kUserList);
        EXPECT_FALSE(fs::exists(assoc.DesktopEntryPath()));

        assoc.SetPdfAssociation(true);
        EXPECT_TRUE(assoc.IsDefaultPdfViewer());
        EXPECT_FALSE(assoc.IsDefaultFdfViewer());
        if (withXdgMime) {
            // The desktop's own tool agrees.
            std::string answer;
            EXPECT_EQ(vq::sys::RunProgram(vq::sys::FindProgram("xdg-mime"), {"query", "default", kVqPdfMimeType},
                                          &answer, 5000),
                      0);
            EXPECT_EQ(answer, "veltopdf.desktop\n");
        }
        const std::string entry = Read(assoc.DesktopEntryPath());
        EXPECT_NE(entry.find("Exec=" + (root / "bin/VeltoPDF").string() + " %F\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("MimeType=application/pdf;application/vnd.fdf;\n"), std::string::npos) << entry;
        // The desktop's own choice of the other viewer went; its other lines stayed.
        EXPECT_EQ(Read(root / "config/testdesk-mimeapps.list"),
                  "[Default Applications]\ntext/html=browser.desktop;\n");
        std::string list = Read(root / "config/mimeapps.list");
        EXPECT_NE(list.find("text/plain=editor.desktop;"), std::string::npos) << list;
        EXPECT_NE(list.find("[Added Associations]\napplication/pdf=otherviewer.desktop;"), std::string::npos) << list;

        assoc.SetFdfAssociation(true);
        EXPECT_TRUE(assoc.IsDefaultFdfViewer());

        assoc.SetPdfAssociation(false);
        EXPECT_FALSE(assoc.IsDefaultPdfViewer());
        EXPECT_EQ(assoc.DefaultHandler(kVqPdfMimeType), "otherviewer.desktop");
        EXPECT_TRUE(assoc.IsDefaultFdfViewer());
        list = Read(root / "config/mimeapps.list");
        EXPECT_EQ(list.find("application/pdf=veltopdf.desktop"), std::string::npos) << list;
        EXPECT_NE(list.find("text/plain=editor.desktop;"), std::string::npos) << list;
    }
}

TEST_F(Associations, AListKeptElsewhereStaysLinked)
{
    const fs::path kept = root / "dotfiles/mimeapps.list";
    fs::create_directories(kept.parent_path());
    fs::rename(root / "config/mimeapps.list", kept);
    fs::create_symlink(kept, root / "config/mimeapps.list");
    FileAssociations assoc = Make(false);
    assoc.SetPdfAssociation(true);
    EXPECT_TRUE(fs::is_symlink(root / "config/mimeapps.list"));
    EXPECT_NE(Read(kept).find("application/pdf=veltopdf.desktop;"), std::string::npos) << Read(kept);
    EXPECT_TRUE(assoc.IsDefaultPdfViewer());
}

TEST_F(Associations, AProgramPathThatNeedsQuotingStaysTheDefault)
{
    const fs::path odd = root / "My Apps/Velto%PDF \"5\"";
    fs::create_directories(odd.parent_path());
    fs::copy_file("/bin/true", odd);
    FileAssociations assoc = Make(!vq::sys::FindProgram("xdg-mime").empty(), odd.string());
    EXPECT_NE(assoc.DesktopEntryText().find("Exec=\"" + (root / "My Apps/Velto%%PDF \\\\\"5\\\\\"").string() +
                                            "\" %F\n"),
              std::string::npos)
        << assoc.DesktopEntryText();
    assoc.SetPdfAssociation(true);
    EXPECT_TRUE(assoc.IsDefaultPdfViewer());
}

TEST_F(Associations, StartUpOffersToBecomeTheDefaultUntilTheUserSaysNotTo)
{
    app.Associations() = Make(false);
    app.Preferences().OpenFile((root / "prefs.cnf").string());
    ASCab prefs = app.Preferences().GetSection("kPreferences");
    ASSERT_NE(prefs, nullptr);
    auto always = [&] { return vq::hft::VqASCabGetBool(prefs, kPrefAlwaysShowDefaultPDFViewerDlg, 7); };

    // Not the default: nothing to refresh at start.
    EXPECT_FALSE(app.SetDefaultIcon());
    EXPECT_FALSE(fs::exists(app.Associations().DesktopEntryPath()));

    // "No" with the box left set: asked again next time, nothing changed.
    ui.answerYes = false;
    ui.answerAlways = true;
    app.CheckDefaultViewer();
    EXPECT_EQ(ui.defaultViewerAsked, 1);
    EXPECT_EQ(always(), 1);
    EXPECT_FALSE(app.Associations().IsDefaultPdfViewer());

    // "Yes" with the box cleared: both types are ours, and the question
    // does not come back.
    ui.answerYes = true;
    ui.answerAlways = false;
    app.CheckDefaultViewer();
    EXPECT_EQ(ui.defaultViewerAsked, 2);
    EXPECT_EQ(always(), 0);
    EXPECT_TRUE(app.Associations().IsDefaultPdfViewer());
    EXPECT_TRUE(app.Associations().IsDefaultFdfViewer());
    app.CheckDefaultViewer();
    EXPECT_EQ(ui.defaultViewerAsked, 2);

    // The default at start: the entry follows the program where it now is.
    vq::hft::VqASCabPutBool(prefs, kPrefAlwaysShowDefaultPDFViewerDlg, true);
    fs::copy_file("/bin/true", root / "bin/VeltoPDF-moved");
    app.Associations().Config().programPath = (root / "bin/VeltoPDF-moved").string();
    EXPECT_TRUE(app.SetDefaultIcon());
    EXPECT_NE(Read(app.Associations().DesktopEntryPath()).find("VeltoPDF-moved %F"), std::string::npos);
    app.CheckDefaultViewer();
    EXPECT_EQ(ui.defaultViewerAsked, 2);
}

}  // namespace
