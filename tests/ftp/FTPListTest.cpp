// The listing collection: entries, layout detection and loading of whole listings.

#include "FTPList.h"
#include "FTPListPinnedClock.h"
#include "StringList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Checks the listing collection, from single entries up to whole received texts. The path is the
// one a caller takes: split the text into lines, let the first line that isn't blank decide the
// layout, store that in LineFormat, then have LoadLines turn the lines into entries. LoadLines
// goes by LineFormat and doesn't detect anything itself, so the layout has to be set first; it
// also replaces the entries of an earlier load. Tests that parse dates without a year pin the
// clock to this day in June 2003, so their results don't depend on when they run.
const TListingNow kMidJune2003{2003, 6, 15, 10, 20};

// Keeps order, duplicates and empty names, so comparing the result also checks how many entries
// there are and where they stand.
std::vector<std::string> NamesOf(const TFTPListItems &list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.EntryAt(i).EntryName);
    return names;
}

// The date has to be a month and a day, such as "Jan 01". A time follows instead of a year, so the
// parser must take the year from the clock.
std::string UnixLine(const std::string &date, const std::string &name)
{
    return "-rw-r--r--   1 owner    group        1234 " + date + " 12:00 " + name;
}

// RawLine is left out on purpose: an entry loaded under lfNone has its line there and defaults
// everywhere else. Callers check RawLine themselves.
void ExpectDefaults(const TFTPListItem &item)
{
    EXPECT_EQ(item.SizeInBytes, 0);
    EXPECT_EQ(item.LinkCount, 0);
    EXPECT_EQ(item.EntryName, "");
    EXPECT_EQ(item.GroupMode, "???");
    EXPECT_EQ(item.GroupAccount, "????????");
    EXPECT_EQ(item.OwnerMode, "???");
    EXPECT_EQ(item.OwnerAccount, "????????");
    EXPECT_EQ(item.OtherMode, "???");
    EXPECT_EQ(item.ModifiedAt, 0);
    EXPECT_EQ(item.LinkTarget, "");
    EXPECT_EQ(item.ItemKind, ikFile);
}

TEST(ListingEntry, NewEntryHasTheDefaultsAndAssignCopiesEveryField)
{
    TFTPListItems list;
    TFTPListItem &fresh = list.AddEntry();
    ExpectDefaults(fresh);
    EXPECT_EQ(fresh.RawLine, "");

    TFTPListItem source;
    // Larger than 4294967295, so a size squeezed through 32 bits would show up as a difference.
    source.SizeInBytes = 5000000000;
    source.LinkCount = 3;
    source.RawLine = "raw";
    source.EntryName = "name";
    source.GroupMode = "r-x";
    source.GroupAccount = "group";
    source.OwnerMode = "rwx";
    source.OwnerAccount = "owner";
    source.OtherMode = "---";
    // Compared with EXPECT_EQ below, so the fraction of a day has to be copied exactly, without
    // rounding to seconds.
    source.ModifiedAt = 37623.123456789;
    source.LinkTarget = "target";
    source.ItemKind = ikSymbolicLink;
    TFTPListItem &copy = list.AddEntry();
    copy.Assign(source);
    EXPECT_EQ(copy.SizeInBytes, source.SizeInBytes);
    EXPECT_EQ(copy.LinkCount, source.LinkCount);
    EXPECT_EQ(copy.RawLine, source.RawLine);
    EXPECT_EQ(copy.EntryName, source.EntryName);
    EXPECT_EQ(copy.GroupMode, source.GroupMode);
    EXPECT_EQ(copy.GroupAccount, source.GroupAccount);
    EXPECT_EQ(copy.OwnerMode, source.OwnerMode);
    EXPECT_EQ(copy.OwnerAccount, source.OwnerAccount);
    EXPECT_EQ(copy.OtherMode, source.OtherMode);
    EXPECT_EQ(copy.ModifiedAt, source.ModifiedAt);
    EXPECT_EQ(copy.LinkTarget, source.LinkTarget);
    EXPECT_EQ(copy.ItemKind, source.ItemKind);
    // The copy keeps its own place.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(&list.EntryAt(1), &copy);
}

// Valid indexes run from 0 to Count() - 1. With one entry both -1 and 1 raise, and after Clear
// even 0 does.
TEST(ListingCollection, NewCollectionAndIndexErrors)
{
    TFTPListItems list;
    EXPECT_EQ(list.LineFormat, lfUnix);
    EXPECT_FALSE(list.CustomFormatHandler);
    EXPECT_EQ(list.Count(), 0);
    list.AddEntry();
    EXPECT_THROW(list.EntryAt(-1), EListError);
    EXPECT_THROW(list.EntryAt(1), EListError);
    EXPECT_NO_THROW(list.EntryAt(0));
    list.Clear();
    EXPECT_THROW(list.EntryAt(0), EListError);
}

TEST(ListingDetection, Table)
{
    // A DOS line with the given text written from character 25 on.
    const auto dos = [](const std::string &from25) {
        // The prefix is 24 characters long: 8 for the date, 2 blanks, 7 for the time and 7 blanks.
        // The text passed in therefore starts at character 25.
        return std::string("01-02-03  04:05PM       ") + from25;
    };
    // Characters 25-38 holding `size` at their right end, then a blank and a name.
    const auto endingAt38 = [](const std::string &size) {
        // The field is 14 characters wide, so "1234" gets 10 blanks in front. A size of more than
        // 14 characters would wrap the unsigned subtraction; the longest one here,
        // "1,234,567,890", has 13.
        return std::string(14 - size.size(), ' ') + size + " readme.txt";
    };
    // Most refused lines differ from an accepted one in a single point. The <DIR> mark is taken at
    // character 25 or 26, but not at 24 or 34, and a mode of nine characters instead of ten is no
    // Unix line. The order of the checks matters too: "DSK:" counts anywhere in a line and in
    // either case, yet a line that starts with a Unix mode or with "total" stays lfUnix even when
    // "dsk:" follows.
    const std::vector<std::pair<std::string, TFTPListFormat>> cases{
        {"-rw-r--r--   1 owner    group        1234 Jan 01 12:00 readme.txt", lfUnix},
        {"drwxr-xr-x   2 game     game            0 Jan  1 12:00 Apps", lfUnix},
        {"lrwxrwxrwx   1 root     root           11 Mar 05 09:15 current -> release-1.2", lfUnix},
        {"DRWXR-XR-X   2 game     game            0 Jan  1 12:00 Apps", lfUnix},
        {"-rw-r--r--", lfUnix},
        {"total 12", lfUnix},
        {"TOTAL 0", lfUnix},
        {"Total", lfUnix},
        {"crw-rw-rw-   1 root     root       1,   3 Jan 01 12:00 null", lfUnrecognized},
        {"-rw-r--r-", lfUnrecognized},
        {"DSK: C (Hard Disk)", lfDsk},
        {"Files on dsk:e", lfDsk},
        {"drwxr-xr-x   2 game     game            0 Jan  1 12:00 DSK:", lfUnix},
        {"total 1 dsk:", lfUnix},
        {"01-02-03  04:05PM       <DIR>          Apps", lfDos},
        {"01/02/03  04:05PM       <DIR>          Apps", lfDos},
        {"01-02/03  04:05PM       <dir>          Apps", lfDos},
        {dos(" <DIR>"), lfDos},
        {dos("<DIR"), lfUnrecognized},
        {std::string("01-02-03  04:05PM      <DIR>           Apps"), lfUnrecognized},
        {dos(endingAt38("1234")), lfDos},
        {dos(endingAt38("12345678")), lfDos},
        {dos(endingAt38("1,234,567")), lfDos},
        {dos(endingAt38("100000000")), lfDos},
        {dos(endingAt38("1,234,567,890")), lfDos},
        {dos(endingAt38("")), lfUnrecognized},
        {dos(endingAt38("-1")), lfUnrecognized},
        {dos(endingAt38("abc")), lfUnrecognized},
        {dos(endingAt38("12  34")), lfUnrecognized},
        {dos("x" + endingAt38("1234").substr(1)), lfUnrecognized},
        {dos(endingAt38("<DIR>")), lfUnrecognized},
        {"01.02.03  04:05PM       <DIR>          Apps", lfUnrecognized},
        {"01-02-03  04:05PM", lfUnrecognized},
        {"01-", lfUnrecognized},
        {"", lfUnrecognized},
        {"readme.txt", lfUnrecognized},
    };
    TFTPListItems list;
    for (const auto &[line, format] : cases) {
        SCOPED_TRACE("'" + line + "'");
        EXPECT_EQ(list.DetectFormat(line, true), format);
        // Without details the text of the line has no say: even a perfect Unix or DOS line is
        // taken as a bare name.
        EXPECT_EQ(list.DetectFormat(line, false), lfNamesOnly);
    }
    // Detection only returns its answer. The last call gave lfNamesOnly, but the collection still
    // has its initial layout, so a caller must assign the result.
    EXPECT_EQ(list.LineFormat, lfUnix);
}

// A line of blanks and tabs counts as blank, and without any other line the result is an empty
// string. The line found comes back untrimmed, as " a " shows, which matters because DOS detection
// goes by character positions.
TEST(ListingDetection, ReadsTheFirstLineThatIsNotBlank)
{
    EXPECT_EQ(FirstNonBlankLine({}), "");
    EXPECT_EQ(FirstNonBlankLine({"", " \t", ""}), "");
    EXPECT_EQ(FirstNonBlankLine({"", "  ", "total 3", "x"}), "total 3");
    EXPECT_EQ(FirstNonBlankLine({" a ", "b"}), " a ");
}

TEST(ListingCollection, UnixSkipsTheTotalLineAndBlankLines)
{
    PinnedClock clock(kMidJune2003);
    TFTPListItems list;
    // The total line comes third here, after two blank ones, and still has to be recognized and
    // passed over.
    list.LoadLines(
        {"", " \t ", "total 12", UnixLine("Jan 01", "a"), "", "\t", UnixLine("Jan 02", "b"), "   "});
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list.EntryAt(0).RawLine, UnixLine("Jan 01", "a"));
    // "Jan 02 12:00" has no year, and the pinned clock makes it 2003. The expected time ends in
    // 999 milliseconds, so a plain 12:00:00 would not match.
    EXPECT_DOUBLE_EQ(list.EntryAt(1).ModifiedAt, Stamp(2003, 1, 2, 12, 0, 0, 999));
}

TEST(ListingCollection, OneBadLineCostsOneEntry)
{
    PinnedClock clock(kMidJune2003);
    TFTPListItems list;
    // "Foo" is no month, so the third line is rejected. The two lines after it must still be read.
    list.LoadLines({UnixLine("Jan 01", "one"), UnixLine("Jan 02", "two"), UnixLine("Foo 03", "three"),
                    UnixLine("Jan 04", "four"), UnixLine("Jan 05", "five")});
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"one", "two", "four", "five"}));

    // An impossible date is no bad line: the entry stays, without a time.
    list.LoadLines({UnixLine("Jan 01", "one"), UnixLine("Feb 29", "leap"), UnixLine("Jan 05", "five")});
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"one", "leap", "five"}));
    // The pinned year matters here: 2003 has no 29 February, while in a leap year the same line
    // would have a valid date.
    EXPECT_EQ(list.EntryAt(1).ModifiedAt, 0);
    EXPECT_EQ(list.EntryAt(1).SizeInBytes, 1234);
}

TEST(ListingCollection, OnlyUnixPassesOverTheTotalLine)
{
    PinnedClock clock(kMidJune2003);
    TFTPListItems list;
    // Set by hand, because detection would call "total 12" a Unix line. The DOS parser doesn't
    // reject it but makes an entry with no name and no time, hence two entries.
    list.LineFormat = lfDos;
    list.LoadLines({"total 12", "01-02-03  04:05PM       <DIR>          Apps"});
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.EntryAt(0).EntryName, "");
    EXPECT_EQ(list.EntryAt(0).ModifiedAt, 0);
    EXPECT_EQ(list.EntryAt(1).EntryName, "Apps");
    EXPECT_EQ(list.EntryAt(1).ItemKind, ikDirectory);

    // Under "DSK:" the header and the total are parsed like any line, and neither is one.
    list.LineFormat = lfDsk;
    list.LoadLines({"DSK: C (Hard Disk)", "total 12", UnixLine("Jan 01", "boot.ini")});
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"boot.ini"}));
}

// These layouts treat a line in three ways: lfUnrecognized drops it, lfNone keeps it in RawLine
// with all other fields at their defaults, and lfNamesOnly makes the trimmed line the name. Blank
// lines give no entry under lfNone or lfNamesOnly.
TEST(ListingCollection, LayoutsWithoutAParser)
{
    TFTPListItems list;
    list.LineFormat = lfUnrecognized;
    list.LoadLines({UnixLine("Jan 01", "a"), "x"});
    EXPECT_EQ(list.Count(), 0);

    list.LineFormat = lfNone;
    list.LoadLines({UnixLine("Jan 01", "a"), "", "  x  "});
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.EntryAt(0).RawLine, UnixLine("Jan 01", "a"));
    EXPECT_EQ(list.EntryAt(1).RawLine, "  x  ");
    ExpectDefaults(list.EntryAt(0));
    ExpectDefaults(list.EntryAt(1));

    list.LineFormat = lfNamesOnly;
    list.LoadLines({"  a.xbe  ", "", "\tb c\t", "total 3"});
    // Blanks and tabs go at both ends but stay inside a name, and "total 3" is a name like any
    // other here.
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"a.xbe", "b c", "total 3"}));
    EXPECT_EQ(list.EntryAt(0).ItemKind, ikFile);

    // Loading no lines still clears the three names of the load before.
    list.LoadLines({});
    EXPECT_EQ(list.Count(), 0);
}

// Called directly, ParseEntry lets the error out that LoadLines would take as a rejected line.
// lfCustom fails here because no handler is set, while lfNone succeeds and leaves the item as it
// was.
TEST(ListingCollection, ParseEntryRaisesForLayoutsItCannotParse)
{
    TFTPListItems list;
    TFTPListItem item;
    item.RawLine = "x";
    for (const TFTPListFormat format : {lfUnrecognized, lfCustom}) {
        try {
            list.ParseEntry(format, item);
            ADD_FAILURE() << "no error for " << int(format);
        } catch (const EInvalidFTPListingFormat &e) {
            EXPECT_STREQ(e.what(), "Unknown FTP listing format");
        }
    }
    EXPECT_THROW(list.RaiseUnrecognizedFormat(), ENetError);
    EXPECT_NO_THROW(list.ParseEntry(lfNone, item));
    ExpectDefaults(item);
}

TEST(ListingCollection, CustomHandler)
{
    TFTPListItems list;
    list.LineFormat = lfCustom;
    // With no handler each line is rejected, so the load ends empty and raises nothing.
    list.LoadLines({"a", "b"});
    EXPECT_EQ(list.Count(), 0);

    std::vector<std::string> seen;
    // The type of the error decides what happens. EInvalidFTPListingFormat and EConvertError
    // condemn only the current line, while another type, such as std::logic_error, ends the load
    // and reaches the caller.
    list.CustomFormatHandler = [&](TFTPListItem &item) {
        seen.push_back(item.RawLine);
        if (item.RawLine == "reject")
            throw EInvalidFTPListingFormat();
        if (item.RawLine == "bad number")
            throw EConvertError("'x' is not a valid integer value");
        if (item.RawLine == "fault")
            throw std::logic_error("handler fault");
        item.EntryName = "<" + item.RawLine + ">";
    };
    list.LoadLines({"a", " ", "reject", "b", "bad number", "c"});
    // The blank line never reaches the handler. Rejected lines do, and the lines after them are
    // still read.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "reject", "b", "bad number", "c"}));
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"<a>", "<b>", "<c>"}));

    // An error that says nothing about the line is not swallowed; the lines before it stay.
    EXPECT_THROW(list.LoadLines({"a", "fault", "b"}), std::logic_error);
    // "a" was finished before the fault. The entry begun for "fault" is gone, and "b" was never
    // read.
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"<a>"}));
}

TEST(ListingCollection, EntriesStayPutAndARejectedLineLeavesNoTrace)
{
    PinnedClock clock(kMidJune2003);
    TFTPListItems list;
    // This reference is held while 999 more entries are added. Storage that moved its entries when
    // growing would leave it dangling.
    TFTPListItem &first = list.AddEntry();
    first.EntryName = "first";
    for (int i = 1; i < 1000; ++i)
        list.AddEntry().EntryName = std::to_string(i);
    EXPECT_EQ(&list.EntryAt(0), &first);
    EXPECT_EQ(first.EntryName, "first");
    EXPECT_EQ(list.EntryAt(999).EntryName, "999");

    // The rejected last line's entry is gone whole: the next entry added starts from the defaults.
    list.LoadLines({UnixLine("Jan 01", "kept"), UnixLine("Foo 01", "rejected")});
    ASSERT_EQ(list.Count(), 1);
    TFTPListItem &next = list.AddEntry();
    ExpectDefaults(next);
    EXPECT_EQ(next.RawLine, "");
}

// The line's own entry exists before the handler runs, so an entry the handler adds comes after
// it. Rejecting the line must then remove an entry from the middle and not simply the last one:
// for "l0" only "extra l0" stays, for "l3" both stay, for "l4" neither exists.
TEST(ListingCollection, EntriesAHandlerAddsOutliveTheLineItRejects)
{
    // Enough lines to fill several blocks of entries, so that entries move up across their ends.
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        lines.push_back("l" + std::to_string(i));
        if (i % 4 != 0)
            expected.push_back(lines.back());
        if (i % 3 == 0)
            expected.push_back("extra " + lines.back());
    }
    TFTPListItems list;
    list.LineFormat = lfCustom;
    list.CustomFormatHandler = [&list](TFTPListItem &item) {
        // Skips the leading "l", so "l12" gives 12.
        const int i = std::stoi(item.RawLine.substr(1));
        item.EntryName = item.RawLine;
        if (i % 3 == 0)
            list.AddEntry().EntryName = "extra " + item.RawLine;
        if (i % 4 == 0)
            throw EConvertError("rejected");
    };
    list.LoadLines(lines);
    EXPECT_EQ(NamesOf(list), expected);
    // Lines "l4", "l8" and so on are rejected as well, but the first one is the one remembered.
    EXPECT_EQ(list.FirstUnreadLine(), "l0");
}

// A derived class can parse custom lines by overriding ParseCustomEntry. No handler is set, so the
// names can only come from the override, reached through LoadLines.
TEST(ListingCollection, DerivedCollectionBringsItsOwnParse)
{
    class TUpperNames : public TFTPListItems
    {
    public:
        void ParseCustomEntry(TFTPListItem &item) override { item.EntryName = "custom:" + item.RawLine; }
    };
    TUpperNames list;
    list.LineFormat = lfCustom;
    list.LoadLines({"a", "b"});
    EXPECT_EQ(NamesOf(list), (std::vector<std::string>{"custom:a", "custom:b"}));
}

// Runs the whole path from raw text to names. A carriage return left over from any style of line
// end must neither stick to a name nor produce an entry of its own.
TEST(ListingCollection, ReceivedTextWithAnyLineEndsGivesCleanNames)
{
    PinnedClock clock(kMidJune2003);
    struct Case {
        std::string what;
        std::string text;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases{
        {"Unix, CR LF",
         "total 2\r\n" + UnixLine("Jan  1", "a b") + "\r\n" + UnixLine("Jan 01", "c") + "\r\n",
         {"a b", "c"}},
        {"Unix, LF only",
         "total 2\n" + UnixLine("Jan  1", "a b") + "\n" + UnixLine("Jan 01", "c") + "\n",
         {"a b", "c"}},
        {"Unix, CR CR LF",
         UnixLine("Jan  1", "a") + "\r\r\n" + UnixLine("Jan 01", "c") + "\r\r\n",
         {"a", "c"}},
        {"Unix, blank lines first", "\r\n\r\ntotal 2\r\n" + UnixLine("Jan  1", "a") + "\r\n", {"a"}},
        {"DOS, LF only",
         "01-02-03  04:05PM       <DIR>          Apps\n10-12-04  11:30AM            1,234,567 default.xbe\n",
         {"Apps", "default.xbe"}},
        {"DOS, CR LF",
         "01-02-03  04:05PM       <DIR>          Apps\r\n10-12-04  11:30AM            1,234,567 "
         "default.xbe\r\n",
         {"Apps", "default.xbe"}},
        {"DSK:", "DSK: C (Hard Disk)\r\n" + UnixLine("Feb 14", "config.ini") + "\r\n", {"config.ini"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = text::SplitLines(c.text);
        TFTPListItems list;
        // Detection gets the first line that isn't blank, since one case opens with two empty
        // lines and an empty line would be lfUnrecognized.
        list.LineFormat = list.DetectFormat(FirstNonBlankLine(lines), true);
        list.LoadLines(lines);
        EXPECT_EQ(NamesOf(list), c.names);
    }
}

} // namespace
