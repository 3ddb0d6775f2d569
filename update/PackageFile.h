#pragma once
// The update package on its way to disk. It is written to a new file beside its target, made
// exclusively under a random name, so that nothing planted under either name is written through;
// only a whole package is renamed over the target, which replaces whatever is there (a link
// included) and never writes through it. Until then the target keeps what it held.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// What the bytes of a file say about it as a zip archive.
enum class TZipCheck { Whole, NotZip, NoEndRecord };

// Reads the `count` bytes at `offset` of a file into `out`; false when they cannot all be read.
using TZipReader = std::function<bool(uint64_t offset, size_t count, std::string &out)>;

// A file of `size` bytes is a whole zip archive when it begins with a local file header and ends
// with an end-of-central-directory record whose comment reaches exactly the end of the file and
// whose central directory begins with a central-directory header and ends exactly where that
// record begins (in a zip64 archive: where its zip64 end record begins). A file cut off just
// after a zip archive stored inside it thus has no end record of its own. NotZip also when its
// first or last bytes cannot be read.
TZipCheck CheckZip(uint64_t size, const TZipReader &readAt);

class TPackageFile
{
public:
    // Creates the temporary file in the folder of `target`; raises EFCreateError naming the
    // target when it cannot.
    explicit TPackageFile(const std::string &target);
    // Removes the temporary file unless it was committed.
    ~TPackageFile();
    TPackageFile(const TPackageFile &) = delete;
    TPackageFile &operator=(const TPackageFile &) = delete;

    // False when the bytes could not all be written; ErrorText() says why.
    bool Write(const char *data, size_t len);
    // Reads the written file back as CheckZip sees it; NotZip also when it cannot be read.
    TZipCheck Check();
    // Flushes the file to disk and renames it over the target. False when that failed; the
    // temporary file is gone then and the target keeps what it held.
    bool Commit();
    // Closes and removes the temporary file.
    void Discard();

    // The system's text for the latest failure.
    const std::string &ErrorText() const { return FErrorText; }

private:
    void Failed();

    std::string FTarget;
    std::string FTempName;
    int Fd = -1;
    uint64_t Size = 0;
    bool Committed = false;
    std::string FErrorText;
};
