#include "HttpTestServer.h"

#include "TextRules.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

THttpResponse::THttpResponse(int status, std::string reason) : Status(status), Reason(std::move(reason)) {}

THttpResponse THttpResponse::CloseAtOnce()
{
    return THttpResponse(0, {});
}

THttpResponse &THttpResponse::Header(const std::string &name, const std::string &value)
{
    Headers.emplace_back(name, value);
    return *this;
}

THttpResponse &THttpResponse::Body(const std::string &block)
{
    FSteps.push_back({Step::Write, block, 0});
    return *this;
}

THttpResponse &THttpResponse::BodyInBlocks(const std::string &body, int blocks)
{
    Header("Content-Length", std::to_string(body.size()));
    const size_t part = (body.size() + static_cast<size_t>(blocks) - 1) / static_cast<size_t>(blocks);
    for (size_t at = 0; at < body.size(); at += part) {
        if (at > 0)
            Pause(5);
        Body(body.substr(at, part));
    }
    return *this;
}

THttpResponse &THttpResponse::Pause(int ms)
{
    FSteps.push_back({Step::Pause, {}, ms});
    return *this;
}

THttpResponse &THttpResponse::Hold()
{
    FSteps.push_back({Step::Hold, {}, 0});
    return *this;
}

THttpResponse &THttpResponse::OpenHead()
{
    HeadEnds = false;
    return *this;
}

THttpResponse &THttpResponse::Flood(const std::string &unit, uint64_t limit)
{
    Step step{Step::Flood, unit, 0};
    step.Limit = limit;
    FSteps.push_back(step);
    return *this;
}

std::string THttpResponse::HeadText() const
{
    std::string head = "HTTP/1.0 " + std::to_string(Status) + (Reason.empty() ? "" : " " + Reason) + "\r\n";
    bool closeSent = false;
    for (const auto &[name, value] : Headers) {
        head += name + ": " + value + "\r\n";
        closeSent = closeSent || text::UpperCase(name) == "CONNECTION";
    }
    if (!HeadEnds)
        return head.substr(0, head.size() - 2);
    if (!closeSent)
        head += "Connection: close\r\n";
    return head + "\r\n";
}

std::string THttpSeen::Header(const std::string &name) const
{
    for (const auto &[n, v] : Headers)
        if (text::UpperCase(n) == text::UpperCase(name))
            return v;
    return {};
}

// One accepted connection: reads the request head, then plays the route's script.
class THttpTestServer::Connection : public QObject
{
public:
    Connection(THttpTestServer &server, QTcpSocket *socket) : QObject(&server), Server(server), Socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::ReadRequest);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    bool Held = false;

    void Release()
    {
        if (!Held)
            return;
        Held = false;
        Next();
    }

private:
    void ReadRequest()
    {
        if (Started)
            return;
        Buffer += Socket->readAll().toStdString();
        const size_t end = Buffer.find("\r\n\r\n");
        if (end == std::string::npos)
            return;
        Started = true;
        THttpSeen seen;
        size_t lineStart = 0;
        bool first = true;
        while (lineStart < end) {
            size_t lineEnd = Buffer.find("\r\n", lineStart);
            const std::string line = Buffer.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 2;
            if (first) {
                first = false;
                const size_t sp1 = line.find(' ');
                const size_t sp2 = line.find(' ', sp1 + 1);
                seen.Method = line.substr(0, sp1);
                seen.Path = line.substr(sp1 + 1, sp2 - sp1 - 1);
                seen.Version = sp2 == std::string::npos ? "" : line.substr(sp2 + 1);
                continue;
            }
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ')
                ++v;
            seen.Headers.emplace_back(line.substr(0, colon), line.substr(v));
        }
        Server.FRequests.push_back(seen);
        Response = Server.ResponseFor(seen);
        if (!Response.SendsHead()) {
            Socket->abort();
            deleteLater();
            return;
        }
        if (Response.Floods()) {
            std::string prefix = Response.HeadText();
            for (const auto &step : Response.Steps()) {
                if (step.K == THttpResponse::Step::Write)
                    prefix += step.Data;
                else if (step.K != THttpResponse::Step::Flood)
                    throw std::logic_error("Only writes may come before a flood");
            }
            const auto &flood = Response.Steps().back();
            Server.StartFlood(::dup(static_cast<int>(Socket->socketDescriptor())), prefix, flood.Data,
                              flood.Limit);
            return;
        }
        Socket->write(Response.HeadText().data(), static_cast<qint64>(Response.HeadText().size()));
        Next();
    }

    // Runs the script from the current step on, until it pauses, holds or ends.
    void Next()
    {
        const auto &steps = Response.Steps();
        while (At < steps.size()) {
            const auto &step = steps[At++];
            switch (step.K) {
            case THttpResponse::Step::Write:
                Socket->write(step.Data.data(), static_cast<qint64>(step.Data.size()));
                Socket->flush();
                break;
            case THttpResponse::Step::Pause:
                QTimer::singleShot(step.Ms, this, &Connection::Next);
                return;
            case THttpResponse::Step::Hold:
                Held = true;
                return;
            case THttpResponse::Step::Flood: // taken by a thread before the script starts
                return;
            }
        }
        Socket->disconnectFromHost();
    }

    THttpTestServer &Server;
    QTcpSocket *Socket; // child
    std::string Buffer;
    bool Started = false;
    THttpResponse Response;
    size_t At = 0;
};

THttpTestServer::THttpTestServer() : Listener(new QTcpServer(this)), NotFound(404, "Not Found")
{
    NotFound.Header("Content-Type", "text/html").BodyInBlocks("<html><body>Not Found</body></html>", 1);
    if (!Listener->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("The test HTTP server cannot listen on 127.0.0.1");
    connect(Listener, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = Listener->nextPendingConnection())
            Connections.emplace_back(new Connection(*this, socket));
    });
}

THttpTestServer::~THttpTestServer()
{
    StopFloods = true;
    for (auto &t : FloodThreads)
        t.join();
}

void THttpTestServer::StartFlood(int fd, std::string prefix, std::string unit, uint64_t limit)
{
    if (fd < 0)
        throw std::runtime_error("The test HTTP server cannot hand its connection to a flood");
    ++FFlooding;
    FloodThreads.emplace_back([this, fd, prefix = std::move(prefix), unit = std::move(unit), limit] {
        // Hands `data` to the network; false when the client has gone, the server stops, or
        // nothing could go for 30 s.
        const auto sendAll = [this, fd](std::string_view data) {
            auto lastProgress = std::chrono::steady_clock::now();
            while (!data.empty()) {
                if (StopFloods || std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(30))
                    return false;
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                if (n <= 0)
                    return false;
                data.remove_prefix(static_cast<size_t>(n));
                FFloodSent += static_cast<uint64_t>(n);
                lastProgress = std::chrono::steady_clock::now();
            }
            return true;
        };
        std::string block;
        while (block.size() < 64 * 1024)
            block += unit;
        bool going = sendAll(prefix);
        for (uint64_t sent = 0; going && (limit == 0 || sent < limit);) {
            const std::string_view part =
                std::string_view(block).substr(0, limit == 0 ? block.size() : limit - sent);
            going = sendAll(part);
            sent += part.size();
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        --FFlooding;
    });
}

uint16_t THttpTestServer::Port() const
{
    return Listener->serverPort();
}

std::string THttpTestServer::Url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

void THttpTestServer::Route(const std::string &method, const std::string &path, THttpResponse response)
{
    Routes.insert_or_assign(method + " " + path, std::move(response));
}

const THttpResponse &THttpTestServer::ResponseFor(const THttpSeen &request) const
{
    const std::string path = request.Path.substr(0, request.Path.find('?'));
    const auto it = Routes.find(request.Method + " " + path);
    return it == Routes.end() ? NotFound : it->second;
}

int THttpTestServer::Count(const std::string &method, const std::string &path) const
{
    int n = 0;
    for (const auto &r : FRequests)
        n += r.Method == method && r.Path == path;
    return n;
}

int THttpTestServer::Holding() const
{
    int n = 0;
    for (const auto &c : Connections)
        n += c && c->Held;
    return n;
}

void THttpTestServer::Release()
{
    for (const auto &c : Connections)
        if (c)
            c->Release();
}

bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    // The ticker wakes the wait below now and then, so that the deadline is seen.
    QTimer ticker;
    ticker.start(10);
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

void RunEventsFor(int ms)
{
    WaitFor([] { return false; }, ms);
}
