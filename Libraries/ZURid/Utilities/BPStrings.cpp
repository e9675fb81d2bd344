/*
 * Finds message texts by numeric id in two sorted tables. BPSetModuleStrings records a borrowed
 * table for the module, and BPLoadString bisects that table first and the built-in utility table
 * second, so a module entry with the same id replaces the utility text. Both lookups go through
 * Find, which relies on ascending ids and does not check them.
 */
#include "Libraries/ZURid/Utilities/BPStrings.h"

#include <algorithm>
#include <iterator>

namespace ZURID_NS {
namespace {

// Sorted by id. The texts are the messages users see, kept word for word.
constexpr BPStringEntry kUtilityStrings[] = {
    {18006, "mm"},
    {18007, "cm"},
    {18008, "pt"},
    {18009, "In"},
    {18010, "Invalid PDEImage object"},
    {18011, "Invalid image type"},
    {18012, "Error in creating the image"},
    {18013, "No image to save"},
    {18014, "Error in saving the image"},
    {18015, "Cannot insert an invalid image"},
    {18017, "Error in creating stream: \"%s\""},
    {18018, "Invalid jpeg color space. Unable to open the image."},
    {18019, "Invalid color space in the PDF. Unable to write the image."},
    {18020, "Error Writing Image Underflow"},
    {18021, "Only support 8 bit palette TIFFs. Unable to open the image."},
    {18022, "Invalid Tiff color space. Unable to process the image."},
    {18023, "Undefined colormap for selected tiff palette."},
    {18024, "JPEG error: \"%s\" "},
    {18025, "TIFF error: \"%s\""},
    {18026, "Unsuported color space."},
    {18027, "Error in allocating memory"},
    {18028, "PNG error: \"%s\" "},
    {18030, "General error occured while working with file specifier."},
    {18031, "Cannot assign path to file specifier."},
    {18032, "Cannot convert file specifier to required format."},
    {18033, "Cannot get parent path from file specifier."},
    {18034, "Cannot get absolute path from file specifier."},
    {18035, "Cannot get unique path from file specifier."},
    {18036, "Cannot set special path to file specifier."},
    {18037, "Cannot obtain creation date from file (directory)."},
    {18038, "Cannot obtain last modification date from file (directory)."},
    {18039, "Cannot obtain last access date from file (directory)."},
    {18040, "Cannot obtain size of file."},
    {18041, "Cannot create \"%s\"."},
    {18042, "Cannot copy \"%s\" to \"%s\"."},
    {18043, "Problem while copying content of \"%s\"."},
    {18044, "Cannot move \"%s\" to \"%s\"."},
    {18045, "Cannot delete \"%s\"."},
    {18046, "Problem while deleting content of \"%s\"."},
    {18047, "Cannot obtain name from file (directory)."},
    {18048, "Cannot obtain extension from file (directory)."},
    {18049, "General error occured while working with file."},
    {18050, "Cannot open file \"%s\"."},
    {18051, "Cannot close file."},
    {18052, "Cannot flush buffers to file."},
    {18053, "Cannot get file position from file."},
    {18054, "Cannot set file position in file."},
    {18055, "Cannot read data from binary file."},
    {18056, "Cannot write data to binary file."},
    {18057, "Cannot merge path with file specifier."},
    {18058, "<no file selected>"},
};

// Either both are set or the pointer is null and the count 0; BPSetModuleStrings keeps them in
// step. The table is not copied, so the pointer is only as good as the caller's array.
const BPStringEntry* gModuleStrings = nullptr;
std::size_t gModuleStringCount = 0;

const char* Find(const BPStringEntry* first, const BPStringEntry* last, ASUns32 id)
{
    // lower_bound gives the first entry whose id is not below the one sought. For 18016, which the
    // utility table skips, that is the entry 18017, so the id must still be compared; past the
    // largest id it is last, which must not be read.
    const BPStringEntry* it =
        std::lower_bound(first, last, id, [](const BPStringEntry& e, ASUns32 key) { return e.id < key; });
    return (it != last && it->id == id) ? it->text : nullptr;
}

}  // namespace

void BPSetModuleStrings(const BPStringEntry* sorted, std::size_t count)
{
    // Each argument is checked against the other, so a null table with a count, or a table with a
    // count of 0, clears both.
    gModuleStrings = count ? sorted : nullptr;
    gModuleStringCount = sorted ? count : 0;
}

const char* BPLoadString(ASUns32 id)
{
    if (gModuleStrings) {
        if (const char* text = Find(gModuleStrings, gModuleStrings + gModuleStringCount, id))
            return text;
    }
    // Reached when no module table is set or it lacks the id; an id missing here too gives null,
    // which callers must expect.
    return Find(std::begin(kUtilityStrings), std::end(kUtilityStrings), id);
}

}  // namespace ZURID_NS
