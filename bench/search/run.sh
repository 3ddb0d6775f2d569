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
# Both are timed over the walk and the search alone: login and QUIT are left out.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/packages.sh"
mode=${1:-passive}
repeat=${TARNWICK_BENCH_REPEAT:-3}
drive=f

server_kind=${TARNWICK_BENCH_SERVER:-}
if [ -z "$server_kind" ]; then
    [ "$(id -u)" -eq 0 ] && server_kind=vsftpd || server_kind=pyftpdlib
fi
if [ "$server_kind" = vsftpd ]; then
    [ "$(id -u)" -eq 0 ] || { echo "vsftpd needs root" >&2; exit 2; }
    ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
else
    ensure_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" python3-pyftpdlib
fi

build=${TARNWICK_BENCH_BUILD:-$root/build/bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick-searchbench >/dev/null
driver="$build/bench/tarnwick-searchbench"

work=$(mktemp -d /tmp/tarnwick-searchbench.XXXXXX)
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
ftproot="$work/ftproot"
mkdir -p "$ftproot"
chmod 755 "$ftproot"
log="$work/commands.log"
: >"$log"

echo "Building the drive tree"
tree_info=$(/usr/bin/python3 "$root/bench/search/tree.py" "$ftproot" "$drive")
mv "$ftproot/expected.txt" "$work/expected.txt"
dirs=$(echo "$tree_info" | sed -n 's/.*directories=\([0-9]*\).*/\1/p')

free_port() {
    /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

if [ "$server_kind" = vsftpd ]; then
    port=$(free_port)
    user=anonymous
    pass=bench@localhost
    cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
local_enable=NO
no_anon_password=YES
anon_root=$ftproot
write_enable=NO
pasv_enable=YES
port_enable=YES
connect_from_port_20=NO
seccomp_sandbox=NO
xferlog_enable=YES
xferlog_std_format=NO
log_ftp_protocol=YES
vsftpd_log_file=$log
CONF
    mkdir -p /var/run/vsftpd/empty
    vsftpd "$work/vsftpd.conf" &
    server_pid=$!
    # vsftpd matches a LIST mask with its letters' case as given.
    grep -E '\.xbe$' "$work/expected.txt" >"$work/expected-server.txt" || true
else
    user=bench
    pass=bench
    mkfifo "$work/keep"
    # The server leaves when its stdin closes; the fifo holds it open until cleanup.
    /usr/bin/python3 "$root/tests/fixtures/ftpserver.py" --root "$ftproot" --user "$user" --password "$pass" \
        --mask filter --log "$log" <"$work/keep" >"$work/port.txt" &
    server_pid=$!
    exec 9>"$work/keep"
    for _ in $(seq 100); do
        grep -q '^PORT ' "$work/port.txt" 2>/dev/null && break
        sleep 0.1
    done
    port=$(sed -n 's/^PORT //p' "$work/port.txt")
    cp "$work/expected.txt" "$work/expected-server.txt"
fi
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

# The search's commands (CWD, PASV or PORT, LIST) the server logged since line $1.
search_commands() {
    tail -n +"$(($1 + 1))" "$log" | grep -cE '(^|")(CWD|PASV|PORT|LIST)( |"|$)' || true
}
field() { echo "$1" | sed -n "s/.*$2=\([^ ]*\).*/\1/p"; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

best_ours= best_base= peak=0 rss_before=0 gap_p50= gap_p99= gap_max= cmds_ours= cmds_base=
for _ in $(seq "$repeat"); do
    start_line=$(wc -l <"$log")
    out=$(timeout 600 "$driver" 127.0.0.1 "$port" "$user" "$pass" "$mode" "$drive" "$work/ours.txt")
    cmds_ours=$(search_commands "$start_line")
    secs=$(field "$out" seconds)
    if [ "$(best "$best_ours" "$secs")" = "$secs" ]; then
        best_ours=$secs
        gap_p50=$(field "$out" gap_p50_ms) gap_p99=$(field "$out" gap_p99_ms) gap_max=$(field "$out" gap_max_ms)
    fi
    rss=$(field "$out" peak_rss_kib)
    [ "$rss" -gt "$peak" ] && peak=$rss rss_before=$(field "$out" rss_before_kib)

    start_line=$(wc -l <"$log")
    out=$(timeout 600 /usr/bin/python3 "$root/bench/search/baseline.py" 127.0.0.1 "$port" "$user" "$pass" "$mode" \
        "$drive" "$work/base.txt")
    cmds_base=$(search_commands "$start_line")
    best_base=$(best "$best_base" "$(field "$out" seconds)")
    base_dirs=$(field "$out" directories)
done

cmp -s "$work/ours.txt" "$work/base.txt" || { echo "the two searches found different paths" >&2; exit 1; }
sort "$work/ours.txt" | cmp -s - "$work/expected-server.txt" ||
    { echo "the search's paths differ from the tree's XBE files" >&2; exit 1; }
[ "$base_dirs" = "$dirs" ] || { echo "the baseline walked $base_dirs folders, the tree has $dirs" >&2; exit 1; }

rate() { awk -v d="$dirs" -v s="$1" 'BEGIN { printf "%.0f", d / s }'; }
ours_rate=$(rate "$best_ours")
base_rate=$(rate "$best_base")
ratio=$(awk -v a="$ours_rate" -v b="$base_rate" 'BEGIN { printf "%.2f", a / b }')
ms_per_dir=$(awk -v d="$dirs" -v s="$best_ours" 'BEGIN { printf "%.3f", s * 1000 / d }')

echo "Server: $server_kind on 127.0.0.1:$port, $mode mode; best of $repeat runs; $(nproc) cores"
echo "Tree: $tree_info; found $(wc -l <"$work/ours.txt") XBE paths (both clients the same)"
printf '%-10s %10s %10s %14s\n' client "dirs/s" seconds "cmds per dir"
printf '%-10s %10s %10s %14s\n' ours "$ours_rate" "$best_ours" "$(awk -v c="$cmds_ours" -v d="$dirs" 'BEGIN { printf "%.2f", c / d }')"
printf '%-10s %10s %10s %14s\n' ftplib "$base_rate" "$best_base" "$(awk -v c="$cmds_base" -v d="$dirs" 'BEGIN { printf "%.2f", c / d }')"
echo "Ratio ours/ftplib: $ratio"
echo "Ours per directory (both phases): $ms_per_dir ms; per pause: p50 $gap_p50 ms, p99 $gap_p99 ms, max $gap_max ms"
echo "Search peak RSS: $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB (after login: $(awk -v k="$rss_before" 'BEGIN { printf "%.1f", k / 1024 }') MiB)"
if awk -v r="$ratio" -v m="$ms_per_dir" 'BEGIN { exit !(r >= 1.0 && m < 5) }'; then
    echo "Target met: ours at least as fast as ftplib, under 5 ms per directory"
else
    echo "Target missed"
    exit 1
fi
