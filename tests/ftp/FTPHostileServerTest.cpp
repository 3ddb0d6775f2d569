// Servers that misbehave: replies without end, replies a byte at a time, listings without end,
// replies out of step with their commands, resets and cut-off lines. For each: the error the
// client raises, that it ends within the bound, and that the next command then reads its own
// reply, or that the client is cleanly disconnected.

#include "FTPClient.h"
#include "FTPClientTestSupport.h"
#include "ScriptedPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <typeinfo>

using namespace ftptest;

namespace
{

// In milliseconds. The scripts derive their delays from it: half of it between bytes keeps a
// single read from timing out, and three times it outlasts the wait for a reply.
constexpr int kReadTimeout = 1000;
// Whatever goes wrong, an operation ends within the reply deadline and a short grace for the
// replies still owed. The bound is generous so that a loaded machine does not fail it.
constexpr long long kBoundMs = kReadTimeout + 5000;

// What must hold once the operation is over: either the next command gets its own reply, or the
// connection is closed and reported as closed once.
enum class Then { InStep, Disconnected };

// Empty when the operation ended as expected, else what happened instead.
using Outcome = std::function<std::string(std::exception_ptr)>;

// Turns the caught error into text for the failure message. An exception_ptr can't be looked into
// directly, so it is thrown again and caught by reference, which keeps the real type for typeid.
std::string Describe(std::exception_ptr error)
{
    if (!error)
        return "no error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return std::string("raised ") + typeid(e).name() + ": " + e.what();
    }
}

// Accepts E and types derived from it. With no error nothing is thrown, control falls through to
// Describe, and "no error" is reported as the failure.
template <class E> Outcome Raises()
{
    return [](std::exception_ptr error) -> std::string {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const E &) {
            return "";
        } catch (...) {
        }
        return Describe(error);
    };
}

// The code must match too. A reply error with another code leaves the handler without returning
// and is described like a wrong type.
Outcome RaisesReply(int code)
{
    return [code](std::exception_ptr error) -> std::string {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const EProtocolReplyError &e) {
            if (e.ReplyErrorCode == code)
                return "";
        } catch (...) {
        }
        return Describe(error);
    };
}

// Checks the number and the text: LastError must be ECONNRESET, and the message must hold the
// system's own wording for it, taken from strerror so that it fits the platform.
Outcome RaisesReset()
{
    return [](std::exception_ptr error) -> std::string {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const ESocketError &e) {
            if (e.LastError == ECONNRESET && std::string(e.what()).find(std::strerror(ECONNRESET)) != std::string::npos)
                return "";
        } catch (...) {
        }
        return Describe(error);
    };
}

// For errors told apart by their text. The whole message must be equal, and the type may be
// anything derived from std::exception.
Outcome RaisesMessage(const std::string &message)
{
    return [message](std::exception_ptr error) -> std::string {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const std::exception &e) {
            if (e.what() == message)
                return "";
        }
        return Describe(error);
    };
}

// The counterpart of the others: here an error is the failure, and its description is returned.
Outcome Succeeds()
{
    return [](std::exception_ptr error) { return error ? Describe(error) : std::string(); };
}

// One misbehaving server and what the client must make of it. A case gives just the part that
// differs; the login, the closing NOOP and the checks are added by the test.
struct HostileCase {
    const char *Name;
    bool FromGreeting; // the script starts at the greeting; Run makes the connection itself
    // Adds steps to the peer before it starts. The closing NOOP must not be scripted here, since
    // the test appends it when After is InStep.
    std::function<void(ScriptedPeer &)> Script;
    // Null when FromGreeting is set, and not called then.
    std::function<void(TFTPClient &)> Run;
    Outcome Expected;
    Then After;
    const char *Reported = nullptr; // a status text the client must have reported, if any
    // Found by googletest through the argument's type. Without it a failing case would be printed
    // as the raw bytes of the struct.
    friend void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.Name; }
};

std::string Repeat(const std::string &s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Holds up the client's side, while Stall holds up the peer's script. It gives something the peer
// sends unasked the time to arrive before the next command is written.
void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ListHere(TFTPClient &client)
{
    client.ListDirectory(nullptr, "", true);
}

// The bytes are thrown away, so this suits cases where the error is what counts. RetrieveWhole is
// the one that checks the content.
void RetrieveF(TFTPClient &client)
{
    TMemoryStream stream;
    client.RetrieveToStream("f", stream, false);
}

void Pwd(TFTPClient &client)
{
    client.QueryCurrentDirectory();
}

void Connect(TFTPClient &client, const ScriptedPeer &peer)
{
    LogInto(client, peer, kReadTimeout);
}

// A passive listing up to its preliminary reply.
ScriptedPeer &ListingStarts(ScriptedPeer &peer)
{
    // PassiveListen gives the 227 answer itself, so no reply to PASV is scripted. The peer takes
    // the data connection before it reads LIST. The returned reference lets a case carry on with
    // what goes wrong next.
    return peer.Expect("PASV").PassiveListen().DataAccept().Expect("LIST").Reply("150 Here comes the listing.");
}

// Stops before the preliminary reply, unlike ListingStarts, because the cases differ in just that:
// 110, a late 150, or a line that is no reply.
ScriptedPeer &RetrieveStarts(ScriptedPeer &peer)
{
    return peer.Expect("PASV").PassiveListen().DataAccept().Expect("RETR f");
}

// The time a server on a real network takes to answer a command.
constexpr int kServerPace = 100;

// A download of "f" whose bytes must arrive whole.
const std::string kFileBytes = std::string(3000, 'a') + std::string(3000, 'b');

// Makes a short or altered download an error, so that Succeeds can judge it. A transfer cut after
// the first half would raise "the download holds 3000 bytes".
void RetrieveWhole(TFTPClient &client)
{
    TMemoryStream stream;
    client.RetrieveToStream("f", stream, false);
    if (stream.DataString() != kFileBytes)
        throw std::runtime_error("the download holds " + std::to_string(stream.DataString().size()) + " bytes");
}

// Aborts from inside the transfer, as soon as it reports progress. The handler may run again while
// the transfer winds down, and the scripts allow for one ABOR. Capturing the client by reference
// works because the handler is stored in that same client.
void AbortAtFirstBlock(TFTPClient &client)
{
    client.OnWork = [&client](TTCPConnection &, TWorkMode, int64_t) { client.AbortTransfer(); };
}

// After an answer that came too late for its grace: the next command succeeds, a refusal that
// follows is a refusal, and NOOP (run by the table) reads its own reply.
void DeleteVictimThenProbe(TFTPClient &client)
{
    // The second deletion is the proof. If the straggler were taken for the answer to the first,
    // the 250 for "victim" would be read as the answer for "probe", and a file that was not
    // deleted would be reported as deleted.
    client.DeleteRemoteFile("victim");
    client.DeleteRemoteFile("probe");
}

// The straggler is sent after DELE victim has been read, so the client can't clear it away before
// writing that command. It must be passed over while the client waits, and the 250 that comes 100
// ms later must still be accepted.
ScriptedPeer &VictimThenProbe(ScriptedPeer &peer, const std::string &straggler)
{
    return peer.Expect("DELE victim")
        .Stall(kServerPace)
        .Reply(straggler)
        .Stall(kServerPace)
        .Reply("250 victim deleted.")
        .Expect("DELE probe")
        .Stall(kServerPace)
        .Reply("550 probe: no such file.");
}

const std::string kListingLine = "-rw-r--r-- 1 user group 1048576 Jan 01 10:00 a-file-in-a-listing-without-end.bin\r\n";

// Empty because the peer and the client are local to the test; the class just carries the type of
// the parameter.
class HostileServer : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileServer, EndsWithinTheBoundAndLeavesTheSessionInStepOrClosed)
{
    const HostileCase &c = GetParam();
    ScriptedPeer peer;
    // The greeting cases script the connection from its first byte, so a scripted login would come
    // in the way.
    if (!c.FromGreeting)
        ScriptLogin(peer);
    c.Script(peer);
    if (c.After == Then::InStep)
        peer.Expect("NOOP").Reply("200 in step");
    peer.Start();

    TFTPClient client;
    // The default for the table. Cases that need the server to connect back set it to false in
    // Run.
    client.Passive = true;
    std::vector<std::string> reports;
    // Both handlers are attached before the connection is made, so that nothing reported during
    // the login or the operation is missed.
    client.OnStatus = [&](TTCPConnection &, TFTPStatus, const std::string &text) { reports.push_back(text); };
    int disconnects = 0;
    client.OnDisconnected = [&](TTCPConnection &) { ++disconnects; };
    // The same settings as Connect makes, but without connecting: in these cases the login is the
    // operation, so it has to happen inside the timed part.
    if (c.FromGreeting) {
        client.Host = peer.Host();
        client.Port = peer.Port();
        client.Username = "u";
        client.Password = "p";
        client.ReadTimeout = kReadTimeout;
    } else {
        Connect(client, peer);
    }

    std::exception_ptr error;
    // The clock starts after the login in the other cases, so that the elapsed time belongs to the
    // operation alone and can be compared with WaitedMs.
    const auto start = std::chrono::steady_clock::now();
    try {
        if (c.FromGreeting)
            client.ConnectAndLogin(true, -1);
        else
            c.Run(client);
    } catch (...) {
        // Kept for later, so that the time is taken before anything else is done with the error.
        error = std::current_exception();
    }
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    // The outcome is a text, empty when right, so a failure prints what was raised instead.
    EXPECT_EQ(c.Expected(error), "");
    EXPECT_LT(elapsed, kBoundMs);
    // A time-out tells the time the user actually waited.
    try {
        // Thrown again only to pick out time-outs. Other errors have been judged above and are
        // dropped by the last handler.
        if (error)
            std::rethrow_exception(error);
    } catch (const EReadTimeout &e) {
        const std::string message = e.what();
        const std::string figure = " timed out after " + std::to_string(e.WaitedMs) + " ms.";
        // The number in the text must be the one in the field: with WaitedMs at 1003 the message
        // has to contain " timed out after 1003 ms.".
        EXPECT_NE(message.find(figure), std::string::npos) << message;
        // From the operation's first command to its end, never less than what the user waited.
        EXPECT_LE(e.WaitedMs, elapsed + 50) << message;
        // Together with the upper limit this leaves 50 ms either way: for an operation that took
        // 1900 ms, a figure from 1850 to 1950 passes. One that counted just the last wait, 1000
        // ms, would fail.
        EXPECT_GE(e.WaitedMs, elapsed - 50) << message << " after " << elapsed << " ms";
    } catch (...) {
    }
    // Holds for each case, whether the operation succeeded, raised or closed the session: no data
    // connection may outlive its transfer.
    EXPECT_EQ(client.DataConnection, nullptr);

    if (c.After == Then::InStep) {
        EXPECT_TRUE(client.Connected());
        EXPECT_EQ(client.SendCommandAnyReply("NOOP"), 200);
        // The code alone would not prove it, since 200 also answers PORT. The text shows that this
        // is the reply scripted for this NOOP.
        EXPECT_EQ(client.LastCmdResult.Text, (std::vector<std::string>{"in step"}));
    } else {
        EXPECT_FALSE(client.Connected());
        // Exactly one report: none would leave the user believing in a live session, and a second
        // would announce the same loss twice.
        EXPECT_EQ(disconnects, 1);
        EXPECT_THROW(client.SendCommandAnyReply("NOOP"), ENotConnected);
    }
    // Replies that are passed over must not vanish silently. The text may be a part of a longer
    // report, as with "Unasked reply: 227".
    if (c.Reported) {
        bool seen = false;
        for (const std::string &r : reports)
            seen = seen || r.find(c.Reported) != std::string::npos;
        EXPECT_TRUE(seen) << "no status report holding \"" << c.Reported << "\"";
    }
    // The peer's side of the case: its script must have run as written, which also catches
    // commands the client sent but should not have.
    EXPECT_TRUE(peer.Finish()) << peer.Report();
}

// Grouped by the kind of misbehaviour. Where an operation raises one thing and Reported names
// another, the first reply became the error and the second was read and reported afterwards, which
// is what keeps the session in step.
const HostileCase kCases[] = {
    // Replies that never end, or end too slowly.
    {"GreetingBlankLinesWithoutEnd", true, [](ScriptedPeer &p) { p.Flood("\r\n", 64 << 20); }, nullptr,
     Raises<EReplyTooLong>(), Then::Disconnected},
    {"PwdReplyBlankLinesWithoutEnd", false, [](ScriptedPeer &p) { p.Expect("PWD").Flood(" \r\n", 64 << 20); }, Pwd,
     Raises<EReplyTooLong>(), Then::Disconnected},
    {"PwdReplyBlankLinesTrickling", false,
     [](ScriptedPeer &p) { p.Expect("PWD").Trickle(Repeat("\r\n", 100), 2, 100); }, Pwd, Raises<EReadTimeout>(),
     Then::Disconnected},
    {"GreetingAByteEveryHalfReadTimeout", true,
     [](ScriptedPeer &p) { p.Send("220 ").Trickle("Console FTP ready, one byte at a time\r\n", 1, kReadTimeout / 2); },
     nullptr, Raises<EReadTimeout>(), Then::Disconnected},
    {"PwdReplyAByteEveryHalfReadTimeout", false,
     [](ScriptedPeer &p) { p.Expect("PWD").Trickle("257 \"/c/\" is the current directory\r\n", 1, kReadTimeout / 2); },
     Pwd, Raises<EReadTimeout>(), Then::Disconnected},
    {"MultiLineReplyAByteEveryHalfReadTimeout", false,
     [](ScriptedPeer &p) { p.Expect("PWD").Send("257-first\r\n").Trickle("257-more text\r\n257 end\r\n", 1, kReadTimeout / 2); },
     Pwd, Raises<EReadTimeout>(), Then::Disconnected},

    // Listings and data connections.
    {"ListingWithoutEnd", false,
     [](ScriptedPeer &p) {
         // Up to 512 MiB are offered, so the client has to stop on its own. The error is the
         // client's own limit, and the 426 that the server sends once the data connection is
         // dropped shows up as a status, not as the error.
         ListingStarts(p).DataFlood(kListingLine, size_t(512) << 20).Reply("426 Connection closed; transfer aborted.");
     },
     ListHere, Raises<EFTPListingTooLong>(), Then::InStep, "426 Connection closed"},
    {"DataConnectionStalls", false,
     [](ScriptedPeer &p) { ListingStarts(p).DataSend(kListingLine).Stall(3 * kReadTimeout); }, ListHere,
     Raises<EReadTimeout>(), Then::Disconnected},
    {"StalledDataAnsweredOnceDropped", false,
     [](ScriptedPeer &p) {
         // The answer comes 1300 ms after the last data, 300 ms past the read time-out. That is
         // still within the grace, so the session survives the time-out. In the case above nothing
         // comes for 3000 ms, and the client has to disconnect.
         ListingStarts(p).DataSend(kListingLine).Stall(kReadTimeout + 300).Reply("426 Data connection lost.");
     },
     ListHere, Raises<EReadTimeout>(), Then::InStep, "426 Data connection lost."},
    {"ActiveDataConnectionNeverMade", false,
     [](ScriptedPeer &p) {
         // The peer accepts PORT and announces the transfer but does not connect. The wait for the
         // incoming connection has to be bounded like a read.
         p.ExpectPort().Reply("200 PORT ok").Expect("RETR f").Reply("150 Opening.").Stall(3 * kReadTimeout);
     },
     [](TFTPClient &c) {
         // Must come before the transfer, since the test has set passive mode and the script
         // expects a PORT.
         c.Passive = false;
         RetrieveF(c);
     },
     Raises<EReadTimeout>(), Then::Disconnected},

    // Replies out of step.
    {"Retr110Then150And226", false,
     [](ScriptedPeer &p) {
         // 110 is a preliminary code but does not open a transfer, so it becomes the error. The
         // 150 and the 226 behind it still belong to this RETR and have to be read before the next
         // command.
         RetrieveStarts(p).Reply("110 MARK 0 = 0").Reply("150 Opening.").Reply("226 Done.");
     },
     RetrieveF, RaisesReply(110), Then::InStep, "226 Done."},
    {"Closing426Then226", false,
     [](ScriptedPeer &p) {
         RetrieveStarts(p).Reply("150 Opening.").DataSend("part").DataClose();
         // The first closing reply decides the result. The 226 right behind it must be neither
         // taken as success nor left for the NOOP.
         p.Reply("426 Connection closed; transfer aborted.").Reply("226 Closing data connection.");
     },
     RetrieveF, RaisesReply(426), Then::InStep, "226 Closing data connection."},
    {"Closing426Then226AfterAPause", false,
     [](ScriptedPeer &p) {
         RetrieveStarts(p).Reply("150 Opening.").DataSend("part").DataClose();
         // As above, but the 226 is not there yet when the 426 is read. The client has to wait a
         // little for it, and 300 ms must be covered by that wait.
         p.Reply("426 Connection closed; transfer aborted.").Stall(300).Reply("226 Closing data connection.");
     },
     RetrieveF, RaisesReply(426), Then::InStep, "226 Closing data connection."},
    // No CWD is answered with a preliminary reply: the 150 is another command's.
    {"CwdAnswered150ThenFinal", false,
     [](ScriptedPeer &p) { p.Expect("CWD /c/").Reply("150 Opening.").Reply("250 OK."); },
     [](TFTPClient &c) { c.ChangeDirectory("/c/"); }, Succeeds(), Then::InStep, "Unasked reply: 150 Opening."},
    {"CwdAnswered150AndNothingMore", false,
     [](ScriptedPeer &p) { p.Expect("CWD /c/").Reply("150 Opening.").Stall(3 * kReadTimeout); },
     [](TFTPClient &c) { c.ChangeDirectory("/c/"); }, Raises<EReadTimeout>(), Then::Disconnected},
    {"UnaskedReplyBeforeACommand", false, [](ScriptedPeer &p) { p.Reply("226 Stray and late."); },
     [](TFTPClient &) { Pause(300); }, Succeeds(), Then::InStep, "Unasked reply: 226 Stray and late."},
    {"Unasked421ThenClose", false, [](ScriptedPeer &p) { p.Reply("421 Idle too long, closing.").Drop(); },
     [](TFTPClient &c) {
         // Lets the 421 and the end of the connection arrive first. The NOOP then meets a closed
         // connection, and the 421 must have been reported so that the user learns the reason.
         Pause(300);
         c.SendCommandAnyReply("NOOP");
     },
     Raises<EConnClosedGracefully>(), Then::Disconnected, "421 Idle too long"},

    // Abort.
    {"AbortIgnoredWhileIdle", false, [](ScriptedPeer &p) { p.Expect("ABOR"); },
     [](TFTPClient &c) { c.AbortTransfer(); }, Succeeds(), Then::InStep},
    {"AbortAnsweredLateWhileIdle", false,
     [](ScriptedPeer &p) { p.Expect("ABOR").Stall(kReadTimeout + 500).Reply("225 ABOR done, late."); },
     [](TFTPClient &c) {
         // Succeeds although no answer has come in time: an idle abort that stays unanswered is
         // not an error. The 225 must later be recognised as belonging to it and not be read as
         // the NOOP's reply.
         c.AbortTransfer();
         Pause(kReadTimeout);
     },
     Succeeds(), Then::InStep, "Late reply: 225 ABOR done, late."},
    {"AbortDuringTransferAnsweredTwice", false,
     [](ScriptedPeer &p) {
         // The script waits for ABOR after the first 4096 bytes and does not close the data
         // connection, so the transfer can end only through the abort. Two replies are owed: the
         // 426 for RETR and the 226 for ABOR.
         RetrieveStarts(p).Reply("150 Opening.").DataSend(std::string(4096, 'x')).Expect("ABOR");
         p.Reply("426 Transfer aborted.").Reply("226 ABOR successful.");
     },
     [](TFTPClient &c) {
         c.OnWork = [&c](TTCPConnection &, TWorkMode, int64_t) { c.AbortTransfer(); };
         RetrieveF(c);
     },
     RaisesReply(426), Then::InStep, "226 ABOR successful."},
    {"AbortDuringTransferNeverAnswered", false,
     [](ScriptedPeer &p) {
         // After the 426 the reply to ABOR is still owed and does not come within the grace. The
         // error stays the 426, but the session is closed, because a later answer could be
         // mistaken for that of another command.
         RetrieveStarts(p).Reply("150 Opening.").DataSend(std::string(4096, 'x')).Expect("ABOR");
         p.Reply("426 Transfer aborted.").Stall(3 * kReadTimeout);
     },
     [](TFTPClient &c) {
         c.OnWork = [&c](TTCPConnection &, TWorkMode, int64_t) { c.AbortTransfer(); };
         RetrieveF(c);
     },
     RaisesReply(426), Then::Disconnected},

    {"AbortDuringUploadAnsweredTwice", false,
     [](ScriptedPeer &p) {
         // For an upload the peer reads STOR first and then accepts the data connection, the
         // reverse of the download scripts.
         p.Expect("PASV").PassiveListen().Expect("STOR f").DataAccept().Reply("150 Go ahead.").Expect("ABOR");
         p.Reply("426 Transfer aborted.").Reply("226 ABOR successful.");
     },
     [](TFTPClient &c) {
         c.OnWork = [&c](TTCPConnection &, TWorkMode, int64_t) { c.AbortTransfer(); };
         // The expected error is that of the broken data connection, not the 426 as in a download.
         // Both replies must be read all the same, or the NOOP would get one of them.
         TMemoryStream source(std::string(200000, 'u'));
         c.StoreFromStream(source, "f", false);
     },
     Raises<ESocketError>(), Then::InStep, "226 ABOR successful."},

    // Answers that come after their grace, once the next command has been written: known by their
    // codes, which no DELE can get.
    {"IdleAbortAnsweredAfterItsGrace", false,
     [](ScriptedPeer &p) { VictimThenProbe(p.Expect("ABOR"), "225 ABOR command successful."); },
     [](TFTPClient &c) {
         // The peer reads ABOR and says nothing until the first DELE has arrived, so the abort's
         // grace has run out by then. A 225 can't answer a DELE, which is how the client knows it
         // for a late reply.
         c.AbortTransfer();
         DeleteVictimThenProbe(c);
     },
     RaisesReply(550), Then::InStep, "Late reply: 225 ABOR command successful."},
    {"Closing426Then226AfterTheLateGrace", false,
     [](ScriptedPeer &p) {
         // The 426 has ended the RETR, and its 226 is held back until DELE victim has been read. A
         // deletion is answered with 250, so the 226 is passed over.
         RetrieveStarts(p).Reply("150 Opening.").DataSend("part").DataClose();
         VictimThenProbe(p.Reply("426 Connection closed; transfer aborted."), "226 Closing data connection.");
     },
     [](TFTPClient &c) {
         try {
             RetrieveF(c);
         } catch (const EProtocolReplyError &e) {
             // Only the expected 426 is swallowed. Another code is thrown on and fails the case,
             // since the outcome asks for the 550 of the second deletion.
             if (e.ReplyErrorCode != 426)
                 throw;
         }
         DeleteVictimThenProbe(c);
     },
     RaisesReply(550), Then::InStep, "Late reply: 226 Closing data connection."},

    // A server that answers "ABOR" during a transfer with one closing reply for both commands,
    // after a preliminary one: nothing more is owed once a second answer fails to come.
    {"AbortDuringDownloadAnsweredOnce", false,
     [](ScriptedPeer &p) {
         RetrieveStarts(p).Reply("150 Opening.").DataSend(std::string(4096, 'x')).Expect("ABOR");
         // The 150 after the ABOR is no answer to it and must be skipped. The 226 then closes RETR
         // and ABOR together. Unlike a 426 followed by silence, this leaves the session usable.
         p.Stall(kServerPace).Reply("150 2048.0 KB/sec").Reply("226 Transfer aborted, 4096 bytes sent.");
     },
     [](TFTPClient &c) {
         // The abort itself is the error the caller sees, "Transfer aborted", even though the
         // closing reply is a success code.
         AbortAtFirstBlock(c);
         RetrieveF(c);
     },
     RaisesMessage("Transfer aborted"), Then::InStep},
    {"ActiveAbortDuringDownloadAnsweredOnce", false,
     [](ScriptedPeer &p) {
         // The same with the connection made by the server: it reads PORT, sends the 150 and only
         // then connects to the client.
         p.ExpectPort().Reply("200 PORT ok").Expect("RETR f").Reply("150 Opening.").ActiveConnect();
         p.DataSend(std::string(4096, 'x')).Expect("ABOR");
         p.Stall(kServerPace).Reply("150 2048.0 KB/sec").Reply("226 Transfer aborted, 4096 bytes sent.");
     },
     [](TFTPClient &c) {
         c.Passive = false;
         AbortAtFirstBlock(c);
         RetrieveF(c);
     },
     RaisesMessage("Transfer aborted"), Then::InStep},
    {"AbortDuringUploadAnsweredOnce", false,
     [](ScriptedPeer &p) {
         // The upload side of the same answer. The error again comes from the data connection, and
         // after the single 226 the client must not wait for a reply until it gives up the
         // session.
         p.Expect("PASV").PassiveListen().Expect("STOR f").DataAccept().Reply("150 Go ahead.").Expect("ABOR");
         p.Stall(kServerPace).Reply("150 1024.0 KB/sec").Reply("226 Transfer aborted.");
     },
     [](TFTPClient &c) {
         AbortAtFirstBlock(c);
         TMemoryStream source(std::string(200000, 'u'));
         c.StoreFromStream(source, "f", false);
     },
     Raises<ESocketError>(), Then::InStep},

    // A refusal on the control connection while the data connection stays open ends the
    // transfer with it, not with the data connection's time-out.
    {"ListRefusedAfter125WithTheDataConnectionLeftOpen", false,
     [](ScriptedPeer &p) {
         // The data connection is accepted but neither used nor closed. The client has to watch
         // the control connection while it waits for data: the 550 comes after 100 ms, whereas
         // watching the data alone would end in a time-out after 1000 ms.
         p.Expect("PASV").PassiveListen().DataAccept().Expect("LIST").Reply("125 Data connection already open.");
         p.Stall(kServerPace).Reply("550 Cannot read the folder.");
     },
     ListHere, RaisesReply(550), Then::InStep},
    {"ListRefusedInTheSegmentOfIts125", false,
     [](ScriptedPeer &p) {
         // Both replies go out in one piece, so the 550 may already be in the client's buffer when
         // the wait for data begins. Waiting for new bytes on the control connection would then
         // miss it.
         p.Expect("PASV").PassiveListen().DataAccept().Expect("LIST");
         p.Send("125 Data connection already open.\r\n550 Cannot read the folder.\r\n");
     },
     ListHere, RaisesReply(550), Then::InStep},
    {"ListRefusedInPiecesWithTheDataConnectionLeftOpen", false,
     [](ScriptedPeer &p) {
         p.Expect("PASV").PassiveListen().DataAccept().Expect("LIST").Reply("125 Data connection already open.");
         // The 43 bytes arrive five at a time, 30 ms apart, in roughly a quarter of a second. An
         // incomplete reply must not be acted on, nor the middle line, which has no code. The
         // refusal counts when "550 at all." is complete.
         p.Trickle("550-Cannot read\r\n the folder\r\n550 at all.\r\n", 5, 30);
     },
     ListHere, RaisesReply(550), Then::InStep},
    {"PreliminaryRepliesWithoutEndWhileTheDataStalls", false,
     [](ScriptedPeer &p) { RetrieveStarts(p).Reply("150 Opening.").Flood("150 Still opening.\r\n", size_t(256) << 20); },
     RetrieveF, Raises<EReadTimeout>(), Then::Disconnected},
    {"DownloadRefusedWhileTheDataFlows", false,
     [](ScriptedPeer &p) {
         // Data has already arrived when the refusal comes, and the data connection stays open.
         // The bytes received so far must not turn the result into a success or a time-out.
         RetrieveStarts(p).Reply("150 Opening.").DataSend(std::string(4096, 'x'));
         p.Stall(kServerPace).Reply("451 Local error in processing.");
     },
     RetrieveF, RaisesReply(451), Then::InStep},
    {"ActiveDataConnectionRefusedBeforeItIsMade", false,
     [](ScriptedPeer &p) {
         // The 425 comes while the client is still waiting for the server to connect, so that wait
         // too has to notice a reply on the control connection.
         p.ExpectPort().Reply("200 PORT ok").Expect("RETR f").Reply("150 Opening.");
         p.Stall(kServerPace).Reply("425 Cannot open data connection.");
     },
     [](TFTPClient &c) {
         c.Passive = false;
         RetrieveF(c);
     },
     RaisesReply(425), Then::InStep},
    {"UploadRefusedWhileTheDataFlows", false,
     [](ScriptedPeer &p) {
         // The script does not read the data, so the client's sending comes to a halt. The 552 has
         // to be noticed even then, and it must be the error raised.
         p.Expect("PASV").PassiveListen().Expect("STOR f").DataAccept().Reply("150 Go ahead.");
         p.Stall(kServerPace).Reply("552 Quota exceeded.");
     },
     [](TFTPClient &c) {
         // 64 MiB are far more than the socket buffers take, so the upload can't be finished
         // before the refusal arrives.
         TMemoryStream source(std::string(64 << 20, 'u'));
         c.StoreFromStream(source, "f", false);
     },
     RaisesReply(552), Then::InStep},
    // A success that comes before the data ends changes nothing: the data is read to its end.
    {"ClosingReplyBeforeTheDataEnds", false,
     [](ScriptedPeer &p) {
         // The 226 is there before the first byte of data. The data comes in two halves of 3000
         // bytes, 100 ms apart, and a client that stopped at the reply would be caught by the
         // content check.
         RetrieveStarts(p).Reply("150 Opening.").Reply("226 Transfer complete.").Stall(kServerPace);
         p.DataSend(kFileBytes.substr(0, 3000)).Stall(kServerPace).DataSend(kFileBytes.substr(3000)).DataClose();
     },
     RetrieveWhole, Succeeds(), Then::InStep},

    // Preliminary replies, any number of them.
    {"DownloadAnswered125Then150", false,
     [](ScriptedPeer &p) {
         // The second preliminary reply may arrive when the client is already waiting for data. It
         // must be taken neither as the end of the transfer nor as an error.
         RetrieveStarts(p).Reply("125 Data connection already open.").Stall(kServerPace).Reply("150 Opening.");
         p.DataSend(kFileBytes).DataClose().Stall(kServerPace).Reply("226 Done.");
     },
     RetrieveWhole, Succeeds(), Then::InStep},
    {"DownloadAnswered125ThenAfterTheData150", false,
     [](ScriptedPeer &p) {
         RetrieveStarts(p).Reply("125 Data connection already open.").DataSend(kFileBytes).DataClose();
         // Here the 150 comes after the data connection is closed, where the client is waiting for
         // the closing reply. It must go on waiting for the 226.
         p.Stall(kServerPace).Reply("150 Opening.").Stall(kServerPace).Reply("226 Done.");
     },
     RetrieveWhole, Succeeds(), Then::InStep},

    // A server that answers every command twice. The second of a code that no later command can
    // get is passed over, whenever it comes; the second of a code any command may get comes here
    // with the first, before the next command is written.
    {"EveryReplyTwicePassive", false,
     [](ScriptedPeer &p) {
         // PassiveListen has sent the first 227; this is the second, 100 ms later, when the client
         // has moved on. Its port is 4 * 256 + 1 = 1025, not the one the peer listens on, so a
         // client that used it would go astray.
         p.Expect("PASV").PassiveListen().Stall(kServerPace).Reply("227 Entering Passive Mode (127,0,0,1,4,1).");
         p.DataAccept().Expect("RETR f").Reply("150 Opening.").Stall(kServerPace).Reply("150 Opening.");
         // By the time the second 226 is sent the client may have written its next PASV. A PASV
         // can't be answered with 226, so the reply is passed over.
         p.DataSend(kFileBytes).DataClose().Reply("226 Done.").Stall(kServerPace).Reply("226 Done.");
         p.Expect("PASV").PassiveListen().Stall(kServerPace).Reply("227 Entering Passive Mode (127,0,0,1,4,1).");
         p.Expect("STOR g").DataAccept().Reply("150 Go ahead.").Stall(kServerPace).Reply("150 Go ahead.");
         p.DataReceiveAll().Reply("226 Stored.").Stall(kServerPace).Reply("226 Stored.");
         // Sent in one piece because a second 250 could pass for the answer to a later command. It
         // has to be found and cleared away before the NOOP is written.
         p.Expect("CWD /c/").Send("250 OK.\r\n250 OK.\r\n");
     },
     [](TFTPClient &c) {
         // A download, an upload and a plain command in a row, so that each has to get past the
         // doubled replies of the one before it.
         RetrieveWhole(c);
         TMemoryStream source(kFileBytes);
         c.StoreFromStream(source, "g", false);
         c.ChangeDirectory("/c/");
     },
     Succeeds(), Then::InStep, "Unasked reply: 227"},
    {"EveryReplyTwiceActive", false,
     [](ScriptedPeer &p) {
         // The doubled 200 comes in one piece for the same reason as the 250 above. Left unread,
         // the second one would be taken for the answer to RETR.
         p.ExpectPort().Send("200 PORT ok\r\n200 PORT ok\r\n").Expect("RETR f").Reply("150 Opening.");
         p.ActiveConnect().Stall(kServerPace).Reply("150 Opening.");
         p.DataSend(kFileBytes).DataClose().Reply("226 Done.").Stall(kServerPace).Reply("226 Done.");
         p.ExpectPort().Send("200 PORT ok\r\n200 PORT ok\r\n").Expect("STOR g").Reply("150 Go ahead.");
         // The second 150 arrives with the data connection already made, in the middle of the
         // upload, and must not end it.
         p.ActiveConnect().Stall(kServerPace).Reply("150 Go ahead.");
         p.DataReceiveAll().Reply("226 Stored.").Stall(kServerPace).Reply("226 Stored.");
     },
     [](TFTPClient &c) {
         c.Passive = false;
         RetrieveWhole(c);
         TMemoryStream source(kFileBytes);
         c.StoreFromStream(source, "g", false);
     },
     Succeeds(), Then::InStep, "Unasked reply: 226 Stored."},

    // Lines that are no replies, where a reply begins.
    {"Retr150WrittenWithALetter", false, [](ScriptedPeer &p) { RetrieveStarts(p).Reply("x96 Opening."); },
     RetrieveF, Raises<EInvalidReply>(), Then::Disconnected},
    {"ClosingReplyInHex", false,
     [](ScriptedPeer &p) { RetrieveStarts(p).Reply("150 Opening.").DataSend("x").DataClose().Reply("$E2 Done."); },
     RetrieveF, Raises<EInvalidReply>(), Then::Disconnected},
    {"GreetingWithASign", true, [](ScriptedPeer &p) { p.Reply("-220 ready"); }, nullptr, Raises<EInvalidReply>(),
     Then::Disconnected},

    // A preliminary reply after most of the reply deadline, then silence on the data connection:
    // the message tells the whole wait, not only the data connection's.
    {"Retr150LateThenSilentData", false,
     [](ScriptedPeer &p) { RetrieveStarts(p).Stall(kReadTimeout * 9 / 10).Reply("150 Opening.").Stall(4 * kReadTimeout); },
     RetrieveF, Raises<EReadTimeout>(), Then::Disconnected},

    // Endings.
    {"ResetControlConnection", false, [](ScriptedPeer &p) { p.Expect("PWD").Reset(); }, Pwd, RaisesReset(),
     Then::Disconnected},
    {"CutOffLastLine", false, [](ScriptedPeer &p) { p.Expect("PWD").Send("257 \"/c/\" is current").Drop(); }, Pwd,
     Raises<EConnClosedGracefully>(), Then::Disconnected},
    {"PassivePortField256", false,
     [](ScriptedPeer &p) { p.Expect("PASV").Reply("227 Entering Passive Mode (127,0,0,1,256,1)."); }, ListHere,
     RaisesReply(227), Then::InStep},
    {"PassivePortZero", false,
     [](ScriptedPeer &p) { p.Expect("PASV").Reply("227 Entering Passive Mode (127,0,0,1,0,0)."); }, ListHere,
     RaisesReply(227), Then::InStep},
    {"PassiveNegativePortField", false,
     [](ScriptedPeer &p) { p.Expect("PASV").Reply("227 Entering Passive Mode (127,0,0,1,4,-1)."); }, ListHere,
     RaisesReply(227), Then::InStep},
};

// The case's name becomes part of the test's name, so that one case can be chosen with a filter.
// The names must therefore be unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostileServer, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
