#pragma once
// The modal "Print" dialog of the active document: printer, page range,
// page handling, what prints of the annotations, and a live preview of one
// sheet. Its logic is CVqPrintDlgModel; the window shows and collects it.
// OK prints before the dialog closes; a refused range or a failed job keeps
// it open.

#include <memory>

#include "host/dialogs/CVqPrintDlgModel.h"
#include "platform/ui/VqUiDialog.h"

namespace vq::ui {
class OverlayView;
}

class CVqPrintDlg : public vq::ui::TemplateDialog {
public:
    enum Control : int {
        kPrinterList = 1068,
        kProperties = 1032,
        kStatus = 1006,
        kType = 1005,
        kAll = 1009,
        kCurrentPage = 1010,
        kPages = 1011,
        kPagesEdit = 1012,
        kSubset = 1013,
        kReverse = 1014,
        kScalingRadio = 1016,
        kScalingList = 1018,
        kMultipleRadio = 1017,
        kPagesPerSheet = 1074,
        kCopies = 1027,
        kCollate = 1031,
        kAutoRotate = 1024,
        kUsePdfPageSize = 1025,
        kPrintWhat = 1122,
        kOnlyMarked = 1121,
        kPreviewFrame = 1008,
        kPrintableWidth = 1035,
        kPrintableHeight = 1034,
        kUnits = 1073,
        kZoom = 1036,
        kDocumentSize = 1038,
        kPaper = 1039,
        kFirstPage = 33069,
        kPreviousPage = 33070,
        kPageBox = 33071,
        kNextPage = 33072,
        kLastPage = 33073,
    };

    // The dialog works on the active document of app, with app's printers.
    CVqPrintDlg(CVqAVDoc& doc, vq::print::PrinterSystem& printers, wxWindow* parent);
    ~CVqPrintDlg() override;

    int DoModal() { return RunModal(mParent); }
    CVqPrintDlgModel& Model() { return mModel; }
    // Redraws the preview and its labels now.
    void RefreshPreview();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    wxWindow* CreateCustomControl(wxWindow* parent, const vq::ui::ControlTemplate& control,
                                  const wxRect& rect) override;

private:
    void Enable(int id, bool on);
    void SetLabel(int id, const std::string& text);
    bool Checked(int id) const;
    int Selection(int id) const;
    void UpdateControls();
    void UpdatePageBox();
    void ShowLabels();
    void OnLayoutChanged();
    void OnCopiesChanged();

    CVqPrintDlgModel mModel;
    wxWindow* mParent;
    vq::ui::OverlayView* mPreview = nullptr;
    bool mPageBoxUpdating = false;
    bool mCopiesUpdating = false;
};
