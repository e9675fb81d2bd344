#pragma once
// The content templates of the sticky-note and file-attachment icons (our
// own artwork), with "%f" placeholders for their colours: the note takes the
// balloon's colour and then the colour of its lines and outline (six
// numbers), the attachment the colour of its paper clip (three numbers).

namespace vq::appearance {

inline constexpr int kNoteIconTemplateId = 1096;
inline constexpr int kAttachmentIconTemplateId = 1098;

// The icons' boxes in units: the note 20 wide, the attachment 9, both 18
// high, drawn from the lower left corner.
inline constexpr double kNoteIconWidth = 20;
inline constexpr double kAttachmentIconWidth = 9;
inline constexpr double kIconHeight = 18;

// The template of a resource id; null for another id.
const char* IconTemplate(int id);

}  // namespace vq::appearance
