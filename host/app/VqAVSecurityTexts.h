#pragma once
// The program's wording of the security dialogs' lists and password checks,
// from its string table.

namespace docsec {
struct SecurityTexts;
}

const docsec::SecurityTexts& AVSecurityTexts();
