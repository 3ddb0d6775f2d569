# The one list of Debian packages the project needs, sourced by scripts/run, scripts/test and bench/.
# shellcheck shell=bash
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libsodium-dev fonts-liberation2)
TEST_PACKAGES=(googletest libgtest-dev python3-pyftpdlib clang libclang-rt-14-dev)
BENCH_PACKAGES=(curl vsftpd python3)

# ensure_packages NAME...: installs what is missing when root, otherwise prints the one
# command that would and stops.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    else
        echo "Missing Debian packages. Install them with:"
        echo "  sudo apt-get install ${missing[*]}"
        exit 1
    fi
}
