// The HTTP client against a real server on loopback: the order and number of its events, abort,
// busy, redirections and the failures of the transport.
#include "HttpClient.h"
#include "HttpTestServer.h"
#include "TempDir.h"

#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

// Records every event of one client.
struct Recorder {
    explicit Recorder(THttpClient &cli)
    {
        cli.OnHeaderData = [this](THttpClient &s) {
            Events.push_back("header");
            Lines.push_back(s.LastHeaderLine());
        };
        cli.OnDocData = [this, &cli](THttpClient &, const char *b, int64_t n) {
            Events.push_back("data");
            Body.append(b, static_cast<size_t>(n));
            if (AbortInData)
                cli.Abort();
        };
        cli.OnRequestDone = [this](THttpClient &s, THttpRequest rq, uint16_t error) {
            EXPECT_FALSE(InsideCall) << "request-done inside the call that started or aborted";
            Events.push_back("done");
            ++Done;
            Rq = rq;
            Error = error;
            Reason = s.ReasonText();
        };
    }
    bool WaitDone()
    {
        return WaitFor([this] { return Done > 0; });
    }

    std::vector<std::string> Events, Lines;
    std::string Body;
    int Done = 0;
    bool InsideCall = false;
    bool AbortInData = false;
    std::optional<THttpRequest> Rq;
    uint16_t Error = 0xFFFF;
    std::string Reason;
};

struct HttpClientTest : ::testing::Test {
    THttpTestServer Server;
    THttpClient Cli;
    Recorder Rec{Cli};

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
    RunEventsFor(50);

    EXPECT_EQ(Rec.Done, 1);
    EXPECT_EQ(Rec.Rq, THttpRequest::Get);
    EXPECT_EQ(Rec.Error, 0);
    EXPECT_EQ(Rec.Body, body);
    ASSERT_FALSE(Rec.Lines.empty());
    EXPECT_EQ(Rec.Lines.front(), "HTTP/1.1 200 OK");
    EXPECT_NE(std::find(Rec.Lines.begin(), Rec.Lines.end(), "X-Test: yes"), Rec.Lines.end());
    EXPECT_NE(std::find(Rec.Lines.begin(), Rec.Lines.end(), "Content-Length: 3000"), Rec.Lines.end());
    // Every header line before the first block, the end last.
    const auto firstData = std::find(Rec.Events.begin(), Rec.Events.end(), "data");
    EXPECT_EQ(std::find(firstData, Rec.Events.end(), "header"), Rec.Events.end());
    EXPECT_EQ(Rec.Events.back(), "done");
    EXPECT_EQ(Cli.StatusCode(), 200);
    EXPECT_EQ(Cli.ContentLength(), 3000);
    EXPECT_FALSE(Cli.Busy());

    ASSERT_EQ(Server.Requests().size(), 1u);
    EXPECT_EQ(Server.Requests()[0].Method, "GET");
    EXPECT_EQ(Server.Requests()[0].Header("User-Agent"), "Mozilla/3.0 (compatible)");
    EXPECT_EQ(Server.Requests()[0].Header("Accept"),
              "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
}

TEST_F(HttpClientTest, HeadAndErrorStatusesCompleteWithoutError)
{
    Server.Route("HEAD", "/pkg.zip", THttpResponse(404, "Not Found").Header("Content-Length", "10"));
    Start("/pkg.zip", true);
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Rq, THttpRequest::Head);
    EXPECT_EQ(Rec.Error, 0);
    EXPECT_EQ(Cli.StatusCode(), 404);
    EXPECT_EQ(Cli.StatusText(), "Not Found");
    EXPECT_EQ(Rec.Lines.front(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(Server.Requests().at(0).Method, "HEAD");

    Rec.Done = 0;
    Server.Route("GET", "/broken", THttpResponse(500, "Internal Server Error").BodyInBlocks("oops", 1));
    Start("/broken");
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Error, 0);
    EXPECT_EQ(Cli.StatusCode(), 500);
    EXPECT_EQ(Rec.Body, "oops");
}

TEST_F(HttpClientTest, BusyUntilTheRequestDoneEventHasRun)
{
    Server.Route("GET", "/slow", THttpResponse().Hold().BodyInBlocks("abc", 1));
    Start("/slow");
    EXPECT_TRUE(Cli.Busy());
    try {
        Cli.Head();
        FAIL() << "no busy error";
    } catch (const EHttpException &e) {
        EXPECT_STREQ(e.what(), "HTTP component is busy");
    }
    ASSERT_TRUE(WaitFor([&] { return Server.Holding() == 1; }));
    Server.Release();
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Error, 0);
    EXPECT_EQ(Server.Requests().size(), 1u);
    EXPECT_NO_THROW(Cli.CheckNotBusy());
}

TEST_F(HttpClientTest, AbortEndsOnceWithCodeThreeAndNothingAfter)
{
    Server.Route("GET", "/held",
                 THttpResponse().Header("Content-Length", "6").Body("abc").Hold().Body("def"));
    Start("/held");
    ASSERT_TRUE(WaitFor([&] { return Server.Holding() == 1 && !Rec.Body.empty(); }));
    Rec.InsideCall = true;
    Cli.Abort();
    Rec.InsideCall = false;
    EXPECT_EQ(Rec.Done, 0);
    Cli.Abort(); // a second abort of the same request changes nothing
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
    EXPECT_EQ(Rec.Lines.front(), "HTTP/1.1 302 Found");
    EXPECT_NE(std::find(Rec.Lines.begin(), Rec.Lines.end(), "HTTP/1.1 200 OK"), Rec.Lines.end());
    EXPECT_EQ(Cli.StatusCode(), 200);
    EXPECT_EQ(Server.Requests().size(), 2u);
}

// A redirection off the web is not followed: its answer is the request's last.
TEST_F(HttpClientTest, RedirectionToALocalFileIsNotFollowed)
{
    TempDir dir{"tarnwick-redirect"};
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

TEST_F(HttpClientTest, TransportFailuresCarryACodeAndAReason)
{
    // A port that nobody listens on any more.
    uint16_t deadPort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    Cli.URL = "http://127.0.0.1:" + std::to_string(deadPort) + "/pkg.ver";
    Cli.Get();
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_NE(Rec.Error, 0);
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
    Cli.Head();
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_NE(Rec.Error, 0);
    EXPECT_FALSE(Rec.Reason.empty());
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
    Server.Route("GET", "/silent", THttpResponse().Hold());
    Cli.InactivityTimeoutMs = 200;
    Start("/silent");
    ASSERT_TRUE(Rec.WaitDone());
    EXPECT_EQ(Rec.Error, httperrTransportBase + 4);
    EXPECT_NE(Rec.Reason.find("timed out"), std::string::npos) << Rec.Reason;
}

} // namespace
