#pragma once
// The shell of the scan plug-in: the handshake, the start-up callbacks,
// the From Scanner sub item of the shared "Create PDF" button, and the
// plug-in's one scan run (options, engine and pages) for the program run.

#include <memory>

#include "core/hft/VqTypes.h"
#include "platform/scan/VqScanSource.h"

namespace v5scan2pdf {

class ScanRun;
class ScanWindows;

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake);
ASInt32 PlugInMain(VqPIProcsRec* procs);
ASInt32 Init();
void Unload();

ASBool ScanCommandExecute(void* data);
ASBool ScanCommandIsEnabled(void* data);
ASBool CreatePDFExecute(void* data);
ASBool CreatePDFIsEnabled(void* data);

// The windows, handed in before the handshake by the entry source (tests:
// scripted ones).
void SetScanWindows(ScanWindows* windows);
// The source manager the run is made with at start-up (default: SANE's).
void SetSourceManagerMaker(std::unique_ptr<vq::scan::SourceManager> (*maker)());
// The run, made on first use.
ScanRun& TheScanRun();
// Forgets everything start-up made, as a fresh load (tests).
void ResetPlugIn();

}  // namespace v5scan2pdf
