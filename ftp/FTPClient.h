#pragma once
// The FTP client: one control connection and every FTP operation of the system on it. Each
// operation blocks until the server has answered, or raises. The implementation is split by
// concern: FTPClient.cpp (object, login), FTPClientCommands.cpp (directory and file commands),
// FTPClientTransfer.cpp (data connections), FTPClientFiles.cpp (downloads and uploads),
// FTPClientListing.cpp (listings).

#include "FTPCommon.h"
#include "FTPList.h"
#include "FTPListingStream.h"
#include "TcpConnection.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

enum TFtpProxyType : uint8_t {
    fpcmNone = 0,
    fpcmUserSite = 1,
    fpcmSite = 2,
    fpcmOpen = 3,
    fpcmUserPass = 4,
    fpcmTransparent = 5,
    fpcmHttpProxyWithFtp = 6,
};

class TFtpProxySettings
{
public:
    std::string Host;
    std::string UserName;
    std::string Password;
    TFtpProxyType ProxyType = fpcmNone;
    int Port = 0;

    // Copies from another proxy settings object; any other source (or none) raises
    // EConvertError "Cannot assign a <source class> to a TFtpProxySettings".
    void Assign(const TFtpProxySettings *source);
    void AssignFrom(const char *sourceClassName); // the generic assignment: always raises
};

class EFTPFileAlreadyExists : public ENetError
{
public:
    EFTPFileAlreadyExists() : ENetError("Destination file already exists.") {}
};

// An operation started while a transfer runs, from one of its event handlers.
class EFTPTransferInProgress : public ENetError
{
public:
    EFTPTransferInProgress() : ENetError("A transfer is in progress.") {}
};

class TFTPClient;

using TClientNotifyEvent = std::function<void(TFTPClient &sender)>;
using TCheckListFormat =
    std::function<void(TFTPClient &sender, const std::string &line, TFTPListFormat &format)>;
using TCreateFTPList = std::function<void(TFTPClient &sender, std::unique_ptr<TFTPListItems> &list)>;
using TFtpAfterGet = std::function<void(TFTPClient &sender, TStream &stream)>;

class TFTPClient : public TTCPClient
{
public:
    TFTPClient();
    ~TFTPClient() override;

    // --- Fields and published properties ---
    bool ResumeSupported = false;
    std::vector<std::string> ListingLines;
    TRFCReply LoginReply;
    bool Passive = false;
    bool ResumeProbed = false;
    std::string SystemType;
    std::string Username;
    std::string Password;
    std::unique_ptr<TTCPConnection> DataConnection;
    std::unique_ptr<TFTPListItems> ListingCache;

    TClientNotifyEvent OnAfterClientLogin;
    TCreateFTPList OnCreateFTPList;
    TCheckListFormat OnCheckListFormat;
    TFtpAfterGet OnAfterGet;

    // The most memory one listing may take (its text and a record per line), far beyond any real
    // folder; a longer one raises EFTPListingTooLong.
    int64_t MaxListingSize = 64 * 1024 * 1024;

    // Milliseconds, each at most ReadTimeout: how long a failed operation waits for the replies
    // the server still owes; how long one more reply may follow a 426 or 450 closing reply; how
    // long an "ABOR" sent while no transfer runs waits for its answer; how long a second answer
    // may follow a 225 or 226 to a transfer aborted with "ABOR", before the one is taken for both.
    static constexpr int OwedReplyGrace = 2000;
    static constexpr int LateReplyGrace = 1000;
    static constexpr int IdleAbortGrace = 3000;
    static constexpr int AbortAnswerGrace = 1000;

    TFTPTransferType TransferType() const { return FTransferType; }
    void SetTransferType(TFTPTransferType value);

    const TFtpProxySettings &ProxySettings() const { return FProxySettings; }
    TFtpProxySettings &ProxySettings() { return FProxySettings; }
    void SetProxySettings(const TFtpProxySettings &value) { FProxySettings.Assign(&value); }

    TOnParseCustomListFormat OnParseCustomListFormat();
    void SetOnParseCustomListFormat(TOnParseCustomListFormat handler);

    // --- Session and login ---
    void ConnectAndLogin(bool autoLogin = true, int timeout = -1);
    void PerformLogin();
    void NotifyAfterLogin();
    void SendTypeCommand();
    int SendCommandAnyReply(const std::string &command);

    // --- Directory and file commands ---
    void ChangeDirectory(const std::string &path);
    void ChangeToParentDirectory();
    std::string QueryCurrentDirectory();
    void MakeDirectory(const std::string &name);
    void RemoveDirectory(const std::string &name);
    void DeleteRemoteFile(const std::string &name);
    void RenameRemoteFile(const std::string &oldName, const std::string &newName);

    // --- Data connections and transfers ---
    virtual void NotifyAfterGet(TStream &stream);
    virtual void AbortTransfer();
    virtual void DropDataConnection();
    void TransferIn(const std::string &command, TStream &dest, bool resume);
    void TransferOut(const std::string &command, TStream &source, bool fromBeginning);
    void RequestPassiveAddress(std::string &host, int &port);
    void SendPortCommand(const TSimpleServer &binding);
    void ConfigureDataConnection();

    // --- Downloads and uploads ---
    bool ProbeResumeSupport();
    void RetrieveToStream(const std::string &remoteName, TStream &dest, bool resume);
    void RetrieveToFile(const std::string &remoteName, const std::string &localName, bool overwrite,
                        bool resume);
    void StoreFromStream(TStream &source, const std::string &remoteName, bool append);
    void StoreFile(const std::string &localName, const std::string &remoteName, bool append);

    // --- Listings ---
    void ListDirectory(std::vector<std::string> *dest, const std::string &specifier, bool details);
    TFTPListItems &ParsedListing();
    void PrepareListing();
    void NotifyCreateListing();
    void NotifyCheckListFormat(const std::string &line);

    // Raises EInvalidCommandText when `value` holds CR, LF or NUL, naming `what`.
    static void CheckCommandText(const std::string &value, const char *what);

private:
    // The download of RetrieveToStream without its OnAfterGet.
    void RetrieveWithoutNotice(const std::string &remoteName, TStream &dest, bool resume);
    TFTPTransferType FTransferType = ftBinary;
    TFtpProxySettings FProxySettings;

    // A transfer runs, from its first report to its closing reply: its handlers may abort it but
    // start nothing else, since that would take the transfer's replies or free its connection.
    bool FTransferRunning = false;
    void CheckNoTransfer() const;
    // A single command outside a transfer: a preliminary reply that it does not accept still has
    // a final one behind it, which is read before the error goes to the caller.
    int Command(const std::string &command, const std::vector<int> &accepted);

    // The time-out that ends an operation begun at `start`, telling the time since then: what the
    // user waited, not only the last of its waits.
    static EReadTimeout WholeWait(const EReadTimeout &timeout, std::chrono::steady_clock::time_point start);

    // Data connections: "ABOR" closed the data connection under the running transfer.
    bool FAbortPending = false;
    // A final reply that came on the control connection while the data flowed: the closing reply
    // when it is a success; the refusal that ended the transfer when it is not.
    std::optional<TRFCReply> FEarlyReply;
    int FRefusedCode = 0;
    void RunTransfer(bool download, const std::string &command, TStream &stream, bool flag);
    void MoveData(bool download, const std::string &command, TStream &stream, bool flag);
    void PassiveAddress(std::string &host, int &port);
    void PortCommand(const TSimpleServer &binding);
    // Runs while the data flows, whenever the control connection has input; false once the
    // closing reply is in.
    bool WatchControl(const std::string &command);
    void ReadClosingReply(const std::string &command);
    // Reads what the server still owes once a transfer has ended, `last` being the last final
    // reply read of it (0 for none). Raises nothing.
    void SettleTransferReplies(int last);
    [[noreturn]] void EndFailedTransfer(std::exception_ptr failure);

    // Listings: whether the last ListDirectory asked for details.
    bool FListingDetailed = true;
};

// The characters between the first and the second double quote of `text`.
std::string ExtractQuotedText(const std::string &text);

// The host and port of a 227 reply's first text line. Raises EConvertError for a port field that
// is missing or no integer, EProtocolReplyError (227) for one outside 0-255 or a port of 0.
void ParsePassiveReply(const std::string &line, std::string &host, int &port);

// The argument of a PORT command: "a,b,c,d,hi,lo" for a dotted address and a port.
std::string FormatPortArgument(const std::string &ip, int port);
