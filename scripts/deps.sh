# Sourced by the scripts: installs the Debian packages they need when running as root,
# otherwise names them and stops.
# Usage: need_packages pkg...
need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq </dev/null
        apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
    else
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# One package a line, so that the lists are easy to extend.
BUILD_PACKAGES=(
    cmake
    make
    g++
    qt6-base-dev
    qt6-translations-l10n
    libgl-dev
    libegl-dev
    libxkbcommon-dev
    fonts-liberation
    pkgconf
    libxlsxwriter-dev
    libminizip-dev
    # The program loads fontconfig's configuration while Qt starts.
    libfontconfig-dev
    # The supplier's catalogue: Qt SQL's SQLite driver (Debian's SQLite has FTS5).
    libqt6sql6-sqlite
    # The report's PDF is read back as text by its tests, and its signature checked (pdfsig).
    poppler-utils
    # The exported workbook is read back by a reader that shares no code with ours.
    python3
    # Signing: OpenSSL for keys, certificates and hashes; the PKCS #11 interface's header.
    libssl-dev
    libp11-kit-dev
    # The signing tests' token (SoftHSM2), the tool that fills it, and the memory image of a
    # run searched for the password.
    softhsm2
    opensc
    gdb
)
# The sanitizer and fuzzing stages of scripts/test (ThreadSanitizer's runtime comes with g++).
SANITIZER_PACKAGES=(
    clang
    libclang-rt-14-dev
    libtsan2
)
# What bench/run measures with.
BENCH_PACKAGES=(
    libxml2-utils
    time
    hyperfine
    python3
    # bench/startup/window: the program's window under an X server of its own.
    xvfb
)

# Makes a glibc locale available (pt_BR.UTF-8, for the test run under the users' locale),
# generating it as root when missing.
# Usage: need_locale pt_BR.UTF-8
need_locale() {
    local name=$1 lang=${1%%.*}
    locale -a 2>/dev/null | grep -qix "${lang}.utf8" && return 0
    need_packages locales
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing locale $name; generate it with: sudo localedef -i $lang -f UTF-8 $name" >&2
        exit 1
    fi
    echo "Generating locale $name"
    localedef -i "$lang" -f UTF-8 "$name"
}
