#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes release VERSION: sets project()'s version, turns CHANGELOG.md's Unreleased section into
# VERSION's dated entry, builds the Debian package for each release and publishes them in the
# signed APT repository, a suite per Debian release (its codename: bookworm, trixie).
#
#   scripts/release.sh [--repo DIR] [--url URL] [--key KEY] [--root ROOT]... VERSION
#
#   --repo DIR  the repository tree to update, ready to serve as it is (default build/apt)
#   --url URL   where that tree will be served (https://... or file:/...); the package then ships
#               a source entry for it, its release's suite, with the public key. Without it the
#               package has no source entry. Default: $WAKECUP_APT_REPOSITORY.
#   --key KEY   the OpenPGP key (fingerprint, ID or e-mail) in gpg's keyring ($GNUPGHOME) that
#               signs Release/InRelease. Default: $WAKECUP_SIGNING_KEY, or the keyring's only
#               secret key.
#   --root ROOT also build in ROOT, a root of another Debian release with the build dependencies
#               (scripts/debian-root.sh make trixie ROOT, then scripts/install-deps.sh in it), and
#               publish that build in its release's suite. As root.
#
# The package built here goes to this machine's release; with --root both releases are built on
# one machine. A release not built keeps what its suite held. With VERSION already in
# CMakeLists.txt and CHANGELOG.md, nothing is bumped: the packages are rebuilt and published
# again. The release date is today (UTC) or $WAKECUP_RELEASE_DATE. Nothing is committed; the
# script says what to commit. State of the repository tool (reprepro) is kept in DIR.db, outside
# the served tree. Each package's changelog is published beside the pool, and with --url the
# Release files name it, so apt and PackageKit show it with the update.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "release: $*" >&2
    exit 1
}

repo=build/apt
url=${WAKECUP_APT_REPOSITORY:-}
key=${WAKECUP_SIGNING_KEY:-}
roots=()
version=
while [ $# -gt 0 ]; do
    case "$1" in
        --repo) repo=${2:?--repo needs a directory}; shift 2 ;;
        --url) url=${2:?--url needs an address}; shift 2 ;;
        --key) key=${2:?--key needs a key}; shift 2 ;;
        --root) roots+=("${2:?--root needs a directory}"); shift 2 ;;
        -h | --help) sed -n '2,26s/^# \{0,1\}//p' "$0"; exit 0 ;;
        -*) fail "unknown option $1 (see --help)" ;;
        *) [ -z "$version" ] || fail "one VERSION only"; version=$1; shift ;;
    esac
done
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "VERSION must look like 1.2.3 (see --help)"
for tool in gpg gpgv reprepro python3 cmake cpack; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done
for root in "${roots[@]}"; do
    [ -x "$root/usr/bin/apt-get" ] || fail "$root is not a Debian root (scripts/debian-root.sh)"
done
[ "${#roots[@]}" -eq 0 ] || [ "$(id -u)" -eq 0 ] || fail "--root needs root"

# The suites, one per release a package is built for. Packages before these suites subscribed to
# "stable" and were all built on bookworm: that name stays bookworm's, so they find its updates
# (and with them the source entry that names bookworm).
releases=(bookworm trixie)
declare -A aliases=([bookworm]=stable)

# The signing key: must be a secret key we hold, named by its full fingerprint from here on.
if [ -z "$key" ]; then
    mapfile -t secret < <(gpg --batch --with-colons --list-secret-keys |
        awk -F: '$1 == "sec" { want = 1 } $1 == "fpr" && want { print $10; want = 0 }')
    [ "${#secret[@]}" -eq 1 ] ||
        fail "${#secret[@]} secret keys in the keyring; name the signing key with --key"
    key=${secret[0]}
fi
fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "$key" |
    awk -F: '$1 == "fpr" { print $10; exit }') || true
[ -n "$fingerprint" ] || fail "no secret key \"$key\" in gpg's keyring${GNUPGHOME:+ ($GNUPGHOME)}"

current=$(sed -n 's/^project(wakecup VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$current" ] || fail "no project(wakecup VERSION ...) line in CMakeLists.txt"
if [ "$current" != "$version" ]; then
    echo "-- version $current -> $version"
    python3 packaging/changelog.py CHANGELOG.md release "$version" \
        "${WAKECUP_RELEASE_DATE:-$(date -u +%F)}" || fail "CHANGELOG.md is not ready (see above)"
    sed -i "s/^project(wakecup VERSION $current /project(wakecup VERSION $version /" CMakeLists.txt
else
    [ "$(python3 packaging/changelog.py CHANGELOG.md version)" = "$version" ] ||
        fail "CMakeLists.txt says $version but CHANGELOG.md has no dated entry for it"
    echo "-- version $version is set already: rebuilding and publishing it"
fi

mkdir -p "$repo"
repo=$(cd "$repo" && pwd)
state=$repo.db
public_key=$repo/wakecup-archive-keyring.asc
gpg --batch --armor --export -- "$fingerprint" >"$public_key.new"
mv "$public_key.new" "$public_key"
# The builds read the key from the checkout: a root sees it at /src.
mkdir -p build
cp "$public_key" build/release-key.asc

echo "-- package for $(. /etc/os-release && echo "$PRETTY_NAME")"
WAKECUP_SKIP_DEPS=${WAKECUP_SKIP_DEPS:-} scripts/package.sh \
    -DWAKECUP_APT_REPOSITORY="$url" -DWAKECUP_APT_KEY="${url:+$PWD/build/release-key.asc}"
debs=("$(scripts/package.sh --path)")
for root in "${roots[@]}"; do
    echo "-- package in $root"
    scripts/debian-root.sh run "$root" env WAKECUP_SKIP_DEPS=1 scripts/package.sh \
        -DWAKECUP_APT_REPOSITORY="$url" -DWAKECUP_APT_KEY="${url:+/src/build/release-key.asc}"
    debs+=("$(scripts/debian-root.sh run "$root" scripts/package.sh --path)")
done

# Each package's release is its changelog's distribution.
changelog_of() {
    dpkg-deb --fsys-tarfile "$1" | tar -xO ./usr/share/doc/wakecup/changelog.Debian.gz | gzip -dc
}
declare -A built=()
for deb in "${debs[@]}"; do
    [[ "$(dpkg-deb -f "$deb" Version)" == "$version"-* ]] || fail "$deb is not version $version"
    release=$(changelog_of "$deb" | sed -n '1s/^wakecup ([^)]*) \([a-z0-9-]*\);.*/\1/p')
    [[ " ${releases[*]} " == *" $release "* ]] ||
        fail "$deb is built for '$release'; the repository has suites for ${releases[*]}"
    [ -z "${built[$release]:-}" ] || fail "two packages for $release: ${built[$release]} and $deb"
    built[$release]=$deb
done
for release in "${releases[@]}"; do
    [ -n "${built[$release]:-}" ] ||
        echo "-- no build for $release (--root ROOT builds one): its suite keeps what it held"
done

echo "-- repository $repo"
mkdir -p "$state/conf"
# reprepro writes the tree; the Release files are signed below, after the changelog address is in.
: >"$state/conf/distributions"
for release in "${releases[@]}"; do
    cat >>"$state/conf/distributions" <<CONF
Origin: wakecup
Label: wakecup
${aliases[$release]:+Suite: ${aliases[$release]}
}Codename: $release
Architectures: $(dpkg --print-architecture)
Components: main
Description: wakecup for Debian $release

CONF
done
# A repository from before the suites per release had a distribution "stable" of its own: it goes,
# and its name becomes bookworm's.
reprepro --basedir "$state" --outdir "$repo" --delete clearvanished
for alias in "${aliases[@]}"; do
    if [ -d "$repo/dists/$alias" ] && [ ! -L "$repo/dists/$alias" ]; then
        rm -r "${repo:?}/dists/$alias"
    fi
done
for release in "${!built[@]}"; do
    reprepro --basedir "$state" --outdir "$repo" includedeb "$release" "${built[$release]}"
done
# Every suite again (the changelog address below is added to each), and the alias links.
reprepro --basedir "$state" --outdir "$repo" export
reprepro --basedir "$state" --outdir "$repo" createsymlinks

# A package's changelog where apt (and PackageKit through it) looks for it: the Release file's
# Changelogs template with @CHANGEPATH@ = main/w/wakecup/wakecup_VERSION.
changes=$repo/changelogs/main/w/wakecup
mkdir -p "$changes"
for deb in "${built[@]}"; do
    changelog_of "$deb" >"$changes/wakecup_$(dpkg-deb -f "$deb" Version)_changelog"
done

gpg --batch --dearmor <"$public_key" >"$state/check.gpg"
for release in "${releases[@]}"; do
    dists=$repo/dists/$release
    if [ -n "$url" ]; then
        # apt's file: method leaves a changelog where it lies and then cannot read it; copy: copies.
        changelogs=${url%/}/changelogs
        case "$changelogs" in file:*) changelogs=copy:${changelogs#file:} ;; esac
        sed -i "/^Description: /a Changelogs: $changelogs/@CHANGEPATH@_changelog" "$dists/Release"
    fi
    rm -f "$dists/Release.gpg" "$dists/InRelease"
    gpg --batch --yes --local-user "$fingerprint" --digest-algo SHA512 --armor --detach-sign \
        --output "$dists/Release.gpg" "$dists/Release"
    gpg --batch --yes --local-user "$fingerprint" --digest-algo SHA512 --clearsign \
        --output "$dists/InRelease" "$dists/Release"
    # Checked with the published key alone; gpgv's words only when it fails.
    checked=$(gpgv --keyring "$state/check.gpg" "$dists/InRelease" 2>&1) ||
        fail "$release's InRelease does not verify with $public_key: $checked"
    checked=$(gpgv --keyring "$state/check.gpg" "$dists/Release.gpg" "$dists/Release" 2>&1) ||
        fail "$release's Release.gpg does not verify: $checked"
done
rm -f "$state/check.gpg"

for release in "${!built[@]}"; do
    echo "release: $(basename "${built[$release]}") is in $repo, suite $release"
done
echo "release: signed by $fingerprint"
if [ "$current" != "$version" ]; then
    echo "release: commit the bump: git commit -am \"Release $version\" && git tag v$version"
fi
