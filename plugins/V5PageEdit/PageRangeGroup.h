#pragma once
// What the page dialogs (crop, rotate, delete, extract) decide, without a
// window: the page-range group they share (the choice of pages, the typed
// range, the odd/even list) and each dialog's own checks on OK. The windows
// show a state, collect it back and act on the answer.

#include <string>

#include "core/hft/VqTypes.h"

namespace pageedit {

enum class PageDialog { Crop, Rotate, Delete, Extract };

// The items of the odd/even list.
enum Parity : int { kEvenAndOdd = 0, kOddOnly = 1, kEvenOnly = 2 };

struct RangeGroupState {
    ASInt32 choice = -1;  // a RangeChoice; -1: no radio chosen
    bool selectionEnabled = false;
    std::string rangeText;  // the range box, any length
    int parity = kEvenAndOdd;
    std::string pageCountLabel;
    bool RangeBoxEnabled() const { return choice == 5; }
};

// What OK ends in: the dialog closes with OK or Cancel, or stays open with
// the focus in the range box after an alert.
enum class DialogAnswer { Ok, Cancel, StayInRange, StayOpen };

// The group as the dialog shows it at start, from the request.
RangeGroupState InitRangeGroup(PageDialog dialog, ASCab request);

// The rotate dialog's direction list: 0 for 90, 1 for 180, 2 for 270
// degrees; any other angle shows 90.
int RotateAngleIndex(ASCab request);

// OK of each dialog: writes the choices into the request, checks them (the
// parser's message, the dialog's own tests, the confirmation) through the
// host's alerts, and answers.
DialogAnswer DeleteDialogOk(ASCab request, const RangeGroupState& group);
DialogAnswer ExtractDialogOk(ASCab request, const RangeGroupState& group, bool deleteAfter);
DialogAnswer RotateDialogOk(ASCab request, const RangeGroupState& group, int angleIndex);
// The crop dialog's group: the odd/even keys are written only once the
// range passed.
DialogAnswer CropRangeOk(ASCab request, const RangeGroupState& group);

}  // namespace pageedit
