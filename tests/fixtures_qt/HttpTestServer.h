#pragma once
// A real HTTP server on 127.0.0.1 for the update dialog's tests, run by the test's own event
// loop: each route answers with a scripted response (status, header lines, then body blocks
// with pauses or holds between them), and the connection closes when the script ends. A flood
// is written by a thread of its own, as fast as the connection takes it, so that it can outrun
// the client's thread.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QTcpServer;

class THttpResponse
{
public:
    struct Step {
        enum Kind { Write, Pause, Hold, Flood } K;
        std::string Data;
        int Ms = 0;
        uint64_t Limit = 0;
    };

    explicit THttpResponse(int status = 200, std::string reason = "OK");
    // A connection closed as soon as the request has arrived, with no answer at all.
    static THttpResponse CloseAtOnce();

    THttpResponse &Header(const std::string &name, const std::string &value);
    // One block of the body, written by itself.
    THttpResponse &Body(const std::string &block);
    // A body with its Content-Length, written in `blocks` blocks with a short pause between.
    THttpResponse &BodyInBlocks(const std::string &body, int blocks);
    THttpResponse &Pause(int ms);
    // Waits here until the test calls Release().
    THttpResponse &Hold();
    // The head goes without the empty line that ends it: what follows continues its last line.
    THttpResponse &OpenHead();
    // The last step: `unit` written over and over, as fast as the client takes it, until
    // `limit` bytes have gone (0: until the client closes, or nothing went for 30 s). Only
    // Write steps may come before it.
    THttpResponse &Flood(const std::string &unit, uint64_t limit = 0);

    std::string HeadText() const;
    bool SendsHead() const { return Status > 0; }
    const std::vector<Step> &Steps() const { return FSteps; }
    bool Floods() const { return !FSteps.empty() && FSteps.back().K == Step::Flood; }

private:
    int Status;
    std::string Reason;
    bool HeadEnds = true;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::vector<Step> FSteps;
};

struct THttpSeen {
    std::string Method;
    std::string Path;
    std::string Version; // of the request line, "HTTP/1.0"
    std::vector<std::pair<std::string, std::string>> Headers;
    // The value of a request header (name without regard to case), empty when missing.
    std::string Header(const std::string &name) const;
};

class THttpTestServer : public QObject
{
public:
    THttpTestServer();
    ~THttpTestServer() override;

    uint16_t Port() const;
    // "http://127.0.0.1:<port>" + path
    std::string Url(const std::string &path) const;

    // Answers `method` requests for `path` (without query) with `response`; unknown routes get
    // a 404 page.
    void Route(const std::string &method, const std::string &path, THttpResponse response);

    // Every request in the order it arrived.
    const std::vector<THttpSeen> &Requests() const { return FRequests; }
    // How many requests for `path` arrived with `method`.
    int Count(const std::string &method, const std::string &path) const;
    // Connections now waiting in a Hold step.
    int Holding() const;
    // Lets every held connection go on.
    void Release();
    // Bytes the floods have handed to the network so far, and floods still writing.
    uint64_t FloodSent() const { return FFloodSent; }
    int Flooding() const { return FFlooding; }

    class Connection;

private:
    friend class Connection;
    const THttpResponse &ResponseFor(const THttpSeen &request) const;
    // Writes `prefix`, then the flood, on `fd` (a descriptor of its own, closed at the end).
    void StartFlood(int fd, std::string prefix, std::string unit, uint64_t limit);

    QTcpServer *Listener;                          // child
    std::vector<QPointer<Connection>> Connections; // children
    std::map<std::string, THttpResponse> Routes;
    THttpResponse NotFound;
    std::vector<THttpSeen> FRequests;
    std::vector<std::thread> FloodThreads;
    std::atomic<bool> StopFloods{false};
    std::atomic<uint64_t> FFloodSent{0};
    std::atomic<int> FFlooding{0};
};

// Runs the event loop until `done` holds or `timeoutMs` has passed; returns `done()`.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 10000);
// Runs the event loop for about `ms` milliseconds, for what must not happen.
void RunEventsFor(int ms);
