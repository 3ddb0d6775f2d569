#!/usr/bin/env bash
# Transfer benchmark on loopback: one large file downloaded and uploaded by our engine and by curl,
# in passive and active mode, against one local FTP server (vsftpd when run as root, else
# pyftpdlib; TARNWICK_BENCH_SERVER=vsftpd|pyftpdlib to choose). Prints MB/s for both, the ratio ours/curl, and our peak resident memory.
#
#   bench/transfer/run.sh [SIZE_MIB]        (default 1024; TARNWICK_BENCH_REPEAT runs per row, best kept)
#
# Both clients are timed over the data phase alone, up to the closing reply: ours by the driver
# from its first work event, curl by its own time_total - time_pretransfer. Start-up, login, the
# PASV/PORT and transfer command round trips and QUIT (which vsftpd answers only after a delay
# following a large transfer) are left out of both.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/bench/server.sh"
size_mib=${1:-1024}
repeat=${TARNWICK_BENCH_REPEAT:-3}

prepare_bench tarnwick-ftpbench
mkdir -p "$ftproot/pub"
chmod 777 "$ftproot/pub"
start_ftp_server "$server_kind" "$ftproot" /dev/null yes

echo "Making a ${size_mib} MiB file"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$ftproot/pub/big.bin"
chmod 644 "$ftproot/pub/big.bin"
bytes=$((size_mib * 1024 * 1024))

mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.1f", b / 1e6 / s }'; }

run_ours() { # get|put passive|active; prints seconds and peak RSS in KiB
    local out
    if [ "$1" = get ]; then
        out=$("$driver" get "$2" 127.0.0.1 "$port" "$user" "$pass" pub/big.bin "$work/dl.bin")
        cmp -s "$work/dl.bin" "$ftproot/pub/big.bin" || { echo "download differs" >&2; exit 1; }
        rm -f "$work/dl.bin"
    else
        out=$("$driver" put "$2" 127.0.0.1 "$port" "$user" "$pass" pub/up-ours.bin "$ftproot/pub/big.bin")
        cmp -s "$ftproot/pub/up-ours.bin" "$ftproot/pub/big.bin" || { echo "upload differs" >&2; exit 1; }
        rm -f "$ftproot/pub/up-ours.bin"
    fi
    local secs=${out#*seconds=}
    echo "${secs%% *} ${out##*peak_rss_kib=}"
}

run_curl() { # get|put passive|active; prints seconds
    local mode=(--disable-epsv)
    [ "$2" = active ] && mode=(--disable-eprt -P 127.0.0.1)
    local timing=(-w '%{time_pretransfer} %{time_total}\n')
    local times
    if [ "$1" = get ]; then
        times=$(curl -sS "${mode[@]}" "${timing[@]}" -u "$user:$pass" -o "$work/dl.bin" \
            "ftp://127.0.0.1:$port/pub/big.bin")
        cmp -s "$work/dl.bin" "$ftproot/pub/big.bin" || { echo "curl's download differs" >&2; exit 1; }
        rm -f "$work/dl.bin"
    else
        times=$(curl -sS "${mode[@]}" "${timing[@]}" -u "$user:$pass" -T "$ftproot/pub/big.bin" \
            "ftp://127.0.0.1:$port/pub/up-curl.bin")
        rm -f "$ftproot/pub/up-curl.bin"
    fi
    echo "$times" | awk '{ print $2 - $1 }'
}

echo "Server: $server_kind on 127.0.0.1:$port; file ${size_mib} MiB; best of $repeat runs; $(nproc) cores"
printf '%-8s %-8s %12s %12s %8s %14s\n' mode dir "ours MB/s" "curl MB/s" ratio "ours peak RSS"
status=0
for mode in passive active; do
    for dir in get put; do
        best_ours=0 best_curl=0 peak=0
        for _ in $(seq "$repeat"); do
            read -r secs rss < <(run_ours "$dir" "$mode")
            speed=$(mbps "$secs")
            best_ours=$(awk -v a="$best_ours" -v b="$speed" 'BEGIN { print (b > a) ? b : a }')
            [ "$rss" -gt "$peak" ] && peak=$rss
            speed=$(mbps "$(run_curl "$dir" "$mode")")
            best_curl=$(awk -v a="$best_curl" -v b="$speed" 'BEGIN { print (b > a) ? b : a }')
        done
        ratio=$(awk -v a="$best_ours" -v b="$best_curl" 'BEGIN { printf "%.2f", a / b }')
        printf '%-8s %-8s %12s %12s %8s %10.1f MiB\n' "$mode" "$dir" "$best_ours" "$best_curl" "$ratio" \
            "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
        awk -v r="$ratio" -v k="$peak" 'BEGIN { exit !(r >= 0.95 && k < 65536) }' || status=1
    done
done
[ "$status" -eq 0 ] && echo "Target met: ours >= 0.95 x curl and peak RSS < 64 MiB in every row" ||
    echo "Target missed in at least one row"
exit "$status"
