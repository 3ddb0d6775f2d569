#!/usr/bin/env bash
# Listing benchmark on loopback: one folder of a million empty files with short names, listed with
# details by our engine (ListDirectory, then ParsedListing) and by Python's ftplib (retrlines into
# a list of lines), against one local FTP server: vsftpd when run as root, else pyftpdlib
# (TARNWICK_BENCH_SERVER=vsftpd|pyftpdlib to choose). Prints the times and peak resident memory
# of both, ours after the listing and after the parse.
#
#   bench/listing/run.sh [FILES]     (default 1000000; TARNWICK_BENCH_PAIRS rounds, default 5;
#                                     TARNWICK_BENCH_MODE=passive|active, default passive)
#
# Ours runs two ways: "list given" hands ListDirectory a list of the caller's own to fill, so the
# lines are held twice (that list and ListingLines); "lines kept" hands it none, as the drive search
# lists, so they are held once, in ListingLines, as ftplib's list holds them once. The target, ours
# listed and parsed in no more time than ftplib's retrlines, is judged on "lines kept"; the ratio of
# "list given" is printed beside it.
#
# The folder is real, as a server meets it, and lives in memory (/dev/shm) where that has the
# inodes for it: empty files take no data pages, and the server's stat of each entry costs what it
# costs on a warm cache. It is removed with the server on exit.
#
# Each round runs the three clients in turn, the order reversed from round to round, so that a
# drift in the machine's load falls on all alike; times are medians over the rounds, peak memory
# the largest seen. Each is timed from the listing command to the last line kept (ours: to the
# parsed entries as well); login, the change of folder and QUIT are left out. Peak memory is the
# process's whole peak resident set (getrusage), the program's or the interpreter's own included;
# "after login" gives that base.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/server.sh"
files=${1:-1000000}
rounds=${TARNWICK_BENCH_PAIRS:-5}
mode=${TARNWICK_BENCH_MODE:-passive}
[ "$rounds" -ge 1 ] || { echo "TARNWICK_BENCH_PAIRS must be at least 1" >&2; exit 2; }
[ "$mode" = passive ] || [ "$mode" = active ] || { echo "TARNWICK_BENCH_MODE: passive or active" >&2; exit 2; }

if [ -z "${TARNWICK_BENCH_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
    [ "$(df -Pi /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((files + 1000)) ]; then
    export TARNWICK_BENCH_TMPDIR=/dev/shm
fi
prepare_bench tarnwick-listbench

echo "Making a folder of $files empty files"
mkdir "$ftproot/big"
/usr/bin/python3 - "$ftproot/big" "$files" "$work/expected.txt" <<'PY'
import os, sys
folder, count, expected = sys.argv[1], int(sys.argv[2]), sys.argv[3]
names = ["f%06d" % i for i in range(count)]
for name in names:
    os.close(os.open(os.path.join(folder, name), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))
with open(expected, "w") as f:
    f.writelines(n + "\n" for n in names)
PY
chmod 755 "$ftproot/big"
start_ftp_server "$server_kind" "$ftproot" /dev/null no

field() { echo "$1" | sed -n "s/.*\b$2=\([^ ]*\).*/\1/p"; }
median() { # numbers as arguments
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); printf "%.6f", (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }'
}
larger() { [ "$2" -gt "$1" ] && echo "$2" || echo "$1"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

declare -A list_s parse_s total_s before listed parsed
for way in given kept; do before[$way]=0 listed[$way]=0 parsed[$way]=0; done
base_total=() base_before=0 base_peak=0
names_checked=no
run_ours() { # given|kept
    local out
    out=$(timeout 600 "$driver" "$mode" "$1" 127.0.0.1 "$port" "$user" "$pass" /big \
        "$work/ours-lines.txt" "$work/ours-names.txt")
    list_s[$1]+=" $(field "$out" list_seconds)" parse_s[$1]+=" $(field "$out" parse_seconds)"
    total_s[$1]+=" $(field "$out" seconds)"
    before[$1]=$(larger "${before[$1]}" "$(field "$out" rss_before_kib)")
    listed[$1]=$(larger "${listed[$1]}" "$(field "$out" listed_peak_rss_kib)")
    parsed[$1]=$(larger "${parsed[$1]}" "$(field "$out" parsed_peak_rss_kib)")
    [ "$(field "$out" entries)" = "$files" ] ||
        { echo "ours ($1) parsed $(field "$out" entries) entries of $files files" >&2; exit 1; }
    if [ "$names_checked" = no ]; then
        sort "$work/ours-names.txt" | cmp -s - "$work/expected.txt" ||
            { echo "the parsed names are not the folder's" >&2; exit 1; }
        names_checked=yes
    fi
    if [ -e "$work/base-lines.txt" ]; then
        cmp -s "$work/ours-lines.txt" "$work/base-lines.txt" ||
            { echo "ours and ftplib received different lines" >&2; exit 1; }
    fi
}
run_ftplib() {
    local out
    out=$(timeout 600 /usr/bin/python3 "$root/bench/listing/baseline.py" "$mode" 127.0.0.1 "$port" \
        "$user" "$pass" /big "$work/base-lines.txt")
    base_total+=("$(field "$out" seconds)")
    base_before=$(larger "$base_before" "$(field "$out" rss_before_kib)")
    base_peak=$(larger "$base_peak" "$(field "$out" peak_rss_kib)")
}
for i in $(seq "$rounds"); do
    for who in $([ $((i % 2)) -eq 1 ] && echo "given kept ftplib" || echo "ftplib kept given"); do
        if [ "$who" = ftplib ]; then run_ftplib; else run_ours "$who"; fi
    done
done
lines=$(wc -l <"$work/base-lines.txt")
# The files hold each line with LF; the server ended each with CR LF.
bytes=$(($(wc -c <"$work/base-lines.txt") + lines))

bt=$(median "${base_total[@]}")
echo "Server: $server_kind on 127.0.0.1:$port, $mode mode, folder in $(dirname "$work");" \
    "listing of $lines lines, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB;" \
    "median of $rounds rounds; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-40s %9s %14s %17s\n' "" seconds "peak RSS MiB" "after login MiB"
declare -A ratio total
for way in given kept; do
    label=$([ "$way" = given ] && echo "ours, list given" || echo "ours, lines kept")
    # shellcheck disable=SC2086 # the figures are words of one string
    ol=$(median ${list_s[$way]}) op=$(median ${parse_s[$way]}) ot=$(median ${total_s[$way]})
    printf '%-40s %9.3f %14s %17s\n' "$label: ListDirectory" "$ol" "$(mib "${listed[$way]}")" \
        "$(mib "${before[$way]}")"
    printf '%-40s %9.3f %14s\n' "$label: then ParsedListing" "$op" "$(mib "${parsed[$way]}")"
    printf '%-40s %9.3f %14s\n' "$label: listed and parsed" "$ot" "$(mib "${parsed[$way]}")"
    ratio[$way]=$(awk -v o="$ot" -v b="$bt" 'BEGIN { printf "%.3f", b / o }')
    total[$way]=$ot
done
printf '%-40s %9.3f %14s %17s\n' "ftplib: retrlines into a list" "$bt" "$(mib "$base_peak")" "$(mib "$base_before")"
echo "ratio = ftplib's time / ours, listed and parsed: lines kept ${ratio[kept]}, list given ${ratio[given]}"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
# The times themselves decide, not their rounded ratio.
if awk -v o="${total[kept]}" -v b="$bt" 'BEGIN { exit !(o <= b) }'; then
    echo "Target met: ours (lines kept), listed and parsed, takes no longer than ftplib's retrlines"
else
    echo "Target missed"
    exit 1
fi
