// What makes a downloaded file a whole zip archive, from a table of files.
#include "PackageFile.h"
#include "UpdateFixture.h"

#include <string>

namespace
{

// CheckZip over the bytes of `file`. It must never ask for bytes the file does not have, whatever
// its records say.
TZipCheck CheckWholeFile(const std::string &file)
{
    return CheckZip(file.size(), [&file](uint64_t offset, size_t count, std::string &out) {
        if (offset > file.size() || count > file.size() - offset) {
            ADD_FAILURE() << count << " bytes read at " << offset << " of a file of " << file.size();
            return false;
        }
        out = file.substr(offset, count);
        return true;
    });
}

// `file` with the `bytes` bytes at `at` holding `value` instead.
std::string Patched(std::string file, size_t at, uint64_t value, int bytes)
{
    return file.replace(at, bytes, ZipField(value, bytes));
}

TEST(CheckZip, AWholeArchiveEndsWithItsEndRecordAndComment)
{
    const std::string plain = ZipBytes(300);
    const std::string longest = ZipBytes(70000, 1, std::string(65535, 'c'));
    // An end record's signature inside the comment, whose own length does not reach the end.
    const std::string decoy = ZipBytes(300, 1, std::string("PK\x05\x06", 4) + std::string(18, '\0') + "tail");
    // One whose length does reach the end, but whose directory is nowhere.
    const std::string endingDecoy =
        ZipBytes(300, 1, std::string("PK\x05\x06", 4) + std::string(16, '\0') + ZipField(4, 2) + "tail");
    const std::string tool = RandomBytes(300, 2);
    const std::string zip64 = ZipArchive({{"tool.exe", tool}}, {}, true);
    const std::string zip64Longest = ZipArchive({{"tool.exe", tool}}, std::string(65535, 'c'), true);
    // The end records of `plain` and `zip64`; in `plain` the directory begins at 224, and in
    // `zip64` its zip64 end record at 392.
    const size_t plainEnd = 300 - 22, zip64End = zip64.size() - 22, zip64Record = zip64End - 20 - 56;
    const auto plainDirectory = [&](uint64_t size, uint64_t offset) {
        return Patched(Patched(plain, plainEnd + 12, size, 4), plainEnd + 16, offset, 4);
    };
    const auto zip64Directory = [&](uint64_t size, uint64_t offset) {
        return Patched(Patched(zip64, zip64Record + 40, size, 8), zip64Record + 48, offset, 8);
    };
    // A package that stores a zip archive ahead of its other files, and its first bytes up to
    // the end of that inner archive, as a connection closed there leaves them.
    const std::string inner = ZipBytes(300, 3);
    const std::string outer = ZipArchive({{"inner.zip", inner}, {"tool.exe", RandomBytes(5000, 4)}});
    const std::string inner64 = ZipArchive({{"tool.exe", tool}}, "notes", true);
    const std::string outer64 = ZipArchive({{"inner.zip", inner64}, {"tool.exe", RandomBytes(5000, 4)}});
    const struct {
        const char *Name;
        std::string File;
        TZipCheck Result;
    } cases[] = {
        {"no comment", plain, TZipCheck::Whole},
        {"a comment", ZipBytes(300, 1, "release notes"), TZipCheck::Whole},
        {"the longest comment", longest, TZipCheck::Whole},
        {"an end record signature in the comment", decoy, TZipCheck::Whole},
        {"an end record in the comment that reaches the end too", endingDecoy, TZipCheck::Whole},
        {"a zip64 end record", zip64, TZipCheck::Whole},
        {"a zip64 end record and a comment", ZipArchive({{"tool.exe", tool}}, "release notes", true),
         TZipCheck::Whole},
        {"a zip64 end record and the longest comment", zip64Longest, TZipCheck::Whole},
        {"a stored zip archive inside", outer, TZipCheck::Whole},
        {"an empty directory where the end record is",
         Patched(Patched(plainDirectory(0, plainEnd), plainEnd + 8, 0, 2), plainEnd + 10, 0, 2),
         TZipCheck::Whole},

        {"a byte after the comment", plain + "x", TZipCheck::NoEndRecord},
        {"a comment a byte short", ZipBytes(300, 1, "note").substr(0, 299), TZipCheck::NoEndRecord},
        {"the end record cut off", plain.substr(0, 300 - 22), TZipCheck::NoEndRecord},
        {"the end record half there", plain.substr(0, 300 - 11), TZipCheck::NoEndRecord},
        {"the end record farther than its longest comment", longest + std::string(1, 'x'),
         TZipCheck::NoEndRecord},
        {"only the signature", std::string("PK\x03\x04", 4), TZipCheck::NoEndRecord},
        {"cut off just after a stored zip archive", outer.substr(0, 30 + 9 + inner.size()),
         TZipCheck::NoEndRecord},
        {"cut off just after a stored zip64 archive", outer64.substr(0, 30 + 9 + inner64.size()),
         TZipCheck::NoEndRecord},
        {"the directory a byte before its place", plainDirectory(54, 223), TZipCheck::NoEndRecord},
        {"the directory a byte short", plainDirectory(53, 224), TZipCheck::NoEndRecord},
        {"the directory a byte longer", plainDirectory(55, 224), TZipCheck::NoEndRecord},
        {"the directory a byte later and shorter", plainDirectory(53, 225), TZipCheck::NoEndRecord},
        {"the directory at the local header", plainDirectory(278, 0), TZipCheck::NoEndRecord},
        {"the directory beyond the file", plainDirectory(54, 0xFFFFFFFF), TZipCheck::NoEndRecord},
        {"the largest directory", plainDirectory(0xFFFFFFFF, 224), TZipCheck::NoEndRecord},
        {"an empty directory before the end record", plainDirectory(0, 224), TZipCheck::NoEndRecord},
        {"a zip64 directory a byte short", zip64Directory(53, 338), TZipCheck::NoEndRecord},
        {"a zip64 directory that wraps around to its end record",
         zip64Directory(zip64Record + 8, ~uint64_t{7}), TZipCheck::NoEndRecord},
        {"a zip64 directory ending at the end record", zip64Directory(54 + 56 + 20, 338),
         TZipCheck::NoEndRecord},
        {"a zip64 end record a byte longer than its place", Patched(zip64, zip64Record + 4, 45, 8),
         TZipCheck::NoEndRecord},
        {"a zip64 end record beyond the file", Patched(zip64, zip64End - 20 + 8, ~uint64_t{0}, 8),
         TZipCheck::NoEndRecord},
        {"a zip64 end record without its signature", Patched(zip64, zip64Record, 0, 4),
         TZipCheck::NoEndRecord},

        {"an end record alone", plain.substr(300 - 22), TZipCheck::NotZip},
        // It has no file, so nothing begins as a zip archive: no package either.
        {"an archive without entries", ZipArchive({}), TZipCheck::NotZip},
        {"a web page", "<html>moved</html>", TZipCheck::NotZip},
        {"three bytes", "PK\x03", TZipCheck::NotZip},
        {"nothing", "", TZipCheck::NotZip},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckWholeFile(c.File), c.Result) << c.Name;
}

} // namespace
