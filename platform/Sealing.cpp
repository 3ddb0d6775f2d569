/*
 * Turns a secret into base64 text and back with a key that lives in a file under FKeyFolder. Seal
 * makes sure the folder and the key exist and then encrypts, while Unseal only looks the key up
 * and answers a missing or unusable key, or a text that does not open, with no value. The object
 * keeps the folder name and not the key, so each call reads the file again.
 */
#include "Sealing.h"

#include "FileIO.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr const char *KeyName = "seal.key";

// The key bytes, wiped when they go out of scope.
struct TKey {
    std::array<unsigned char, crypto_secretbox_KEYBYTES> Bytes{};
    // A plain memset before the end of the object's life may be dropped as a write nobody reads;
    // sodium_memzero is not.
    ~TKey() { sodium_memzero(Bytes.data(), Bytes.size()); }
};

[[noreturn]] void Fail(const std::string &what, int error)
{
    throw ESealingError(what + ": " + std::strerror(error));
}

// Makes `folder` and the folders above it that are missing, each private to the user.
void MakeFolders(const std::string &folder)
{
    // The search starts at 1 to skip the leading slash: "/a/b" makes "/a", then, with no slash
    // left, the whole "/a/b".
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            Fail("Cannot create the folder " + part, errno);
        if (slash == std::string::npos)
            break;
    }
    // mkdir also gives EEXIST when the name belongs to a file, so the kind is checked here.
    struct stat st {
    };
    if (::stat(folder.c_str(), &st) != 0)
        Fail("Cannot open the folder " + folder, errno);
    if (!S_ISDIR(st.st_mode))
        Fail("Cannot open the folder " + folder, ENOTDIR);
}

// Reads the key; false with errno ENOENT when there is none yet. A key file that is no regular
// file of the right size raises: it is not ours to replace.
bool ReadKey(const std::string &fileName, TKey &key)
{
    // With O_NOFOLLOW a symbolic link in place of the key fails the open and raises.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        Fail("Cannot read the key " + fileName, errno);
    }
    struct stat st {
    };
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    st.st_size == static_cast<off_t>(key.Bytes.size()) &&
                    fileio::ReadFully(fd, key.Bytes.data(), key.Bytes.size());
    ::close(fd);
    if (!ok)
        throw ESealingError("The key " + fileName + " is damaged");
    return true;
}

// Makes a new key under a temporary name and links it into place, so that the key appears whole
// or not at all, and a key another process made first wins.
void CreateKey(const std::string &fileName)
{
    std::string temp = fileName + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        Fail("Cannot create the key " + fileName, errno);
    temp = name.data();
    TKey key;
    randombytes_buf(key.Bytes.data(), key.Bytes.size());
    // The bytes are synced before the link below gives them the key's real name.
    bool ok =
        ::fchmod(fd, 0600) == 0 && fileio::WriteFully(fd, key.Bytes.data(), key.Bytes.size()) && ::fsync(fd) == 0;
    // Kept now, as close and unlink may change errno.
    int error = errno;
    ok = ::close(fd) == 0 && ok;
    // Unlike rename, link never replaces an existing file. EEXIST counts as success: this key is
    // dropped and the caller reads the one in place.
    if (ok && ::link(temp.c_str(), fileName.c_str()) != 0 && errno != EEXIST) {
        ok = false;
        error = errno;
    }
    ::unlink(temp.c_str());
    if (!ok)
        Fail("Cannot create the key " + fileName, error);
}

} // namespace

TSealing::TSealing(std::string keyFolder)
    : FKeyFolder(keyFolder.empty() ? DefaultKeyFolder() : std::move(keyFolder))
{
    // sodium_init gives 1 when it has run before, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw ESealingError("The sealing library could not be started");
}

std::string TSealing::DefaultKeyFolder()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/tarnwick";
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd *pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config/tarnwick";
}

std::string TSealing::KeyFileName() const
{
    return FKeyFolder + "/" + KeyName;
}

std::string TSealing::Seal(const std::string &secret) const
{
    MakeFolders(FKeyFolder);
    TKey key;
    if (!ReadKey(KeyFileName(), key)) {
        // The key is read back from the file because another process's key may have won.
        CreateKey(KeyFileName());
        if (!ReadKey(KeyFileName(), key))
            Fail("Cannot read the key " + KeyFileName(), ENOENT);
    }

    // Layout: nonce, then tag and ciphertext. The nonce is no secret but must not repeat under one
    // key, so each call draws a new one.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size());
    randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(secret.data()), secret.size(), box.data(),
                          key.Bytes.data());

    // The encoder writes a terminating NUL after the text.
    std::string text(SealedLength(secret.size()) + 1, '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

size_t TSealing::SealedLength(size_t secretLength)
{
    // A secret of 10 bytes gives 24 + 16 + 10 = 50 bytes, which is 68 characters of padded base64.
    const size_t box = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secretLength;
    // The encoded length counts the terminating NUL.
    return sodium_base64_encoded_len(box, sodium_base64_VARIANT_ORIGINAL) - 1;
}

std::optional<std::string> TSealing::Unseal(const std::string &sealed) const
{
    if (sealed.empty())
        return std::nullopt;
    TKey key;
    try {
        if (!ReadKey(KeyFileName(), key))
            return std::nullopt;
    } catch (const ESealingError &) {
        return std::nullopt;
    }

    // Decoded bytes are fewer than their base64 characters, so the text's length is room enough.
    std::vector<unsigned char> box(sealed.size());
    size_t boxSize = 0;
    // With no characters to ignore and no end pointer, a stray character anywhere fails the
    // decoding. The size check keeps the subtractions below from wrapping; a box of exactly 40
    // bytes is an empty secret.
    if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &boxSize, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        boxSize < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;

    const size_t cipherSize = boxSize - crypto_secretbox_NONCEBYTES;
    std::string secret(cipherSize - crypto_secretbox_MACBYTES, '\0');
    // The tag is checked before anything is decrypted, so a wrong key or a changed byte gives no
    // text at all.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(secret.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES, cipherSize, box.data(),
                                   key.Bytes.data()) != 0)
        return std::nullopt;
    return secret;
}
