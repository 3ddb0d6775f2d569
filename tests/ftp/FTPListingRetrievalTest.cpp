// Listing retrieval: LIST and NLST over a data connection, the kept lines and their parsed form,
// against pyftpdlib; blank lines in a listing against the scripted peer.

#include "FTPClient.h"
#include "FTPClientTestSupport.h"
#include "PyFtpServer.h"
#include "ScriptedPeer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace ftptest;

namespace
{

// Runs listings through a real server and, where the exact bytes matter, through a scripted peer.
// ListDirectory fetches the lines into ListingLines and, if given, a caller's vector;
// ParsedListing turns them into entries when first asked and then hands out the same collection
// until another listing succeeds. A listing that fails must leave all three as they were. This
// struct holds the kind and size that the tests compare for each name.
struct Seen {
    TFTPItemKind Kind;
    int64_t Size;
    bool operator==(const Seen &) const = default;
};

// Keyed by name, so the order in which the server lists its files doesn't matter. Two entries of
// the same name would fall together, with the later one winning.
std::map<std::string, Seen> EntriesOf(const TFTPListItems &items)
{
    std::map<std::string, Seen> out;
    for (int i = 0; i < items.Count(); ++i)
        out[items.EntryAt(i).EntryName] = {items.EntryAt(i).ItemKind, items.EntryAt(i).SizeInBytes};
    return out;
}

// Members are built in the order written and destroyed in reverse. Root has to come first because
// Server needs its path, and this way the folder outlives both the server and the client.
struct ListingOnRealServer : ::testing::Test {
    TempDir Root{"tarnwick-listing"};
    // The lambda is called on the spot, so that the options are complete, mask mode included, when
    // the server is constructed.
    PyFtpServer Server{Root.Path(), [] {
                           PyFtpServer::Options o;
                           o.Mask = PyFtpServer::MaskMode::Filter;
                           return o;
                       }()};
    TFTPClient Client;

    void SetUp() override
    {
        // Three folders and three files make the six lines the tests count on. Two names end in
        // .xbe, one of them in capitals, and "empty" and "games" have nothing in them. An entry
        // added here changes those counts.
        std::filesystem::create_directory(Root / "games");
        std::filesystem::create_directory(Root / "Saves");
        std::filesystem::create_directory(Root / "empty");
        WriteWholeFile(Root / "a.xbe", std::string(123, 'a'));
        WriteWholeFile(Root / "B.XBE", "");
        WriteWholeFile(Root / "notes.txt", std::string(70000, 'n'));
        LogInto(Client, Server);
    }
};

TEST_F(ListingOnRealServer, ListIsParsedIntoEntriesOfTheServedFolder)
{
    // The same client lists twice, so the second round also shows that a new listing replaces the
    // parsed one.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        Client.Passive = passive;
        Client.ListDirectory(nullptr, "", true);
        EXPECT_EQ(Client.ListingLines.size(), 6u);
        TFTPListItems &items = Client.ParsedListing();
        EXPECT_EQ(items.LineFormat, lfUnix);
        const std::map<std::string, Seen> expected = {
            {"games", {ikDirectory, 0}}, {"Saves", {ikDirectory, 0}}, {"empty", {ikDirectory, 0}},
            {"a.xbe", {ikFile, 123}},    {"B.XBE", {ikFile, 0}},      {"notes.txt", {ikFile, 70000}},
        };
        // A copy, so the folder sizes can be set to 0 before comparing. The count check in the
        // loop below keeps operator[] from inserting a folder that the listing lacked.
        std::map<std::string, Seen> got = EntriesOf(items);
        // Directory sizes are the file system's; only their kind is checked.
        for (const char *dir : {"games", "Saves", "empty"})
            if (got.count(dir))
                got[dir].Size = 0;
        EXPECT_EQ(got, expected);
    }
}

TEST_F(ListingOnRealServer, EmptyDirectoryGivesAnEmptyCollectionWithoutDetection)
{
    int checks = 0;
    // Counts how often the client asks about a layout. With no line to look at it must not ask at
    // all.
    Client.OnCheckListFormat = [&](TFTPClient &, const std::string &, TFTPListFormat &) { ++checks; };
    // Starts out filled, to show that a successful but empty listing clears the vector instead of
    // leaving it alone.
    std::vector<std::string> dest = {"old"};
    Client.ListDirectory(&dest, "empty", true);
    EXPECT_TRUE(dest.empty());
    EXPECT_TRUE(Client.ListingLines.empty());
    EXPECT_EQ(Client.ParsedListing().Count(), 0);
    EXPECT_EQ(checks, 0);
}

TEST_F(ListingOnRealServer, RefusedListingKeepsThePreviousOne)
{
    Client.ListDirectory(nullptr, "", true);
    // The address is kept as well as the count: after the refusal the same collection must come
    // back, not an equal one parsed again.
    TFTPListItems *before = &Client.ParsedListing();
    const int count = before->Count();
    const std::vector<std::string> lines = Client.ListingLines;
    std::vector<std::string> dest = {"kept"};
    try {
        Client.ListDirectory(&dest, "missing", true);
        ADD_FAILURE() << "no error";
    } catch (const EProtocolReplyError &e) {
        EXPECT_EQ(e.ReplyErrorCode, 550);
    }
    EXPECT_EQ(dest, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(Client.ListingLines, lines);
    EXPECT_EQ(&Client.ParsedListing(), before);
    EXPECT_EQ(Client.ParsedListing().Count(), count);
}

TEST_F(ListingOnRealServer, ListingPastItsBoundIsRefusedAndTheSessionGoesOn)
{
    // 300 empty files and the six entries from SetUp make 306 lines.
    for (int i = 0; i < 300; ++i)
        WriteWholeFile(Root / ("file-" + std::to_string(i) + ".bin"), "");
    Client.ListDirectory(nullptr, "", true);
    ASSERT_EQ(Client.ListingLines.size(), 306u);
    const std::vector<std::string> lines = Client.ListingLines;
    TFTPListItems *before = &Client.ParsedListing();

    // Far too small for this folder: at only 14 bytes a line, 306 lines already come to 4284. The
    // listing breaks off while data is arriving, which is harder to recover from than a refusal by
    // the server.
    Client.MaxListingSize = 4096;
    std::vector<std::string> dest = {"kept"};
    try {
        Client.ListDirectory(&dest, "", true);
        ADD_FAILURE() << "no error";
    } catch (const EFTPListingTooLong &e) {
        EXPECT_STREQ(e.what(), "The directory listing is too long.");
    }
    EXPECT_EQ(dest, (std::vector<std::string>{"kept"}));
    EXPECT_EQ(Client.ListingLines, lines);
    EXPECT_EQ(&Client.ParsedListing(), before);
    EXPECT_EQ(Client.DataConnection, nullptr);
    // The server's closing reply was read: each later command meets its own.
    EXPECT_EQ(Client.QueryCurrentDirectory(), "/");
    // With room again, the same client fetches the same folder and gets the lines it had before
    // the failure.
    Client.MaxListingSize = 64 * 1024 * 1024;
    Client.ListDirectory(&dest, "", true);
    EXPECT_EQ(dest, lines);
}

TEST_F(ListingOnRealServer, CommandLinesAndNamesOnlyListings)
{
    std::vector<std::string> dest;
    Client.ListDirectory(&dest, "*.xbe", true);
    EXPECT_EQ(dest.size(), 2u);
    // An empty argument sends the bare command with no blank after it, and false asks for NLST
    // instead of LIST.
    Client.ListDirectory(&dest, "", false);
    EXPECT_EQ(dest.size(), 6u);
    // Names only: detected as names, whatever the lines look like.
    TFTPListItems &names = Client.ParsedListing();
    EXPECT_EQ(names.LineFormat, lfNamesOnly);
    EXPECT_EQ(EntriesOf(names).count("a.xbe"), 1u);
    // The trailing blanks are cut before the command goes out, as the recorded "LIST games" shows.
    Client.ListDirectory(&dest, "games  ", true);
    EXPECT_TRUE(dest.empty());
    std::vector<std::string> commands;
    // A PORT line carries the client's own address and port, which the test can't know beforehand,
    // so these lines are left out.
    for (const std::string &line : CommandsAfterLogin(Client, Server))
        if (line.rfind("PORT ", 0) != 0)
            commands.push_back(line);
    EXPECT_EQ(commands, (std::vector<std::string>{"LIST *.xbe", "NLST", "LIST games"}));
}

// Follows one collection through its life: the owner's handler creates it, the layout is detected
// once and offered to a second handler, and the result is kept. The next listing drops it, and
// setting a custom parser then builds a new one.
TEST_F(ListingOnRealServer, ParsedOnceOnDemandThroughTheOwnersEvents)
{
    struct CountingItems : TFTPListItems {
        // DetectFormat is const, so the count is kept outside the object and reached through a
        // pointer.
        int *Detections;
        explicit CountingItems(int *detections) : Detections(detections) {}
        TFTPListFormat DetectFormat(const std::string &line, bool details) const override
        {
            ++*Detections;
            return TFTPListItems::DetectFormat(line, details);
        }
    };
    int detections = 0;
    std::vector<std::string> checked;
    Client.OnCreateFTPList = [&](TFTPClient &, std::unique_ptr<TFTPListItems> &list) {
        list = std::make_unique<CountingItems>(&detections);
    };
    Client.OnCheckListFormat = [&](TFTPClient &, const std::string &line, TFTPListFormat &format) {
        checked.push_back(line);
        // The handler receives the layout already detected and may replace it. Names only is
        // chosen because its effect is easy to see: the whole line becomes the name.
        EXPECT_EQ(format, lfUnix);
        format = lfNamesOnly;
    };
    Client.ListDirectory(nullptr, "*.xbe", true);
    TFTPListItems &first = Client.ParsedListing();
    TFTPListItems &second = Client.ParsedListing();
    EXPECT_EQ(&first, &second);
    EXPECT_NE(dynamic_cast<CountingItems *>(&first), nullptr);
    // Two calls to ParsedListing, one detection.
    EXPECT_EQ(detections, 1);
    EXPECT_EQ(checked, (std::vector<std::string>{Client.ListingLines.at(0)}));
    // The handler's layout holds: the whole lines became the names.
    ASSERT_EQ(first.Count(), 2);
    EXPECT_EQ(first.EntryAt(0).EntryName, Client.ListingLines.at(0));

    // A custom parser set with no collection in existence builds one at once.
    Client.ListDirectory(nullptr, "*.xbe", true);
    // Fetching a listing only discards the old collection. Nothing is parsed until someone asks.
    EXPECT_EQ(Client.ListingCache, nullptr);
    Client.SetOnParseCustomListFormat([](TFTPListItem &) {});
    EXPECT_NE(Client.ListingCache, nullptr);
    // One detection for the first listing and one for the collection that setting the parser has
    // just built.
    EXPECT_EQ(detections, 2);
    EXPECT_TRUE(static_cast<bool>(Client.OnParseCustomListFormat()));
}

// Blank lines are part of what was received, so they stay in the caller's vector and in
// ListingLines. They are passed over in detection and give no entries: four lines, two entries.
TEST(ListingLines, BlankLinesAreKeptAndDetectionReadsTheFirstRealLine)
{
    const std::string dir = "drwxr-xr-x 1 user group 0 Jan 01 10:00 games";
    const std::string file = "-rw-r--r-- 1 user group 5 Jan 01 10:00 a.xbe";
    ScriptedPeer peer;
    ScriptLogin(peer).Expect("PASV").PassiveListen().DataAccept().Expect("LIST").Reply("150 here");
    // The data opens with an empty line. If detection read that one, the layout would not come out
    // as lfUnix.
    peer.DataSend("\r\n" + dir + "\r\n\r\n" + file + "\r\n").DataClose().Reply("226 done");
    peer.Start();
    TFTPClient client;
    LogInto(client, peer);
    // The script waits for PASV, so the mode has to be set before the listing is requested.
    client.Passive = true;
    std::vector<std::string> checked;
    client.OnCheckListFormat = [&](TFTPClient &, const std::string &line, TFTPListFormat &) {
        checked.push_back(line);
    };
    std::vector<std::string> dest;
    client.ListDirectory(&dest, "", true);
    const std::vector<std::string> expected = {"", dir, "", file};
    EXPECT_EQ(dest, expected);
    EXPECT_EQ(client.ListingLines, expected);
    const TFTPListItems &items = client.ParsedListing();
    EXPECT_EQ(checked, (std::vector<std::string>{dir}));
    EXPECT_EQ(items.LineFormat, lfUnix);
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.EntryAt(0).EntryName, "games");
    EXPECT_EQ(items.EntryAt(1).EntryName, "a.xbe");
    EXPECT_TRUE(peer.Finish()) << peer.Report();
}

// Asking too early is no error: the caller gets a reference to a collection with no entries.
TEST(ListingLines, ParsedListingBeforeAnyListingIsEmpty)
{
    TFTPClient client;
    EXPECT_EQ(client.ParsedListing().Count(), 0);
}

} // namespace
