#include "IniFile.h"

#include "FileIO.h"
#include "TextRules.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The file as lines without their line ends, and the line end it uses.
struct TIniText {
    std::vector<std::string> Lines;
    std::string Eol = "\r\n";
};

std::string TrimBlanks(const std::string &s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

bool SameName(const std::string &a, const std::string &b)
{
    return text::UpperCase(a) == text::UpperCase(b);
}

// The section name of a "[name]" line.
std::optional<std::string> SectionOf(const std::string &line)
{
    const std::string t = TrimBlanks(line);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    const size_t close = t.find(']');
    return TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

bool IsComment(const std::string &line)
{
    const std::string t = TrimBlanks(line);
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// The key of a "key=value" line.
std::optional<std::string> KeyOf(const std::string &line)
{
    if (IsComment(line) || SectionOf(line))
        return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    return TrimBlanks(line.substr(0, eq));
}

// The file's text, when it is a regular file that can be read: anything else, a named pipe or a
// device above all, holds no settings. A file beyond MaxFileSize gives its first MaxFileSize bytes.
std::optional<std::string> ReadText(const std::string &fileName)
{
    std::string data;
    switch (fileio::ReadRegularFile(fileName, TIniFile::MaxFileSize, data)) {
    case fileio::TReadResult::Whole:
    case fileio::TReadResult::Cut:
        return data;
    case fileio::TReadResult::Missing:
    case fileio::TReadResult::NotAFile:
    case fileio::TReadResult::Failed:
        break;
    }
    return std::nullopt;
}

TIniText Parse(const std::string &data)
{
    TIniText t;
    if (data.empty())
        return t;
    size_t start = 0;
    bool first = true;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        const bool hasEol = end != std::string::npos;
        if (!hasEol)
            end = data.size();
        std::string line = data.substr(start, end - start);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr)
            line.pop_back();
        if (first && hasEol)
            t.Eol = cr ? "\r\n" : "\n";
        first = false;
        t.Lines.push_back(std::move(line));
        start = end + 1;
    }
    return t;
}

// Index range [begin, end) of the body of the first section named `section`, or nothing.
std::optional<std::pair<size_t, size_t>> FindSection(const TIniText &t, const std::string &section)
{
    for (size_t i = 0; i < t.Lines.size(); ++i) {
        const auto name = SectionOf(t.Lines[i]);
        if (!name || !SameName(*name, section))
            continue;
        size_t end = i + 1;
        while (end < t.Lines.size() && !SectionOf(t.Lines[end]))
            ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const TIniText &t, std::pair<size_t, size_t> body, const std::string &key)
{
    for (size_t i = body.first; i < body.second; ++i) {
        const auto name = KeyOf(t.Lines[i]);
        if (name && SameName(*name, key))
            return i;
    }
    return std::nullopt;
}

std::atomic<unsigned> TempCounter{0};

} // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

void TIniFile::WriteFailed() const
{
    throw EIniFileException("Unable to write to " + FFileName);
}

std::string TIniFile::ReadString(const std::string &section, const std::string &key,
                                 const std::string &def) const
{
    const auto data = ReadText(FFileName);
    if (!data)
        return def;
    const TIniText t = Parse(*data);
    const auto body = FindSection(t, section);
    if (!body)
        return def;
    const auto at = FindKey(t, *body, key);
    if (!at)
        return def;
    const std::string &line = t.Lines[*at];
    // A value ends at a NUL, as the profile strings of the original platform do; a damaged file
    // still gives the text before it, which a write then replaces.
    std::string value = line.substr(line.find('=') + 1);
    value = TrimBlanks(value.substr(0, value.find('\0')));
    if (value.size() > MaxValueLength)
        value.resize(MaxValueLength);
    return value;
}

bool TIniFile::ValueExists(const std::string &section, const std::string &key) const
{
    const auto data = ReadText(FFileName);
    if (!data)
        return false;
    const TIniText t = Parse(*data);
    const auto body = FindSection(t, section);
    return body && FindKey(t, *body, key);
}

namespace
{

// Loads the file for a change: a missing file is empty. Anything else that is not read whole stops
// the write: writing on would throw away what was not read, and what is no regular file is not
// the program's to replace.
std::optional<TIniText> LoadForWrite(const std::string &fileName)
{
    std::string data;
    switch (fileio::ReadRegularFile(fileName, TIniFile::MaxFileSize, data)) {
    case fileio::TReadResult::Whole:
        return Parse(data);
    case fileio::TReadResult::Missing:
        return TIniText();
    case fileio::TReadResult::Cut:
    case fileio::TReadResult::NotAFile:
    case fileio::TReadResult::Failed:
        break;
    }
    return std::nullopt;
}

// Links followed before a write gives up, as the system gives up on a path (ELOOP).
constexpr int MaxLinkHops = 40;

// What the symbolic link `path` points to; nothing when it cannot be read.
std::optional<std::string> ReadLink(const std::string &path)
{
    for (size_t size = 256; size <= 65536; size *= 2) {
        std::string target(size, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            return target;
        }
    }
    errno = ENAMETOOLONG;
    return std::nullopt;
}

// The file a write replaces: `fileName` itself or, where it is a symbolic link, the file at the
// end of its links, which need not exist yet (a dangling link). The user put the link there, and
// replacing it by a plain file would cut the settings off from where the user keeps them.
std::optional<std::string> WriteTarget(const std::string &fileName)
{
    std::string path = fileName;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat st {
        };
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::optional<std::string>(path) : std::nullopt;
        if (!S_ISLNK(st.st_mode))
            return path;
        const auto target = ReadLink(path);
        if (!target || target->empty())
            return std::nullopt;
        const size_t slash = path.rfind('/');
        // A relative target is taken from the folder that holds the link.
        const bool fromFolder = target->front() != '/' && slash != std::string::npos;
        path = fromFolder ? path.substr(0, slash + 1) + *target : *target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Whether the user may replace the existing file `st` describes at `path`. The file's own write
// protection holds, although the rename below would pass it by: a file the user may not write is
// left as it is, and so is one that grants writing to nobody (marked read-only), which an
// administrator's rights would otherwise override.
bool MayReplace(const std::string &path, const struct stat &st)
{
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

// Writes the lines to a new file beside the file `fileName` names (through its links) and renames
// it over that file, which keeps its permissions, and its owner and group where the user may give
// them.
bool Store(const std::string &fileName, const TIniText &t)
{
    std::string data;
    for (const auto &line : t.Lines)
        data += line + t.Eol;

    const auto target = WriteTarget(fileName);
    if (!target)
        return false;
    struct stat st {
    };
    const bool exists = ::stat(target->c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return false;
    if (exists && !MayReplace(*target, st))
        return false;
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;

    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = *target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(TempCounter++);
        fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = fileio::WriteFully(fd, data.data(), data.size());
    if (ok && exists) {
        // Only an administrator may give a file away, and only a member of the group may give it
        // that group; where neither holds, the file is still the user's own, in the user's group.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Neither: the new file is the user's own.
        }
        // After the change of owner, which clears the set-id bits.
        ok = ::fchmod(fd, mode) == 0;
    }
    if (ok)
        ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(tempName.c_str(), target->c_str()) == 0;
    if (!ok)
        ::unlink(tempName.c_str());
    return ok;
}

} // namespace

void TIniFile::WriteString(const std::string &section, const std::string &key, const std::string &value)
{
    if (text::HasLineBreakOrNul(section) || text::HasLineBreakOrNul(key) || text::HasLineBreakOrNul(value))
        WriteFailed();
    auto t = LoadForWrite(FFileName);
    if (!t)
        WriteFailed();
    const std::string line = key + "=" + value;
    if (const auto body = FindSection(*t, section)) {
        if (const auto at = FindKey(*t, *body, key)) {
            t->Lines[*at] = line;
        } else {
            // After the section's last non-blank line, so that a blank line before the next
            // section stays where it was.
            size_t insertAt = body->second;
            while (insertAt > body->first && TrimBlanks(t->Lines[insertAt - 1]).empty())
                --insertAt;
            t->Lines.insert(t->Lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
        }
    } else {
        t->Lines.push_back("[" + section + "]");
        t->Lines.push_back(line);
    }
    if (!Store(FFileName, *t))
        WriteFailed();
}

void TIniFile::DeleteKey(const std::string &section, const std::string &key)
{
    auto t = LoadForWrite(FFileName);
    if (!t)
        WriteFailed();
    const auto body = FindSection(*t, section);
    if (!body)
        return;
    const auto at = FindKey(*t, *body, key);
    if (!at)
        return;
    t->Lines.erase(t->Lines.begin() + static_cast<std::ptrdiff_t>(*at));
    if (!Store(FFileName, *t))
        WriteFailed();
}
