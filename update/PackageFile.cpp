#include "PackageFile.h"

#include "Exceptions.h"
#include "FileIO.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace
{

const std::string_view LocalHeaderSignature("PK\x03\x04", 4);
const std::string_view CentralHeaderSignature("PK\x01\x02", 4);
const std::string_view EndRecordSignature("PK\x05\x06", 4);
const std::string_view Zip64EndRecordSignature("PK\x06\x06", 4);
const std::string_view Zip64LocatorSignature("PK\x06\x07", 4);
constexpr size_t EndRecordBytes = 22;
constexpr size_t Zip64EndRecordBytes = 56; // without its extensible data
constexpr size_t Zip64LocatorBytes = 20;
// The end record with the longest comment it can carry: the last bytes of the file that hold it.
constexpr size_t ZipTailBytes = EndRecordBytes + 65535;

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

uint64_t LittleEndian(std::string_view bytes, size_t at, size_t count)
{
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Whether the central directory that the end record `record`, found at `recordAt`, gives lies
// right before it. Offsets and sizes come from the file as it arrived, 32 or 64 bits wide: each
// is compared with a position known to lie within the file before anything is subtracted from
// it or read at it, and no two of them are added, so that none can wrap around.
//
// The end of an archive of one stored file, without a comment: its central directory of 54
// (0x36) bytes at offset 0x11A, then the end record that says so.
//   50 4B 01 02 ... 74 6F 6F 6C 2E 65 78 65
//   50 4B 05 06  00 00 00 00  01 00 01 00  36 00 00 00  1A 01 00 00  00 00
// The same as a zip64 archive: the zip64 end record (the directory's size at byte 40, its
// offset at 48), the locator with the zip64 end record's offset (0x150), the end record.
//   50 4B 06 06  2C 00 00 00 00 00 00 00  2D 00 2D 00 ... 36 00 00 00 00 00 00 00
//   1A 01 00 00 00 00 00 00
//   50 4B 06 07  00 00 00 00  50 01 00 00 00 00 00 00  01 00 00 00
//   50 4B 05 06  00 00 00 00  01 00 01 00  36 00 00 00  1A 01 00 00  00 00
bool DirectoryMeets(std::string_view record, uint64_t recordAt, const TZipReader &readAt)
{
    uint64_t size = LittleEndian(record, 12, 4);
    uint64_t offset = LittleEndian(record, 16, 4);
    uint64_t endsAt = recordAt;
    if (recordAt >= Zip64LocatorBytes) {
        const uint64_t locatorAt = recordAt - Zip64LocatorBytes;
        std::string locator;
        if (!readAt(locatorAt, Zip64LocatorBytes, locator))
            return false;
        if (locator.substr(0, Zip64LocatorSignature.size()) == Zip64LocatorSignature) {
            // The zip64 end record, its extensible data included, fills the space up to the
            // locator exactly.
            const uint64_t zip64At = LittleEndian(locator, 8, 8);
            std::string zip64;
            if (zip64At > locatorAt || locatorAt - zip64At < Zip64EndRecordBytes ||
                !readAt(zip64At, Zip64EndRecordBytes, zip64) ||
                zip64.substr(0, Zip64EndRecordSignature.size()) != Zip64EndRecordSignature ||
                LittleEndian(zip64, 4, 8) != locatorAt - zip64At - 12)
                return false;
            size = LittleEndian(zip64, 40, 8);
            offset = LittleEndian(zip64, 48, 8);
            endsAt = zip64At;
        }
    }
    if (offset > endsAt || size != endsAt - offset)
        return false;
    if (size == 0) // an archive without entries: its directory is empty, and where the record is
        return true;
    std::string header;
    return size >= CentralHeaderSignature.size() && readAt(offset, CentralHeaderSignature.size(), header) &&
           header == CentralHeaderSignature;
}

} // namespace

TZipCheck CheckZip(uint64_t size, const TZipReader &readAt)
{
    std::string start, tail;
    if (size < LocalHeaderSignature.size() || !readAt(0, LocalHeaderSignature.size(), start) ||
        start != LocalHeaderSignature)
        return TZipCheck::NotZip;
    const size_t tailBytes = static_cast<size_t>(std::min<uint64_t>(size, ZipTailBytes));
    const uint64_t tailAt = size - tailBytes;
    if (!readAt(tailAt, tailBytes, tail))
        return TZipCheck::NotZip;
    if (tail.size() < EndRecordBytes)
        return TZipCheck::NoEndRecord;
    // From the end backwards: the record nearest the end whose comment ends with the file and
    // whose directory ends with the record. One that a stored archive inside brought along gives
    // offsets within that archive, which do not meet it.
    for (size_t at = tail.size() - EndRecordBytes + 1; at-- > 0;) {
        if (tail.compare(at, EndRecordSignature.size(), EndRecordSignature) != 0)
            continue;
        const std::string_view record = std::string_view(tail).substr(at, EndRecordBytes);
        if (at + EndRecordBytes + LittleEndian(record, 20, 2) == tail.size() &&
            DirectoryMeets(record, tailAt + at, readAt))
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
    if (Fd < 0)
        return TZipCheck::NotZip;
    return CheckZip(Size, [this](uint64_t offset, size_t count, std::string &out) {
        return ReadAt(Fd, out, count, offset);
    });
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
