// The line parsers of a listing and the date and time rules under them, each from a table.

#include "FTPList.h"
#include "FTPListPinnedClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

// 15 June 2003, 10:20.
const TListingNow kMidJune2003{2003, 6, 15, 10, 20};

// A DOS line in the usual columns: date at 1-8, time from 11, "<DIR>" at 25-29 or the size
// ending at 38, the name from 40.
std::string DosLine(const std::string &date, const std::string &time, const std::string &sizeOrDir,
                    const std::string &name)
{
    // The two blanks put the time at character 11 only because the date has eight characters, so a
    // date written as "1/2/3" would move it to the left.
    std::string line = date + "  " + time;
    if (sizeOrDir == "<DIR>") {
        // Resizing fills with blanks up to character 24, so "<DIR>" takes characters 25-29. The
        // ten blanks after it fill 30-39, and the name starts at 40.
        line.resize(24, ' ');
        line += sizeOrDir + std::string(10, ' ');
    } else {
        // Padding depends on the length of the size, so that its last digit falls on character 38.
        // For "1234" the line is filled to 34, the digits take 35-38, one blank takes 39 and the
        // name starts at 40. After an eight character date and a time such as "04:05PM" the line
        // is 17 long, so a size of more than 21 characters would cut into the time.
        line.resize(38 - sizeOrDir.size(), ' ');
        line += sizeOrDir + " ";
    }
    return line + name;
}

// Dates are whole days and times are fractions of a day, so a date and a time can be held in one
// number.
TEST(ListingDates, EncodeCountsDaysFrom30December1899)
{
    // Day 0 is 30 December 1899, so 31 December is 1 and 1 January 1900 is 2. Earlier dates are
    // negative, and 0.0 is itself a valid date. Whole day counts are exact in a double, so plain
    // equality works here.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_EQ(EncodeDate(2003, 1, 2), 37623.0);
    EXPECT_EQ(EncodeDate(2004, 2, 29), 38046.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    // The last millisecond of a day is 86399999 of its 86400000 milliseconds. The quotient is not
    // exact in binary, so the comparison allows for rounding.
    EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
}

TEST(ListingDates, InvalidValuesRaiseTheEncodeErrors)
{
    // Each entry breaks one limit: years run from 1 to 9999, months from 1 to 12, and days up to
    // the real length of the month. 1900 is no leap year because it divides by 100 but not by 400,
    // so its 29 February is refused like that of 2003.
    const std::vector<std::vector<int>> dates{{0, 1, 1},    {10000, 1, 1}, {2003, 0, 1},  {2003, 13, 1},
                                              {2003, 1, 0}, {2003, 2, 29}, {1900, 2, 29}, {2003, 4, 31}};
    for (const auto &d : dates) {
        SCOPED_TRACE(testing::Message() << d[0] << "-" << d[1] << "-" << d[2]);
        try {
            EncodeDate(d[0], d[1], d[2]);
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining dates
            // are still tried, and the trace names the date that was accepted.
            ADD_FAILURE() << "no error";
        } catch (const EConvertError &e) {
            EXPECT_STREQ(e.what(), "Invalid argument to date encode");
        }
    }
    // Every part has its own upper limit, and hour 24 is already out of range: midnight can only
    // be written as hour 0.
    const std::vector<std::vector<int>> times{
        {24, 0, 0, 0}, {-1, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
    for (const auto &t : times) {
        SCOPED_TRACE(testing::Message() << t[0] << ":" << t[1] << ":" << t[2] << "." << t[3]);
        try {
            EncodeTime(t[0], t[1], t[2], t[3]);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError &e) {
            EXPECT_STREQ(e.what(), "Invalid argument to time encode");
        }
    }
}

TEST(ListingHelpers, YearOfNowAndTwoDigitYearsFollowTheClock)
{
    {
        // The inner block ends this clock's lifetime before the second one is created further
        // down, so the two pinned times do not overlap.
        PinnedClock clock(kMidJune2003);
        EXPECT_EQ(YearOfNow(), 2003);
        // Years up to 50 land in the clock's century and 51 to 99 in the one before: in 2003, 50
        // gives 2050 and 51 gives 1951. The limit is a fixed 50 and not a distance from today,
        // since 2051 would be only 48 years ahead. Values from 100 up count as full years and come
        // back unchanged.
        const std::vector<std::pair<int, int>> cases{{3, 2003},  {0, 2000},  {50, 2050},   {51, 1951},
                                                     {99, 1999}, {100, 100}, {2003, 2003}, {1999, 1999}};
        for (const auto &[in, out] : cases)
            EXPECT_EQ(ExpandTwoDigitYear(in), out) << in;
    }
    // A clock in another century shows that the base is not a fixed 2000: 49 becomes 2149, while
    // 51 falls back from 2151 to 2051.
    PinnedClock clock({2150, 1, 1, 0, 0});
    EXPECT_EQ(ExpandTwoDigitYear(49), 2149);
    EXPECT_EQ(ExpandTwoDigitYear(51), 2051);
}

TEST(ListingHelpers, SmallTextRoutines)
{
    EXPECT_EQ(FirstNonDigitChar("01-02-03"), "-");
    EXPECT_EQ(FirstNonDigitChar("a1"), "a");
    // Text made of digits alone gives an empty string, the same answer as empty text, so a caller
    // cannot tell the two apart.
    EXPECT_EQ(FirstNonDigitChar("0123"), "");
    EXPECT_EQ(FirstNonDigitChar(""), "");

    // Only the exact three letters match, in either case; longer, shorter or padded words give 0.
    // That is no valid month, so EncodeDate raises its error if the 0 is passed on.
    const std::vector<std::pair<std::string, int>> months{{"Jan", 1}, {"jan", 1},  {"JAN", 1},
                                                          {"Feb", 2}, {"dec", 12}, {"January", 0},
                                                          {"", 0},    {"Ja", 0},   {" Jan", 0}};
    for (const auto &[name, month] : months)
        EXPECT_EQ(MonthFromName(name), month) << "'" << name << "'";

    EXPECT_TRUE(IsBlankText(""));
    EXPECT_TRUE(IsBlankText(" \t "));
    // Only blanks and tabs count as blank. A carriage return or line feed makes the text
    // non-blank, so a line that still carries its line ending does not pass as empty.
    EXPECT_FALSE(IsBlankText("\r"));
    EXPECT_FALSE(IsBlankText(" \n"));
    EXPECT_FALSE(IsBlankText(" x "));
}

TEST(ListingHelpers, UnixModeStrings)
{
    // The text must already be in upper case, which is why "-rw-r--r--" fails. At least ten
    // characters are needed and further ones are ignored: "-RW-R--R-" has nine and fails,
    // "-RW-R--R--X" has eleven and passes. The first character must be "-", "D" or "L"; the
    // devices, pipe and socket in the table are refused. An "A" is accepted at the eighth
    // character but not at the seventh.
    const std::vector<std::pair<std::string, bool>> cases{
        {"-RW-R--R--", true},  {"DRWXR-XR-X", true},  {"LRWXRWXRWX", true},  {"-RWSR-SR-T", true},
        {"-RWXRWXAWX", true},  {"-RW-R--R--X", true}, {"-RWXRWAXWX", false}, {"CRW-RW-RW-", false},
        {"BRW-RW----", false}, {"PRW-R--R--", false}, {"SRWXRWXRWX", false}, {"-RW-R--R-", false},
        {"", false},           {"-rw-r--r--", false}, {"-RW-R--R- ", false}};
    for (const auto &[mode, expected] : cases)
        EXPECT_EQ(IsUnixModeString(mode), expected) << "'" << mode << "'";
}

TEST(ListingHelpers, DosDates)
{
    // Two-digit years are expanded against the clock, so without a pinned one "12-31-99" would
    // depend on the day the test runs.
    PinnedClock clock(kMidJune2003);
    // The order is month, day, year: "01/02/03" is 2 January 2003, and "13/01/03" fails because
    // the first two numbers are not swapped to make it fit. Blanks are accepted around the later
    // numbers but not before the first. An entry without a value means that the parser must throw.
    const std::vector<std::pair<std::string, std::optional<TDateTime>>> cases{
        {"01/02/03", EncodeDate(2003, 1, 2)},
        {"12-31-99", EncodeDate(1999, 12, 31)},
        {"1/2/3", EncodeDate(2003, 1, 2)},
        {"1/ 2 / 3 ", EncodeDate(2003, 1, 2)},
        {"02/29/04", EncodeDate(2004, 2, 29)},
        {"01/02/2003", EncodeDate(2003, 1, 2)},
        {"02/29/03", std::nullopt},
        {"02/30/03", std::nullopt},
        {"13/01/03", std::nullopt},
        {"010203", std::nullopt},
        {"", std::nullopt},
        {"ab/cd/ef", std::nullopt},
        {" 1/2/3", std::nullopt}};
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE("'" + in + "'");
        if (out) {
            EXPECT_EQ(ParseDosDate(in), *out);
        } else {
            EXPECT_THROW(ParseDosDate(in), EConvertError);
        }
    }
}

TEST(ListingHelpers, DosTimes)
{
    PinnedClock clock(kMidJune2003); // 10:20
    // Missing hours and minutes come from the clock, missing seconds do not: at 10:20, "04PM" is
    // 16:20 and empty text is 10:20, but "04:05" has 0 seconds. "PM" adds twelve only to hours
    // below 12, so "12:00PM" stays noon and "13:00PM" stays 13:00, while "AM" turns 12 into 0.
    const std::vector<std::pair<std::string, std::optional<TDateTime>>> cases{
        {"04:05PM", EncodeTime(16, 5, 0, 0)},
        {"04:05AM", EncodeTime(4, 5, 0, 0)},
        {"04:05am", EncodeTime(4, 5, 0, 0)},
        {"04:05", EncodeTime(4, 5, 0, 0)},
        {"12:15AM", EncodeTime(0, 15, 0, 0)},
        {"12:00AM", EncodeTime(0, 0, 0, 0)},
        {"12:00PM", EncodeTime(12, 0, 0, 0)},
        {"11:59PM", EncodeTime(23, 59, 0, 0)},
        {"13:00PM", EncodeTime(13, 0, 0, 0)},
        {"04PM", EncodeTime(16, 20, 0, 0)},
        {"", EncodeTime(10, 20, 0, 0)},
        {"04:05:06", EncodeTime(4, 5, 6, 0)},
        {"04:05:06:007", EncodeTime(4, 5, 6, 7)},
        {" 04:05 PM", EncodeTime(16, 5, 0, 0)},
        {"25:00", std::nullopt},
        {"04:60", std::nullopt},
        {"04:05:61", std::nullopt},
        {"24:00", std::nullopt}};
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE("'" + in + "'");
        if (out) {
            EXPECT_DOUBLE_EQ(ParseDosTime(in), *out);
        } else {
            EXPECT_THROW(ParseDosTime(in), EConvertError);
        }
    }
}

// One listing line with the values ParseDosEntry must leave in the item; the text in "what" only
// labels a failure.
struct DosCase {
    std::string what;
    std::string line;
    TFTPItemKind kind;
    // 0 for directories, and also for files whose size text is not a number.
    int64_t size;
    std::string name;
    // 0 when the date or the time cannot be used, in which case the other fields are still
    // expected to be filled.
    TDateTime modified;
};

TEST(DosListing, Lines)
{
    PinnedClock clock(kMidJune2003);
    // The parser works by column. The 13 characters of "1,234,567,890" start at character 26,
    // inside the "<DIR>" columns, yet the line must stay a file. Commas are dropped from sizes.
    // Blanks and a carriage return at the end of a name are removed, but a leading blank belongs
    // to it, as in " My Games". Lines that do not fit, such as "total 12", raise no error and
    // leave an empty file entry.
    const std::vector<DosCase> cases{
        {"directory", "01-02-03  04:05PM       <DIR>          Apps", ikDirectory, 0, "Apps",
         Stamp(2003, 1, 2, 16, 5)},
        {"directory in lower case", DosLine("01-02-03", "04:05PM", "<DIR>", "Apps").replace(24, 5, "<dir>"),
         ikDirectory, 0, "Apps", Stamp(2003, 1, 2, 16, 5)},
        {"directory name beginning with a blank", DosLine("01-02-03", "04:05PM", "<DIR>", " My Games"),
         ikDirectory, 0, " My Games", Stamp(2003, 1, 2, 16, 5)},
        {"file", DosLine("10-12-04", "11:30AM", "1234", "readme.txt   "), ikFile, 1234, "readme.txt",
         Stamp(2004, 10, 12, 11, 30)},
        {"size with commas", "10-12-04  11:30AM            1,234,567 default.xbe", ikFile, 1234567,
         "default.xbe", Stamp(2004, 10, 12, 11, 30)},
        {"size reaching into the directory columns",
         DosLine("10-12-04", "11:30AM", "1,234,567,890", "big.iso"), ikFile, 1234567890, "big.iso",
         Stamp(2004, 10, 12, 11, 30)},
        {"empty file with a 0 in its date", DosLine("10-10-00", "11:00AM", "0", "empty.txt"), ikFile, 0,
         "empty.txt", Stamp(2000, 10, 10, 11, 0)},
        {"name with blanks inside", DosLine("01-02-03", "04:05PM", "12", "My File.txt"), ikFile, 12,
         "My File.txt", Stamp(2003, 1, 2, 16, 5)},
        {"slashes in the date", DosLine("01/02/03", "04:05", "12", "a"), ikFile, 12, "a",
         Stamp(2003, 1, 2, 4, 5)},
        {"12 AM is midnight", DosLine("01-02-03", "12:15AM", "12", "a"), ikFile, 12, "a",
         Stamp(2003, 1, 2, 0, 15)},
        {"12 PM is noon", DosLine("01-02-03", "12:00PM", "12", "a"), ikFile, 12, "a",
         Stamp(2003, 1, 2, 12, 0)},
        {"year 99", DosLine("01-02-99", "04:05", "1", "a"), ikFile, 1, "a", Stamp(1999, 1, 2, 4, 5)},
        {"year 51", DosLine("01-02-51", "04:05", "1", "a"), ikFile, 1, "a", Stamp(1951, 1, 2, 4, 5)},
        {"year 50", DosLine("01-02-50", "04:05", "1", "a"), ikFile, 1, "a", Stamp(2050, 1, 2, 4, 5)},
        {"year 00", DosLine("01-02-00", "04:05", "1", "a"), ikFile, 1, "a", Stamp(2000, 1, 2, 4, 5)},
        {"no 30 February", DosLine("02-30-03", "04:05PM", "77", "a.bin"), ikFile, 77, "a.bin", 0},
        {"hour 25", DosLine("01-02-03", "25:00", "77", "a.bin"), ikFile, 77, "a.bin", 0},
        {"size that is no number", DosLine("01-02-03", "04:05PM", "abc", "a"), ikFile, 0, "a",
         Stamp(2003, 1, 2, 16, 5)},
        {"nothing after the size", DosLine("01-02-03", "04:05PM", "12", ""), ikFile, 12, "",
         Stamp(2003, 1, 2, 16, 5)},
        {"nothing after the time", "01-02-03  04:05PM", ikFile, 0, "", Stamp(2003, 1, 2, 16, 5)},
        {"carriage return at the end", DosLine("01-02-03", "04:05PM", "12", "a.txt\r"), ikFile, 12, "a.txt",
         Stamp(2003, 1, 2, 16, 5)},
        {"a 'total' line", "total 12", ikFile, 0, "", 0},
        {"empty line", "", ikFile, 0, "", 0},
    };
    for (const DosCase &c : cases) {
        SCOPED_TRACE(c.what + ": '" + c.line + "'");
        // A fresh item for each row keeps values of an earlier line from hiding a field the parser
        // did not set.
        TFTPListItem item;
        item.RawLine = c.line;
        TFTPListItems::ParseDosEntry(item);
        EXPECT_EQ(item.ItemKind, c.kind);
        EXPECT_EQ(item.SizeInBytes, c.size);
        EXPECT_EQ(item.EntryName, c.name);
        EXPECT_DOUBLE_EQ(item.ModifiedAt, c.modified);
        EXPECT_EQ(item.RawLine, c.line);
        // The Unix columns are not touched.
        EXPECT_EQ(item.OwnerAccount, "????????");
        EXPECT_EQ(item.OwnerMode, "???");
        EXPECT_EQ(item.LinkCount, 0);
    }
}

// Guards the helper itself: lines written out by hand and lines built by DosLine must agree on the
// columns, or the table above would test a layout of its own. find counts from 0, so 39 is
// character 40.
TEST(DosListing, TheUsualColumnsPutTheNameAtCharacter40)
{
    EXPECT_EQ(DosLine("01-02-03", "04:05PM", "<DIR>", "Apps").find("Apps"), 39u);
    EXPECT_EQ(DosLine("01-02-03", "04:05PM", "1234", "Apps").find("Apps"), 39u);
    EXPECT_EQ(std::string("01-02-03  04:05PM       <DIR>          Apps").find("Apps"), 39u);
    EXPECT_EQ(std::string("10-12-04  11:30AM            1,234,567 default.xbe").find("default"), 39u);
}

// As in the DOS table, a modified value of 0 marks a date or time that could not be used. Owner
// and group are empty, and links is 0, where the line has no such column.
struct UnixCase {
    std::string what;
    std::string line;
    TFTPItemKind kind;
    std::string modes; // owner, group and other permissions, joined
    int32_t links;
    std::string owner;
    std::string group;
    int64_t size;
    std::string name;
    std::string target;
    TDateTime modified;
};

TEST(UnixListing, Lines)
{
    PinnedClock clock(kMidJune2003);
    // Times read from Unix lines are expected to carry 999 milliseconds, also when the line gives
    // only a year and the time of day is midnight.
    const TDateTime jan1 = Stamp(2003, 1, 1, 12, 0, 0, 999);
    // Without a year, a month later than the clock's belongs to last year: in June 2003, "Dec 01"
    // is 2002, but "Jun 30" stays in 2003. A lone account name goes to the group and leaves the
    // owner empty. One blank ends the date, and any further blanks belong to the name, also at its
    // end, unlike in DOS lines. Seconds in the time make the minute 0, and an unreadable day
    // becomes the clock's day, 15. An impossible date or hour gives time 0 but keeps the name and
    // size.
    const std::vector<UnixCase> cases{
        {"file", "-rw-r--r--   1 owner    group        1234 Jan 01 12:00 readme.txt", ikFile, "rw-r--r--", 1,
         "owner", "group", 1234, "readme.txt", "", jan1},
        {"a later month is last year", "-rw-r--r--   1 owner    group        1234 Dec 01 12:00 readme.txt",
         ikFile, "rw-r--r--", 1, "owner", "group", 1234, "readme.txt", "", Stamp(2002, 12, 1, 12, 0, 0, 999)},
        {"this month stays this year, whatever the day",
         "-rw-r--r--   1 owner    group        1234 Jun 30 12:00 a", ikFile, "rw-r--r--", 1, "owner", "group",
         1234, "a", "", Stamp(2003, 6, 30, 12, 0, 0, 999)},
        {"year in place of the time", "-rw-r--r--   1 owner    group        1234 Jan 01  2002 readme.txt",
         ikFile, "rw-r--r--", 1, "owner", "group", 1234, "readme.txt", "", Stamp(2002, 1, 1, 0, 0, 0, 999)},
        {"day padded with a blank", "drwxr-xr-x   2 game     game            0 Jan  1 12:00 Apps",
         ikDirectory, "rwxr-xr-x", 2, "game", "game", 0, "Apps", "", jan1},
        {"directory in upper case", "DRWXR-XR-X   2 game     game            0 Jan  1 12:00 Apps",
         ikDirectory, "RWXR-XR-X", 2, "game", "game", 0, "Apps", "", jan1},
        {"link", "lrwxrwxrwx   1 root     root           11 Jan 01 12:00 current -> release-1.2",
         ikSymbolicLink, "rwxrwxrwx", 1, "root", "root", 11, "current", "release-1.2", jan1},
        {"link in upper case", "Lrwxrwxrwx   1 root     root           11 Jan 01 12:00 a -> b",
         ikSymbolicLink, "rwxrwxrwx", 1, "root", "root", 11, "a", "b", jan1},
        {"link without an arrow", "lrwxrwxrwx   1 root     root           11 Jan 01 12:00 current",
         ikSymbolicLink, "rwxrwxrwx", 1, "root", "root", 11, "current", "", jan1},
        {"arrow in a file name", "-rw-r--r--   1 root     root           11 Jan 01 12:00 a -> b", ikFile,
         "rw-r--r--", 1, "root", "root", 11, "a -> b", "", jan1},
        {"pipe", "prw-r--r--   1 root     root            0 Jan 01 12:00 fifo", ikFile, "rw-r--r--", 1,
         "root", "root", 0, "fifo", "", jan1},
        {"no group column", "-rw-r--r--   1 game        1234567 Oct 12  2002 default.xbe", ikFile,
         "rw-r--r--", 1, "", "game", 1234567, "default.xbe", "", Stamp(2002, 10, 12, 0, 0, 0, 999)},
        {"folder", "drwxrwxrwx   folder        0 Jan 01 12:00 Saves", ikDirectory, "rwxrwxrwx", 0, "", "", 0,
         "Saves", "", jan1},
        {"folder in upper case with a size", "drwxrwxrwx   FOLDER       42 Jan 01 12:00 Saves", ikDirectory,
         "rwxrwxrwx", 0, "", "", 42, "Saves", "", jan1},
        {"two blanks before the name", "-rw-r--r--   1 owner    group        1234 Jan 01 12:00  spaced",
         ikFile, "rw-r--r--", 1, "owner", "group", 1234, " spaced", "", jan1},
        {"blanks inside and at the end of the name",
         "-rw-r--r--   1 owner    group        1234 Jan 01 12:00 My Documents  ", ikFile, "rw-r--r--", 1,
         "owner", "group", 1234, "My Documents  ", "", jan1},
        {"time with seconds takes minute 0", "-rw-r--r--   1 o g 1 Jan 01 12:30:45 a", ikFile, "rw-r--r--", 1,
         "o", "g", 1, "a", "", jan1},
        {"size above 32 bits", "-rw-r--r--   1 o g 5000000000 Jan 01 12:00 dvd.iso", ikFile, "rw-r--r--", 1,
         "o", "g", 5000000000, "dvd.iso", "", jan1},
        {"day that is no number takes today", "-rw-r--r--   1 o g 1 Jan xx 12:00 a", ikFile, "rw-r--r--", 1,
         "o", "g", 1, "a", "", Stamp(2003, 1, 15, 12, 0, 0, 999)},
        {"no 29 February this year", "-rw-r--r--   1 o g 7 Feb 29 12:00 leap.txt", ikFile, "rw-r--r--", 1,
         "o", "g", 7, "leap.txt", "", 0},
        {"hour 25", "-rw-r--r--   1 o g 7 Jan 01 25:00 late.txt", ikFile, "rw-r--r--", 1, "o", "g", 7,
         "late.txt", "", 0},
        {"year 10000", "-rw-r--r--   1 o g 7 Jan 01 10000 far.txt", ikFile, "rw-r--r--", 1, "o", "g", 7,
         "far.txt", "", 0},
        {"short mode", "-rw 1 o g 7 Jan 01 12:00 a", ikFile, "rw", 1, "o", "g", 7, "a", "", jan1},
    };
    for (const UnixCase &c : cases) {
        SCOPED_TRACE(c.what + ": '" + c.line + "'");
        TFTPListItem item;
        item.RawLine = c.line;
        TFTPListItems::ParseUnixEntry(item);
        EXPECT_EQ(item.ItemKind, c.kind);
        // The leading type character is not part of the permissions. Joining the three fields lets
        // a short mode be listed simply: "-rw" must give "rw" in total.
        EXPECT_EQ(item.OwnerMode + item.GroupMode + item.OtherMode, c.modes);
        EXPECT_EQ(item.LinkCount, c.links);
        EXPECT_EQ(item.OwnerAccount, c.owner);
        EXPECT_EQ(item.GroupAccount, c.group);
        EXPECT_EQ(item.SizeInBytes, c.size);
        EXPECT_EQ(item.EntryName, c.name);
        EXPECT_EQ(item.LinkTarget, c.target);
        EXPECT_DOUBLE_EQ(item.ModifiedAt, c.modified);
        EXPECT_EQ(item.RawLine, c.line);

        // The same line goes through ParseDskEntry in a second, fresh item, which must reach the
        // same name and time, including the rows where the time is 0.
        TFTPListItem dsk;
        dsk.RawLine = c.line;
        TFTPListItems::ParseDskEntry(dsk);
        EXPECT_EQ(dsk.EntryName, item.EntryName);
        EXPECT_EQ(dsk.ModifiedAt, item.ModifiedAt);
    }
}

TEST(UnixListing, LinesWithoutAYearRollBackAcrossTheNewYear)
{
    struct Case {
        TListingNow now;
        std::string date;
        TDateTime expected;
    };
    // Only the month decides, not the day: on 10 January 2004 "Jan 20" stays in 2004 although it
    // lies ahead, while "Dec 25" moves to 2003. The year is chosen before the date is checked, so
    // "Feb 29" becomes 29 February 2003 and gives 0, though 2004 has that day. In December no
    // month is later, so nothing moves back.
    const std::vector<Case> cases{
        {{2004, 1, 10, 9, 0}, "Dec 25", Stamp(2003, 12, 25, 12, 0, 0, 999)},
        {{2004, 1, 10, 9, 0}, "Jan 05", Stamp(2004, 1, 5, 12, 0, 0, 999)},
        {{2004, 1, 10, 9, 0}, "Jan 20", Stamp(2004, 1, 20, 12, 0, 0, 999)},
        {{2004, 1, 10, 9, 0}, "Feb 29", 0}, // 2003 has no 29 February
        {{2004, 3, 1, 9, 0}, "Feb 29", Stamp(2004, 2, 29, 12, 0, 0, 999)},
        {{2003, 12, 1, 9, 0}, "Dec 25", Stamp(2003, 12, 25, 12, 0, 0, 999)},
        {{2003, 12, 1, 9, 0}, "Jan 01", Stamp(2003, 1, 1, 12, 0, 0, 999)},
        {{2003, 12, 1, 9, 0}, "Nov 30", Stamp(2003, 11, 30, 12, 0, 0, 999)},
    };
    for (const Case &c : cases) {
        // The clock must be pinned before the line is parsed, and it is released at the end of
        // each pass so that the next case can set its own.
        PinnedClock clock(c.now);
        TFTPListItem item;
        item.RawLine = "-rw-r--r--   1 o g 1 " + c.date + " 12:00 a";
        SCOPED_TRACE(testing::Message()
                     << "now " << c.now.Year << "-" << c.now.Month << ": '" << item.RawLine << "'");
        TFTPListItems::ParseUnixEntry(item);
        EXPECT_DOUBLE_EQ(item.ModifiedAt, c.expected);
        EXPECT_EQ(item.EntryName, "a");
    }
}

// An unknown month is treated more strictly than a bad day or hour: those give time 0, this
// throws. Code that parses Unix lines therefore has to expect EConvertError, even for "total 12"
// or an empty line, which the DOS parser accepts silently.
TEST(UnixListing, AWordThatIsNoMonthNameRejectsTheLine)
{
    PinnedClock clock(kMidJune2003);
    const std::vector<std::string> lines{
        "-rw-r--r--   1 owner    group        1234 Foo 01 12:00 readme.txt",
        "-rw-r--r--   1 owner    group        1234 January 01 12:00 readme.txt",
        "crw-rw-rw-   1 root     root       1,   3 Jan 01 12:00 null",
        "-rw-r--r--   1 owner",
        "total 12",
        ""};
    for (const std::string &line : lines) {
        SCOPED_TRACE("'" + line + "'");
        TFTPListItem item;
        item.RawLine = line;
        // A marker value that is not 0, since 0 is what the parser stores for an unusable date.
        // Finding 5 afterwards proves that the field was not written at all.
        item.ModifiedAt = 5;
        try {
            TFTPListItems::ParseUnixEntry(item);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError &e) {
            // The text is the one EncodeDate raises for month 0, the value MonthFromName gives for
            // an unknown word.
            EXPECT_STREQ(e.what(), "Invalid argument to date encode");
        }
        // The columns before the date are written, the name and time are not.
        EXPECT_EQ(item.EntryName, "");
        EXPECT_EQ(item.ModifiedAt, 5);
    }
    // The item is left partly filled when the error is thrown: size and accounts are set, name and
    // time are not. A caller that catches the error must not take the item as untouched. This
    // relies on the first entry of the list having all its columns before the bad month.
    TFTPListItem item;
    item.RawLine = lines[0];
    EXPECT_THROW(TFTPListItems::ParseUnixEntry(item), EConvertError);
    EXPECT_EQ(item.SizeInBytes, 1234);
    EXPECT_EQ(item.OwnerAccount, "owner");
    EXPECT_EQ(item.GroupAccount, "group");
}

} // namespace
