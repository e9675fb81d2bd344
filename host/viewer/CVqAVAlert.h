#pragma once
// Alerts without windows: what the alert dialog shows, where its buttons go,
// the button sets of AVAlertParams, and the answer when the dialog is closed
// without a button. Every modal message of the host and of the plug-ins
// runs through here and CVqAVAppUi::RunAlert.

#include <string>

#include "core/hft/VqAVTypes.h"

class CVqAVApp;

enum AVAlertIcon : ASInt32 {
    kAVAlertIconError = 1,
    kAVAlertIconWarning = 2,
    kAVAlertIconInformation = 3,
    kAVAlertIconQuestion = 4,
};

struct AVAlertRequest {
    ASInt32 iconType = 0;
    std::string caption;
    std::string message;
    // The three buttons: shown with their captions, or hidden.
    bool shown[3] = {};
    std::string buttons[3];
};

// The column of the template's row (0, 1 or 2: the places of buttons 1, 2
// and 3) each button takes: the buttons line up on the right. -1 for a
// hidden button.
struct AVAlertPlacement {
    int column[3];
    bool operator==(const AVAlertPlacement&) const = default;
};
AVAlertPlacement AlertButtonPlacement(bool shown1, bool shown2, bool shown3);

// The program's icon of an icon type; null when the type has none.
const char* AlertIconName(ASInt32 iconType);

// Button sets 1 to 4 mark their buttons shown and give default captions
// ("Ok", "Cancel", "Yes", "No") to those without one, in the record.
void CompleteAlertParams(AVAlertParams& params);
// The request of a completed record: a button is shown only with its flag.
AVAlertRequest AlertRequestFromParams(const AVAlertParams& params);
// The answer of the dialog: the pressed button, or, when it was closed
// without one, its cancel answer: the last button shown (Cancel or No in
// the standard sets, OK when it is the only one); 0 without buttons.
ASInt32 AlertAnswer(const AVAlertRequest& request, ASInt32 pressed);

// Beeps when asked, runs the dialog and answers as AlertAnswer.
ASInt32 RunAlert(CVqAVApp& app, const AVAlertRequest& request, bool beep);
// The request of VqAVAlert: its caption is the product's name.
AVAlertRequest AlertRequest(ASInt32 iconType, const char* message, const char* button1, const char* button2,
                            const char* button3);
