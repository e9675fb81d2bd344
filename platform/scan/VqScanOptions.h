#pragma once
// The model of a source's options dialog, without a window: the source's
// scan mode, depth, resolution and paper source (flatbed or feeder) first,
// then its other choices of a fixed list (a test picture, for instance), each
// with the values the source allows and the value it has. The dialog shows
// and edits the model; the source manager sets what changed.

#include <string>
#include <utility>
#include <vector>

namespace vq::scan {

struct OptionEntry {
    enum class Kind { kList, kRange };

    std::string name;   // the source's name of the option ("mode", "resolution")
    std::string title;  // what a label shows
    Kind kind = Kind::kList;
    std::vector<std::string> values;  // kList: the values allowed, in the source's order
    double minimum = 0;               // kRange: the bounds and the step (0: any)
    double maximum = 0;
    double step = 0;
    std::string unit;   // "dpi", "bit", ""
    std::string value;  // the value as text
};

class OptionsModel {
public:
    std::vector<OptionEntry>& Entries() { return mEntries; }
    const std::vector<OptionEntry>& Entries() const { return mEntries; }
    void Add(OptionEntry entry) { mEntries.push_back(std::move(entry)); }

    // Null when the source has no such option.
    OptionEntry* Find(const std::string& name);
    const OptionEntry* Find(const std::string& name) const;

    // Sets an entry's value when the entry allows it: one of the list's
    // values, or a number within the range (moved to the nearest step). False
    // (and the value unchanged) otherwise.
    bool Set(const std::string& name, const std::string& value);

private:
    std::vector<OptionEntry> mEntries;
};

// The names of the options that lead the dialog, in its order.
inline constexpr const char* kOptionMode = "mode";
inline constexpr const char* kOptionDepth = "depth";
inline constexpr const char* kOptionResolution = "resolution";
inline constexpr const char* kOptionSource = "source";

// A number as the model writes it: no exponent, no trailing zeros, a point
// whatever the locale ("150", "0.5").
std::string FormatOptionNumber(double value);
// False when text is not a whole number in the C locale's form.
bool ParseOptionNumber(const std::string& text, double& value);

}  // namespace vq::scan
