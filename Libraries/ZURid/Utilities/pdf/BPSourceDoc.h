#pragma once
// Opening a PDF file whose pages or content a command carries into another
// document: the one way every such command opens its sources. An encrypted
// file is opened with its key (the empty password, the password that opened
// the same file earlier in this run, else the person's), so that what is
// copied comes out plain through the core's copies; and a file whose
// security forbids assembling or copying is refused with a message that
// names it and says why, before the command writes anything. A copy of an
// open document's file (a working copy) opens with what opened the document.

#include <functional>
#include <string>

#include "core/hft/VqPDTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

// Asks the person for the password that opens the file named fileName (its
// name alone); `again` after a password that did not open it. False when the
// person gave up.
using BPPasswordPrompt = std::function<bool(const std::string& fileName, bool again, std::string& password)>;
// Set by the module's entry (its window) or a test; without one a file that
// needs a password is not opened.
void BPSetPasswordPrompt(BPPasswordPrompt prompt);

class BPSourceDoc {
public:
    // Opens the file at path (UTF-8). Doc() is null when it was not opened
    // or was refused: Refusal() then holds the message for the person,
    // naming the file and why (missing, empty, not a PDF file, damaged, its
    // password or, with checkRights, its security), and Code() the core's
    // error. A document whose pages stay in it (a file opened to be changed
    // and saved) is opened without checkRights.
    explicit BPSourceDoc(const std::string& path, bool checkRights = true);
    ~BPSourceDoc();
    BPSourceDoc(const BPSourceDoc&) = delete;
    BPSourceDoc& operator=(const BPSourceDoc&) = delete;

    PDDoc Doc() const { return mDoc; }
    const std::string& Refusal() const { return mRefusal; }
    ASErrorCode Code() const { return mCode; }
    // Hands the document over to the caller, who closes it.
    PDDoc Release();

private:
    PDDoc mDoc = nullptr;
    std::string mRefusal;
    ASErrorCode mCode = 0;
};

// The message refusing doc's pages to other documents, naming fileName;
// empty when its security allows them to go.
std::string BPSourceRefusal(PDDoc doc, const std::string& fileName);

// The password doc was opened with; empty when none was typed.
std::string BPOpenedWithPassword(PDDoc doc);
// Opens path, a copy of the file of the open document `opened`, with the
// password that opened it (offered as the owner's, then as the user's), so
// that an encrypted copy reads plain. Raises as VqPDDocOpenEx does.
PDDoc BPOpenCopyOf(PDDoc opened, VqASPathName path);

// The file name of a path, after its last '/' or '\'.
std::string BPFileNameOf(const std::string& path);

}  // namespace ZURID_NS
