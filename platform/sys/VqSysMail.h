#pragma once
// Handing a message to the desktop's mail client: xdg-email opens the
// client's compose window with the addresses, subject, text and files filled
// in, and the user sends from there.

#include <string>
#include <vector>

namespace vq::sys {

struct MailAttachment {
    std::string path;         // the file to attach
    std::string displayName;  // the name the recipient sees
};

// True when xdg-email is found on $PATH.
bool MailAvailable();

// The file name an attachment is offered under: the display name's base name
// (after its last '/' or '\\'), with control characters replaced by '_', cut
// to 255 bytes at a character's start; "attachment" when nothing is left or
// it would be "." or "..".
std::string MailAttachmentName(const std::string& displayName);

enum class MailResult {
    Started,           // the mail client's helper was started
    NoMailProgram,     // xdg-email is not on $PATH
    AttachmentFailed,  // an attachment could not be copied (the last error says why)
    StartFailed,       // xdg-email could not be started
};

// Copies each attachment under MailAttachmentName into a new folder of its
// own inside TempDir() (the client may read the copies after this returns;
// they go with the process's folder), then starts xdg-email with an argument
// vector, never a shell, and does not wait for it: it may run until the
// client's window closes. to is handed on whole, as one address argument;
// empty, the client asks for the addresses. On a failure nothing is started.
MailResult SendMail(const std::string& to, const std::string& subject, const std::string& body,
                    const std::vector<MailAttachment>& attachments);

}  // namespace vq::sys
