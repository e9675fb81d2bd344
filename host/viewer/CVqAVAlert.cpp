/*
 * Builds an alert from plain arguments or from a parameter record, has the application's user
 * interface run it, and turns the result into a button number from 1 to 3, or 0 when no button is
 * shown. VqAVAlert goes through AlertRequest; VqAVAlertWithParams first completes the caller's
 * record and then copies it into a request. Both meet in RunAlert, where AlertAnswer settles what
 * a closed dialog means. The note and the confirmation are fixed calls of VqAVAlert.
 */
#include "host/viewer/CVqAVAlert.h"

#include "host/app/CVqAVApp.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/app/VqAVStrings.h"

AVAlertPlacement AlertButtonPlacement(bool shown1, bool shown2, bool shown3)
{
    AVAlertPlacement placement{{shown1 ? 0 : -1, shown2 ? 1 : -1, shown3 ? 2 : -1}};
    // Only sets with a gap to the right of a shown button need moving. Button 1 alone goes to
    // column 2; buttons 1 and 2 go to columns 1 and 2; with 1 and 3 shown, button 1 moves next to
    // 3. Buttons 2 and 3 together already stand at the right.
    if (shown1 && !shown2 && !shown3) {
        placement.column[0] = 2;
    } else if (shown1 && shown2 && !shown3) {
        placement.column[0] = 1;
        placement.column[1] = 2;
    } else if (shown1 && !shown2 && shown3) {
        placement.column[0] = 1;
    }
    return placement;
}

const char* AlertIconName(ASInt32 iconType)
{
    switch (iconType) {
    case kAVAlertIconError: return "alert-error";
    case kAVAlertIconWarning: return "alert-warning";
    case kAVAlertIconInformation: return "alert-information";
    case kAVAlertIconQuestion: return "alert-question";
    default: return nullptr;
    }
}

// Writes into the caller's record. The default captions are string literals, so the pointers
// stored there stay valid after the call.
void CompleteAlertParams(AVAlertParams& params)
{
    struct Set {
        const char* captions[3];
    };
    static constexpr Set kSets[] = {
        {{"Ok", nullptr, nullptr}},
        {{"Ok", "Cancel", nullptr}},
        {{"Yes", "No", nullptr}},
        {{"Yes", "No", "Cancel"}},
    };
    // Any other set number leaves the flags and captions as the caller gave them.
    if (params.buttonSet < 1 || params.buttonSet > 4)
        return;
    const Set& set = kSets[params.buttonSet - 1];
    ASBool* shown[3] = {&params.button1Shown, &params.button2Shown, &params.button3Shown};
    const char** captions[3] = {&params.button1Caption, &params.button2Caption, &params.button3Caption};
    for (int i = 0; i < 3; ++i) {
        // A button outside the set is left alone, not hidden: with set 1, a third button the
        // caller had marked shown still appears.
        if (!set.captions[i])
            continue;
        *shown[i] = 1;
        // A caption from the caller wins, so set 3 with "Save" for button 1 offers "Save" and
        // "No".
        if (!*captions[i])
            *captions[i] = set.captions[i];
    }
}

AVAlertRequest AlertRequestFromParams(const AVAlertParams& params)
{
    AVAlertRequest request;
    request.iconType = params.iconType;
    request.caption = params.title ? params.title : "";
    request.message = params.message ? params.message : "";
    const ASBool shown[3] = {params.button1Shown, params.button2Shown, params.button3Shown};
    const char* captions[3] = {params.button1Caption, params.button2Caption, params.button3Caption};
    for (int i = 0; i < 3; ++i) {
        request.shown[i] = shown[i] != 0;
        // A hidden button keeps an empty caption even when the record has one; a shown button
        // without a caption gets an empty one.
        if (request.shown[i])
            request.buttons[i] = captions[i] ? captions[i] : "";
    }
    return request;
}

ASInt32 AlertAnswer(const AVAlertRequest& request, ASInt32 pressed)
{
    // A number out of range or of a hidden button counts as closing the dialog. With buttons 1 and
    // 2 shown, both 0 and 3 are answered with 2.
    if (pressed >= 1 && pressed <= 3 && request.shown[pressed - 1])
        return pressed;
    for (int i = 2; i >= 0; --i)
        if (request.shown[i])
            return i + 1;
    return 0;
}

AVAlertRequest AlertRequest(ASInt32 iconType, const char* message, const char* button1, const char* button2,
                            const char* button3)
{
    AVAlertRequest request;
    request.iconType = iconType;
    request.caption = AVLoadString(kAVStrAlertCaption);
    request.message = message ? message : "";
    const char* captions[3] = {button1, button2, button3};
    for (int i = 0; i < 3; ++i) {
        // Null hides a button, while an empty string shows one without text.
        request.shown[i] = captions[i] != nullptr;
        if (captions[i])
            request.buttons[i] = captions[i];
    }
    return request;
}

ASInt32 RunAlert(CVqAVApp& app, const AVAlertRequest& request, bool beep)
{
    if (beep)
        app.Ui().Beep();
    return AlertAnswer(request, app.Ui().RunAlert(request));
}

// ---- viewer table

namespace {

CVqAVApp& AlertApp()
{
    CVqAVApp* app = CVqAVApp::Current();
    // VqAVRaise must not return here, since the pointer is dereferenced right after.
    if (!app)
        VqAVRaise(kVqErrInternalError);
    return *app;
}

}  // namespace

ASInt32 VqAVAlert(ASInt32 iconType, const char* message, const char* button1, const char* button2,
                  const char* button3, ASBool beep)
{
    // The application is looked up inside the service call, so that the error raised when there is
    // none goes through VqAVService too.
    return VqAVService(
        [&] { return RunAlert(AlertApp(), AlertRequest(iconType, message, button1, button2, button3), beep != 0); });
}

ASInt32 VqAVAlertNote(const char* message) { return VqAVAlert(kAVAlertIconWarning, message, "OK", nullptr, nullptr, 1); }

ASBool VqAVAlertConfirm(const char* message)
{
    // Closing the dialog without a button answers 2, for Cancel, and so counts as not confirmed.
    return VqAVAlert(kAVAlertIconWarning, message, "OK", "Cancel", nullptr, 1) == 1;
}

ASInt32 VqAVAlertWithParams(AVAlertParams* params)
{
    return VqAVService([&]() -> ASInt32 {
        if (!params)
            VqAVRaise(kVqErrViewerBadRecord);
        // The caller sees the completed flags and captions in its own record afterwards.
        CompleteAlertParams(*params);
        return RunAlert(AlertApp(), AlertRequestFromParams(*params), params->beep != 0);
    });
}
