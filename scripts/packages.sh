# The one list of Debian packages the project needs, sourced by scripts/run, scripts/test and bench/.
# shellcheck shell=bash
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libsodium-dev fonts-liberation2)
# netbase gives /etc/hosts, which the look-up tests of localhost need.
TEST_PACKAGES=(googletest libgtest-dev python3-pyftpdlib clang libclang-rt-14-dev netbase)
BENCH_PACKAGES=(curl vsftpd python3)

# ensure_packages NAME...: installs what is missing, as root or through a sudo that asks for no
# password; otherwise prints the one command that would and stops.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
            as_root=(sudo -n)
        else
            echo "Missing Debian packages. Install them with:"
            echo "  sudo apt-get install ${missing[*]}"
            exit 1
        fi
    fi
    echo "Installing: ${missing[*]}"
    # A machine that has just started may still be running its own apt jobs: wait for the lock.
    local apt=(apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends \
        "${missing[@]}"
}
