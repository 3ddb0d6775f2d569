"""The search benchmark's baseline: the command sequence of the drive search sent with ftplib.

    baseline.py HOST PORT USER PASSWORD passive|active DRIVE RESULTS_FILE

Per directory, as the search does: CWD and LIST in the walk; CWD and "LIST *.xbe" in the search,
once more LIST when the server refuses the mask with 450 or 550 or leaves out an XBE name that
the walk saw. ftplib's retrlines would send TYPE A before every listing, so the listings go
through transfercmd directly. Times the walk and
the search (login and QUIT left out) and prints "results=N seconds=S".
"""

import ftplib
import sys
import time


def listing(ftp, command):
    conn = ftp.transfercmd(command)
    with conn, conn.makefile("rb") as data:
        raw = data.read()
    ftp.voidresp()
    return raw.decode("latin-1").splitlines()


FOLD = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def entries(lines):
    # Unix lines: mode, links, owner, group, size, month, day, time or year, name.
    for line in lines:
        fields = line.split(None, 8)
        if len(fields) == 9:
            yield fields[0][:1].lower(), fields[8]


def is_xbe(name):
    return name[-4:].translate(FOLD) == ".xbe"


def main():
    host, port, user, password, mode, drive, out = sys.argv[1:8]
    ftp = ftplib.FTP(encoding="latin-1")
    ftp.connect(host, int(port))
    ftp.login(user, password)
    ftp.voidcmd("TYPE I")
    ftp.sendcmd("SYST")
    ftp.set_pasv(mode == "passive")

    start = time.perf_counter()
    dirs = ["/%s/" % drive]
    seen = []
    i = 0
    while i < len(dirs):
        d = dirs[i]
        ftp.voidcmd("CWD " + d)
        names = []
        for kind, name in entries(listing(ftp, "LIST")):
            if kind == "d" and name not in ("", ".", ".."):
                dirs.append(d + name + "/")
            if is_xbe(name):
                names.append(name)
        seen.append(names)
        i += 1
    results = []
    for d, seen_in_walk in zip(dirs, seen):
        ftp.voidcmd("CWD " + d)
        try:
            names = [n for _, n in entries(listing(ftp, "LIST *.xbe")) if is_xbe(n)]
            if any(n not in names for n in seen_in_walk):
                names = [n for _, n in entries(listing(ftp, "LIST")) if is_xbe(n)]
        except (ftplib.error_temp, ftplib.error_perm) as err:
            if not str(err).startswith(("450", "550")):
                raise
            names = [n for _, n in entries(listing(ftp, "LIST")) if is_xbe(n)]
        results.extend(d + n for n in names)
    seconds = time.perf_counter() - start
    ftp.quit()

    with open(out, "w", encoding="latin-1") as f:
        f.writelines(r + "\n" for r in results)
    print("results=%d seconds=%.6f directories=%d" % (len(results), seconds, len(dirs)))


if __name__ == "__main__":
    main()
