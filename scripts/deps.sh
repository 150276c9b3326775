# Sourced by the other scripts: installs the Debian packages the build and the tests need,
# only those that are missing, with sudo when not root.
# xvfb and openbox: virtual X screens and a real window manager on them, for the screenshots
# and tst_windowplacement.
packages=(
    build-essential cmake ninja-build pkg-config lld
    qt6-base-dev qt6-serialport-dev libbenchmark-dev
    xvfb xauth openbox fonts-liberation fonts-dejavu-core
    help2man gzip desktop-file-utils appstream dpkg-dev file lintian
    poppler-utils
)
# clang with libFuzzer's runtime (scripts/fuzz), and clang-format (scripts/format).
fuzz_packages=(clang libclang-rt-14-dev)
format_packages=(clang-format)
# clang-tidy (scripts/lint).
lint_packages=(clang-tidy)

# retry COMMAND...: for network steps; up to four tries, waiting a little longer each time.
retry() {
    local try
    for try in 1 2 3; do
        "$@" && return 0
        echo "Failed (try $try of 4), again in $((try * 20)) s: $*" >&2
        sleep $((try * 20))
    done
    "$@"
}

# ensure_deps [more packages...]: the build's packages and any named.
ensure_deps() {
    local missing=()
    for p in "${packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    retry "${sudo[@]}" apt-get update -qq -o Acquire::Retries=3
    retry "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends -o Acquire::Retries=3 -o DPkg::Lock::Timeout=600 "${missing[@]}"
}
