#pragma once
// The bookmark builder: reads every page's words, forms lines, gives each
// line the first heading level whose conditions it meets (font, size,
// colour, left edge, pattern, keywords) and makes one bookmark per heading,
// nested by level, each going to the heading's place. Settings come from a
// settings cab (the preference section "kBookmarkBuilder"). The build is
// one undo group: Undo takes every bookmark it made away and brings back
// an outline it replaced.

#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace bookmarks {

inline constexpr const char* kBuilderSection = "kBookmarkBuilder";
inline constexpr int kBuilderLevels = 5;

struct BuilderLevel {
    bool isFontSize = false;
    ASFixed fontSize = 0;
    ASFixed fontSizeTolerance = 0;
    bool isFontName = false;
    std::string fontName;
    bool isColor = false;
    ASInt32 colorSpace = 0;  // 0 gray, 1 RGB, 2 CMYK
    ASFixed color[4] = {};
    bool isLeft = false;
    ASFixed left = 0;
    ASFixed leftTolerance = 0;
    bool isMask = false;
    std::string mask;
    bool isKeywordList = false;
    std::vector<std::string> keywords;
    bool include = true;
    bool multiline = false;
    bool ignoreRepeated = false;
    ASInt32 leadingNumbers = 0;  // 0 leave, 1 add, 2 remove
};

struct BuilderSettings {
    ASInt32 insertion = 0;  // 0 overwrite, 1 after, 2 before
    bool collapse = true;
    bool exactText = false;
    ASAtom fitType = ASAtomNull;
    ASFixed zoom = 0;
    bool batch = true;
    std::vector<BuilderLevel> levels;
};

// The per-level key: the key with the level number (1 to 5) appended.
std::string LevelKey(const char* key, int level);
// Reads the options and the levels 1, 2, ... up to the first whose
// "mtype" is not 0.
BuilderSettings LoadBuilderSettings(ASCab settings);
// A double of the cab as 16.16, rounded half away from zero.
ASFixed FixedFromDouble(double value);
// The fit type of a stored view index: 0 and 1 "XYZ" (0 keeps the zoom),
// 2 "FitH", 3 "FitV", 4 "Fit", 5 "FitBH" (the dialog's "Fit visible"),
// 6 "FitR", 7 "FitBH", 8 "FitBV"; others count as 0.
const char* FitTypeOfView(ASInt32 index);

// The keywords of a level's list: one a line, spaces around them trimmed,
// empty lines skipped; a list that is the path of a readable file stands
// for the lines of that file.
std::vector<std::string> ParseKeywordList(const std::string& text);
// Whether one of the keywords occurs in the text, case folded, bounded by
// the text's ends or delimiters; every occurrence is tried.
bool ContainsKeyword(const std::string& text, const std::vector<std::string>& keywords);
// The text without its leading run of digits, spaces and points.
std::string StripLeadingNumbers(const std::string& text);

// True while no build runs; StopBuild asks a running build to end before
// its next page.
bool BuilderIdle();
void StopBuild();

// Called after each page with the pages done and the page count (the
// dialog pumps its messages there, so that Stop can be pressed).
using BuildPageProc = std::function<void(ASInt32 done, ASInt32 count)>;

struct BuildResult {
    ASInt32 pagesDone = 0;
    ASInt32 bookmarks = 0;  // made, placeholders included
    bool stopped = false;
};

// Builds the document's bookmarks from the settings; every bookmark made
// and an overwrite of the old outline are steps of one undo group "Add
// bookmark", opened at the first. Null arguments do nothing. The status bar's
// progress shows unless the settings say batch.
BuildResult BuildBookmarks(ASCab settings, PDDoc doc, const BuildPageProc& afterPage = {});

// The Build command: the active document's build from the settings, its
// tree refilled; nothing without an active document or while a build
// runs.
BuildResult BuildForActiveDocument(ASCab settings, const BuildPageProc& afterPage = {});

}  // namespace bookmarks
