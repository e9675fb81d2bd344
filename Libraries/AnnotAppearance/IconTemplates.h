#pragma once
// The content templates of the sticky-note and file-attachment icons (our
// own artwork), with "%f" placeholders for their colours: the note takes the
// balloon's colour and then the colour of its lines and outline (six
// numbers), the attachment the colour of its paper clip (three numbers).

namespace vq::appearance {

inline constexpr int kNoteIconTemplateId = 1096;
inline constexpr int kAttachmentIconTemplateId = 1098;

// The template of a resource id; null for another id.
const char* IconTemplate(int id);

}  // namespace vq::appearance
