#pragma once
// A form's tab: the child frame holds the form view, which holds the viewer
// control's window for one open request. The view opens the request's file
// once the event loop runs, answers the frame's questions about page and
// zoom, and runs the commands the frame routes to the active form.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/panel.h>

#include "formfiller/app/CFormView.h"

class CFormFillerApp;
class CFormViewerControl;
class CFormViewerControlUi;
class CVqAVRenderer;

class CChildView : public wxPanel, private CFormViewUi {
public:
    // changed runs after the page, zoom or tool changed.
    CChildView(wxWindow* parent, CFormFillerApp& app, CVqAVRenderer& renderer, std::function<void(int)> changed);

    // Fetches request id from the application and opens its file; a file
    // that does not open closes the tab.
    void OpenRequest(int id);
    int RequestId() const { return mRequestId; }
    void SetRequestId(int id) { mRequestId = id; }
    void SetChangedHandler(std::function<void(int)> changed) { mChanged = std::move(changed); }
    bool HasDocument() const { return mDocumentOpen; }
    CFormViewerControl& Control();
    CFormViewerControlUi* ControlWindow() const { return mControl; }
    CFormView& Form() { return *mForm; }

    int CurrentPage() const { return mCurrentPage; }
    int PageCount() const { return mPageCount; }
    int ZoomPercent() const { return mZoomPercent; }
    void GoToPage(int index);
    void SetZoomPercent(int percent);
    // A command routed to the active form; false when it is not one the
    // view takes.
    bool RunCommand(int command);

private:
    void ReadState();
    // The form's questions, answered by dialogs.
    void Message(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    bool AskOpenInMainProgram() override;
    bool AskLocatePdf(const std::string& text) override;
    bool ChooseFile(FileKind kind, std::string& path) override;
    std::optional<double> AskZoom(double shown) override;
    void CloseWindow() override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& args) override;
    vq::ui::SaveAnswer AskSaveChanges(const std::string& name) override;
    void DocumentSavedAs(const std::string& path, const std::string& fileName) override;
    void CopyToClipboard(const std::string& text) override;

    CFormFillerApp& mApp;
    std::function<void(int)> mChanged;
    CFormViewerControlUi* mControl = nullptr;
    std::unique_ptr<CFormView> mForm;
    int mRequestId = -1;
    bool mDocumentOpen = false;
    int mCurrentPage = 0;
    int mPageCount = 0;
    int mZoomPercent = 100;
};

class CChildFrame : public wxPanel {
public:
    CChildFrame(wxWindow* parent, CFormFillerApp& app, CVqAVRenderer& renderer, std::function<void(int)> changed);
    ~CChildFrame() override;
    CChildView* View() const { return mView; }
    // The tab is on its way out (its form was let go): it asks no more.
    bool Going() const { return mGoing; }
    void SetGoing() { mGoing = true; }

private:
    CFormFillerApp& mApp;
    CChildView* mView = nullptr;
    bool mGoing = false;
};
