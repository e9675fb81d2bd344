#pragma once
// What the create and combine flow tells its progress window: the plug-ins'
// shared "Please Wait..." window with Stop.

#include "plugins/Shared/ProgressWindow.h"

namespace v5createpdf {

using CreateProgress = plugshell::StopProgress;
using ProgressCounter = plugshell::ProgressCounter;

}  // namespace v5createpdf
