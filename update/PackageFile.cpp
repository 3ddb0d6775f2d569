#include "PackageFile.h"

#include "Exceptions.h"
#include "FileIO.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{

const std::string_view LocalHeaderSignature("PK\x03\x04", 4);
const std::string_view EndRecordSignature("PK\x05\x06", 4);
constexpr size_t EndRecordBytes = 22;

std::string RandomSuffix()
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    return text;
}

bool ReadAt(int fd, std::string &out, size_t count, uint64_t offset)
{
    out.assign(count, '\0');
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// The end of a zip archive, for example an archive of one stored file without a comment:
//   ... 50 4B 05 06  00 00 00 00  01 00 01 00  <size of the central directory, 4 bytes>
//   <its offset, 4 bytes>  00 00   (the comment's length, then the comment itself)
TZipCheck CheckZip(std::string_view start, std::string_view tail)
{
    if (start.substr(0, LocalHeaderSignature.size()) != LocalHeaderSignature)
        return TZipCheck::NotZip;
    if (tail.size() < EndRecordBytes)
        return TZipCheck::NoEndRecord;
    // From the end backwards: the record nearest the end whose comment ends with the file.
    for (size_t at = tail.size() - EndRecordBytes + 1; at-- > 0;) {
        if (tail.substr(at, EndRecordSignature.size()) != EndRecordSignature)
            continue;
        const size_t commentLength = static_cast<unsigned char>(tail[at + 20]) |
                                     static_cast<size_t>(static_cast<unsigned char>(tail[at + 21])) << 8;
        if (at + EndRecordBytes + commentLength == tail.size())
            return TZipCheck::Whole;
    }
    return TZipCheck::NoEndRecord;
}

TPackageFile::TPackageFile(const std::string &target) : FTarget(target)
{
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    const std::string name = target.substr(folder.size());
    // A name nobody can guess, made only when nothing is there: a link planted in the folder
    // cannot take the package anywhere.
    for (int attempt = 0; attempt < 16 && Fd < 0; ++attempt) {
        FTempName = folder + "." + name + "." + RandomSuffix();
        Fd = ::open(FTempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (Fd < 0 && errno != EEXIST)
            break;
    }
    if (Fd < 0)
        throw EFCreateError("Cannot create file " + target + ": " + std::strerror(errno));
}

TPackageFile::~TPackageFile()
{
    Discard();
}

void TPackageFile::Failed()
{
    FErrorText = std::strerror(errno);
}

bool TPackageFile::Write(const char *data, size_t len)
{
    if (Fd < 0 || !fileio::WriteFully(Fd, data, len)) {
        Failed();
        return false;
    }
    Size += len;
    return true;
}

TZipCheck TPackageFile::Check()
{
    std::string start, tail;
    const size_t tailBytes = static_cast<size_t>(std::min<uint64_t>(Size, ZipTailBytes));
    if (Fd < 0 || !ReadAt(Fd, start, static_cast<size_t>(std::min<uint64_t>(Size, 4)), 0) ||
        !ReadAt(Fd, tail, tailBytes, Size - tailBytes))
        return TZipCheck::NotZip;
    return CheckZip(start, tail);
}

bool TPackageFile::Commit()
{
    bool ok = Fd >= 0 && ::fsync(Fd) == 0;
    if (!ok)
        Failed();
    if (Fd >= 0 && ::close(Fd) != 0 && ok) {
        Failed();
        ok = false;
    }
    Fd = -1;
    if (ok && ::rename(FTempName.c_str(), FTarget.c_str()) != 0) {
        Failed();
        ok = false;
    }
    Committed = ok;
    if (!ok)
        Discard();
    return ok;
}

void TPackageFile::Discard()
{
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
    if (!Committed && !FTempName.empty())
        ::unlink(FTempName.c_str());
    FTempName.clear();
}
