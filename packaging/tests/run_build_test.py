#!/usr/bin/env python3
"""The "run" preset builds bbs-intro in a clean build folder from the packages
of scripts/packages/run.txt alone: CMake refuses to look for the others
(INTRO_RUN_PACKAGES_ONLY), and every system file the build reads (headers,
CMake package files, libraries) and that the program loads belongs to a
package that run.txt or a fresh Debian system brings. The "door" preset,
bbs-intro without its window and screensaver, builds and runs without SDL2
and Xlib too: run.txt less their packages brings all it uses, and it says
that it is without them.

    run_build_test.py SOURCE_DIR BUILD_DIR [run | door]
"""

import glob
import os
import re
import shutil
import subprocess
import sys

import debian_packages


def build_inputs(build):
    """System files the build read: the compilers' dependency files, the link
    lines' libraries and the CMake package files found."""
    files = set()
    for depfile in glob.glob(os.path.join(build, '**', '*.d'), recursive=True):
        with open(depfile) as f:
            text = f.read().replace('\\\n', ' ')
        # Words are split at spaces that no backslash escapes ("dir\ with\ space").
        words = [w.replace('\\ ', ' ') for w in re.split(r'(?<!\\)\s+', text)[1:]]
        files.update(os.path.normpath(w) for w in words if w.startswith('/'))
    for link in glob.glob(os.path.join(build, '**', 'link.txt'), recursive=True):
        with open(link) as f:
            files.update(os.path.normpath(w) for w in f.read().split() if w.startswith('/') and '.so' in w)
    with open(os.path.join(build, 'CMakeCache.txt')) as f:
        for match in re.finditer(r'^\w+_DIR:PATH=(/.+)$', f.read(), re.M):
            files.update(glob.glob(os.path.join(match.group(1), '*.cmake')))
    return files


def loaded_libraries(program):
    out = subprocess.run(['ldd', program], capture_output=True, text=True, check=True).stdout
    return {m.group(1) for m in re.finditer(r'=> (/\S+)', out)}


# What the door preset leaves out, and the packages of run.txt that only they need.
LEFT_OUT = ('--window', '--screensaver', '-root')
WINDOW_AND_SCREENSAVER_PACKAGES = {'libsdl2-dev', 'libx11-dev', 'libxext-dev'}


def check_devices_left_out(program):
    """The help names no device that the build is without, and their options are refused in one line."""
    help_text = subprocess.run([program, '--help'], capture_output=True, text=True).stdout
    named = [option for option in LEFT_OUT if option + ' ' in help_text or option + '\n' in help_text]
    if named or '--door DROPFILE' not in help_text or '--terminal ' not in help_text:
        sys.exit(f'FAIL: the door build\'s --help (names {named}):\n{help_text}')
    for option, device in (('--window', 'window'), ('-root', 'screensaver')):
        result = subprocess.run([program, option], capture_output=True, text=True, stdin=subprocess.DEVNULL)
        expected = f'bbs-intro: {option}: this bbs-intro is built without the {device} (try --help)\n'
        if result.returncode != 2 or result.stderr != expected:
            sys.exit(f'FAIL: {program} {option}: {result.returncode} {result.stderr!r}')


def main():
    source, build = sys.argv[1], sys.argv[2]
    preset = sys.argv[3] if len(sys.argv) > 3 else 'run'
    shutil.rmtree(build, ignore_errors=True)
    for command in (['cmake', '--preset', preset, '-B', build],
                    ['cmake', '--build', build, '--target', 'bbs-intro', '-j', '4']):
        result = subprocess.run(command, cwd=source, capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f'FAIL: {" ".join(command)}\n{result.stdout}{result.stderr}')
    program = os.path.join(build, 'platform', 'desktop', 'bbs-intro')
    version = subprocess.run([program, '--version'], capture_output=True, text=True)
    if version.returncode != 0 or not version.stdout.startswith('bbs-intro '):
        sys.exit(f'FAIL: {program} --version: {version.stdout}{version.stderr}')

    run_list = debian_packages.read_list(os.path.join(source, 'scripts', 'packages', 'run.txt'))
    if preset == 'door':
        check_devices_left_out(program)
        run_list = [name for name in run_list if name not in WINDOW_AND_SCREENSAVER_PACKAGES]

    used = {p for p in build_inputs(build) | loaded_libraries(program)
            if debian_packages.is_system_file(p, os.path.realpath(source), os.path.realpath(build), source, build)}
    allowed = debian_packages.closure(run_list, debian_packages.installed())
    owners = debian_packages.owners(used)
    wrong = sorted(f'{path} ({owner or "in no package"})'
                   for path, owner in owners.items() if owner not in allowed)
    if wrong:
        print(f'FAIL: the {preset} build used files that its packages do not bring:')
        print('\n'.join('  ' + w for w in wrong))
        return 1
    print(f'ok: {len(used)} system files, from {len(set(owners.values()))} packages, '
          f'all brought by its list ({len(run_list)} names, {len(allowed)} packages with the base system)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
