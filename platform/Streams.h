#pragma once
// A small stream interface (read, write, seek, size, truncate) with a file and a memory stream.

#include "Exceptions.h"

#include <cstdint>
#include <string>

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to `count` bytes at the position; returns how many were read (0 at the end).
    virtual size_t Read(void *buffer, size_t count) = 0;
    // Writes all `count` bytes at the position or raises.
    virtual void Write(const void *buffer, size_t count) = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t position) = 0;
    virtual int64_t Size() const = 0;
    // Cuts the stream off (or extends it) at `size`.
    virtual void SetSize(int64_t size) = 0;

    void SeekToEnd() { SetPosition(Size()); }
};

// Bytes held in memory; also the text stream of a listing.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data) : Data(std::move(data)) {}

    size_t Read(void *buffer, size_t count) override;
    void Write(const void *buffer, size_t count) override;
    int64_t Position() const override { return Pos; }
    void SetPosition(int64_t position) override;
    int64_t Size() const override { return static_cast<int64_t>(Data.size()); }
    void SetSize(int64_t size) override;

    const std::string &DataString() const { return Data; }

private:
    std::string Data;
    int64_t Pos = 0;
};

enum class TFileMode {
    fmCreate,          // create or replace, read and write
    fmCreateExclusive, // create only when no file (nor link) of that name exists
    fmOpenWrite,       // an existing file, for writing
    fmOpenRead,        // an existing file, for reading
};

// A file on disk. Creating raises EFCreateError "Cannot create file %s", opening EFOpenError
// "Cannot open file %s"; an exclusive create that meets an existing file raises
// EFileExists so the caller can tell that case apart.
class TFileStream : public TStream {
public:
    TFileStream(const std::string &fileName, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;

    size_t Read(void *buffer, size_t count) override;
    void Write(const void *buffer, size_t count) override;
    int64_t Position() const override;
    void SetPosition(int64_t position) override;
    int64_t Size() const override;
    void SetSize(int64_t size) override;

    const std::string &FileName() const { return Name; }

private:
    std::string Name;
    int Fd = -1;
};

class EFileExists : public EFCreateError {
public:
    using EFCreateError::EFCreateError;
};

bool FileExists(const std::string &fileName);
