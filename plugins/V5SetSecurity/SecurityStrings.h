/*
 * Numbers the security plug-in's texts and declares two ways to reach them: a single text by id
 * through SecurityString, or the set used by the shared docsec code through PlugInSecurityTexts.
 * The ids form two groups, a gapped one from 102 to 197 and an unbroken one from 2000 to 2013.
 * Only declarations stand here, so a new id also needs its text where SecurityString is defined;
 * until then the lookup gives an empty string.
 */
#pragma once
// The security plug-in's texts by resource id.

namespace docsec {
// A forward declaration is enough, since PlugInSecurityTexts returns only a reference; code that
// reads its members needs the full type.
struct SecurityTexts;
}

namespace setsecurity {

// Every value is written out, so adding or moving an entry cannot renumber the others. The enum is
// unscoped, so an id converts to the int SecurityString takes without a cast.
enum SecurityStringId : int {
    kStrPasswordKindText = 102,
    kStrCertificateKindText = 103,
    kStrPrintingNone = 108,
    kStrPrintingLow = 109,
    kStrPrintingHigh = 110,
    kStrChangesNone = 111,
    kStrChangesPages = 112,
    kStrChangesForms = 113,
    kStrChangesComments = 114,
    kStrChangesAny = 115,
    kStrEncryptAll = 119,
    kStrEncryptNoMetadata = 120,
    kStrEncryptAttachments = 121,
    kStrUserPasswordMismatch = 122,
    kStrOwnerPasswordMismatch = 123,
    kStrPasswordSecurity = 124,
    kStrRequired = 125,
    kStrNotRequired = 126,
    kStrAllowed = 127,
    kStrNotAllowed = 128,
    kStrCertificateSecurity = 129,
    kStrTrustedContacts = 132,
    kStrSecureDocument = 133,
    kStrManagePolicies = 134,
    kStrEnterProfileName = 135,
    kStrTrustedContactsDescription = 138,
    kStrManagePoliciesDescription = 139,
    kStrPasswordSecurityDescription = 140,
    kStrCertificateSecurityDescription = 141,
    kStrDigitalIds = 142,
    kStrMyDigitalIds = 143,
    kStrMyDigitalIdsDescription = 144,
    kStrBlankProfileName = 145,
    kStrLess = 146,
    kStrMore = 147,
    kStrWrongPassword = 150,
    kStrDetailsTitle = 151,
    kStrDetailsDescription = 152,
    kStrPasswordPageTitle = 157,
    kStrPasswordPageDescription = 158,
    kStrProfilePageTitle = 163,
    kStrProfilePageDescription = 164,
    kStrManagerTitle = 165,
    kStrManagerDescription = 166,
    kStrProfileExists = 170,
    kStrSamePasswords = 171,
    kStrDocumentHasSecurity = 172,
    kStrInvalidProfileName = 174,
    kStrNewIdDescription = 184,
    kStrNewIdFinishNote = 185,
    kStrIdCreated = 186,
    kStrPasswordsMustMatch = 187,
    kStrNewIdFileText = 188,
    kStrConfirmRemoveId = 189,
    kStrNewIdTitle = 193,
    kStrEnterIdName = 196,
    kStrEnterFileName = 197,
    // Texts without a resource of their own.
    kStrConfirmApply = 2000,
    kStrConfirmDelete = 2001,
    kStrUnknownError = 2002,
    kStrManagerCaption = 2003,
    kStrNewProfileCaption = 2004,
    kStrProfileNotWritten = 2005,
    kStrProfileNotDeleted = 2006,
    kStrNotBuiltYet = 2007,
    kStrIdNotCreated = 2008,
    kStrIdFileNotWritten = 2009,
    kStrIdGone = 2010,
    kStrIdAmbiguous = 2011,
    kStrCertificateNotWritten = 2012,
    kStrIdNotRemoved = 2013,
};

// The text of id; "" for an unknown id.
const char* SecurityString(int id);

// The plug-in's wording of the shared security lists and password checks.
const docsec::SecurityTexts& PlugInSecurityTexts();

}  // namespace setsecurity
