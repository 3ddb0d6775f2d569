#pragma once
// Pins the clock the listing parsers read for the life of one test.

#include "FTPList.h"

class PinnedClock
{
public:
    explicit PinnedClock(TListingNow now)
    {
        SetListingClock([now] { return now; });
    }
    ~PinnedClock() { SetListingClock({}); }
    PinnedClock(const PinnedClock &) = delete;
    PinnedClock &operator=(const PinnedClock &) = delete;
};

// A date and time as the parsers encode it.
inline TDateTime Stamp(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                       int millisecond = 0)
{
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, millisecond);
}
