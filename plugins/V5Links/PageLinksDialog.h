#pragma once
// The modeless "Auto Page Links" window over the "PL" cab: the links'
// look, the magnification and the pages to scan; "Create Links" runs the
// page links over them. Made on the first activation of the page-link
// tool, hidden when the tool goes, shown again with a document whose tool
// it is.

#include <string>

#include "core/hft/VqTypes.h"
#include "plugins/V5Links/KeywordSettings.h"

namespace v5links {

struct PageLinksFields {
    int styleType = 1;
    int width = 0;
    int style = 0;
    RgbColor color;
    int magnification = 0;
    int zoom = 100;
    int defType = 0;  // 0 the set of `defined`, else the range text
    int defined = 5;  // all, odd, even, first, last, current page
    std::string range;
};
PageLinksFields LoadPageLinksFields(ASCab cab);
// Empties the cab, then writes every field (the colour as RGB).
void SavePageLinksFields(ASCab cab, const PageLinksFields& fields);

void ShowPageLinksDialog();
void HidePageLinksDialog();
void* PageLinksWindow();
void DestroyPageLinksDialog();

}  // namespace v5links
