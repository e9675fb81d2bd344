#pragma once
// "Set Action - Go to Page in Another Document": the file panel, a preview
// of the chosen page, buttons to step through the file's pages with a page
// box, the zoom and open-in lists. The logic is CVqGoToRemoteModel.

#include "host/dialogs/CVqGoToRemoteModel.h"
#include "platform/ui/VqUiDialog.h"

namespace ZURID_NS {
class CBPSpecFileNoEditDlg;
}
class wxChoice;
class wxTextCtrl;
namespace vq::ui {
class OverlayView;
}

class CVqActionGoToRDlg : public vq::ui::TemplateDialog {
public:
    static constexpr int kFilePanel = 1123, kPreview = 1002, kZoom = 1068, kOpenIn = 1077, kPageLabel = 1064;
    static constexpr int kFirst = 33069, kPrevious = 33070, kPageBox = 33071, kNext = 33072, kLast = 33073;

    CVqActionGoToRDlg(CosObj action, wxWindow* parent);
    int DoModal() { return RunModal(mParent); }
    CVqGoToRemoteModel& Model() { return mModel; }
    // A file chosen in the panel (also what the panel's command runs).
    void FileChosen(const std::string& path);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    void Step(CVqGoToRemoteModel::Step step);
    void ShowState();
    bool DrawPreview(cairo_t* cr);

    CVqGoToRemoteModel mModel;
    wxWindow* mParent;
    ZURID_NS::CBPSpecFileNoEditDlg* mFilePanel = nullptr;
    vq::ui::OverlayView* mPreview = nullptr;
    wxTextCtrl* mPageBox = nullptr;
    bool mWritingPageBox = false;
};
