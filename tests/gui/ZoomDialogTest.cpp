// The zoom dialog: it shows the view's zoom with one decimal and no
// trailing zeros, takes any number on OK (the caller checks the range), and
// keeps the dialog open for a text that is no number.

#include <functional>

#include <wx/textctrl.h>

#include "host/viewer/ui/CZoomDlg.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMessageBox.h"
#include "platform/ui/VqUiServices.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

constexpr unsigned kZoomScriptTimer = 79;

class ZoomDialog : public guitest::GuiTest {
protected:
    void TearDown() override
    {
        vq::ui::KillTimer(kZoomScriptTimer);
        vq::ui::SetMessageBoxHook({});
        GuiTest::TearDown();
    }
    // Runs the dialog opened at percent; act is called once while it is up.
    int Run(CZoomDlg& dialog, std::function<void(CZoomDlg&)> act)
    {
        bool acted = false;
        vq::ui::SetTimer(kZoomScriptTimer, 30, [&](unsigned) {
            if (acted || !dialog.IsModal())
                return;
            acted = true;
            vq::ui::KillTimer(kZoomScriptTimer);
            act(dialog);
        });
        const int result = dialog.DoModal();
        EXPECT_TRUE(acted);
        return result;
    }
    static wxTextCtrl* Edit(CZoomDlg& d) { return dynamic_cast<wxTextCtrl*>(d.FindWindow(vq::ui::WxId(CZoomDlg::kZoomEdit))); }
};

TEST_F(ZoomDialog, ShowsTheZoomTrimmedAndHandsBackWhatWasTyped)
{
    struct Case {
        double percent;
        const char* shown;
    };
    for (const Case& c : {Case{100, "100"}, Case{12.5, "12.5"}, Case{33.3, "33.3"}}) {
        SCOPED_TRACE(c.shown);
        CZoomDlg dialog(c.percent, nullptr);
        std::string shown;
        const int result = Run(dialog, [&](CZoomDlg& d) {
            shown = Edit(d)->GetValue().utf8_string();
            Edit(d)->ChangeValue("5");
            guitest::Press(&d, vq::ui::kIdOk);
        });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(result, vq::ui::kIdOk);
        EXPECT_DOUBLE_EQ(dialog.Value(), 5) << "the caller tells the user the range";
    }
}

TEST_F(ZoomDialog, ATextThatIsNoNumberKeepsTheDialogOpen)
{
    int boxes = 0;
    vq::ui::SetMessageBoxHook([&](const std::string&, const std::string&, unsigned) {
        ++boxes;
        return vq::ui::kIdOk;
    });
    CZoomDlg dialog(100, nullptr);
    const int result = Run(dialog, [&](CZoomDlg& d) {
        Edit(d)->ChangeValue("large");
        guitest::Press(&d, vq::ui::kIdOk);
        EXPECT_TRUE(d.IsModal()) << "still open";
        EXPECT_EQ(d.GetTitle(), "Set Zoom Level");
        Edit(d)->ChangeValue("250");
        guitest::Press(&d, vq::ui::kIdOk);
    });
    EXPECT_EQ(result, vq::ui::kIdOk);
    EXPECT_EQ(boxes, 1);
    EXPECT_DOUBLE_EQ(dialog.Value(), 250);
}

}  // namespace
