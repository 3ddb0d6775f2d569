#pragma once
// The one pair of conversions between widget text and the engine's 8-bit strings. Latin-1 both
// ways, so any byte a server sends comes back unchanged when the user sends it again.

#include <QString>

#include <string>

inline QString ToQ(const std::string &s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string FromQ(const QString &s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}
