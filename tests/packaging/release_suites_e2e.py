#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""One repository, a build per Debian release: each machine gets its own.

    release_suites_e2e.py SOURCE_DIR WORK_DIR

With $WAKECUP_OTHER_RELEASE_ROOT naming a root of another Debian release (scripts/debian-root.sh
make trixie DIR, scripts/install-deps.sh run in it), copies the source tree to WORK_DIR, makes a
signing key and has scripts/release.sh build the current version here and in that root and
publish both. Then, on this machine and in the root, apt reads the repository through the source
entry that machine's package installs: its candidate must be that machine's own build
(VERSION-1~debN), and it must install there.

Root only (scripts/debian-root.sh enters the root). Exit status 0 passed, 1 failed, 77 skipped.
"""

import os
import re
import shutil
import subprocess
import sys


class Failure(Exception):
    pass


def run(argv, check=True, timeout=3600, env=None):
    result = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=timeout, env=env)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(argv)} failed ({result.returncode}):\n{result.stdout[-3000:]}"
                      f"\n{result.stderr[-3000:]}")
    return result


def copy_tree(source, tree):
    shutil.rmtree(tree, ignore_errors=True)
    files = run(["git", "-C", source, "ls-files", "-z", "--cached", "--others",
                 "--exclude-standard"]).stdout.split("\0")
    for name in filter(None, files):
        origin = os.path.join(source, name)
        if os.path.isfile(origin):
            target = os.path.join(tree, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(origin, target)


# Runs on one machine (here, or in the root through debian-root.sh): apt with only the source
# entry a package installs, its address replaced by where the repository lies on that machine.
# Prints the release, the candidate and whether it installs.
APT_CHECK = r"""
set -eu
deb=$1 repo=$2
work=$(mktemp -d)
mkdir -p "$work/sources" "$work/lists/partial"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/apt/sources.list.d/wakecup.sources |
    sed -e "s|^URIs: .*|URIs: file:$repo|" \
        -e "s|^Signed-By: .*|Signed-By: $repo/wakecup-archive-keyring.asc|" \
    >"$work/sources/wakecup.sources"
chmod -R a+rX "$work"
options="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$work/sources
    -o Dir::State::Lists=$work/lists"
apt-get $options update >"$work/update.log" 2>&1 || { cat "$work/update.log"; exit 1; }
. /etc/os-release
echo "release: $VERSION_CODENAME"
grep '^Suites:' "$work/sources/wakecup.sources"
apt-cache $options policy wakecup | sed -n 's/^ *Candidate: /candidate: /p'
if apt-get $options install -s -y --no-install-recommends wakecup >"$work/install.log" 2>&1; then
    echo "installs: yes"
else
    echo "installs: no"; cat "$work/install.log"
fi
rm -rf "$work"
"""


def check_machine(argv_prefix, deb, repo, built):
    """apt on one machine, through its package's source entry, offers and installs `built`."""
    out = run([*argv_prefix, "bash", "-c", APT_CHECK, "bash", deb, repo]).stdout
    fields = dict(re.findall(r"^(release|Suites|candidate|installs): (.*)$", out, re.M))
    codename = fields.get("release")
    if fields.get("Suites") != codename:
        raise Failure(f"the {codename} package's source entry names suite "
                      f"{fields.get('Suites')!r}:\n{out}")
    if fields.get("candidate") != built:
        raise Failure(f"on {codename} apt offers {fields.get('candidate')!r}, not the build made "
                      f"there, {built}:\n{out}")
    if fields.get("installs") != "yes":
        raise Failure(f"on {codename} {built} does not install:\n{out}")
    return codename


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, work = (os.path.abspath(a) for a in sys.argv[1:])
    root = os.environ.get("WAKECUP_OTHER_RELEASE_ROOT")
    if not root:
        print("release_suites_e2e: SKIP: set WAKECUP_OTHER_RELEASE_ROOT to a root of another "
              "Debian release (scripts/debian-root.sh make SUITE DIR)", flush=True)
        return 77
    if os.geteuid() != 0:
        print("release_suites_e2e: SKIP: must run as root (it enters the root)", flush=True)
        return 77
    missing = [t for t in ("gpg", "gpgv", "reprepro", "apt-get", "dpkg-deb", "unshare", "git")
               if shutil.which(t) is None]
    if missing:
        print(f"release_suites_e2e: SKIP: missing {', '.join(missing)} (scripts/install-deps.sh)",
              flush=True)
        return 77
    if not os.access(os.path.join(root, "usr", "bin", "apt-get"), os.X_OK):
        raise SystemExit(f"release_suites_e2e: FAIL: {root} is not a Debian root")

    os.makedirs(work, exist_ok=True)
    tree = os.path.join(work, "src")
    copy_tree(source, tree)
    # Under the tree, so that the root sees the repository too (at /src).
    repo = os.path.join(tree, "build", "apt")
    # A short path: gpg-agent's socket lives in it.
    gnupg = os.path.join(work, "gnupg")
    shutil.rmtree(gnupg, ignore_errors=True)
    os.makedirs(gnupg, mode=0o700)
    try:
        cmake = open(os.path.join(tree, "CMakeLists.txt"), encoding="utf-8").read()
        version = re.search(r"project\(wakecup VERSION (\d+\.\d+\.\d+)", cmake)[1]
        run(["gpg", "--homedir", gnupg, "--batch", "--passphrase", "", "--quick-gen-key",
             "wakecup test archive <archive@example.invalid>", "ed25519", "sign", "never"])
        env = dict(os.environ, GNUPGHOME=gnupg, WAKECUP_SKIP_DEPS="1")
        run([os.path.join(tree, "scripts", "release.sh"), "--root", root, "--repo", repo,
             "--url", "file:" + repo, version], env=env)
        print(f"ok - release.sh built {version} here and in {root} and published both", flush=True)

        here_deb = os.path.join(tree, run([os.path.join(tree, "scripts", "package.sh"),
                                           "--path"]).stdout.strip())
        enter = [os.path.join(tree, "scripts", "debian-root.sh"), "run", root]
        root_deb = "/src/" + run([*enter, "scripts/package.sh", "--path"]).stdout.strip()
        here_version = run(["dpkg-deb", "-f", here_deb, "Version"]).stdout.strip()
        root_version = run([*enter, "dpkg-deb", "-f", root_deb, "Version"]).stdout.strip()
        if here_version == root_version or not all(
                re.fullmatch(re.escape(version) + r"-1~deb\d+", v)
                for v in (here_version, root_version)):
            raise Failure(f"the builds are {here_version} and {root_version}: a version per "
                          "release, and the root must be another release")
        for argv_prefix, deb, path, built in (([], here_deb, repo, here_version),
                                              (enter, root_deb, "/src/build/apt", root_version)):
            codename = check_machine(argv_prefix, deb, path, built)
            print(f"ok - on {codename} apt offers and installs {built}", flush=True)
        return 0
    except Failure as failure:
        print(f"release_suites_e2e: FAIL: {failure}", file=sys.stderr, flush=True)
        return 1
    finally:
        run(["gpgconf", "--homedir", gnupg, "--kill", "gpg-agent"], check=False)


if __name__ == "__main__":
    sys.exit(main())
