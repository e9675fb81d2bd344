#pragma once
// The attachments pane's window over wxWidgets: a toolbar (Open, Save, Add,
// Delete) above a report list of the current grid (Name with the file
// type's icon, Description, Modified, Location in document, Size), several
// rows selectable, the attachment menu on a row's right click and the review
// bar's menu elsewhere, Delete on the Delete key; and the Edit Attachment
// Description dialog. The entry source hands these to the plug-in.

#include <string>

#include "core/hft/VqTypes.h"

namespace v5attach {

void* MakeAttachmentsPaneWindow(void* mainFrame, const char* caption, const AVDevRect& rect);
// The window shows the pane's current grid again.
void RefreshAttachmentsPaneWindow();
// The description dialog: text in and out (UTF-8); true for OK.
bool RunDescriptionDialog(std::string& text);

}  // namespace v5attach
