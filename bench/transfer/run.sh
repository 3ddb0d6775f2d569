#!/usr/bin/env bash
# Transfer benchmark on loopback: one large file downloaded and uploaded by our engine and by curl,
# in passive and active mode, against one local FTP server (vsftpd when run as root, else
# pyftpdlib; TARNWICK_BENCH_SERVER=vsftpd|pyftpdlib to choose). For each row it prints both
# clients' data-phase speed, both whole-process times, the ratios ours/curl, and our peak resident
# memory.
#
#   bench/transfer/run.sh [SIZE_MIB]     (default 1024; TARNWICK_BENCH_PAIRS pairs per row, default 5;
#                                         TARNWICK_BENCH_VERBOSE=1 also prints every pair's times)
#
# Each row runs ours and curl in pairs, the order alternating from pair to pair (ours first, then
# curl first, ...) so that a drift in the machine's load falls on both alike; every figure is the
# median over the pairs.
#
# Data phase: up to the closing reply, ours timed by the driver from its first work event, curl by
# its own time_total - time_pretransfer. Start-up, login, the PASV/PORT and transfer command round
# trips and QUIT (which vsftpd answers only after a delay following a large transfer) are left out.
# Whole process: the wall time of the client's process from start to exit, QUIT included; the
# check of the transferred bytes comes after it and is not timed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/server.sh"
size_mib=${1:-1024}
pairs=${TARNWICK_BENCH_PAIRS:-5}
[ "$pairs" -ge 1 ] || { echo "TARNWICK_BENCH_PAIRS must be at least 1" >&2; exit 2; }

# The server's files live in memory where there is room for the file and the two uploads: on a
# disk, the kernel's write-back of earlier uploads falls on whichever client runs at that moment
# and swamps the difference between the clients.
if [ -z "${TARNWICK_BENCH_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
    [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((size_mib * 1024 * 3 + 65536)) ]; then
    export TARNWICK_BENCH_TMPDIR=/dev/shm
fi
prepare_bench tarnwick-ftpbench
mkdir -p "$ftproot/pub"
chmod 777 "$ftproot/pub"
start_ftp_server "$server_kind" "$ftproot" /dev/null yes

echo "Making a ${size_mib} MiB file"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$ftproot/pub/big.bin"
chmod 644 "$ftproot/pub/big.bin"
bytes=$((size_mib * 1024 * 1024))

mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.1f", b / 1e6 / s }'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }
median() { # numbers as arguments
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); printf "%.6f", (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2 }'
}

# Each run sets `data` (data-phase seconds) and `wall` (whole-process seconds); ours also `rss` (KiB).
run_ours() { # get|put passive|active
    local out start
    if [ "$1" = get ]; then
        start=$EPOCHREALTIME
        out=$("$driver" get "$2" 127.0.0.1 "$port" "$user" "$pass" pub/big.bin "$work/dl.bin")
        wall=$(elapsed "$start" "$EPOCHREALTIME")
        cmp -s "$work/dl.bin" "$ftproot/pub/big.bin" || { echo "download differs" >&2; exit 1; }
        rm -f "$work/dl.bin"
    else
        start=$EPOCHREALTIME
        out=$("$driver" put "$2" 127.0.0.1 "$port" "$user" "$pass" pub/up-ours.bin "$ftproot/pub/big.bin")
        wall=$(elapsed "$start" "$EPOCHREALTIME")
        cmp -s "$ftproot/pub/up-ours.bin" "$ftproot/pub/big.bin" || { echo "upload differs" >&2; exit 1; }
        rm -f "$ftproot/pub/up-ours.bin"
    fi
    data=${out#*seconds=}
    data=${data%% *}
    rss=${out##*peak_rss_kib=}
}

run_curl() { # get|put passive|active
    local mode=(--disable-epsv)
    [ "$2" = active ] && mode=(--disable-eprt -P 127.0.0.1)
    local timing=(-w '%{time_pretransfer} %{time_total}\n')
    local times start
    if [ "$1" = get ]; then
        start=$EPOCHREALTIME
        times=$(curl -sS "${mode[@]}" "${timing[@]}" -u "$user:$pass" -o "$work/dl.bin" \
            "ftp://127.0.0.1:$port/pub/big.bin")
        wall=$(elapsed "$start" "$EPOCHREALTIME")
        cmp -s "$work/dl.bin" "$ftproot/pub/big.bin" || { echo "curl's download differs" >&2; exit 1; }
        rm -f "$work/dl.bin"
    else
        start=$EPOCHREALTIME
        times=$(curl -sS "${mode[@]}" "${timing[@]}" -u "$user:$pass" -T "$ftproot/pub/big.bin" \
            "ftp://127.0.0.1:$port/pub/up-curl.bin")
        wall=$(elapsed "$start" "$EPOCHREALTIME")
        cmp -s "$ftproot/pub/up-curl.bin" "$ftproot/pub/big.bin" || { echo "curl's upload differs" >&2; exit 1; }
        rm -f "$ftproot/pub/up-curl.bin"
    fi
    data=$(echo "$times" | awk '{ print $2 - $1 }')
}

echo "Server: $server_kind on 127.0.0.1:$port, files in $(dirname "$work"); file ${size_mib} MiB;" \
    "median of $pairs alternating pairs;" \
    "$(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ratio = ours/curl in speed (curl's time / ours): 1.00 or more is as fast as curl or faster"
printf '%-13s | %-26s | %-24s |\n' "" "data phase" "whole process"
printf '%-8s %-4s | %9s %9s %6s | %8s %8s %6s | %13s\n' mode dir "ours MB/s" "curl MB/s" ratio \
    "ours s" "curl s" ratio "ours peak RSS"
status=0
for mode in passive active; do
    for dir in get put; do
        ours_data=() ours_wall=() curl_data=() curl_wall=() peak=0
        for i in $(seq "$pairs"); do
            for who in $([ $((i % 2)) -eq 1 ] && echo "ours curl" || echo "curl ours"); do
                if [ "$who" = ours ]; then
                    run_ours "$dir" "$mode"
                    ours_data+=("$data") ours_wall+=("$wall")
                    [ "$rss" -gt "$peak" ] && peak=$rss
                else
                    run_curl "$dir" "$mode"
                    curl_data+=("$data") curl_wall+=("$wall")
                fi
            done
        done
        if [ "${TARNWICK_BENCH_VERBOSE:-0}" = 1 ]; then
            for i in "${!ours_wall[@]}"; do
                printf '  %s %s pair %d: whole process ours %.3f s, curl %.3f s; data phase ours %.3f s, curl %.3f s\n' \
                    "$mode" "$dir" "$((i + 1))" "${ours_wall[i]}" "${curl_wall[i]}" "${ours_data[i]}" "${curl_data[i]}"
            done
        fi
        od=$(median "${ours_data[@]}") cd=$(median "${curl_data[@]}")
        ow=$(median "${ours_wall[@]}") cw=$(median "${curl_wall[@]}")
        data_ratio=$(awk -v o="$od" -v c="$cd" 'BEGIN { printf "%.2f", c / o }')
        wall_ratio=$(awk -v o="$ow" -v c="$cw" 'BEGIN { printf "%.2f", c / o }')
        printf '%-8s %-4s | %9s %9s %6s | %8.3f %8.3f %6s | %9.1f MiB\n' "$mode" "$dir" "$(mbps "$od")" \
            "$(mbps "$cd")" "$data_ratio" "$ow" "$cw" "$wall_ratio" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
        awk -v d="$data_ratio" -v w="$wall_ratio" -v k="$peak" 'BEGIN { exit !(d >= 1.0 && w >= 1.0 && k < 65536) }' ||
            status=1
    done
done
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$status" -eq 0 ] && echo "Target met: ours >= 1.0 x curl (data phase and whole process) and peak RSS < 64 MiB in every row" ||
    echo "Target missed in at least one row"
exit "$status"
