#include "Libraries/AnnotAppearance/IconTemplates.h"

namespace vq::appearance {

namespace {

// 20 wide and 18 high, drawn upside down under the first matrix (y from 0
// down to -18): a balloon with a tail at the lower left, five lines of text.
constexpr const char kNoteIcon[] =
    "1 0 0 -1 0 0 cm\n"
    "q\n1 w\n%f %f %f rg\n"
    "2 -17 m 18 -17 l 19 -16 l 19 -6 l 18 -5 l 9 -5 l 4 -1 l 5 -5 l 2 -5 l 1 -6 l 1 -16 l h\nf\nQ\n"
    "q\n%f %f %f rg\n"
    "4 -15 12 1 re 4 -13 12 1 re 4 -11 12 1 re 4 -9 12 1 re 4 -7 7 1 re\nf\n"
    "2 -17 m 18 -17 l 19 -16 l 19 -6 l 18 -5 l 9 -5 l 4 -1 l 5 -5 l 2 -5 l 1 -6 l 1 -16 l h\n"
    "2.6 -16 m 17.4 -16 l 18 -15.4 l 18 -6.6 l 17.4 -6 l 8.6 -6 l 5.6 -3.4 l 6.2 -6 l 2.6 -6 l 2 -6.6 l "
    "2 -15.4 l h\nf*\nQ\n";

// A paper clip between x 11 and 20 of the template, moved to the icon's
// 9-unit box by the first matrix: an outer loop and an inner wire.
constexpr const char kAttachmentIcon[] =
    "q 1 0 0 1 -11 0 cm 0 18 20 -18 re W n %f %f %f rg 0 i \n"
    "12 4.5 m 12 14.4 l 12 16.3 13.6 17.9 15.5 17.9 c 17.4 17.9 19 16.3 19 14.4 c 19 4.5 l "
    "19 2.6 17.4 1 15.5 1 c 13.6 1 12 2.6 12 4.5 c h\n"
    "13.1 4.5 m 13.1 14.4 l 13.1 15.7 14.2 16.8 15.5 16.8 c 16.8 16.8 17.9 15.7 17.9 14.4 c 17.9 4.5 l "
    "17.9 3.2 16.8 2.1 15.5 2.1 c 14.2 2.1 13.1 3.2 13.1 4.5 c h\n"
    "14.6 5 m 14.6 13 l 14.6 13.5 15 13.9 15.5 13.9 c 16 13.9 16.4 13.5 16.4 13 c 16.4 5 l "
    "16.4 4.5 16 4.1 15.5 4.1 c 15 4.1 14.6 4.5 14.6 5 c h\n"
    "15.2 5 m 15.2 13 l 15.2 13.2 15.3 13.3 15.5 13.3 c 15.7 13.3 15.8 13.2 15.8 13 c 15.8 5 l "
    "15.8 4.8 15.7 4.7 15.5 4.7 c 15.3 4.7 15.2 4.8 15.2 5 c h\n"
    "f*\nQ\n";

}  // namespace

const char* IconTemplate(int id)
{
    switch (id) {
    case kNoteIconTemplateId:
        return kNoteIcon;
    case kAttachmentIconTemplateId:
        return kAttachmentIcon;
    default:
        return nullptr;
    }
}

}  // namespace vq::appearance
