# Installs the Debian packages ORVICAL needs to build and test, when any is
# missing. Sourced by tools/run and tools/test.
orvical_packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev tmux clang-format)
# Graphics library: FreeType, libpng and zlib; the screen font's source and
# the console font of the built-in text and the SDL display.
orvical_packages+=(libfreetype-dev libpng-dev zlib1g-dev fonts-liberation console-data)
# SDL display; X11 and Xvfb for its tests.
orvical_packages+=(libsdl2-dev libx11-dev xvfb)
# Installing: groff and man to check the man pages, dpkg-shlibdeps for the
# package's dependencies on shared libraries.
orvical_packages+=(groff-base man-db dpkg-dev)

orvical_install_deps() {
    local missing=()
    for p in "${orvical_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}" >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

orvical_jobs() {
    local n
    n=$(nproc 2>/dev/null || echo 2)
    echo "$n"
}
