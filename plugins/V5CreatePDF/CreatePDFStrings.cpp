/*
 * Holds the plug-in's texts in one constant table and finds them by a binary search over their
 * ids. The same table is handed to the utility library, so both ways of asking read the same
 * texts. An id added out of order would break the search.
 */
#include "plugins/V5CreatePDF/CreatePDFStrings.h"

#include <algorithm>
#include <iterator>

#include "Libraries/ZURid/Utilities/BPStrings.h"

namespace v5createpdf {

namespace {

// Sorted by id; the texts users see, word for word.
constexpr BPStringEntry kCreatePDFStrings[] = {
    {1011, "Ask when creating PDFs"},
    {1012, "Specific folder"},
    {1013, "Same folder as original"},
    {1014, "Name"},
    {1015, "Size"},
    {1017, "File Path"},
    {1018, "From File"},
    {1020, "Convert a file to PDF and open it in Velto PDF Professional."},
    {1021, "From Clipboard"},
    {1022, "Convert and combine a collection of different types of files into the one PDF document."},
    {1023, "Combine Files"},
    {1024, "Create PDF Files"},
    {1025, "Convert"},
    {1026, "Converting file %d of %d to PDF: %s"},
    {1027, "Convert your files to PDF and open them in Velto PDF Professional."},
    {1028, "Convert the image stored in your Clipboard to a PDF file and open it in Velto PDF Professional."},
    {1029, "Create PDF"},
    {1030, "Combine Files"},
    {1031, "Combining files..."},
    {1032, "Converting file to PDF..."},
    {1033, "Combining files together"},
    {1034, "Once you\u2019ve selected the files to combine, make sure you arrange them in the order in which they "
           "should be combined."},
    {1035, "Fast PDF creation"},
    {1036, "Use the Create PDF Files dialog to quickly convert office documents, HTML, text, and images into PDF."},
    {1039, "!!! Destination folder was not selected. !!!"},
    {1040, "Converting %s to PDF..."},
    {1041, "Cancel"},
};

}  // namespace

const char* CreatePDFText(ASUns32 id)
{
    // Finds the first entry whose id is not below the wanted one, which need not be a match: the
    // ids have gaps, and 1016 lands on the entry for 1017. The comparison below turns such a case
    // into an empty text.
    const auto it = std::lower_bound(std::begin(kCreatePDFStrings), std::end(kCreatePDFStrings), id,
                                     [](const BPStringEntry& e, ASUns32 wanted) { return e.id < wanted; });
    return it != std::end(kCreatePDFStrings) && it->id == id ? it->text : "";
}

// The table is a constant that lasts as long as the module, so its address stays good after this
// call.
void RegisterCreatePDFStrings() { BPSetModuleStrings(kCreatePDFStrings, std::size(kCreatePDFStrings)); }

}  // namespace v5createpdf
