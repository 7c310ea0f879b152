#!/usr/bin/env bash
# Builds the Debian package from a build tree with CPack, extracts it into a staging root and
# checks the laid-out files, the control fields and the post-install script; runs
# desktop-file-validate, appstreamcli and lintian where they are installed (lintian fails the
# test on errors only).
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
expect_file() {  # path mode
    local path=$work/root$1
    if [ ! -f "$path" ]; then
        fail "missing $1"
        return
    fi
    local mode
    mode=$(stat -c %a "$path")
    [ "$mode" = "$2" ] || fail "$1 has mode $mode, not $2"
}

echo "== cpack"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack did not make the package"
    exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb, got: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
dpkg-deb -e "$deb" "$work/control" || { echo "FAIL: dpkg-deb -e"; exit 1; }

echo "== files"
app=com.example.TarnUpdate
expect_file /usr/bin/tarn-update 755
expect_file /usr/lib/udev/rules.d/70-tarn-speaker.rules 644
expect_file /usr/share/applications/$app.desktop 644
expect_file /usr/share/icons/hicolor/scalable/apps/$app.svg 644
expect_file /usr/share/metainfo/$app.metainfo.xml 644
expect_file /usr/share/man/man1/tarn-update.1.gz 644
expect_file /usr/share/doc/tarn-update/copyright 644
expect_file /usr/share/doc/tarn-update/changelog.gz 644
expect_file /etc/xdg/tarn-update/config.json 644
# Nothing else: no simulators, previews, test programs, libraries or headers.
unexpected=$(cd "$work/root" && find . -type f | sed 's|^\.||' | grep -v -x -F \
    -e /usr/bin/tarn-update \
    -e /usr/lib/udev/rules.d/70-tarn-speaker.rules \
    -e /usr/share/applications/$app.desktop \
    -e /usr/share/icons/hicolor/scalable/apps/$app.svg \
    -e /usr/share/metainfo/$app.metainfo.xml \
    -e /usr/share/man/man1/tarn-update.1.gz \
    -e /usr/share/doc/tarn-update/copyright \
    -e /usr/share/doc/tarn-update/changelog.gz \
    -e /etc/xdg/tarn-update/config.json)
[ -z "$unexpected" ] || fail "files that do not belong in the package: $unexpected"

rule=$work/root/usr/lib/udev/rules.d/70-tarn-speaker.rules
grep -q 'SUBSYSTEM!="hidraw", GOTO="tarn_speaker_end"' "$rule" || fail "the rule is not limited to hidraw"
grep -q '^ATTRS{idVendor}=="27ac", ATTRS{idProduct}=="1050", TAG+="uaccess"$' "$rule" \
    || fail "the rule does not match the speaker's USB device"
grep -q '^KERNELS=="0003:27AC:1050\.\*", TAG+="uaccess"$' "$rule" \
    || fail "the rule does not match the speaker's HID device"
grep -q '^Exec=tarn-update$' "$work/root/usr/share/applications/$app.desktop" \
    || fail "the desktop entry does not start tarn-update"
zcat "$work/root/usr/share/man/man1/tarn-update.1.gz" | grep -q '^\.TH TARN-UPDATE 1 ' \
    || fail "the manual page is not a section 1 page"

echo "== program"
version=$("$work/root/usr/bin/tarn-update" --version | head -n 1)
[ "$version" = "tarn-update $(dpkg-deb -f "$deb" Version)" ] \
    || fail "--version says '$version', the package $(dpkg-deb -f "$deb" Version)"
readelf -S "$work/root/usr/bin/tarn-update" | grep -q '\.symtab' && fail "the program is not stripped"
# Built with the distribution's hardening, as hardening-check reads it from the ELF file.
# (Read whole first: grep -q would end the pipe early, which pipefail takes for a failure.)
program=$work/root/usr/bin/tarn-update
elf=$(readelf -h -l -d --dyn-syms -W "$program")
grep -q 'Type: *DYN' <<<"$elf" || fail "the program is not position-independent"
grep -q 'GNU_RELRO' <<<"$elf" || fail "the program has no read-only relocations"
grep -q -E 'BIND_NOW|FLAGS.*NOW' <<<"$elf" || fail "the program is not bound now"
grep -q '__stack_chk_fail' <<<"$elf" || fail "no stack protector"
grep -q -E '__[a-z_]+_chk@' <<<"$elf" || fail "no fortified libc calls"
# The shipped system-wide settings are read, and set nothing until a line is uncommented.
shown=$(XDG_CONFIG_DIRS="$work/root/etc/xdg" XDG_CONFIG_HOME="$work/none" \
    "$work/root/usr/bin/tarn-update" --show-config --json) || fail "--show-config with the shipped settings"
echo "$shown" | grep -q "\"path\" : \"$work/root/etc/xdg/tarn-update/config.json\"" \
    || fail "--show-config does not list the shipped settings file"
echo "$shown" | grep '"from"' | grep -v -q '"built-in"' && fail "the shipped settings set a value"

echo "== control"
for field in Package Version Architecture Maintainer Section Priority Description Depends; do
    value=$(dpkg-deb -f "$deb" "$field")
    [ -n "$value" ] || fail "control field $field is empty"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libhidapi-hidraw libcurl libjsoncpp libudev iputils-ping; do
    echo "$depends" | grep -q "\b$library" || fail "Depends lacks $library"
done

grep -q -x /etc/xdg/tarn-update/config.json "$work/control/conffiles" 2>/dev/null \
    || fail "the system-wide settings are not a conffile"

echo "== postinst"
postinst=$work/control/postinst
[ -x "$postinst" ] || fail "postinst is missing or not executable"
if [ -x "$postinst" ]; then
    # Without udevadm, and with one that fails, the install still succeeds; with one that
    # works, the rules are reloaded.
    mkdir -p "$work/bin-none" "$work/bin-failing" "$work/bin-working"
    printf '#!/bin/sh\nexit 1\n' >"$work/bin-failing/udevadm"
    printf '#!/bin/sh\necho "$*" >>"%s/udevadm.calls"\n' "$work" >"$work/bin-working/udevadm"
    chmod +x "$work/bin-failing/udevadm" "$work/bin-working/udevadm"
    for dir in bin-none bin-failing bin-working; do
        PATH="$work/$dir" /bin/sh "$postinst" configure \
            || fail "postinst fails with $dir"
    done
    grep -q '^control --reload-rules$' "$work/udevadm.calls" 2>/dev/null \
        || fail "postinst does not reload the udev rules"
fi

echo "== validators"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/root/usr/share/applications/$app.desktop" \
        || fail "desktop-file-validate"
else
    echo "skipped desktop-file-validate: not installed"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app.metainfo.xml" \
        || fail "appstreamcli validate"
else
    echo "skipped appstreamcli: not installed"
fi
if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
    cat "$work/lintian.log"
    grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
    grep -q 'hardening-' "$work/lintian.log" && fail "lintian finds the hardening lacking"
else
    echo "skipped lintian: not installed"
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package checks passed"
