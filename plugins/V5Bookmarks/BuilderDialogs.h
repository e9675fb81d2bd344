#pragma once
// The builder's two windows over BuilderDialogModel: "Build Bookmarks"
// (the five levels, the view, insertion and options, Build and Stop, the
// settings files) and "Select Bookmark Attributes" (one level, filled from
// an example the rectangle tool picks on the page while it is open).

namespace bookmarks {

// The Insert tab's "Auto Build Bookmarks": the builder window on the
// preference section, made on first use, brought to the front.
void ShowBuilderDialog();
// Both windows go (the plug-in unloading).
void DestroyBuilderDialogs();

// The window names tests find them by.
inline constexpr const char* kBuilderWindowName = "bookmark-builder";
inline constexpr const char* kAttributesWindowName = "bookmark-attributes";

}  // namespace bookmarks
