"""The listing benchmark's baseline: Python's ftplib lists the same folder and keeps its lines.

    baseline.py passive|active HOST PORT USER PASSWORD FOLDER LINES_FILE

Logs in, changes to FOLDER and times retrlines("LIST") into a list of lines, as a caller that
keeps a listing does (retrlines sends TYPE A first: that round trip is ftplib's own way, and is
timed). Prints "lines=N seconds=S rss_before_kib=K peak_rss_kib=K", then writes the lines to
LINES_FILE (untimed).
"""

import ftplib
import resource
import sys
import time


def peak_rss_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def main():
    mode, host, port, user, password, folder, out = sys.argv[1:8]
    ftp = ftplib.FTP(encoding="latin-1", timeout=60)
    ftp.connect(host, int(port))
    ftp.login(user, password)
    ftp.set_pasv(mode == "passive")
    ftp.cwd(folder)
    before = peak_rss_kib()

    lines = []
    start = time.perf_counter()
    ftp.retrlines("LIST", lines.append)
    seconds = time.perf_counter() - start
    peak = peak_rss_kib()
    ftp.quit()

    print("lines=%d seconds=%.6f rss_before_kib=%d peak_rss_kib=%d" % (len(lines), seconds, before, peak),
          flush=True)
    with open(out, "w", encoding="latin-1", newline="\n") as f:
        f.writelines(line + "\n" for line in lines)


if __name__ == "__main__":
    main()
