// What makes a downloaded file a whole zip archive, from a table of files.
#include "PackageFile.h"
#include "UpdateFixture.h"

#include <algorithm>
#include <string>

namespace
{

// CheckZip as the package file calls it: the first bytes and the last ZipTailBytes of `file`.
TZipCheck CheckWholeFile(const std::string &file)
{
    const size_t tail = std::min(file.size(), ZipTailBytes);
    return CheckZip(std::string_view(file).substr(0, 4), std::string_view(file).substr(file.size() - tail));
}

TEST(CheckZip, AWholeArchiveEndsWithItsEndRecordAndComment)
{
    const std::string plain = ZipBytes(300);
    const std::string longest = ZipBytes(70000, 1, std::string(65535, 'c'));
    // An end record's signature inside the comment, whose own length does not reach the end.
    const std::string decoy = ZipBytes(300, 1, std::string("PK\x05\x06", 4) + std::string(18, '\0') + "tail");
    const struct {
        const char *Name;
        std::string File;
        TZipCheck Result;
    } cases[] = {
        {"no comment", plain, TZipCheck::Whole},
        {"a comment", ZipBytes(300, 1, "release notes"), TZipCheck::Whole},
        {"the longest comment", longest, TZipCheck::Whole},
        {"an end record signature in the comment", decoy, TZipCheck::Whole},
        {"a byte after the comment", plain + "x", TZipCheck::NoEndRecord},
        {"a comment a byte short", ZipBytes(300, 1, "note").substr(0, 299), TZipCheck::NoEndRecord},
        {"the end record cut off", plain.substr(0, 300 - 22), TZipCheck::NoEndRecord},
        {"the end record half there", plain.substr(0, 300 - 11), TZipCheck::NoEndRecord},
        {"the end record farther than its longest comment", longest + std::string(1, 'x'),
         TZipCheck::NoEndRecord},
        {"only the signature", std::string("PK\x03\x04", 4), TZipCheck::NoEndRecord},
        {"an end record alone", plain.substr(300 - 22), TZipCheck::NotZip},
        {"a web page", "<html>moved</html>", TZipCheck::NotZip},
        {"three bytes", "PK\x03", TZipCheck::NotZip},
        {"nothing", "", TZipCheck::NotZip},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckWholeFile(c.File), c.Result) << c.Name;
}

} // namespace
