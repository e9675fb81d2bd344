// The id map between the program's ids and the toolkit's: ids the toolkit
// refuses or reserves still name controls, template items and commands, and
// handlers see the program's id again.

#include "platform/ui/VqUiIds.h"

#include <set>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "platform/ui/VqUiDialog.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using namespace vq::ui;

bool UsableByToolkit(int id) { return (id >= 0 && id < 32767) || (id >= wxID_AUTO_LOWEST && id <= wxID_AUTO_HIGHEST); }

using WindowIdTest = guitest::GuiTest;

TEST_F(WindowIdTest, EveryProgramIdNamesOneControlAndComesBack)
{
    struct Case {
        const char* name;
        int id;
        bool keptAsItIs;
    };
    const Case cases[] = {
        {"ordinary control", 1042, true},
        {"ribbon element", 21000, true},
        {"largest id the toolkit takes", 32766, true},
        {"first id the toolkit refuses", 32767, false},
        {"zoom slider", 32868, false},
        {"file open command", 57601, false},
        {"status bar", 59393, false},
        {"largest 16-bit id", 65535, false},
        {"toolkit's OK", wxID_OK, false},
        {"toolkit's Apply", wxID_APPLY, false},
        {"first of the toolkit's stock range", wxID_LOWEST, false},
        {"just below the stock range", wxID_LOWEST - 1, true},
    };
    auto* frame = new wxFrame(nullptr, wxID_ANY, "ids");
    std::vector<int> clicked;
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicked.push_back(ProgramId(e.GetId())); });
    std::set<int> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int wx = WxId(c.id);
        EXPECT_TRUE(UsableByToolkit(wx)) << wx;
        EXPECT_EQ(wx == c.id, c.keptAsItIs);
        EXPECT_EQ(WxId(c.id), wx) << "the same id every time";
        EXPECT_EQ(ProgramId(wx), c.id);
        EXPECT_TRUE(seen.insert(wx).second) << "two program ids share toolkit id " << wx;
        // The toolkit asserts on ids it refuses; the test's assertion
        // handler turns that into a failure here.
        auto* button = new wxButton(frame, wx, "b");
        EXPECT_EQ(frame->FindWindow(wx), button);
        guitest::Press(frame, c.id);
        ASSERT_FALSE(clicked.empty());
        EXPECT_EQ(clicked.back(), c.id);
    }
    EXPECT_EQ(WxId(wxID_ANY), wxID_ANY);
    EXPECT_EQ(ProgramId(wxID_ANY), wxID_ANY);
}

TEST_F(WindowIdTest, MappedIdIsNotGivenToLaterWindows)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "ids");
    const int mapped = WxId(33091);
    delete new wxButton(frame, mapped, "find");
    // Windows created without an id draw from the pool the mapped id came
    // from; the map keeps its id out of their reach even after its window
    // is gone.
    for (int i = 0; i < 200; ++i) {
        auto* w = new wxButton(frame, wxID_ANY, "x");
        ASSERT_NE(w->GetId(), mapped);
        delete w;
    }
    EXPECT_EQ(ProgramId(mapped), 33091);
}

TEST_F(WindowIdTest, BindCommandsSeesProgramIdsOfItsRangeOnly)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "ids");
    std::vector<int> navigation, other;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { other.push_back(ProgramId(e.GetId())); });
    BindCommands<wxCommandEvent>(*frame, wxEVT_MENU, 32852, 32858,
                                 [&](wxCommandEvent& e) { navigation.push_back(ProgramId(e.GetId())); });
    for (int id : {32851, 32852, 32855, 32858, 32859, 21000}) {
        wxCommandEvent command(wxEVT_MENU, WxId(id));
        frame->ProcessWindowEvent(command);
    }
    EXPECT_EQ(navigation, (std::vector<int>{32852, 32855, 32858}));
    EXPECT_EQ(other, (std::vector<int>{32851, 32859, 21000}));
}

constexpr ControlTemplate kFindControls[] = {
    {33074, ControlKind::Edit, "", {7, 7, 80, 14}, kStyleNone},
    {33087, ControlKind::CheckBox, "&Whole words only", {7, 25, 80, 10}, kStyleNone},
    {wxID_APPLY, ControlKind::Button, "&Apply", {7, 40, 50, 14}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {60, 40, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kFindTemplate = {404, "Find", "MS Shell Dlg", 8, 120, 60, kDialogModalFrame, kFindControls,
                                          std::size(kFindControls)};

class FindDialog : public TemplateDialog {
public:
    FindDialog() : TemplateDialog(kFindTemplate) {}
    std::string text = "velto";
    int whole = 1;
    int exchanges = 0;

protected:
    void ExchangeData(DataExchange& dx) override
    {
        ++exchanges;
        dx.Text(33074, text);
        dx.Check(33087, whole);
    }
};

TEST_F(WindowIdTest, TemplateControlsWithHighIdsExchangeData)
{
    auto* dialog = new FindDialog;
    ASSERT_TRUE(dialog->CreateFromTemplate(nullptr));
    auto* edit = wxDynamicCast(dialog->Item(33074), wxTextCtrl);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetValue(), "velto");
    edit->ChangeValue("pdf");
    const int before = dialog->exchanges;
    // A template button whose number is the toolkit's Apply stays a plain
    // button: the toolkit's own Apply handling would exchange the data.
    guitest::Press(dialog, wxID_APPLY);
    EXPECT_EQ(dialog->exchanges, before);
    ASSERT_TRUE(dialog->UpdateData(true));
    EXPECT_EQ(dialog->text, "pdf");
    EXPECT_EQ(dialog->whole, 1);
}

}  // namespace
