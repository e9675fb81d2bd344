#pragma once
// The pages pane's window: the page list of the current document with its
// thumbnails drawn at idle time, selection, drag marker and context menus.

namespace pageedit {

// Made as a child of parent (the main frame) with the caption; the
// navigation bar takes it over. Null when no window can be made.
void* MakePagesPaneWindow(void* parent, const char* caption);

}  // namespace pageedit
