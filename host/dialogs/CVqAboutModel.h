#pragma once
// The About box without its windows: the texts it shows (the version label,
// the maker's notice, the addresses of its links, the licence and the legal
// notices) and the tab that Ctrl+T moves to.

#include <string>

#include "core/hft/VqTypes.h"
#include "host/app/CVqAVVersion.h"

// Ids of the texts the About box's buttons show, each whole.
enum AboutTextId : ASUns32 {
    kAboutLegalNoticesText = 417,
    kAboutLicenseText = 14111,
};
// The text of id; null when there is none.
const char* AboutText(ASUns32 id);

// The version label: its template text followed by the program's four
// numbers ("Velto PDF® Professional 5.2.0.5").
std::string AboutVersionLabel(const std::string& templateText, const ProgramVersion& version);

// The maker's notice under the product's name.
inline constexpr const char* kAboutMakerNotice =
    "Made by BOLM PDF.\nProtected by copyright law.\nContains libraries of others: see the Legal Notices.";

// The tab after current, going round; current when there are no tabs.
ASInt32 AboutNextTab(ASInt32 current, ASInt32 count);
