#!/usr/bin/env bash
# Drive-search benchmark on loopback: a drive of about 2,000 folders and 20,000 files (200 XBE
# files), searched by the real main window (headless, offscreen) and by a baseline that sends the
# same commands with Python's ftplib, against one local FTP server: vsftpd when run as root, else
# pyftpdlib answering masks as the console does (TARNWICK_BENCH_SERVER=vsftpd|pyftpdlib to choose).
# Prints directories per second for both, the ratio, the commands sent per directory, the gaps
# between the search's pauses (one directory each) and the search's peak resident memory.
#
#   bench/search/run.sh [passive|active]     (default passive; TARNWICK_BENCH_REPEAT runs, best kept)
#
# Ours runs twice a round: with its window hidden (headless: the engine and the search alone) and
# shown, so that the offscreen platform repaints the status bar at every directory as a desktop
# would. The target is judged on the headless run.
#
# Both are timed over the walk and the search alone: login and QUIT are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/server.sh"
mode=${1:-passive}
repeat=${TARNWICK_BENCH_REPEAT:-5}
drive=f

prepare_bench tarnwick-searchbench
log="$work/commands.log"
: >"$log"

echo "Building the drive tree"
tree_info=$(/usr/bin/python3 "$root/bench/search/tree.py" "$ftproot" "$drive")
mv "$ftproot/expected.txt" "$work/expected.txt"
dirs=$(echo "$tree_info" | sed -n 's/.*directories=\([0-9]*\).*/\1/p')

start_ftp_server "$server_kind" "$ftproot" "$log" no --mask filter

# The search's commands (CWD, PASV or PORT, LIST) the server logged since line $1.
search_commands() {
    tail -n +"$(($1 + 1))" "$log" | grep -cE '(^|")(CWD|PASV|PORT|LIST)( |"|$)' || true
}
field() { echo "$1" | sed -n "s/.*$2=\([^ ]*\).*/\1/p"; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

best_base= peak=0 rss_before=0 cmds_ours= cmds_base=
declare -A best_ours gap_p50 gap_p99 gap_max
for _ in $(seq "$repeat"); do
    for window in hidden shown; do
        start_line=$(wc -l <"$log")
        out=$(timeout 600 "$driver" 127.0.0.1 "$port" "$user" "$pass" "$mode" "$window" "$drive" \
            "$work/ours-$window.txt")
        cmds_ours=$(search_commands "$start_line")
        secs=$(field "$out" seconds)
        if [ "$(best "${best_ours[$window]:-}" "$secs")" = "$secs" ]; then
            best_ours[$window]=$secs
            gap_p50[$window]=$(field "$out" gap_p50_ms)
            gap_p99[$window]=$(field "$out" gap_p99_ms)
            gap_max[$window]=$(field "$out" gap_max_ms)
        fi
        rss=$(field "$out" peak_rss_kib)
        [ "$rss" -gt "$peak" ] && peak=$rss rss_before=$(field "$out" rss_before_kib)
    done

    start_line=$(wc -l <"$log")
    out=$(timeout 600 /usr/bin/python3 "$root/bench/search/baseline.py" 127.0.0.1 "$port" "$user" "$pass" "$mode" \
        "$drive" "$work/base.txt")
    cmds_base=$(search_commands "$start_line")
    best_base=$(best "$best_base" "$(field "$out" seconds)")
    base_dirs=$(field "$out" directories)
done

for window in hidden shown; do
    cmp -s "$work/ours-$window.txt" "$work/base.txt" ||
        { echo "the search ($window window) and the baseline found different paths" >&2; exit 1; }
done
sort "$work/base.txt" | cmp -s - "$work/expected.txt" ||
    { echo "the search's paths differ from the tree's XBE files" >&2; exit 1; }
[ "$base_dirs" = "$dirs" ] || { echo "the baseline walked $base_dirs folders, the tree has $dirs" >&2; exit 1; }

rate() { awk -v d="$dirs" -v s="$1" 'BEGIN { printf "%.0f", d / s }'; }
per_dir() { awk -v c="$1" -v d="$dirs" 'BEGIN { printf "%.2f", c / d }'; }
ms_per_dir() { awk -v d="$dirs" -v s="$1" 'BEGIN { printf "%.3f", s * 1000 / d }'; }
base_rate=$(rate "$best_base")

echo "Server: $server_kind on 127.0.0.1:$port, $mode mode; best of $repeat runs; $(nproc) cores"
echo "Tree: $tree_info; found $(wc -l <"$work/base.txt") XBE paths (every run the same)"
printf '%-14s %8s %10s %8s %13s %10s %24s\n' client "dirs/s" seconds ratio "cmds per dir" "ms per dir" \
    "pause p50/p99/max ms"
for window in hidden shown; do
    r=$(rate "${best_ours[$window]}")
    printf '%-14s %8s %10s %8s %13s %10s %24s\n' "ours, $window" "$r" "${best_ours[$window]}" \
        "$(awk -v a="$r" -v b="$base_rate" 'BEGIN { printf "%.2f", a / b }')" "$(per_dir "$cmds_ours")" \
        "$(ms_per_dir "${best_ours[$window]}")" "${gap_p50[$window]}/${gap_p99[$window]}/${gap_max[$window]}"
done
printf '%-14s %8s %10s %8s %13s %10s\n' ftplib "$base_rate" "$best_base" 1.00 "$(per_dir "$cmds_base")" \
    "$(ms_per_dir "$best_base")"
echo "Search peak RSS: $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB (after login: $(awk -v k="$rss_before" 'BEGIN { printf "%.1f", k / 1024 }') MiB)"
# Headless, the window is hidden and the search's own work is measured; shown, the offscreen
# platform also paints the status bar twice a directory, as a desktop would.
ratio=$(awk -v a="$(rate "${best_ours[hidden]}")" -v b="$base_rate" 'BEGIN { printf "%.2f", a / b }')
if awk -v r="$ratio" -v m="$(ms_per_dir "${best_ours[hidden]}")" 'BEGIN { exit !(r >= 1.0 && m < 5) }'; then
    echo "Target met: ours (headless) at least as fast as ftplib, under 5 ms per directory"
else
    echo "Target missed"
    exit 1
fi
