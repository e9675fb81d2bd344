/*
 * Opens a filled-in compose window by starting xdg-email with the message as separate arguments.
 * SendMail first copies the attachments into a fresh temporary folder, under names cleaned by
 * MailAttachmentName, because the client takes the name it shows from the file. The helper is
 * started last, so a failed copy means that no window opens.
 */
#include "platform/sys/VqSysMail.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysShell.h"

namespace vq::sys {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

bool ReadFileBytes(const std::string& path, std::string& bytes)
{
    File file;
    if (!file.Open(path, File::kRead))
        return false;
    std::int64_t size = 0;
    if (!file.Size(size))
        return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    if (!file.Read(bytes.data(), bytes.size(), got))
        return false;
    // The read may give less than the size asked for earlier; this cuts off the zero filling.
    bytes.resize(got);
    return true;
}

// A folder of its own for one message's attachments, so two messages (or two
// files of one) offered under one name never meet.
bool MakeMailFolder(std::string& folder)
{
    const std::string temp = TempDir();
    if (temp.empty())
        return false;
    // mkdtemp writes the chosen name over the X's, so it needs this writable string, and it makes
    // a new folder with mode 0700. No '/' is added, so TempDir's result has to end with one.
    std::string pattern = temp + "mail-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return FailErrnoForPath(errno, SysOp::CreateFolder, pattern);
    folder = pattern + "/";
    return true;
}

}  // namespace

bool MailAvailable() { return !FindProgram("xdg-email").empty(); }

std::string MailAttachmentName(const std::string& displayName)
{
    const std::size_t slash = displayName.find_last_of("/\\");
    std::string name = slash == std::string::npos ? displayName : displayName.substr(slash + 1);
    for (char& c : name) {
        // As a signed char, the bytes of UTF-8 letters would be negative and fall under 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = '_';
    }
    if (name.size() > kMaxNameBytes) {
        std::size_t cut = kMaxNameBytes;
        // name[cut] is the first byte to go; while it continues a character, the cut moves back. A
        // two-byte letter at 254 and 255 gives a cut at 254, dropping it whole.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    // A display name ending in a slash arrives here empty; "." and ".." would name folders, not a
    // file.
    if (name.empty() || name == "." || name == "..")
        return "attachment";
    return name;
}

MailResult SendMail(const std::string& to, const std::string& subject, const std::string& body,
                    const std::vector<MailAttachment>& attachments)
{
    const std::string program = FindProgram("xdg-email");
    if (program.empty())
        return MailResult::NoMailProgram;
    // Each value is an argument of its own, so quotes, spaces and line breaks need no escaping.
    std::vector<std::string> args = {"--utf8", "--subject", subject, "--body", body};
    if (!attachments.empty()) {
        std::string folder;
        if (!MakeMailFolder(folder))
            return MailResult::AttachmentFailed;
        for (const MailAttachment& attachment : attachments) {
            std::string bytes;
            const std::string copy = folder + MailAttachmentName(attachment.displayName);
            if (!ReadFileBytes(attachment.path, bytes) || !WritePrivateFile(copy, bytes))
                return MailResult::AttachmentFailed;
            args.push_back("--attach");
            args.push_back(copy);
        }
    }
    // An address that starts with '-' would read as an option.
    if (!to.empty())
        args.push_back(to[0] == '-' ? "mailto:" + to : to);
    return StartDetached(program, args) ? MailResult::Started : MailResult::StartFailed;
}

}  // namespace vq::sys
