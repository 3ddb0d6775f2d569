// The drive search: walks a drive's directory tree breadth-first over FTP and lists the full path
// of every entry whose name ends in ".xbe", in any case of its ASCII letters.
//
// Every FTP error ends the search and goes to the error box through the handler guard; the one
// failure taken here is a refused masked listing, which many servers give for "no match" or for
// any mask at all. A listing whose lines say something but give no entry ends the search too:
// an empty result would claim that the folder holds no XBE file. Queued messages run after each
// directory, so another command (even a second search) may run inside a search: everything the
// search needs is copied into its own lists before it lets them run, and every directory is
// entered by its full path. A request to end the program, made in such a pause, ends the search
// there without a further command.

#include "Unit1.h"

#include "Application.h"
#include "Latin1.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{

// No console drive nests anywhere near this deep below its root, or holds anywhere near this many
// folders. A deeper path, or more folders, means that the server's listing leads back into the
// tree (a link shown as a directory), and the walk would otherwise never end: a straight loop
// through one link goes deep, two links back up fan out. They bound the number of folders walked;
// what one listing may hold is the engine's listing bound.
constexpr int MaxDepthBelowRoot = 64;
constexpr size_t MaxFoldersBelowRoot = 50000;

// As much of an unreadable listing line as the error box quotes.
constexpr size_t MaxQuotedLineLength = 160;

// The last four characters (all of a shorter name), ASCII capitals folded, equal ".xbe". Only
// A to Z are folded: bytes beyond ASCII stay as they are, whatever the locale says.
bool EndsInXbe(const std::string &name)
{
    static const std::string suffix = ".xbe";
    const std::string tail = name.size() > suffix.size() ? name.substr(name.size() - suffix.size()) : name;
    if (tail.size() != suffix.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
        if (c != suffix[i])
            return false;
    }
    return true;
}

// Levels of `path` below `root`, counted by its separators: the root is 0, root + "Games/" is 1.
int DepthBelow(const std::string &root, const std::string &path)
{
    int depth = 0;
    for (size_t i = root.size(); i < path.size(); ++i)
        if (path[i] == '/')
            ++depth;
    return depth;
}

// The first line of the latest listing that the parser rejected, when not one line gave an
// entry; nothing when the listing was read (or held nothing to read).
std::optional<std::string> UnreadableLine(TFTPClient &ftp)
{
    const TFTPListItems &listing = ftp.ParsedListing();
    if (listing.Count() > 0 || listing.FirstUnreadLine().empty())
        return std::nullopt;
    return listing.FirstUnreadLine();
}

// The line as the error box quotes it: cut short, but not inside a character of UTF-8 text,
// which the box would then show byte by byte.
std::string Quoted(const std::string &line)
{
    if (line.size() <= MaxQuotedLineLength)
        return line;
    size_t cut = MaxQuotedLineLength;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80; ++back)
        --cut;
    return line.substr(0, cut) + "...";
}

// Ends the search when the latest listing, of `dir` without a mask, could not be read.
void CheckReadable(TFTPClient &ftp, const std::string &dir)
{
    if (const auto line = UnreadableLine(ftp))
        throw Exception("The listing of " + dir + " cannot be read: " + Quoted(*line));
}

// The bar shows its text at once: the command keeps the message loop busy until it ends.
void ShowProgress(TStatusBar &bar, const std::string &text)
{
    bar.SetSimpleText(ToQ(text));
    bar.Update();
}

// The names ending in ".xbe" of the latest listing, in listing order, whatever their kind.
std::vector<std::string> XbeNamesOf(const TFTPListItems &listing)
{
    std::vector<std::string> names;
    const int count = listing.Count();
    for (int i = 0; i < count; ++i) {
        const std::string &name = listing.EntryAt(i).EntryName;
        if (EndsInXbe(name))
            names.push_back(name);
    }
    return names;
}

// The XBE names of the current directory `dir`, by its masked listing. Servers that match
// nothing, or take no mask at all, answer 450 or 550, or write a "no such file" text in place of
// the listing; and a server that matches the mask's letters only in their case leaves out
// "GAME.XBE", which the walk's own listing of the directory (`seenInWalk`) showed. In each case
// the directory is listed whole once more, so that every server gives what one that matches the
// mask in any case would.
std::vector<std::string> ListXbeNames(TFTPClient &ftp, const std::string &dir,
                                      const std::vector<std::string> &seenInWalk)
{
    auto listWhole = [&] {
        ftp.ListDirectory(nullptr, "", true);
        CheckReadable(ftp, dir);
        return XbeNamesOf(ftp.ParsedListing());
    };
    try {
        ftp.ListDirectory(nullptr, "*.xbe", true);
    } catch (const EProtocolReplyError &e) {
        if (e.ReplyErrorCode != 450 && e.ReplyErrorCode != 550)
            throw;
        return listWhole();
    }
    if (UnreadableLine(ftp))
        return listWhole();
    std::vector<std::string> names = XbeNamesOf(ftp.ParsedListing());
    for (const std::string &seen : seenInWalk)
        if (std::find(names.begin(), names.end(), seen) == names.end())
            return listWhole();
    return names;
}

void SearchDrive(TForm1 &form, const std::string &root)
{
    std::vector<std::string> dirs;
    std::vector<std::vector<std::string>> seenInWalk;
    std::vector<std::string> results;
    form.CollectDirectoryTree(root, dirs, &seenInWalk);
    if (TApplication::Terminated())
        return;

    for (size_t j = 0; j < dirs.size(); ++j) {
        const std::string &dir = dirs[j];
        ShowProgress(*form.StatusBar1, " Searching: " + dir);
        form.FTP.ChangeDirectory(dir);
        for (const std::string &name : ListXbeNames(form.FTP, dir, seenInWalk[j]))
            results.push_back(dir + name);
        TApplication::ProcessMessages();
        // The program is ending: no further command, and nothing shown.
        if (TApplication::Terminated())
            return;
    }

    for (const std::string &path : results)
        form.Memo2->appendPlainText(ToQ(path));
    form.StatusBar1->SetSimpleText(QString());
}

} // namespace

void TForm1::Button23Click(QObject *)
{
    SearchDrive(*this, "/c/");
}
void TForm1::Button24Click(QObject *)
{
    SearchDrive(*this, "/e/");
}
void TForm1::Button2Click(QObject *)
{
    SearchDrive(*this, "/f/");
}
void TForm1::Button25Click(QObject *)
{
    SearchDrive(*this, "/x/");
}
void TForm1::Button26Click(QObject *)
{
    SearchDrive(*this, "/y/");
}
void TForm1::Button27Click(QObject *)
{
    SearchDrive(*this, "/z/");
}
void TForm1::Button28Click(QObject *)
{
    SearchDrive(*this, "/d/");
}

void TForm1::CollectDirectoryTree(const std::string &root, std::vector<std::string> &dirs,
                                  std::vector<std::vector<std::string>> *xbeNames)
{
    std::vector<std::string> subdirs;
    dirs.clear();
    dirs.push_back(root);
    if (xbeNames)
        xbeNames->clear();
    // Indexes, not iterators: the list grows while it is walked.
    for (size_t i = 0; i < dirs.size(); ++i) {
        const std::string dir = dirs[i];
        ShowProgress(*StatusBar1, " Parsing: " + dir);
        std::vector<std::string> names;
        ListSubdirectories(dir, subdirs, xbeNames ? &names : nullptr);
        if (xbeNames)
            xbeNames->push_back(std::move(names));
        for (std::string &sub : subdirs) {
            if (DepthBelow(root, sub) > MaxDepthBelowRoot)
                throw Exception("The search stops at " + sub + ": it lies more than " +
                                std::to_string(MaxDepthBelowRoot) + " levels below " + root);
            // The root is the list's first entry, not a folder below it.
            if (dirs.size() - 1 >= MaxFoldersBelowRoot)
                throw Exception("The search stops at " + sub + ": more than " +
                                std::to_string(MaxFoldersBelowRoot) + " folders below " + root);
            dirs.push_back(std::move(sub));
        }
        TApplication::ProcessMessages();
        // The program is ending: the walk stops where it is, with no further command.
        if (TApplication::Terminated())
            return;
    }
}

void TForm1::ListSubdirectories(const std::string &path, std::vector<std::string> &list,
                                std::vector<std::string> *xbeNames)
{
    FTP.ChangeDirectory(path);
    FTP.ListDirectory(nullptr, "", true);
    list.clear();
    // Lines that give no entry would pass for an empty folder: no subfolders, no XBE files.
    CheckReadable(FTP, path);
    const TFTPListItems &listing = FTP.ParsedListing();
    const int count = listing.Count();
    for (int i = 0; i < count; ++i) {
        const TFTPListItem &entry = listing.EntryAt(i);
        // A name the parser could not find would stand for this directory again; "." and ".."
        // lead up or nowhere. Links are not followed, also where they lead to a directory.
        if (entry.ItemKind == ikDirectory && !entry.EntryName.empty() && entry.EntryName != "." &&
            entry.EntryName != "..")
            list.push_back(path + entry.EntryName + "/");
    }
    if (xbeNames)
        *xbeNames = XbeNamesOf(listing);
}
