// The ribbon bar over the kit's model: tabs, panels and every element kind
// on the screen, commands and drop-downs as the frame receives them,
// galleries with their groups, the application menu with its rows, recent
// files and keys, key tips over the tabs, the quick access toolbar, and the
// model's changes and state following the window both ways.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <wx/artprov.h>
#include <wx/combobox.h>
#include <wx/odcombo.h>
#include <wx/menu.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/ribbon/toolbar.h>

#include "platform/ui/VqUiIcons.h"
#include "platform/ui/VqUiIds.h"
#include "platform/ui/VqUiMainFrame.h"
#include "platform/ui/VqUiRibbon.h"
#include "platform/ui/VqUiRibbonMenu.h"
#include "platform/ui/VqUiTooltips.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

using namespace vq::ui;

struct Command {
    int id;
    int value;
    bool operator==(const Command&) const = default;
};

// A gallery that counts how often its drop-down was about to open.
class CountingGallery : public KitElement {
public:
    CountingGallery() : KitElement(KitClass::PaletteButton, 21050, "Stamps") {}
    void OnShowPopupMenu() override { ++opened; }
    int opened = 0;
};

KitElement* Add(KitPanel* panel, KitElement* e)
{
    panel->Add(e);
    return e;
}

KitElement* Sub(KitElement* parent, KitElement* e)
{
    parent->AddSubItem(e);
    return e;
}

KitElement* Button(int id, const char* text, int image = 0)
{
    auto* e = new KitElement(KitClass::Button, id, text);
    e->SetSmallImage(image);
    e->SetLargeImage(image);
    return e;
}

class RibbonBarTest : public guitest::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        frame = new MainFrame("Velto PDF Professional", wxSize(1100, 600));
        ribbon = frame->Ribbon();
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back({ProgramId(e.GetId()), e.GetInt()}); });
        BuildModel();
        ribbon->SetModel(&model);
        ribbon->SyncNow();
        frame->Show();
        guitest::Settle();
    }
    void TearDown() override
    {
        ribbon->SetModel(nullptr);
        GuiTest::TearDown();
    }

    void BuildModel()
    {
        for (const char* name : {"hand", "zoom-in", "find", "note"})
            images.push_back(KitImage{name, ""});
        home = model.AddCategory("Home");
        home->SetKeyTip("H");
        view = model.AddCategory("View");
        view->SetKeyTip("W");
        for (KitCategory* c : {home, view})
            for (const KitImage& i : images) {
                c->SmallImages().Add(i);
                c->LargeImages().Add(i);
            }
        KitPanel* tools = home->AddPanel("Tools", KitImage{"hand", ""});
        hand = Add(tools, Button(33093, "Hand", 0));
        split = Add(tools, Button(33092, "Copy Text", 1));
        Sub(split, new KitElement(KitClass::Label, 0, "Selection Tools"));
        Sub(split, Button(33094, "Copy Text (Ctrl+T)", 1));
        Sub(split, Button(33095, "Snapshot (Ctrl+G)", 2));
        menuOnly = Add(tools, Button(21001, "Prepare", 3));
        menuOnly->SetDefaultCommand(false);
        Sub(menuOnly, Button(319, "Add Form Fields", 3));

        KitPanel* boxes = home->AddPanel("Boxes", {});
        check = Add(boxes, new KitElement(KitClass::CheckBox, 21002, "Whole words"));
        combo = Add(boxes, new KitElement(KitClass::ComboBox, 21003, ""));
        combo->SetHasEditBox(true);
        fonts = Add(boxes, new KitElement(KitClass::FontComboBox, 21004, ""));
        sizes = Add(boxes, new KitElement(KitClass::ComboBox, 21010, ""));
        sizes->SetWidth(38);
        for (const char* size : {"8", "11", "72"})
            sizes->AddComboItem(size, nullptr);
        sizes->SelectComboItem(1);
        Add(boxes, new KitElement(KitClass::Label, 0, "Label"));
        group = Add(boxes, new KitElement(KitClass::ButtonsGroup, 0, ""));
        Sub(group, Button(21005, "Bold", 0));
        Sub(group, Button(21006, "Italic", 1));

        KitPanel* marks = view->AddPanel("Marks", {});
        gallery = new CountingGallery();
        Add(marks, gallery);
        for (int i = 0; i < 15; ++i)
            gallery->PaletteImages().Add(images[static_cast<std::size_t>(i % 4)]);
        gallery->SetGroups({"Recently Used", "Collection"}, {3, 12});
        colour = Add(marks, new KitElement(KitClass::ColorButton, 21007, "Colour"));
        colour->SetColor(0x0000FF);  // red as 0x00BBGGRR
        auto* undo = new KitElement(KitClass::UndoButton, 57643, "Undo");
        undo->SetSmallImage(0);
        home->AddHidden(undo);

        KitPanel* menu = model.AddMainCategory("Main");
        model.MainCategory()->SmallImages().Add(images[2]);
        model.MainCategory()->LargeImages().Add(images[2]);
        KitElement* open = Add(menu, Button(57601, "Open...", 0));
        open->SetKeyTip("O");
        Add(menu, new KitElement(KitClass::Separator, 0, ""));
        saveAs = Add(menu, Button(57604, "Save As...", 0));
        saveAs->SetKeyTip("A", "W");
        Sub(saveAs, Button(21008, "Save a Copy", 0));
        prepare = Add(menu, Button(21009, "Prepare", 0));
        prepare->SetKeyTip("F");
        prepare->SetDefaultCommand(false);
        Sub(prepare, new KitElement(KitClass::Label, 0, "Prepare the document for distribution"));
        Sub(prepare, Button(319, "Add Form Fields", 0));
        auto* exit = new KitElement(KitClass::MainPanelButton, 57665, "Exit Velto PDF");
        exit->SetKeyTip("X");
        model.AddToBottom(exit);
        model.EnableRecentFiles("Recent Documents", 57616);
        model.SetRecentFiles({"/docs/a.pdf", "/docs/b.pdf"});
        model.ApplicationButton().keyTip = "F";
        model.ApplicationButton().image = KitImage{"document", ""};
        model.SetQuickAccessCommands({57601, 57643});
        auto* help = new KitElement(KitClass::Button, 57664, "");
        help->SetSmallImage(0);
        model.AddToTabs(help);
    }

    wxRibbonPage* Page(int i) { return ribbon->GetPage(i); }

    MainFrame* frame = nullptr;
    RibbonBar* ribbon = nullptr;
    KitBar model;
    std::vector<KitImage> images;
    KitCategory* home = nullptr;
    KitCategory* view = nullptr;
    KitElement *hand = nullptr, *split = nullptr, *menuOnly = nullptr, *check = nullptr, *combo = nullptr,
               *fonts = nullptr, *sizes = nullptr, *group = nullptr, *colour = nullptr, *saveAs = nullptr, *prepare = nullptr;
    CountingGallery* gallery = nullptr;
    std::vector<Command> commands;
};

TEST_F(RibbonBarTest, ShowsEveryCategoryPanelAndElementOfTheModel)
{
    ASSERT_EQ(ribbon->GetPageCount(), 2u);
    EXPECT_EQ(Page(0)->GetLabel(), "Home");
    EXPECT_EQ(Page(1)->GetLabel(), "View");
    for (int id : {33093, 33092, 21001})
        EXPECT_NE(FindRibbonButtonBar(frame, id), nullptr) << id;
    EXPECT_EQ(FindRibbonButtonBar(frame, 33094), nullptr) << "a drop-down item is no button of the panel";
    EXPECT_EQ(FindRibbonButtonBar(frame, 57643), nullptr) << "a hidden element shows in no panel";
    EXPECT_NE(dynamic_cast<wxCheckBox*>(ribbon->WindowOf(check)), nullptr);
    auto* fontBox = dynamic_cast<wxComboBox*>(ribbon->WindowOf(fonts));
    ASSERT_NE(fontBox, nullptr);
    EXPECT_GT(fontBox->GetCount(), 0u) << "the installed fonts";
    // A box as narrow as a plug-in's size box still shows its widest item
    // beside this toolkit's drop-down button.
    auto* sizeBox = dynamic_cast<wxOwnerDrawnComboBox*>(ribbon->WindowOf(sizes));
    ASSERT_NE(sizeBox, nullptr);
    EXPECT_EQ(sizeBox->GetSelection(), 1);
    EXPECT_GE(sizeBox->GetSize().x - sizeBox->GetButtonSize().x, sizeBox->GetTextExtent("72").x + 4);
    auto* groupBar = dynamic_cast<wxRibbonToolBar*>(ribbon->WindowOf(group));
    ASSERT_NE(groupBar, nullptr);
    EXPECT_EQ(groupBar->GetToolCount(), 2u);
    EXPECT_NE(ribbon->WindowOf(gallery), nullptr);
    EXPECT_NE(ribbon->WindowOf(colour), nullptr);

    // The tab row: the application button, the quick access toolbar, the
    // tab row's help button, and the tabs between them.
    ASSERT_TRUE(ribbon->ApplicationButton()->IsShown());
    std::vector<int> quick;
    for (const auto& t : ribbon->QuickAccessBar()->Tools()) {
        quick.push_back(t.command);
        EXPECT_TRUE(t.image.IsOk()) << t.command;
    }
    EXPECT_EQ(quick, (std::vector<int>{57601, 57643}));
    ASSERT_EQ(ribbon->TabRowTools()->Tools().size(), 1u);
    EXPECT_EQ(ribbon->TabRowTools()->Tools()[0].command, 57664);
    const wxRect firstTab = ribbon->TabRect(0);
    EXPECT_GE(firstTab.x, ribbon->QuickAccessBar()->GetRect().GetRight());
    EXPECT_LE(ribbon->TabRect(1).GetRight(), ribbon->TabRowTools()->GetRect().x);
}

// Only the tab that shows has its panels when the bar is built; another
// tab's are made before it first shows, when its windows are asked for, or
// at idle time once it is made the active page without the tab row's events,
// always from the model as the last rebuild took it.
TEST_F(RibbonBarTest, ATabsPanelsAreMadeWhenItFirstShowsOrItsWindowsAreAskedFor)
{
    auto panels = [this](int page) {
        int count = 0;
        for (wxWindow* child : Page(page)->GetChildren())
            count += dynamic_cast<wxRibbonPanel*>(child) != nullptr;
        return count;
    };
    EXPECT_EQ(panels(0), 2);
    EXPECT_EQ(panels(1), 0) << "View has not shown";

    // A click on the tab: the toolkit asks before it changes the page.
    wxRibbonBarEvent changing(wxEVT_RIBBONBAR_PAGE_CHANGING, ribbon->GetId(), Page(1));
    changing.SetEventObject(ribbon);
    ribbon->ProcessWindowEvent(changing);
    EXPECT_EQ(panels(1), 1);
    ribbon->SetActivePage(static_cast<size_t>(1));
    wxRibbonBarEvent changed(wxEVT_RIBBONBAR_PAGE_CHANGED, ribbon->GetId(), Page(1));
    changed.SetEventObject(ribbon);
    ribbon->ProcessWindowEvent(changed);
    guitest::Settle();
    wxWindow* marks = ribbon->WindowOf(gallery);
    ASSERT_NE(marks, nullptr);
    EXPECT_TRUE(marks->IsShownOnScreen());

    // A rebuild makes View, the tab that shows; Home's windows are made as
    // they are asked for, with what the model held at the rebuild.
    Add(home->AddPanel("Later", {}), Button(21030, "Later", 0));
    EXPECT_EQ(FindRibbonButtonBar(frame, 21030), nullptr) << "not before the rebuild";
    guitest::Settle();
    EXPECT_EQ(panels(0), 0);
    EXPECT_EQ(panels(1), 1);
    EXPECT_NE(dynamic_cast<wxCheckBox*>(ribbon->WindowOf(check)), nullptr);
    EXPECT_EQ(panels(0), 3);
    EXPECT_NE(FindRibbonButtonBar(Page(0), 21030), nullptr);

    // Home again unmade; made the active page directly, it is made at idle.
    Add(view->AddPanel("Later", {}), Button(21031, "Later", 1));
    guitest::Settle();
    ASSERT_EQ(panels(0), 0);
    ribbon->SetActivePage(static_cast<size_t>(0));
    guitest::Settle();
    EXPECT_EQ(panels(0), 3);
    EXPECT_TRUE(ribbon->WindowOf(hand)->IsShownOnScreen());
}

TEST_F(RibbonBarTest, AComboItemsFaceDescriptionNamesAFamilyAndItsStyle)
{
    struct Case {
        const char* description;
        bool found;
        const char* family;
        wxFontWeight weight;
        wxFontStyle style;
    };
    const Case cases[] = {
        {"DejaVu Sans", true, "DejaVu Sans", wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL},
        {"DejaVu Sans:bold", true, "DejaVu Sans", wxFONTWEIGHT_BOLD, wxFONTSTYLE_NORMAL},
        {"DejaVu Serif:bold:italic", true, "DejaVu Serif", wxFONTWEIGHT_BOLD, wxFONTSTYLE_ITALIC},
        // A font's own name is no family of the desktop's.
        {"DejaVuSans-Bold", false, "", wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL},
        {":bold", false, "", wxFONTWEIGHT_NORMAL, wxFONTSTYLE_NORMAL},
    };
    const wxFont base = *wxNORMAL_FONT;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        wxFont font = base;
        ASSERT_EQ(FontOfFace(c.description, base, &font), c.found);
        if (!c.found) {
            EXPECT_EQ(font, base) << "left as it was";
            continue;
        }
        EXPECT_EQ(font.GetFaceName(), c.family);
        EXPECT_EQ(font.GetWeight(), c.weight);
        EXPECT_EQ(font.GetStyle(), c.style);
        EXPECT_EQ(font.GetPointSize(), base.GetPointSize());
    }
}

TEST_F(RibbonBarTest, AFrameShownRightAfterItsModelWasSetLaysItsDocumentsOutOnce)
{
    // A start sets the model and shows the frame before the bar's idle
    // time: the documents lie under the ribbon's real height from the
    // first layout on, not under a bar of one pixel that grows later.
    KitBar second;
    KitPanel* tools = second.AddCategory("Home")->AddPanel("Tools", {});
    Add(tools, Button(21001, "Hand"));
    Add(tools, Button(21002, "Zoom"));
    auto* other = new MainFrame("Velto PDF Professional", wxSize(900, 600));
    other->Ribbon()->SetModel(&second);
    other->RealizeRibbon();
    const int placed = other->Documents()->GetPosition().y;
    other->Show();
    guitest::Settle();
    EXPECT_GT(other->Ribbon()->GetSize().y, 60) << "the panels show";
    EXPECT_EQ(other->Documents()->GetPosition().y, placed) << "the documents did not move down after showing";
    other->Ribbon()->SetModel(nullptr);
    other->Destroy();
    guitest::Settle();
}

TEST_F(RibbonBarTest, EveryTabsPanelsFitUnderTheTabsWithoutClipping)
{
    // Small buttons stack in columns as high as the panel's large button
    // allows, which can be taller than any panel of the first tab: after a
    // switch to that tab the lowest one was cut off by the ribbon's edge.
    KitBar bar;
    KitCategory* first = bar.AddCategory("Home");
    KitCategory* second = bar.AddCategory("Insert");
    for (KitCategory* c : {first, second})
        for (const KitImage& i : images) {
            c->SmallImages().Add(i);
            c->LargeImages().Add(i);
        }
    Add(first->AddPanel("Tools", {}), Button(21001, "Hand", 0));
    KitPanel* pages = second->AddPanel("Pages", {});
    Add(pages, Button(21010, "Insert", 1));
    int id = 21011;
    for (const char* text : {"Delete", "Extract", "Replace", "Rotate", "Split", "Crop"}) {
        auto* small = new KitElement(KitClass::Button, id++, text);
        small->SetSmallImage(2);
        Add(pages, small);
    }
    auto* other = new MainFrame("Velto PDF Professional", wxSize(900, 600));
    other->Ribbon()->SetModel(&bar);
    other->RealizeRibbon();
    other->Show();
    guitest::Settle();
    const int shownHeight = other->Ribbon()->GetSize().y;
    bar.SetActiveCategory(1);
    guitest::Settle();
    ASSERT_EQ(other->Ribbon()->GetActivePage(), 1);
    EXPECT_EQ(other->Ribbon()->GetSize().y, shownHeight) << "the ribbon keeps its height from tab to tab";
    const wxRect ribbonArea = other->Ribbon()->GetScreenRect();
    for (int small = 21011; small < id; ++small) {
        wxRibbonButtonBar* buttons = FindRibbonButtonBar(other, small);
        ASSERT_NE(buttons, nullptr);
        EXPECT_GE(buttons->GetSize().y, buttons->GetMinSize().y) << "the bar has the height of its layouts";
        EXPECT_LE(buttons->GetScreenRect().GetBottom(), ribbonArea.GetBottom()) << "inside the ribbon";
    }
    other->Ribbon()->SetModel(nullptr);
    other->Destroy();
    guitest::Settle();
}

TEST_F(RibbonBarTest, ClicksDropDownsAndGalleriesSendTheirCommands)
{
    wxRibbonButtonBar* bar = FindRibbonButtonBar(frame, 33093);
    wxRibbonButtonBarEvent click(wxEVT_RIBBONBUTTONBAR_CLICKED, WxId(33093), bar, bar->GetItemById(WxId(33093)));
    click.SetEventObject(bar);
    bar->ProcessWindowEvent(click);

    // The drop-down of the split button: the label greyed, the items with
    // their commands.
    std::unique_ptr<wxMenu> menu = ribbon->BuildDropDown(*split);
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_FALSE(menu->FindItemByPosition(0)->IsEnabled());
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "Selection Tools");
    EXPECT_EQ(ProgramId(menu->FindItemByPosition(2)->GetId()), 33095);

    // The gallery opens with its groups after its owner had its say.
    ribbon->SetActivePage(1);
    guitest::Settle();
    ribbon->DropDown(*gallery);
    EXPECT_EQ(gallery->opened, 1);
    RibbonGalleryPopup* popup = nullptr;
    for (wxWindow* child : ribbon->GetChildren())
        if (auto* p = dynamic_cast<RibbonGalleryPopup*>(child))
            popup = p;
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->Captions().size(), 2u);
    EXPECT_EQ(popup->Captions()[0].first, "Recently Used");
    EXPECT_EQ(popup->Captions()[1].first, "Collection");
    ASSERT_EQ(popup->Cells().size(), 15u);
    EXPECT_LT(popup->Cells()[2].rect.y, popup->Captions()[1].second.y) << "three images above the second caption";
    EXPECT_GT(popup->Cells()[3].rect.y, popup->Captions()[1].second.y);
    popup->Choose(4);
    guitest::Settle();
    EXPECT_EQ(gallery->Selected(), 4);

    // A colour button's main part sends its colour.
    wxRibbonButtonBar* colours = FindRibbonButtonBar(frame, 21007);
    ASSERT_NE(colours, nullptr);
    wxRibbonButtonBarEvent pick(wxEVT_RIBBONBUTTONBAR_CLICKED, WxId(21007), colours, colours->GetItemById(WxId(21007)));
    pick.SetEventObject(colours);
    colours->ProcessWindowEvent(pick);

    EXPECT_EQ(commands, (std::vector<Command>{{33093, 0}, {21050, 4}, {21007, 0x0000FF}}));
}

TEST_F(RibbonBarTest, TheApplicationMenuListsRowsRecentFilesAndBottomButtons)
{
    ribbon->ShowApplicationMenu(false);
    RibbonAppMenu* menu = ribbon->ApplicationMenu();
    ASSERT_NE(menu, nullptr);
    guitest::Settle();
    using Kind = RibbonAppMenu::Row::Kind;
    std::vector<std::string> rows;
    for (const auto& row : menu->Rows())
        rows.push_back(row.kind == Kind::Separator ? "-" : row.text);
    EXPECT_EQ(rows, (std::vector<std::string>{"Open...", "-", "Save As...", "Prepare", "Recent Documents",
                                              "1 a.pdf", "2 b.pdf", "Exit Velto PDF"}));

    // Prepare is no command of its own: it shows its items on the right.
    const auto rowOf = [&](const std::string& text) {
        const auto& all = menu->Rows();
        return *std::find_if(all.begin(), all.end(), [&](const auto& r) { return r.text == text; });
    };
    menu->Choose(rowOf("Prepare"));
    EXPECT_EQ(menu->Expanded(), prepare);
    EXPECT_EQ(rowOf("Prepare the document for distribution").kind, Kind::Caption);
    EXPECT_EQ(rowOf("Add Form Fields").command, 319);
    // Escape shows the recent files again, then closes the menu.
    EXPECT_TRUE(ribbon->HandleKey(WXK_ESCAPE, 0));
    EXPECT_EQ(menu->Expanded(), nullptr);
    EXPECT_EQ(rowOf("2 b.pdf").command, 57617);
    EXPECT_TRUE(ribbon->HandleKey(WXK_ESCAPE, 0));
    EXPECT_EQ(ribbon->ApplicationMenu(), nullptr);

    // A key tip runs its row once the menu is closed; a recent file's is its number.
    ribbon->ShowApplicationMenu(true);
    EXPECT_TRUE(ribbon->ApplicationMenu()->KeyTipsShown());
    EXPECT_TRUE(ribbon->HandleKey('2', 0));
    EXPECT_EQ(ribbon->ApplicationMenu(), nullptr);
    ribbon->ShowApplicationMenu(false);
    EXPECT_TRUE(ribbon->HandleKey('x', 0));
    guitest::Settle();
    EXPECT_EQ(commands, (std::vector<Command>{{57617, 0}, {57665, 0}}));
}

// The toolkit keeps the pictures of every button it was given in lists of
// the bar's: rebuilt pages (a plug-in's panel, a document's tabs) leave the
// lists as long as they were, and a change of the recent files, which shows
// in the application menu alone, makes no page again.
TEST_F(RibbonBarTest, RebuildsKeepNoPicturesOfTheDroppedPagesAndRecentFilesRebuildNothing)
{
    const auto pictures = [&] {
        return ribbon->GetButtonImageList(wxSize(32, 32))->GetImageCount() +
               ribbon->GetButtonImageList(wxSize(16, 16))->GetImageCount();
    };
    // A page made again has the toolkit's name, not this mark (its address
    // may be the dropped page's).
    const wxString mark = "vqtest-page-before";
    const int shown = pictures();
    ASSERT_GT(shown, 0);
    for (int i = 0; i < 4; ++i) {
        Page(0)->SetName(mark);
        model.RecalcLayout();
        guitest::Settle();
        ASSERT_NE(Page(0)->GetName(), mark) << "no page was made again";
    }
    EXPECT_EQ(pictures(), shown);
    EXPECT_NE(FindRibbonButtonBar(frame, 33093), nullptr) << "the rebuilt page has its buttons";

    Page(0)->SetName(mark);
    model.SetRecentFiles({"/docs/c.pdf", "/docs/a.pdf"});
    guitest::Settle();
    EXPECT_EQ(Page(0)->GetName(), mark) << "the pages were made again";
    ribbon->ShowApplicationMenu(false);
    ASSERT_NE(ribbon->ApplicationMenu(), nullptr);
    std::vector<std::string> recent;
    for (const auto& row : ribbon->ApplicationMenu()->Rows())
        if (row.kind == RibbonAppMenu::Row::Kind::Recent)
            recent.push_back(row.text);
    EXPECT_EQ(recent, (std::vector<std::string>{"1 c.pdf", "2 a.pdf"}));
    ribbon->CloseApplicationMenu();
}

TEST_F(RibbonBarTest, KeyTipsChooseATabOrOpenTheApplicationMenu)
{
    EXPECT_TRUE(ribbon->HandleKey(WXK_F10, wxMOD_NONE));
    EXPECT_TRUE(ribbon->KeyTipsShown());
    EXPECT_TRUE(ribbon->HandleKey('w', wxMOD_NONE));
    EXPECT_FALSE(ribbon->KeyTipsShown());
    EXPECT_EQ(ribbon->GetActivePage(), 1);
    EXPECT_EQ(model.ActiveCategory(), 1) << "the tab chosen goes back to the model";

    // Alt shows them too and goes on to the toolkit; Alt+H picks Home.
    EXPECT_FALSE(ribbon->HandleKey(WXK_ALT, wxMOD_ALT));
    EXPECT_TRUE(ribbon->KeyTipsShown());
    EXPECT_TRUE(ribbon->HandleKey('H', wxMOD_ALT));
    EXPECT_EQ(ribbon->GetActivePage(), 0);

    EXPECT_TRUE(ribbon->HandleKey(WXK_F10, wxMOD_NONE));
    EXPECT_TRUE(ribbon->HandleKey(WXK_ESCAPE, wxMOD_NONE));
    EXPECT_FALSE(ribbon->KeyTipsShown());
    EXPECT_FALSE(ribbon->HandleKey('W', wxMOD_NONE)) << "without key tips a letter is the focused window's";

    EXPECT_TRUE(ribbon->HandleKey(WXK_F10, wxMOD_NONE));
    EXPECT_TRUE(ribbon->HandleKey('F', wxMOD_NONE));
    ASSERT_NE(ribbon->ApplicationMenu(), nullptr);
    EXPECT_TRUE(ribbon->ApplicationMenu()->KeyTipsShown());
    ribbon->CloseApplicationMenu();
}

TEST_F(RibbonBarTest, TheQuickAccessToolbarRunsEnabledCommandsOnly)
{
    frame->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) {
        if (ProgramId(e.GetId()) == 57643)
            e.Enable(false);
        else
            e.Skip();
    });
    RibbonToolStrip* quick = ribbon->QuickAccessBar();
    quick->UpdateStates();
    EXPECT_TRUE(quick->Tools()[0].enabled);
    EXPECT_FALSE(quick->Tools()[1].enabled);
    quick->Click(0);
    quick->Click(1);
    ribbon->TabRowTools()->Click(0);
    EXPECT_EQ(commands, (std::vector<Command>{{57601, 0}, {57664, 0}}));
}

TEST_F(RibbonBarTest, TheWindowFollowsTheModelAndTheModelTheWindow)
{
    // A panel a plug-in adds later shows at idle time.
    KitPanel* late = view->AddPanel("Late", {});
    Add(late, Button(21020, "Late button", 2));
    EXPECT_EQ(FindRibbonButtonBar(frame, 21020), nullptr) << "not before the idle time";
    guitest::Settle();
    EXPECT_NE(FindRibbonButtonBar(frame, 21020), nullptr);
    EXPECT_EQ(Page(ribbon->GetActivePage())->GetPosition().y, ribbon->TabRect(0).GetBottom() + 1)
        << "the rebuilt page stands under the tab row";

    // A change made while a command runs (here one that waits for the
    // display meanwhile, as a dialog does) shows once the command is done.
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        if (ProgramId(e.GetId()) != 33093)
            return e.Skip();
        Add(view->AddPanel("During", {}), Button(21021, "During", 3));
        guitest::Settle();
    });
    wxRibbonButtonBar* bar = FindRibbonButtonBar(frame, 33093);
    wxRibbonButtonBarEvent click(wxEVT_RIBBONBUTTONBAR_CLICKED, WxId(33093), bar, bar->GetItemById(WxId(33093)));
    click.SetEventObject(bar);
    bar->ProcessWindowEvent(click);
    EXPECT_EQ(FindRibbonButtonBar(frame, 21021), nullptr) << "not under the command";
    guitest::Settle();
    EXPECT_NE(FindRibbonButtonBar(frame, 21021), nullptr);

    // The tab and the hidden panels the model holds show; the user's
    // choices go back to it.
    model.SetActiveCategory(1);
    model.SetMinimized(true);
    guitest::Settle();
    EXPECT_EQ(ribbon->GetActivePage(), 1);
    EXPECT_EQ(ribbon->GetDisplayMode(), wxRIBBON_BAR_MINIMIZED);
    const int folded = ribbon->GetSize().y;
    ribbon->ShowPanels(wxRIBBON_BAR_PINNED);
    guitest::Settle();
    EXPECT_FALSE(model.Minimized());
    EXPECT_GT(ribbon->GetSize().y, folded) << "the frame gives the panels their height again";
    ribbon->SetActivePage(static_cast<size_t>(0));
    wxRibbonBarEvent changed(wxEVT_RIBBONBAR_PAGE_CHANGED, ribbon->GetId(), Page(0));
    changed.SetEventObject(ribbon);
    ribbon->ProcessWindowEvent(changed);
    EXPECT_EQ(model.ActiveCategory(), 0);

    // The model going first leaves an empty bar, not a dangling one.
    ribbon->SetModel(nullptr);
    ribbon->SyncNow();
    EXPECT_EQ(ribbon->GetPageCount(), 0u);
}

// Texts are written for menus, where "&&" shows one "&" and a single "&"
// marks the key: tabs, panel titles, button labels and the tooltips made
// from them show them the same way, never the doubled sign.
TEST_F(RibbonBarTest, AmpersandsInTextsShowAsInMenus)
{
    KitCategory* insert = model.AddCategory("Insert && Edit");
    for (const KitImage& i : images) {
        insert->SmallImages().Add(i);
        insert->LargeImages().Add(i);
    }
    KitPanel* text = insert->AddPanel("Text && Graphics", {});
    Add(text, Button(21060, "Header && Footer", 0));
    Add(text, Button(21061, "&Watermark", 1));
    guitest::Settle();
    ASSERT_EQ(ribbon->GetPageCount(), 3u);
    EXPECT_EQ(Page(2)->GetLabel(), "Insert & Edit");
    ribbon->SetActivePage(2);
    guitest::Settle();
    std::vector<std::string> panels;
    for (wxWindow* child : Page(2)->GetChildren())
        if (auto* panel = dynamic_cast<wxRibbonPanel*>(child))
            panels.push_back(panel->GetLabel().utf8_string());
    EXPECT_EQ(panels, (std::vector<std::string>{"Text & Graphics"}));

    auto* bar = dynamic_cast<RibbonButtonBar*>(FindRibbonButtonBar(frame, 21060));
    ASSERT_NE(bar, nullptr);
    const struct {
        int command;
        const char* shown;
    } rows[] = {{21060, "Header & Footer"}, {21061, "Watermark"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shown);
        EXPECT_EQ(bar->TooltipOf(WxId(r.command)).substr(0, std::strlen(r.shown)), r.shown);
        // The label takes the room of the shown text: as wide as a button
        // the toolkit was given that text for.
        bar->AddButton(WxId(29000 + r.command), wxString::FromUTF8(r.shown),
                       wxArtProvider::GetBitmap(wxART_FIND, wxART_TOOLBAR, wxSize(32, 32)),
                       wxArtProvider::GetBitmap(wxART_FIND, wxART_TOOLBAR, wxSize(16, 16)));
        bar->SetButtonMinSizeClass(WxId(29000 + r.command), wxRIBBON_BUTTONBAR_BUTTON_LARGE);
        bar->Realize();
        guitest::Settle();
        EXPECT_EQ(bar->GetItemRect(WxId(r.command)).width, bar->GetItemRect(WxId(29000 + r.command)).width);
    }
}

}  // namespace
