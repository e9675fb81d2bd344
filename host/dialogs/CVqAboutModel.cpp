/*
 * Supplies the About box's long texts by button id, builds its version label and steps through its
 * tabs.
 */
#include "host/dialogs/CVqAboutModel.h"

extern const char* const kVqLicenseText;
extern const char* const kVqLegalNoticesText;

const char* AboutText(ASUns32 id)
{
    switch (id) {
    case kAboutLicenseText: return kVqLicenseText;
    case kAboutLegalNoticesText: return kVqLegalNoticesText;
    default: return nullptr;
    }
}

std::string AboutVersionLabel(const std::string& templateText, const ProgramVersion& version)
{
    return templateText + FormatProgramVersion(version, 0);
}

ASInt32 AboutNextTab(ASInt32 current, ASInt32 count)
{
    // With 3 tabs, 2 leads to (2 + 1) % 3 = 0; the test on count keeps the modulo from dividing by
    // zero.
    return count > 0 ? (current + 1) % count : current;
}
