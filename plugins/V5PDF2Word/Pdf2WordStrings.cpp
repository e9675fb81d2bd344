/*
 * Holds the texts the plug-in shows and finds them by numeric id. Pdf2WordText searches the table
 * directly, while RegisterPdf2WordStrings hands the same table to the utility library for its own
 * look-up. The direct search is binary, so entries must stay in ascending id order, and the ids
 * must match the enum in the header.
 */
#include "plugins/V5PDF2Word/Pdf2WordStrings.h"

#include <algorithm>
#include <iterator>

#include "Libraries/ZURid/Utilities/BPStrings.h"

namespace v5pdf2word {

namespace {

// Sorted by id; the texts users see, word for word. The document is a file
// this plug-in writes itself: texts that named a program it would drive
// name the file instead.
constexpr BPStringEntry kPdf2WordStrings[] = {
    {2, "&Options..."},
    {4, "An error occurred while saving the Word document."},
    {5, "Preparing the Word document..."},
    {6, "Unable to create a Word document."},
    {7, "Finalizing..."},
    {8, "The Word document was saved as %s, but no program could open it."},
    {1028, "Word Document (.docx)"},
    {1029, "Create a Microsoft Word version of the PDF file."},
    {1030, "PDF to Word"},
    {1031, "Convert"},
    {1032, "Converting page %d..."},
    {1033, "Converting images..."},
    {1035, "Converting PDF to a Word document"},
    {1036, "Including images and using text boxes will increase the conversion time, but will create a more "
           "accurate looking Word file."},
    {1037, "The document does not have the required permissions for this operation."},
    {1038, "Page %s could not be converted. The Word document was saved without it."},
    {1039, "Pages %s could not be converted. The Word document was saved without them."},
    {1040, "Page %s could not be converted."},
    {1041, "Pages %s could not be converted."},
};

}  // namespace

// lower_bound stops at the first id not below the wanted one, so the equality test is what rejects
// gaps: 1034 lands on 1035 and gives "", and 1042 reaches the end and gives "" too. The result is
// never null.
const char* Pdf2WordText(ASUns32 id)
{
    const auto it = std::lower_bound(std::begin(kPdf2WordStrings), std::end(kPdf2WordStrings), id,
                                     [](const BPStringEntry& e, ASUns32 wanted) { return e.id < wanted; });
    return it != std::end(kPdf2WordStrings) && it->id == id ? it->text : "";
}

// The table has static storage, so its address remains valid after this call.
void RegisterPdf2WordStrings() { BPSetModuleStrings(kPdf2WordStrings, std::size(kPdf2WordStrings)); }

}  // namespace v5pdf2word
