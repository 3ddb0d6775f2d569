// The stream a listing arrives in: its lines must be those of the whole text, wherever the
// blocks happen to be cut, and it must refuse a listing past its bound.

#include "FTPListingStream.h"
#include "StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Feeds text to the listing stream in blocks and checks that the lines don't depend on where the
// blocks end, that the size bound holds and that the stream can't be read or rewound. This helper
// writes the text up to each cut and then the rest, so cuts are offsets from the start of the
// text, in rising order. Position must then equal the full length, and TakeLines comes last,
// because only then is an unfinished last line known to be complete.
std::vector<std::string> Received(const std::string &text, const std::vector<size_t> &cuts)
{
    TFTPListingStream stream(1 << 20);
    size_t from = 0;
    for (size_t cut : cuts) {
        stream.Write(text.data() + from, cut - from);
        from = cut;
    }
    stream.Write(text.data() + from, text.size() - from);
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(text.size()));
    return stream.TakeLines();
}

TEST(ListingStream, LinesAreThoseOfTheWholeTextWhereverTheBlocksAreCut)
{
    // The hard cases are breaks of two characters that a cut can split, lone carriage returns and
    // NUL bytes. Texts with a NUL inside give their length, since a string built from the bare
    // literal would stop there.
    const std::string texts[] = {
        "",
        "a",
        "a\r\nb\r\n",
        "a\nb\n\nc",
        "a\rb\r\rc\r",
        "a\r\n\r\nb",
        "\r\n",
        "\n\r",
        "a\r\r\nb",
        std::string("ab\0cd\r\nef", 9),
        std::string("x\r\0\ny", 5),
        std::string(1, '\0'),
        "-rw-r--r-- 1 user group 5 Jan 01 10:00 a.xbe\r\ndrwxr-xr-x 1 user group 0 Jan  1 2003 games\n",
    };
    for (const std::string &text : texts) {
        const std::vector<std::string> whole = text::SplitLines(text);
        EXPECT_EQ(Received(text, {}), whole) << text;
        // Every place of one cut, and one byte at a time.
        for (size_t cut = 0; cut <= text.size(); ++cut)
            EXPECT_EQ(Received(text, {cut}), whole) << text << " cut at " << cut;
        std::vector<size_t> everyByte;
        // Starts at 1, since the write after the last cut delivers the final byte. For "abc" the
        // cuts are 1 and 2.
        for (size_t i = 1; i < text.size(); ++i)
            everyByte.push_back(i);
        EXPECT_EQ(Received(text, everyByte), whole) << text << " a byte at a time";
    }
}

TEST(ListingStream, TheBoundCountsBytesAndOneRecordPerLine)
{
    // The size of a string object differs between standard libraries, so the bounds are computed
    // from it. With 32 bytes a record, 64 bare line breaks cost 64 + 64 * 32 = 2112.
    const int64_t record = static_cast<int64_t>(sizeof(std::string));
    struct Case {
        const char *Name;
        std::string Text;
        int64_t Bound;
        bool Fits;
    };
    const Case cases[] = {
        {"text up to the bound", std::string(100, 'a') + "\n", 101 + record, true},
        {"a byte past it", std::string(101, 'a') + "\n", 101 + record, false},
        {"a last line without break still costs its record", std::string(100, 'a'), 100 + record, true},
        {"line breaks alone", std::string(64, '\n'), 64 + 64 * record, true},
        {"one line break too many", std::string(65, '\n'), 64 + 64 * record, false},
        {"bytes after a NUL are counted, not kept", "a\n" + std::string(1, '\0') + std::string(200, 'z'), 100,
         false},
    };
    for (const Case &c : cases) {
        TFTPListingStream stream(c.Bound);
        bool tooLong = false;
        try {
            // Written one byte at a time, so the bound has to hold for the running total and not
            // just for a single block.
            for (char ch : c.Text)
                stream.Write(&ch, 1);
            // Inside the try block because a last line without a break is only completed here.
            stream.TakeLines();
        } catch (const EFTPListingTooLong &e) {
            tooLong = true;
            EXPECT_STREQ(e.what(), "The directory listing is too long.");
        }
        EXPECT_EQ(tooLong, !c.Fits) << c.Name;
    }
}

TEST(ListingStream, NothingCanBeReadBackOrMoved)
{
    TFTPListingStream stream(1024);
    stream.Write("abc\r\n", 5);
    char buffer[8];
    // Zero bytes and no error, as at the end of a stream.
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(stream.Size(), 5);
    // Where it stands is no change: the data connection cuts the stream off there at its end.
    EXPECT_NO_THROW(stream.SetSize(5));
    EXPECT_THROW(stream.SetSize(2), EStreamError);
    EXPECT_THROW(stream.SetPosition(0), EStreamError);
    // The refused calls have changed nothing: the line is still there.
    EXPECT_EQ(stream.TakeLines(), (std::vector<std::string>{"abc"}));
}

} // namespace
