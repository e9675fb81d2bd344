/*
 * Puts a modeless window over a KeywordLinksController and keeps it between uses. Opening it loads
 * the cab's fields into the controls; a command first writes the controls back to the cab, since
 * the controller reads its settings there, then runs and refreshes the button states. The action
 * is the exception: choosing one passes the cab straight to ChooseKeywordAction, and the
 * destination line is then read from the cab. A weak reference holds the single window, so a
 * second request shows the same one with its state.
 */
#include "plugins/V5Links/KeywordLinksDialog.h"

#include <iterator>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Links/ActionDialogs.h"
#include "plugins/V5Links/KeywordLinks.h"
#include "plugins/V5Links/KeywordSearch.h"
#include "plugins/V5Links/KeywordSettings.h"
#include "plugins/V5Links/LinkPropertyRows.h"
#include "plugins/V5Links/LinkStyleAction.h"
#include "plugins/V5Links/LinksStrings.h"

namespace v5links {

namespace {

using plugshell::AppendChoices;
using plugshell::ControlOf;
using plugshell::SelectOrFirst;

using namespace vq::ui;
using namespace vq::hft;

constexpr int kFind = 1043, kAction = 1028, kExact = 1045, kDestination = 1047, kLinkType = 1076, kWidth = 1078,
              kStyle = 1077, kColor = 1001, kMagnification = 1080, kZoom = 1081, kSpin = 1011, kCreateAll = 1082,
              kCreate = 1083;
// The members are filled by position, so the order here must stay that of LinkPropertyIds.
constexpr LinkPropertyIds kKeywordLinkProperties = {kLinkType, kWidth, kStyle, kColor, kMagnification, kZoom, kSpin};
constexpr int kKeywordLinkZoomLow = 9, kKeywordLinkZoomHigh = 1600;

// Each rectangle is x, y, width and height: the zoom field starts at 176 and is 40 wide, so the
// spin control beside it starts at 216. The rows marked Custom, colour and spin, are built by
// CreateCustomControl.
constexpr ControlTemplate kKeywordLinksControls[] = {
    {-1, ControlKind::Label, "Fi&nd:", {10, 10, 28, 8}, kStyleNone},
    {kFind, ControlKind::Edit, "", {40, 8, 170, 14}, kStyleNone},
    {kExact, ControlKind::CheckBox, "E&xact phrase", {216, 10, 70, 10}, kStyleNone},
    {-1, ControlKind::GroupBox, "Keyword link destination", {7, 28, 280, 52}, kStyleNone},
    {-1, ControlKind::Label, "Action:", {14, 43, 48, 8}, kStyleNone},
    {kAction, ControlKind::DropDownList, "", {66, 41, 214, 14}, kStyleNone},
    {-1, ControlKind::Label, "Destination:", {14, 62, 48, 8}, kStyleNone},
    {kDestination, ControlKind::Edit, "", {66, 60, 214, 14}, kStyleReadOnly},
    {-1, ControlKind::GroupBox, "Link properties", {7, 86, 280, 90}, kStyleNone},
    {-1, ControlKind::Label, "Li&nk type:", {14, 101, 60, 8}, kStyleNone},
    {kLinkType, ControlKind::DropDownList, "", {76, 99, 90, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Color:", {176, 101, 30, 8}, kStyleNone},
    {kColor, ControlKind::Custom, "", {210, 98, 50, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Line thickness:", {14, 121, 60, 8}, kStyleNone},
    {kWidth, ControlKind::DropDownList, "", {76, 119, 90, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Style:", {176, 121, 30, 8}, kStyleNone},
    {kStyle, ControlKind::DropDownList, "", {210, 119, 70, 14}, kStyleNone},
    {-1, ControlKind::Label, "&Magnification:", {14, 141, 60, 8}, kStyleNone},
    {kMagnification, ControlKind::DropDownList, "", {76, 139, 90, 14}, kStyleNone},
    {kZoom, ControlKind::Edit, "", {176, 139, 40, 14}, kStyleNone},
    {kSpin, ControlKind::Custom, "", {216, 139, 10, 14}, kStyleNone},
    {-1, ControlKind::Label, "%", {229, 141, 10, 8}, kStyleNone},
    {-1, ControlKind::Label, "Fon&t color:", {14, 160, 60, 8}, kStyleHidden},
    {1010, ControlKind::DropDownList, "", {76, 158, 90, 14}, kStyleHidden},
    {kCreateAll, ControlKind::Button, "Create &All", {7, 184, 62, 14}, kStyleNone},
    {kCreate, ControlKind::Button, "&Create", {75, 184, 62, 14}, kStyleNone},
    {1, ControlKind::DefaultButton, "&Find Next", {155, 184, 62, 14}, kStyleNone},
    {2, ControlKind::Button, "Clo&se", {225, 184, 62, 14}, kStyleNone},
};
constexpr DialogTemplate kKeywordLinksTemplate = {1015, "Auto Keyword Links", "Tahoma", 8, 294, 206,
                                      kDialogModalFrame | kDialogSysMenu, kKeywordLinksControls, std::size(kKeywordLinksControls)};

class CKeywordLinksDlg : public TemplateDialog {
public:
    explicit CKeywordLinksDlg(ASCab cab) : TemplateDialog(kKeywordLinksTemplate), mEngine(cab) {}
    ~CKeywordLinksDlg() override
    {
        try {
            VqAVAppUnregisterDialogWindow(static_cast<wxWindow*>(this));
        } catch (const CVqException&) {
        }
    }

protected:
    wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect) override
    {
        return MakeLinkPropertyControl(parent, control, rect, kKeywordLinkProperties, kKeywordLinkZoomLow, kKeywordLinkZoomHigh);
    }

    bool OnInitDialog() override
    {
        try {
            VqAVAppRegisterDialogWindow(static_cast<wxWindow*>(this));
        } catch (const CVqException&) {
        }
        // The order counts: the position in this list is set from f.actionType and handed to
        // ChooseKeywordAction as the choice.
        AppendChoices(ControlOf<wxChoice>(*this, kAction), {"Go to a page in this document", "Go to a page in another document",
                                             "Open a web link", "Go to next instance", "No action"});
        ControlOf<wxTextCtrl>(*this, kFind)->SetMaxLength(kMaxFindChars);

        // The controls are filled before the handlers are bound, so loading doesn't count as a
        // change of the find text.
        const KeywordFields f = LoadKeywordFields(mEngine.Cab());
        ControlOf<wxTextCtrl>(*this, kFind)->ChangeValue(wxString::FromUTF8(f.find.c_str()));
        ControlOf<wxCheckBox>(*this, kExact)->SetValue(f.exact);
        SelectOrFirst(ControlOf<wxChoice>(*this, kAction), f.actionType);
        ShowLinkProperties(*this, kKeywordLinkProperties, {f.styleType, f.width, f.style, f.color, f.magnification, f.zoom},
                           kKeywordLinkZoomLow, kKeywordLinkZoomHigh);

        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreate(); }, WxId(kCreate));
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCreateAll(); }, WxId(kCreateAll));
        ControlOf<wxChoice>(*this, kAction)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnActionTypeChange(); });
        ControlOf<wxChoice>(*this, kLinkType)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); });
        ControlOf<wxChoice>(*this, kMagnification)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateControls(); });
        // An edit makes the hit out of date, so Create goes grey until the next find.
        ControlOf<wxTextCtrl>(*this, kFind)->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
            mEngine.FindTextChanged();
            UpdateControls();
        });
        ControlOf<wxTextCtrl>(*this, kZoom)->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            OnZoomKillFocus();
            // wxWidgets needs the focus event passed on for the control's own handling.
            e.Skip();
        });
        // The title bar's close box hides the window as the Close button does; the event is not
        // skipped, so the default handler doesn't run.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });

        ClearKeywordHit();
        UpdateControls();
        ShowDestination();
        const ASCab cab = mEngine.Cab();
        // Without a stored place both values are -1 and the window stays where it was created. A
        // place outside the display is dropped as well: x 2500 on a display 1920 wide is not used.
        const int x = VqASCabGetInt(cab, kKeyWindowX, -1), y = VqASCabGetInt(cab, kKeyWindowY, -1);
        if (x >= 0 && y >= 0 && wxRect(wxGetClientDisplayRect()).Contains(x, y))
            Move(x, y);
        plugshell::AttachDialogHeader(this, LinksString(kStrKeywordTitle), LinksString(kStrKeywordDescription),
                                      plugshell::IconOf(PlugInIcon("link-keyword-large")));
        return true;
    }

    // Find Next (the default button).
    void OnOK() override
    {
        // The base handler isn't called, so the window stays open for the next find. The update
        // afterwards enables Create if an occurrence was found.
        SaveSettings();
        mEngine.FindNext();
        UpdateControls();
    }
    // Close: stops a search and hides the window, which keeps its state.
    void OnCancel() override
    {
        mEngine.Close();
        // An outline still blinking must come off the page before the window goes.
        StopFlashing();
        // Only the position is stored here; edits since the last command stay in the hidden
        // controls.
        const wxPoint at = GetPosition();
        VqASCabPutInt(mEngine.Cab(), kKeyWindowX, at.x);
        VqASCabPutInt(mEngine.Cab(), kKeyWindowY, at.y);
        Hide();
    }

private:
    void SaveSettings()
    {
        // The action isn't read from its list here; OnActionTypeChange deals with it when the
        // choice is made.
        KeywordFields f;
        f.find = ControlOf<wxTextCtrl>(*this, kFind)->GetValue().utf8_string();
        f.exact = ControlOf<wxCheckBox>(*this, kExact)->GetValue();
        f.styleType = ControlOf<wxChoice>(*this, kLinkType)->GetSelection();
        f.width = ControlOf<wxChoice>(*this, kWidth)->GetSelection();
        f.style = ControlOf<wxChoice>(*this, kStyle)->GetSelection();
        f.color = ShownLinkColour(*this, kKeywordLinkProperties);
        f.magnification = ControlOf<wxChoice>(*this, kMagnification)->GetSelection();
        long zoom = 0;
        f.zoom = ControlOf<wxTextCtrl>(*this, kZoom)->GetValue().ToLong(&zoom) ? static_cast<int>(zoom) : 0;
        SaveKeywordFields(mEngine.Cab(), f);
    }
    void OnCreate()
    {
        if (!mEngine.CanCreate())
            return;
        SaveSettings();
        mEngine.Create();
        UpdateControls();
    }
    void OnCreateAll()
    {
        if (ControlOf<wxTextCtrl>(*this, kFind)->IsEmpty())
            return;
        SaveSettings();
        mEngine.CreateAll();
        UpdateControls();
    }
    void OnActionTypeChange()
    {
        const ASCab cab = mEngine.Cab();
        int pages = 0;
        try {
            const AVDoc av = VqAVAppGetActiveDoc();
            const PDDoc doc = av ? VqAVDocGetPDDoc(av) : nullptr;
            pages = doc ? VqPDDocGetNumPages(doc) : 0;
        } catch (const CVqException&) {
        }
        const int selection = ControlOf<wxChoice>(*this, kAction)->GetSelection();
        // False means the choice didn't take: the list goes back to the action stored in the cab,
        // so that the two agree.
        if (!ChooseKeywordAction(cab, selection, pages, WindowActionDialogs(this)))
            SelectOrFirst(ControlOf<wxChoice>(*this, kAction), VqASCabGetInt(cab, kKeyActionType, kActionNone));
        UpdateControls();
        ShowDestination();
    }
    void OnZoomKillFocus()
    {
        auto* zoom = ControlOf<wxTextCtrl>(*this, kZoom);
        double value = 0;
        // Text that is no number is left as typed. ChangeValue then writes the corrected number
        // without sending a text event.
        if (!zoom->GetValue().ToCDouble(&value))
            return;
        zoom->ChangeValue(wxString::FromCDouble(ClampKeywordZoom(value)));
    }
    // Has to run after whatever changes the hit, the find text, the link type or the
    // magnification, since the enabled states are worked out here.
    void UpdateControls()
    {
        EnableLinkProperties(*this, kKeywordLinkProperties);
        Item(kCreate)->Enable(mEngine.CanCreate());
        Item(kCreateAll)->Enable(!ControlOf<wxTextCtrl>(*this, kFind)->IsEmpty());
    }
    void ShowDestination()
    {
        ControlOf<wxTextCtrl>(*this, kDestination)->ChangeValue(wxString::FromUTF8(DestinationText(mEngine.Cab()).c_str()));
    }

    KeywordLinksController mEngine;
};

// The reference turns null by itself when wxWidgets deletes the window, for instance together with
// the main frame, so no dangling pointer is kept.
wxWeakRef<CKeywordLinksDlg>& KeptKeywordLinksDialog()
{
    static wxWeakRef<CKeywordLinksDlg> dialog;
    return dialog;
}

}  // namespace

// The cab counts only when the window is made; on later calls the window keeps the one it has.
void ShowKeywordLinksDialog(ASCab cab)
{
    auto& kept = KeptKeywordLinksDialog();
    if (!kept) {
        void* frame = plugshell::MainFrame();
        if (!plugshell::CanMakeWindow(frame))
            return;
        auto* dialog = new CKeywordLinksDlg(cab);
        // Owned by the main window, as a dialog without a parent is: it
        // stays over it and is centred on it.
        if (!dialog->CreateFromTemplate(static_cast<wxWindow*>(frame))) {
            // A wxWidgets window is given up with Destroy, not delete. The reference is set only
            // after success, so the next call tries again.
            dialog->Destroy();
            return;
        }
        kept = dialog;
    }
    kept->Show();
    kept->Raise();
    kept->SetFocus();
}

// The cast to wxWindow comes before the one to void, so that a caller casting back to wxWindow
// gets the right address.
void* KeywordLinksWindow() { return static_cast<wxWindow*>(KeptKeywordLinksDialog().get()); }

void DestroyKeywordLinksDialog()
{
    if (auto& kept = KeptKeywordLinksDialog()) {
        // wxWidgets may delete a top-level window later, at idle time; clearing the reference at
        // once lets a new window be made meanwhile.
        kept->Destroy();
        kept = nullptr;
    }
}

}  // namespace v5links
