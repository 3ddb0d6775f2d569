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

// A zip package as far as its signature goes.
inline std::string ZipBytes(size_t count, uint32_t seed = 1)
{
    return std::string("PK\x03\x04", 4) + RandomBytes(count - 4, seed);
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
