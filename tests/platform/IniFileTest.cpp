#include "IniFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
