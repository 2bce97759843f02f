#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Debian package: cpack builds it from the build folder, lintian finds no
errors in it, its dependencies come from dpkg-shlibdeps, apt can install it (a
dry run), and the renderer runs from it unpacked into a throw-away root
(dpkg -x).
Exits 77 (skipped) when cpack's Debian tools or lintian are missing."""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
TOOLS = ["cpack", "apt-get", "dpkg-deb", "dpkg-shlibdeps", "fakeroot", "lintian"]


def run(command, **kwargs):
    print("+", " ".join(command), flush=True)
    return subprocess.run(command, check=True, text=True, **kwargs)


def build_package(build, out):
    run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")],
        stdout=subprocess.DEVNULL)
    packages = glob.glob(os.path.join(out, "chromapane_*.deb"))
    if len(packages) != 1:
        sys.exit(f"expected one package in {out}, found {packages}")
    return packages[0]


def check_control(package):
    fields = run(["dpkg-deb", "--field", package, "Package", "Depends", "Section"],
                 capture_output=True).stdout
    print(fields)
    for wanted in ("Package: chromapane", "libqt6widgets6", "Section: text"):
        if wanted not in fields:
            sys.exit(f"control fields lack {wanted!r}")


def check_apt_accepts(package):
    # apt's dry run resolves the package's dependencies on this system.
    plan = run(["apt-get", "install", "--simulate", package], capture_output=True).stdout
    if "Inst chromapane" not in plan:
        sys.exit("apt would not install the package:\n" + plan)


def check_lintian(package):
    # Lintian's exit status also counts warnings; only errors fail the test.
    report = subprocess.run(["lintian", "--no-tag-display-limit", package],
                            capture_output=True, text=True)
    print(report.stdout + report.stderr)
    errors = [line for line in report.stdout.splitlines() if line.startswith("E:")]
    if errors:
        sys.exit("lintian errors:\n" + "\n".join(errors))


def check_copyright(root):
    """The package carries the MIT licence's text (Debian's name for it: Expat)."""
    text = open(os.path.join(root, "usr/share/doc/chromapane/copyright")).read()
    if "License: Expat" not in text or "Permission is hereby granted, free of charge" not in text:
        sys.exit("the copyright file does not carry the MIT licence")


def check_renderer(package, root, sample):
    run(["dpkg", "-x", package, root])
    check_copyright(root)
    renderer = os.path.join(root, "usr/bin/chromapane-render")
    libdirs = {os.path.dirname(p) for p in glob.glob(os.path.join(root, "usr/lib/**/libchromapane.so*"),
                                                   recursive=True)}
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LD_LIBRARY_PATH=os.pathsep.join(libdirs))
    # --version where the renderer has it; else a cell dump shows it runs.
    version = subprocess.run([renderer, "--version"], env=env, capture_output=True, text=True)
    if version.returncode == 0:
        if not version.stdout.strip():
            sys.exit("--version printed nothing")
        return
    output = run([renderer, sample, "--cells"], env=env, capture_output=True).stdout
    if not output.startswith('{"text": '):
        sys.exit(f"unexpected cell dump: {output[:200]!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the project's build folder")
    parser.add_argument("--sample", required=True, help="a document for the renderer")
    args = parser.parse_args()
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print("missing " + ", ".join(missing) + ": skipped")
        sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory(prefix="chromapane-deb-") as work:
        package = build_package(args.build, os.path.join(work, "out"))
        check_control(package)
        check_lintian(package)
        check_apt_accepts(package)
        check_renderer(package, os.path.join(work, "root"), args.sample)
    print("Debian package: built, lintian-clean, renderer runs")


if __name__ == "__main__":
    main()
