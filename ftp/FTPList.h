#pragma once
// One directory listing: its entries, the layout detection and the per-line parsers.
//
// Splitting the received text into lines is the caller's (text::SplitLines); detection looks at
// one line; the parsers each read one entry's RawLine and fill its other fields. Each part can
// be used, tested and fuzzed on its own.

#include "Exceptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TFTPItemKind : uint8_t { ikDirectory = 0, ikFile = 1, ikSymbolicLink = 2 };

enum TFTPListFormat : uint8_t {
    lfNone = 0,
    lfDos = 1,
    lfUnix = 2,
    lfDsk = 3,
    lfNamesOnly = 4,
    lfUnrecognized = 5,
    lfCustom = 6,
};

class EInvalidFTPListingFormat : public ENetError
{
public:
    EInvalidFTPListingFormat() : ENetError("Unknown FTP listing format") {}
};

// An index outside the entries of a listing.
class EListError : public Exception
{
public:
    using Exception::Exception;
};

// Days since 30 December 1899 plus the time of day as a fraction.
using TDateTime = double;

class TFTPListItem
{
public:
    int64_t SizeInBytes = 0;
    int32_t LinkCount = 0;
    std::string RawLine;
    std::string EntryName;
    std::string GroupMode = "???";
    std::string GroupAccount = "????????";
    std::string OwnerMode = "???";
    std::string OwnerAccount = "????????";
    std::string OtherMode = "???";
    TDateTime ModifiedAt = 0;
    std::string LinkTarget;
    TFTPItemKind ItemKind = ikFile;

    void Assign(const TFTPListItem &source);
};

using TOnParseCustomListFormat = std::function<void(TFTPListItem &item)>;

class TFTPListItems
{
public:
    TFTPListItems();
    virtual ~TFTPListItems();

    TOnParseCustomListFormat CustomFormatHandler;
    TFTPListFormat LineFormat = lfUnix;

    // The entry stays where it is, and valid, until the collection is cleared or reloaded: adding
    // more entries never moves it.
    TFTPListItem &AddEntry();
    // Raises EListError outside 0 .. Count() - 1.
    TFTPListItem &EntryAt(int index);
    const TFTPListItem &EntryAt(int index) const;
    int Count() const { return static_cast<int>(FCount); }
    void Clear();

    // Replaces the entries by one per line that is not blank, parsed by LineFormat. A line whose
    // parser rejects it (EConvertError, EInvalidFTPListingFormat) is dropped alone; any other
    // error leaves the entries of the lines before it and reaches the caller.
    void LoadLines(const std::vector<std::string> &lines);
    // The first line the latest LoadLines dropped because its parser rejected it; empty when it
    // dropped none (blank lines and the "total" line are not entries, and are not dropped).
    const std::string &FirstUnreadLine() const { return FFirstUnreadLine; }
    virtual TFTPListFormat DetectFormat(const std::string &line, bool details) const;
    void ParseEntry(TFTPListFormat format, TFTPListItem &item);
    virtual void ParseCustomEntry(TFTPListItem &item);
    [[noreturn]] void RaiseUnrecognizedFormat() const;

    // The parsers use nothing of the collection, so they work on a lone entry as well.
    static void ParseDosEntry(TFTPListItem &item);
    static void ParseUnixEntry(TFTPListItem &item);
    static void ParseDskEntry(TFTPListItem &item);

private:
    // The entries are held by value, in blocks of a fixed size: a listing of a million lines
    // costs no allocation of its own per entry, and a block never moves once made.
    static constexpr size_t BlockSize = 64;
    TFTPListItem &Slot(size_t index) { return FBlocks[index / BlockSize][index % BlockSize]; }
    const TFTPListItem &Slot(size_t index) const { return FBlocks[index / BlockSize][index % BlockSize]; }
    void RemoveEntry(size_t index);

    std::vector<std::unique_ptr<TFTPListItem[]>> FBlocks;
    // Entries in use; the slots after them hold the defaults.
    size_t FCount = 0;
    std::string FFirstUnreadLine;
};

// --- The clock the parsers read ---

// The local date and time as far as the parsers need it.
struct TListingNow {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
};
using TListingClock = std::function<TListingNow()>;

// Replaces the clock (tests pin "now" with it); an empty function restores the local time.
// Not synchronised: set it before parsing starts, on the thread that parses.
void SetListingClock(TListingClock clock);
TListingNow ListingNow();

// --- Helpers of the parsers and of detection ---

// The year of the current local date.
int YearOfNow();
// A year below 100 moved into the century window around the current year (pivot 50).
int ExpandTwoDigitYear(int year);
// The first character that is not a digit 0-9, as a text of one character; empty when none.
std::string FirstNonDigitChar(std::string_view text);
// Month, day and year separated by the text's first non-digit; raises EConvertError.
TDateTime ParseDosDate(std::string_view text);
// Hours, minutes and optional seconds and milliseconds, with AM or PM; raises EConvertError.
TDateTime ParseDosTime(std::string_view text);
// 1 to 12 for "JAN" to "DEC" in any case, 0 for anything else.
int MonthFromName(std::string_view text);
// `text`, already upper-cased, begins with a ten-character Unix mode of a file, directory or link.
bool IsUnixModeString(std::string_view text);
// Empty or only blanks and tabs.
bool IsBlankText(std::string_view text);
// The first line for which IsBlankText is false, or the empty text: the line the layout is
// detected from.
std::string FirstNonBlankLine(const std::vector<std::string> &lines);

// Date-times: raise EConvertError "Invalid argument to date encode" / "... time encode".
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
