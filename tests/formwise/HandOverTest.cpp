// Handing files from a later start to the first instance: the message both
// ways, the socket across reads, and real processes.

#include <tuple>

#include "formfiller/app/CFormwiseHandOver.h"
#include "tests/formwise/FormwiseSupport.h"

namespace {

using formwisetest::FormwiseTest;
using formwisetest::Probe;
using formwisetest::RecordingUi;

// Leaves the file name empty on purpose, since the receiver works it out from the path.
PendingOpen Sent(const std::string& path, const std::string& password)
{
    return PendingOpen{path, "", password, OriginCommandLine};
}

// What the first instance keeps of a message.
std::vector<std::pair<std::string, std::string>> Received(const std::string& message)
{
    // Uses a fresh application for each message and reads the queue without draining it, so no
    // window is made and earlier messages cannot mix in.
    RecordingUi ui;
    CFormFillerApp app(ui);
    app.OnCheckItsMe(message);
    std::vector<std::pair<std::string, std::string>> got;
    for (const PendingOpen& p : app.PendingList()) {
        EXPECT_EQ(p.origin, OriginLaterInstance);
        EXPECT_EQ(p.fileName, std::filesystem::path(p.path).filename().string());
        got.emplace_back(p.path, p.password);
    }
    return got;
}

// Encodes each list and reads it back through the receiving code, so both sides have to agree on
// quoting and escaping.
TEST_F(FormwiseTest, HandOverMessagesReadBackAsTheirFilesAndPasswords)
{
    struct Case {
        const char* name;
        std::vector<PendingOpen> sent;
    };
    // The awkward characters are those the format itself uses. Passwords travel after a slash and
    // paths begin with one, so a password like "/etc/b.pdf" must not come out as a second file.
    const Case cases[] = {
        {"path with blanks, no password", {Sent("/home/u/b c.pdf", "")}},
        {"password with a blank and a quote", {Sent("/a.pdf", "pa ss\"word")}},
        {"quotes, backslashes and a line end in paths",
         {Sent("/x/say \"hi\".pdf", "\\"), Sent("/back\\slash/two\nlines.fdf", "")}},
        {"password that is a path", {Sent("/a.pdf", "/etc/b.pdf"), Sent("/c.pdf", "x y")}},
        {"empty list", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> expected;
        for (const PendingOpen& p : c.sent)
            expected.emplace_back(p.path, p.password);
        const std::string message = EncodeHandOver(c.sent);
        ASSERT_EQ(message.back(), '\0');
        // The first NUL is also the last byte: it ends the message and may not appear earlier.
        // Even an empty list is sent as that one byte.
        EXPECT_EQ(message.find('\0'), message.size() - 1);
        EXPECT_EQ(Received(message), expected);
    }
}

TEST_F(FormwiseTest, HandOverMessagesOfOtherShapesKeepOnlyWholeFormRecords)
{
    struct Case {
        const char* name;
        std::string message;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    // A password belongs to the file just before it: in the third case b.fdf gets "pw" and a.pdf
    // none. One with no file before it is dropped, and so is one after a.txt, which must not slide
    // on to b.pdf. Lengths are given because a literal's own length would stop at the NUL.
    const Case cases[] = {
        {"NUL only", std::string(1, '\0'), {}},
        {"record without escapes", std::string("\"/d/e f.pdf\"\n/\n\0", 15), {{"/d/e f.pdf", ""}}},
        {"unquoted blank ends a token", std::string("a.pdf b.fdf\n/pw\n\0", 17), {{"a.pdf", ""}, {"b.fdf", "pw"}}},
        {"password before any file", std::string("/pw\n\"a.pdf\"\n\0", 13), {{"a.pdf", ""}}},
        {"other names are dropped", std::string("\"a.txt\"\n/pw\n\"b.pdf\"\n\0", 20), {{"b.pdf", ""}}},
        {"bytes after the last terminator", std::string("\"a.pdf\"\n\"b.pdf", 14), {{"a.pdf", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Received(c.message), c.expected);
    }
}

// A hand-over can come while the start's own files (or an earlier
// hand-over's) wait for their posted opening.
TEST_F(FormwiseTest, AHandOverAddsToFilesStillWaitingAndItsPasswordsStayItsOwn)
{
    RecordingUi ui;
    CFormFillerApp app(ui);
    app.PendingList().push_back({"/start.pdf", "start.pdf", "startpw", OriginCommandLine});
    // This message opens with a password that follows no file. It must not land on /start.pdf,
    // which is the last entry in the queue at that moment.
    app.OnCheckItsMe(std::string("/handedpw\n\"/b.pdf\"\n/bpw\n") + '\0');
    app.OnCheckItsMe(EncodeHandOver({Sent("/c.pdf", "")}));
    std::vector<std::tuple<std::string, std::string, int>> got;
    for (const PendingOpen& p : app.PendingList())
        got.emplace_back(p.path, p.password, p.origin);
    EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, int>>{
                       {"/start.pdf", "startpw", OriginCommandLine},
                       {"/b.pdf", "bpw", OriginLaterInstance},
                       {"/c.pdf", "", OriginLaterInstance}}));
    // Each hand-over raises the frame and posts once. Nothing opens until OnUserGetList runs,
    // which then takes all three files in order of arrival.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"raised", "posted", "raised", "posted"}));

    app.OnUserGetList();
    EXPECT_EQ(ui.titles, (std::vector<std::string>{"start.pdf", "b.pdf", "c.pdf"}));
    EXPECT_TRUE(app.PendingList().empty());
}

TEST_F(FormwiseTest, AMessageLongerThanOneReadArrivesWhole)
{
    // Fifty paths of 2,000 bytes: more than twenty reads' worth.
    std::vector<PendingOpen> sent;
    // The filler letter changes from path to path and every other entry has a password, so a lost
    // or swapped piece would show in the comparison.
    for (int i = 0; i < 50; ++i)
        sent.push_back(Sent("/" + std::string(1990, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".pdf", i % 2 ? "p w" : ""));
    const std::string message = EncodeHandOver(sent);
    ASSERT_GT(message.size(), 20 * vq::sys::HandOverServer::kReadBytes);

    vq::sys::HandOverServer server;
    ASSERT_TRUE(server.Listen(CFormwiseInstance::SocketPath()));
    // Nothing polls the server during this call, so the send has to finish before the first byte
    // is read.
    ASSERT_TRUE(vq::sys::SendToLocalSocket(CFormwiseInstance::SocketPath(), message, 10000));
    std::vector<std::string> got;
    // The bytes are all there: a few turns take them, however they were cut.
    for (int turn = 0; turn < 100 && got.empty(); ++turn)
        server.Poll([&](const vq::sys::HandOverMessage& m) { got.push_back(m.bytes); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], message);
    server.Close();
    // Closing the server also has to remove its socket file.
    EXPECT_FALSE(std::filesystem::exists(CFormwiseInstance::SocketPath()));
}

TEST_F(FormwiseTest, TheSocketIsTheUsersAlone)
{
    vq::sys::HandOverServer server;
    ASSERT_TRUE(server.Listen(CFormwiseInstance::SocketPath()));
    struct stat st {};
    ASSERT_EQ(::stat(CFormwiseInstance::SocketPath().c_str(), &st), 0);
    // The mask keeps the permission bits alone; 0600 is read and write for the owner and nothing
    // for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Runs two real processes that share this test's runtime folder, which is how the second finds the
// first.
TEST_F(FormwiseTest, ASecondStartHandsItsFilesToTheFirstAndEnds)
{
    EnableLog();
    const std::string core = VQ_TEST_BIN_DIR;
    const std::string first = (dir.path() / "a.pdf").string();
    Probe one(core, 1, {first, "-secret"});
    ASSERT_TRUE(one.WaitForLine("ready")) << one.Output();
    // The fields are path, password and origin, parted by tabs; 1 marks the start's own command
    // line.
    EXPECT_TRUE(one.WaitForLine("pending " + first + "\tsecret\t1")) << one.Output();

    // Named relatively, from another folder: the first instance gets the
    // absolute path.
    std::filesystem::create_directories(dir.path() / "other");
    Probe two(core, 0, {"b c.pdf", "-pa ss\"w"}, dir.path() / "other");
    int code = -1;
    ASSERT_EQ(two.End(5000, &code), "");
    EXPECT_EQ(code, 0);
    // End has drained the pipe, so this is the second process's whole output: it handed its file
    // on and did nothing else.
    EXPECT_EQ(two.Output(), "forwarded\n");

    const std::string handed = (dir.path() / "other" / "b c.pdf").string();
    // The frame comes forward before the files are posted to open.
    ASSERT_TRUE(one.WaitForLine("raised")) << one.Output();
    EXPECT_TRUE(one.WaitForLine("posted")) << one.Output();
    EXPECT_TRUE(one.WaitForLine("pending " + handed + "\tpa ss\"w\t4")) << one.Output();
    ASSERT_EQ(one.End(5000, &code), "");

    const std::string log = LogText();
    for (const char* line : {"--->InitInstance()", " --- NOT 1st Instance - invoke pipe", " ... OnCheckItsMe - RX on pipe"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find(" ... >> pipe in File: " + handed), std::string::npos);
    // The password is written as eight stars although it has seven characters, so the log does not
    // give away its length either.
    EXPECT_NE(log.find(" ---> Tx Pipe [\"" + handed + "\"\n/\"********\"\n]"), std::string::npos) << log;
    for (const char* secret : {"secret", "pa ss"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(FormwiseTest, AFirstInstanceKilledLeavesNoLockBehind)
{
    const std::string core = VQ_TEST_BIN_DIR;
    {
        Probe one(core, 1, {"/x/a.pdf"});
        ASSERT_TRUE(one.WaitForLine("ready")) << one.Output();
        // SIGKILL leaves the process no chance to tidy up, so whatever lock it held must be
        // released by the system.
        one.Kill();
    }
    // Its socket file is still there, with nobody listening.
    EXPECT_TRUE(std::filesystem::exists(CFormwiseInstance::SocketPath()));
    // The socket file left behind must not be taken for a living first instance: this start has to
    // become the first and be able to receive, which the third process then confirms.
    Probe again(core, 1, {"/x/b.pdf"});
    ASSERT_TRUE(again.WaitForLine("ready")) << again.Output();
    Probe later(core, 0, {"/x/c.pdf"});
    int code = -1;
    ASSERT_EQ(later.End(5000, &code), "");
    EXPECT_EQ(later.Output(), "forwarded\n");
    EXPECT_TRUE(again.WaitForLine("pending /x/c.pdf\t\t4")) << again.Output();
}

TEST_F(FormwiseTest, AStartThatFindsTheFirstGoneWhileWaitingBecomesTheFirst)
{
    EnableLog();
    // A first instance that holds the lock but does not listen yet.
    vq::sys::InstanceChannel starting;
    // The test process itself plays the first instance: it takes the lock and never opens the
    // socket.
    ASSERT_TRUE(starting.Open("Formwise", CFormwiseInstance::kLockName, 4));
    ASSERT_TRUE(starting.Lock(0));
    Probe later(VQ_TEST_BIN_DIR, 0, {"/x/c.pdf"});
    // It ends while the later start waits for it.
    while (LogText().find(" --- NOT 1st Instance - invoke pipe") == std::string::npos && formwisetest::Running(later.Pid()))
        usleep(10000);
    // Gives up the lock while the other process is still trying to reach its holder.
    starting.Close();
    int code = -1;
    ASSERT_EQ(later.End(5000, &code), "");
    EXPECT_EQ(code, 0);
    // Both lines are sought as one piece, so nothing may come between them. Origin 1 shows that
    // the start kept the file as its own instead of handing it on.
    EXPECT_NE(later.Output().find("ready\npending /x/c.pdf\t\t1\n"), std::string::npos) << later.Output();
}

}  // namespace
