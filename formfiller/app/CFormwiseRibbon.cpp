/*
 * Builds the form filler's ribbon and keeps its group buttons showing the tool last chosen. A
 * single image table feeds the strips of the main menu and the three tabs, so an index from
 * ImageIndex means the same picture in each of them. The constructor builds the menu, Home, Design
 * and View in turn, and these steps store pointers to the zoom, edit and highlight group buttons.
 * SyncToolButtons later uses those pointers to change the buttons' faces when a tool command is
 * given.
 */
#include "formfiller/app/CFormwiseRibbon.h"

#include <iterator>

#include "formfiller/app/CFormwiseFrameRules.h"

using vq::ui::KitClass;
using vq::ui::KitElement;
using vq::ui::KitImage;

namespace {

// Our drawings for what the shared icon set lacks; 24 by 24 like the rest.
std::string FwSvg(const char* body)
{
    // The body is only the inner shapes; this adds the root element and its 24 by 24 view box, so
    // coordinates in the table run from 0 to 24. Bodies use single quotes for attributes, which
    // saves escaping them in the C++ strings.
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">") +
           body + "</svg>";
}

// A row gives either icon or svg and leaves the other null. The name is the key that ImageIndex
// searches for, and it need not equal the shared icon's name: "copy-text" draws "text-select".
struct FwImage {
    const char* name;
    const char* icon;  // one of the shared icons, else svg
    const char* svg;
};

// One strip for every tab, so a tool keeps its image on each; the tools'
// own places (0 hand, 1 copy text, 3 edit fields, 6 zoom in, 7 zoom out)
// come first.
const FwImage kFwImages[] = {
    {"hand", "hand", nullptr},
    {"copy-text", "text-select", nullptr},
    {"zoom-percent", "zoom-percent", nullptr},
    {"edit-fields", "form-fields", nullptr},
    {"undo", "undo", nullptr},
    {"zoom-none", "zoom-none", nullptr},
    {"zoom-in", "zoom-in", nullptr},
    {"zoom-out", "zoom-out", nullptr},
    {"fit-page", "fit-page", nullptr},
    {"actual-size", "actual-size", nullptr},
    {"fit-width", "fit-width", nullptr},
    {"find", "find", nullptr},
    {"sticky-note", "note", nullptr},
    {"single", "layout-single", nullptr},
    {"continuous", "layout-continuous", nullptr},
    {"facing-continuous", "layout-continuous-facing", nullptr},
    {"facing", "layout-facing", nullptr},
    {"rotate-right", "rotate-clockwise", nullptr},
    {"rotate-left", "rotate-counterclockwise", nullptr},
    {"highlight", nullptr,
     "<rect x='3' y='9' width='18' height='8' fill='#ffe94d'/><path d='M6 15 L9 6 H11 L14 15 M7.2 12 H12.8' "
     "fill='none' stroke='#1f2d3d' stroke-width='1.6'/><path d='M16 15 V7' stroke='#1f2d3d' stroke-width='1.6'/>"},
    {"cross-out", nullptr,
     "<path d='M5 17 L8.5 6 H10.5 L14 17 M6.5 13 H12.5' fill='none' stroke='#1f2d3d' stroke-width='1.6'/>"
     "<path d='M3 11 H21' stroke='#d32f2f' stroke-width='2'/>"},
    {"underline", nullptr,
     "<path d='M5 16 L8.5 5 H10.5 L14 16 M6.5 12 H12.5' fill='none' stroke='#1f2d3d' stroke-width='1.6'/>"
     "<path d='M3 20 H21' stroke='#2e7d32' stroke-width='2'/>"},
    {"typewriter", nullptr,
     "<rect x='3' y='10' width='18' height='10' rx='1.5' fill='#cfd8dc' stroke='#37474f' stroke-width='1.2'/>"
     "<rect x='6' y='4' width='12' height='7' fill='#fff' stroke='#37474f' stroke-width='1.2'/>"
     "<path d='M6 14 H8 M10 14 H12 M14 14 H16 M7 17 H17' stroke='#37474f' stroke-width='1.4'/>"},
    {"import", nullptr,
     "<path d='M6 3 H15 L19 7 V21 H6 Z' fill='#fff' stroke='#37474f' stroke-width='1.2'/>"
     "<path d='M1 13 H11 M8 10 L11 13 L8 16' fill='none' stroke='#2e7d32' stroke-width='2'/>"},
    {"export", nullptr,
     "<path d='M3 3 H12 L16 7 V21 H3 Z' fill='#fff' stroke='#37474f' stroke-width='1.2'/>"
     "<path d='M10 13 H22 M19 10 L22 13 L19 16' fill='none' stroke='#1565c0' stroke-width='2'/>"},
    {"reset", nullptr,
     "<path d='M6 5 H15 L19 9 V21 H6 Z' fill='#fff' stroke='#37474f' stroke-width='1.2'/>"
     "<path d='M9 12 A4 4 0 1 1 10 17' fill='none' stroke='#c62828' stroke-width='1.8'/>"
     "<path d='M7 11 L9 14 L11 11 Z' fill='#c62828'/>"},
    {"text-field", nullptr,
     "<rect x='2' y='7' width='20' height='10' fill='#fff' stroke='#37474f' stroke-width='1.4'/>"
     "<path d='M5 10 H8 M6.5 10 V14 M11 9 V15' stroke='#1f2d3d' stroke-width='1.3'/>"},
    {"check-box", nullptr,
     "<rect x='4' y='4' width='16' height='16' fill='#fff' stroke='#37474f' stroke-width='1.4'/>"
     "<path d='M7 12 L10.5 15.5 L17 8' fill='none' stroke='#2e7d32' stroke-width='2.2'/>"},
    {"radio-button", nullptr,
     "<circle cx='12' cy='12' r='8' fill='#fff' stroke='#37474f' stroke-width='1.4'/>"
     "<circle cx='12' cy='12' r='4' fill='#1565c0'/>"},
    {"combo-box", nullptr,
     "<rect x='2' y='7' width='20' height='10' fill='#fff' stroke='#37474f' stroke-width='1.4'/>"
     "<rect x='15' y='7' width='7' height='10' fill='#dde6f3' stroke='#37474f' stroke-width='1.4'/>"
     "<path d='M16.5 11 L18.5 13.5 L20.5 11 Z' fill='#1f2d3d'/>"},
    {"list-box", nullptr,
     "<rect x='3' y='3' width='18' height='18' fill='#fff' stroke='#37474f' stroke-width='1.4'/>"
     "<rect x='4' y='9' width='16' height='4' fill='#90caf9'/>"
     "<path d='M6 7 H16 M6 11 H16 M6 15 H16 M6 18 H13' stroke='#1f2d3d' stroke-width='1.2'/>"},
    {"push-button", nullptr,
     "<rect x='2' y='6' width='20' height='12' rx='3' fill='#dde6f3' stroke='#37474f' stroke-width='1.4'/>"
     "<path d='M7 12 H17' stroke='#1f2d3d' stroke-width='1.6'/>"},
    {"document-script", nullptr,
     "<path d='M5 3 H15 L19 7 V21 H5 Z' fill='#fff' stroke='#37474f' stroke-width='1.2'/>"
     "<path d='M10 10 L7 13 L10 16 M14 10 L17 13 L14 16' fill='none' stroke='#6a1b9a' stroke-width='1.6'/>"},
    {"console", nullptr,
     "<rect x='2' y='4' width='20' height='16' rx='1.5' fill='#263238'/>"
     "<path d='M5 9 L8 12 L5 15 M10 15 H15' fill='none' stroke='#b2ff59' stroke-width='1.6'/>"},
    {"mail", nullptr,
     "<rect x='2' y='5' width='20' height='14' fill='#fff' stroke='#37474f' stroke-width='1.4'/>"
     "<path d='M2 5 L12 13 L22 5' fill='none' stroke='#37474f' stroke-width='1.4'/>"},
    {"send", nullptr,
     "<path d='M2 12 L22 3 L16 21 L11 14 Z' fill='#dde6f3' stroke='#1565c0' stroke-width='1.4' "
     "stroke-linejoin='round'/><path d='M11 14 L22 3' stroke='#1565c0' stroke-width='1.2'/>"},
    {"open", "open", nullptr},
    {"save", "save", nullptr},
    {"save-as", "save-as", nullptr},
    {"print", "print", nullptr},
    {"close", "close", nullptr},
    {"exit", "exit", nullptr},
    {"edit-pdf", "content-edit", nullptr},
    {"show-hide", "show-hide", nullptr},
    {"help", "help", nullptr},
};

KitImage FwImageOf(const FwImage& image)
{
    KitImage out;
    // The icon wins when it is set. Without one, svg must not be null, because FwSvg appends it to
    // a string.
    if (image.icon)
        out.icon = image.icon;
    else
        out.svg = FwSvg(image.svg);
    return out;
}

// The picture itself rather than a strip index, as AddPanel takes it for a panel's own icon. An
// unknown name gives an empty image instead of reading outside the table.
KitImage FwIcon(const char* name)
{
    const int index = CFormwiseRibbon::ImageIndex(name);
    return index < 0 ? KitImage{} : FwImageOf(kFwImages[index]);
}

// Adds the whole table in its own order to both strips, so the n-th row is image n in small and
// large alike. A category whose buttons come from FwButton needs this call, since those buttons
// hold nothing but the index.
void FwFillStrips(vq::ui::KitCategory& category)
{
    for (const FwImage& image : kFwImages) {
        category.SmallImages().Add(FwImageOf(image));
        category.LargeImages().Add(FwImageOf(image));
    }
}

// A button with both images at name's place.
KitElement* FwButton(int id, const char* text, const char* image, bool alwaysDescription = false)
{
    // The same index goes to the small and the large image, which works because FwFillStrips fills
    // both strips alike. A misspelt image name is not reported: the button simply gets index -1.
    auto* button = new KitElement(KitClass::Button, id, text);
    const int index = CFormwiseRibbon::ImageIndex(image);
    button->SetSmallImage(index);
    button->SetLargeImage(index);
    button->SetAlwaysShowDescription(alwaysDescription);
    // The description starts as a copy of the button's text. A caller that wants other words sets
    // them afterwards, as BuildHome does for the highlight tools.
    if (alwaysDescription)
        button->SetDescription(text);
    return button;
}

void FwAdd(vq::ui::KitPanel& panel, KitElement* element) { panel.Add(element); }

void FwAddSub(KitElement& parent, KitElement* item) { parent.AddSubItem(item); }

}  // namespace

// Gives the row's position in kFwImages by a linear search for an exact, case-sensitive match, or
// -1 when there is none. Should two rows share a name, the first is found. Inserting a row in the
// middle moves the index of all rows after it, so code should ask by name and not store numbers of
// its own.
int CFormwiseRibbon::ImageIndex(const std::string& name)
{
    for (std::size_t i = 0; i < std::size(kFwImages); ++i)
        if (name == kFwImages[i].name)
            return static_cast<int>(i);
    return -1;
}

CFormwiseRibbon::CFormwiseRibbon(vq::ui::KitBar& bar) : mBar(bar)
{
    // Looked up once here and used by SyncToolButtons for the three marking tools; the zoom and
    // edit images are looked up there by name each time.
    mHighlightImage = ImageIndex("highlight");
    mCrossOutImage = ImageIndex("cross-out");
    mUnderlineImage = ImageIndex("underline");
    // The order of these calls is the order in which the categories are added to the bar: the main
    // menu first, then Home, Design and View.
    BuildMenu();
    BuildHome();
    BuildDesign();
    BuildView();
    mBar.SetQuickAccessCommands({kFwCmdOpen, kFwCmdSave, kFwCmdPrint});
    // This button has no text, so its tooltip is what names it.
    auto* help = new KitElement(KitClass::Button, kFwCmdHelp, "");
    help->SetSmallImage(ImageIndex("help"));
    help->SetToolTip("Help");
    mBar.AddToTabs(help);
}

void CFormwiseRibbon::BuildMenu()
{
    vq::ui::KitBar::MainButton& button = mBar.ApplicationButton();
    button.image.icon = "app-button";
    button.toolTip = "Velto PDF Button";
    button.description =
        "Click here to see everything you can do \nwith your document, including saving \nand printing.";
    button.width = button.height = 45;
    vq::ui::KitPanel* menu = mBar.AddMainCategory("Main");
    // The main category exists only after AddMainCategory above, so the strips are filled here,
    // before the buttons that point into them are added.
    FwFillStrips(*mBar.MainCategory());

    FwAdd(*menu, FwButton(kFwCmdOpen, "&Open...", "open"));
    KitElement* save = FwButton(kFwCmdSave, "&Save", "save");
    // Labels serve as headings inside a submenu and carry id 0, which is none of the frame's
    // commands.
    FwAddSub(*save, new KitElement(KitClass::Label, 0, "Save"));
    FwAddSub(*save, FwButton(kFwCmdOpenForEditing, "Open PDF for Editing", "edit-pdf", true));
    FwAdd(*menu, save);
    FwAdd(*menu, FwButton(kFwCmdSaveAs, "Save &As...", "save-as"));
    FwAdd(*menu, new KitElement(KitClass::Separator, 0, ""));
    KitElement* print = FwButton(kFwCmdPrint, "&Print", "print");
    print->SetKeyTip("p");
    FwAdd(*menu, print);
    KitElement* send = FwButton(kFwCmdSend, "Send", "send");
    FwAddSub(*send, new KitElement(KitClass::Label, 0, "Send A copy of the document to other people"));
    FwAddSub(*send, FwButton(kFwCmdMail, "E-mail", "mail", true));
    send->SetDefaultCommand(false);
    FwAdd(*menu, send);
    FwAdd(*menu, new KitElement(KitClass::Separator, 0, ""));
    KitElement* close = FwButton(kFwCmdClose, "&Close", "close");
    FwAddSub(*close, new KitElement(KitClass::Label, 0, "Close"));
    // The same command and image also stand under Save, so both entries lead to one handler.
    FwAddSub(*close, FwButton(kFwCmdOpenForEditing, "Open PDF for Editing", "edit-pdf", true));
    FwAdd(*menu, close);
    // The ids from 57616 to 57631 lie below kFwCmdEditFirst, which leaves room for 16 entries when
    // they are numbered one after another.
    mBar.EnableRecentFiles("Recent Documents", kFwCmdRecentFirst);
    mBar.AddToBottom(FwButton(kFwCmdExit, "E&xit", "exit"));
}

// Builds the Tools panel that the three tabs share. variant is 0 for Home, 1 for Design and 2 for
// View; it picks the tools and is also the index into mZoomTools, so each tab must pass its own
// number or one zoom button would replace another there and no longer be updated.
void CFormwiseRibbon::BuildToolsPanel(vq::ui::KitCategory& category, int variant)
{
    vq::ui::KitPanel* tools = category.AddPanel("Tools", FwIcon("hand"));
    tools->Add(FwButton(kFwCmdHand, "Hand", "hand"));
    // Home and View: Copy Text; Design: the edit tools.
    if (variant == 1) {
        // The group button has its own id, kFwCmdEditFields, apart from the two tools below it. It
        // starts with the face of the edit tool, and SyncToolButtons swaps that face when either
        // tool is chosen.
        KitElement* edit = FwButton(kFwCmdEditFields, "Edit Fields", "edit-fields");
        FwAddSub(*edit, FwButton(kFwCmdEditFormFields, "Edit Form Fields", "edit-fields", true));
        FwAddSub(*edit, FwButton(kFwCmdCopyText, "Copy Text", "copy-text", true));
        tools->Add(edit);
        // Set for Design alone, so the plain Copy Text buttons of Home and View are never given
        // another face.
        mEditTools = edit;
    } else {
        tools->Add(FwButton(kFwCmdCopyText, "Copy Text", "copy-text"));
    }
    // Starts with the Zoom Out face but sends kFwCmdZoomTools; the two zoom tools and the fit
    // commands beneath it send their own ids.
    KitElement* zoom = FwButton(kFwCmdZoomTools, "Zoom Out", "zoom-out");
    FwAddSub(*zoom, FwButton(kFwCmdZoomIn, "Zoom In", "zoom-in", true));
    FwAddSub(*zoom, FwButton(kFwCmdZoomOut, "Zoom Out", "zoom-out", true));
    FwAddSub(*zoom, FwButton(kFwCmdFitPage, "Fit Page", "fit-page"));
    FwAddSub(*zoom, FwButton(kFwCmdActualSize, "Actual Size", "actual-size"));
    FwAddSub(*zoom, FwButton(kFwCmdFitWidth, "Fit Width", "fit-width"));
    const char* percents[] = {"800%", "400%", "200%", "150%", "125%", "100%", "75%", "50%", "25%"};
    // The ids run on from the one after kFwCmdZoom1600, so the list must keep its order: "800%"
    // sends 32915, "100%" at i = 5 sends 32920 and "25%" sends 32923, just short of kFwCmdZoom12.
    for (int i = 0; i < 9; ++i)
        FwAddSub(*zoom, new KitElement(KitClass::Button, kFwCmdZoom1600 + 1 + i, percents[i]));
    tools->Add(zoom);
    // Kept so that SyncToolButtons can change the zoom button of all three tabs together.
    mZoomTools[variant] = zoom;
}

void CFormwiseRibbon::BuildHome()
{
    vq::ui::KitCategory* home = mBar.AddCategory("&Home");
    FwFillStrips(*home);
    BuildToolsPanel(*home, 0);

    vq::ui::KitPanel* data = home->AddPanel("Form Data", FwIcon("import"));
    data->Add(FwButton(kFwCmdImport, "Import", "import"));
    data->Add(FwButton(kFwCmdExport, "Export", "export"));
    data->Add(FwButton(kFwCmdReset, "Reset", "reset"));

    vq::ui::KitPanel* comment = home->AddPanel("Comment", FwIcon("sticky-note"));
    comment->Add(FwButton(kFwCmdStickyNote, "Sticky Note", "sticky-note"));
    // The group's first face matches the first entry of the table below. Its id is
    // kFwCmdHighlightTools, while the entries send the id of the marking tool they name.
    KitElement* highlight = FwButton(kFwCmdHighlightTools, "Highlight Text", "highlight");
    struct {
        int id;
        const char* text;
        const char* description;
        const char* image;
    } marks[] = {
        {kFwCmdHighlight, "Highlight Text", "Marks text with a highlight", "highlight"},
        {kFwCmdCrossOut, "Cross-Out Text", "Strikes text out", "cross-out"},
        {kFwCmdUnderline, "Underline Text", "Underlines text", "underline"},
    };
    for (const auto& mark : marks) {
        KitElement* item = FwButton(mark.id, mark.text, mark.image, true);
        // Replaces the copy of the text that FwButton put there. These words appear again in
        // SyncToolButtons, where the chosen tool's text, description and tooltip go to the group
        // button, so both places should change together.
        item->SetDescription(mark.description);
        item->SetToolTip(mark.text);
        FwAddSub(*highlight, item);
    }
    comment->Add(highlight);
    // Only Home has this group, so one pointer is enough, unlike the zoom buttons.
    mHighlight = highlight;
    comment->Add(FwButton(kFwCmdTypewriter, "Typewriter", "typewriter"));

    vq::ui::KitPanel* show = home->AddPanel("Show/Hide", FwIcon("show-hide"));
    // Plain check boxes made without FwButton, so they take no image from the strips.
    show->Add(new KitElement(KitClass::CheckBox, kFwCmdShowFields, "Form Fields"));
    show->Add(new KitElement(KitClass::CheckBox, kFwCmdShowBookmarks, "Bookmarks"));

    vq::ui::KitPanel* search = home->AddPanel("Search", FwIcon("find"));
    search->Add(FwButton(kFwCmdFind, "Find", "find"));

    // Only for the quick access toolbar.
    KitElement* undo = FwButton(kFwCmdUndo, "Undo", "undo");
    for (int i = 1; i <= 5; ++i)
        FwAddSub(*undo, new KitElement(KitClass::Button, 0, "Undo Item " + std::to_string(i)));
    home->AddHidden(undo);
}

void CFormwiseRibbon::BuildDesign()
{
    vq::ui::KitCategory* design = mBar.AddCategory("Design");
    FwFillStrips(*design);
    // Variant 1 gives this tab the edit group in place of the plain Copy Text button, and is the
    // call that sets mEditTools.
    BuildToolsPanel(*design, 1);
    vq::ui::KitPanel* fields = design->AddPanel("Form Fields", FwIcon("text-field"));
    fields->Add(FwButton(kFwCmdTextField, "Text Field", "text-field"));
    fields->Add(FwButton(kFwCmdCheckBox, "Check Box", "check-box"));
    fields->Add(FwButton(kFwCmdRadioButton, "Radio Button", "radio-button"));
    fields->Add(FwButton(kFwCmdComboBox, "Combo Box", "combo-box"));
    fields->Add(FwButton(kFwCmdListBox, "List Box", "list-box"));
    fields->Add(FwButton(kFwCmdPushButton, "Push Button", "push-button"));
    vq::ui::KitPanel* scripts = design->AddPanel("JavaScript", FwIcon("document-script"));
    scripts->Add(FwButton(kFwCmdDocumentScripts, "Document Level", "document-script"));
    scripts->Add(FwButton(kFwCmdConsole, "Console", "console"));
}

void CFormwiseRibbon::BuildView()
{
    vq::ui::KitCategory* view = mBar.AddCategory("&View");
    FwFillStrips(*view);
    // Variant 2 has the same tools as Home but its own place in mZoomTools.
    BuildToolsPanel(*view, 2);
    vq::ui::KitPanel* display = view->AddPanel("Page Display", FwIcon("single"));
    display->Add(FwButton(kFwCmdSingle, "Single", "single"));
    display->Add(FwButton(kFwCmdContinuous, "Continuous", "continuous"));
    display->Add(FwButton(kFwCmdFacing, "Facing", "facing"));
    display->Add(FwButton(kFwCmdFacingContinuous, "Facing Continuous", "facing-continuous"));
    vq::ui::KitPanel* rotate = view->AddPanel("Rotate", FwIcon("rotate-right"));
    rotate->Add(FwButton(kFwCmdRotateLeft, "Left", "rotate-left"));
    rotate->Add(FwButton(kFwCmdRotateRight, "Right", "rotate-right"));
    vq::ui::KitPanel* fit = view->AddPanel("Make Page", FwIcon("fit-page"));
    // These three send the same ids as the entries under the zoom button in the Tools panel, so
    // both ways lead to the same command.
    fit->Add(FwButton(kFwCmdActualSize, "Actual Size", "actual-size"));
    fit->Add(FwButton(kFwCmdFitPage, "Fit Page", "fit-page"));
    fit->Add(FwButton(kFwCmdFitWidth, "Fit Width", "fit-width"));
}

// Gives a group button the face of the tool that command chose, and returns whether the command
// was one of these tools. Only image, text, description and tooltip change; the button's own id
// stays, so the zoom button still sends kFwCmdZoomTools after it has turned into "Zoom In". The
// ids of the groups themselves, such as kFwCmdEditFields, are not handled here and return false.
bool CFormwiseRibbon::SyncToolButtons(int command)
{
    const auto show = [](KitElement* button, int image, const std::string& text, const std::string& description,
                         const std::string& tip) {
        // A group that was not built is passed over, and the command still counts as handled.
        if (!button)
            return;
        button->SetLargeImage(image);
        button->SetSmallImage(image);
        button->SetText(text);
        button->SetDescription(description);
        button->SetToolTip(tip);
    };
    switch (command) {
    case kFwCmdZoomIn:
    case kFwCmdZoomOut: {
        const bool in = command == kFwCmdZoomIn;
        // The zoom tool is one choice for the whole window, so the button on each tab has to show
        // it, not just the one on the tab in use.
        for (KitElement* zoom : mZoomTools)
            show(zoom, ImageIndex(in ? "zoom-in" : "zoom-out"), in ? "Zoom In" : "Zoom Out", "Select a zoom tool",
                 "Zoom Tool");
        break;
    }
    case kFwCmdEditFormFields:
        // The empty tip clears the tooltip, while the zoom and highlight groups set one.
        show(mEditTools, ImageIndex("edit-fields"), "Edit Form Fields", "Edit Form Fields", "");
        break;
    case kFwCmdCopyText:
        show(mEditTools, ImageIndex("copy-text"), "Copy Text", "Copy Text", "");
        break;
    case kFwCmdHighlight:
        show(mHighlight, mHighlightImage, "Highlight Text", "Marks text with a highlight", "Highlight Text");
        break;
    case kFwCmdCrossOut:
        show(mHighlight, mCrossOutImage, "Cross-Out Text", "Strikes text out", "Cross-Out Text");
        break;
    case kFwCmdUnderline:
        show(mHighlight, mUnderlineImage, "Underline Text", "Underlines text", "Underline Text");
        break;
    default:
        // Leaves before the bar is told of a change, since no button was touched.
        return false;
    }
    // Told once after the switch, so the three zoom buttons cause a single notice.
    mBar.Changed(false);
    return true;
}
