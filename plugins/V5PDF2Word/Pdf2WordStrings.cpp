#include "plugins/V5PDF2Word/Pdf2WordStrings.h"

#include <algorithm>
#include <iterator>

#include "Libraries/ZURid/Utilities/BPStrings.h"

namespace v5pdf2word {

namespace {

// Sorted by id; the texts users see, word for word. The document is a file
// this plug-in writes itself, so no text names another program.
constexpr BPStringEntry kPdf2WordStrings[] = {
    {4, "An error occurred while saving the Word document."},
    {5, "Preparing the Word document..."},
    {6, "Unable to create a Word document."},
    {7, "Finalizing..."},
    {1032, "Converting page %d..."},
    {1033, "Converting images..."},
};

}  // namespace

const char* Pdf2WordText(ASUns32 id)
{
    const auto it = std::lower_bound(std::begin(kPdf2WordStrings), std::end(kPdf2WordStrings), id,
                                     [](const BPStringEntry& e, ASUns32 wanted) { return e.id < wanted; });
    return it != std::end(kPdf2WordStrings) && it->id == id ? it->text : "";
}

void RegisterPdf2WordStrings() { BPSetModuleStrings(kPdf2WordStrings, std::size(kPdf2WordStrings)); }

}  // namespace v5pdf2word
