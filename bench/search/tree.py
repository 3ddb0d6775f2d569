"""Builds the drive tree of the search benchmark: one console drive of about 2,000 folders and
20,000 files, 200 of them XBE files in mixed case at mixed depths, the rest other names (some that
only look like XBE names). Files are empty: the search reads listings, never contents.

    tree.py ROOT DRIVE     makes ROOT/DRIVE/... and prints "directories=N files=N xbe=N"

The same tree every time (fixed seed). Also writes ROOT/expected.txt: the remote path of every
XBE file, one a line, sorted.
"""

import os
import random
import sys

DIRECTORIES = 2000  # the root included
FILES = 20000
XBE_FILES = 200
MAX_DEPTH = 9

XBE_SUFFIXES = [".xbe", ".XBE", ".Xbe", ".xBe", ".XbE"]
OTHER_SUFFIXES = [".txt", ".dat", ".bin", ".ini", ".xbx", ".xbe.bak", ".xb", ".png"]


def main():
    root, drive = sys.argv[1], sys.argv[2]
    rng = random.Random(20261101)
    top = os.path.join(root, drive)
    os.makedirs(top)

    # Folders: each new one goes below a folder picked at random, shallow ones more often, so the
    # tree is both wide and, in places, deep.
    folders = [("", 0)]
    while len(folders) < DIRECTORIES:
        parent, depth = folders[min(int(rng.expovariate(1 / 300)), len(folders) - 1)]
        if depth >= MAX_DEPTH:
            continue
        name = "%s%04d" % (rng.choice(["Games", "apps", "Saves", "media", "Tools"]), len(folders))
        path = parent + name + "/"
        os.mkdir(os.path.join(top, path))
        folders.append((path, depth + 1))

    expected = []
    xbe_at = set(rng.sample(range(FILES), XBE_FILES))
    for i in range(FILES):
        folder, _ = rng.choice(folders)
        if i in xbe_at:
            name = "game%05d%s" % (i, rng.choice(XBE_SUFFIXES))
            expected.append("/%s/%s%s" % (drive, folder, name))
        else:
            name = "file%05d%s" % (i, rng.choice(OTHER_SUFFIXES))
        open(os.path.join(top, folder, name), "wb").close()

    with open(os.path.join(root, "expected.txt"), "w") as out:
        out.writelines(p + "\n" for p in sorted(expected))
    print("directories=%d files=%d xbe=%d" % (len(folders), FILES, len(expected)))


if __name__ == "__main__":
    main()
