# Sourced by the scripts that build libraries from Debian's source packages (tools/windows.sh,
# tools/web.sh). The system's apt configuration is never changed: a private sources list and
# state are used.
#   sources_init CACHE SUITE...   the private apt state in CACHE/apt, reading the deb-src lists
#                                 of each SUITE (bookworm, trixie) with its updates and security
#                                 suites; the sources are kept in CACHE/sources
#   fetch_source PACKAGE          the newest version of PACKAGE that the registry really serves,
#                                 into CACHE/sources/<package>_<version>/; sets FETCHED_VERSION
#                                 and FETCHED_DIR. Each newer version whose files answer an error
#                                 is reported loudly and recorded in UNFETCHABLE.
# The caller defines step and loud (the progress line and the loud warning).

UNFETCHABLE=()

sources_init() {
    local cache=$1 suite
    shift
    SOURCES_CACHE=$cache
    APT_DIR="$cache/apt"
    mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$cache/sources"
    for suite in "$@"; do
        cat <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $suite-security main
EOF
    done >"$APT_DIR/sources.list"
    APT_OPTS=(-o "Dir::Etc::SourceList=$APT_DIR/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
        -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache"
        -o "APT::Sandbox::User=root")
    step "reading the source package lists (private apt state in $APT_DIR)"
    apt-get "${APT_OPTS[@]}" -q update >"$APT_DIR/update.log" 2>&1 || {
        cat "$APT_DIR/update.log" >&2
        return 1
    }
}

fetch_source() {
    local pkg=$1 versions version dir
    versions=$(apt-cache "${APT_OPTS[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' | sort -u)
    # Newest first, in Debian's order.
    versions=$(for v in $versions; do echo "$v"; done | python3 -c '
import sys, functools, subprocess
vs = [l.strip() for l in sys.stdin if l.strip()]
def cmp(a, b):
    if a == b: return 0
    return -1 if subprocess.call(["dpkg", "--compare-versions", a, "lt", b]) == 0 else 1
print("\n".join(sorted(vs, key=functools.cmp_to_key(cmp), reverse=True)))')
    [ -n "$versions" ] || {
        echo "the registry has no source package $pkg" >&2
        exit 1
    }
    for version in $versions; do
        dir="$SOURCES_CACHE/sources/${pkg}_${version#*:}"
        if [ -f "$dir/.fetched" ]; then
            FETCHED_VERSION=$version
            FETCHED_DIR=$dir
            return
        fi
        rm -rf "$dir" && mkdir -p "$dir"
        if (cd "$dir" && apt-get "${APT_OPTS[@]}" -q source --download-only "$pkg=$version" \
            >fetch.log 2>&1); then
            touch "$dir/.fetched"
            FETCHED_VERSION=$version
            FETCHED_DIR=$dir
            return
        fi
        local errors
        mapfile -t errors < <(grep -E '^(E|Err):' "$dir/fetch.log" | head -4)
        loud "$pkg $version is the newest version the registry lists, but its files cannot be" \
            "fetched:" "${errors[@]}" \
            "Falling back to an older version: the build does NOT carry this update."
        UNFETCHABLE+=("$pkg $version (listed, files not served)")
        rm -rf "$dir"
    done
    echo "no version of $pkg could be fetched" >&2
    exit 1
}
