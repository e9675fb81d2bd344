#include "platform/sys/VqSysLocalTime.h"

#include <ctime>
#include <limits>

namespace vq::sys {

bool LocalTimeAt(std::int64_t instant, LocalTime& out)
{
    if (instant < std::numeric_limits<std::time_t>::min() || instant > std::numeric_limits<std::time_t>::max())
        return false;
    const std::time_t t = static_cast<std::time_t>(instant);
    std::tm local{};
    // glibc's localtime_r reads the zone only at its first call: a zone
    // changed since is taken here (nothing is read again when it is not).
    tzset();
    if (!localtime_r(&t, &local))
        return false;
    out.year = static_cast<std::int64_t>(local.tm_year) + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    out.dayOfWeek = local.tm_wday;
    out.offset = local.tm_gmtoff;
    return true;
}

long LocalOffsetAt(std::int64_t instant)
{
    LocalTime local;
    return LocalTimeAt(instant, local) ? local.offset : 0;
}

}  // namespace vq::sys
