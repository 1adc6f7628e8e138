#!/usr/bin/env python3
"""scripts/install-screensaver from a fresh copy of the source tree (no build
folder), in a path with a space, into a PREFIX with a space, with a home
folder of its own and xscreensaver's folder of descriptions of its own: it
builds bbs-intro, installs the program and the module's description and
nothing else, links the description, and adds the module to the programs:
list of ~/.xscreensaver once.

    install_screensaver_test.py SOURCE_DIR
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import processes  # noqa: E402  (tests/support: what the tests share)

SOURCE = sys.argv.pop(1) if __name__ == '__main__' else None

# The start of a settings file as xscreensaver writes it.
SETTINGS = ('# XScreenSaver Preferences File\n'
            'mode:\t\trandom\n'
            'programs:\t\t\t\t\t\t\t\t      \\\n'
            '\t\t\t\tmaze -root\t\t\t\t    \\n\\\n'
            '  GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n'
            '\n'
            'pointerHysteresis: 10\n')


class InstallScreensaver(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='install-screensaver-')
        cls.tree = os.path.join(cls.tmp, 'fresh tree')
        shutil.copytree(SOURCE, cls.tree, symlinks=True,
                        ignore=lambda folder, names: ['build', '.git'] if folder == SOURCE else [])
        cls.prefix = os.path.join(cls.tmp, 'pre fix')
        cls.config = os.path.join(cls.tmp, 'config')
        os.mkdir(cls.config)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def install(self, home, prefix=None):
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, PREFIX=prefix or self.prefix, XSCREENSAVER_CONFIG=self.config, JOBS='4')
        env.pop('SUDO_USER', None)
        return subprocess.run([os.path.join(self.tree, 'scripts', 'install-screensaver')], cwd=self.tmp, env=env,
                              capture_output=True, text=True, timeout=500)

    def test_installs_links_and_lists_it_once(self):
        home = os.path.join(self.tmp, 'home')
        os.makedirs(home)
        settings = os.path.join(home, '.xscreensaver')
        with open(settings, 'w') as f:
            f.write(SETTINGS)

        first = self.install(home)
        self.assertEqual(first.returncode, 0, first.stdout + first.stderr)
        program = os.path.join(self.prefix, 'bin', 'bbs-intro')
        description = os.path.join(self.prefix, 'share', 'xscreensaver', 'config', 'bbs-intro.xml')
        landed = sorted(os.path.relpath(os.path.join(d, n), self.prefix)
                        for d, _, names in os.walk(self.prefix) for n in names)
        self.assertEqual(landed, ['bin/bbs-intro', 'share/xscreensaver/config/bbs-intro.xml'])
        version = subprocess.run([program, '--version'], capture_output=True, text=True)
        self.assertTrue(version.stdout.startswith('bbs-intro '), version.stdout + version.stderr)
        with open(description, 'rb') as f, \
                open(os.path.join(SOURCE, 'platform', 'desktop', 'screensaver', 'bbs-intro.xml'), 'rb') as g:
            self.assertEqual(f.read(), g.read())
        self.assertEqual(os.readlink(os.path.join(self.config, 'bbs-intro.xml')), description)

        # One entry, first in the list, in xscreensaver's form: the name, the
        # command as /bin/sh reads it (the prefix holds a space), the end of
        # an entry; every other line as it was.
        with open(settings) as f:
            lines = f.read().splitlines(keepends=True)
        old = SETTINGS.splitlines(keepends=True)
        self.assertEqual(lines[:3] + lines[4:], old)
        entry = lines[3]
        self.assertTrue(entry.startswith('  "BBS Intro"  ') and entry.endswith('  \\n\\\n'), entry)
        self.assertEqual(shlex.split(entry[len('  "BBS Intro"  '):-len('  \\n\\\n')]),
                         [program, '--screensaver', '--root'])

        second = self.install(home)
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        self.assertIn('already lists it', second.stdout)
        with open(settings) as f:
            self.assertEqual(f.read().splitlines(keepends=True), lines)

    def test_without_settings_it_says_the_line_and_writes_none(self):
        home = os.path.join(self.tmp, 'new home')
        result = self.install(home)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(os.listdir(home), [])
        self.assertIn("""  "BBS Intro"  '%s/bin/bbs-intro' --screensaver --root  \\n\\\n""" % self.prefix,
                      result.stdout)

    def test_a_prefix_it_cannot_use_is_one_line(self):
        blocker = os.path.join(self.tmp, 'a file')
        with open(blocker, 'w') as f:
            f.write('not a folder\n')
        for prefix, says in [(os.path.join(blocker, 'usr'), 'is not a folder'),
                             (os.path.join(self.tmp, "it's"), 'holds a quote')]:
            with self.subTest(prefix=prefix):
                home = os.path.join(self.tmp, 'refused home')
                result = self.install(home, prefix)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertIn(says, result.stderr)
                self.assertFalse(os.path.exists(prefix))
                self.assertEqual(os.listdir(home), [])


if __name__ == '__main__':
    processes.run_tests()
