/*
 * Runs a modal page choice over the active document and hands the answer back in a cab.
 * RunWebLinksDialog fills a new cab with the page count and a current page, then lets either the
 * installed procedure or the window answer. In the window the choice sits in a child tab that
 * works on the same cab, and Create closes the window only once the tab has validated and applied
 * its values. An answer other than Create destroys the cab and nulls the caller's handle.
 */
#include "plugins/V5Links/WebLinksDialog.h"

#include <iterator>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Links/PageRangeTab.h"

namespace v5links {

namespace {

using namespace vq::ui;
using namespace vq::hft;

WebLinksDialogProc gWebLinksDialog = nullptr;

constexpr int kFrame = 1016;
constexpr ControlTemplate kWebLinksControls[] = {
    {kFrame, ControlKind::GroupBox, "", {7, 7, 196, 62}, kStyleNone},
    {1, ControlKind::DefaultButton, "Create", {98, 76, 50, 14}, kStyleNone},
    {2, ControlKind::Button, "Cancel", {153, 76, 50, 14}, kStyleNone},
};
constexpr DialogTemplate kWebLinksTemplate = {1036, "Create Weblinks", "Tahoma", 8, 210, 97,
                                      kDialogModalFrame | kDialogSysMenu, kWebLinksControls, std::size(kWebLinksControls)};

class CWebLinksDlg : public TemplateDialog {
public:
    explicit CWebLinksDlg(ASCab cab) : TemplateDialog(kWebLinksTemplate), mCab(cab) {}

protected:
    // The group box only marks a place: its rectangle is read before it is destroyed, and the tab
    // is then created there under the same control id.
    bool OnInitDialog() override
    {
        wxWindow* frame = Item(kFrame);
        const wxRect rect = frame ? frame->GetRect() : wxRect(10, 10, 300, 100);
        if (frame)
            frame->Destroy();
        mTab = new CBPPageRangeType4Dlg();
        mTab->SetCab(mCab);
        mTab->Create(this, kFrame, rect);
        return true;
    }
    void OnOK() override
    {
        // A choice that fails validation shows the tab's error text and leaves the window open, so
        // it can be corrected.
        if (mTab && mTab->ValidateAndApply()) {
            EndDialog(kIdOk);
            return;
        }
        try {
            VqAVAlertNote(mTab ? mTab->GetErrorText().c_str() : "");
        } catch (const CVqException&) {
        }
    }

private:
    ASCab mCab;
    CBPPageRangeType4Dlg* mTab = nullptr;  // a child window: the dialog owns it
};

}  // namespace

void SetWebLinksDialog(WebLinksDialogProc dialog) { gWebLinksDialog = dialog; }

bool RunWebLinksDialog(ASCab& cab)
{
    cab = nullptr;
    ASInt32 pages = 0;
    try {
        const AVDoc av = VqAVAppGetActiveDoc();
        const PDDoc doc = av ? VqAVDocGetPDDoc(av) : nullptr;
        if (!doc)
            return false;
        pages = VqPDDocGetNumPages(doc);
        cab = VqASCabNew();
        VqASCabPutInt(cab, "kPRCPagesCount", pages);
        VqASCabPutInt(cab, "kPRCCrrentPage", 1);
    } catch (const CVqException&) {
        return false;
    }
    bool create = false;
    if (gWebLinksDialog) {
        create = gWebLinksDialog(cab);
    } else {
        void* frame = plugshell::MainFrame();
        // Without a frame that can carry a window, create stays false and the call ends as a
        // cancel does.
        if (plugshell::CanMakeWindow(frame)) {
            CWebLinksDlg dialog(cab);
            create = dialog.RunModal(static_cast<wxWindow*>(frame)) == kIdOk;
        }
    }
    if (!create) {
        VqASCabDestroy(cab);
        cab = nullptr;
    }
    return create;
}

}  // namespace v5links
