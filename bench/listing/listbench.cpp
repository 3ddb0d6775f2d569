// One timed listing of a large folder with the engine, for bench/listing/run.sh.
//
//   tarnwick-listbench passive|active given|kept HOST PORT USER PASSWORD FOLDER LINES_FILE NAMES_FILE
//
// Logs in, changes to FOLDER, then times ListDirectory and the ParsedListing that follows it, and
// reads the peak resident memory after each. "given" hands ListDirectory a list of its own to fill,
// as a caller that keeps the lines does; "kept" hands it none, as the drive search lists, so that
// the lines are held once, in ListingLines. Prints one line of key=value figures, then writes
// ListingLines to LINES_FILE and the entries' names to NAMES_FILE (untimed, for the script to
// check); any error goes to stderr with exit 1.

#include "FTPClient.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

long PeakRssKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 10 || (std::strcmp(argv[1], "passive") != 0 && std::strcmp(argv[1], "active") != 0) ||
        (std::strcmp(argv[2], "given") != 0 && std::strcmp(argv[2], "kept") != 0)) {
        std::fprintf(
            stderr,
            "usage: %s passive|active given|kept HOST PORT USER PASSWORD FOLDER LINES_FILE NAMES_FILE\n",
            argv[0]);
        return 2;
    }
    const bool passive = std::strcmp(argv[1], "passive") == 0;
    const bool given = std::strcmp(argv[2], "given") == 0;
    try {
        TFTPClient client;
        client.Host = argv[3];
        client.Port = std::stoi(argv[4]);
        client.Username = argv[5];
        client.Password = argv[6];
        client.Passive = passive;
        client.ReadTimeout = 60000;
        // The default bound refuses a listing of this size; the benchmark is about what it costs.
        client.MaxListingSize = int64_t(1) << 32;
        client.ConnectAndLogin(true, -1);
        client.ChangeDirectory(argv[7]);
        const long rssBefore = PeakRssKib();

        std::vector<std::string> lines;
        const auto start = std::chrono::steady_clock::now();
        client.ListDirectory(given ? &lines : nullptr, "", true);
        const double listSeconds = SecondsSince(start);
        const long rssListed = PeakRssKib();

        const auto parseStart = std::chrono::steady_clock::now();
        const TFTPListItems &items = client.ParsedListing();
        const double parseSeconds = SecondsSince(parseStart);
        const double totalSeconds = SecondsSince(start);
        const long rssParsed = PeakRssKib();

        client.SendCommandAnyReply("QUIT");
        client.Disconnect();
        std::printf("lines=%zu entries=%d list_seconds=%.6f parse_seconds=%.6f seconds=%.6f "
                    "rss_before_kib=%ld listed_peak_rss_kib=%ld parsed_peak_rss_kib=%ld\n",
                    client.ListingLines.size(), items.Count(), listSeconds, parseSeconds, totalSeconds,
                    rssBefore, rssListed, rssParsed);
        std::fflush(stdout);
        if (given && lines != client.ListingLines) {
            std::fprintf(stderr, "the list given and ListingLines differ\n");
            return 1;
        }

        std::ofstream linesOut(argv[8], std::ios::binary);
        for (const std::string &line : client.ListingLines)
            linesOut << line << '\n';
        std::ofstream namesOut(argv[9], std::ios::binary);
        for (int i = 0; i < items.Count(); ++i)
            namesOut << items.EntryAt(i).EntryName << '\n';
        return linesOut && namesOut ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
