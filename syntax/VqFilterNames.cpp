/*
 * Looks a filter name up in a small fixed table by exact, case-sensitive match.
 */
#include "syntax/VqFilterNames.h"

namespace vq::syntax {

std::string_view FullFilterName(std::string_view name)
{
    static constexpr struct {
        std::string_view abbreviation;
        std::string_view full;
    } kNames[] = {{"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},  {"LZW", "LZWDecode"}, {"Fl", "FlateDecode"},
                  {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"}};
    for (const auto& n : kNames)
        if (name == n.abbreviation)
            return n.full;
    // This view still points at the caller's bytes, so it is valid only while they are.
    return name;
}

}  // namespace vq::syntax
