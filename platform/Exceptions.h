#pragma once
// Error classes shared by the engine and the windows. The message is what the default error
// box shows, so it is written once, where the problem is found.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Conversion of text to numbers or dates that does not hold.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// Files and streams.
class EStreamError : public Exception
{
public:
    using Exception::Exception;
};
class EFCreateError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError
{
public:
    using EStreamError::EStreamError;
};

// Everything the network layer and the FTP engine raise.
class ENetError : public Exception
{
public:
    using Exception::Exception;
};

// A command argument that would change the command line (CR, LF or NUL in it).
class EInvalidCommandText : public ENetError
{
public:
    using ENetError::ENetError;
};

class ENotConnected : public ENetError
{
public:
    ENotConnected() : ENetError("Not Connected") {}
};

class EAlreadyConnected : public ENetError
{
public:
    EAlreadyConnected() : ENetError("Already connected.") {}
};

class EConnClosedGracefully : public ENetError
{
public:
    EConnClosedGracefully() : ENetError("Connection Closed Gracefully.") {}
};

class EReadLnMaxLineLengthExceeded : public ENetError
{
public:
    EReadLnMaxLineLengthExceeded() : ENetError("Max line length exceeded.") {}
};

// A reply longer than any server writes: its end is not in sight.
class EReplyTooLong : public ENetError
{
public:
    EReplyTooLong() : ENetError("The server's reply is too long.") {}
};

// A line where a reply must begin that does not begin with a three-digit code: whatever the peer
// is, its replies can no longer be matched to commands. The message quotes the line's start.
class EInvalidReply : public ENetError
{
public:
    explicit EInvalidReply(const std::string &line)
        : ENetError("The server's answer is not an FTP reply: \"" + Quoted(line) + "\"")
    {
    }

private:
    static std::string Quoted(const std::string &line)
    {
        constexpr size_t shown = 80;
        return line.size() > shown ? line.substr(0, shown) + "..." : line;
    }
};

class ENoDataToRead : public ENetError
{
public:
    ENoDataToRead() : ENetError("No data to read.") {}
};

// A wait on the network that ran past its deadline. The message tells how long the wait took,
// which is what the user sat through.
class EReadTimeout : public ENetError
{
public:
    EReadTimeout(const std::string &what, long long waitedMs)
        : ENetError(what + " timed out after " + std::to_string(waitedMs) + " ms."), What(what),
          WaitedMs(waitedMs)
    {
    }
    std::string What;
    long long WaitedMs;
};

// A failed socket call; LastError is the errno value.
class ESocketError : public ENetError
{
public:
    ESocketError(int error, const std::string &message) : ENetError(message), LastError(error) {}
    int LastError;
};

// A reply whose code the command does not accept; the message is the server's text.
class EProtocolReplyError : public ENetError
{
public:
    EProtocolReplyError(int code, const std::string &text) : ENetError(text), ReplyErrorCode(code) {}
    int ReplyErrorCode;
};
