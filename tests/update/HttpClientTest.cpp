// The HTTP client against a real server on loopback: the order and number of its events, abort,
// busy, redirections and the failures of the transport.
#include "HttpClient.h"
#include "HttpTestServer.h"
#include "TempDir.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

// Records every event of one client.
struct Recorder {
    // The handlers capture this, so a recorder must stay at its address for as long as the client
    // can raise events. It is therefore built in place next to its client and not copied.
    explicit Recorder(THttpClient &cli)
    {
        cli.OnHeaderData = [this](THttpClient &s) {
            Events.push_back("header");
            Lines.push_back(s.LastHeaderLine());
        };
        // A block comes as pointer and count, not as a terminated string, so it is appended by its
        // length. The block is recorded before the abort, which is why an aborted body still holds
        // the block that triggered it.
        cli.OnDocData = [this, &cli](THttpClient &, const char *b, int64_t n) {
            Events.push_back("data");
            Body.append(b, static_cast<size_t>(n));
            if (AbortInData)
                cli.Abort();
        };
        cli.OnRequestDone = [this](THttpClient &s, THttpRequest rq, uint16_t error) {
            // Done must come from the event loop. If the client raised it from within Get(),
            // Head() or Abort(), the flag would still be true here and the expectation would fail.
            EXPECT_FALSE(InsideCall) << "request-done inside the call that started or aborted";
            Events.push_back("done");
            ++Done;
            Rq = rq;
            Error = error;
            Reason = s.ReasonText();
        };
    }
    // Returns at once if Done is still above zero from an earlier request. A test that sends a
    // second request must set Done to 0 first, or it checks the old result.
    bool WaitDone()
    {
        return WaitFor([this] { return Done > 0; });
    }

    // Both lists grow over all requests of a test, so front() is the first line of the first
    // request unless the test clears them.
    std::vector<std::string> Events, Lines;
    std::string Body;
    // A count instead of a flag, so that a done event raised twice is noticed.
    int Done = 0;
    bool InsideCall = false;
    bool AbortInData = false;
    // Empty until the first done event, so a comparison with a request kind fails if none came.
    std::optional<THttpRequest> Rq;
    // Starts at a value other than 0, because 0 means success and a missing event must not look
    // like one.
    uint16_t Error = 0xFFFF;
    std::string Reason;
};

struct HttpClientTest : ::testing::Test {
    THttpTestServer Server;
    THttpClient Cli;
    // Members are built in this order and destroyed in reverse: the recorder needs a finished
    // client to hook into, and the server outlives the client that talks to it.
    Recorder Rec{Cli};

    // Sets the address and sends the request with InsideCall raised around the call only. Nothing
    // in the recorder is reset here; that is left to the test.
    void Start(const std::string &path, bool head = false)
    {
        Cli.URL = Server.Url(path);
        Rec.InsideCall = true;
        head ? Cli.Head() : Cli.Get();
        Rec.InsideCall = false;
    }
};

TEST_F(HttpClientTest, GetReportsHeaderLinesThenBlocksThenOneDone)
{
    const std::string body(3000, 'x');
    Server.Route("GET", "/doc", THttpResponse().Header("X-Test", "yes").BodyInBlocks(body, 3));
    Start("/doc");
    ASSERT_TRUE(Rec.WaitDone());
    // Keeps the event loop running after the end, so that a second done event would have time to
    // arrive and be counted.
    RunEventsFor(50);

    EXPECT_EQ(Rec.Done, 1);
    EXPECT_EQ(Rec.Rq, THttpRequest::Get);
    EXPECT_EQ(Rec.Error, 0);
    EXPECT_EQ(Rec.Body, body);
    ASSERT_FALSE(Rec.Lines.empty());
    EXPECT_EQ(Rec.Lines.front(), "HTTP/1.0 200 OK");
    EXPECT_NE(std::find(Rec.Lines.begin(), Rec.Lines.end(), "X-Test: yes"), Rec.Lines.end());
    // The route sets no length itself; BodyInBlocks adds it from the body's 3000 bytes.
    EXPECT_NE(std::find(Rec.Lines.begin(), Rec.Lines.end(), "Content-Length: 3000"), Rec.Lines.end());
    // Every header line before the first block, the end last.
    const auto firstData = std::find(Rec.Events.begin(), Rec.Events.end(), "data");
    // With no data event at all the searched range would be empty and this would hold by itself;
    // the comparison of Body above covers that case.
    EXPECT_EQ(std::find(firstData, Rec.Events.end(), "header"), Rec.Events.end());
    EXPECT_EQ(Rec.Events.back(), "done");
    EXPECT_EQ(Cli.StatusCode(), 200);
    EXPECT_EQ(Cli.ContentLength(), 3000);
    EXPECT_FALSE(Cli.Busy());

    // An HTTP/1.0 request with the client's three header lines and nothing else.
    ASSERT_EQ(Server.Requests().size(), 1u);
    const THttpSeen &seen = Server.Requests()[0];
    EXPECT_EQ(seen.Method, "GET");
    EXPECT_EQ(seen.Path, "/doc");
    EXPECT_EQ(seen.Version, "HTTP/1.0");
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"},
        {"User-Agent", "Mozilla/3.0 (compatible)"},
        {"Host", "127.0.0.1:" + std::to_string(Server.Port())}};
    // Compares the whole list in order, so an added, missing or moved header line fails as well as
    // a changed value.
    EXPECT_EQ(seen.Headers, lines);
}

TEST_F(HttpClientTest, NothingInTheAddressReachesTheRequestLineUnencoded)
{
    // The blank and the line break try to end the path and to start a header line of their own. No
    // route is set, since only the request as sent matters, not its answer.
    Cli.URL = Server.Url("/a b/pkg.ver?x=1 2\r\nX-Injected: yes");
    Cli.Get();
    ASSERT_TRUE(Rec.WaitDone());
    ASSERT_EQ(Server.Requests().size(), 1u);
    // Each blank becomes %20 and CR LF becomes %0D%0A, while the question mark, the equals sign
    // and the colon stay as they are.
    EXPECT_EQ(Server.Requests()[0].Path, "/a%20b/pkg.ver?x=1%202%0D%0AX-Injected:%20yes");
    EXPECT_EQ(Server.Requests()[0].Header("X-Injected"), "");
}

TEST_F(HttpClientTest, HeadAndErrorStatusesCompleteWithoutError)
{
    // The answer announces 10 bytes that never follow. After a HEAD that is no short body, so the
    // request ends with error 0.
    Server.Route("HEAD", "/pkg.zip", THttpResponse(404, "Not Found").Header("Content-Length", "10"));
    Start("/pkg.zip", true);
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Rq, THttpRequest::Head);
    EXPECT_EQ(Rec.Error, 0);
    EXPECT_EQ(Cli.StatusCode(), 404);
    EXPECT_EQ(Cli.StatusText(), "Not Found");
    EXPECT_EQ(Rec.Lines.front(), "HTTP/1.0 404 Not Found");
    EXPECT_EQ(Server.Requests().at(0).Method, "HEAD");

    // Body is not cleared: the HEAD request delivered none, so "oops" below is the second answer's
    // alone.
    Rec.Done = 0;
    Server.Route("GET", "/broken", THttpResponse(500, "Internal Server Error").BodyInBlocks("oops", 1));
    Start("/broken");
    ASSERT_TRUE(Rec.WaitDone());
    // Error tells only whether the exchange worked. A status such as 500 is a complete answer and
    // is read from StatusCode().
    EXPECT_EQ(Rec.Error, 0);
    EXPECT_EQ(Cli.StatusCode(), 500);
    EXPECT_EQ(Rec.Body, "oops");
}

TEST_F(HttpClientTest, BusyUntilTheRequestDoneEventHasRun)
{
    // The hold comes before the body, so the request cannot finish while the test checks that the
    // client is busy.
    Server.Route("GET", "/slow", THttpResponse().Hold().BodyInBlocks("abc", 1));
    Start("/slow");
    EXPECT_TRUE(Cli.Busy());
    try {
        // A second request is refused by an exception at once, not by a done event, and the
        // running one goes on undisturbed.
        Cli.Head();
        FAIL() << "no busy error";
    } catch (const EHttpException &e) {
        EXPECT_STREQ(e.what(), "HTTP component is busy");
    }
    ASSERT_TRUE(WaitFor([&] { return Server.Holding() == 1; }));
    Server.Release();
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Error, 0);
    // The refused Head() never reached the server.
    EXPECT_EQ(Server.Requests().size(), 1u);
    EXPECT_NO_THROW(Cli.CheckNotBusy());
}

TEST_F(HttpClientTest, AbortEndsOnceWithCodeThreeAndNothingAfter)
{
    Server.Route("GET", "/held",
                 THttpResponse().Header("Content-Length", "6").Body("abc").Hold().Body("def"));
    Start("/held");
    // Both conditions are needed: the server may reach its hold before the client has read "abc",
    // and an abort at that moment would leave Body empty.
    ASSERT_TRUE(WaitFor([&] { return Server.Holding() == 1 && !Rec.Body.empty(); }));
    Rec.InsideCall = true;
    Cli.Abort();
    Rec.InsideCall = false;
    // Abort() returns before the end is reported; the event follows from the loop.
    EXPECT_EQ(Rec.Done, 0);
    Cli.Abort(); // a second abort of the same request changes nothing
    // Lets "def" go out before the loop has run again, so the bytes had their chance to arrive
    // after the abort and must still not be reported.
    Server.Release();
    ASSERT_TRUE(Rec.WaitDone());
    RunEventsFor(50);
    EXPECT_EQ(Rec.Done, 1);
    EXPECT_EQ(Rec.Error, httperrAborted);
    EXPECT_EQ(Rec.Reason, "Connection aborted on request");
    EXPECT_EQ(Rec.Body, "abc");
    EXPECT_EQ(Rec.Events.back(), "done");
}

TEST_F(HttpClientTest, AbortFromInsideADataBlockStopsTheBody)
{
    Server.Route("GET", "/two", THttpResponse().Header("Content-Length", "6").Body("abc").Hold().Body("def"));
    // InsideCall stays false during this abort, because it runs in the data handler and not in a
    // call made by the test.
    Rec.AbortInData = true;
    Start("/two");
    ASSERT_TRUE(Rec.WaitDone());
    Server.Release();
    RunEventsFor(50);
    EXPECT_EQ(Rec.Done, 1);
    EXPECT_EQ(Rec.Error, httperrAborted);
    EXPECT_EQ(Rec.Body, "abc");
}

TEST_F(HttpClientTest, RedirectionReportsTheHeadersOfEveryResponse)
{
    Server.Route("GET", "/old",
                 THttpResponse(302, "Found").Header("Location", "/new").BodyInBlocks("moved", 1));
    Server.Route("GET", "/new", THttpResponse().BodyInBlocks("here", 1));
    Start("/old");
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Error, 0);
    EXPECT_EQ(Rec.Body, "here");
    // Lines holds the heads of both answers in the order they came, whereas the status kept by the
    // client is that of the last one.
    EXPECT_EQ(Rec.Lines.front(), "HTTP/1.0 302 Found");
    EXPECT_NE(std::find(Rec.Lines.begin(), Rec.Lines.end(), "HTTP/1.0 200 OK"), Rec.Lines.end());
    EXPECT_EQ(Cli.StatusCode(), 200);
    EXPECT_EQ(Server.Requests().size(), 2u);
}

// A redirection off the web is not followed: its answer is the request's last.
TEST_F(HttpClientTest, RedirectionToALocalFileIsNotFollowed)
{
    TempDir dir{"tarnwick-redirect"};
    // The target really exists and has a recognisable content, so following the redirection would
    // show up in Body.
    WriteWholeFile(dir / "secret.ver", "version=6.6.6.6\r\n");
    Server.Route(
        "GET", "/pkg.ver",
        THttpResponse(302, "Found").Header("Location", "file://" + dir / "secret.ver").BodyInBlocks("", 1));
    Start("/pkg.ver");
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Error, 0);
    EXPECT_EQ(Cli.StatusCode(), 302);
    EXPECT_EQ(Rec.Body.find("6.6.6.6"), std::string::npos);
}

// An information file may name any address; only http and https are asked, and nothing else
// reaches the network.
TEST_F(HttpClientTest, AnAddressOffTheWebIsRefusedBeforeAnythingGoesOut)
{
    // The ftp address carries the test server's own port, so a request sent there in spite of its
    // scheme would be listed in Requests().
    for (const std::string &url : {"ftp://127.0.0.1:" + std::to_string(Server.Port()) + "/pkg.ver",
                                   std::string("file:///etc/hostname")}) {
        SCOPED_TRACE(url);
        Rec.Done = 0;
        Rec.Body.clear();
        Cli.URL = url;
        Rec.InsideCall = true;
        Cli.Get();
        Rec.InsideCall = false;
        // Even an address refused without any network traffic is reported by the event, after
        // Get() has returned.
        ASSERT_TRUE(Rec.WaitDone());
        EXPECT_EQ(Rec.Error, httperrBadAddress);
        EXPECT_TRUE(Rec.Body.empty());
    }
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(HttpClientTest, TransportFailuresCarryACodeAndAReason)
{
    // A port that nobody listens on any more.
    uint16_t deadPort;
    {
        // Port 0 lets the system choose a free port. The probe closes at the end of the block, so
        // a connection to that number is then refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    Cli.URL = "http://127.0.0.1:" + std::to_string(deadPort) + "/pkg.ver";
    Cli.Get();
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_NE(Rec.Error, 0);
    // rfind with position 0 looks only at the start, so this is a test for the prefix.
    EXPECT_EQ(Rec.Reason.rfind("can't connect: ", 0), 0u) << Rec.Reason;
    EXPECT_NE(Rec.Reason.find("(Error #" + std::to_string(Rec.Error) + ")"), std::string::npos) << Rec.Reason;

    Rec.Done = 0;
    Server.Route("GET", "/drop", THttpResponse::CloseAtOnce());
    Start("/drop");
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_NE(Rec.Error, 0);
    EXPECT_NE(Rec.Error, httperrAborted);
    EXPECT_FALSE(Rec.Reason.empty());

    Rec.Done = 0;
    Cli.URL = ".zip"; // an address with no host at all
    // An unusable address does not make the call throw; it ends through the done event like any
    // other failure.
    Cli.Head();
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_NE(Rec.Error, 0);
    EXPECT_FALSE(Rec.Reason.empty());

    // An https address whose peer answers in clear text: the handshake fails, nothing is read.
    Rec.Done = 0;
    Rec.Body.clear();
    QTcpServer clear;
    ASSERT_TRUE(clear.listen(QHostAddress::LocalHost, 0));
    // The listener writes its plain answer as soon as a connection is there, without waiting for a
    // request, so the client meets it where it expects the handshake.
    QObject::connect(&clear, &QTcpServer::newConnection, &clear, [&clear] {
        while (QTcpSocket *peer = clear.nextPendingConnection())
            peer->write("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    });
    Cli.URL = "https://127.0.0.1:" + std::to_string(clear.serverPort()) + "/pkg.ver";
    Cli.Get();
    ASSERT_TRUE(Rec.WaitDone());
    // A transport failure is coded as a fixed base plus Qt's socket error number.
    EXPECT_EQ(Rec.Error, httperrTransportBase + QAbstractSocket::SslHandshakeFailedError) << Rec.Reason;
    EXPECT_EQ(Rec.Reason.rfind("can't connect: ", 0), 0u) << Rec.Reason;
    EXPECT_TRUE(Rec.Body.empty());
}

TEST_F(HttpClientTest, ATruncatedBodyFails)
{
    Server.Route("GET", "/short",
                 THttpResponse().Header("Content-Length", "10000").Body(std::string(100, 'z')));
    Start("/short");
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_NE(Rec.Error, 0) << Rec.Reason;
}

TEST_F(HttpClientTest, ASilentServerEndsTheRequestAfterTheInactivityTimeout)
{
    // The connection stays open and silent, so nothing but the client's own timer can end the
    // request.
    Server.Route("GET", "/silent", THttpResponse().Hold());
    Cli.InactivityTimeoutMs = 200;
    Start("/silent");
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Error, httperrTimeout);
    EXPECT_NE(Rec.Reason.find("timed out"), std::string::npos) << Rec.Reason;
}

// How the body is framed: by its Content-Length when it has one (more bytes are not the body,
// fewer are a failure), by the end of the connection otherwise, and not at all where HTTP has no
// body. The head's lines may end with LF alone.
TEST_F(HttpClientTest, TheBodyIsFramedAsHttpSays)
{
    struct Case {
        const char *Name;
        bool Head;
        // A Hold() at the end of an answer keeps the connection open: the request must then end by
        // its framing, since no close will come. In the LF row OpenHead() leaves the head
        // unfinished, the text completes it with length 2, and of "abc" only "ab" is the body.
        THttpResponse Answer;
        uint16_t Error;
        // What was delivered, also when the request fails: with 10 bytes announced and 3 sent, the
        // owner has "abc" before it learns of httperrShortBody.
        std::string Body;
    } cases[] = {
        {"length", false, THttpResponse().Header("Content-Length", "3").Body("abc"), 0, "abc"},
        {"bytes beyond the length", false, THttpResponse().Header("Content-Length", "3").Body("abcdef"), 0,
         "abc"},
        {"length 0 on an open connection", false, THttpResponse().Header("Content-Length", "0").Hold(), 0,
         ""},
        {"length reached on an open connection", false,
         THttpResponse().Header("Content-Length", "3").Body("abc").Hold(), 0, "abc"},
        {"no length: until the close", false, THttpResponse().Body("ab").Pause(5).Body("cd"), 0, "abcd"},
        {"fewer bytes than the length", false, THttpResponse().Header("Content-Length", "10").Body("abc"),
         httperrShortBody, "abc"},
        {"lines ended by LF alone", false,
         THttpResponse().OpenHead().Body("\nX-A: 1\nContent-Length: 2\n\nabc"), 0, "ab"},
        {"blanks around the length", false, THttpResponse().Header("Content-Length", "  2 ").Body("abc"), 0,
         "ab"},
        {"unreadable length", false, THttpResponse().Header("Content-Length", "2x").Body("abc"),
         httperrBadLength, ""},
        {"chunked", false,
         THttpResponse().Header("Transfer-Encoding", "chunked").Body("3\r\nabc\r\n0\r\n\r\n"),
         httperrBadCoding, ""},
        {"204 on an open connection", false,
         THttpResponse(204, "No Content").Header("Content-Length", "5").Hold(), 0, ""},
        {"HEAD: its length frames nothing", true, THttpResponse().Header("Content-Length", "abc").Hold(), 0,
         ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Rec.Done = 0;
        Rec.Body.clear();
        Server.Route(c.Head ? "HEAD" : "GET", "/framed", c.Answer);
        Start("/framed", c.Head);
        ASSERT_TRUE(Rec.WaitDone());
        EXPECT_EQ(Rec.Error, c.Error) << Rec.Reason;
        EXPECT_EQ(Rec.Body, c.Body);
        // Lets go of an answer still held, so that it does not linger into the next row, which
        // uses the same path.
        Server.Release();
    }
}

TEST_F(HttpClientTest, AHeadIsBoundedInSizeAndInTime)
{
    // Long, but within the bound: every line is reported.
    THttpResponse big;
    // A line is "X-Line-", one to three digits, a colon and blank, 90 characters and CR LF, so 102
    // to 104 bytes. All 600 make 62290 bytes, just under the 65536 of the bound.
    for (int i = 0; i < 600; ++i)
        big.Header("X-Line-" + std::to_string(i), std::string(90, 'v'));
    Server.Route("GET", "/big", big.BodyInBlocks("ok", 1));
    Start("/big");
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Error, 0) << Rec.Reason;
    // The 600 lines and the status line; the length added for the body may come on top.
    EXPECT_GE(Rec.Lines.size(), 601u);
    EXPECT_EQ(Rec.Body, "ok");

    // A head without end fails once it passes the bound, and the sender sees its connection go.
    Rec.Done = 0;
    Rec.Lines.clear();
    Server.Route("GET", "/endless", THttpResponse().Header("X-Filler", "a").OpenHead().Flood("a"));
    Start("/endless");
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Error, httperrHeadTooLong);
    EXPECT_EQ(Rec.Reason, "The answer's header is longer than 64 KiB");
    // Even the complete status line is not reported: lines go to the owner only once the whole
    // head has been read.
    EXPECT_TRUE(Rec.Lines.empty());
    EXPECT_TRUE(WaitFor([&] { return Server.Flooding() == 0; }));

    // A head that trickles in a byte at a time never reaches the owner: the bytes keep coming,
    // yet the inactivity timer ends the request.
    Rec.Done = 0;
    THttpResponse trickle;
    trickle.Header("X-Slow", "a").OpenHead();
    // 500 pauses of 20 ms last 10 s in all, while each pause is far below the 300 ms timeout. The
    // wait of 5.3 s therefore succeeds only if the bytes of an unfinished head do not restart the
    // timer.
    for (int i = 0; i < 500; ++i)
        trickle.Pause(20).Body("a");
    Server.Route("GET", "/trickle", trickle);
    Cli.InactivityTimeoutMs = 300;
    Start("/trickle");
    ASSERT_TRUE(WaitFor([&] { return Rec.Done > 0; }, 5300));
    EXPECT_EQ(Rec.Error, httperrTimeout);
    EXPECT_TRUE(Rec.Lines.empty());
}

// A redirection's body is not the document: the client follows at once, whatever it holds.
TEST_F(HttpClientTest, ARedirectionsBodyIsNeverRead)
{
    // The flood has no end, so a client that read this body to its close would never get to the
    // second request.
    Server.Route("GET", "/old", THttpResponse(302, "Found").Header("Location", "/new").Flood("moved "));
    Server.Route("GET", "/new", THttpResponse().BodyInBlocks("here", 1));
    Start("/old");
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Error, 0) << Rec.Reason;
    EXPECT_EQ(Rec.Body, "here");
    EXPECT_TRUE(WaitFor([&] { return Server.Flooding() == 0; }));
}

// The sender can get ahead of a slow owner only by the socket buffers: it waits for the owner
// instead of filling memory.
TEST_F(HttpClientTest, ASenderFasterThanItsOwnerWaitsForIt)
{
    constexpr uint64_t MiB = 1024 * 1024;
    uint64_t taken = 0, lead = 0;
    // Replaces the recorder's data handler, so Body and the data events stay empty here; the done
    // event is still recorded.
    Cli.OnDocData = [&](THttpClient &cli, const char *, int64_t n) {
        taken += static_cast<uint64_t>(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a GUI thread with work to do
        // Taken once, before the abort: lead is what the server had sent beyond the 32 MiB or more
        // already handed to the owner. The test for 0 keeps later blocks from measuring again.
        if (taken >= 32 * MiB && lead == 0) {
            lead = Server.FloodSent() - taken;
            cli.Abort();
        }
    };
    Server.Route("GET", "/flood", THttpResponse().Flood("0123456789abcdef"));
    Start("/flood");
    ASSERT_TRUE(WaitFor([&] { return Rec.Done > 0; }, 60000));
    EXPECT_EQ(Rec.Error, httperrAborted);
    // Shows that the measurement took place; without it a lead of 0 would pass the upper bound
    // too.
    EXPECT_GT(lead, 0u);
    EXPECT_LT(lead, 48 * MiB);
    EXPECT_TRUE(WaitFor([&] { return Server.Flooding() == 0; }));
}

TEST(HttpContentLength, OnlyOneNonNegativeDecimalNumberIsALength)
{
    const struct {
        const char *Text;
        // No value means the text is not a length, which differs from a length of 0. The largest
        // int64_t is still accepted and one more is not, so an overflow is refused rather than
        // wrapped or cut.
        std::optional<int64_t> Value;
    } cases[] = {
        {"0", 0},
        {"40960", 40960},
        {"0040960", 40960},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"12345678901234567890", std::nullopt},
        {"", std::nullopt},
        {"40960abc", std::nullopt},
        {"40960, 40960", std::nullopt},
        {"40960 20000", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0xA000", std::nullopt},
        {" 1", std::nullopt}, // blanks are taken off by the head's parser, not here
    };
    for (const auto &c : cases)
        EXPECT_EQ(ContentLengthValue(c.Text), c.Value) << "\"" << c.Text << "\"";
}

} // namespace
