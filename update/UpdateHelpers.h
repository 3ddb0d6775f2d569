#pragma once
// What the files of the update unit share: path and number conversions, and labels.

#include <QFile>
#include <QLabel>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

// Paths travel as the file system's own bytes; only text for the eye goes through Latin-1.
inline QString PathToQ(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
inline std::string PathFromQ(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

inline int ClampToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX));
}

inline void SetLabel(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

// A whole 64-bit integer or the runtime's conversion error.
int64_t StrToInt64(const std::string &s);
