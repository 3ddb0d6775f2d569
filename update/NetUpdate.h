#pragma once
// Self-update: the update component TNetUpdate and its dialog TNetDialog. The dialog reads the
// update address from the information file beside the executable, compares the version the
// update site publishes with the program's own, downloads the package and opens it; the end of
// every download reaches the component as the window message WM_UPDATEEND.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QGroupBox;
class QLabel;
class QProgressBar;
class QToolButton;
class THttpClient;
class TPackageFile;
enum class THttpRequest;

// Scoped, so that the values' plain names (TempDir ...) stay free for other uses.
enum class TTargetDir : uint8_t { TempDir = 0, AppDir = 1, SaveAsDir = 2 };
enum class TRequestMode : uint8_t { NoRequest = 0, VersionRequest = 1, DownloadRequest = 2 };

// WM_USER + 1: WParam is the download's error code (0 = success), LParam 0.
constexpr uint32_t WM_UPDATEEND = 1025;

// Codes a download ends with when the HTTP exchange completed but gave no good package. A final
// answer other than 200 ends with its status code (206, 404, 500 ...); failures of the
// transport, and answers that break HTTP's framing, end with the HTTP client's codes.
constexpr uint16_t ErrPackageWrite = 2001;
constexpr uint16_t ErrPackageIncomplete = 2002; // begins as a zip archive, but its end record is missing
constexpr uint16_t ErrPackageNotZip = 2003;
constexpr uint16_t ErrPackageSave = 2004;
constexpr uint16_t ErrPackageStatus = 2005; // a status line without a status code

// A window message, posted to a QObject that stands for the window.
class TWindowMessage : public QEvent
{
public:
    TWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
        : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam)
    {
    }
    static QEvent::Type EventType();

    uint32_t Msg;
    uintptr_t WParam;
    intptr_t LParam;
};

// Queues the message for `window`; it is handled later from the event loop, in posting order,
// and dropped when the window is gone by then.
void PostWindowMessage(QObject *window, uint32_t msg, uintptr_t wParam, intptr_t lParam);

// A hidden window: every message that reaches it goes to WndProc.
class TMessageWindow : public QObject
{
public:
    std::function<void(TWindowMessage &Message)> WndProc;

protected:
    bool event(QEvent *e) override;
};

// The program file the dialog works for: its full path (its folder, its name, the information
// file beside it) and the version the build stamped into it.
struct TProgramInfo {
    std::string ExeName;
    std::string VersionStamp; // "major.minor.release.build"; empty: no version information
    static TProgramInfo ThisProgram();
};

// The routines of the unit.

// The program's version resource is the project version that the build compiles in; this is its
// text as the version query gave it: four numbers of 16 bits (missing parts 0) without leading
// zeros, joined by "."; empty when the stamp holds no such version.
std::string FileVersionString(std::string_view versionStamp);
// Rewrites every header line into NAME=VALUE (upper case, the first ":" and one blank after it
// become "=") and returns the status code of the first line. 0 when there is no line; raises
// EConvertError when the status line has no digits after its first blank.
int HttpStatusFromHeaders(std::vector<std::string> &headerLines);
// Of rewritten header lines: CONTENT-LENGTH (0 when missing or empty; EConvertError when not a
// number) and LAST-MODIFIED (empty when missing).
int64_t HttpContentLength(const std::vector<std::string> &headerLines);
std::string HttpLastModified(const std::vector<std::string> &headerLines);
// The host of an address, with its port when the address names one; empty when it has none.
std::string UrlHostPart(const std::string &url);

// The executable's name without folder, less the six characters from its first ".".
std::string ExeBaseName(const std::string &exeName);
// The executable's path with its extension replaced by ".inf".
std::string InfoFileNameOf(const std::string &exeName);
// The characters of the address after its last "/" (its first character never counts), + ".zip".
std::string PackageFileName(const std::string &urlBase);

class TNetDialog : public QWidget
{
public:
    explicit TNetDialog(const TProgramInfo &program, QWidget *parent = nullptr);
    ~TNetDialog() override;

    QLabel *lblCurrVersion;
    QWidget *Panel1;
    QToolButton *btnInfo;
    QToolButton *btnDownload;
    QToolButton *btnAbort;
    QProgressBar *pbSize;
    QGroupBox *gbHomeSite;
    QLabel *lblNewVer;
    QLabel *lblFSize;
    QLabel *lblModified;

    // Written by the owning component before each showing.
    QPointer<QObject> NotifyWindow;
    bool AutoExtract = false;
    std::string SourceURL;
    TTargetDir TargetDir = TTargetDir::TempDir;
    // Full path of the latest download's package file; read when WM_UPDATEEND arrives.
    std::string DownloadFileName;
    // The longest each request of the version check may take as a whole. Its answers are a few
    // lines, Abort cannot stop the check, and a site that trickles them would otherwise keep it
    // busy for days.
    int VersionCheckTimeLimitMs = 60000;

    TRequestMode Mode() const { return RequestMode; }
    const std::string &LocalVersionText() const { return LocalVersion; }
    // Bytes of the running or latest download written so far.
    int64_t Received() const { return BytesReceived; }

    void SetButtonsEnabled(bool enabled);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void btnInfoClick();
    void btnDownloadClick();
    void btnAbortClick();
    void HttpCliHeaderData(THttpClient &Sender);
    void HttpCliDocData(THttpClient &Sender, const char *Buffer, int64_t Len);
    void HttpCliRequestDone(THttpClient &Sender, THttpRequest RqType, uint16_t Error);
    // The version check's and the download's parts of the two handlers above; the version
    // check's request-done part gives false when the handler ends at once.
    void VersionDocData(THttpClient &Sender, const char *Buffer, int64_t Len);
    bool VersionRequestDone(THttpClient &Sender, THttpRequest RqType, uint16_t Error, std::string reason);
    void DownloadDocData(THttpClient &Sender, const char *Buffer, int64_t Len);
    void DownloadRequestDone(THttpClient &Sender, uint16_t Error, std::string reason);
    // Ends the running request through the failure branch with this code and text.
    void FailRequest(THttpClient &Sender, uint16_t code, const std::string &reason);
    void ErrorBox(const QString &text);
    std::string ExeFolder() const;

    TProgramInfo Program;
    bool AbortRequested = false;
    bool RequestPending = false;
    // The request-done handler of the version check's HEAD raised: the check goes no further.
    bool VersionCheckBroken = false;
    int HttpStatus = 200;
    int64_t PackageSizeKb = 0;
    int64_t BytesReceived = 0;
    TRequestMode RequestMode = TRequestMode::NoRequest;
    std::string UrlBase;
    std::string InfoFileName;
    std::string LastModified;
    std::string RemoteVersion;
    std::string LocalVersion;
    std::vector<std::string> HeaderLines;
    std::vector<std::string> VersionDoc;
    std::string VersionDocText;  // every block of the version document, before it is split
    int64_t VersionDocBytes = 0; // as received, zero bytes included
    std::vector<std::string> InfoLines;
    std::unique_ptr<THttpClient> HttpCli;
    std::unique_ptr<TPackageFile> PackageFile;
    // Why the dialog itself ended the running request (0: it did not).
    uint16_t FailureCode = 0;
    std::string FailureText;
};

class TNetUpdate;
// FName: full path of the latest download's package file; Error: 0 on success.
using TUpdateEndEvent = std::function<void(TNetUpdate &Sender, std::string FName, int32_t Error)>;

class TNetUpdate : public QObject
{
public:
    explicit TNetUpdate(QObject *owner, const TProgramInfo &program = TProgramInfo::ThisProgram());
    ~TNetUpdate() override;

    bool AutoExtract = true;
    TTargetDir TargetDir = TTargetDir::TempDir;
    std::string SourceURL;
    TUpdateEndEvent OnUpdateEnd;

    // Hands the settings to the dialog and shows it without waiting for it.
    void ShowDialog();

    TNetDialog &Dialog() const { return *FDialog; }

private:
    void HiddenWindowProc(TWindowMessage &Message);
    void WMUpdateEnd(TWindowMessage &Message);

    std::unique_ptr<TMessageWindow> MessageWindow;
    std::unique_ptr<TNetDialog> FDialog;
};
