#include "FTPList.h"

#include "TextRules.h"

#include <array>
#include <ctime>
#include <utility>

namespace
{

TListingClock &ClockSlot()
{
    static TListingClock clock;
    return clock;
}

TListingNow LocalNow()
{
    // The parsers read the clock once a line: the time zone's rules are applied once a second,
    // not a million times for one large listing.
    thread_local std::time_t convertedAt = -1;
    thread_local TListingNow converted;
    const std::time_t t = std::time(nullptr);
    if (t != convertedAt) {
        std::tm tm{};
        localtime_r(&t, &tm);
        converted = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
        convertedAt = t;
    }
    return converted;
}

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[static_cast<size_t>(month - 1)];
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

bool BeginsWithTotal(const std::string &line)
{
    return text::UpperCase(text::Copy(line, 1, 5)) == "TOTAL";
}

std::string WithoutCommas(std::string s)
{
    std::erase(s, ',');
    return s;
}

// Narrows [begin, end) of `s` as trimming would.
void TrimSpan(const std::string &s, size_t &begin, size_t &end)
{
    while (begin < end && IsTrimmed(s[begin]))
        ++begin;
    while (end > begin && IsTrimmed(s[end - 1]))
        --end;
}

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` upper-cased is `upper`.
bool EqualsUpper(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (UpperAscii(text[i]) != upper[i])
            return false;
    return true;
}

// `count` characters from the 0-based `start`, as many as there are; empty past the end.
std::string_view PartOf(std::string_view text, size_t start, size_t count)
{
    return start < text.size() ? text.substr(start, count) : std::string_view();
}

std::string_view TrimLeftView(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsTrimmed(text[i]))
        ++i;
    return text.substr(i);
}

// The token before the first `delimiter` in `rest`, which keeps what follows it; without one,
// the whole of `rest`, which becomes empty.
std::string_view FetchView(std::string_view &rest, char delimiter)
{
    // Columns are short: a plain loop beats a call to the library's search.
    size_t at = 0;
    while (at < rest.size() && rest[at] != delimiter)
        ++at;
    const std::string_view token = rest.substr(0, at);
    rest = at < rest.size() ? rest.substr(at + 1) : std::string_view();
    return token;
}

// Position of the first blank in [begin, end), or `end`.
size_t BlankIn(const std::string &s, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
        if (s[i] == ' ')
            return i;
    return end;
}

} // namespace

// --- Clock ---

void SetListingClock(TListingClock clock)
{
    ClockSlot() = std::move(clock);
}

TListingNow ListingNow()
{
    const TListingClock &clock = ClockSlot();
    return clock ? clock() : LocalNow();
}

int YearOfNow()
{
    return ListingNow().Year;
}

// --- Date-times ---

bool IsValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int millisecond)
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
           millisecond >= 0 && millisecond <= 999;
}

TDateTime EncodeDate(int year, int month, int day)
{
    if (!IsValidDate(year, month, day))
        throw EConvertError("Invalid argument to date encode");
    int days = day;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    const int y = year - 1;
    // Day 0 is 30 December 1899, which is day 693594 counted from 1 January of year 1.
    return static_cast<TDateTime>(y * 365 + y / 4 - y / 100 + y / 400 + days - 693594);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    if (!IsValidTime(hour, minute, second, millisecond))
        throw EConvertError("Invalid argument to time encode");
    const int ms = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<TDateTime>(ms) / 86400000.0;
}

// --- Helpers ---

int ExpandTwoDigitYear(int year)
{
    if (year >= 100)
        return year;
    const int now = YearOfNow();
    const int century = now - ((now % 100) + 100) % 100;
    return year <= 50 ? century + year : century - 100 + year;
}

std::string FirstNonDigitChar(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::string(1, c);
    return {};
}

TDateTime ParseDosDate(std::string_view text)
{
    const std::string separator = FirstNonDigitChar(text);
    std::string work(text);
    const int month = text::StrToIntDef(text::Trim(text::Fetch(work, separator)), 0);
    const int day = text::StrToIntDef(text::Trim(text::Fetch(work, separator)), 0);
    const int year = text::StrToIntDef(text::Trim(text::Fetch(work, separator)), 0);
    return EncodeDate(ExpandTwoDigitYear(year), month, day);
}

TDateTime ParseDosTime(std::string_view text)
{
    std::string work = text::UpperCase(text);
    const bool am = text::Pos("AM", work) > 0;
    work = text::Fetch(work, "AM");
    bool pm = false;
    if (const size_t p = text::Pos("PM", work); p > 0) {
        pm = true;
        work.resize(p - 1);
    }
    work = text::Trim(work);
    const TListingNow now = ListingNow();
    int hour = text::StrToIntDef(text::Fetch(work, ":"), now.Hour);
    const int minute = text::StrToIntDef(text::Fetch(work, ":"), now.Minute);
    if (pm && hour < 12)
        hour += 12;
    else if (am && hour == 12)
        hour = 0; // 12 AM is midnight
    const int second = text::StrToIntDef(text::Fetch(work, ":"), 0);
    const int millisecond = text::StrToIntDef(text::Fetch(work, ":"), 0);
    return EncodeTime(hour, minute, second, millisecond);
}

int MonthFromName(std::string_view text)
{
    static constexpr std::array<std::string_view, 12> names{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (size_t i = 0; i < names.size(); ++i)
        if (EqualsUpper(text, names[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

bool IsUnixModeString(std::string_view text)
{
    if (text.size() < 10)
        return false;
    if (text[0] != '-' && text[0] != 'D' && text[0] != 'L')
        return false;
    constexpr std::string_view permission = "-RSTWX";
    for (size_t i = 1; i < 10; ++i) {
        // Position 8 may carry "A" as well.
        if (permission.find(text[i]) == std::string_view::npos && !(i == 7 && text[i] == 'A'))
            return false;
    }
    return true;
}

bool IsBlankText(std::string_view text)
{
    for (const char c : text)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

std::string FirstNonBlankLine(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        if (!IsBlankText(line))
            return line;
    return {};
}

// --- Entries ---

void TFTPListItem::Assign(const TFTPListItem &source)
{
    RawLine = source.RawLine;
    ItemKind = source.ItemKind;
    OwnerMode = source.OwnerMode;
    GroupMode = source.GroupMode;
    OtherMode = source.OtherMode;
    LinkCount = source.LinkCount;
    OwnerAccount = source.OwnerAccount;
    GroupAccount = source.GroupAccount;
    SizeInBytes = source.SizeInBytes;
    ModifiedAt = source.ModifiedAt;
    EntryName = source.EntryName;
    LinkTarget = source.LinkTarget;
}

// --- Collection ---

TFTPListItems::TFTPListItems() = default;
TFTPListItems::~TFTPListItems() = default;

TFTPListItem &TFTPListItems::AddEntry()
{
    // Each entry's own constructor gives it its defaults: zeroing the block first would only
    // write it twice.
    if (FCount == FBlocks.size() * BlockSize)
        FBlocks.push_back(std::make_unique_for_overwrite<TFTPListItem[]>(BlockSize));
    return Slot(FCount++);
}

void TFTPListItems::Clear()
{
    FBlocks.clear();
    FCount = 0;
}

TFTPListItem &TFTPListItems::EntryAt(int index)
{
    return const_cast<TFTPListItem &>(std::as_const(*this).EntryAt(index));
}

const TFTPListItem &TFTPListItems::EntryAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= FCount)
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return Slot(static_cast<size_t>(index));
}

void TFTPListItems::RemoveEntry(size_t index)
{
    // The failed entry is almost always the last one; a custom handler may have added more,
    // which move up by one.
    for (size_t i = index; i + 1 < FCount; ++i)
        Slot(i) = std::move(Slot(i + 1));
    --FCount;
    Slot(FCount) = TFTPListItem();
}

void TFTPListItems::LoadLines(const std::vector<std::string> &lines)
{
    Clear();
    FFirstUnreadLine.clear();
    // A line the parser rejects is dropped; the first one is kept, for a caller that must tell
    // an unreadable listing from an empty one.
    const auto drop = [this](size_t index) {
        if (FFirstUnreadLine.empty())
            FFirstUnreadLine = Slot(index).RawLine;
        RemoveEntry(index);
    };
    size_t first = 0;
    if (LineFormat == lfUnix) {
        // The "total" summary of ls stands before the entries, after any blank lines.
        while (first < lines.size() && IsBlankText(lines[first]))
            ++first;
        if (first < lines.size() && BeginsWithTotal(lines[first]))
            ++first;
    }
    for (size_t i = first; i < lines.size(); ++i) {
        if (IsBlankText(lines[i]))
            continue;
        const size_t index = FCount;
        TFTPListItem &item = AddEntry();
        item.RawLine = lines[i];
        if (LineFormat == lfNone)
            continue;
        // A line that does not fit the layout costs its own entry only; anything else is no
        // matter of the line and goes to the caller.
        try {
            ParseEntry(LineFormat, item);
        } catch (const EConvertError &) {
            drop(index);
        } catch (const EInvalidFTPListingFormat &) {
            drop(index);
        } catch (...) {
            RemoveEntry(index);
            throw;
        }
    }
}

TFTPListFormat TFTPListItems::DetectFormat(const std::string &line, bool details) const
{
    if (!details)
        return lfNamesOnly;
    const std::string upper = text::UpperCase(line);
    if (IsUnixModeString(upper) || BeginsWithTotal(upper))
        return lfUnix;
    if (text::Pos("DSK:", upper) > 0)
        return lfDsk;
    const auto isDateSeparator = [&upper](size_t pos) {
        const std::string c = text::Copy(upper, static_cast<long long>(pos), 1);
        return c == "-" || c == "/";
    };
    if (!isDateSeparator(3) || !isDateSeparator(6))
        return lfUnrecognized;
    // "<DIR>" stands at 25-29 and sizes end at 38; a size of nine or more characters reaches
    // back into 25-30, so the size is read from the whole span 25-38.
    if (text::Trim(text::Copy(upper, 25, 6)) == "<DIR>")
        return lfDos;
    const std::string size = WithoutCommas(text::Trim(text::Copy(upper, 25, 14)));
    return text::StrToInt64Def(size, -1) != -1 ? lfDos : lfUnrecognized;
}

void TFTPListItems::ParseEntry(TFTPListFormat format, TFTPListItem &item)
{
    switch (format) {
    case lfNone:
        return;
    case lfDos:
        ParseDosEntry(item);
        return;
    case lfUnix:
        ParseUnixEntry(item);
        return;
    case lfDsk:
        ParseDskEntry(item);
        return;
    case lfNamesOnly:
        item.EntryName = text::Trim(item.RawLine);
        return;
    case lfUnrecognized:
        RaiseUnrecognizedFormat();
    case lfCustom:
        ParseCustomEntry(item);
        return;
    }
    RaiseUnrecognizedFormat();
}

void TFTPListItems::ParseCustomEntry(TFTPListItem &item)
{
    if (!CustomFormatHandler)
        RaiseUnrecognizedFormat();
    CustomFormatHandler(item);
}

void TFTPListItems::RaiseUnrecognizedFormat() const
{
    throw EInvalidFTPListingFormat();
}

// Samples (a directory, a file; name from character 40):
//   01-02-03  04:05PM       <DIR>          Apps
//   10-12-04  11:30AM            1,234,567 default.xbe
void TFTPListItems::ParseDosEntry(TFTPListItem &item)
{
    const std::string &line = item.RawLine;
    const std::string dateText =
        text::Copy(line, 1, 2) + "/" + text::Copy(line, 4, 2) + "/" + text::Copy(line, 7, 2);

    // Words are located by offset in the line, because the name is cut from the line itself,
    // right after the size word as it stands there.
    size_t begin = std::min<size_t>(8, line.size());
    size_t end = line.size();
    TrimSpan(line, begin, end);
    size_t blank = BlankIn(line, begin, end);
    const std::string timeWord = line.substr(begin, blank - begin);
    begin = blank < end ? blank + 1 : end;
    TrimSpan(line, begin, end);
    blank = BlankIn(line, begin, end);
    const std::string sizeWord = line.substr(begin, blank - begin);

    size_t nameStart = begin + sizeWord.size();
    if (text::UpperCase(sizeWord) == "<DIR>") {
        item.ItemKind = ikDirectory;
        item.SizeInBytes = 0;
        nameStart += 10;
    } else {
        item.ItemKind = ikFile;
        item.SizeInBytes = text::StrToInt64Def(WithoutCommas(sizeWord), 0);
        nameStart += 1;
    }
    item.EntryName = nameStart < line.size() ? text::TrimRight(std::string_view(line).substr(nameStart)) : "";

    try {
        item.ModifiedAt = ParseDosDate(dateText) + ParseDosTime(timeWord);
    } catch (const EConvertError &) {
        item.ModifiedAt = 0;
    }
}

// Samples (with and without a year; a link; a server that writes no group column):
//   drwxr-xr-x   2 game     game            0 Jan  1 12:00 Apps
//   -rw-r--r--   1 game     game      1234567 Oct 12  2004 default.xbe
//   lrwxrwxrwx   1 root     root           11 Mar 05 09:15 current -> release-1.2
//   -rw-r--r--   1 game        1234567 Oct 12  2004 default.xbe
//   drwxrwxrwx   folder        0 Jan 01 00:00 Saves
void TFTPListItems::ParseUnixEntry(TFTPListItem &item)
{
    const TListingNow now = ListingNow();
    // The columns are read as views of the line, which every field is then copied from at its
    // own size: a million-line listing makes no working copies of its lines.
    std::string_view rest = item.RawLine;
    // Any run of blanks between two columns counts as one separator.
    const auto nextWord = [&rest] {
        const std::string_view word = FetchView(rest, ' ');
        rest = TrimLeftView(rest);
        return word;
    };

    const std::string_view mode = nextWord();
    const char kindLetter = mode.empty() ? '\0' : UpperAscii(mode[0]);
    const std::string_view ownerMode = PartOf(mode, 1, 3);
    const std::string_view groupMode = PartOf(mode, 4, 3);
    const std::string_view otherMode = PartOf(mode, 7, 3);

    std::string_view linkText = nextWord();
    std::string_view ownerText;
    std::string_view groupText;
    if (EqualsUpper(linkText, "FOLDER")) {
        linkText = {};
    } else {
        ownerText = nextWord();
        groupText = nextWord();
    }
    std::string_view sizeText;
    if (!rest.empty() && IsAsciiLetter(rest[0])) {
        // No group column: what was read as the group is the size, and the month follows.
        sizeText = groupText;
        groupText = ownerText;
        ownerText = {};
    } else {
        sizeText = nextWord();
    }

    const int month = MonthFromName(nextWord());
    const int day = text::StrToIntDef(nextWord(), now.Day);
    const std::string_view stamp = FetchView(rest, ' ');
    int year;
    int hour = 0;
    int minute = 0;
    if (const size_t colon = stamp.find(':'); colon != std::string_view::npos) {
        // Without a year the entry lies within the last twelve months.
        year = month > now.Month ? now.Year - 1 : now.Year;
        hour = text::StrToIntDef(stamp.substr(0, colon), 0);
        minute = text::StrToIntDef(stamp.substr(colon + 1), 0);
    } else {
        year = text::StrToIntDef(stamp, now.Year);
    }
    std::string_view name = rest;

    item.ItemKind = kindLetter == 'D' ? ikDirectory : kindLetter == 'L' ? ikSymbolicLink : ikFile;
    item.OwnerMode = ownerMode;
    item.GroupMode = groupMode;
    item.OtherMode = otherMode;
    item.LinkCount = text::StrToIntDef(linkText, 0);
    item.OwnerAccount = ownerText;
    item.GroupAccount = groupText;
    item.SizeInBytes = text::StrToInt64Def(sizeText, 0);
    // A word that is no month name means the columns are not those of a Unix line at all.
    if (month == 0)
        throw EConvertError("Invalid argument to date encode");
    // A stamp that makes no real date or time (29 February of a common year) says nothing
    // about the name, so the entry stays, without a time.
    if (IsValidDate(year, month, day) && IsValidTime(hour, minute, 0, 999))
        item.ModifiedAt = EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 999);
    else
        item.ModifiedAt = 0;

    if (item.ItemKind == ikSymbolicLink) {
        if (const size_t arrow = name.find(" -> "); arrow != std::string_view::npos) {
            item.LinkTarget = name.substr(arrow + 4);
            name = name.substr(0, arrow);
        }
    }
    item.EntryName = name;
}

// Servers that mark their listing with "DSK:" in the first line write Unix-style lines:
//   DSK: C (Hard Disk)
//   -rw-rw-rw-   1 root     root         2048 Feb 14 2005 config.ini
void TFTPListItems::ParseDskEntry(TFTPListItem &item)
{
    ParseUnixEntry(item);
}
