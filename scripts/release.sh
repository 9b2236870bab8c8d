#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes release VERSION: sets project()'s version, turns CHANGELOG.md's Unreleased section into
# VERSION's dated entry, builds the Debian package and publishes it in the signed APT repository.
#
#   scripts/release.sh [--repo DIR] [--url URL] [--key KEY] VERSION
#
#   --repo DIR  the repository tree to update, ready to serve as it is (default build/apt)
#   --url URL   where that tree will be served (https://... or file:/...); the package then ships
#               a source entry for it with the public key. Without it the package has no source
#               entry. Default: $WAKECUP_APT_REPOSITORY.
#   --key KEY   the OpenPGP key (fingerprint, ID or e-mail) in gpg's keyring ($GNUPGHOME) that
#               signs Release/InRelease. Default: $WAKECUP_SIGNING_KEY, or the keyring's only
#               secret key.
#
# With VERSION already in CMakeLists.txt and CHANGELOG.md, nothing is bumped: the package is
# rebuilt and published again. The release date is today (UTC) or $WAKECUP_RELEASE_DATE.
# Nothing is committed; the script says what to commit. State of the repository tool (reprepro)
# is kept in DIR.db, outside the served tree. The package's changelog is published beside the
# pool, and with --url the Release file names it, so apt and PackageKit show it with the update.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "release: $*" >&2
    exit 1
}

repo=build/apt
url=${WAKECUP_APT_REPOSITORY:-}
key=${WAKECUP_SIGNING_KEY:-}
suite=stable
version=
while [ $# -gt 0 ]; do
    case "$1" in
        --repo) repo=${2:?--repo needs a directory}; shift 2 ;;
        --url) url=${2:?--url needs an address}; shift 2 ;;
        --key) key=${2:?--key needs a key}; shift 2 ;;
        -h | --help) sed -n '2,21s/^# \{0,1\}//p' "$0"; exit 0 ;;
        -*) fail "unknown option $1 (see --help)" ;;
        *) [ -z "$version" ] || fail "one VERSION only"; version=$1; shift ;;
    esac
done
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "VERSION must look like 1.2.3 (see --help)"
for tool in gpg reprepro python3 cmake cpack; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done

# The signing key: must be a secret key we hold, named by its full fingerprint from here on.
if [ -z "$key" ]; then
    mapfile -t secret < <(gpg --batch --with-colons --list-secret-keys 2>/dev/null |
        awk -F: '$1 == "sec" { want = 1 } $1 == "fpr" && want { print $10; want = 0 }')
    [ "${#secret[@]}" -eq 1 ] ||
        fail "${#secret[@]} secret keys in the keyring; name the signing key with --key"
    key=${secret[0]}
fi
fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "$key" 2>/dev/null |
    awk -F: '$1 == "fpr" { print $10; exit }')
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

echo "-- package"
WAKECUP_SKIP_DEPS=${WAKECUP_SKIP_DEPS:-} scripts/package.sh \
    -DWAKECUP_APT_REPOSITORY="$url" -DWAKECUP_APT_KEY="${url:+$public_key}"
deb=$(ls build/package/wakecup_"${version}"_*.deb)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb is not version $version"

echo "-- repository $repo"
mkdir -p "$state/conf"
# reprepro writes the tree; the Release file is signed below, after the changelog address is in.
cat >"$state/conf/distributions" <<CONF
Origin: wakecup
Label: wakecup
Suite: $suite
Codename: $suite
Architectures: $(dpkg --print-architecture)
Components: main
Description: wakecup releases
CONF
reprepro --basedir "$state" --outdir "$repo" includedeb "$suite" "$deb"

# The package's changelog where apt (and PackageKit through it) looks for it: the Release file's
# Changelogs template with @CHANGEPATH@ = main/w/wakecup/wakecup_VERSION.
changes=$repo/changelogs/main/w/wakecup
mkdir -p "$changes"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/wakecup/changelog.gz | gzip -dc \
    >"$changes/wakecup_${version}_changelog"
release=$repo/dists/$suite/Release
if [ -n "$url" ]; then
    # apt's file: method leaves a changelog where it lies and then cannot read it; copy: copies.
    changelogs=${url%/}/changelogs
    case "$changelogs" in file:*) changelogs=copy:${changelogs#file:} ;; esac
    sed -i "/^Description: /a Changelogs: $changelogs/@CHANGEPATH@_changelog" "$release"
fi
rm -f "$release.gpg" "$repo/dists/$suite/InRelease"
gpg --batch --yes --local-user "$fingerprint" --digest-algo SHA512 --armor --detach-sign \
    --output "$release.gpg" "$release"
gpg --batch --yes --local-user "$fingerprint" --digest-algo SHA512 --clearsign \
    --output "$repo/dists/$suite/InRelease" "$release"

# Check the result with the published key alone.
gpg --batch --dearmor <"$public_key" >"$state/check.gpg"
gpgv --keyring "$state/check.gpg" "$repo/dists/$suite/InRelease" 2>/dev/null ||
    fail "InRelease does not verify with $public_key"
gpgv --keyring "$state/check.gpg" "$release.gpg" "$release" 2>/dev/null ||
    fail "Release.gpg does not verify"
rm -f "$state/check.gpg"

echo "release: wakecup $version is in $repo (suite $suite), signed by $fingerprint"
if [ "$current" != "$version" ]; then
    echo "release: commit the bump: git commit -am \"Release $version\" && git tag v$version"
fi
