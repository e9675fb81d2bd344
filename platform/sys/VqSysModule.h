#pragma once
// Loading the suite's shared objects by the names the rest of the code uses.

#include <initializer_list>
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

// A system library the program needs only now and then (the update check's
// HTTP and XML, the printers' CUPS) is opened at its first use, not at every
// start with the dozens of libraries it brings. Each slot is filled with the
// symbol of its name; false, with every slot null, when the library or one
// of the symbols is missing. The library stays loaded.
struct SystemSymbol {
    const char* name;
    void** slot;
};
bool OpenSystemLibrary(const char* soname, std::initializer_list<SystemSymbol> symbols);
// The symbol `name` for a slot of any function pointer type, so a table of
// the library's functions reads {Symbol("curl_easy_init", api.easy_init), ...}.
template <class F>
SystemSymbol Symbol(const char* name, F*& slot)
{
    return {name, reinterpret_cast<void**>(&slot)};
}

}  // namespace vq::sys
