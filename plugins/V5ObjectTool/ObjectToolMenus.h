#pragma once
// The object tool's five pop-up menus, built once at start-up, and the
// procedures of the items the plug-in provides: editing a selected text
// line, stacking order, and the commands on characters of an edited line
// (cut, copy, paste, delete, select all, add bookmark, create link, text
// properties). Add Bookmark and Create Link go through the bookmarks' and
// the links' plug-in tables; without them they do nothing.

#include <string>

#include "core/hft/VqTypes.h"

namespace v5objtool {

enum class ToolMenu { Element, Text, Object, Image, TextEdit };

// 1 when all five were built; a failure keeps those built so far.
ASInt32 BuildObjectToolMenus();
// Null before the build.
AVMenu ObjectToolMenu(ToolMenu which);
void ResetObjectToolMenus();

// Where Paste reads text; the GUI layer's clipboard unless a test sets
// another (null restores it).
using ToolClipboardReader = bool (*)(std::string& utf8);
void SetToolClipboardReader(ToolClipboardReader reader);

// Procedures shared with the ribbon panel.
bool DocumentIsModifiable(AVDoc doc);
// The active document when it may be changed and holds an edit of text.
AVDoc EditableTextDoc();
// Turns the one selected text line into an edit with all its text
// selected; false (nothing changed) for anything else selected.
bool EditSelectedLine(AVDoc doc);
// Edit Properties: the one selected line becomes an edit, then the Text
// Properties dialog opens over the edit.
void PropertiesExecute(void*);
// The text edit menu's Cut, Paste and Select All on the active document's
// edit, which its keys and the host's edit commands run as well.
void CutTextExecute(void*);
void PasteTextExecute(void*);
void SelectAllTextExecute(void*);

}  // namespace v5objtool
