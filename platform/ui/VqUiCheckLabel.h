#pragma once
// A check box whose text is longer than its width: the toolkit does not
// wrap a check box's label, so it is broken into lines that fit.

class wxCheckBox;

namespace vq::ui {

void WrapCheckLabel(wxCheckBox* box);

}  // namespace vq::ui
