#pragma once
// The viewer control's window: a child of the form view, with the id the
// form view binds the control's events by, holding the main program's page
// view window for the open document and the find box above it. It hands the
// control the pointer's state and asks the user where the control needs it
// (print target, a combo box's list, messages).

#include <memory>
#include <string>

#include <wx/window.h>

#include "formfiller/viewer/CFormViewerControl.h"

class CVqAVPageViewUi;
class wxTextCtrl;

class CFormViewerControlUi : public wxWindow, public CFormViewerWindow {
public:
    // The renderer stays loaded while the window lives.
    explicit CFormViewerControlUi(CVqAVRenderer& renderer);
    ~CFormViewerControlUi() override;

    // Makes the window a child of parent at rect with the program's id (the
    // toolkit's is vq::ui::WxId of it); the class name is ignored and the
    // window takes windowName as its name. False when the window could not
    // be made.
    bool Create(const std::string& className, const std::string& windowName, long style, const wxRect& rect,
                wxWindow* parent, int id);

    CFormViewerControl& Control() { return mControl; }
    CVqAVPageViewUi* PageWindow() const { return mPage; }
    wxTextCtrl* FindText() const { return mFindText; }

    void ShowView(CVqAVPageView* view) override;
    void ShowFindBox() override;
    bool ChoosePrintTarget(std::string& printer, std::string& path) override;
    void Message(const std::string& text) override;
    int ChooseFromList(const std::vector<std::string>& items, AVDevPoint client) override;
    int ChooseFromMenu(const std::vector<MenuItem>& items) override;
    bool ClipboardText(std::string& text, bool primary) override;
    bool SetClipboardText(const std::string& text) override;

private:
    void Place();
    void FindNext(bool forward);

    CFormViewerControl mControl;
    CVqAVPageViewUi* mPage = nullptr;
    wxWindow* mFindBar = nullptr;
    wxTextCtrl* mFindText = nullptr;
};
