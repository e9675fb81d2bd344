// The command line: switches, the extension test and quoted paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/app/CVqAVCommandLine.h"

namespace {

// What processing asked for, in order: "open x", "convert x", "combine [x,y]".
std::vector<std::string> Process(const std::string& text, const std::vector<std::string>* files = nullptr)
{
    // The three callbacks below write to this list by reference, so the entries stand in the order
    // the calls were made.
    std::vector<std::string> done;
    CommandLineActions actions;
    actions.open = [&](const std::string& p) { done.push_back("open " + p); };
    actions.convert = [&](const std::string& p) {
        // Throws before anything is recorded, so a failing file leaves no entry. The tests then
        // expect the files after it to be handled still, which holds only if the processing
        // catches the exception for each file.
        if (p == "fails.doc")
            throw std::runtime_error("conversion failed");
        done.push_back("convert " + p);
    };
    actions.combine = [&](const std::vector<std::string>& paths) {
        // An empty list still records "combine []", which keeps a combine call without files
        // distinct from no call at all.
        std::string list;
        for (const auto& p : paths)
            list += (list.empty() ? "" : ",") + p;
        done.push_back("combine [" + list + "]");
    };
    // With a file list given, text is ignored; otherwise the whole line is split and its switches
    // are obeyed.
    if (files)
        ProcessFiles(*files, actions);
    else
        ProcessCommandLine(text, actions);
    return done;
}

TEST(CommandLine, SwitchesExtensionsAndQuotes)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no arguments", "VeltoPDF", {}},
        {"a pdf opens, anything else converts", "VeltoPDF a.pdf b.docx", {"open a.pdf", "convert b.docx"}},
        {"the extension in capitals", "VeltoPDF REPORT.PDF x.Pdf", {"open REPORT.PDF", "open x.Pdf"}},
        {"quoted paths with blanks", "VeltoPDF \"/home/a user/My File.pdf\" \"/tmp/b c.txt\"",
         {"open /home/a user/My File.pdf", "convert /tmp/b c.txt"}},
        {"c converts pdf files too", "VeltoPDF c a.pdf b.png", {"convert a.pdf", "convert b.png"}},
        {"m combines once, after the last file", "VeltoPDF m a.pdf b.doc", {"combine [a.pdf,b.doc]"}},
        {"m alone combines an empty list", "VeltoPDF m", {"combine []"}},
        {"c after m ends the collecting", "VeltoPDF m a.pdf c b.doc", {"convert b.doc"}},
        {"m after c collects from there", "VeltoPDF c a.doc m b.doc", {"convert a.doc", "combine [b.doc]"}},
        {"capital switches are file names", "VeltoPDF C M", {"convert C", "convert M"}},
        {"empty arguments are skipped", "VeltoPDF \"\" a.pdf", {"open a.pdf"}},
        {"a failing file is skipped", "VeltoPDF fails.doc b.doc", {"convert b.doc"}},
    };
    for (const Case& c : cases) {
        // All rows share one EXPECT_EQ, so the trace is what names the failing row. The loop goes
        // on after a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Process(c.text), c.expected);
    }
}

TEST(CommandLine, JoinedArgumentsSplitBackUnchanged)
{
    // Each argument strains the quoting differently: a blank, an inner quote, a backslash at the
    // end, a backslash right before a quote, an empty string and a tab. The empty one must survive
    // here, although processing skips it later.
    const std::vector<std::string> args = {
        "/opt/velto/VeltoPDF", "c", "/tmp/with blank.doc", "quote\"inside.pdf", "trailing\\", "back\\slash\\\"q", "",
        "tab\there"};
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(args)), args);
}

TEST(CommandLine, DroppedFilesAreFilesWhateverTheirNames)
{
    // Each path is one file: no switch, no quote, no blank splits it.
    const std::vector<std::string> files = {"c", "/a \"b\" c.pdf", "", "/x/m", "fails.doc", "/y/notes.txt"};
    // Six paths give four entries: the empty one is skipped and "fails.doc" throws. The
    // parentheses around the vector keep the macro from splitting its arguments at the commas
    // inside the braces.
    EXPECT_EQ(Process("", &files),
              (std::vector<std::string>{"convert c", "open /a \"b\" c.pdf", "convert /x/m", "convert /y/notes.txt"}));
}

// A later start hands its line to a program running in another folder:
// files named relatively are made absolute first, switches stay switches.
TEST(CommandLine, RelativeFilesBecomeAbsoluteBeforeTheLineLeaves)
{
    const std::string here = std::filesystem::current_path().string();
    const std::string parent = std::filesystem::current_path().parent_path().string();
    const std::vector<std::string> given = {"VeltoPDF", "paper.pdf", "/abs/olute.pdf", "c", "../notes.doc",
                                            "m", "./in/a b.pdf", ""};
    // Entries keep their number and positions, the empty one included. "./" and "../" must be
    // resolved, not merely prefixed with the folder.
    const std::vector<std::string> expected = {"VeltoPDF", here + "/paper.pdf", "/abs/olute.pdf", "c",
                                               parent + "/notes.doc", "m", here + "/in/a b.pdf", ""};
    EXPECT_EQ(WithAbsoluteFiles(given), expected);
}

}  // namespace
