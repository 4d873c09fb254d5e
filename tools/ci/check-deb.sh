#!/usr/bin/env bash
# Builds the Debian package of a configured build folder and checks it:
#   - it holds every path the build lists in package-contents.txt, and
#     nothing outside /usr;
#   - Depends is filled in (from dpkg-shlibdeps);
#   - the renderer from the unpacked package runs, the stripped plug-ins still
#     export their entry points, the VST3 presets are the build's, and the
#     man page unpacks;
#   - lintian finds no error (its warnings are printed).
#
# Usage: tools/ci/check-deb.sh [build folder]      (default build/release)
# Environment: JOBS (build jobs, default nproc).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
jobs=${JOBS:-$(nproc)}

fail() { echo "check-deb: $*" >&2; exit 1; }

rm -rf "$build/package"
cmake --build "$build" -j"$jobs" --target package

debs=("$build"/package/*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "expected one .deb in $build/package, found: ${debs[*]}"
deb=${debs[0]}
echo "== $deb"
dpkg-deb --info "$deb"

# Paths as "/usr/...", directories without their trailing slash.
listing=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||')
missing=$(grep -vxF -f <(printf '%s\n' "$listing") "$build/package-contents.txt" || true)
[[ -z $missing ]] || fail "the package lacks:"$'\n'"$missing"
outside=$(printf '%s\n' "$listing" | grep -v -e '^/usr/' -e '^/usr$' -e '^/$' -e '^$' || true)
[[ -z $outside ]] || fail "the package holds files outside /usr:"$'\n'"$outside"

depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == *libc6* ]] || fail "Depends does not name the C library: '$depends'"
echo "Depends: $depends"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
"$unpacked/usr/bin/tidewell1-render" --help >/dev/null || fail "the packaged renderer does not run"
# Stripping must leave the entry points hosts look up.
# grep reads to the end (no -q): quitting at the first match could kill awk
# with SIGPIPE, which pipefail reports as a missing symbol.
exports() { nm -D --defined-only "$1" | awk '{ print $NF }' | grep -x "$2" >/dev/null; }
while IFS= read -r -d '' library; do
    exports "$library" lv2_descriptor || fail "${library#"$unpacked"} does not export lv2_descriptor"
done < <(find "$unpacked/usr/lib/lv2" -name '*.so' -print0)
while IFS= read -r -d '' library; do
    exports "$library" GetPluginFactory || fail "${library#"$unpacked"} does not export GetPluginFactory"
done < <(find "$unpacked/usr/lib/vst3" -name '*.so' -print0)
# The VST3 factory presets are the build's files.
presets=$unpacked/usr/share/vst3/presets/Vantorelle/Tidewell1
[[ -n $(find "$presets" -name '*.vstpreset') ]] || fail "the package holds no VST3 presets"
diff -r "$presets" "$build/vst3-presets" >/dev/null || fail "the packaged VST3 presets differ from the build's"
man_page=$unpacked/usr/share/man/man1/tidewell1-render.1.gz
gzip -t "$man_page" || fail "the man page is not a valid gzip file"
zcat "$man_page" | grep -q '^\.TH' || fail "the man page has no .TH header"

echo "== lintian"
lintian --fail-on error --display-info --tag-display-limit 0 "$deb"
echo "the package is complete; lintian found no error"
