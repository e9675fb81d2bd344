/*
 * Runs a modeless settings window for making page links and stores what it shows in a cab.
 * ShowPageLinksDialog builds the window once, keeps it behind a weak reference and shows it again
 * later; closing or cancelling hides it and leaves it alive. Values go from the cab through
 * PageLinksFields to the controls when the window opens, and back the same way when "Create Links"
 * is pressed, just before CreatePageLinks reads the cab. Application notifications hide and show
 * the window as documents are deactivated and activated, and destroy it at shutdown.
 */
#include "plugins/V5Links/PageLinksDialog.h"

#include <iterator>

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Links/LinkPropertyRows.h"
#include "plugins/V5Links/LinkStyleAction.h"
#include "plugins/V5Links/LinksPlugIn.h"
#include "plugins/V5Links/LinksStrings.h"
#include "plugins/V5Links/PageLinks.h"

namespace v5links {

namespace {

using plugshell::AppendChoices;
using plugshell::ControlOf;
using plugshell::SelectOrFirst;

using namespace vq::ui;
using namespace vq::hft;

constexpr int kPageLinkType = 1024, kPageLinkWidth = 1025, kPageLinkStyle = 1027, kPageLinkColor = 1001, kPageLinkMagnification = 1026, kPageLinkZoom = 1035,
              kPageLinkSpin = 1008, kScan = 1030, kDefined = 1033, kRangeRadio = 1031, kRange = 1034;
// Matched by position: type, width, style, colour, magnification, zoom, spin. OnInitDialog passes
// the values to ShowLinkProperties in the same order, without the spin.
constexpr LinkPropertyIds kPageLinkProperties = {kPageLinkType, kPageLinkWidth, kPageLinkStyle, kPageLinkColor, kPageLinkMagnification, kPageLinkZoom, kPageLinkSpin};
constexpr int kPageLinkZoomLow = 12, kPageLinkZoomHigh = 6400;

// Rows with id -1 are frames and captions that the code below does not look up. The two Custom
// rows, colour and spin, are built by CreateCustomControl. The group style on "Scan" starts the
// radio group that "Range" joins.
constexpr ControlTemplate kPageLinksControls[] = {
    {-1, ControlKind::GroupBox, "Link properties", {7, 7, 226, 112}, kStyleNone},
    {-1, ControlKind::Label, "Li&nk type:", {14, 22, 60, 8}, kStyleNone},
    {kPageLinkType, ControlKind::DropDownList, "", {80, 20, 146, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Line thickness:", {14, 40, 60, 8}, kStyleNone},
    {kPageLinkWidth, ControlKind::DropDownList, "", {80, 38, 146, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Style:", {14, 58, 60, 8}, kStyleNone},
    {kPageLinkStyle, ControlKind::DropDownList, "", {80, 56, 146, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Color:", {14, 76, 60, 8}, kStyleNone},
    {kPageLinkColor, ControlKind::Custom, "", {80, 73, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Magnification:", {14, 96, 60, 8}, kStyleNone},
    {kPageLinkMagnification, ControlKind::DropDownList, "", {80, 94, 86, 14}, kStyleNone},
    {kPageLinkZoom, ControlKind::Edit, "", {170, 94, 36, 14}, kStyleNone},
    {kPageLinkSpin, ControlKind::Custom, "", {206, 94, 10, 14}, kStyleNone},
    {-1, ControlKind::Label, "%", {218, 96, 10, 8}, kStyleNone},
    {-1, ControlKind::GroupBox, "Pages", {7, 124, 226, 52}, kStyleNone},
    {kScan, ControlKind::RadioButton, "Sc&an:", {14, 139, 50, 10}, kStyleGroup},
    {kDefined, ControlKind::DropDownList, "", {80, 137, 146, 14}, kStyleNone},
    {kRangeRadio, ControlKind::RadioButton, "Ran&ge:", {14, 158, 50, 10}, kStyleNone},
    {kRange, ControlKind::Edit, "", {80, 156, 70, 14}, kStyleNone},
    {-1, ControlKind::Label, "(E.g. 1,4-6,8-9)", {154, 158, 72, 8}, kStyleNone},
    {1, ControlKind::DefaultButton, "C&reate Links", {118, 184, 56, 14}, kStyleNone},
    {2, ControlKind::Button, "&Cancel", {178, 184, 55, 14}, kStyleNone},
};
constexpr DialogTemplate kPageLinksTemplate = {1013, "Auto Page Links", "Tahoma", 8, 240, 206,
                                      kDialogModalFrame | kDialogSysMenu, kPageLinksControls, std::size(kPageLinksControls)};

// Takes the active document off its current tool once the window is finished with. With no active
// document it does nothing, and a failing call is swallowed.
void MakeDefaultTool()
{
    try {
        const AVDoc av = VqAVAppGetActiveDoc();
        if (av)
            VqAVDocSetActiveTool(av, VqAVAppGetDefaultTool(), 1);
    } catch (const CVqException&) {
    }
}

class CCreatePageLinksDlg;
wxWeakRef<CCreatePageLinksDlg>& KeptPageLinksDialog();

void OnDeactivated(AVDoc, void*);
void OnActivated(AVDoc doc, void*);
void OnShutdown(void*);
// Registering and unregistering both use this one table, so the procedures given back are the ones
// that were handed in.
const plugshell::Notification kNotifications[] = {
    {1002, plugshell::NotificationProc(&OnShutdown)},
    {1007, plugshell::NotificationProc(&OnDeactivated)},
    {1006, plugshell::NotificationProc(&OnActivated)},
};

// The window reads its cab once, in OnInitDialog, and writes it when "Create Links" is pressed;
// Cancel leaves the cab as it was. The window position is added in the destructor.
class CCreatePageLinksDlg : public TemplateDialog {
public:
    explicit CCreatePageLinksDlg(ASCab cab) : TemplateDialog(kPageLinksTemplate), mCab(cab)
    {
        // Without a stored cab the window makes a private one, so loading and saving work the same
        // way; those settings last as long as the window does.
        if (!mCab) {
            mCab = VqASCabNew();
            mOwnsCab = true;
        }
    }
    ~CCreatePageLinksDlg() override
    {
        // The position has to be written before an owned cab is destroyed. Exceptions are caught
        // here because one leaving a destructor would end the program.
        try {
            const wxPoint at = GetPosition();
            VqASCabPutInt(mCab, kKeyWindowX, at.x);
            VqASCabPutInt(mCab, kKeyWindowY, at.y);
            VqAVAppUnregisterDialogWindow(static_cast<wxWindow*>(this));
            plugshell::UnregisterNotifications(kNotifications, PlugInIdentity());
            if (mOwnsCab)
                VqASCabDestroy(mCab);
        } catch (const CVqException&) {
        }
    }

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        return MakeLinkPropertyControl(parent, control, rect, kPageLinkProperties, kPageLinkZoomLow, kPageLinkZoomHigh);
    }
    bool OnInitDialog() override
    {
        try {
            // A failure here does not keep the window from opening; it then just misses the
            // notifications.
            VqAVAppRegisterDialogWindow(static_cast<wxWindow*>(this));
            plugshell::RegisterNotifications(kNotifications, PlugInIdentity());
        } catch (const CVqException&) {
        }
        // The position in this list is the number stored as `defined`: 0 is all pages, 5 the
        // current page. The list must be filled before SelectOrFirst can select from it.
        AppendChoices(ControlOf<wxChoice>(*this, kDefined),
             {"All pages", "Odd pages", "Even pages", "First page", "Last page", "Current page"});
        const PageLinksFields f = LoadPageLinksFields(mCab);
        ShowLinkProperties(*this, kPageLinkProperties, {f.styleType, f.width, f.style, f.color, f.magnification, f.zoom},
                           kPageLinkZoomLow, kPageLinkZoomHigh);
        SelectOrFirst(ControlOf<wxChoice>(*this, kDefined), f.defined);
        // Any value of defType other than 0 selects "Range", so one of the two buttons is set
        // whatever the cab holds.
        ControlOf<wxRadioButton>(*this, kScan)->SetValue(f.defType == 0);
        ControlOf<wxRadioButton>(*this, kRangeRadio)->SetValue(f.defType != 0);
        // ChangeValue sets the text without sending a text event, unlike SetValue.
        ControlOf<wxTextCtrl>(*this, kRange)->ChangeValue(wxString::FromUTF8(f.range.c_str()));
        // The link type and the magnification decide which other rows can be used, so a new choice
        // in either one refreshes the enabled state.
        for (int id : {kPageLinkType, kPageLinkMagnification})
            ControlOf<wxChoice>(*this, id)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); });
        Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { UpdateControls(); });
        // The zoom is corrected when the field loses the focus, not while typing, so a half-typed
        // number is left alone. The number is read with a decimal point whatever the locale; text
        // that is no number counts as 0 and is then put through ClampKeywordZoom.
        ControlOf<wxTextCtrl>(*this, kPageLinkZoom)->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            auto* zoom = ControlOf<wxTextCtrl>(*this, kPageLinkZoom);
            double value = 0;
            if (!zoom->GetValue().ToCDouble(&value))
                value = 0;
            zoom->ChangeValue(wxString::FromCDouble(ClampKeywordZoom(value)));
            // Without Skip the text control would not get its own focus handling.
            e.Skip();
        });
        // The title bar's close button takes the same way as Cancel, so the window is hidden and
        // KeptPageLinksDialog stays filled.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
        // Setting the controls above does not run the handlers, so the enabled state is brought in
        // line once by hand.
        UpdateControls();
        plugshell::AttachDialogHeader(this, LinksString(kStrPageLinksTitle), LinksString(kStrPageLinksDescription2),
                                      plugshell::IconOf(PlugInIcon("link-page-large")));
        return true;
    }
    // "Create Links".
    void OnOK() override
    {
        // The cab is written first because CreatePageLinks takes its settings from it, not from
        // the controls.
        SaveSettings();
        Hide();
        try {
            // The document is looked up at the click: the window is modeless, and another document
            // may have become active since it was opened.
            const AVDoc av = VqAVAppGetActiveDoc();
            if (const PDDoc doc = av ? VqAVDocGetPDDoc(av) : nullptr)
                CreatePageLinks(doc, mCab);
        } catch (const CVqException&) {
        }
        // The tool is put back after the run, and also when the run failed or there was no
        // document.
        MakeDefaultTool();
    }
    void OnCancel() override
    {
        Hide();
        MakeDefaultTool();
    }

private:
    // Collects the controls into a fresh PageLinksFields and replaces the cab's content with it.
    void SaveSettings()
    {
        PageLinksFields f;
        f.styleType = ControlOf<wxChoice>(*this, kPageLinkType)->GetSelection();
        f.width = ControlOf<wxChoice>(*this, kPageLinkWidth)->GetSelection();
        f.style = ControlOf<wxChoice>(*this, kPageLinkStyle)->GetSelection();
        f.magnification = ControlOf<wxChoice>(*this, kPageLinkMagnification)->GetSelection();
        double zoom = 0;
        // The fraction is dropped, so 125.9 is stored as 125; text that is no number is stored as
        // 0.
        f.zoom = ControlOf<wxTextCtrl>(*this, kPageLinkZoom)->GetValue().ToCDouble(&zoom) ? static_cast<int>(zoom) : 0;
        f.defType = ControlOf<wxRadioButton>(*this, kScan)->GetValue() ? 0 : 1;
        f.defined = ControlOf<wxChoice>(*this, kDefined)->GetSelection();
        f.range = ControlOf<wxTextCtrl>(*this, kRange)->GetValue().utf8_string();
        f.color = ShownLinkColour(*this, kPageLinkProperties);
        SavePageLinksFields(mCab, f);
    }
    void UpdateControls()
    {
        EnableLinkProperties(*this, kPageLinkProperties);
        // The range text can be edited only while "Scan" is off.
        Item(kRange)->Enable(!ControlOf<wxRadioButton>(*this, kScan)->GetValue());
    }

    ASCab mCab;
    bool mOwnsCab = false;
};

// The weak reference empties itself when the window is deleted, for instance together with the
// main window that owns it, so no caller is left with a dangling pointer.
wxWeakRef<CCreatePageLinksDlg>& KeptPageLinksDialog()
{
    static wxWeakRef<CCreatePageLinksDlg> dialog;
    return dialog;
}

// Hides the window whichever document is deactivated; OnActivated brings it back if the next
// document calls for it.
void OnDeactivated(AVDoc, void*)
{
    if (KeptPageLinksDialog() && KeptPageLinksDialog()->IsShown())
        KeptPageLinksDialog()->Hide();
}

// The active tool belongs to a document, so the window returns just for a document whose own tool
// is "CreatePageLink".
void OnActivated(AVDoc doc, void*)
{
    try {
        const AVTool tool = doc ? VqAVDocGetActiveTool(doc) : nullptr;
        if (KeptPageLinksDialog() && tool && VqAVToolGetType(tool) == VqASAtomFromString("CreatePageLink"))
            KeptPageLinksDialog()->Show();
    } catch (const CVqException&) {
    }
}

void OnShutdown(void*) { DestroyPageLinksDialog(); }

}  // namespace

// Reads the settings, giving a default for each missing key. The defaults repeat those of
// PageLinksFields, which a null cab returns unchanged, so the two sets must be changed together.
PageLinksFields LoadPageLinksFields(ASCab cab)
{
    PageLinksFields f;
    if (!cab)
        return f;
    f.styleType = VqASCabGetInt(cab, kKeyStyleType, 1);
    f.width = VqASCabGetInt(cab, kKeyStyleWidth, 0);
    f.style = VqASCabGetInt(cab, kKeyStyleStyle, 0);
    f.color = ColorFromCab(cab, true);
    f.magnification = VqASCabGetInt(cab, kKeyMagnification, 0);
    f.zoom = VqASCabGetInt(cab, kKeyZoom, 100);
    f.defType = VqASCabGetInt(cab, "kPILPagesDefType", 0);
    f.defined = VqASCabGetInt(cab, "kPILPagesDefined", 5);
    // The text is copied into the string, so the fields do not depend on the cab afterwards; a
    // missing key leaves the range empty.
    if (const char* range = VqASCabGetString(cab, "kPILPagesRange"))
        f.range = range;
    return f;
}

void SavePageLinksFields(ASCab cab, const PageLinksFields& f)
{
    // Emptying also drops keys that are not written below, such as the window position, which the
    // dialog's destructor stores again.
    VqASCabMakeEmpty(cab);
    VqASCabPutInt(cab, kKeyStyleType, f.styleType);
    VqASCabPutInt(cab, kKeyStyleWidth, f.width);
    VqASCabPutInt(cab, kKeyStyleStyle, f.style);
    VqASCabPutInt(cab, kKeyMagnification, f.magnification);
    VqASCabPutInt(cab, kKeyZoom, f.zoom);
    VqASCabPutInt(cab, "kPILPagesDefType", f.defType);
    VqASCabPutInt(cab, "kPILPagesDefined", f.defined);
    // An empty range is left out, and LoadPageLinksFields reads the missing key as an empty text.
    if (!f.range.empty())
        VqASCabPutString(cab, "kPILPagesRange", CabText(f.range));
    VqASCabPutInt(cab, kKeyColorSpace, 1);
    // Components go from 0..255 to 0..1: 255 becomes 1.0 and 51 becomes 0.2.
    VqASCabPutDouble(cab, kKeyColorValue[0], f.color.red / 255.0);
    VqASCabPutDouble(cab, kKeyColorValue[1], f.color.green / 255.0);
    VqASCabPutDouble(cab, kKeyColorValue[2], f.color.blue / 255.0);
    VqASCabPutDouble(cab, kKeyColorValue[3], 0);
}

// Creates the window on the first call, or after it was destroyed, and otherwise shows the kept
// one with its controls as they were left.
void ShowPageLinksDialog()
{
    auto& kept = KeptPageLinksDialog();
    if (!kept) {
        void* frame = plugshell::MainFrame();
        if (!plugshell::CanMakeWindow(frame))
            return;
        const ASCab prefs = LinksPreferences();
        // Without preferences the dialog gets a null cab and makes its own.
        auto* dialog = new CCreatePageLinksDlg(prefs ? VqASCabGetCab(prefs, "PL") : nullptr);
        // Owned by the main window, as a dialog without a parent is: it
        // stays over it and is centred on it.
        if (!dialog->CreateFromTemplate(static_cast<wxWindow*>(frame))) {
            // The reference is not yet set here, so after a failure the next call tries again from
            // the start.
            dialog->Destroy();
            return;
        }
        kept = dialog;
    }
    kept->Show();
    kept->Raise();
}

void HidePageLinksDialog()
{
    if (KeptPageLinksDialog())
        KeptPageLinksDialog()->Hide();
}

// The pointer is turned into a wxWindow* before it becomes void*, so a caller must cast it back to
// wxWindow* and to no other class. Null when there is no window.
void* PageLinksWindow() { return static_cast<wxWindow*>(KeptPageLinksDialog().get()); }

void DestroyPageLinksDialog()
{
    if (auto& kept = KeptPageLinksDialog()) {
        // Destroy may put off the deletion of a top-level window until the event loop is idle.
        // Clearing the reference at once keeps the notification handlers off the dying window and
        // lets ShowPageLinksDialog build a new one.
        kept->Destroy();
        kept = nullptr;
    }
}

}  // namespace v5links
