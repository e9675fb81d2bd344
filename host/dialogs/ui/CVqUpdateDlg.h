#pragma once
// The update check's three windows: the offer of an update (its versions,
// date and details, a download button and the box that turns the checks
// off), the answer that there is none, and the progress window of a check
// the user asked for. Their logic is in host/app/CVqAVUpdate.h.

#include <memory>
#include <string>

#include "core/hft/VqTypes.h"
#include "host/app/CVqAVUpdate.h"
#include "platform/ui/VqUiDialog.h"

class wxWindowDisabler;

class CVqUpdateDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kInstalledVersion = 1067;
    static constexpr int kUpdateVersion = 2703;
    static constexpr int kReleaseDate = 2702;
    static constexpr int kDetails = 1042;
    static constexpr int kDontCheck = 1065;

    // preferences: the section the box works on (null: the box changes
    // nothing that is kept).
    CVqUpdateDlg(ASCab preferences, wxWindow* parent);

    void SetVersion(const std::string& version) { mVersionCaption = OfferedVersionCaption(version); }
    void SetDate(const std::string& date) { mDate = date; }
    void SetDetails(const std::string& details) { mDetails = details; }
    void SetUrl(const std::string& url) { mUrl = url; }
    // The clock the box's next check time is counted from (tests).
    void SetClock(UpdateClock clock) { mClock = std::move(clock); }
    int DoModal() { return RunModal(mParent); }

protected:
    bool OnInitDialog() override;
    void ExchangeData(vq::ui::DataExchange& dx) override;
    // "Download Update...": opens the address in the browser, then closes.
    void OnOK() override;

private:
    void OnDontCheck();

    ASCab mPreferences;
    wxWindow* mParent;
    std::string mVersionCaption;
    std::string mDate;
    std::string mDetails;
    std::string mUrl;
    int mDontCheck = 0;
    UpdateClock mClock;
};

class CVqNoUpdateDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kMessage = 1064;

    explicit CVqNoUpdateDlg(wxWindow* parent);
    int DoModal() { return RunModal(mParent); }

protected:
    bool OnInitDialog() override;

private:
    wxWindow* mParent;
};

class CVqUpdateProgressDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kMessage = 1072;
    static constexpr int kProgress = 1071;

    CVqUpdateProgressDlg();

    void StepProgress(int n);
    void CompleteProgress();
    bool IsGoingOn() const { return mGoingOn; }
    int Position() const { return mState.Position(); }

protected:
    bool OnInitDialog() override;
    // Cancel: the check ends as soon as it looks.
    void OnCancel() override;

private:
    void ShowPosition();

    UpdateProgressState mState;
    bool mGoingOn = true;
};

// The progress window as the check drives it: shown at once, every other
// window disabled while it is up, destroyed with this object.
class CVqUpdateProgressWindow : public UpdateProgressWindow {
public:
    CVqUpdateProgressWindow();
    ~CVqUpdateProgressWindow() override;

    void StepProgress(int n) override { mDialog->StepProgress(n); }
    void CompleteProgress() override { mDialog->CompleteProgress(); }
    bool IsGoingOn() const override { return mDialog->IsGoingOn(); }
    void Pump() override;
    CVqUpdateProgressDlg* Dialog() const { return mDialog; }

private:
    CVqUpdateProgressDlg* mDialog;
    std::unique_ptr<wxWindowDisabler> mDisabler;
};
