#pragma once
// The Text Properties dialog's window over its model.

#include "plugins/V5ObjectTool/TextPropertiesModel.h"

namespace v5objtool {

// Runs the dialog modally over the main frame; true for OK (the model then
// holds what the controls hold).
bool RunTextPropertiesWindow(TextPropertiesModel& model);

}  // namespace v5objtool
