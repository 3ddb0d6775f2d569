#pragma once
// Seals a secret for the current user, so that the settings file never holds the password in
// clear: a secret box (XSalsa20-Poly1305) under a random key of this user's, kept in a file of
// its own that only the user can read. The sealed text is printable and fits on one INI line.

#include "Exceptions.h"

#include <optional>
#include <string>

class ESealingError : public Exception
{
public:
    using Exception::Exception;
};

class TSealing
{
public:
    // `keyFolder` empty: $XDG_CONFIG_HOME/tarnwick, or ~/.config/tarnwick without it.
    explicit TSealing(std::string keyFolder = std::string());

    const std::string &KeyFolder() const { return FKeyFolder; }
    std::string KeyFileName() const;

    // Seals `secret`, creating the folder (0700) and the key (0600) on first use. Raises
    // ESealingError when the key cannot be made or read.
    std::string Seal(const std::string &secret) const;
    // The length of Seal's text for a secret of `secretLength` bytes, known without the key.
    static size_t SealedLength(size_t secretLength);

    // The secret, or nothing when `sealed` is not ours: no key, another user's or machine's
    // key, or a damaged text. Never creates a key.
    std::optional<std::string> Unseal(const std::string &sealed) const;

    static std::string DefaultKeyFolder();

private:
    std::string FKeyFolder;
};
