#pragma once
// The program's command line as one text (how a later instance forwards it):
// arguments joined with quotes where needed, split again with the same rules
// (quotes group words; backslashes escape a quote only right before one).
// Processing: "c" converts each following file, "m" collects the following
// files and combines them once at the end; otherwise a ".pdf" file (in any
// case) opens and any other file is converted.

#include <functional>
#include <string>
#include <vector>

std::string JoinCommandLine(const std::vector<std::string>& args);
std::vector<std::string> SplitCommandLine(const std::string& text);

struct CommandLineActions {
    std::function<void(const std::string& path)> open;
    std::function<void(const std::string& path)> convert;
    std::function<void(const std::vector<std::string>& paths)> combine;
};

// The arguments with each file named by a relative path made absolute
// against the current folder (the program and the switches stay as they
// are): a later start hands its line to the running program, whose current
// folder is another, and a document keeps the path it was opened by in its
// tab group and the recent files, read again from wherever the program
// starts next.
std::vector<std::string> WithAbsoluteFiles(const std::vector<std::string>& args);

// Skips the first argument (the program). Each action is guarded: a file
// whose action throws is skipped.
void ProcessCommandLine(const std::string& text, const CommandLineActions& actions);
// Files given one by one (dropped on the frame), each taken whole as a file
// of a plain command line: never a switch, never split.
void ProcessFiles(const std::vector<std::string>& paths, const CommandLineActions& actions);
