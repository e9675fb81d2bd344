#pragma once
// What the file managers' "Convert to PDF" and "Combine supported files in
// Velto PDF..." entries run: the selected files filtered by the action's
// extensions, made absolute, and handed to the main program as separate
// arguments after the action's letter. Nothing here builds a command-line
// text, so no path is quoted, escaped or cut on its way.

#include <string>
#include <vector>

namespace shellext {

enum class Action { Convert, Combine };

// "c" or "m"; false for anything else.
bool ParseAction(const std::string& letter, Action& action);
const char* ActionLetter(Action action);

// The file name's extension from its last dot, with the dot (".pdf"); empty
// when the name has no dot.
std::string FileExtension(const std::string& path);
// Combine takes PDF files and every kind of file the converter makes PDF
// files of (the Create PDF dialog's); Convert the same without PDF files.
// Compared without regard to case.
bool Accepts(Action action, const std::string& path);
// Why the action does not take path, for the person; empty when it does.
std::string RefusalReason(Action action, const std::string& path);
// The files of files the action does not take, each named with why, as one
// message; empty when it takes them all. The launcher shows it, so that no
// file is left out in silence.
std::string NotTakenMessage(Action action, const std::vector<std::string>& files);

// path when it is absolute, else path under folder (nothing resolved: a
// link or ".." stays as the file manager named it).
std::string AbsolutePath(const std::string& path, const std::string& folder);

// The main program's arguments after its own name: the letter, then each
// accepted file in the order given, made absolute against folder. The
// letter alone when none is accepted: the program starts all the same.
std::vector<std::string> ProgramArguments(Action action, const std::vector<std::string>& files,
                                          const std::string& folder);

// The main program: "exepath" of the install key in the machine's settings,
// then in the user's, each taken only when it names an executable file;
// else VeltoPDF in launcherFolder (which ends with '/'). The settings are
// only read.
std::string MainProgramPath(const std::string& launcherFolder);

}  // namespace shellext
