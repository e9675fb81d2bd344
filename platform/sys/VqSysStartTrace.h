#pragma once
// Where a start of the program spends its time: with VELTOPDF_START_TIMES
// set in the environment, each step named here is written to the diagnostic
// output (stderr) as "VeltoPDF start: <ms> ms (cpu <ms> ms) <step>", the
// milliseconds counted from the process's start (the kernel's record of it,
// so the loading of the program's libraries counts too), then the processor
// time the process has used. Without it a step costs one test.

#include <string>

namespace vq::sys {

// Whether steps are written.
bool StartTraceOn();
// Writes the step when tracing; never fails.
void StartStep(const std::string& step);

}  // namespace vq::sys
