/*
 * Turns text ids into the fixed English texts the plug-in shows, and gathers some of them into the
 * structure docsec takes. SecurityString is a plain lookup that returns texts as they are written
 * here, so marks such as <NAME> are still in them and the caller has to fill them in.
 * PlugInSecurityTexts calls it once per slot on first use and keeps the result, so both routes
 * show the same wording. Other code relies on details of these texts, such as the <NAME> mark and
 * the order of some ids, so they are more than wording.
 */
#include "plugins/V5SetSecurity/SecurityStrings.h"

#include "Libraries/DocSecurity/DocSecurity.h"

namespace setsecurity {

// The result is never null: an id without a case gives the empty text, so callers can build a
// std::string from it directly. The texts are string literals that last as long as the program,
// and nobody may free or change them.
const char* SecurityString(int id)
{
    // Two ids with the same value would not compile, as their case labels would clash. An id added
    // without a case does compile and shows up as an empty text.
    switch (id) {
    case kStrPasswordKindText:
        // Neighbouring literals are joined with nothing between them, so the space at a break has
        // to stand inside one of the pieces, here at the end of "copying, ".
        return "Passwords are used to restrict opening or use specific documents functions (editing, copying, "
               "printing, and content extraction)";
    case kStrCertificateKindText:
        return "User's digital ID certificates are used to encrypt documents so that only users selected by you "
               "can access the document.";
    case kStrRequestSubject: return "Request for digital ID Certificate from <NAME>";
    case kStrRequestBody:
        // <NAME> occurs twice, so replacing the first occurrence alone would leave a mark in the
        // message. The line ends are carriage return and line feed, written out in the text.
        return "<NAME> has requested a copy of your digital ID Certificate, \r\nwhich will allow them to encrypt "
               "documents for you and \r\nverify documents signed by you. \r\n\r\nOpening the attachment file "
               "will prompt you to confirm that you wish \r\nto send <NAME> your Certificate.";
    // The three printing texts also fill the first group of PlugInSecurityTexts, in the order
    // none, low, high. A new wording therefore shows in the profile details and wherever docsec
    // uses that group.
    case kStrPrintingNone: return "None";
    case kStrPrintingLow: return "Low resolution";
    case kStrPrintingHigh: return "High resolution";
    // Same wording as the printing text for none, but an id of its own, because DetailsOf counts
    // upward from this one to reach the other texts on changes.
    case kStrChangesNone: return "None";
    case kStrChangesPages: return "Creating, inserting, deleting and rotating pages";
    case kStrChangesForms: return "Filling-in form fields and signing";
    case kStrChangesComments: return "Commenting, filling-in form fields and signing";
    case kStrChangesAny: return "Any except extract pages";
    // The three encryption texts serve DetailsOf, which picks one from two yes-or-no entries of a
    // profile, and the fourth group of PlugInSecurityTexts.
    case kStrEncryptAll: return "All document content";
    case kStrEncryptNoMetadata: return "All document content except metadata";
    case kStrEncryptAttachments: return "Only file attachments";
    // One text covers both an empty password and two that differ, and PlugInSecurityTexts uses it
    // for two slots. The owner password's text below is used the same way.
    case kStrUserPasswordMismatch: return "User password does not match or is empty.";
    case kStrOwnerPasswordMismatch: return "Owner password does not match or is empty.";
    // This id names the security method in the profile details. The page title
    // kStrPasswordPageTitle reads the same but is separate, so a change here leaves the title as
    // it was.
    case kStrPasswordSecurity: return "Password Security";
    case kStrRequired: return "Required";
    case kStrNotRequired: return "Not Required";
    case kStrAllowed: return "Allowed";
    case kStrNotAllowed: return "Not allowed";
    case kStrCertificateSecurity: return "Certificate Security";
    case kStrTrustedContacts: return "Trusted Contacts";
    case kStrSecureDocument: return "Secure Document";
    case kStrManagePolicies: return "Manage Policies";
    // CheckProfileName returns this id for an empty name. A name made only of spaces and tabs gets
    // kStrBlankProfileName instead.
    case kStrEnterProfileName: return "Enter a profile name.";
    // The contacts' button describes the contacts, not the policies.
    case kStrTrustedContactsDescription: return SecurityString(kStrContactsDescription);
    case kStrManagePoliciesDescription: return "View, add, edit, and delete your security policies.";
    case kStrPasswordSecurityDescription:
        return "Display all existing password-based security profiles and select one to apply it to your "
               "document.";
    case kStrCertificateSecurityDescription:
        return "Display all existing certificate-based security profiles and select one to apply it to your "
               "document.";
    case kStrDigitalIds: return "Digital IDs";
    case kStrMyDigitalIds: return "My Digital IDs";
    case kStrMyDigitalIdsDescription: return "Manage My Digital IDs.";
    case kStrBlankProfileName: return "The profile name must not be a blank entry. ";
    case kStrLess: return "Less";
    case kStrMore: return "More";
    case kStrPasswordPageTitle: return "Password Security";
    case kStrPasswordPageDescription:
        return "Open passwords require users to enter a password for access, where a permissions password "
               "restricts what features are available to the user.";
    case kStrProfilePageTitle: return "Security Profile";
    case kStrProfilePageDescription:
        return "Provide some general information for this Security Profile, and select the method to secure "
               "your files with.";
    case kStrManagerTitle: return "Your Security Profiles";
    case kStrManagerDescription:
        return "Security Profiles are settings you can save to use for encrypting files at a later date.";
    // The answer of CheckProfileName when a file of that name is already there, whichever kind of
    // profile it holds.
    case kStrProfileExists:
        return "A profile with the name you specified already exists. Specify a different profile name.";
    case kStrSamePasswords:
        return "The Document Open and Permissions Passwords cannot be the same. Please enter a different password "
               "in either the Document Open Password field or the Permissions Password field.";
    case kStrDocumentHasSecurity:
        return "This document already has security settings applied. Before you can apply this Security Policy "
               "you must remove the existing security via the Document Properties dialog.";
    // Stands for the whole set of characters CheckProfileName refuses, the dot among them, without
    // saying which one was found.
    case kStrInvalidProfileName: return "Profile name contains invalid characters.";
    case kStrConfirmApply:
        return "This will secure the current document using settings defined in the Security Profile <NAME>. "
               "Continue?";
    // Ends with a space and has no <NAME> mark, unlike kStrConfirmApply: a name can only follow
    // the text, not be put into it.
    case kStrConfirmDelete: return "Are you sure want to delete the profile ";
    // Shown by ReportLastError when the core gives no text for its last error.
    case kStrUnknownError: return "Unknown error.";
    case kStrManagerCaption: return "Security Profiles";
    case kStrNewProfileCaption: return "New Security Profile";
    case kStrProfileNotWritten: return "The security profile could not be saved.";
    case kStrProfileNotDeleted: return "The security profile could not be deleted.";
    case kStrNotBuiltYet: return "This command is not available yet.";
    // The ampersand is doubled in the text itself and leaves this function that way.
    case kStrCertificatePageTitle: return "Select Recipients && Secure";
    case kStrCertificatePageDescription:
        return "A PDF file can have different security permissions for each contact it's secured for. Highlight a "
               "contact to select their permissions.";
    case kStrContactsTitle: return "Trusted Contacts";
    // Also returned for kStrTrustedContactsDescription, whose case looks this id up again, so a
    // change here alters both. The second lookup ends at this literal.
    case kStrContactsDescription:
        return "Trusted Contacts are people you've received a digital certificate from, and who you wish to "
               "distribute secured documents to.";
    case kStrRequestStep1Title: return "Request Contacts";
    case kStrRequestStep1Description:
        return "E-mail a person to ask for their certificate. Use their certificate to encrypt documents for them "
               "and to verify documents they sign.";
    case kStrRequestStep2Title: return "Request Contacts";
    case kStrRequestStep2Description:
        return "Send your request. This e-mail will be transferred to your default e-mail client application.";
    case kStrConfirmDeleteContacts: return "Are you sure you want to delete the selected Trusted Contacts?";
    case kStrNameAndEmailRequired: return "Both Name and E-mail are required";
    case kStrMailDescription:
        return "Enter the e-mail address of users you wish to send your public Certificate to. Clicking Send will "
               "transfer this message to your default mail client.";
    case kStrSendingFailed: return "Error occurred during sending message to recipient.";
    case kStrNothingExported: return "No public key of certificate was exported.";
    case kStrNoMailProgram:
        return "xdg-email was not found! It hands messages to your e-mail program; install xdg-utils to send mail.";
    case kStrExportFailed: return "Error occurred during exporting selected certificate.";
    case kStrMessageFailed: return "Error occurred during creating or sending message.";
    case kStrMailClientFailed:
        return "Error emailing export data. Velto PDF Professional is unable to connect to your email program.";
    case kStrExchangeSubject: return "Digital ID Certificate from <NAME>.";
    // Holds <NAME> twice, like the request's body, and both must be filled in before the message
    // reads properly.
    case kStrExchangeBody:
        return "Attached is a digital ID Certificate from <NAME>.\r\n\r\nThe file contains a copy of a certificate "
               "that you can\r\nuse to verify signatures from and encrypt\r\ndocuments for <NAME>, once added "
               "to your\r\nTrusted Identities.\r\n\r\nOpening this file launch Velto PDF Professional\r\nor "
               "Adobe Acrobat to process the file.";
    case kStrMailTitle: return "E-mail Certificate";
    case kStrExportChoiceDescription: return "Export Certificate";
    // UnresolvedRecipient returns this when the profile's list holds no recipient at all, before
    // it opens any certificate store.
    case kStrSelectCertificates: return "Please, select one or more certificates.";
    // UnresolvedRecipient puts the recipient's id, not a person's name, in place of <NAME>. The
    // mark must stay in this text and in the next one, because the replacement throws when it is
    // missing.
    case kStrRecipientMissing:
        return "The security profile cannot be applied: its recipient <NAME> is neither among your digital IDs "
               "nor among your trusted contacts.";
    // Kept apart from the missing recipient because the remedy differs: here the id is known, but
    // more than one certificate answers to it.
    case kStrRecipientAmbiguous:
        return "The security profile cannot be applied: two certificates of your digital IDs and trusted "
               "contacts answer to its recipient <NAME>.";
    // Ends with a colon and a space, so the text is complete only once a detail is put after it.
    // The other texts here that end this way follow the same pattern, and cutting the space would
    // run the two parts together.
    case kStrRequestNotExported: return "Your certificate could not be attached, so no request was sent: ";
    case kStrContactNotAdded: return "The file holds no certificate that could be added: ";
    case kStrContactNotDeleted: return "The trusted contact could not be deleted: ";
    case kStrWrongPassword: return "Wrong password";
    case kStrNotPkcs12: return "The file is not a PKCS#12 digital ID file (.pfx or .p12).";
    case kStrIdNotImported: return "The digital ID could not be imported: ";
    case kStrExportIdTitle: return "Export Digital ID";
    case kStrExportIdText:
        return "Please select a file location and password for the PKCS#12 file of your digital ID. The file holds "
               "your private key: the password keeps others from using your digital ID if they obtain a copy.";
    case kStrIdNotExported: return "The digital ID with its private key could not be written: ";
    case kStrNewIdStoreText:
        return "Please choose a password for your new digital ID. It protects the digital ID's private key on this "
               "computer: you will be asked for it when the key is first needed in a session.";
    case kStrProtectIdTitle: return "Protect Digital ID";
    // The mark stands between single quotes that belong to the text, so only <NAME> itself is to
    // be replaced.
    case kStrProtectIdText:
        return "The private key of your digital ID '<NAME>' is kept without protection. Please choose a password "
               "to protect it: you will be asked for it when the key is first needed in a session.";
    case kStrProtectKeyringIdText:
        return "The private key of your digital ID '<NAME>' opens only with this desktop's keyring. Please choose "
               "a password for it, so that it opens where the keyring is not at hand too: you will be asked for "
               "it when the key is first needed in a session without the keyring.";
    case kStrEnterIdPassword:
        return "Please enter a password. It protects your digital ID's private key on this computer.";
    case kStrDetailsTitle: return "Certificate Details";
    case kStrDetailsDescription:
        return "This certificate holds information on the person's identity, the expiry date of the valid "
               "certificate and who issued the certificate.";
    case kStrNewIdDescription:
        return "Enter the identity information to be used when generating your self-signed digital ID.";
    case kStrNewIdFinishNote:
        return "You will find it in My Digital IDs, from where you can export its certificate for others.";
    case kStrIdCreated: return "Your digital ID has been created.";
    case kStrPasswordsMustMatch: return "Password fields must match. Please enter your password again.";
    case kStrNewIdFileText:
        return "Please select a file location and password for your new PKCS#12 digital ID file. This password "
               "will protect others from using your digital ID in the case they obtain a copy somehow. You should "
               "always keep a backup of your digital ID file.";
    case kStrConfirmRemoveId:
        // The empty line before the note is part of the text, as two pairs of carriage return and
        // line feed.
        return "Are you sure you wish to remove the digital ID '<NAME>'?\r\n\r\nNote: This digital ID will no "
               "longer be available to Velto PDF Professional and you may not be able to open files encrypted for "
               "this digital ID identity.";
    case kStrNewIdTitle: return "New Digital ID";
    case kStrEnterIdName: return "Please enter a name to identify this Digital ID.";
    case kStrEnterFileName: return "Please enter a filename for exported certificate.";
    // The next text covers a different outcome: there the digital ID does exist and only its file
    // is missing. Swapping the two would tell the user the wrong thing about what was made.
    case kStrIdNotCreated: return "The digital ID could not be created: ";
    case kStrIdFileNotWritten: return "The digital ID was created, but its file could not be written: ";
    case kStrIdGone: return "The selected digital ID is no longer in your certificate store.";
    case kStrIdAmbiguous:
        return "Two different certificates answer to the selected digital ID (the same issuer and serial "
               "number). Nothing was done.";
    case kStrCertificateNotWritten: return "The certificate could not be written: ";
    case kStrIdNotRemoved: return "The digital ID could not be removed: ";
    // An empty text, not null, also for the value 0 that CheckProfileName returns for a name that
    // may be used, unless an id has that value.
    default: return "";
    }
}

// The structure is built on the first call and shared by all later ones; C++ makes that first
// construction happen once even with several threads. The values are matched to the fields by
// position alone, so their order must follow docsec::SecurityTexts. Swapping two texts of the same
// type would compile and show the wrong wording.
const docsec::SecurityTexts& PlugInSecurityTexts()
{
    // The algorithm list reads as the program's own Security tab does.
    static const docsec::SecurityTexts texts{
        {SecurityString(kStrPrintingNone), SecurityString(kStrPrintingLow), SecurityString(kStrPrintingHigh)},
        {SecurityString(kStrChangesNone), SecurityString(kStrChangesPages), SecurityString(kStrChangesForms),
         SecurityString(kStrChangesComments), SecurityString(kStrChangesAny)},
        {"128-bit AES (PDF 1.6 and above)", "128-bit ARC4 (PDF 1.5 and above)", "128-bit ARC4 (PDF 1.4 and above)"},
        {SecurityString(kStrEncryptAll), SecurityString(kStrEncryptNoMetadata), SecurityString(kStrEncryptAttachments)},
        SecurityString(kStrSamePasswords),
        SecurityString(kStrUserPasswordMismatch),
        SecurityString(kStrUserPasswordMismatch),
        SecurityString(kStrOwnerPasswordMismatch),
        SecurityString(kStrOwnerPasswordMismatch),
    };
    // A reference to the one static object, valid until the program ends, so callers need no copy.
    return texts;
}

}  // namespace setsecurity
