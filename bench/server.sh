# What the benchmarks share: their set-up and one local FTP server on loopback. Sourced by
# bench/*/run.sh once `root` (the project) is set.
# shellcheck shell=bash
source "$root/scripts/packages.sh"

# prepare_bench TARGET: picks the server (TARNWICK_BENCH_SERVER=vsftpd|pyftpdlib; vsftpd when run
# as root), installs what is missing, builds TARGET in Release and sets server_kind, driver, and
# work (a private folder under TARNWICK_BENCH_TMPDIR, default /tmp, removed with the server on
# exit) holding an empty ftproot.
prepare_bench() {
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

    local build=${TARNWICK_BENCH_BUILD:-$root/build/bench}
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON -DTARNWICK_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" --target "$1" >/dev/null
    driver="$build/bench/$1"

    work=$(mktemp -d "${TARNWICK_BENCH_TMPDIR:-/tmp}/$1.XXXXXX")
    trap 'stop_ftp_server; rm -rf "$work"' EXIT
    chmod 755 "$work"
    ftproot="$work/ftproot"
    mkdir -p "$ftproot"
    chmod 755 "$ftproot"
}

server_pid=
stop_ftp_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    fi
}

free_port() {
    /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_ftp_server vsftpd|pyftpdlib FTPROOT LOG [WRITABLE] [PYFTPDLIB_ARGS...]
# Serves FTPROOT; sets port, user and pass. LOG gets the commands the server received (vsftpd's
# protocol log, or the fixture's own) or is /dev/null. WRITABLE (yes|no, default no) lets
# anonymous vsftpd users upload; the fixture always may.
start_ftp_server() {
    local kind=$1 ftproot=$2 log=$3 writable=${4:-no}
    shift 4 2>/dev/null || shift $#
    if [ "$kind" = vsftpd ]; then
        port=$(free_port)
        user=anonymous
        pass=bench@localhost
        {
            cat <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
local_enable=NO
no_anon_password=YES
anon_root=$ftproot
pasv_enable=YES
port_enable=YES
connect_from_port_20=NO
seccomp_sandbox=NO
CONF
            if [ "$writable" = yes ]; then
                printf '%s\n' write_enable=YES anon_upload_enable=YES anon_other_write_enable=YES \
                    anon_world_readable_only=NO anon_umask=022
            else
                echo write_enable=NO
            fi
            if [ "$log" = /dev/null ]; then
                echo xferlog_enable=NO
            else
                printf '%s\n' xferlog_enable=YES xferlog_std_format=NO log_ftp_protocol=YES \
                    "vsftpd_log_file=$log"
            fi
        } >"$work/vsftpd.conf"
        mkdir -p /var/run/vsftpd/empty
        vsftpd "$work/vsftpd.conf" &
        server_pid=$!
    else
        user=bench
        pass=bench
        mkfifo "$work/keep"
        # The server leaves when its stdin closes; the fifo holds it open until cleanup.
        /usr/bin/python3 "$root/tests/fixtures/ftpserver.py" --root "$ftproot" --user "$user" \
            --password "$pass" --log "$log" "$@" <"$work/keep" >"$work/port.txt" &
        server_pid=$!
        exec 9>"$work/keep"
        for _ in $(seq 100); do
            grep -q '^PORT ' "$work/port.txt" 2>/dev/null && break
            sleep 0.1
        done
        port=$(sed -n 's/^PORT //p' "$work/port.txt")
    fi
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
        sleep 0.1
    done
    echo "The $kind server did not start" >&2
    exit 1
}
