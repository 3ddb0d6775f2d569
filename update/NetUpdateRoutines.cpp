// The unit's plain routines: the version text, the header rewriting and the values read from
// it, the host of an address, and the names derived from the executable and the address.

#include "NetUpdate.h"

#include "Exceptions.h"
#include "HttpClient.h"
#include "Latin1.h"
#include "StringList.h"
#include "TextRules.h"
#include "UpdateHelpers.h"

#include <QCoreApplication>
#include <QUrl>

int64_t StrToInt64(const std::string &s)
{
    const int64_t a = text::StrToInt64Def(s, 0);
    if (a != text::StrToInt64Def(s, -1))
        throw EConvertError("'" + s + "' is not a valid integer value");
    return a;
}

uint16_t StatusFailureCode(int status)
{
    return status >= 100 && status <= 999 ? static_cast<uint16_t>(status) : ErrPackageStatus;
}

std::string StatusFailureText(const THttpClient &client)
{
    return "HTTP " + std::to_string(client.StatusCode()) +
           (client.StatusText().empty() ? "" : " " + client.StatusText());
}

TProgramInfo TProgramInfo::ThisProgram()
{
    return {PathFromQ(QCoreApplication::applicationFilePath()), TARNWICK_VERSION};
}

std::string FileVersionString(std::string_view versionStamp)
{
    if (versionStamp.empty())
        return {};
    unsigned parts[4] = {0, 0, 0, 0};
    size_t count = 0;
    std::string_view rest = versionStamp;
    while (true) {
        const size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        if (count == 4 || part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string_view::npos)
            return {};
        const unsigned value = static_cast<unsigned>(std::stoul(std::string(part)));
        if (value > 0xFFFF)
            return {};
        parts[count++] = value;
        if (dot == std::string_view::npos)
            break;
        rest = rest.substr(dot + 1);
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

// A response head as the client reports it, each line as the server sent it, for example:
//   HTTP/1.0 200 OK
//   Content-Length: 5120
//   Last-Modified: Mon, 15 Jan 2007 10:00:00 GMT
int HttpStatusFromHeaders(std::vector<std::string> &headerLines)
{
    for (auto &line : headerLines) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            line[colon] = '=';
            if (colon + 1 < line.size() && line[colon + 1] == ' ')
                line.erase(colon + 1, 1);
        }
        line = text::UpperCase(line);
    }
    if (headerLines.empty())
        return 0;
    std::string rest = headerLines.front();
    const size_t blank = rest.find(' ');
    if (blank != std::string::npos)
        rest.erase(0, blank + 1);
    const size_t digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    return text::StrToInt(rest.substr(0, digits));
}

int64_t HttpContentLength(const std::vector<std::string> &headerLines)
{
    const auto value = text::ValueOf(headerLines, "CONTENT-LENGTH");
    if (!value || value->empty())
        return 0;
    return StrToInt64(*value);
}

std::string HttpLastModified(const std::vector<std::string> &headerLines)
{
    return text::ValueOf(headerLines, "LAST-MODIFIED").value_or("");
}

std::string UrlHostPart(const std::string &url)
{
    const QUrl parsed(ToQ(url), QUrl::TolerantMode);
    QString host = parsed.host();
    if (host.isEmpty())
        return {};
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (parsed.port() != -1)
        host += QLatin1Char(':') + QString::number(parsed.port());
    return FromQ(host);
}

std::string ExeBaseName(const std::string &exeName)
{
    std::string name = exeName.substr(exeName.rfind('/') + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot, 6);
    return name;
}

std::string InfoFileNameOf(const std::string &exeName)
{
    const size_t slash = exeName.rfind('/');
    const size_t dot = exeName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return exeName + ".inf";
    return exeName.substr(0, dot) + ".inf";
}

std::string PackageFileName(const std::string &urlBase)
{
    size_t i = urlBase.size(); // 1-based position of the character looked at
    while (i > 1 && urlBase[i - 1] != '/')
        --i;
    return urlBase.substr(std::min(i, urlBase.size())) + ".zip";
}
