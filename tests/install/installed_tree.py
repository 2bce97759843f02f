#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The installed component: `cmake --install` into a temporary prefix, then
programs built outside the project against that prefix only:
  - examples/embed through find_package(Chromapane), run headless;
  - a consumer translation unit through pkg-config (chromapane.pc), which
    defines RGB, TRect and Word itself before including the public header.
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile

# What an install must hold, relative to the prefix (glob patterns).
EXPECTED = [
    "include/chromapane/chromapane.h",
    "include/chromapane/chromapane_export.h",
    "lib*/**/libchromapane.so.0",
    "lib*/**/cmake/Chromapane/ChromapaneConfig.cmake",
    "lib*/**/cmake/Chromapane/ChromapaneConfigVersion.cmake",
    "lib*/**/pkgconfig/chromapane.pc",
    "lib*/**/qt6/plugins/designer/libchromapane_designer.so",
    "bin/chromapane",
    "bin/chromapane-demo",
    "bin/chromapane-render",
    "share/applications/chromapane.desktop",
    "share/applications/chromapane-demo.desktop",
    "share/icons/hicolor/scalable/apps/chromapane.svg",
    "share/icons/hicolor/scalable/apps/chromapane-demo.svg",
]


def run(command, **kwargs):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, check=True, **kwargs)


def check_layout(prefix):
    missing = [p for p in EXPECTED if not glob.glob(os.path.join(prefix, p), recursive=True)]
    if missing:
        sys.exit("not installed: " + ", ".join(missing))


def check_licence(prefix):
    """The CMake package names its licence for the programs that use it."""
    configs = glob.glob(os.path.join(prefix, "lib*/**/ChromapaneConfig.cmake"), recursive=True)
    if not configs or 'set(Chromapane_LICENSE "MIT")' not in open(configs[0]).read():
        sys.exit("ChromapaneConfig.cmake does not name the MIT licence")


def headless_env(extra=None):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.update(extra or {})
    return env


def build_example(source, prefix, work):
    build = os.path.join(work, "embed")
    run(["cmake", "-S", source, "-B", build, "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={prefix}"])
    run(["cmake", "--build", build])
    run([os.path.join(build, "embed")], env=headless_env({"EMBED_QUIT_AFTER_SHOW": "1"}), timeout=60)


def build_consumer(source, prefix, work):
    pc_dirs = glob.glob(os.path.join(prefix, "lib*/**/pkgconfig"), recursive=True)
    env = dict(os.environ, PKG_CONFIG_PATH=os.pathsep.join(pc_dirs))
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "chromapane"], env=env,
                           check=True, capture_output=True, text=True).stdout.split()
    libdirs = [flag[2:] for flag in flags if flag.startswith("-L")]
    program = os.path.join(work, "consumer")
    run(["c++", "-std=c++20", "-fPIC", "-Wall", "-Wextra", "-Werror", source, "-o", program]
        + flags + [f"-Wl,-rpath,{d}" for d in libdirs])
    run([program], env=headless_env(), timeout=60)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the project's build folder")
    parser.add_argument("--example", required=True, help="examples/embed")
    parser.add_argument("--consumer", required=True, help="tests/install/consumer.cpp")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="chromapane-install-") as work:
        prefix = os.path.join(work, "prefix")
        run(["cmake", "--install", args.build, "--prefix", prefix], stdout=subprocess.DEVNULL)
        check_layout(prefix)
        check_licence(prefix)
        build_example(args.example, prefix, work)
        build_consumer(args.consumer, prefix, work)
    print("installed tree: layout, example and consumer all good")


if __name__ == "__main__":
    main()
