#!/usr/bin/env python3
"""The set-up scripts install the package lists they need and no others, from
a copy of scripts/ whose path holds a space; a list that cannot be read, or
a name in it that is no package name, is one line and installs nothing.

dpkg-query, apt-get and sudo are fakes on PATH: every package looks missing,
and apt-get writes down what it was asked to install and then fails, so that
nothing is installed and each script stops there.

    package_lists_test.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import processes  # noqa: E402  (tests/support: what the tests share)

import debian_packages  # noqa: E402

SOURCE = sys.argv.pop(1) if __name__ == '__main__' else None

FAKES = {
    'dpkg-query': 'exit 1\n',
    'sudo': 'exec "$@"\n',
    # apt-get update works; apt-get install writes its arguments down, fails.
    'apt-get': 'case "$1" in update) exit 0 ;; esac\n'
               'printf "%s\\n" "$@" >>"$APT_RECORD"\n'
               'echo "E: no network in this test" >&2\n'
               'exit 100\n',
}


class PackageLists(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='package-lists-')
        self.addCleanup(shutil.rmtree, self.tmp)
        self.tree = os.path.join(self.tmp, 'dir with space')
        shutil.copytree(os.path.join(SOURCE, 'scripts'), os.path.join(self.tree, 'scripts'), symlinks=True)
        fakes = os.path.join(self.tmp, 'fake bin')
        os.mkdir(fakes)
        for name, body in FAKES.items():
            path = os.path.join(fakes, name)
            with open(path, 'w') as f:
                f.write('#!/bin/sh\n' + body)
            os.chmod(path, 0o755)
        self.record = os.path.join(self.tmp, 'apt-get.txt')
        self.env = dict(os.environ, PATH=fakes + os.pathsep + os.environ['PATH'], APT_RECORD=self.record,
                        HOME=self.tmp, PREFIX=os.path.join(self.tmp, 'prefix'))

    def run_script(self, *command):
        return subprocess.run([os.path.join(self.tree, command[0]), *command[1:]], cwd=self.tmp, env=self.env,
                              capture_output=True, text=True, timeout=60)

    def asked_for(self):
        """The package names apt-get install was given, or None if it never ran."""
        if not os.path.exists(self.record):
            return None
        with open(self.record) as f:
            return {w for w in f.read().split() if w != 'install' and not w.startswith('-')}

    def lists(self, *names):
        return {p for name in names
                for p in debian_packages.read_list(os.path.join(SOURCE, 'scripts', 'packages', name + '.txt'))}

    def test_each_script_asks_for_its_own_lists(self):
        for command, lists in [(['scripts/install-deps', 'run'], ['run']),
                               (['scripts/install-deps', 'web', 'package'], ['web', 'package']),
                               (['scripts/install-screensaver'], ['run']),
                               (['scripts/serve-web'], ['web']),
                               (['scripts/bench-web'], ['web', 'web-test']),
                               (['scripts/build-arm64'], ['run', 'dos', 'arm64']),
                               (['scripts/install-deps'], [os.path.splitext(n)[0] for n in
                                                           os.listdir(os.path.join(SOURCE, 'scripts', 'packages'))])]:
            with self.subTest(command=command):
                if os.path.exists(self.record):
                    os.remove(self.record)
                result = self.run_script(*command)
                self.assertEqual(self.asked_for(), self.lists(*lists), result.stderr)
                # apt-get's failure stops the script, in a line of its own.
                self.assertNotEqual(result.returncode, 0)
                self.assertTrue(result.stderr.splitlines()[-1].startswith('install-deps: apt-get could not install'),
                                result.stderr)

    def test_a_list_that_cannot_be_used_is_one_line(self):
        packages = os.path.join(self.tree, 'scripts', 'packages')
        os.symlink('gone.txt', os.path.join(packages, 'dangling.txt'))
        os.mkdir(os.path.join(packages, 'folder.txt'))
        with open(os.path.join(packages, 'option.txt'), 'w') as f:
            f.write('cmake\n-o=APT::Get::Trivial-Only=false  # an option, not a package\n')
        with open(os.path.join(packages, 'pattern.txt'), 'w') as f:
            f.write('lib*\n')
        with open(os.path.join(packages, 'tagged.txt'), 'w') as f:
            f.write('libpng-dev:arm64\nlibpng-dev:\n')
        for args, status, says in [([], 1, 'cannot read the list'),  # every list, one of them a dangling link
                                   (['dangling'], 1, 'cannot read the list'),
                                   (['folder'], 1, 'cannot read the list'),
                                   (['option'], 1, "'-o=APT::Get::Trivial-Only=false' is no Debian package name"),
                                   (['pattern'], 1, "'lib*' is no Debian package name"),
                                   (['tagged'], 1, "'libpng-dev:' is no Debian package name"),
                                   (['nosuch'], 2, "no list 'nosuch'"),
                                   (['../packages/run'], 2, "no list '../packages/run'"),
                                   ([''], 2, "no list ''")]:
            with self.subTest(args=args):
                result = self.run_script('scripts/install-deps', *args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertTrue(result.stderr.startswith('install-deps: '), result.stderr)
                self.assertIn(says, result.stderr)
                self.assertIsNone(self.asked_for())


if __name__ == '__main__':
    processes.run_tests()
