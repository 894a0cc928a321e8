#!/usr/bin/env bash
# Shared by scripts/run and scripts/test: installs what the build needs and builds.
set -euo pipefail

QUIL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The compiler of every build folder (quil_build says why).
QUIL_CXX=/usr/bin/clang++-14

QUIL_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config lld
    qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-serialport-dev
    # scripts/checklayers, which scripts/test runs after the build.
    python3
    # The compiler (quil_build).
    clang-14
    libgl-dev libvulkan-dev libxkbcommon-dev
    # Qt's OpenGL lookup also finds EGL and GLU; with them on every machine the configuration
    # comes out the same everywhere (scripts/check-packages holds the list to what it finds).
    libegl-dev libglu1-mesa-dev
    libsqlcipher-dev sqlcipher libpq-dev postgresql
    libbenchmark-dev zlib1g-dev python3-dateutil poppler-utils libqpdf-dev qpdf
    libcurl4-openssl-dev libssl-dev python3-aiosmtpd
    # The lab-import tests read their HL7 fixtures with this independent parser too.
    python3-hl7
    # The electronic-claim tests read the 837 files they write with this independent parser.
    libx12-parser-perl
    # Metric twins of "Arial" and "Times New Roman": template widths and note wraps come out
    # the same on every machine.
    fonts-liberation
    # The spell checker and its English dictionary (others are found when installed), and
    # the scanner library the scanning layer loads when it scans.
    libhunspell-dev hunspell-en-us libsane1
    # Direct claim modules send and receive their files by Zmodem through lrzsz's sz and rz;
    # the dial-up tests put a scripted modem on the far side of a pseudo-terminal pair.
    lrzsz socat
)

# What scripts/test needs beside them: scripts/checkmessages builds its parser against clang's
# and LLVM's libraries (about 60 MB to fetch, 500 MB installed, which a first window does not
# wait for).
QUIL_TEST_PACKAGES=(libclang-14-dev llvm-14-dev)

quil_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# quil_install_packages [<more packages>...]: installs the list and those given.
quil_install_packages() {
    local missing=() pkg
    for pkg in "${QUIL_PACKAGES[@]}" "$@"; do
        if ! dpkg -s "$pkg" 2>/dev/null | grep -q '^Status: install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    quil_as_root apt-get update
    quil_as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}

# quil_build [<build folder> [<cmake -D options>...]]: configures the folder (build/ by
# default) with the options where it has no configuration yet or one that differs from them
# in any of them, and builds it: every target, or only those QUIL_BUILD_TARGETS names
# (separated by blanks).
quil_build() {
    local dir="${1:-$QUIL_ROOT/build}"
    shift || true
    local options=("$@")
    if [ ${#options[@]} -eq 0 ]; then
        # Optimised without debug information: debug information costs a third of every
        # compile and makes the objects the many test programs link thirty times larger. A
        # developer who needs a debugger configures a build folder of their own with it.
        # A warning fails the build (scripts/run shares the folder and so the same flags: a
        # folder switched between the two would compile everything anew each time).
        options=(-DCMAKE_BUILD_TYPE=Release
            "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
            -DQUIL_WARNINGS_AS_ERRORS=ON)
    fi
    # Clang, in every build folder: it compiles the unoptimised test sources in well under
    # half GCC's time and the libraries in three quarters, and reads a precompiled header only
    # as far as a compile needs it, where GCC loads all of it and instantiates its pending
    # templates again in every compile (about two seconds each). A folder first configured
    # with another compiler is configured anew.
    options=(-DCMAKE_CXX_COMPILER="$QUIL_CXX" "${options[@]}")
    # The compiler cache lives outside the clone, so that a fresh clone on the same machine
    # (CI's, after the developer's own build) reuses every compile; CMakeLists.txt makes its
    # keys independent of where the clone is.
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
    # scripts/checklayers reads the targets from CMake's file API: the query makes every
    # configuration (also the one a build runs by itself) leave its answer in the folder.
    mkdir -p "$dir/.cmake/api/v1/query"
    touch "$dir/.cmake/api/v1/query/codemodel-v2"
    local configure=0 option name value
    if [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$dir/build.ninja" ] ||
        ! compgen -G "$dir/.cmake/api/v1/reply/codemodel-v2-*.json" >/dev/null; then
        configure=1
    else
        # A folder configured before an option was added, or with another value, gets it.
        for option in "${options[@]}"; do
            name="${option#-D}"
            value="${name#*=}"
            name="${name%%=*}"
            name="${name%%:*}"
            if ! grep -qxF -- "$value" <(sed -n "s/^$name:[A-Z]*=//p" "$dir/CMakeCache.txt"); then
                configure=1
            fi
        done
    fi
    if [ "$configure" -eq 1 ]; then
        # CMake drops the whole cache when the compiler changes, the other options given with
        # it included: a folder made with another compiler starts from nothing instead.
        if [ -f "$dir/CMakeCache.txt" ] && ! grep -qxF "CMAKE_CXX_COMPILER:FILEPATH=$QUIL_CXX" \
            <(sed 's/^CMAKE_CXX_COMPILER:[A-Z]*=/CMAKE_CXX_COMPILER:FILEPATH=/' "$dir/CMakeCache.txt"); then
            rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
        fi
        cmake -S "$QUIL_ROOT" -B "$dir" -G Ninja "${options[@]}"
    fi
    local targets=()
    read -r -a targets <<<"${QUIL_BUILD_TARGETS:-}"
    cmake --build "$dir" ${targets[@]:+--target "${targets[@]}"}
}
