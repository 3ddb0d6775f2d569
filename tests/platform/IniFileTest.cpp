#include "IniFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

TEST(IniFile, MissingFileGivesDefaultsAndCreatesNothing)
{
    TempDir dir;
    TIniFile ini(dir / "settings.ini");
    EXPECT_EQ(ini.ReadString("cfg", "host", "fallback"), "fallback");
    EXPECT_FALSE(ini.ValueExists("cfg", "host"));
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini"));
}

TEST(IniFile, ReadsTable)
{
    TempDir dir;
    WriteWholeFile(dir / "s.ini", "top=level\r\n"
                                  "; note=not a key\r\n"
                                  "[other]\r\n"
                                  "host=wrong\r\n"
                                  "[CFG]\r\n"
                                  "  Host =  console  \r\n"
                                  "user=\r\n"
                                  "dup=first\r\n"
                                  "dup=second\r\n"
                                  "noequals\r\n"
                                  "eq=a=b\r\n"
                                  "[cfg]\r\n"
                                  "later=ignored\r\n");
    TIniFile ini(dir / "s.ini");
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"cfg", "host", "console"}, // names without regard to case, blanks trimmed
        {"Cfg", "HOST", "console"},
        {"cfg", "user", ""},              // present and empty: not the default
        {"cfg", "dup", "first"},          // the first of two keys
        {"cfg", "eq", "a=b"},             // only the first "=" separates
        {"cfg", "noequals", "<default>"}, // a line without "=" is no key
        {"cfg", "later", "<default>"},    // only the first section of a name counts
        {"other", "host", "wrong"},
        {"cfg", "; note", "<default>"}, // comments are no keys
        {"missing", "host", "<default>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.section << "/" << c.key;
}

TEST(IniFile, LongValueIsCutAt2047)
{
    TempDir dir;
    const std::string value(3000, 'v');
    WriteWholeFile(dir / "s.ini", "[cfg]\nhost=" + value + "\n");
    TIniFile ini(dir / "s.ini");
    EXPECT_EQ(ini.ReadString("cfg", "host", ""), value.substr(0, 2047));
}

TEST(IniFile, WritesCreateFileAndSectionAndKeepUnknownLines)
{
    TempDir dir;
    TIniFile ini(dir / "s.ini");
    ini.WriteString("cfg", "host", "box");
    ini.WriteString("cfg", "user", "");
    EXPECT_EQ(ReadWholeFile(dir / "s.ini"), "[cfg]\r\nhost=box\r\nuser=\r\n");

    WriteWholeFile(dir / "s.ini", "# kept\n[cfg]\nHOST=old\nextra line\n\n[more]\nk=v\n");
    ini.WriteString("CFG", "host", "new");
    ini.WriteString("cfg", "pass", "p");
    ini.WriteString("third", "a", "1");
    EXPECT_EQ(ReadWholeFile(dir / "s.ini"),
              "# kept\n[cfg]\nhost=new\nextra line\npass=p\n\n[more]\nk=v\n[third]\na=1\n");
    EXPECT_EQ(ini.ReadString("more", "k", ""), "v");
}

TEST(IniFile, DeleteKeyRemovesOnlyThatKey)
{
    TempDir dir;
    WriteWholeFile(dir / "s.ini", "[cfg]\nhost=h\npass=secret\nuser=u\n");
    TIniFile ini(dir / "s.ini");
    ini.DeleteKey("cfg", "PASS");
    EXPECT_EQ(ReadWholeFile(dir / "s.ini"), "[cfg]\nhost=h\nuser=u\n");
    ini.DeleteKey("cfg", "pass"); // nothing to remove: nothing written, nothing raised
    ini.DeleteKey("none", "pass");
    EXPECT_FALSE(ini.ValueExists("cfg", "pass"));
}

TEST(IniFile, FailedWriteRaisesWithFullPathAndLeavesNoTemporaryFile)
{
    TempDir dir;
    WriteWholeFile(dir / "plain", "a regular file, not a folder");
    const std::string path = dir / "plain/settings.ini";
    TIniFile ini(path);
    try {
        ini.WriteString("cfg", "host", "h");
        FAIL() << "no error";
    } catch (const EIniFileException &e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
    }
    EXPECT_THROW(ini.DeleteKey("cfg", "host"), EIniFileException);

    // Whole or not at all: a write leaves only the file itself in the folder.
    TIniFile good(dir / "s.ini");
    good.WriteString("cfg", "host", "h");
    int entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir.Path()))
        entries += e.path().filename() != "plain";
    EXPECT_EQ(entries, 1);
}

TEST(IniFile, TextThatWouldSplitALineIsRefused)
{
    TempDir dir;
    TIniFile ini(dir / "s.ini");
    EXPECT_THROW(ini.WriteString("cfg", "host", "a\r\n[evil]"), EIniFileException);
    EXPECT_THROW(ini.WriteString("cfg", std::string("k\0y", 3), "v"), EIniFileException);
    EXPECT_FALSE(std::filesystem::exists(dir / "s.ini"));
}

// What a write leaves in a folder besides the files named: nothing, not even a temporary file.
std::vector<std::string> OthersIn(const std::string &folder, const std::vector<std::string> &known)
{
    std::vector<std::string> others;
    for (const auto &e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

// The links a user may keep the settings behind: followed to the end, relative targets taken from
// the folder of the link that names them, the link itself never replaced.
TEST(IniFile, SymbolicLinksAreWrittenThroughToTheirLastTarget)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "app");
    std::filesystem::create_directories(dir / "store/deeper");
    struct Case {
        const char *Name;
        std::vector<std::pair<std::string, std::string>> Links; // link, its target as written
        const char *Target;                                     // the file that is written
        const char *Before;                                     // its content, null: none
    } cases[] = {
        {"relative link to a file in another folder",
         {{"app/s.ini", "../store/real.ini"}},
         "store/real.ini",
         "[cfg]\nhost=old\n"},
        {"chain of links, the second relative to its own folder",
         {{"app/s.ini", "../store/link.ini"}, {"store/link.ini", "deeper/real.ini"}},
         "store/deeper/real.ini",
         "[cfg]\nhost=old\n"},
        {"dangling link", {{"app/s.ini", "../store/new.ini"}}, "store/new.ini", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto &[link, target] : c.Links)
            std::filesystem::create_symlink(target, dir / link);
        if (c.Before)
            WriteWholeFile(dir / c.Target, c.Before);

        TIniFile ini(dir / "app/s.ini");
        ini.WriteString("cfg", "host", "new");
        EXPECT_EQ(ReadWholeFile(dir / c.Target), c.Before ? "[cfg]\nhost=new\n" : "[cfg]\r\nhost=new\r\n");
        for (const auto &[link, target] : c.Links) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir / link)) << link;
            EXPECT_EQ(std::filesystem::read_symlink(dir / link), target) << link;
        }
        EXPECT_EQ(OthersIn(dir / "app", {"s.ini"}), std::vector<std::string>{});
        EXPECT_EQ(OthersIn(dir / "store", {"real.ini", "link.ini", "new.ini", "deeper"}),
                  std::vector<std::string>{});
        EXPECT_EQ(OthersIn(dir / "store/deeper", {"real.ini"}), std::vector<std::string>{});

        for (const auto &[link, target] : c.Links)
            std::filesystem::remove(dir / link);
        std::filesystem::remove(dir / c.Target);
    }
}

// Links that lead nowhere writable end in the write's error, and leave the link as it was.
TEST(IniFile, LinksThatCannotBeFollowedRefuseTheWrite)
{
    TempDir dir;
    std::filesystem::create_symlink("missing-folder/s.ini", dir / "to-missing-folder.ini");
    std::filesystem::create_symlink("loop-b.ini", dir / "loop-a.ini");
    std::filesystem::create_symlink("loop-a.ini", dir / "loop-b.ini");
    for (const char *name : {"to-missing-folder.ini", "loop-a.ini"}) {
        SCOPED_TRACE(name);
        TIniFile ini(dir / name);
        EXPECT_THROW(ini.WriteString("cfg", "host", "h"), EIniFileException);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name));
    }
    EXPECT_EQ(OthersIn(dir.Path(), {"to-missing-folder.ini", "loop-a.ini", "loop-b.ini"}),
              std::vector<std::string>{});
}

// A file larger than any settings is read only as far as MaxFileSize: what lies there is found,
// what lies beyond is not, and no write replaces the file, since it would lose what was not read.
TEST(IniFile, FileBeyondTheBoundIsReadAsFarAsItAndNotWrittenOver)
{
    TempDir dir;
    const std::string path = dir / "s.ini";
    const std::string head = "[cfg]\nhost=near\n";
    std::string data = head + std::string(TIniFile::MaxFileSize - head.size() - 1, ';') + "\n";
    ASSERT_EQ(data.size(), TIniFile::MaxFileSize);
    TIniFile ini(path);

    // A file of exactly the bound is read and written whole.
    WriteWholeFile(path, data);
    EXPECT_EQ(ini.ReadString("cfg", "host", "-"), "near");
    ini.WriteString("cfg", "host", "changed");
    EXPECT_EQ(ReadWholeFile(path), "[cfg]\nhost=changed\n" + data.substr(head.size()));

    data += "user=far\n";
    WriteWholeFile(path, data);
    EXPECT_EQ(ini.ReadString("cfg", "host", "-"), "near");
    EXPECT_EQ(ini.ReadString("cfg", "user", "-"), "-");
    EXPECT_FALSE(ini.ValueExists("cfg", "user"));
    EXPECT_THROW(ini.WriteString("cfg", "host", "new"), EIniFileException);
    EXPECT_THROW(ini.DeleteKey("cfg", "host"), EIniFileException);
    EXPECT_EQ(ReadWholeFile(path), data);
    EXPECT_EQ(OthersIn(dir.Path(), {"s.ini"}), std::vector<std::string>{});
}

// A file the user may not write stays as it is, also where the rename would get past its
// protection, and also for an administrator where it is marked read-only for everybody.
TEST(IniFile, WriteProtectedFileIsLeftAsItIs)
{
    TempDir dir;
    const std::string path = dir / "s.ini";
    const std::string before = "[cfg]\nhost=old\n";
    WriteWholeFile(path, before);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    struct stat was {
    };
    ASSERT_EQ(::stat(path.c_str(), &was), 0);

    TIniFile ini(path);
    try {
        ini.WriteString("cfg", "host", "new");
        FAIL() << "no error";
    } catch (const EIniFileException &e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
    }
    EXPECT_THROW(ini.DeleteKey("cfg", "host"), EIniFileException);
    struct stat now {
    };
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_mode, was.st_mode);
    EXPECT_EQ(ReadWholeFile(path), before);
    EXPECT_EQ(OthersIn(dir.Path(), {"s.ini"}), std::vector<std::string>{});

    // Through a link to it, the same.
    std::filesystem::create_symlink("s.ini", dir / "link.ini");
    EXPECT_THROW(TIniFile(dir / "link.ini").WriteString("cfg", "host", "new"), EIniFileException);
    EXPECT_EQ(ReadWholeFile(path), before);
}

// A file the user may write is replaced whole, keeping its permissions, owner and group. Only an
// administrator can set up a file of another owner and group to show that.
TEST(IniFile, ReplacedFileKeepsItsModeOwnerAndGroup)
{
    TempDir dir;
    const std::string path = dir / "s.ini";
    WriteWholeFile(path, "[cfg]\nhost=old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool administrator = ::geteuid() == 0;
    // The user and group that unprivileged services run as, on every Debian system.
    const uid_t owner = administrator ? 65534 : ::geteuid();
    const gid_t group = administrator ? 65534 : ::getegid();
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);

    TIniFile(path).WriteString("cfg", "host", "new");
    struct stat now {
    };
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(now.st_uid, owner);
    EXPECT_EQ(now.st_gid, group);
    EXPECT_EQ(ReadWholeFile(path), "[cfg]\nhost=new\n");
    if (!administrator)
        GTEST_SKIP() << "owner and group of another user need an administrator to set up";
}

} // namespace
