#!/usr/bin/env bash
# The JUCE patches kept as commits on a git copy of the files they change.
#
#   cmake/juce-patches/refresh.sh checkout DIR [MODULES]
#       Makes DIR a git repository: one commit with the files listed in
#       SHA256SUMS as MODULES (default /usr/share/juce/modules) holds them,
#       their line ends made LF as the build makes them, then each patch named
#       in `series` applied on top as a commit of its own (git am). A patch
#       that does not apply stops there: mend it as in any `git am` session.
#   cmake/juce-patches/refresh.sh export DIR
#       Writes DIR's commits back as the patch files named in `series`, in its
#       order, and SHA256SUMS from the originals of the files in DIR's first
#       commit (a file added to or dropped from that commit is taken along).
#
# On an unchanged JUCE, checkout then export gives the committed files back
# byte for byte. README.md in this folder has the whole procedure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# Fixed identity and dates: the same commits, and so the same patch files,
# on every run.
export GIT_AUTHOR_NAME="Tidewell1 developers" GIT_AUTHOR_EMAIL="tidewell1@vantorelle.invalid"
export GIT_COMMITTER_NAME=$GIT_AUTHOR_NAME GIT_COMMITTER_EMAIL=$GIT_AUTHOR_EMAIL
export GIT_AUTHOR_DATE="2026-01-01T00:00:00Z" GIT_COMMITTER_DATE="2026-01-01T00:00:00Z"

mapfile -t series < <(grep -v '^[[:space:]]*\(#\|$\)' "$here/series")

usage() {
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

checkout() {
    local dir=$1 modules=${2:-/usr/share/juce/modules}
    if [[ -e $dir && -n $(ls -A "$dir") ]]; then
        echo "refresh.sh: $dir exists and is not empty" >&2
        exit 1
    fi
    modules=$(cd "$modules" && pwd)
    local version
    version=$(sed -n 's/^ *version: *//p' "$modules/juce_core/juce_core.h" | head -n1 | tr -d '\r')

    git init -q "$dir"
    git -C "$dir" config tidewell.modules "$modules"
    # Compared as the build compares them; no line-end conversion by git.
    git -C "$dir" config core.autocrlf false
    local hash relative
    while read -r hash relative; do
        if [[ ! -f $modules/$relative ]]; then
            echo "refresh.sh: $modules/$relative does not exist in this JUCE; take it out of the first commit or name its new path" >&2
        else
            mkdir -p "$dir/$(dirname "$relative")"
            tr -d '\r' < "$modules/$relative" > "$dir/$relative"
        fi
    done < "$here/SHA256SUMS"
    git -C "$dir" add -A
    git -C "$dir" commit -q -m "JUCE ${version:-unknown}, the files the patches change"
    git -C "$dir" tag base

    local name
    for name in "${series[@]}"; do
        echo "applying $name"
        git -C "$dir" am -q "$here/$name"
    done
}

export_patches() {
    local dir=$1
    local modules
    modules=$(git -C "$dir" config tidewell.modules)
    mapfile -t commits < <(git -C "$dir" rev-list --reverse base..HEAD)
    if (( ${#commits[@]} != ${#series[@]} )); then
        echo "refresh.sh: $dir has ${#commits[@]} commits after its base, series names ${#series[@]} patches; add or remove names in series" >&2
        exit 1
    fi
    local index
    for index in "${!commits[@]}"; do
        git -C "$dir" format-patch -1 --stdout --zero-commit --no-signature \
            "${commits[$index]}" > "$here/${series[$index]}"
        echo "wrote ${series[$index]}"
    done
    local relative
    git -C "$dir" ls-tree -r --name-only base | while read -r relative; do
        (cd "$modules" && sha256sum "$relative")
    done > "$here/SHA256SUMS"
    echo "wrote SHA256SUMS from $modules"
}

case ${1:-} in
    checkout) (( $# >= 2 )) || usage; checkout "$2" "${3:-}" ;;
    export)   (( $# == 2 )) || usage; export_patches "$2" ;;
    *)        usage ;;
esac
