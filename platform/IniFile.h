#pragma once
// A small INI file that holds nothing in memory: every read opens and parses the file, every write
// rewrites it whole through a temporary file and a rename, so that a crash leaves either the old
// or the new file. Section and key names match without regard to the case of ASCII letters;
// lines and sections that the program does not know are kept as they stand.
//
// The file is the user's: one the user may not write (or marked read-only) is not replaced, and a
// symbolic link is written through to the file it leads to, the rename happening beside that file.
// Only a regular file is read (through its links): a folder, a named pipe or a device is read as a
// missing file and never written over.

#include "Exceptions.h"

#include <string>

class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

class TIniFile
{
public:
    // The longest value a read returns; longer values are cut there, as the profile functions
    // of the original platform cut them.
    static constexpr size_t MaxValueLength = 2047;
    // The most of the file that is read, far beyond any settings the program writes: a file that
    // keeps growing, or one made huge by mistake, cannot take the program's memory.
    static constexpr size_t MaxFileSize = 1 << 20;

    explicit TIniFile(std::string fileName);

    const std::string &FileName() const { return FFileName; }

    // The value of `key` in `section` up to its first NUL, without the blanks around it; `def`
    // when the file, the section or the key is missing or the file cannot be read.
    std::string ReadString(const std::string &section, const std::string &key, const std::string &def) const;
    bool ValueExists(const std::string &section, const std::string &key) const;

    // Sets `key` to `value`, creating the file and the section when missing. Raises
    // EIniFileException "Unable to write to <file>" when the file cannot be written or cannot be
    // read whole (no regular file, or longer than MaxFileSize), or when a name or the value holds
    // CR, LF or NUL, which would split its line.
    void WriteString(const std::string &section, const std::string &key, const std::string &value);

    // Removes `key` from `section`; nothing is written when there is no such key. Raises as
    // WriteString does.
    void DeleteKey(const std::string &section, const std::string &key);

private:
    std::string FFileName;

    [[noreturn]] void WriteFailed() const;
};
