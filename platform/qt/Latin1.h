#pragma once
// The one pair of conversions between widget text and the engine's 8-bit strings. Latin-1 both
// ways, so any byte a server sends comes back unchanged when the user sends it again.
//
// Widgets hold any character, the program's text only the 256 of Latin-1. Text the user typed
// goes through CheckedFromQ, which refuses what does not fit rather than send a stand-in: a "?"
// in a remote name is a wildcard on many servers, and a changed password or user name is a
// silent failure to log in.

#include "Exceptions.h"

#include <QFile>
#include <QString>

#include <string>

inline QString ToQ(const std::string &s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Any character beyond Latin-1 becomes "?": text the user typed goes through CheckedFromQ.
inline std::string FromQ(const QString &s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// Local paths are another matter: they travel as the file system's own bytes, so that a name
// with characters beyond Latin-1 still reaches the file the user chose.
inline QString PathToQ(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
inline std::string PathFromQ(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// A field holds a character that the program's 8-bit text cannot carry.
class ETextNotLatin1 : public Exception
{
public:
    using Exception::Exception;
};

// The first character of `s` beyond Latin-1, as a text of its own (both halves of a character
// outside the basic plane); empty when every character fits.
inline QString FirstCharacterBeyondLatin1(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.unicode() <= 0xff)
            continue;
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            return s.mid(i, 2);
        return QString(c);
    }
    return QString();
}

// What the text of a field is for, as the refusal says it.
enum class TTextUse { Sent, Saved };

// The 8-bit text of `s`. When it holds a character beyond Latin-1, raises ETextNotLatin1
// "<field> holds a character that cannot be sent: <character>" ("saved" for TTextUse::Saved);
// a secret field's refusal names no character, since that would show part of the secret.
inline std::string CheckedFromQ(const QString &s, const char *field, TTextUse use = TTextUse::Sent,
                                bool secret = false)
{
    const QString beyond = FirstCharacterBeyondLatin1(s);
    if (beyond.isEmpty())
        return FromQ(s);
    std::string message = std::string(field) + " holds a character that cannot be " +
                          (use == TTextUse::Saved ? "saved" : "sent");
    // The error box reads the message as UTF-8 where it is valid UTF-8.
    if (secret)
        message += ".";
    else
        message += ": " + beyond.toUtf8().toStdString();
    throw ETextNotLatin1(message);
}
