/*
 * Checks sealing against real key files in temporary folders. The first Seal makes the key file
 * and its missing parent folders, while Unseal on a folder without a key gives no value and makes
 * nothing. Text sealed under one folder's key opens for a later object on the same folder but not
 * for one with another key. The tests rely on that order: a key must exist before a refusal says
 * anything about the text.
 */
#include "Sealing.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace
{

// Keeps only the permission bits, without the file type. If stat fails, the failure is recorded
// and the zeroed struct gives 0, which matches neither mode expected below.
mode_t ModeOf(const std::string &path)
{
    struct stat st {
    };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(Sealing, RoundTripMakesAPrivateKeyOnFirstUse)
{
    TempDir dir;
    const std::string folder = dir / "config/tarnwick";
    TSealing sealing(folder);
    EXPECT_FALSE(sealing.Unseal("anything").has_value()); // no key yet, and none is made
    EXPECT_FALSE(std::filesystem::exists(folder));

    for (const std::string &secret :
         {std::string("secret"), std::string(), std::string("\xff\x01 bytes\0in", 10)}) {
        const std::string sealed = sealing.Seal(secret);
        // Searching for an empty string succeeds at position 0, so the empty secret would fail
        // this check.
        if (!secret.empty()) {
            EXPECT_EQ(sealed.find(secret), std::string::npos);
        }
        EXPECT_EQ(sealed.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(sealed.size(), TSealing::SealedLength(secret.size()));
        EXPECT_EQ(sealing.Unseal(sealed), secret);
    }
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(sealing.KeyFileName()), 0600u);
    EXPECT_EQ(std::filesystem::file_size(sealing.KeyFileName()), 32u);

    // A second sealing of the same text differs (fresh nonce), and a later object reads the key.
    EXPECT_NE(sealing.Seal("secret"), sealing.Seal("secret"));
    EXPECT_EQ(TSealing(folder).Unseal(sealing.Seal("again")), "again");
}

TEST(Sealing, ForeignOrDamagedTextDoesNotUnseal)
{
    TempDir dir;
    TSealing mine(dir / "mine");
    TSealing theirs(dir / "theirs");
    const std::string sealed = theirs.Seal("secret");
    mine.Seal("x"); // makes my key

    std::string flipped = sealed;
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';
    for (const std::string &text :
         {sealed, flipped, std::string("not base64 !"), std::string("AAAA"), std::string()})
        EXPECT_FALSE(mine.Unseal(text).has_value()) << text;
}

TEST(Sealing, DefaultFolderFollowsXdgConfigHome)
{
    const char *old = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer that getenv gave.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/some/where", 1);
    EXPECT_EQ(TSealing::DefaultKeyFolder(), "/some/where/tarnwick");
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(Sealing, KeyThatCannotBeMadeRaises)
{
    TempDir dir;
    WriteWholeFile(dir / "file", "x");
    // The key folder would lie below a regular file, so not even an administrator can create it.
    TSealing sealing(dir / "file/tarnwick");
    EXPECT_THROW(sealing.Seal("secret"), ESealingError);
}

} // namespace
