// Mail through the desktop's client: xdg-email gets the message as an
// argument vector and files copied under their display names into the
// process's private folder, and is left running without becoming a zombie.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysMail.h"
#include "platform/sys/VqSysShell.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A fake xdg-email first on PATH: writes its arguments, each ended by a NUL,
// to $VQ_MAIL_LOG, then waits while $VQ_MAIL_HOLD exists, as a client's
// compose window would keep xdg-email running.
class SysMail : public testing::Test {
protected:
    void SetUp() override
    {
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        const fs::path script = bin.write(
            "xdg-email",
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$VQ_MAIL_LOG.part\"\n"
            "mv \"$VQ_MAIL_LOG.part\" \"$VQ_MAIL_LOG\"\n"
            "i=0; while [ -e \"$VQ_MAIL_HOLD\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
        fs::permissions(script, fs::perms::owner_all);
        setenv("PATH", (bin.str() + ":" + oldPath).c_str(), 1);
        setenv("VQ_MAIL_LOG", log().c_str(), 1);
        setenv("VQ_MAIL_HOLD", (work.str() + "/hold").c_str(), 1);
    }
    void TearDown() override
    {
        fs::remove(work.path() / "hold");
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("VQ_MAIL_LOG");
        unsetenv("VQ_MAIL_HOLD");
    }
    std::string log() const { return work.str() + "/argv"; }
    // The fake's arguments, once it has written them (a bound that only
    // catches a fake that never ran).
    std::vector<std::string> LoggedArguments() const
    {
        for (int i = 0; i < 3000 && !fs::exists(log()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string text = vqtest::ReadFile(log());
        std::vector<std::string> args;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(text.substr(start, end - start));
        return args;
    }

    std::string oldPath;
    vqtest::TempDir bin{"vq-mail-bin"};
    vqtest::TempDir work{"vq-mail"};
};

TEST_F(SysMail, HandsTheMessageOverAndCopiesAttachmentsUnderTheirNamesIntoThePrivateFolder)
{
    ASSERT_TRUE(vq::sys::MailAvailable());
    const std::string cert = work.write("source.der", std::string("\0(\x01)", 4)).string();
    const std::string fdf = work.write("export.tmp", "%FDF-1.2\n").string();
    work.write("hold", "");
    const std::string body = "line one\r\nline two \"quoted\" $HOME `x`";
    ASSERT_EQ(vq::sys::SendMail("a@example.org, b@example.org", "Subject; with 'quotes'", body,
                                {{cert, "../x"}, {fdf, "Jane Doe"}}),
              vq::sys::MailResult::Started);
    // Started, not waited for: the fake still runs, and it is not our child.
    EXPECT_TRUE(fs::exists(work.path() / "hold"));
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "the mail helper or its starter is this process's child";

    const std::vector<std::string> args = LoggedArguments();
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(args[0], "--utf8");
    EXPECT_EQ(args[1], "--subject");
    EXPECT_EQ(args[2], "Subject; with 'quotes'");
    EXPECT_EQ(args[3], "--body");
    EXPECT_EQ(args[4], body);
    EXPECT_EQ(args[5], "--attach");
    EXPECT_EQ(args[7], "--attach");
    EXPECT_EQ(args[9], "a@example.org, b@example.org");
    const std::string temp = vq::sys::TempDir();
    for (const auto& [path, name, source] :
         {std::tuple{args[6], "x", cert}, std::tuple{args[8], "Jane Doe", fdf}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::path(path).filename(), name);
        EXPECT_EQ(path.rfind(temp, 0), 0u) << path << " is outside " << temp;
        EXPECT_EQ(fs::weakly_canonical(path).string().rfind(fs::weakly_canonical(temp).string(), 0), 0u);
        EXPECT_EQ(vqtest::ReadFile(path), vqtest::ReadFile(source));
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    fs::remove(work.path() / "hold");
}

TEST_F(SysMail, AttachmentNamesAreBaseNamesWithoutControlCharacters)
{
    const struct {
        const char* name;
        std::string display;
        std::string offered;
    } cases[] = {
        {"plain", "Jane Doe", "Jane Doe"},
        {"climbs out", "../x", "x"},
        {"backslash folders", "a\\b\\c.cer", "c.cer"},
        {"control characters", "a\tb\nc\x7f", "a_b_c_"},
        {"nothing left", "dir/", "attachment"},
        {"dot dot", "..", "attachment"},
        {"empty", "", "attachment"},
        {"long UTF-8 cut at a character", std::string(254, 'a') + "\xC3\xA9", std::string(254, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vq::sys::MailAttachmentName(c.display), c.offered);
    }
}

TEST_F(SysMail, NothingIsStartedWhenTheHelperOrAnAttachmentIsMissing)
{
    EXPECT_EQ(vq::sys::SendMail("a@example.org", "s", "b", {{work.str() + "/no-such-file", "x"}}),
              vq::sys::MailResult::AttachmentFailed);
    setenv("PATH", work.str().c_str(), 1);
    EXPECT_FALSE(vq::sys::MailAvailable());
    EXPECT_EQ(vq::sys::SendMail("a@example.org", "s", "b", {}), vq::sys::MailResult::NoMailProgram);
    EXPECT_FALSE(vq::sys::StartDetached(work.str() + "/no-such-program", {}));
    const fs::path plain = work.write("not-executable", "#!/bin/sh\n");
    EXPECT_FALSE(vq::sys::StartDetached(plain.string(), {}));
    // Executable but no program the kernel can run: the failed exec is told
    // back from the started process.
    const fs::path garbage = work.write("garbage", std::string("\x7f" "ELF\0\0\0", 7));
    fs::permissions(garbage, fs::perms::owner_all);
    EXPECT_FALSE(vq::sys::StartDetached(garbage.string(), {}));
    EXPECT_FALSE(fs::exists(log()));
}

}  // namespace
