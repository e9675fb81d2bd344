// Shows one of the sample windows on the display and saves what a user
// would see as a PNG: a template dialog, a tabbed dialog with the dialog
// header and the file strip, or the main frame with the program's standard
// ribbon (a ribbon filled from tables when the core cannot be loaded), two
// tab groups and the status bar's panes. "screen" shows nothing
// of its own: it waits until what another program shows on the display has
// settled and saves the whole screen.
// Usage: vq_ui_preview dialog|tabs|frame|screen out.png

#include <cstdio>
#include <cstring>
#include <string>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/gallery.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "Libraries/ZURid/Utilities/ui/CBPDialogHeader.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVCoreBinding.h"
#include "host/viewer/CVqAVRibbonBar.h"
#include "platform/sys/VqSysPath.h"
#include "Libraries/ZURid/Utilities/ui/CBPSpecFileNoEditDlg.h"
#include "Libraries/ZURid/Utilities/ui/CBPTabCtrl.h"
#include "Libraries/ZURid/Utilities/ui/CBPTabPanel.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiServices.h"
#include "platform/ui/VqUiStatusPanes.h"
#include "tests/support/ScreenCapture.h"

namespace {

using namespace vq::ui;

// Each rectangle is x, y, width, height in the units of the dialog's own 134 by 61. Cancel runs
// from 77 to 127 across and from 42 to 56 down, so it just fits; a wider button or another row
// needs a larger kZoom too.
constexpr ControlTemplate kZoomControls[] = {
    {1000, ControlKind::Label, "&Zoom to:", {7, 9, 36, 8}, kStyleNone},
    {1042, ControlKind::Edit, "100", {46, 7, 50, 14}, kStyleNone},
    {1001, ControlKind::Label, "%", {100, 9, 10, 8}, kStyleNone},
    {1044, ControlKind::CheckBox, "&Remember this zoom", {7, 27, 110, 10}, kStyleNone},
    {kIdOk, ControlKind::DefaultButton, "OK", {23, 42, 50, 14}, kStyleNone},
    {kIdCancel, ControlKind::Button, "Cancel", {77, 42, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kZoom = {290, "Set Zoom Level", "MS Shell Dlg", 8, 134, 61, kDialogModalFrame,
                                  kZoomControls, std::size(kZoomControls)};

// The first radio button carries kStyleGroup and the second does not, so the two belong to one
// group. A further choice goes right after them without that style.
constexpr ControlTemplate kPageControls[] = {
    {1062, ControlKind::GroupBox, "General", {4, 2, 237, 120}, kStyleNone},
    {1063, ControlKind::CheckBox, "&Show dialog headers", {12, 16, 150, 10}, kStyleNone},
    {1064, ControlKind::RadioButton, "&Open documents in tabs", {12, 32, 150, 10}, kStyleGroup},
    {1065, ControlKind::RadioButton, "Open documents in &windows", {12, 46, 150, 10}, kStyleNone},
};
// The child page has no title of its own: the text on its tab is the one handed to AddPanel, which
// lets MakeTabs use this template three times.
constexpr DialogTemplate kPage = {392, nullptr, "MS Shell Dlg", 8, 245, 126, kDialogChild, kPageControls,
                                  std::size(kPageControls)};

class SamplePanel : public CBPTabPanel {
public:
    explicit SamplePanel(wxWindow* parent) : CBPTabPanel(parent) { CreateFromTemplate(parent, kPage); }
    bool Validate() override { return true; }
};

// The dialog is shown without a modal loop, because main must get the window back to draw and
// photograph it; a modal call would wait for a user first.
wxWindow* MakeDialog() { auto* d = new TemplateDialog(kZoom); d->CreateFromTemplate(nullptr); d->Show(); return d; }

wxWindow* MakeTabs()
{
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Velto PDF Preferences", wxPoint(0, 0), wxSize(560, 400));
    auto* tabs = new CBPTabCtrl;
    tabs->Create(dialog, 1041, wxPoint(10, 10), wxSize(540, 250));
    // The panels are children of the dialog, not of the tab control, and AddPanel ties each one to
    // its tab. They must all be added before OpenAtTab picks the first.
    tabs->AddPanel(new SamplePanel(dialog), "General");
    tabs->AddPanel(new SamplePanel(dialog), "Conversion");
    tabs->AddPanel(new SamplePanel(dialog), "Identity");
    auto* strip = new CBPSpecFileNoEditDlg;
    strip->Create(dialog, 1100, wxPoint(10, 270), wxSize(540, 28));
    new wxButton(dialog, 1, "OK", wxPoint(380, 320), wxSize(80, 30));
    new wxButton(dialog, 2, "Cancel", wxPoint(470, 320), wxSize(80, 30));
    tabs->OpenAtTab(0);
    // The header comes last. The tabs start at y 10 and leave no room for it, so
    // ShiftDialogControls has to run when the tabs, the strip and both buttons exist; a control
    // made after it would keep its unshifted place.
    auto* header = new CBPDialogHeader;
    header->AttachToDialog(dialog);
    header->ShiftDialogControls(dialog);
    header->SetTitle("General");
    header->SetDescription("Settings that apply to every document: how documents open and whether dialogs "
                           "show this header strip.");
    header->SetIcon(wxArtProvider::GetIcon(wxART_INFORMATION, wxART_MESSAGE_BOX, wxSize(32, 32)));
    dialog->Show();
    return dialog;
}

constexpr RibbonElement kViewElements[] = {
    {33021, RibbonKind::Button, "Actual Size", "actual-size", "Show the page at its real size", 0},
    {33022, RibbonKind::Button, "Fit Page", "fit-page", nullptr, 0},
    {33023, RibbonKind::Button, "Fit Width", "fit-width", nullptr, 0},
    {33092, RibbonKind::ToggleButton, "Hand", "hand", nullptr, 0},
    {32872, RibbonKind::SplitButton, "Zoom", "zoom-in", nullptr, 0},
};
constexpr RibbonElement kFindElements[] = {
    {32873, RibbonKind::Label, "Find:", nullptr, nullptr, 0},
    {33074, RibbonKind::EditBox, "", nullptr, "Text to find", 140},
    {33087, RibbonKind::CheckBox, "Whole words only", nullptr, nullptr, 0},
    {33091, RibbonKind::Button, "Find", "zoom-in", nullptr, 0},
};
// The gallery row has neither label nor icon. MakeTableRibbon finds the control again by the id
// 21005 to add its pictures, so the id has to change in both places.
constexpr RibbonElement kCommentElements[] = {
    {32891, RibbonKind::Button, "Add Note", "note", nullptr, 0},
    {21005, RibbonKind::Gallery, nullptr, nullptr, nullptr, 0},
};

// A ribbon filled from tables.
void MakeTableRibbon(MainFrame* frame)
{
    // Pages and panels are created with new and never deleted here, since each wx window is
    // destroyed by its parent.
    auto* home = new wxRibbonPage(frame->Ribbon(), wxID_ANY, "Home");
    AddRibbonElements(new wxRibbonPanel(home, wxID_ANY, "View"), kViewElements, std::size(kViewElements));
    AddRibbonElements(new wxRibbonPanel(home, wxID_ANY, "Find"), kFindElements, std::size(kFindElements));
    AddRibbonElements(new wxRibbonPanel(home, wxID_ANY, "Comment"), kCommentElements, std::size(kCommentElements));
    // The lookup works only after the comment panel's elements are added. A missing control and
    // one of another class both give null, and the gallery then simply stays without pictures.
    if (auto* gallery = dynamic_cast<wxRibbonGallery*>(FindRibbonControl(frame, 21005))) {
        for (const char* icon : {"note", "document", "hand", "page-next"})
            gallery->Append(IconBitmap(icon, 32), wxID_ANY);
    }
    new wxRibbonPage(frame->Ribbon(), wxID_ANY, "Comment");
}

// The program's windows are the preview's own: nothing is asked of them.
class PreviewUi : public CVqAVAppUi {
public:
    void AlertNote(const std::string&) override {}
    void MessageBox(const std::string&, const std::string&, bool) override {}
    // Success is reported although no frame is made, and MainWindow answers null; the window in
    // the picture is the one MakeFrame builds itself.
    bool CreateMainFrame() override { return true; }
    void* MainWindow() override { return nullptr; }
    void ShowMainFrame() override {}
    void BringToFront() override {}
    // The callback is dropped, so whatever the application schedules through this interface never
    // runs in the preview.
    void SetTimer(unsigned, unsigned, std::function<void(unsigned)>) override {}
    void KillTimer(unsigned) override {}
    bool MouseIsDown() override { return false; }
    // Every question that would need a user is answered at once with a refusal, here and in the
    // methods below, so no dialog can block the preview or cover its window.
    bool ChooseFilesToOpen(std::vector<std::string>&) override { return false; }
    bool CreateDocumentFrame(CVqAVDoc&) override { return false; }
    void ActivateDocumentFrame(CVqAVDoc&) override {}
    void DestroyDocumentFrame(CVqAVDoc&) override {}
    bool RunPasswordDialog(ASInt16, const std::string&, std::string&) override { return false; }
    bool ChooseSavePath(const std::string&, std::string&) override { return false; }
    AVSaveAnswer AskSaveChanges(const std::string&) override { return AVSaveAnswer::Cancel; }
};

// The program's standard ribbon, built over the core beside the preview
// (its atoms name the ribbon's pieces); null when the core cannot be loaded.
KitBar* StandardRibbon()
{
    // The three objects are static because the returned ribbon is reached through app and is used
    // long after this function ends. They are destroyed in reverse order, so app goes before the
    // ui it was given.
    static CVqAVCoreBinding binding;
    static PreviewUi ui;
    static CVqAVApp app(ui);
    std::string error;
    if (!binding.LoadCore(vq::sys::ProgramFolder(), &error))
        return nullptr;
    binding.CallInitializeApp();
    // Null is also the answer when the tables cannot be bound or, further down, when the standard
    // panels cannot be built; MakeFrame then falls back to the ribbon from tables in the same way.
    if (!binding.BindCoreTables(&error))
        return nullptr;
    binding.FillAVHFT();
    // The atoms need the loaded and initialised core, and BuildStandardPanels needs the atoms, so
    // this call has to stay between the two.
    RibbonInitCategoryAtoms();
    CVqAVRibbonBar& ribbon = app.AppFrame().Ribbon();
    if (!ribbon.BuildStandardPanels())
        return nullptr;
    ribbon.SetRecentFiles({"/home/user/Documents/report.pdf", "/home/user/Documents/invoice.pdf"});
    return &ribbon;
}

wxWindow* MakeFrame()
{
    auto* frame = new MainFrame("Velto PDF Professional", wxSize(1000, 700));
    frame->SetPosition(wxPoint(0, 0));
    // Just one source fills the ribbon, the program's model or the tables. RealizeRibbon follows
    // both branches, so that it lays out whatever was put in.
    if (KitBar* standard = StandardRibbon()) {
        frame->Ribbon()->SetModel(standard);
        frame->Ribbon()->SyncNow();
    } else {
        MakeTableRibbon(frame);
    }
    frame->RealizeRibbon();
    wxWindow* docs[3];
    for (int i = 0; i < 3; ++i) {
        auto* doc = new wxPanel(frame->Documents());
        doc->SetBackgroundColour(*wxWHITE);
        new wxStaticText(doc, wxID_ANY, "page " + std::to_string(i + 1), wxPoint(20, 20));
        frame->AddDocument(doc, "document" + std::to_string(i + 1) + ".pdf");
        docs[i] = doc;
    }
    frame->AddPane(new wxPanel(frame), "bookmarks", "Bookmarks", DockSide::Left);
    // A negative width takes the space left over, the others are fixed: 200 + 150 + 180 is 530, so
    // in a frame 1000 wide the text pane gets roughly 470.
    frame->SetStatusPanes({-1, 200, 150, 180});
    auto* bar = frame->GetStatusBar();
    auto* progress = new ProgressPane(bar, 32870);
    progress->SetValue(40);
    auto* pageBox = new PageBox(bar, 32854);
    pageBox->SetPageText("3");
    pageBox->SetPageCount(12);
    // The pane numbers follow the order of the widths set above: 0 is the stretching text pane, 1
    // to 3 take the progress, page and zoom controls.
    frame->SetStatusPaneWindow(1, progress);
    frame->SetStatusPaneWindow(2, pageBox);
    frame->SetStatusPaneWindow(3, new ZoomSlider(bar, 32868));
    frame->SetStatusText("Ready", 0);
    frame->Show();
    // Only the third document goes to the new group, so the first two stay together; this is why
    // the loop keeps the panels in docs.
    frame->Documents()->NewTabGroup(docs[2], false);
    return frame;
}

// The screen once another program has drawn it: the same picture a second
// apart, after at least two seconds, at most sixty.
wxImage SettledScreen()
{
    wxImage last;
    // The counter is in tenths of a second and grows by 10 for each sleep, which gives at most 60
    // captures. The first has nothing to be compared with, so the earliest return is in the second
    // round.
    for (int tenths = 0; tenths < 600; tenths += 10) {
        wxMilliSleep(1000);
        wxImage now = vqtest::CaptureScreen();
        // wxImage keeps three bytes a pixel: a 1920 by 1080 screen compares 6,220,800 bytes.
        const std::size_t bytes = static_cast<std::size_t>(now.GetWidth()) * now.GetHeight() * 3;
        // The order of the tests matters: memcmp reads as many bytes from the older picture as the
        // new one has, so the older one must exist and have the same size first. A steady picture
        // that ShowsSomething rejects keeps the loop waiting.
        if (tenths >= 10 && last.IsOk() && last.GetSize() == now.GetSize() &&
            std::memcmp(last.GetData(), now.GetData(), bytes) == 0 && vqtest::ShowsSomething(now))
            return now;
        last = now;
    }
    // When the time is up the newest capture is returned even if it was still changing, so a saved
    // PNG alone does not prove that the screen settled.
    return last;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s dialog|tabs|frame|screen out.png\n", argv[0]);
        return 2;
    }
    const std::string which = argv[1];
    int toolkitArgc = 1;  // the toolkit refuses arguments it does not know
    if (!StartToolkit(toolkitArgc, argv)) {
        std::fprintf(stderr, "the window toolkit cannot start (no display?)\n");
        return 1;
    }
    // Saving as PNG needs the handler registered here, in both the screen and the window branch.
    wxInitAllImageHandlers();
    // This branch comes before any window is made, so nothing of the preview's own gets into the
    // picture.
    if (which == "screen") {
        const bool saved = vqtest::SavePng(SettledScreen(), argv[2]);
        StopToolkit();
        if (!saved)
            std::fprintf(stderr, "cannot save %s\n", argv[2]);
        return saved ? 0 : 1;
    }
    wxWindow* window = which == "dialog" ? MakeDialog() : which == "tabs" ? MakeTabs() : which == "frame" ? MakeFrame() : nullptr;
    if (!window) {
        std::fprintf(stderr, "unknown window %s\n", which.c_str());
        StopToolkit();
        return 2;
    }
    window->Move(0, 0);
    // No main loop runs, so events and idle work are driven by hand. Forty rounds with 10 ms of
    // sleep give the window at least 400 ms to lay itself out and paint.
    for (int i = 0; i < 40; ++i) {
        wxYield();
        wxTheApp->ProcessIdle();
        wxMilliSleep(10);
    }
    // The rectangle is read after those rounds, since layout may still have moved or resized the
    // window. It is in screen coordinates, as the copy below needs.
    const wxRect rect = window->GetScreenRect();
    wxBitmap shot(rect.width, rect.height, 24);
    bool saved = false;
    {
        // The inner block ends the memory DC before SaveFile, because a bitmap should not be used
        // elsewhere while a DC has it selected. The pixels come from the screen, so anything lying
        // over the window is copied too.
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        saved = memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    saved = saved && shot.SaveFile(wxString::FromUTF8(argv[2]), wxBITMAP_TYPE_PNG);
    // Destroy only queues a top-level window for deletion, so pending events get one more turn
    // before the toolkit stops.
    window->Destroy();
    wxYield();
    StopToolkit();
    if (!saved) {
        std::fprintf(stderr, "cannot save %s\n", argv[2]);
        return 1;
    }
    return 0;
}
