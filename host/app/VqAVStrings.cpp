#include "host/app/VqAVStrings.h"

#include <iterator>

#include "Libraries/ZURid/Utilities/BPStrings.h"

namespace {

// Sorted by id. The texts are the ones users see, kept word for word.
constexpr BPStringEntry kHostStrings[] = {
    {kAVStrNoUpdates,
     "There are no updates available. You have the latest version of Velto PDF Professional installed."},
    {kAVStrProductName, "Velto PDF Professional"},
    {kAVStrCheckingForUpdates, "Checking for updates to Velto PDF Professional"},
    {kAVStrPasswordOpenCaption, "Password Required to Open File"},
    {kAVStrPasswordPermissionsCaption, "Permissions Password Required"},
    {kAVStrFormFieldsNotice, "This document contains fillable form fields."},
    {kAVStrUnsupportedFormNotice, "Document contains unsupported form fields"},
};

}  // namespace

const char* AVLoadString(ASUns32 id)
{
    static const bool registered = [] {
        BPSetModuleStrings(kHostStrings, std::size(kHostStrings));
        return true;
    }();
    (void)registered;
    const char* text = BPLoadString(id);
    return text ? text : "";
}
