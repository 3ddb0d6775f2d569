// Directory listings: the raw lines over a data connection, and their parsed form on demand.

#include "FTPClient.h"
#include "TextRules.h"

void TFTPClient::ListDirectory(std::vector<std::string> *dest, const std::string &specifier, bool details)
{
    CheckNoTransfer();
    CheckCommandText(specifier, "The listing specifier");
    // An empty specifier gives the bare command word, without a trailing blank.
    const std::string command = text::Trim((details ? "LIST " : "NLST ") + specifier);
    TFTPListingStream stream(MaxListingSize);
    TransferIn(command, stream, false);

    // Taken before anything changes: the last line may still find the listing too long.
    std::vector<std::string> lines = stream.TakeLines();
    ListingCache.reset();
    if (dest)
        *dest = lines;
    ListingLines = std::move(lines);
    FListingDetailed = details;
}

void TFTPClient::NotifyCreateListing()
{
    if (OnCreateFTPList)
        OnCreateFTPList(*this, ListingCache);
}

void TFTPClient::PrepareListing()
{
    NotifyCreateListing();
    if (!ListingCache)
        ListingCache = std::make_unique<TFTPListItems>();
}

void TFTPClient::NotifyCheckListFormat(const std::string &line)
{
    if (!OnCheckListFormat || !ListingCache)
        return;
    TFTPListFormat format = ListingCache->LineFormat;
    OnCheckListFormat(*this, line, format);
    ListingCache->LineFormat = format;
}

TFTPListItems &TFTPClient::ParsedListing()
{
    if (ListingCache)
        return *ListingCache;
    PrepareListing();
    // Servers may start a listing with blank lines; the layout shows in the first real one.
    const std::string first = FirstNonBlankLine(ListingLines);
    if (!first.empty()) {
        // A names-only listing holds bare names, which the detailed layouts would misread.
        ListingCache->LineFormat = ListingCache->DetectFormat(first, FListingDetailed);
        NotifyCheckListFormat(first);
        ListingCache->LoadLines(ListingLines);
    }
    return *ListingCache;
}

TOnParseCustomListFormat TFTPClient::OnParseCustomListFormat()
{
    return ParsedListing().CustomFormatHandler;
}

void TFTPClient::SetOnParseCustomListFormat(TOnParseCustomListFormat handler)
{
    ParsedListing().CustomFormatHandler = std::move(handler);
}
