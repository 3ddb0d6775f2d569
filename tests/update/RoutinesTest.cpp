// The unit's plain routines and naming rules, from tables.
#include "Exceptions.h"
#include "NetUpdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(NetUpdateRoutines, FileVersionString)
{
    const struct {
        const char *Stamp, *Text;
    } cases[] = {
        {"1.2.0.0", "1.2.0.0"},
        {"2.0.1.15", "2.0.1.15"},
        {"01.002.0.0", "1.2.0.0"}, // no leading zeros
        {"65535.65535.65535.65535", "65535.65535.65535.65535"},
        {"1.2", "1.2.0.0"}, // missing parts are 0
        {"", ""},           // no version information
        {"1.2.0.0.0", ""},
        {"65536.0.0.0", ""}, // each part is 16 bits
        {"1.x.0.0", ""},
        {"1..0.0", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileVersionString(c.Stamp), c.Text) << "stamp \"" << c.Stamp << "\"";
}

TEST(NetUpdateRoutines, HttpStatusFromHeadersRewritesAndReadsTheStatus)
{
    std::vector<std::string> lines = {"HTTP/1.1 200 OK",
                                      "Content-Length: 5120",
                                      "Last-Modified: Mon, 15 Jan 2007",
                                      "X-Two:  blanks",
                                      "Odd:",
                                      "no colon here"};
    EXPECT_EQ(HttpStatusFromHeaders(lines), 200);
    EXPECT_EQ(lines, (std::vector<std::string>{"HTTP/1.1 200 OK", "CONTENT-LENGTH=5120",
                                               "LAST-MODIFIED=MON, 15 JAN 2007", "X-TWO= BLANKS",
                                               "ODD=", "NO COLON HERE"}));

    const struct {
        const char *StatusLine;
        int Status;
    } cases[] = {
        {"HTTP/1.0 404 Not Found", 404}, {"HTTP/1.0 404", 404},
        {"HTTP/1.1 302 Found", 302},     {"404", 404}, // no blank: nothing dropped
        {"HTTP/1.1 200OK", 200},
    };
    for (const auto &c : cases) {
        std::vector<std::string> one = {c.StatusLine};
        EXPECT_EQ(HttpStatusFromHeaders(one), c.Status) << c.StatusLine;
    }

    std::vector<std::string> none;
    EXPECT_EQ(HttpStatusFromHeaders(none), 0);
    std::vector<std::string> bad = {"HTTP/1.1 OK"};
    try {
        HttpStatusFromHeaders(bad);
        FAIL() << "no conversion error";
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
}

TEST(NetUpdateRoutines, HttpContentLengthAndLastModified)
{
    EXPECT_EQ(HttpContentLength({"HTTP/1.1 200 OK", "CONTENT-LENGTH=5120"}), 5120);
    EXPECT_EQ(HttpContentLength({"content-length=1023"}), 1023);               // names without regard to case
    EXPECT_EQ(HttpContentLength({"CONTENT-LENGTH=1", "CONTENT-LENGTH=2"}), 1); // first match
    EXPECT_EQ(HttpContentLength({"CONTENT-LENGTH=8589934592"}), 8589934592LL);
    EXPECT_EQ(HttpContentLength({"CONTENT-LENGTH="}), 0);
    EXPECT_EQ(HttpContentLength({"CONTENT-TYPE=TEXT/HTML"}), 0);
    EXPECT_THROW(HttpContentLength({"CONTENT-LENGTH=12KB"}), EConvertError);

    EXPECT_EQ(HttpLastModified({"LAST-MODIFIED=MON, 15 JAN 2007 10:00:00 GMT"}),
              "MON, 15 JAN 2007 10:00:00 GMT");
    EXPECT_EQ(HttpLastModified({"CONTENT-LENGTH=5"}), "");
}

TEST(NetUpdateRoutines, UrlHostPart)
{
    const struct {
        const char *Url, *Host;
    } cases[] = {
        {"http://update.example/files/tool", "update.example"},
        {"http://update.example:8080/files/tool", "update.example:8080"},
        {"https://secure.example/tool", "secure.example"},
        {"http://update.example", "update.example"}, // no "/" after the host
        {"http://user:secret@update.example/tool", "update.example"},
        {"http://127.0.0.1:81/a", "127.0.0.1:81"},
        {"http://[::1]:81/a", "[::1]:81"},
        {"update.example/tool", ""}, // no scheme: no host
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlHostPart(c.Url), c.Host) << c.Url;
}

TEST(NetUpdateRoutines, NamesOfTheExecutable)
{
    const struct {
        const char *Exe, *Base, *Info;
    } cases[] = {
        {"/opt/t/tool.exe", "tool", "/opt/t/tool.inf"},
        {"/opt/t/my.tool.exe", "myexe", "/opt/t/my.tool.inf"},
        {"/opt/t/TOOL.EXE", "TOOL", "/opt/t/TOOL.inf"},
        {"/opt/t/a.b", "a", "/opt/t/a.inf"}, // fewer than six left: all of them go
        {"/opt/t/tarnwick", "tarnwick", "/opt/t/tarnwick.inf"},
        {"/opt/v1.2/tarnwick", "tarnwick", "/opt/v1.2/tarnwick.inf"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExeBaseName(c.Exe), c.Base) << c.Exe;
        EXPECT_EQ(InfoFileNameOf(c.Exe), c.Info) << c.Exe;
    }
}

TEST(NetUpdateRoutines, PackageFileName)
{
    const struct {
        const char *UrlBase, *Name;
    } cases[] = {
        {"http://update.example/files/tool", "tool.zip"},
        {"http://update.example/files/", ".zip"}, // ending in "/"
        {"https://update.example/tool", "tool.zip"},
        {"tool", "ool.zip"}, // the first character is never taken
        {"/tool", "tool.zip"},
        {"", ".zip"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PackageFileName(c.UrlBase), c.Name) << c.UrlBase;
}

} // namespace
