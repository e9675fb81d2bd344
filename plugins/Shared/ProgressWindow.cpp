/*
 * Turns a position into whole-percent text using 64-bit sums; past the end it wraps, 6 of 0..5
 * giving "20%".
 */
#include "plugins/Shared/ProgressWindow.h"

namespace plugshell {

std::string ProgressCounter::PercentText(int pos) const
{
    if (mHigh <= mLow)
        return "0%";
    const long long span = static_cast<long long>(mHigh) - mLow;
    long long p = (static_cast<long long>(pos) - mLow) * 100 / span;
    if (p != 100)
        p %= 100;
    return std::to_string(p) + "%";
}

}  // namespace plugshell
