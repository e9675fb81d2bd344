/*
 * Turns a string id into fixed English text and, for patterns with a gap, puts the caller's values
 * in. Lookup has two sources: a run of ids indexes the mark engine's token name table, and the
 * others go through one switch. The formatter calls the lookup itself, so an id it does not know
 * gives an empty pattern and an empty result rather than an error. Neither function keeps state
 * between calls.
 */
#include "plugins/V5Watermarks/WatermarkStrings.h"

#include "plugins/marks/DynamicText.h"

namespace watermarks {

const char* WatermarkString(int id)
{
    // The range is tested before the switch, so an id inside it never reaches a case label. The id
    // becomes an index by taking off the first id of the range: 82 gives entry 0 and 85 gives
    // entry 3. The upper bound follows kDynamicTokenCount, so a longer token table claims more ids
    // and must still end before the next fixed id, 120.
    if (id >= kStrFirstDynamicTextName && id < kStrFirstDynamicTextName + marks::kDynamicTokenCount)
        return marks::kDynamicTokenNames[id - kStrFirstDynamicTextName];
    switch (id) {
    // A file dialog filter: the shown label, then the pattern, split by '|' and closed by "||".
    // The bars are part of the format and must survive an edit of the wording.
    case kStrWatermarkProfilesFilter: return "Watermark Profiles (*.vqp)|*.vqp||";
    case kStrOpenProfile: return "Open Profile";
    case kStrNewProfile: return "New Profile";
    case kStrMarkText: return "Text";
    case kStrMarkImage: return "Image";
    case kStrMarkPdf: return "PDF";
    case kStrDeleteSelectedWatermarks: return "Are you sure you want to delete all selected watermarks?";
    case kStrDeleteWatermark: return "Are you sure you want to delete this watermark?";
    case kStrDeleteWatermarkProfile:
        return "Are you sure you want to delete this profile and corresponding watermarks?";
    case kStrInsertMarkName: return "Please insert watermark name";
    case kStrSelectSourcePdf: return "Please select source PDF";
    case kStrInsertText: return "Please insert text";
    case kStrInsertSourceImage: return "Please insert source image";
    case kStrOpenSourceForActions: return "Please open a source file to work with actions";
    case kStrNone: return "(none)";
    case kStrImportProfile: return "Import Profile";
    case kStrImportOf: return "Import of ";
    case kStrExportProfile: return "Export Profile";
    case kStrDesignTextHeader: return "Design Your Text Header/Footer";
    case kStrDesignTextWatermark: return "Design Your Text Watermark/Background";
    case kStrDesignImageHeader: return "Design Your Image Header/Footer";
    case kStrDesignImageWatermark: return "Design Your Image Watermark/Background";
    case kStrDesignPdfHeader: return "Design Your PDF Header/Footer";
    case kStrDesignPdfWatermark: return "Design Your PDF Watermark/Background";
    case kStrDeleteSelectedHeaders: return "Are you sure you want to delete all selected Headers/Footers?";
    case kStrDeleteHeader: return "Are you sure you want to delete this Header/Footer?";
    case kStrDeleteHeaderProfile:
        return "Are you sure you want to delete this profile and corresponding Headers/Footers?";
    case kStrHeaderProfilesFilter: return "Header/Footer Profiles (*.vqp)|*.vqp||";
    case kStrManageHeadersCaption: return "Manage Headers & Footers";
    case kStrHeaderFooterName: return "Header/Footer name:";
    case kStrWatermarkName: return "Watermark name:";
    // The patterns with "%s" are meant for FormatWatermarkString, as WatermarkString hands them
    // back with the "%s" still in them. Each has a single gap, so one argument fills it.
    case kStrSourceImageMissing: return "Source image file %s does not exist";
    case kStrSourceFileMissing: return "Source file %s does not exist";
    case kStrPageDoesNotExist: return "%s is referencing a page that does not exist";
    case kStrCannotOpenDocument: return "Cannot open document %s (file maybe is locked or encrypted)";
    case kStrCannotModify: return "Document cannot be modified. Please review security settings";
    case kStrPageCorrupted: return "%s is referencing a page that is corrupted";
    case kStrResourcesCorrupted: return "%s is referencing a page that has corrupted resources";
    case kStrPageRange: return "Cannot set the selected page range: %s";
    case kStrCannotSetAction: return "Cannot set the selected action";
    case kStrUnknownError: return "Unknown Error";
    case kStrCannotWatermark: return "Cannot watermark this document";
    case kStrStandardFont: return "Error in creating the standard font %s";
    case kStrSystemFont: return "Error in creating the system font %s";
    case kStrCannotCreateImage: return "Error in creating image %s";
    case kStrSelectQuoted: return "\"Select\"";
    case kStrWatermark: return "Watermark";
    case kStrGraphics: return "Graphics";
    case kStrImage: return "Image";
    // The ampersand is doubled for captions that read a single '&' as the mark of a shortcut key.
    // The tool tip of the same button uses kStrHeaderFooter, which has just one.
    case kStrHeaderFooterCaption: return "Header && Footer";
    case kStrText: return "Text";
    case kStrManageWatermarks: return "Manage Watermarks && Backgrounds";
    case kStrApplyToDocument: return "Apply to document";
    case kStrManageHeaders: return "Manage Headers && Footers";
    case kStrHeaderDescription:
        // The two adjacent literals join into one text, so the space at the end of the first part
        // is needed between the words.
        return "Add text- and image-based headers and footers to multiple pages in your document.\n\nReuse header "
               "and footer profiles to apply the same headers and footers across more than one PDF file.";
    case kStrImageDescription: return "Insert an image on the current page in the document.";
    case kStrWatermarkDescription:
        return "Add text- and image-based watermarks and backgrounds to multiple pages in the document. The mark "
               "can appear in front or behind the page content, and can use a level of opacity.\n\nReuse "
               "watermark profiles to apply the same marks to more than one PDF file.";
    case kStrNoPermission:
        return "Stamps, watermarks, headers and footers cannot be added to this document because its security "
               "permissions do not allow it.";
    case kStrAddingWatermark: return "Adding Watermark...";
    case kStrAddingHeader: return "Adding Header/Footer...";
    case kStrHeaderFooter: return "Header & Footer";
    // An empty text, not null, because FormatWatermarkString builds a std::string straight from
    // the result and a null pointer there would be undefined behaviour.
    default: return "";
    }
}

// Walks the pattern once and copies it to the output, swapping each "%s" for the next argument.
// With kStrSourceImageMissing and {"a.png"} the result is "Source image file a.png does not
// exist". Argument text goes straight to the output and is not scanned, so a "%s" inside a file
// name stays as it is.
std::string FormatWatermarkString(int id, std::initializer_list<std::string> args)
{
    const std::string pattern = WatermarkString(id);
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The length check comes before the look at the next character, so a '%' at the very end
        // is copied as plain text. So is a '%' followed by anything but 's'.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            // With too few arguments the "%s" disappears and nothing takes its place; arguments
            // left over at the end are ignored.
            if (next != args.end())
                out += *next++;
            // Steps over the 's'; the loop's own increment has only the '%' to pass.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace watermarks
