#include "plugins/V5CreatePDF/CreatePDFPlugIn.h"

#include "core/hft/VqCreateServices.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5CreatePDF/CreatePDFConverter.h"
#include "plugins/V5CreatePDF/CreatePDFStrings.h"
#include "plugins/V5CreatePDF/SingleConversions.h"

namespace v5createpdf {

namespace {

struct Globals {
    plugshell::Handshake handshake;
};
Globals gGlobals;
// Lives for the whole process: the host calls through it at any time.
HFTProc gTable[kCreateServicesSize] = {};

}  // namespace

ASBool SetupSDK(ASInt32 version, const VqPIHandshakeRec* handshake)
{
    if (!plugshell::TakeHandshake(version, handshake, gGlobals.handshake))
        return 0;
    RegisterCreatePDFStrings();
    return 1;
}

ASInt32 PlugInMain(VqPIProcsRec* procs) { return plugshell::GiveProcs(procs, &Init, &Unload, &PublishCreateServices); }

ASInt32 PublishCreateServices()
{
    gTable[0] = nullptr;
    gTable[kCreateConvertFileSel] =
        reinterpret_cast<HFTProc>(static_cast<CreateConvertFileProc>(&ConvertFileToTempDoc));
    gTable[kCreateCombineFilesSel] = nullptr;
    vq::hft::gTables[kCreateServicesEntry] = vq::hft::TablePair{gTable, vq::hft::kHFTVersion};
    if (HFT* base = gGlobals.handshake.base)
        base[kCreateServicesEntry] = gTable;
    return 1;
}

ASInt32 Init() { return 1; }

// The table goes with the module: no caller may find it afterwards.
void Unload()
{
    if (vq::hft::gTables[kCreateServicesEntry].table == gTable)
        vq::hft::gTables[kCreateServicesEntry] = vq::hft::TablePair{};
    if (HFT* base = gGlobals.handshake.base; base && base[kCreateServicesEntry] == gTable)
        base[kCreateServicesEntry] = nullptr;
}

void ResetPlugIn()
{
    Unload();
    gGlobals = Globals{};
    SetComponentFactory(nullptr);
    SetClipboardReader(nullptr);
}

}  // namespace v5createpdf
