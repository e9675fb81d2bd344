#pragma once
// What the keyword links window and its action dialogs read and write in
// the keyword settings cab ("KW"), without windows: the fields the window
// shows, the destination text, the zoom limits, the colour shown for the
// stored colour, the choice of an action through the action dialogs, the
// address history and the named-destination list.

#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5links {

struct RgbColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const RgbColor&) const = default;
};

// The controls of the keyword links window.
struct KeywordFields {
    std::string find;
    bool exact = false;
    int actionType = 4;
    int styleType = 0;  // 0 invisible, 1 visible rectangle
    int width = 0;
    int style = 0;
    RgbColor color;
    int magnification = 0;
    int zoom = 100;
};
inline constexpr std::size_t kMaxFindChars = 254;

KeywordFields LoadKeywordFields(ASCab cab);
// Writes the fields; an invisible rectangle removes the width, line style
// and colour keys.
void SaveKeywordFields(ASCab cab, const KeywordFields& fields);

// The colour of the cab's colour keys (gray, RGB or CMYK; black for any
// other space); round: components rounded to bytes, else truncated.
RgbColor ColorFromCab(ASCab cab, bool round);

// "Go to Page 3", "Open URL '...'", "No action", ...
std::string DestinationText(ASCab cab);

// The zoom field when it loses the focus: 0 is 100, and the value is kept
// within 12.5 to 1600.
double ClampKeywordZoom(double zoom);

// The answers of the action dialogs, each false when cancelled.
struct GoToAnswer {
    bool pageChosen = true;
    int page = 1;  // one-based
    std::string name;
};
struct GoToRAnswer {
    std::string path;
    bool named = false;
    int page = 1;
    std::string name;
};
struct UriAnswer {
    std::string address;
    std::string stored;
};
struct ActionDialogs {
    std::function<bool(ASCab cab, int pageCount, GoToAnswer& answer)> goTo;
    // The other PDF file; empty when cancelled.
    std::function<std::string(const std::string& initial)> chooseFile;
    std::function<bool(const std::string& path, GoToRAnswer& answer)> goToR;
    std::function<bool(ASCab cab, UriAnswer& answer)> uri;
};
// The action list's new selection: its dialog, and on OK the answer in
// the cab. False (the cab unchanged) when a dialog was cancelled.
bool ChooseKeywordAction(ASCab cab, int selection, int pageCount, const ActionDialogs& dialogs);

// The address history: the pieces each followed by a blank; a list
// (sorted, without regard to case) with the address added unless an item
// begins with it; and the list as stored.
std::vector<std::string> SplitStoredUrls(const std::string& stored);
void AddUrlToList(std::vector<std::string>& list, const std::string& address);
std::string JoinStoredUrls(const std::vector<std::string>& list);

// The named destinations a drop-down list offers: the first 200 names and
// "More..." when there are more; none without a "Dests" tree.
inline constexpr int kMaxListedDests = 200;
std::vector<std::string> NamedDestChoices(PDDoc doc);
// Every name, and the index of the one equal to name without regard to
// case (0 when none is).
std::vector<std::string> AllNamedDests(PDDoc doc, const std::string& name, int* selected);

// Copies text into memory from VqASMemAlloc for a cab to take over.
char* CabText(const std::string& text);

}  // namespace v5links
