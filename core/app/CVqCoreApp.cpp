#include "core/app/CVqCoreApp.h"

#include "core/as/CVqASFileSysManagement.h"
#include "core/as/CVqASTextManagement.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqBuiltinEncodingTables.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/pd/CVqPDContentLink.h"
#include "core/pd/CVqPDSysFontManagement.h"
#include "core/pde/CVqPDEContentLink.h"
#include "core/pde/CVqPDEFontSubset.h"

CVqCoreApp& CVqCoreApp::Instance()
{
    static CVqCoreApp app;
    return app;
}

ASInt32 CVqCoreApp::Initialize()
{
    // The document layer reaches page content only through this link.
    CVqPDContentLink::Plug(&CVqPDEContentLink::Instance());
    // The atom table first: its heap exists exactly while the library runs,
    // so a second start-up stops here and changes nothing.
    if (!CVqAtomManagement::Instance().Create())
        return 0;
    CVqAtomManagement::Instance().InternPredefined();
    if (!CVqMemoryManagement::General().CreateHeap())
        return 0;
    if (!CVqASFileSysManagement::Instance().Init())
        return 0;
    if (!CVqCoreNotifications::Instance().Create())
        return 0;
    if (!CVqASTextManagement::Instance().Create())
        return 0;
    if (!CVqBuiltinEncodingTables::Load())
        return 0;
    if (!CVqPDSysFontManagement::Instance().Init())
        return 0;
    // Raises on failure.
    CVqPDEDefaults::Instance().Make();
    return 1;
}

ASInt32 CVqCoreApp::Terminate()
{
    CVqPDEDefaults& defaults = CVqPDEDefaults::Instance();
    // Raises when the document is still acquired; it then stays.
    defaults.CloseScratchDoc();
    defaults.ReleaseDefaultGState();
    CVqPDEFontSubsets::Instance().Clear();
    if (!CVqPDSysFontManagement::Instance().Deinit())
        return 0;
    if (!CVqASTextManagement::Instance().Destroy())
        return 0;
    CVqCoreNotifications::Instance().Destroy();
    if (!CVqASFileSysManagement::Instance().Term())
        return 0;
    // Blocks still allocated through the tables go with the heap.
    if (!CVqMemoryManagement::General().DestroyHeap())
        return 0;
    if (!CVqAtomManagement::Instance().Destroy())
        return 0;
    // Registered error texts stay until the library is unloaded.
    CVqLibError::EmptyList();
    return 1;
}
