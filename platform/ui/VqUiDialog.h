#pragma once
// Dialogs and child dialogs built from templates: every control gets the
// template's id as its window id (through the id map of VqUiIds.h) and its place converted from dialog units
// with the dialog font. OK (id 1) exchanges the data and ends the modal run
// with kIdOk; Cancel (id 2), Escape and the close box end it with kIdCancel.

#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/font.h>
#include <wx/panel.h>

#include "platform/ui/model/VqUiDialogUnits.h"
#include "platform/ui/model/VqUiTemplate.h"

namespace vq::ui {

// The font a template names, on this desktop: the Windows dialog faces
// ("MS Shell Dlg", "Tahoma", "MS Sans Serif", "Segoe UI") become the desktop's
// UI font, and the size follows the template's points relative to 8 points,
// the size the templates were laid out for.
wxFont DialogFont(const char* face, int points);
// A font by face, cell height in pixels and weight (400 normal, 700 bold);
// the Windows faces map to the installed sans font as above.
wxFont MakeFont(const std::string& face, int pixelHeight, int weight, bool italic = false);
// The base units of font, measured on the screen.
DialogBaseUnits MeasureBaseUnits(const wxFont& font);

// Creates the controls of tmpl as children of parent. A TabControl or Custom
// control is made by create when it is given and answers non-null.
using CustomControlFactory = std::function<wxWindow*(wxWindow* parent, const ControlTemplate&, const wxRect&)>;
void CreateTemplateControls(wxWindow* parent, const DialogTemplate& tmpl, const DialogBaseUnits& base,
                            const wxFont& font, const CustomControlFactory& create = {});

// Moves values between the controls of a dialog and the dialog's fields. In
// the saving direction the first value that is rejected shows its message,
// takes the focus to its control and ends the exchange.
class DataExchange {
public:
    DataExchange(wxWindow* dialog, bool saving) : mDialog(dialog), mSaving(saving) {}
    bool Saving() const { return mSaving; }
    bool Failed() const { return mFailedId != 0; }
    int FailedId() const { return mFailedId; }

    // maxChars 0: no limit. The limit is also set on the edit.
    void Text(int id, std::string& value, std::size_t maxChars = 0);
    void Integer(int id, int& value);
    void IntegerRange(int id, int& value, int minimum, int maximum);
    void Real(int id, double& value);
    void RealRange(int id, double& value, double minimum, double maximum);
    // 0 clear, 1 set, 2 indeterminate (three-state boxes).
    void Check(int id, int& state);
    // The index in the radio group that starts at firstId; -1 when none is set.
    void Radio(int firstId, int& index);
    // Selection of a combo box, drop-down list or list box; -1 when none.
    void Selection(int id, int& index);
    // The text of a combo box (the selected item's text for a drop-down list).
    void ComboText(int id, std::string& value);

    // The dialog's control of the program id; null when it has none.
    wxWindow* Control(int id);
    // Ends the exchange as refused at control id, whose message the caller
    // has shown: the focus goes there, an edit's text selected.
    void Fail(int id);

private:
    bool Live() const { return mFailedId == 0; }
    void Reject(int id, const std::string& message);

    wxWindow* mDialog;
    bool mSaving;
    int mFailedId = 0;
};

// A modal or modeless dialog from a template. Derived dialogs override
// OnInitDialog, ExchangeData, OnOK and OnCancel as the class library's do.
class TemplateDialog : public wxDialog {
public:
    explicit TemplateDialog(const DialogTemplate& tmpl);

    // Creates the window and its controls, exchanges the data into them and
    // runs OnInitDialog; false when the window cannot be made.
    bool CreateFromTemplate(wxWindow* parent);
    // Creates the dialog when it has no window yet and runs it; kIdOk or
    // kIdCancel (or what EndModal was given).
    int RunModal(wxWindow* parent);

    // Both directions of the exchange; false when a value was rejected.
    bool UpdateData(bool saving);
    const DialogTemplate& Template() const { return mTemplate; }
    const DialogBaseUnits& BaseUnits() const { return mBase; }
    // The control of the program id (see VqUiIds.h).
    wxWindow* Item(int id) const;

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void ExchangeData(DataExchange& dx) {}
    // OK: saves the data; closes when every value was accepted.
    virtual void OnOK();
    virtual void OnCancel();
    // Makes the template's TabControl and Custom controls; null for the default.
    virtual wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect)
    {
        return nullptr;
    }
    void EndDialog(int result);

private:
    const DialogTemplate& mTemplate;
    DialogBaseUnits mBase;
};

// A child dialog from a template: a page laid over part of its parent (tab
// pages, preference panels, embedded strips).
class TemplatePanel : public wxPanel {
public:
    bool CreateFromTemplate(wxWindow* parent, const DialogTemplate& tmpl);
    bool UpdateData(bool saving);
    const DialogBaseUnits& BaseUnits() const { return mBase; }
    // The control of the program id (see VqUiIds.h).
    wxWindow* Item(int id) const;

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void ExchangeData(DataExchange& dx) {}
    // Makes the template's TabControl and Custom controls, as the dialog's
    // does; null for the default.
    virtual wxWindow* CreateCustomControl(wxWindow* parent, const ControlTemplate& control, const wxRect& rect)
    {
        return nullptr;
    }

private:
    DialogBaseUnits mBase;
};

}  // namespace vq::ui
