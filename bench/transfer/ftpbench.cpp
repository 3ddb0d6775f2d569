// One timed download or upload with the engine, for bench/transfer/run.sh.
//
//   tarnwick-ftpbench get|put passive|active HOST PORT USER PASSWORD REMOTE LOCAL
//
// Prints "bytes=N seconds=S peak_rss_kib=K" on success; any error goes to stderr with exit 1.

#include "FTPClient.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    if (argc != 9 || (std::strcmp(argv[1], "get") != 0 && std::strcmp(argv[1], "put") != 0) ||
        (std::strcmp(argv[2], "passive") != 0 && std::strcmp(argv[2], "active") != 0)) {
        std::fprintf(stderr, "usage: %s get|put passive|active HOST PORT USER PASSWORD REMOTE LOCAL\n",
                     argv[0]);
        return 2;
    }
    const bool download = std::strcmp(argv[1], "get") == 0;
    const std::string remote = argv[7];
    const std::string local = argv[8];
    try {
        TFTPClient client;
        client.Host = argv[3];
        client.Port = std::stoi(argv[4]);
        client.Username = argv[5];
        client.Password = argv[6];
        client.Passive = std::strcmp(argv[2], "passive") == 0;
        client.ReadTimeout = 60000;
        client.ConnectAndLogin(true, -1);

        // Timed like curl's time_total - time_pretransfer: from the start of the data phase (after
        // the PASV/PORT, REST and transfer command round trips) to the closing reply.
        auto start = std::chrono::steady_clock::now();
        client.OnWorkBegin = [&](TTCPConnection &, TWorkMode, int64_t) { start = std::chrono::steady_clock::now(); };
        if (download)
            client.RetrieveToFile(remote, local, true, false);
        else
            client.StoreFile(local, remote, false);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        client.SendCommandAnyReply("QUIT");
        client.Disconnect();
        TFileStream file(local, TFileMode::fmOpenRead);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("bytes=%lld seconds=%.6f peak_rss_kib=%ld\n", static_cast<long long>(file.Size()),
                    seconds, usage.ru_maxrss);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
