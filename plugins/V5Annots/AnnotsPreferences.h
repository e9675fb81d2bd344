#pragma once
// The plug-in's preference sections: the defaults of each annotation type
// and the comments pane's height. The names are stored in users' preference
// files as they stand, misspellings included.

#include "core/hft/VqTypes.h"

namespace v5annots {

// The section that holds the sub-cabs of the markup types.
inline constexpr const char* kMarkupSection = "MarkupAnnots";
// Sub-cabs of "MarkupAnnots".
inline constexpr const char* kHighlightSection = "HihglightAnnots";
inline constexpr const char* kStrikeOutSection = "StrikeOutAnnots";
inline constexpr const char* kUnderlineSection = "UnderlineAnnots";
inline constexpr const char* kAttachmentSection = "AttachmentAnnots";
inline constexpr const char* kStampSection = "StampAnnots";
inline constexpr const char* kTextSection = "TextAnnots";
inline constexpr const char* kFreeTextSection = "FreeText";
// Sections of the shape types.
inline constexpr const char* kSquareSection = "SquareAnnots";
inline constexpr const char* kCircleSection = "CircleAnnots";
inline constexpr const char* kLineSection = "LineAnnots";
inline constexpr const char* kArrowSection = "ArrowAnnots";
inline constexpr const char* kPolygonSection = "PolygonAnnots";
inline constexpr const char* kCloudSection = "CloudAnnots";
inline constexpr const char* kPolylineSection = "PolylineAnnots";
inline constexpr const char* kInkSection = "InkAnnots";
// The comments pane's section and its key.
inline constexpr const char* kCommentsSection = "kCommentsPlugin";
inline constexpr const char* kCommentsHeightKey = "kCommentsHeight";
inline constexpr ASInt32 kDefaultCommentsHeight = 200;

// The host's section of that name; a new empty cab, not saved, when the host
// has none (kept for the rest of the run, so a type's defaults still hold
// between uses).
ASCab PreferenceSection(const char* name);
// The sub-cab of "MarkupAnnots" of that name, made empty when missing.
ASCab MarkupSubSection(const char* name);

// The comments pane's first height: "kCommentsHeight" of the section, 200
// when it is absent or not above 0.
ASInt32 CommentsPaneHeight(ASCab section);

// Drops the stand-in cabs made for missing sections (unload, and tests).
void ReleasePreferenceStandIns();

}  // namespace v5annots
