#!/usr/bin/env bash
# Checks the Debian package as a user meets it. One step per call, so CTest
# reports each on its own (and skips one whose tool is missing, exit 77):
#
#   check-deb.sh build    BUILD_DIR OUT_DIR   cpack -G DEB from the built tree into OUT_DIR
#   check-deb.sh contents BUILD_DIR OUT_DIR   every file in place, no maintainer scripts
#   check-deb.sh lintian  BUILD_DIR OUT_DIR   no errors
#   check-deb.sh root     BUILD_DIR OUT_DIR   the programs run from an extracted root
#   check-deb.sh unit     BUILD_DIR OUT_DIR   systemd-analyze verify on the shipped unit
#
# PREFIX, UNIT_DIR, SETTINGS_FILE, VERSION and CPACK come from the environment
# (set by CMake).
set -euo pipefail
step=$1 build=$2 out=$3
: "${PREFIX:?}" "${UNIT_DIR:?}" "${SETTINGS_FILE:?}" "${VERSION:?}" "${CPACK:?}"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || skip "$1 is not installed (apt-get install $2)"; }

need dpkg-deb dpkg
# A Debian package lives under /usr; a build folder configured for another
# prefix (an older one keeps /usr/local) makes a package for local use only.
[ "${PREFIX%/}" = /usr ] ||
    skip "the build folder installs to $PREFIX; the package is checked for /usr (cmake -DCMAKE_INSTALL_PREFIX=/usr)"
arch=$(dpkg --print-architecture)
deb=$out/corvalis_${VERSION}_${arch}.deb
have_deb() { [ -f "$deb" ] || fail "$deb is missing: the packaging.build test did not make it"; }

case $step in
build)
    need dpkg-shlibdeps dpkg-dev
    rm -rf "$out"
    mkdir -p "$out"
    # Packs the tree as built; nothing is compiled here.
    "$CPACK" -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 ||
        { cat "$out/cpack.log"; fail "cpack"; }
    [ -f "$deb" ] || { ls -l "$out"; fail "cpack made no $deb"; }
    echo "made $deb"
    ;;

contents)
    have_deb
    dpkg-deb -c "$deb"
    listed=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')
    p=${PREFIX%/}
    expected=(
        "$p/bin/corvalis" "$p/bin/corvalis-cli" "$p/bin/corvalis-backupd"
        "$p/share/applications/ro.corvalis.Corvalis.desktop"
        "$p/share/mime/packages/corvalis.xml"
        "$p/share/metainfo/ro.corvalis.Corvalis.metainfo.xml"
        "$p/share/icons/hicolor/scalable/apps/corvalis.svg"
        "$p/share/man/man1/corvalis.1.gz" "$p/share/man/man1/corvalis-cli.1.gz"
        "$p/share/man/man8/corvalis-backupd.8.gz"
        "$p/share/doc/corvalis/copyright" "$p/share/doc/corvalis/changelog.gz"
        "$UNIT_DIR/corvalis-backupd.service"
        "$SETTINGS_FILE"
    )
    for size in 16 22 24 32 48 64 128 256; do
        expected+=("$p/share/icons/hicolor/${size}x${size}/apps/corvalis.png")
    done
    missing=0
    for f in "${expected[@]}"; do
        grep -qxF "$f" <<<"$listed" || { echo "missing: $f" >&2; missing=1; }
    done
    [ $missing = 0 ] || fail "files missing from the package"

    # Control: computed dependencies, the settings file as a conffile, no scripts.
    control=$(dpkg-deb -f "$deb")
    echo "$control"
    grep -q '^Depends: .*libqt6core6' <<<"$control" || fail "Depends does not name Qt (shlibdeps)"
    grep -q '^Depends: .*libc6' <<<"$control" || fail "Depends does not name libc6 (shlibdeps)"
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    dpkg-deb -e "$deb" "$tmp/control"
    scripts=$(cd "$tmp/control" && ls | grep -vxE 'control|md5sums|conffiles' || true)
    [ -z "$scripts" ] || fail "maintainer scripts in the package: $scripts"
    grep -qxF "$SETTINGS_FILE" "$tmp/control/conffiles" || fail "conffiles"
    echo "contents: ${#expected[@]} files present, no maintainer scripts"
    ;;

lintian)
    have_deb
    need lintian lintian
    # Errors fail the test; warnings and notes are shown for the reader.
    lintian --fail-on error --display-info "$deb" && status=0 || status=$?
    [ $status = 0 ] || fail "lintian reports errors"
    echo "lintian: no errors"
    ;;

root)
    have_deb
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    dpkg-deb -x "$deb" "$tmp/root"
    export HOME=$tmp/home
    mkdir -p "$HOME"
    bin=$tmp/root${PREFIX%/}/bin
    cli=$bin/corvalis-cli
    version=$("$cli" --version)
    [ "$version" = "$VERSION" ] || fail "corvalis-cli version said '$version'"
    "$bin/corvalis-backupd" --version | grep -qF "$VERSION" || fail "corvalis-backupd --version"
    # A data folder with one position, packed and unpacked by the installed program.
    data=$tmp/work/Data
    "$cli" add --data "$data" --year 2026 --group 14 --name "Drum comunal Valea Mare" \
        --row1 0,120.5,0,0,0,0 --row2 0,100,0,0,0,0 >/dev/null
    "$cli" pack --data "$data" --out "$tmp/work/salvare.crv"
    "$cli" unpack "$tmp/work/salvare.crv" --out "$tmp/work/Back"
    before=$("$cli" list --data "$data" --year 2026)
    after=$("$cli" list --data "$tmp/work/Back" --year 2026)
    [ -n "$before" ] && [ "$before" = "$after" ] || fail "round trip: '$before' became '$after'"
    grep -qF "Drum comunal Valea Mare" <<<"$after" || fail "the position is not in the list"
    echo "installed corvalis-cli $version: pack/unpack round trip kept the year"

    # The installed manual pages read without warnings; the metadata validates.
    man_dir=$tmp/root${PREFIX%/}/share/man
    for page in man1/corvalis.1.gz man1/corvalis-cli.1.gz man8/corvalis-backupd.8.gz; do
        if command -v man >/dev/null; then
            warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_dir/$page" 2>&1 >/dev/null)
            [ -z "$warnings" ] || fail "$page: $warnings"
        fi
    done
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net --pedantic \
            "$tmp/root${PREFIX%/}/share/metainfo/ro.corvalis.Corvalis.metainfo.xml" ||
            fail "appstreamcli validate"
    else
        echo "note: appstreamcli is not installed; the metainfo was not validated"
    fi
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$tmp/root${PREFIX%/}/share/applications/ro.corvalis.Corvalis.desktop" ||
            fail "desktop-file-validate"
    fi
    # The service starts as its unit starts it: ExecStart's words with each ${VAR}
    # one argument, also when empty, the values from the shipped settings file.
    # Here on free ports of 127.0.0.1, with an empty BIND_ADDRESS (the default).
    set -a
    . "$tmp/root$SETTINGS_FILE"
    set +a
    PORT=0 HTTP_PORT=0 BIND_ADDRESS=
    read -ra words <<<"$(sed -n 's/^ExecStart=//p' "$tmp/root$UNIT_DIR/corvalis-backupd.service")"
    args=()
    for w in "${words[@]}"; do
        if [[ $w =~ ^\$\{([A-Z_]+)\}$ ]]; then args+=("${!BASH_REMATCH[1]-}"); else args+=("$w"); fi
    done
    [ "${args[0]}" = "${PREFIX%/}/bin/corvalis-backupd" ] || fail "ExecStart runs ${args[0]}"
    args[0]=$bin/corvalis-backupd
    for i in "${!args[@]}"; do
        [ "${args[$i]}" != /var/lib/corvalis-backupd ] || args[$i]=$tmp/state
    done
    mkfifo "$tmp/first-line"
    "${args[@]}" >"$tmp/first-line" 2>"$tmp/backupd.err" &
    service=$!
    trap 'kill $service 2>/dev/null || true; rm -rf "$tmp"' EXIT
    read -r -t 30 first <"$tmp/first-line" || { cat "$tmp/backupd.err"; fail "the service did not start"; }
    echo "$first"
    [[ $first =~ listening\ on\ 127\.0\.0\.1\ port\ [0-9]+,\ http\ port\ ([0-9]+) ]] ||
        fail "unexpected first line: $first"
    exec 3<>"/dev/tcp/127.0.0.1/${BASH_REMATCH[1]}"
    printf 'GET /demo/BackUpS/adr.txt HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
    answer=$(timeout 30 cat <&3 | tr -d '\r')
    exec 3<&-
    kill $service
    tail -n1 <<<"$answer" | grep -qx 127.0.0.1 || fail "the address file said: $answer"
    echo "the service, started as its unit starts it, publishes its address"

    # The installed program leaves nothing in the home folder it was not asked for.
    [ -z "$(ls -A "$HOME")" ] || { ls -laR "$HOME"; fail "files written into HOME"; }
    ;;

unit)
    have_deb
    need systemd-analyze systemd
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    dpkg-deb -x "$deb" "$tmp/root"
    # The unit as shipped, with its program path pointed at the extracted copy
    # (verify checks that the program exists) and the manual page found there.
    mkdir -p "$tmp/units"
    sed "s|${PREFIX%/}/bin/corvalis-backupd|$tmp/root${PREFIX%/}/bin/corvalis-backupd|" \
        "$tmp/root$UNIT_DIR/corvalis-backupd.service" >"$tmp/units/corvalis-backupd.service"
    grep -q "^ExecStart=$tmp/root" "$tmp/units/corvalis-backupd.service" || fail "ExecStart"
    MANPATH=$tmp/root${PREFIX%/}/share/man: \
        systemd-analyze verify "$tmp/units/corvalis-backupd.service" >"$tmp/verify.log" 2>&1 &&
        status=0 || status=$?
    cat "$tmp/verify.log"
    # Any complaint counts, also one that does not change the exit status.
    [ "$status" = 0 ] && [ ! -s "$tmp/verify.log" ] || fail "systemd-analyze verify"
    # The confinement stays tight: systemd's own exposure score at most 3.0 of 10.
    systemd-analyze security --offline=yes --threshold=30 "$tmp/units/corvalis-backupd.service" \
        >"$tmp/security.log" 2>&1 && status=0 || status=$?
    tail -n1 "$tmp/security.log"
    [ "$status" = 0 ] || fail "the unit's exposure level is above 3.0"
    # Not enabled by the package: no symlink in any .wants folder.
    ! dpkg-deb -c "$deb" | grep -q '\.wants/' || fail "the unit is enabled by the package"
    echo "systemd-analyze verify: the unit passes"
    ;;

*)
    fail "unknown step $step"
    ;;
esac
