#pragma once
// An update component for a program "tool.exe" in a folder of the test's own, an information
// file that points at the loopback HTTP server, scripted boxes, and the update-end events seen.

#include "HttpTestServer.h"
#include "NetUpdate.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A number as a zip archive holds it: `bytes` bytes, least significant first.
inline std::string ZipField(uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

struct TZipMember {
    std::string Name;
    std::string Data;
};

// A zip archive of stored files: their local headers and data, the central directory, then the
// end record with `comment` as the archive's comment. With `zip64`, as writers make an archive
// beyond the end record's limits: the end record holds all ones in place of the counts, the
// directory's size and its offset, and a zip64 end record and its locator before it hold them.
inline std::string ZipArchive(const std::vector<TZipMember> &members, const std::string &comment = {},
                              bool zip64 = false)
{
    const auto le = ZipField;
    std::string locals, central;
    for (const auto &m : members) {
        uint32_t crc = 0xFFFFFFFF;
        for (unsigned char c : m.Data) {
            crc ^= c;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc = ~crc;
        // version, flags, method (stored), time, date, crc, sizes, name length, extra length
        const std::string fields = le(20, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0x21, 2) + le(crc, 4) +
                                   le(m.Data.size(), 4) + le(m.Data.size(), 4) + le(m.Name.size(), 2) +
                                   le(0, 2);
        central += std::string("PK\x01\x02", 4) + le(20, 2) + fields + le(0, 2) + le(0, 2) + le(0, 2) +
                   le(0, 4) + le(locals.size(), 4) + m.Name;
        locals += std::string("PK\x03\x04", 4) + fields + m.Name + m.Data;
    }
    std::string zip64Records;
    uint64_t count = members.size(), size = central.size(), offset = locals.size();
    if (zip64) {
        const uint64_t recordAt = locals.size() + central.size();
        zip64Records = std::string("PK\x06\x06", 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) +
                       le(0, 4) + le(count, 8) + le(count, 8) + le(size, 8) + le(offset, 8) +
                       std::string("PK\x06\x07", 4) + le(0, 4) + le(recordAt, 8) + le(1, 4);
        count = 0xFFFF;
        size = offset = 0xFFFFFFFF;
    }
    const std::string end = std::string("PK\x05\x06", 4) + le(0, 2) + le(0, 2) + le(count, 2) + le(count, 2) +
                            le(size, 4) + le(offset, 4) + le(comment.size(), 2) + comment;
    return locals + central + zip64Records + end;
}

// A whole zip archive of `count` bytes (at least 114 + the comment): one stored file of random
// bytes, its central directory, and the end record with `comment` as the archive's comment.
inline std::string ZipBytes(size_t count, uint32_t seed = 1, const std::string &comment = {})
{
    const std::string name = "tool.exe";
    const size_t overhead = 30 + name.size() + 46 + name.size() + 22 + comment.size();
    return ZipArchive({{name, RandomBytes(count - overhead, seed)}}, comment);
}

// The names in a folder.
inline std::set<std::string> FilesIn(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

class UpdateTest : public ::testing::Test
{
protected:
    struct EndSeen {
        std::string FName;
        int32_t Error;
        size_t BoxesBefore; // boxes shown before the event arrived
    };

    TempDir Dir{"tarnwick-update"};
    THttpTestServer Server;
    TScriptedDialogs Boxes;
    std::unique_ptr<TNetUpdate> Update;
    std::vector<EndSeen> Ends;

    std::string ExeName() const { return Dir / "tool.exe"; }
    // The address the information file gives: the package is at "/files/tool.zip".
    std::string UrlBase() const { return Server.Url("/files/tool"); }

    void WriteInfo(const std::string &lines) { WriteWholeFile(Dir / "tool.inf", lines); }

    // Component and dialog as the main window makes them, for the program in Dir.
    void MakeUpdate(const std::string &version = "1.2.0.0", const std::string &exeName = {})
    {
        Update = std::make_unique<TNetUpdate>(nullptr,
                                              TProgramInfo{exeName.empty() ? ExeName() : exeName, version});
        Update->OnUpdateEnd = [this](TNetUpdate &, std::string fName, int32_t error) {
            Ends.push_back({fName, error, Boxes.Calls.size()});
        };
    }

    // Information file, component, shown dialog.
    void Open(const std::string &version = "1.2.0.0")
    {
        WriteInfo("tool=" + UrlBase() + "\r\n");
        MakeUpdate(version);
        Update->ShowDialog();
    }

    TNetDialog &Dlg() { return Update->Dialog(); }

    // The HEAD of the package and the version document, as a site serves them.
    void ServeCheck(const std::string &versionDoc, const std::string &contentLength = "40960")
    {
        Server.Route("HEAD", "/files/tool.zip",
                     THttpResponse()
                         .Header("Content-Length", contentLength)
                         .Header("Last-Modified", "Mon, 15 Jan 2007 10:00:00 GMT"));
        Server.Route("GET", "/files/tool.ver", THttpResponse().BodyInBlocks(versionDoc, 1));
    }

    // "New version ?" and everything up to the end of the version document.
    void RunCheck()
    {
        const int gets = Server.Count("GET", "/files/tool.ver");
        Dlg().btnInfo->click();
        ASSERT_TRUE(WaitFor([&] {
            return Server.Count("GET", "/files/tool.ver") > gets && Dlg().Mode() == TRequestMode::NoRequest;
        }));
    }

    // "Download" and everything up to the update-end event.
    void RunDownload()
    {
        const size_t ends = Ends.size();
        Dlg().btnDownload->click();
        ASSERT_TRUE(WaitFor([&] { return Ends.size() > ends; }));
    }

    QString Label(const QLabel *label) const { return label->text(); }
};
