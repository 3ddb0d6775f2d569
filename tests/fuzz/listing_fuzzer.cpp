// Feeds arbitrary bytes as a received listing: split into lines (as a whole, and as the listing
// stream splits them block by block, cut where the bytes say), detect the layout from them and
// load them under every layout. No input may crash, leak an exception out of the collection
// or break the rules below.

#include "FTPList.h"
#include "FTPListingStream.h"
#include "StringList.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Clocks at the ends of the date range and around a new year, chosen by the first byte.
constexpr std::array<TListingNow, 5> kClocks{{{2003, 6, 15, 10, 20},
                                              {2004, 1, 1, 0, 0},
                                              {2003, 12, 31, 23, 59},
                                              {1, 1, 1, 0, 0},
                                              {9999, 12, 31, 23, 59}}};
size_t gClock = 0;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

size_t NonBlankLines(const std::vector<std::string> &lines)
{
    size_t n = 0;
    for (const std::string &line : lines)
        if (!IsBlankText(line))
            ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool clockSet = [] {
        SetListingClock([] { return kClocks[gClock]; });
        return true;
    }();
    (void)clockSet;
    if (size > 0)
        gClock = data[0] % kClocks.size();

    const std::string_view received(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> lines = text::SplitLines(received);
    const size_t nonBlank = NonBlankLines(lines);

    // Blocks of 1 to 8 bytes, their sizes taken from the input itself.
    TFTPListingStream stream(int64_t(1) << 30);
    for (size_t at = 0, i = 0; at < size; ++i) {
        const size_t block = std::min<size_t>(size - at, 1 + data[i % size] % 8);
        stream.Write(data + at, block);
        at += block;
    }
    Check(stream.TakeLines() == lines);

    TFTPListItems list;
    const std::string first = FirstNonBlankLine(lines);
    Check(list.DetectFormat(first, false) == lfNamesOnly);
    const TFTPListFormat detected = list.DetectFormat(first, true);
    Check(detected <= lfUnrecognized);

    for (const TFTPListFormat format :
         {lfNone, lfDos, lfUnix, lfDsk, lfNamesOnly, lfUnrecognized, lfCustom}) {
        list.LineFormat = format;
        list.CustomFormatHandler = nullptr;
        list.LoadLines(lines);
        Check(static_cast<size_t>(list.Count()) <= nonBlank);
        if (format == lfNone || format == lfDos || format == lfNamesOnly)
            Check(static_cast<size_t>(list.Count()) == nonBlank);
        if (format == lfUnrecognized || format == lfCustom)
            Check(list.Count() == 0);
        for (int i = 0; i < list.Count(); ++i) {
            const TFTPListItem &item = list.EntryAt(i);
            Check(!IsBlankText(item.RawLine));
            Check(item.EntryName.find_first_of("\r\n") == std::string::npos);
        }
    }

    // A custom handler that rejects every other line loses exactly those lines.
    list.LineFormat = lfCustom;
    size_t calls = 0;
    list.CustomFormatHandler = [&calls](TFTPListItem &) {
        if (calls++ % 2 == 1)
            throw EInvalidFTPListingFormat();
    };
    list.LoadLines(lines);
    Check(calls == nonBlank);
    Check(static_cast<size_t>(list.Count()) == (nonBlank + 1) / 2);

    // The date and time rules on their own, on every line.
    for (const std::string &line : lines) {
        try {
            ParseDosDate(line);
        } catch (const EConvertError &) {
        }
        try {
            ParseDosTime(line);
        } catch (const EConvertError &) {
        }
        (void)list.DetectFormat(line, true);
    }
    return 0;
}
