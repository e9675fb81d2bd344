// The Preferences dialog's logic without windows: the panel the dialog opens
// on, the place of the shown panel, OK's walk over the panels, and each
// panel's model against the real core's cabs: the keys and defaults it
// stores, the update schedule it sets, the e-mail check, the HTML texts'
// limit, the General panel's effects (associations, error-log switch, colour
// scheme, tooltips, the bookmarks plug-in) and the viewer table's slot that
// opens the dialog; and the About box's texts.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/hft/VqHFTCall.h"
#include "host/app/VqAVStrings.h"
#include "host/dialogs/CVqAboutModel.h"
#include "host/dialogs/CVqPrefApplicationModel.h"
#include "host/dialogs/CVqPrefModel.h"
#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysSettings.h"
#include "tests/host/HostSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace vq::hft;

class PreferencePanels : public hosttest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        app.Preferences().OpenFile((dir.path() / "prefs.cnf").string());
        section = app.Preferences().GetSection(kPrefSection);
        ASSERT_NE(section, nullptr);
    }
    // A fresh, empty section, as a first run has.
    ASCab FreshSection()
    {
        app.Preferences().OpenFile((dir.path() / ("fresh" + std::to_string(++fresh) + ".cnf")).string());
        return section = app.Preferences().GetSection(kPrefSection);
    }
    bool Known(const char* key) { return VqASCabKnown(section, key) != 0; }
    // A stored value as its reader reads it: booleans as booleans and
    // numbers as numbers (a value of the other type reads as absent).
    ASInt32 Stored(const char* key)
    {
        if (!Known(key))
            return -7;
        const ASCabValueType type = VqASCabGetType(section, key);
        if (type == kASCabTypeBool)
            return VqASCabGetBool(section, key, 0);
        if (type == kASCabTypeInt)
            return VqASCabGetInt(section, key, 0);
        return -8;
    }
    std::string String(const char* key)
    {
        const char* text = VqASCabGetString(section, key);
        return text ? text : "";
    }

    vqtest::TempDir dir{"vqtest-prefs"};
    ASCab section = nullptr;
    int fresh = 0;
};

TEST(PreferenceDialog, StartPanelIsKeptOnlyForTheFiveTopLevelPanels)
{
    struct Case {
        const char* name;
        ASInt32 current;
        ASInt32 requested;
        ASInt32 opens;
    } cases[] = {
        {"Create PDF from", 0, 4, kPrefPanelCreatePdf},
        {"Identity, as the annotations plug-in asks", 0, 3, kPrefPanelIdentity},
        {"one past the last", 0, 5, kPrefPanelGeneral},
        {"negative", 0, -1, kPrefPanelGeneral},
        {"a sub-panel's index", 0, 40, kPrefPanelGeneral},
        {"ignored, not reset", 2, 40, kPrefPanelUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrefStartPanel(c.current, c.requested), c.opens);
    }
    // The tree's texts lead to their panels; sub-items leave the header.
    ASSERT_NE(FindPrefTreeItem("Microsoft Word"), nullptr);
    EXPECT_EQ(FindPrefTreeItem("Microsoft Word")->panel, kPrefPanelWord);
    EXPECT_FALSE(FindPrefTreeItem("Microsoft Word")->topLevel);
    EXPECT_EQ(FindPrefTreeItem("Microsoft Word")->titleId, 0u);
    EXPECT_EQ(FindPrefTreeItem("Create PDF from")->imageIndex, 6);
    EXPECT_EQ(FindPrefTreeItem("General")->imageIndex, 3);
    EXPECT_EQ(FindPrefTreeItem("general"), nullptr);
    EXPECT_EQ(std::string(AVLoadString(FindPrefTreeItem(kPrefPanelPdf2Word)->titleId)),
              "Changing your preferences in Velto PDF");
}

TEST(PreferenceDialog, PanelLiesBesideTheTreeAndBelowTheHeader)
{
    // At the Windows font's base units the figures are the panel's own.
    const vq::ui::DialogBaseUnits windows{6, 13};
    EXPECT_EQ(PrefPanelRect(564, 358, windows, false, 80), (vq::ui::Rect{184, 13, 380, 295}));
    EXPECT_EQ(PrefPanelRect(564, 438, windows, true, 80), (vq::ui::Rect{184, 93, 380, 295}));
    // A larger desktop font moves the panel with the tree.
    const vq::ui::DialogBaseUnits large{9, 20};
    EXPECT_EQ(PrefPanelRect(846, 550, large, false, 80), (vq::ui::Rect{276, 20, 570, 453}));
    // A client area too small for the margins gives an empty panel, not a
    // negative one.
    EXPECT_EQ(PrefPanelRect(100, 40, windows, false, 0), (vq::ui::Rect{184, 13, 0, 0}));
}

TEST(PreferenceDialog, OkStopsAtTheFirstRefusingPanel)
{
    std::vector<ASInt32> asked;
    const PrefValidation* refused = ValidatePrefPanels([&](ASInt32 panel) {
        asked.push_back(panel);
        return panel != kPrefPanelIdentity;
    });
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(std::string(refused->failureMessage), "Error during validation Identity panel");
    EXPECT_EQ(asked, (std::vector<ASInt32>{kPrefPanelGeneral, kPrefPanelPdf2Word, kPrefPanelUpdate,
                                           kPrefPanelIdentity}));
    asked.clear();
    EXPECT_EQ(ValidatePrefPanels([&](ASInt32 panel) {
                  asked.push_back(panel);
                  return true;
              }),
              nullptr);
    EXPECT_EQ(asked.size(), kPrefPanelCount);
    EXPECT_EQ(asked.back(), kPrefPanelHtml);
}

TEST_F(PreferencePanels, OkWithNothingChangedStoresThePanelDefaultsTheReadersAssumeToo)
{
    // What each key holds once the user pressed OK without changing
    // anything: the panel's default, which for the conversion to Word is
    // what the conversion itself assumes while the key is absent (text boxes
    // on, Unicode on), so that first OK changes nothing it does.
    struct Row {
        const char* key;
        ASInt32 stored;
    } rows[] = {
        {"kPrefPdf2WordOpenInWord", 1},
        {"kPrefPdf2WordRetainSizeAndMargins", 1},
        {"kPrefPdf2WordIncludeImages", 1},
        {"kPrefPdf2WordUseWordTextBox", 1},
        {"kPrefPdf2WordSupportUnicode", 1},
        {"kPrefCreatePDFAttachSourceFile", 0},
        {"kPrefCreatePDFWordConvertHyperlinks", 1},
        {"kPrefCreatePDFWordIncludeDocumentRevisions", 0},
        {"kPrefCreatePDFExcelIncludeAllSheets", 0},
        {"kPrefCreatePDFPowerPointFitSlideToPage", 1},
        {"kPrefCreatePDFPowerPointApplyFrameToSlides", 0},
        {"kPrefCreatePDFPowerPointSlideLayout", 0},
    };
    for (const PrefKeyPanel* panel : {&kPrefPdf2WordPanel, &kPrefCreatePdfPanel, &kPrefCreatePdfWordPanel,
                                      &kPrefCreatePdfExcelPanel, &kPrefCreatePdfPowerPointPanel}) {
        CVqPrefKeyModel model(*panel, section);
        std::vector<ASInt32> values;
        ASSERT_TRUE(model.Read(values)) << panel->className;
        ASSERT_TRUE(model.Validate(values)) << panel->className;
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(Stored(r.key), r.stored);
    }

    // Stored values come back into the panel; the list keeps its position.
    CVqPrefKeyModel powerPoint(kPrefCreatePdfPowerPointPanel, section);
    ASSERT_TRUE(powerPoint.Validate({0, 1, 3}));
    std::vector<ASInt32> back;
    ASSERT_TRUE(powerPoint.Read(back));
    EXPECT_EQ(back, (std::vector<ASInt32>{0, 1, 3}));
}

TEST_F(PreferencePanels, APanelWithoutItsSectionReportsAndKeepsItsDefaults)
{
    CVqPrefKeyModel model(kPrefPdf2WordPanel, nullptr);
    std::vector<ASInt32> values;
    EXPECT_FALSE(model.Read(values));
    EXPECT_EQ(values, (std::vector<ASInt32>{1, 1, 1, 1, 1}));
    EXPECT_FALSE(model.Validate(values));
    EXPECT_EQ(VqASGetLastErrorCode(), kVqErrBadParameter);

    CVqPrefUpdateModel update(nullptr, [] { return std::int64_t{1000}; });
    ASInt32 interval = -1;
    EXPECT_FALSE(update.Read(interval));
    EXPECT_EQ(interval, kUpdateWeekly) << "the panel's default after a failed read";
    EXPECT_FALSE(CVqPrefHtmlModel(nullptr).Validate(PrefHtml{}));
}

TEST_F(PreferencePanels, UpdateRadioSetsTheIntervalAndTheNextCheckFromNow)
{
    constexpr std::int64_t kNow = 1700000000;
    CVqPrefUpdateModel model(section, [] { return kNow; });
    struct Case {
        const char* name;
        ASInt32 radio;
        ASInt32 interval;
        std::int64_t next;
    } cases[] = {
        {"every day", 0, kUpdateDaily, kNow + 86400},
        {"every week", 1, kUpdateWeekly, kNow + 604800},
        {"every month is 30 days", 2, kUpdateMonthly, kNow + 2592000},
        {"never stores now", 3, kUpdateNever, kNow},
        {"no button set counts as daily", -1, kUpdateDaily, kNow + 86400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(model.Validate(c.radio));
        EXPECT_EQ(VqASCabGetInt(section, kPrefUpdateCheckingInterval, -1), c.interval);
        EXPECT_EQ(VqASCabGetInt(section, kPrefUpdateNextCheckControl, -1), c.next);
    }
    // A time past the 32-bit range is held to it.
    CVqPrefUpdateModel late(section, [] { return std::int64_t{0x7FFFFFF0}; });
    ASSERT_TRUE(late.Validate(kUpdateMonthly));
    EXPECT_EQ(VqASCabGetInt(section, kPrefUpdateNextCheckControl, -1), 0x7FFFFFFF);

    // What the panel shows: weekly while the scheduler treats the absent
    // value as never; a value that is no interval shows daily.
    ASInt32 shown = -1;
    ASSERT_TRUE(CVqPrefUpdateModel(FreshSection(), {}).Read(shown));
    EXPECT_EQ(shown, kUpdateWeekly);
    EXPECT_FALSE(TakeScheduledUpdateCheck(section, kNow)) << "the scheduler's default is never";
    for (const auto& [stored, radio] : std::map<ASInt32, ASInt32>{{3, 3}, {2, 2}, {7, 0}, {-2, 0}}) {
        VqASCabPutInt(section, kPrefUpdateCheckingInterval, stored);
        ASSERT_TRUE(CVqPrefUpdateModel(section, {}).Read(shown));
        EXPECT_EQ(shown, radio) << stored;
    }
}

TEST(PreferenceEmail, AddressesTheIdentityPanelAcceptsAndRefuses)
{
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"", true},
        {"anna@example.com", true},
        {"anna@example.de", true},
        {"anna@example.info", true},     // a final label of four letters
        {"curator@art.museum", true},    // and of six
        {"a@b", true},                   // no period: three characters
        {"anna@example", false},         // no period and longer
        {"first.last@mail.example.org", true},
        {"anna@example.c", false},       // one letter after the period
        {"anna@example.", false},
        {"anna.example.com", false},     // no "@"
        {"anna@ex@ample.com", false},    // a second "@"
        {"anna maria@example.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidEmailAddress(c.text), c.accepted) << c.text;
    for (char refused : std::string("~`!|#$%^,;: ()[]{}<>\"/\\")) {
        std::string text = "an";
        text += refused;
        text += "na@example.com";
        EXPECT_FALSE(IsValidEmailAddress(text)) << text;
    }
}

TEST_F(PreferencePanels, IdentityStoresItsTextsAndNeverARefusedAddress)
{
    CVqPrefIdentityModel model(section);
    PrefIdentity shown;
    ASSERT_TRUE(model.Read(shown));
    EXPECT_EQ(shown.loginName, vq::sys::LoginName());
    EXPECT_TRUE(shown.name.empty());

    PrefIdentity typed{"someone", "Zoë Brontë", "Editor", "Példa Kft.", "Lektorat", "zoe@example.info"};
    ASSERT_TRUE(model.Validate(typed));
    EXPECT_EQ(String(kPrefIdentityName), "Zoë Brontë");
    EXPECT_EQ(String(kPrefIdentityTitle), "Editor");
    EXPECT_EQ(String(kPrefIdentityOrgName), "Példa Kft.");
    EXPECT_EQ(String(kPrefIdentityOrgUnit), "Lektorat");
    EXPECT_EQ(String(kPrefIdentityEmail), "zoe@example.info");
    EXPECT_FALSE(Known("kPrefIdentityLoginName"));

    PrefIdentity back;
    ASSERT_TRUE(model.Read(back));
    EXPECT_EQ(back.name, typed.name);
    EXPECT_EQ(back.email, typed.email);

    // Enter can press OK before the address was checked: nothing is stored.
    PrefIdentity bad = typed;
    bad.name = "Other";
    bad.email = "zoe at example.info";
    EXPECT_FALSE(model.Validate(bad));
    EXPECT_EQ(String(kPrefIdentityName), "Zoë Brontë");
    EXPECT_EQ(String(kPrefIdentityEmail), "zoe@example.info");
}

TEST_F(PreferencePanels, HtmlTextsAreCutTo254CharactersAndTheBoxStoresAtOnce)
{
    CVqPrefHtmlModel model(section);
    PrefHtml html;
    ASSERT_TRUE(model.Read(html));
    EXPECT_EQ(html.includeBackground, 1);
    EXPECT_EQ(html.displayHeaderAndFooter, 0);

    // "Display header and footer" is stored when clicked, before any OK.
    ASSERT_TRUE(model.StoreDisplayHeaderAndFooter(true));
    EXPECT_EQ(VqASCabGetBool(section, kPrefCreatePDFHTMLDisplayHeaderAndFooter, 0), 1);
    EXPECT_FALSE(Known(kPrefCreatePDFHTMLHeader));

    std::string accents;
    for (int i = 0; i < 300; ++i)
        accents += "é";
    html.header = std::string(300, 'h');
    html.footer = accents;
    html.displayHeaderAndFooter = 1;
    ASSERT_TRUE(model.Validate(html));
    EXPECT_EQ(String(kPrefCreatePDFHTMLHeader), std::string(254, 'h'));
    EXPECT_EQ(String(kPrefCreatePDFHTMLFooter), accents.substr(0, 254 * 2)) << "characters, not bytes";

    EXPECT_EQ(FirstCharacters("short", 254), "short");
    EXPECT_EQ(FirstCharacters("aé€𝄞b", 4), "aé€𝄞");
    EXPECT_EQ(FirstCharacters("abc", 0), "");
}

class GeneralPanel : public PreferencePanels {
protected:
    void SetUp() override
    {
        PreferencePanels::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
            saved.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
        setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (dir.path() / "etc").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir.path() / "share").c_str(), 1);
        fs::create_directories(dir.path() / "bin");
        fs::copy_file("/bin/true", dir.path() / "bin/VeltoPDF");
        app.Associations().Config().programPath = (dir.path() / "bin/VeltoPDF").string();
        app.Associations().Config().xdgMime.clear();
        ClearSettings();
    }
    void TearDown() override
    {
        ClearSettings();
        for (const auto& [name, value] : saved)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    }
    static void ClearSettings()
    {
        vq::sys::DeleteKey(vq::sys::Hive::CurrentUser, kVqLogKey);
        vq::sys::DeleteKey(vq::sys::Hive::CurrentUser, CVqAVAppFrame::kWorkspaceKey);
    }
    static void SetValue(const char* name, const std::string& text)
    {
        vq::sys::Value v;
        v.text = text;
        ASSERT_TRUE(vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kVqLogKey, name, v));
    }
    static bool HasValue(const char* name)
    {
        std::string text;
        return vq::sys::ReadString(vq::sys::Hive::CurrentUser, kVqLogKey, name, text);
    }

    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(GeneralPanel, OkWithNothingChangedStoresTheDefaults)
{
    CVqPrefApplicationModel model(app);
    PrefApplication values;
    ASSERT_TRUE(model.Read(values));
    EXPECT_EQ(values.defaultViewer, 0);
    EXPECT_EQ(values.logErrors, 0);
    EXPECT_EQ(values.colorScheme, 0);
    ASSERT_TRUE(model.Validate(values));
    const std::map<std::string, ASInt32> stored = {
        {kPrefAlwaysShowDefaultPDFViewerDlg, 1}, {kPrefAppExtendedTooltips, 1}, {kPrefAppShowDlgHeaders, 1},
        {kPrefAppIgnorePageRotations, 0},        {kPrefAppDefaultPageLayout, 0}, {kPrefAppBookmarkTextSize, 1},
        {kPrefAppDefaultUnits, 0},
    };
    for (const auto& [key, value] : stored)
        EXPECT_EQ(Stored(key.c_str()), value) << key;
    EXPECT_FALSE(app.Associations().IsDefaultPdfViewer());
    EXPECT_FALSE(HasValue(kVqLogValue));

    // Stored list positions outside their lists show the panel's defaults.
    VqASCabPutInt(section, kPrefAppDefaultPageLayout, 9);
    VqASCabPutInt(section, kPrefAppBookmarkTextSize, -1);
    VqASCabPutInt(section, kPrefAppDefaultUnits, 3);
    ASSERT_TRUE(model.Read(values));
    EXPECT_EQ(values.pageLayout, 0);
    EXPECT_EQ(values.bookmarkTextSize, 1);
    EXPECT_EQ(values.units, 3);
}

TEST_F(GeneralPanel, LogSwitchNeedsBothValuesAndTheCoreLogsWhereItPoints)
{
    // Only "VeltoLog": the box shows off, and OK with it off deletes it.
    SetValue(kVqLogValue, "elsewhere.txt");
    CVqPrefApplicationModel model(app);
    PrefApplication values;
    ASSERT_TRUE(model.Read(values));
    EXPECT_EQ(values.logErrors, 0);
    ASSERT_TRUE(model.Validate(values));
    EXPECT_FALSE(HasValue(kVqLogValue));

    // On, with no key yet: both values are written and name one file in the
    // user's folder, which the core's log then fills.
    vq::sys::DeleteKey(vq::sys::Hive::CurrentUser, kVqLogKey);
    values.logErrors = 1;
    ASSERT_TRUE(model.Validate(values));
    std::string velto, plugin;
    ASSERT_TRUE(vq::sys::ReadString(vq::sys::Hive::CurrentUser, kVqLogKey, kVqLogValue, velto));
    ASSERT_TRUE(vq::sys::ReadString(vq::sys::Hive::CurrentUser, kVqLogKey, kVqPlugInLogValue, plugin));
    EXPECT_EQ(velto, CVqPrefApplicationModel::LogFilePath());
    EXPECT_EQ(plugin, velto);
    EXPECT_EQ(fs::path(velto).filename(), "logfile.txt");
    EXPECT_TRUE(fs::path(velto).is_absolute());
    ASSERT_TRUE(model.Read(values));
    EXPECT_EQ(values.logErrors, 1);

    VqASReportError("The stamp could not be placed.", 0x40000002, 0, "Stamps.cpp", 42);
    std::ifstream log(velto);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("The stamp could not be placed."), std::string::npos) << text.str();

    values.logErrors = 0;
    ASSERT_TRUE(model.Validate(values));
    EXPECT_FALSE(HasValue(kVqLogValue));
    EXPECT_FALSE(HasValue(kVqPlugInLogValue));
    EXPECT_FALSE(CVqPrefApplicationModel::LogSwitchOn());
}

ASInt32 gBookmarkHeight = 0;
void SetBookmarkTextSize(ASInt32 height) { gBookmarkHeight = height; }

TEST_F(GeneralPanel, OkAppliesTheSchemeTooltipsAssociationsAndBookmarkSize)
{
    CVqPrefApplicationModel model(app);
    PrefApplication values;
    ASSERT_TRUE(model.Read(values));
    values.colorScheme = 1;
    values.extendedTooltips = 0;
    values.defaultViewer = 1;
    values.bookmarkTextSize = 2;

    // Without the bookmarks plug-in the size is stored and nothing is called.
    gBookmarkHeight = 0;
    ASSERT_TRUE(model.Validate(values));
    EXPECT_EQ(gBookmarkHeight, 0);
    EXPECT_EQ(VqASCabGetInt(section, kPrefAppBookmarkTextSize, -1), 2);
    EXPECT_EQ(ui.colorStyle, 1);
    EXPECT_EQ(app.AppFrame().ApplicationLook(), CVqAVAppFrame::kCmdLookBlack);
    ASUns32 look = 0;
    ASSERT_TRUE(vq::sys::ReadDword(vq::sys::Hive::CurrentUser, CVqAVAppFrame::kWorkspaceKey, "ApplicationLook", look));
    EXPECT_EQ(look, 32877u);
    EXPECT_EQ(ui.tooltipStyles, std::vector<bool>{false});
    EXPECT_EQ(VqASCabGetBool(section, kPrefAppExtendedTooltips, 1), 0);
    EXPECT_TRUE(app.Associations().IsDefaultPdfViewer());
    EXPECT_TRUE(app.Associations().IsDefaultFdfViewer());

    ASSERT_TRUE(model.Read(values));
    EXPECT_EQ(values.colorScheme, 1);
    EXPECT_EQ(values.defaultViewer, 1);

    // With it, each size reaches the open panes as its text height.
    HFTProc bookmarkTable[4] = {nullptr, nullptr, nullptr, reinterpret_cast<HFTProc>(&SetBookmarkTextSize)};
    CVqAVCoreBinding& binding = hosttest::BoundCore::Get().binding;
    HFT* base = binding.BaseTable();
    const HFT savedEntry = base[12];
    base[12] = bookmarkTable;
    binding.CopyPlugInEntries();
    for (const auto& [position, height] : std::map<ASInt32, ASInt32>{{0, 11}, {1, 13}, {2, 15}}) {
        values.bookmarkTextSize = position;
        ASSERT_TRUE(model.Validate(values));
        EXPECT_EQ(gBookmarkHeight, height) << position;
    }
    base[12] = savedEntry;
    binding.CopyPlugInEntries();

    // Clearing the box gives PDF files back to the desktop's other choice.
    values.defaultViewer = 0;
    ASSERT_TRUE(model.Validate(values));
    EXPECT_FALSE(app.Associations().IsDefaultPdfViewer());
}

TEST_F(PreferencePanels, TooltipStyleAtStartFollowsThePreference)
{
    app.ApplyTooltipPreference();
    VqASCabPutBool(section, kPrefAppExtendedTooltips, false);
    app.ApplyTooltipPreference();
    EXPECT_EQ(ui.tooltipStyles, (std::vector<bool>{true, false}));
}

TEST_F(PreferencePanels, ViewerTableAndFrameCommandsOpenTheDialogs)
{
    using Show = void (*)(ASInt32);
    auto show = reinterpret_cast<Show>(Slot(kAVHFT, 659));
    ASSERT_NE(show, nullptr);
    show(3);
    show(40);
    CVqAVCommandTable& commands = app.AppFrame().Commands();
    EXPECT_TRUE(commands.Execute(CVqAVAppFrame::kCmdPreferences));
    EXPECT_EQ(ui.preferencesShown, (std::vector<ASInt32>{3, 40, -1}));
    // The help button shows the help menu, whose last entry is the About box.
    EXPECT_TRUE(commands.Execute(CVqAVAppFrame::kCmdAppAbout));
    ASSERT_EQ(ui.popUps.size(), 1u);
    EXPECT_EQ(ui.aboutShown, 0);
    EXPECT_TRUE(commands.Execute(CVqAVAppFrame::kCmdHelpAbout));
    EXPECT_EQ(ui.aboutShown, 1);
}

TEST(AboutBox, VersionLabelTabsAndTexts)
{
    EXPECT_EQ(AboutVersionLabel("Velto PDF® Professional ", ProgramVersion{5, 2, 0, 5}),
              "Velto PDF® Professional 5.2.0.5");
    EXPECT_EQ(AboutNextTab(0, 1), 0) << "one tab: Ctrl+T stays";
    EXPECT_EQ(AboutNextTab(1, 3), 2);
    EXPECT_EQ(AboutNextTab(2, 3), 0);
    EXPECT_EQ(AboutNextTab(0, 0), 0);

    ASSERT_NE(AboutText(kAboutLicenseText), nullptr);
    EXPECT_NE(std::string(AboutText(kAboutLicenseText)).find("END-USER LICENSE AGREEMENT"), std::string::npos);
    EXPECT_EQ(AboutText(1), nullptr);
    // Every library the program, the core and the renderer link, and the
    // data the core is built from, has its notice.
    const std::string notices = AboutText(kAboutLegalNoticesText);
    for (const char* name : {"wxWidgets", "GTK", "cairo", "FreeType", "zlib", "libjpeg-turbo", "LibTIFF",
                             "Little CMS", "OpenJPEG", "jbig2dec", "libcurl", "libxml2", "OpenSSL", "Fontconfig",
                             "Adobe Glyph List", "Adobe Font Metrics"})
        EXPECT_NE(notices.find(name), std::string::npos) << name;
}

}  // namespace
