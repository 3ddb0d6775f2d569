#pragma once
// What the files of the update unit share: number conversions, labels, and how an answer's
// status becomes a failure.

#include <QLabel>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

class THttpClient;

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

// The code and text a failure takes from an answer's status: the status code itself, or
// ErrPackageStatus when the status line carries none; "HTTP 404 Not Found".
uint16_t StatusFailureCode(int status);
std::string StatusFailureText(const THttpClient &client);
