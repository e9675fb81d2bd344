/*
 * Keeps the optimizer's user texts in one constant table and finds them by number. OptimizerText
 * searches the table itself, so it also works before RegisterOptimizerStrings has run;
 * registration only hands the same table to the utility library. A new entry must go in at its
 * place by id, because the search relies on the order.
 */
#include "plugins/Velto5_Optimizer/OptimizerStrings.h"

#include <algorithm>
#include <iterator>

#include "Libraries/ZURid/Utilities/BPStrings.h"

namespace optimizer {

namespace {

// Sorted by id; the texts users see, word for word.
constexpr BPStringEntry kOptimizerStrings[] = {
    {1003, "An error occurred while removing file attachments."},
    {1004, "An error occurred while removing thumbnails."},
    {1005, "An error occured while unembending fonts."},
    {1006, "An error occurred while removing named destinations."},
    {1008, "An error occurred while removing form widgets."},
    {1009, "An error occurred while removing annotations."},
    {1011, "An error occurred while removing bookmarks."},
    {1017, "Cancel"},
    {1018, "An error occured during copying."},
    {1019, "An error occured during path creation."},
    {1020, "An error occured during preparation."},
    {1021, "Velto PDF Files (*.pdf)|*.pdf||"},
    {1022, "This document must be saved before it can be optimized. Would you like to save this PDF and continue?"},
    {1023, "Optimize Document"},
    {1024, "Repurpose PDF content to reduce file size and prepare for distribution."},
    {1025, "An error occured when trying to save this document."},
    {1026, "An error occurred while removing JavaScript."},
    {1029, "The document does not have the required security permissions for this operation."},
    {1030, "Optimizing && shrinking your file"},
    {1031, "Reduce the file size of your document by compressing images and removing objects from it."},
};

}  // namespace

const char* OptimizerText(ASUns32 id)
{
    // lower_bound stops at the first id not below the wanted one, so the hit still has to be
    // compared. Id 1007 lands on 1008 and gives ""; id 2000 lands on the end, which is tested
    // before it is read.
    const auto it = std::lower_bound(std::begin(kOptimizerStrings), std::end(kOptimizerStrings), id,
                                     [](const BPStringEntry& e, ASUns32 wanted) { return e.id < wanted; });
    return it != std::end(kOptimizerStrings) && it->id == id ? it->text : "";
}

// The table has static storage, so its address stays valid after this call.
void RegisterOptimizerStrings() { BPSetModuleStrings(kOptimizerStrings, std::size(kOptimizerStrings)); }

}  // namespace optimizer
