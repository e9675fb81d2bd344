#pragma once
// The modeless "Auto Keyword Links" window over KeywordLinksController: made
// once by the command, shown and raised on every use, hidden by Close.

#include "core/hft/VqTypes.h"

namespace v5links {

// Makes the window on first use (over the "KW" cab), then shows and
// activates it.
void ShowKeywordLinksDialog(ASCab cab);
// The window, or null before the first use (tests).
void* KeywordLinksWindow();
// Destroys the window (unload).
void DestroyKeywordLinksDialog();

}  // namespace v5links
