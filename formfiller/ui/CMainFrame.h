#pragma once
// Formwise's main frame: forms in tabs, the ribbon, the status bar, and the
// routing of every command to the frame, the active form or the
// application object. It is the application's window layer.

#include <memory>
#include <string>
#include <vector>

#include "formfiller/app/CFormFillerApp.h"
#include "formfiller/app/CFormwiseRibbon.h"
#include "host/viewer/CVqAVRenderer.h"
#include "platform/ui/model/VqUiRibbonKit.h"

class CChildFrame;
class CChildView;
class CFormStatusBar;
class wxCommandEvent;
class wxUpdateUIEvent;

namespace vq::ui {
class MainFrame;
}

class CMainFrame : public CFormFillerUi {
public:
    // binFolder: where the renderer lies (ends with '/').
    explicit CMainFrame(std::string binFolder);
    ~CMainFrame() override;
    void SetApp(CFormFillerApp* app) { mApp = app; }

    void MessageBox(const std::string& text, const std::string& caption) override;
    bool CreateMainFrame() override;
    void ShowMainFrame() override;
    void RaiseMainFrame() override;
    void PostOpenPendingList() override;
    void* CreateChildFrame(const std::string& fileName) override;
    void ActivateChildFrame(void* child) override;
    void SetChildTitle(void* child, const std::string& fileName) override;
    bool PostOpenRequest(void* child, int id) override;
    void SetDocumentsPresent(bool present) override;
    void RecentFilesChanged(const std::vector<std::string>& paths) override;
    void ShowAboutBox() override;
    bool ChooseFileToOpen(std::string& path, std::string& fileName) override;

    vq::ui::MainFrame* Frame() const { return mFrame; }
    CFormStatusBar* StatusBar() const { return mStatus.get(); }
    CFormwiseRibbon* Ribbon() const { return mRibbon.get(); }
    CChildView* ActiveView() const;
    int ApplicationLook() const { return mLook; }
    void OnApplicationLook(int look);

private:
    void OnCommand(wxCommandEvent& event);
    void OnUpdate(wxUpdateUIEvent& event);
    void SetAccelerators();
    void ViewChanged(CChildView* view, int event);
    // Before the program ends: every changed form asks in turn, in front
    // while it asks; false when one is kept.
    bool MayCloseAllForms();

    std::string mBinFolder;
    CFormFillerApp* mApp = nullptr;
    vq::ui::MainFrame* mFrame = nullptr;
    vq::ui::KitBar mRibbonModel;
    std::unique_ptr<CFormwiseRibbon> mRibbon;
    std::unique_ptr<CFormStatusBar> mStatus;
    CVqAVRenderer mRenderer;
    bool mRendererLoaded = false;
    std::string mRendererError;
    int mLook = 32876;
};
