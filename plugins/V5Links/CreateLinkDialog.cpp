/*
 * Asks how a new link shall look and what kind of action it gets. RunCreateLinkDialog builds the
 * dialog from the link and a starting action; OnInitDialog puts the appearance page into the group
 * box, loads the link into it and turns the action atom into a radio button. OnOK turns the chosen
 * button back into an atom, which reaches the caller after Next and not after Cancel.
 */
#include "plugins/V5Links/CreateLinkDialog.h"

#include <iterator>

#include <wx/radiobut.h>

#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/PlugInIcons.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"
#include "plugins/V5Links/LinkAppearancePanel.h"
#include "plugins/V5Links/LinkTools.h"
#include "plugins/V5Links/LinksStrings.h"

namespace v5links {

namespace {

using namespace vq::ui;

constexpr int kAppearanceGroup = 1011, kGoTo = 1007, kUri = 1008, kLaunch = 1009, kCustom = 1010;

// The "Next" button has id 1, the place of OK in an ordinary dialog. It just closes this one with
// an answer; acting on the chosen kind is up to the caller.
constexpr ControlTemplate kCreateLinkControls[] = {
    {kAppearanceGroup, ControlKind::GroupBox, "Link appearance", {7, 7, 266, 138}, kStyleNone},
    {-1, ControlKind::GroupBox, "Link action", {7, 150, 266, 48}, kStyleNone},
    {kGoTo, ControlKind::RadioButton, "&Go to a page view", {16, 164, 120, 10}, kStyleGroup},
    {kUri, ControlKind::RadioButton, "Open a &webpage", {144, 164, 120, 10}, kStyleNone},
    {kLaunch, ControlKind::RadioButton, "Open a &file", {16, 180, 120, 10}, kStyleNone},
    {kCustom, ControlKind::RadioButton, "C&ustom", {144, 180, 120, 10}, kStyleNone},
    {1, ControlKind::DefaultButton, "Next", {162, 206, 50, 14}, kStyleNone},
    {2, ControlKind::Button, "Cancel", {218, 206, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kCreateLinkTemplate = {1011, "Create Link", "Tahoma", 8, 280, 228,
                                      kDialogModalFrame | kDialogSysMenu, kCreateLinkControls, std::size(kCreateLinkControls)};

using plugshell::Atom;

class CCreateLinkDlg : public TemplateDialog {
public:
    CCreateLinkDlg(CosObj link, ASAtom action) : TemplateDialog(kCreateLinkTemplate), mLink(link), mAction(action) {}
    ASAtom Action() const { return mAction; }

protected:
    bool OnInitDialog() override
    {
        // The page sits inside the group box.
        if (wxWindow* group = Item(kAppearanceGroup)) {
            mTab = new CVqObjPropsTabLinkAppearanceDlg(this);
            mTab->Presenter().SetRecordsUndo(false);
            // The page is placed and loaded after Create has succeeded. If it fails, the dialog
            // still opens, with an empty group box and a working choice of action.
            if (mTab->Create()) {
                const wxRect box = group->GetRect();
                // Leaves room for the box's frame and title: a box at x 10 and 300 wide gives a
                // page from 22 to 302, 8 short of the right edge at 310.
                mTab->SetSize(box.x + 12, box.y + 18, box.width - 20, box.height - 24);
                // The qualified name calls wxWindow's own Show, even if the page's class overrides
                // it.
                mTab->wxWindow::Show();
                mTab->LoadFromAnnot(mLink);
            }
        }
        // An atom that is none of the three, kCustomAction among them, selects Custom, so one
        // button is always on.
        const int selected = mAction == Atom("GoTo")     ? kGoTo
                             : mAction == Atom("URI")    ? kUri
                             : mAction == Atom("Launch") ? kLaunch
                                                         : kCustom;
        for (int id : {kGoTo, kUri, kLaunch, kCustom})
            if (auto* radio = dynamic_cast<wxRadioButton*>(Item(id)))
                radio->SetValue(id == selected);
        plugshell::AttachDialogHeader(this, LinksString(kStrCreateLinkTitle), LinksString(kStrCreateLinkDescription),
                                      plugshell::IconOf(PlugInIcon("link-large")));
        return true;
    }
    void OnOK() override
    {
        // Custom is the answer unless one of the three buttons below is on, which is why it has no
        // row in the table.
        mAction = kCustomAction;
        const struct {
            int id;
            const char* type;
        } kinds[] = {{kGoTo, "GoTo"}, {kUri, "URI"}, {kLaunch, "Launch"}};
        for (const auto& k : kinds)
            if (auto* radio = dynamic_cast<wxRadioButton*>(Item(k.id)); radio && radio->GetValue()) {
                mAction = Atom(k.type);
                break;
            }
        EndDialog(kIdOk);
    }

private:
    CosObj mLink;
    ASAtom mAction;
    CVqObjPropsTabLinkAppearanceDlg* mTab = nullptr;  // a child window: the dialog owns it
};

}  // namespace

bool RunCreateLinkDialog(CosObj link, ASAtom* action)
{
    void* frame = plugshell::MainFrame();
    // Without a usable main window the answer is false, the same as for Cancel, and action stays
    // untouched.
    if (!plugshell::CanMakeWindow(frame))
        return false;
    // action may be null: the dialog then starts at "GoTo", and the user's choice is not passed
    // on.
    CCreateLinkDlg dialog(link, action ? *action : Atom("GoTo"));
    const bool next = dialog.RunModal(static_cast<wxWindow*>(frame)) == kIdOk;
    if (next && action)
        *action = dialog.Action();
    return next;
}

}  // namespace v5links
