// The control connection's line and reply reader, fed through a socket pair so that every byte
// sequence is exact.

#include "TcpConnection.h"
#include "Exceptions.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

// A connection whose other end the test holds. One descriptor of the pair is attached to the
// connection, the other becomes Peer, which stays public so that tests can close it or read from
// it. The kernel buffers what the peer sends, so a test can queue a whole reply first and then
// read it in the same thread.
class TPairConnection : public TTCPConnection
{
public:
    TPairConnection()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
            throw std::runtime_error("socketpair");
        Attach(Socket(fds[0]), false);
        Peer = Socket(fds[1]);
    }
    // A failed ASSERT returns from this helper only; the calling test runs on.
    void PeerSend(const std::string &s)
    {
        ASSERT_EQ(::send(Peer.Fd(), s.data(), s.size(), 0), (ssize_t)s.size());
    }
    // Takes what is waiting, up to 4096 bytes, without blocking. An empty result means that
    // nothing was waiting, that the other end is closed, or that recv failed, so tests can use it
    // to show that nothing was sent.
    std::string PeerReceive()
    {
        char buf[4096];
        const ssize_t n = ::recv(Peer.Fd(), buf, sizeof buf, MSG_DONTWAIT);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    Socket Peer;
};

// One reply as the server sends it, with the code and text lines it must give. PrintTo makes the
// test framework show the name in place of the raw bytes.
struct ReplyCase {
    const char *Name;
    std::string Input;
    int Code;
    std::vector<std::string> Text;
    friend void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.Name; }
};

class ReplyReader : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(ReplyReader, ReadsCodeAndTextLines)
{
    const ReplyCase &c = GetParam();
    TPairConnection conn;
    conn.PeerSend(c.Input);
    // The empty list accepts whatever code the reply carries; the codes are checked against a list
    // in CodeOutsideTheListRaisesWithServerText.
    EXPECT_EQ(conn.GetResponse({}, ""), c.Code) << c.Input;
    EXPECT_EQ(conn.LastCmdResult.NumericCode, c.Code);
    EXPECT_EQ(conn.LastCmdResult.Text, c.Text) << c.Input;
}

// A code followed by a dash opens a multi-line reply, which ends at a line starting with the same
// code and then a blank or nothing more. For "230-a", "220 b", "230 c" the text is "a", "220 b",
// "c": the other code neither ends the reply nor is stripped. The end must be looked for before
// blanks are trimmed, or the inner line " 230 padded" would end its reply early.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyReader,
    ::testing::Values(
        ReplyCase{"SingleLine", "220 Console FTP ready\r\n", 220, {"Console FTP ready"}},
        ReplyCase{"LfOnly", "220 ready\n", 220, {"ready"}},
        ReplyCase{"BlankLinesBeforeAreSkipped", "\r\n   \r\n215 UNIX Type: L8\r\n", 215, {"UNIX Type: L8"}},
        ReplyCase{"SurroundingBlanksTrimmed", "  250 done  \r\n", 250, {"done"}},
        ReplyCase{"MultiLine",
                  "230-Welcome\r\n230-second\r\n230 Logged in\r\n",
                  230,
                  {"Welcome", "second", "Logged in"}},
        ReplyCase{"MultiLineInnerLinesWithoutCode",
                  "211-Features:\r\n MDTM\r\n SIZE\r\n211 End\r\n",
                  211,
                  {"Features:", "MDTM", "SIZE", "End"}},
        ReplyCase{"InnerLineWithOtherCodeDoesNotEnd", "230-a\r\n220 b\r\n230 c\r\n", 230, {"a", "220 b", "c"}},
        ReplyCase{"InnerLinesWithTheCodeAndADash", "230-a\r\n230-b\r\n230 c\r\n", 230, {"a", "b", "c"}},
        ReplyCase{"InnerBlankLineSkipped", "230-a\r\n\r\n230 c\r\n", 230, {"a", "c"}},
        // Servers pad inner lines that begin with digits, the code included; short lines are
        // inner lines like any other.
        ReplyCase{"ShortInnerLine", "230-a\r\n Hi\r\nok\r\n230 b\r\n", 230, {"a", "Hi", "ok", "b"}},
        ReplyCase{"PaddedInnerLineWithTheCode", "230-a\r\n 230 padded\r\n230 b\r\n", 230, {"a", "230 padded", "b"}},
        ReplyCase{"PaddedInnerLinesAfterTheFirst",
                  "250-x\r\n ok\r\n 250 y\r\n250 z\r\n",
                  250,
                  {"x", "ok", "250 y", "z"}},
        ReplyCase{"InnerLineKeepsItsFirstCharacters", "230-a\r\nlast line\r\n CLNT\r\n230 b\r\n", 230,
                  {"a", "last line", "CLNT", "b"}},
        ReplyCase{"BareCodeEndsMultiLine", "230-a\r\n230\r\n", 230, {"a", ""}},
        ReplyCase{"CodeFollowedByOtherTextDoesNotEnd", "230-a\r\n2301\r\n230 b\r\n", 230, {"a", "2301", "b"}},
        ReplyCase{"CodeOnly", "226\r\n", 226, {""}},
        ReplyCase{"BareCrStaysInsideLine", "200 a\rb\r\n", 200, {"a\rb"}}),
    [](const auto &info) { return std::string(info.param.Name); });

// Nothing tells where a reply begins after such a line: the connection closes.
TEST(ReplyReaderErrors, LineWithoutThreeDigitsWhereAReplyBeginsRaisesAndCloses)
{
    // Each line breaks the three-digit start in its own way: no digits, a wrong character in one
    // place, a sign in front, or too few digits. The valid "200 next" behind it must not be taken
    // as the answer instead.
    for (const std::string line : {"hello there", "x96 Opening.", "$E2 Done.", "-220 ready", "22", "2a0 no",
                                   "+150 Opening."}) {
        TPairConnection conn;
        conn.PeerSend(line + "\r\n200 next\r\n");
        try {
            conn.GetResponse({}, "");
            FAIL() << "no error for " << line;
        } catch (const EInvalidReply &e) {
            EXPECT_NE(std::string(e.what()).find("\"" + line + "\""), std::string::npos) << e.what();
        }
        EXPECT_FALSE(conn.Connected()) << line;
    }
    TPairConnection conn;
    // The message quotes the offending line, so a line of 5001 characters must be shortened there
    // to stay under 200.
    conn.PeerSend("x" + std::string(5000, 'y') + "\r\n");
    try {
        conn.GetResponse({}, "");
        FAIL() << "no error";
    } catch (const EInvalidReply &e) {
        EXPECT_LT(std::string(e.what()).size(), 200u);
    }
}

TEST(ReplyReaderErrors, CodeOutsideTheListRaisesWithServerText)
{
    TPairConnection conn;
    conn.PeerSend("530-Login incorrect.\r\n530 Try again\r\n");
    try {
        // 530 is not among the accepted codes, so the reply becomes an exception whose message
        // joins the text lines with a line feed. The reply was read to its end, so the next one
        // can still be found and the connection stays open.
        conn.GetResponse({230, 331}, "");
        FAIL() << "no error";
    } catch (const EProtocolReplyError &e) {
        EXPECT_EQ(e.ReplyErrorCode, 530);
        EXPECT_STREQ(e.what(), "Login incorrect.\nTry again");
    }
    EXPECT_TRUE(conn.Connected());
}

// The rest of the line would pass for the next reply: the connection closes, with its event.
TEST(ReplyReaderErrors, OverlongLineRaisesAndClosesTheConnection)
{
    for (const bool withLf : {true, false}) {
        TPairConnection conn;
        int disconnected = 0;
        conn.OnDisconnected = [&](TTCPConnection &) { ++disconnected; };
        // The code and blank add 4 characters, giving 16388 where 16384 is the longest line
        // accepted. Without the line break, "250 next" belongs to the same overlong line.
        conn.PeerSend("200 " + std::string(16384, 'x') + (withLf ? "\r\n" : "") + "250 next\r\n");
        EXPECT_THROW(conn.GetResponse({}, ""), EReadLnMaxLineLengthExceeded) << withLf;
        EXPECT_FALSE(conn.Connected()) << withLf;
        EXPECT_EQ(disconnected, 1) << withLf;
    }
}

// A reply that never ends, in lines or in blank ones, is cut off at MaxReplyLength; so are blank
// lines that never come to a first line.
TEST(ReplyReaderErrors, EndlessReplyRaisesAndClosesTheConnection)
{
    // The first two floods come after a reply has begun, the last two before any first line, so
    // the bound has to count skipped blank lines in both states.
    const struct {
        const char *Start;
        const char *Line;
    } floods[] = {
        {"230-welcome\r\n", "230-more\r\n"},
        {"230-welcome\r\n", "\r\n"},
        {"", "\r\n"},
        {"", "  \t \n"},
    };
    for (const auto &f : floods) {
        TPairConnection conn;
        conn.MaxReplyLength = 4096;
        std::string flood = f.Start;
        // Twice the bound of 4096, so the reader meets the limit before the input runs out and it
        // would have to wait for more.
        while (flood.size() < 8192)
            flood += f.Line;
        conn.PeerSend(flood);
        EXPECT_THROW(conn.GetResponse({}, ""), EReplyTooLong) << f.Start << "/" << f.Line;
        EXPECT_FALSE(conn.Connected());
    }
    TPairConnection conn;
    conn.MaxReplyLength = 4096;
    // The three lines come to 7 + 4002 + 7 = 4016 bytes with their line ends, just under the
    // bound, so a long reply that does end is still accepted.
    conn.PeerSend("230-a\r\n" + std::string(4000, 'b') + "\r\n230 c\r\n");
    EXPECT_EQ(conn.GetResponse({}, ""), 230);
}

TEST(ReplyReaderErrors, LineOfExactlyMaxLengthIsRead)
{
    TPairConnection conn;
    // "200 " and 16380 characters make exactly 16384; the line end is not counted.
    conn.PeerSend("200 " + std::string(16380, 'x') + "\r\n");
    EXPECT_EQ(conn.GetResponse({}, ""), 200);
}

TEST(ReplyReaderErrors, SilentPeerTimesOutAndClosesTheConnection)
{
    TPairConnection conn;
    conn.ReadTimeout = 100;
    int disconnected = 0;
    conn.OnDisconnected = [&](TTCPConnection &) { ++disconnected; };
    try {
        conn.GetResponse({}, "");
        FAIL() << "no error";
    } catch (const EReadTimeout &e) {
        EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos);
    }
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(disconnected, 1);
    // After the timeout a late reply could be mistaken for the answer to the next command, so a
    // further command is refused at once.
    EXPECT_THROW(conn.SendCmd("NOOP", {}), ENotConnected);
}

// A last line that the close cut off is no line: half a reply must not pass for a whole one.
TEST(ReplyReaderErrors, PeerClosingRaisesClosedGracefullyAfterOnDisconnected)
{
    // Runs the same cut-off line through ReadLn and through GetResponse, since both must refuse
    // it.
    for (const bool asReply : {false, true}) {
        TPairConnection conn;
        std::vector<std::string> events;
        conn.OnDisconnected = [&](TTCPConnection &) { events.push_back("disconnected"); };
        conn.PeerSend("220 whole\r\n220 partial");
        // What was sent before the close stays readable, so the whole first line still arrives.
        conn.Peer.Close();
        EXPECT_EQ(conn.ReadLn(), "220 whole");
        try {
            if (asReply)
                conn.GetResponse({}, "");
            else
                conn.ReadLn();
            FAIL() << "no error";
        } catch (const EConnClosedGracefully &e) {
            events.push_back(e.what());
        }
        // The order matters: the handler has already run when the caller catches the exception.
        EXPECT_EQ(events, (std::vector<std::string>{"disconnected", "Connection Closed Gracefully."})) << asReply;
        EXPECT_FALSE(conn.Connected());
    }
}

TEST(CommandWriting, CommandEndsInCrLf)
{
    TPairConnection conn;
    conn.ReadTimeout = 5000;
    // The reply must come after the command: one that is already waiting was not asked for.
    std::string received;
    // Reads byte by byte up to the line feed and only then answers. The limit of 64 bytes ends the
    // loop if no line feed comes.
    std::thread peer([&] {
        char c = 0;
        while (received.size() < 64 && ::recv(conn.Peer.Fd(), &c, 1, 0) == 1) {
            received += c;
            if (c == '\n')
                break;
        }
        ::send(conn.Peer.Fd(), "200 ok\r\n", 8, MSG_NOSIGNAL);
    });
    EXPECT_EQ(conn.SendCmd("TYPE I", {200}), 200);
    // Joined before received is examined, since the peer thread writes to that string.
    peer.join();
    EXPECT_EQ(received, "TYPE I\r\n");
}

TEST(CommandWriting, LineBreakOrNulInACommandIsRefusedBeforeSending)
{
    TPairConnection conn;
    // The last text is given its length, 7, because a plain C string would end at the NUL and lose
    // the "b".
    for (const std::string &bad :
         {std::string("CWD a\r\nDELE b"), std::string("CWD a\nb"), std::string("CWD a\0b", 7)}) {
        EXPECT_THROW(conn.WriteLn(bad), EInvalidCommandText);
    }
    // The whole text is checked before any of it goes out: not even the "CWD a" ahead of the break
    // reaches the peer.
    EXPECT_EQ(conn.PeerReceive(), "");
}

TEST(CommandWriting, DisconnectRaisesOnDisconnectedOnlyWhenOpen)
{
    TPairConnection conn;
    int n = 0;
    conn.OnDisconnected = [&](TTCPConnection &) { ++n; };
    conn.Disconnect();
    // The second call finds the connection closed already and must not raise the event again.
    conn.Disconnect();
    EXPECT_EQ(n, 1);
    EXPECT_THROW(conn.WriteLn("NOOP"), ENotConnected);
}

// A write the peer can no longer take leaves no connection that passes for an open one.
TEST(CommandWriting, FailedWriteRaisesAndClosesTheConnection)
{
    TPairConnection conn;
    int n = 0;
    conn.OnDisconnected = [&](TTCPConnection &) { ++n; };
    // With a local socket pair the very next send fails once the peer is closed; over a network a
    // first write could still appear to succeed.
    conn.Peer.Close();
    EXPECT_THROW(conn.WriteLn("NOOP"), ESocketError);
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(n, 1);
}

TEST(StreamReading, ReadsUntilCloseAndCutsTheStreamThere)
{
    TPairConnection conn;
    TMemoryStream dest(std::string("old content that is longer"));
    // Writing starts behind "old ", so "new" fills positions 4 to 6 and the remaining old content
    // is cut off at 7. The peer's close is what ends the read. The work count is 3, the bytes
    // received, not the stream position.
    dest.SetPosition(4);
    conn.PeerSend("new");
    conn.Peer.Close();
    int64_t seen = 0;
    conn.OnWork = [&](TTCPConnection &, TWorkMode, int64_t count) { seen = count; };
    conn.ReadStream(dest);
    EXPECT_EQ(dest.DataString(), "old new");
    EXPECT_EQ(seen, 3);
}

TEST(StreamWriting, WritesFromPositionOrBeginning)
{
    TPairConnection conn;
    TMemoryStream src(std::string("0123456789"));
    src.SetPosition(6);
    conn.WriteStream(src, false);
    EXPECT_EQ(conn.PeerReceive(), "6789");
    // With true the stream is sent from its beginning whatever its position; with false, as above,
    // from position 6 on.
    conn.WriteStream(src, true);
    EXPECT_EQ(conn.PeerReceive(), "0123456789");
}

// A file as the source, in blocks of 4 bytes: what reaches the peer, the work events, the
// file's position afterwards, and how a source or socket that goes away mid-way ends the write.
// Where the socket failed, the position is left unchecked: nothing relies on it.
enum class MidWay { Nothing, FileShrinksTo6, SocketCloses };
// How WriteStream came back: by returning, by ENoDataToRead, or by ESocketError.
enum class Ending { Complete, NoDataToRead, SocketClosed };

// Counts holds the running totals handed to OnWork, not the block sizes: 7 bytes in blocks of 4
// give 4 and then 7.
struct FileWriteCase {
    const char *Name;
    int64_t Start;
    MidWay AfterFirstBlock;
    std::string Sent;
    std::vector<int64_t> Counts;
    int64_t EndPosition; // -1: not checked
    Ending End;
};

TEST(StreamWriting, FileSourceSendsFromItsPositionAndEndsCleanlyWhenCutShort)
{
    // In the shrinking case, bytes 0 to 3 go out, the file is cut to 6, and the next read yields
    // only bytes 4 and 5. The one after finds nothing although 10 bytes were due, so the write
    // raises at position 6 instead of passing for complete.
    const FileWriteCase cases[] = {
        {"from the middle", 3, MidWay::Nothing, "3456789", {4, 7}, 10, Ending::Complete},
        {"file shrinks under the write", 0, MidWay::FileShrinksTo6, "012345", {4, 6}, 6, Ending::NoDataToRead},
        {"socket closed by the handler", 0, MidWay::SocketCloses, "0123", {4}, -1, Ending::SocketClosed},
    };
    for (const FileWriteCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir("tarnwick-writestream");
        const std::string path = dir / "source.bin";
        WriteWholeFile(path, "0123456789");
        TFileStream file(path, TFileMode::fmOpenRead);
        file.SetPosition(c.Start);

        TPairConnection conn;
        // Small blocks make the ten-byte file take several rounds, so the handler can step in
        // between two of them.
        conn.SendBufferSize = 4;
        std::vector<int64_t> counts;
        conn.OnWork = [&](TTCPConnection &, TWorkMode, int64_t count) {
            counts.push_back(count);
            // Only the first block triggers the disturbance; later calls just record their totals.
            if (counts.size() > 1)
                return;
            if (c.AfterFirstBlock == MidWay::FileShrinksTo6) {
                // Truncating by path also changes the file that the stream already holds open,
                // since both name the same file.
                ASSERT_EQ(::truncate(path.c_str(), 6), 0);
            }
            if (c.AfterFirstBlock == MidWay::SocketCloses)
                conn.CloseSocket();
        };
        Ending end = Ending::Complete;
        try {
            conn.WriteStream(file, false);
        } catch (const ENoDataToRead &) {
            end = Ending::NoDataToRead;
        } catch (const ESocketError &e) {
            // Here the connection's own socket was closed, not the peer's, and the error code has
            // to show that.
            EXPECT_EQ(e.LastError, ENOTSOCK);
            end = Ending::SocketClosed;
        }
        EXPECT_EQ(end, c.End);
        // The bytes sent before the socket closed are still waiting at the peer, so the first
        // block can be read even in that case.
        EXPECT_EQ(conn.PeerReceive(), c.Sent);
        EXPECT_EQ(counts, c.Counts);
        if (c.EndPosition >= 0) {
            EXPECT_EQ(file.Position(), c.EndPosition);
        }
    }
}

} // namespace
