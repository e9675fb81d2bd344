#include "plugins/Shared/ProgressWindow.h"

#include <algorithm>
#include <iterator>

#include <wx/gauge.h>
#include <wx/utils.h>

#include "platform/ui/VqUiDialog.h"
#include "platform/ui/VqUiIds.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/Shared/PlugInShellUi.h"

namespace plugshell {

namespace {

using namespace vq::ui;

enum : int {
    kIdProgressBar = 20006,
    kIdPercent = 20007,
    kIdProgressText = 20008,
};

constexpr ControlTemplate kProgressControls[] = {
    {kIdCancel, ControlKind::DefaultButton, "Stop", {239, 30, 50, 14}, kStyleNone},
    {kIdProgressBar, ControlKind::Progress, "", {7, 30, 213, 14}, kStyleNone},
    {kIdPercent, ControlKind::Label, " 0 %", {7, 63, 26, 8}, kStyleAlignRight},
    {kIdProgressText, ControlKind::Label, "Text", {36, 63, 253, 8}, kStyleNone},
};
constexpr DialogTemplate kProgressTemplate = {20005, "Please Wait...", "MS Sans Serif", 8, 296, 78,
                                              kDialogModalFrame, kProgressControls, std::size(kProgressControls)};

class CBPProgressDlg : public TemplateDialog {
public:
    CBPProgressDlg() : TemplateDialog(kProgressTemplate) {}

    ProgressCounter& Counter() { return mCounter; }
    void ShowRange()
    {
        if (auto* bar = dynamic_cast<wxGauge*>(Item(kIdProgressBar)))
            bar->SetRange(std::max(mCounter.High() - mCounter.Low(), 1));
        // Work of no known length shows no percentage, not the template's 0 %.
        if (wxWindow* percent = Item(kIdPercent); percent && !mCounter.Known())
            percent->SetLabel(wxString());
    }
    void ShowPos(int pos)
    {
        if (auto* bar = dynamic_cast<wxGauge*>(Item(kIdProgressBar)); bar && mCounter.Known())
            bar->SetValue(std::clamp(pos - mCounter.Low(), 0, bar->GetRange()));
        if (wxWindow* percent = Item(kIdPercent)) {
            // Unchanged text is not set again: no repaint for nothing. Work
            // of no known length shows no percentage.
            const wxString text = mCounter.Known() ? wxString::FromUTF8(mCounter.PercentText(pos)) : wxString();
            if (percent->GetLabel() != text)
                percent->SetLabel(text);
        }
    }
    // The bar moves to and fro while work of no known length goes on.
    void Pulse()
    {
        if (auto* bar = dynamic_cast<wxGauge*>(Item(kIdProgressBar)); bar && !mCounter.Known())
            bar->Pulse();
    }
    void ShowText(const std::string& text)
    {
        if (wxWindow* label = Item(kIdProgressText))
            label->SetLabel(wxString::FromUTF8(text));
    }

protected:
    bool OnInitDialog() override
    {
        ShowRange();
        ShowPos(mCounter.Low());
        ShowText("");
        return true;
    }
    // Stop and Escape: the run ends at its next look; the window stays.
    void OnCancel() override { mCounter.RequestStop(); }

private:
    ProgressCounter mCounter;
};

class ProgressWindow : public StopProgress {
public:
    explicit ProgressWindow(CBPProgressDlg* dialog) : mDialog(dialog)
    {
        mDialog->Show();
        mDisabler = std::make_unique<wxWindowDisabler>(mDialog);
        mDialog->Update();
        Pump();
    }
    ~ProgressWindow() override
    {
        mDisabler.reset();
        mDialog->Destroy();
    }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void SetRange(int low, int high) override
    {
        mDialog->Counter().SetRange(low, high);
        mDialog->ShowRange();
    }
    // What is set shows before the work that follows holds the thread:
    // the toolkit draws only when its loop runs, and a bar drawn later than
    // its percentage read as two different states.
    int SetPos(int pos) override
    {
        const int old = mPos;
        mPos = pos;
        mDialog->ShowPos(pos);
        Pump();
        return old;
    }
    void SetText(const std::string& text) override
    {
        mDialog->ShowText(text);
        Pump();
    }
    bool CheckStop() override
    {
        Pump();
        return mDialog->Counter().TakeStop();
    }
    void SetButtonText(const std::string& text) override
    {
        if (wxWindow* button = mDialog->Item(kIdCancel))
            button->SetLabel(wxString::FromUTF8(text));
    }
    // Stop stays latched for the flow's next look.
    bool Waiting() override
    {
        Pump();
        mDialog->Pulse();
        return !mDialog->Counter().StopPending();
    }

private:
    // Everything waiting (painting, timers, input) runs between steps;
    // every other window is disabled, so the input can only be Stop.
    static void Pump() { PumpPendingEvents(); }

    CBPProgressDlg* mDialog;
    std::unique_ptr<wxWindowDisabler> mDisabler;
    int mPos = 0;
};

}  // namespace

std::unique_ptr<StopProgress> MakeProgressWindow()
{
    auto* parent = static_cast<wxWindow*>(MainFrame());
    if (!CanMakeWindow(parent))
        return nullptr;
    auto* dialog = new CBPProgressDlg;
    if (!dialog->CreateFromTemplate(parent)) {
        dialog->Destroy();
        return nullptr;
    }
    return std::make_unique<ProgressWindow>(dialog);
}

}  // namespace plugshell
