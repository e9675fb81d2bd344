// libveltosd.so: showSaveDialog alone, with C linkage, for outside callers.

#include "savedialog/SaveDialog.h"

// Hands the five pointers on untouched and returns the answer's own pointer, so the caller must
// copy the text before the next call and must not free it.
extern "C" __attribute__((visibility("default"))) const char* showSaveDialog(const char** folder, const char** name,
                                                                              const char** title, const char** defext,
                                                                              const char** filter)
{
    return veltosd::ShowSaveDialog(folder, name, title, defext, filter);
}
