// The Preferences dialog and the About box as the user opens them, from the
// ribbon's commands of the program running in this process: each kept as a
// picture (build-asan/screenshots/VeltoPDF-preferences.png and
// VeltoPDF-about.png), and a colour scheme chosen in the dialog shown at once
// and found again after a restart.

#include <filesystem>
#include <vector>

#include <wx/choice.h>

#include "host/dialogs/ui/CVqAboutDlg.h"
#include "host/dialogs/ui/CVqPrefApplicationDlg.h"
#include "host/dialogs/ui/CVqPrefDlg.h"
#include "tests/gui/ProgramSupport.h"

namespace {

using guitest::ProgramRun;
using MainProgramPreferences = guitest::ProgramFixture;

TEST_F(MainProgramPreferences, DialogsFromTheRibbonAndASchemeThatSurvivesARestart)
{
    {
        ProgramRun run(dir.path(), {});
        ASSERT_TRUE(run.started);
        guitest::Script script(83);
        script.Then([] { return guitest::Shown<CVqPrefDlg>(); },
                    [](wxWindow* w) {
                        auto* dialog = static_cast<CVqPrefDlg*>(w);
                        EXPECT_EQ(dialog->CurrentPanel(), kPrefPanelGeneral);
                        EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-preferences"));
                        auto* scheme = dynamic_cast<wxChoice*>(dialog->Panel(kPrefPanelGeneral)->FindWindow(
                            vq::ui::WxId(CVqPrefApplicationDlg::kColorScheme)));
                        ASSERT_NE(scheme, nullptr);
                        scheme->SetSelection(2);
                        guitest::Press(dialog, vq::ui::kIdOk);
                    });
        run.Send(CVqAVAppFrame::kCmdPreferences);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(run.ui.Frame()->GetColorScheme(), vq::ui::ColorScheme::Aqua);

        script.Then([] { return guitest::Shown<CVqAboutDlg>(); },
                    [](wxWindow* w) {
                        EXPECT_TRUE(guitest::KeepScreenshotShowing("VeltoPDF-about"));
                        guitest::Press(w, vq::ui::kIdOk);
                    });
        run.Send(CVqAVAppFrame::kCmdHelpAbout);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
    ProgramRun again(dir.path(), {});
    ASSERT_TRUE(again.started);
    EXPECT_EQ(again.ui.Frame()->GetColorScheme(), vq::ui::ColorScheme::Aqua);
}

}  // namespace
