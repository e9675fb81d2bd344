#pragma once
// Loading the suite's shared objects by the names the rest of the code uses.

#include <string>

namespace vq::sys {

// "vpdf.dll" -> "libvpdf.so", "vprender.dll" -> "libvprender.so"; any other
// name (a ".vpp" plug-in) is returned unchanged.
std::string ModuleFileName(const std::string& specName);
// Loads folder + ModuleFileName(specName) now and locally; on failure returns
// null, sets the last error (126) and, when error is given, the loader's text.
void* LoadModule(const std::string& folder, const std::string& specName, std::string* error);
// Unloads a module that is given up at once (a plug-in that refused to
// start); modules in use are never unloaded.
void FreeModule(void* module);
// Null (last error 127) when the module does not export name.
void* FindSymbol(void* module, const char* name);

}  // namespace vq::sys
