#pragma once
// Start-up steps that wait for the first page on screen.

// A page view put a page on screen. The first time after a start that
// opened documents, the steps that can wait (the update check, then the
// default-viewer question) run once the paint is over.
void VqAVFirstPagePainted();
