#!/usr/bin/env python3
"""Checks the Debian package that scripts/package built: its control fields,
its files and their modes, manual pages that say what --help says, the
licence in each program's --version, its page and the copyright file, and
lintian with no error.

    package_test.py DEB VERSION
"""

import gzip
import os
import re
import subprocess
import sys
import tempfile

MULTIARCH = subprocess.run(['dpkg-architecture', '-qDEB_HOST_MULTIARCH'], capture_output=True, text=True,
                           check=True).stdout.strip()

# Every file the package holds, with its mode. A new program or data file
# adds its line here.
EXPECTED_FILES = {
    './usr/bin/bbs-intro': 0o755,
    './usr/bin/bbs-intro-capture': 0o755,
    './usr/bin/bbs-intro-board': 0o755,
    './usr/share/man/man1/bbs-intro.1.gz': 0o644,
    './usr/share/man/man1/bbs-intro-capture.1.gz': 0o644,
    './usr/share/man/man1/bbs-intro-board.1.gz': 0o644,
    './usr/share/bbs-intro/BBSINTRO.COM': 0o644,
    './usr/share/bbs-intro/web/index.html': 0o644,
    './usr/share/bbs-intro/web/intro.js': 0o644,
    './usr/share/bbs-intro/web/intro.wasm': 0o644,
    './usr/share/bbs-intro/web/designer.html': 0o644,
    './usr/share/bbs-intro/web/designer.js': 0o644,
    './usr/share/bbs-intro/web/designer.wasm': 0o644,
    './usr/share/bbs-intro/web/BBSINTRO.COM': 0o644,
    './usr/share/xscreensaver/config/bbs-intro.xml': 0o644,
    # The libretro core and its info file, where Debian's RetroArch looks.
    './usr/lib/%s/libretro/bbs_intro_libretro.so' % MULTIARCH: 0o644,
    './usr/share/libretro/info/bbs_intro_libretro.info': 0o644,
    './usr/share/doc/bbs-intro/copyright': 0o644,
    './usr/share/doc/bbs-intro/changelog.gz': 0o644,
}
PROGRAMS = ['bbs-intro', 'bbs-intro-capture', 'bbs-intro-board']

failures = []
skipped = []  # checks that could not run here: the test counts as skipped (77) without a failure


def check(ok, what):
    print(('ok: ' if ok else 'FAIL: ') + what)
    if not ok:
        failures.append(what)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def check_control(deb, version):
    fields = dict(re.findall(r'^([\w-]+): (.*)$', run('dpkg-deb', '-f', deb), re.M))
    arch = run('dpkg', '--print-architecture').strip()
    for name, want in (('Package', 'bbs-intro'), ('Version', version), ('Architecture', arch)):
        check(fields.get(name) == want, f'{name} is {want!r} (is {fields.get(name)!r})')
    depends = [d.split('(')[0].strip() for d in fields.get('Depends', '').split(',')]
    for library in ('libsdl2-2.0-0', 'libx11-6', 'libxext6', 'libpng16-16', 'libgif7', 'libavformat59',
                    'libavcodec59', 'libswscale6', 'libc6'):
        check(library in depends, f'Depends names {library} ({fields.get("Depends")})')
    dev = [d for d in depends if d.endswith('-dev')]
    check(not dev, f'Depends names no -dev package ({dev})')
    check(os.path.basename(deb) == f'bbs-intro_{version}_{arch}.deb', f'file name {os.path.basename(deb)}')


def check_files(deb):
    files = {}
    for line in run('dpkg-deb', '--contents', deb).splitlines():
        mode, _, _, _, _, path = line.split(None, 5)
        if not mode.startswith('d'):
            files[path] = mode
    for path, mode in EXPECTED_FILES.items():
        want = ''.join(c if int(b) else '-' for c, b in zip('rwxrwxrwx', format(mode, '09b')))
        check(files.get(path) == '-' + want, f'{path} {"-" + want} (is {files.get(path)})')
    extra = sorted(set(files) - set(EXPECTED_FILES))
    check(not extra, f'no other file ({extra})')


def check_retroarch_finds_the_core():
    """The core and its info file stand where Debian's RetroArch looks."""
    if not os.path.exists('/etc/retroarch.cfg'):
        skipped.append('no /etc/retroarch.cfg (scripts/install-deps libretro-test installs RetroArch)')
        print('skipped: ' + skipped[-1])
        return
    with open('/etc/retroarch.cfg') as f:
        config = dict(re.findall(r'^(\w+) = "(.*)"$', f.read(), re.M))
    for key, path in (('libretro_directory', '/usr/lib/%s/libretro/bbs_intro_libretro.so' % MULTIARCH),
                      ('libretro_info_path', '/usr/share/libretro/info/bbs_intro_libretro.info')):
        folder = config.get(key, '').rstrip('/')
        check(folder == os.path.dirname(path), f'{key} of /etc/retroarch.cfg holds {path} (is {folder!r})')


def check_man_pages(deb):
    """Each page names every option and line of its program's --help, and its licence."""
    with tempfile.TemporaryDirectory() as root:
        run('dpkg-deb', '-x', deb, root)
        for program in PROGRAMS:
            help_text = run(os.path.join(root, 'usr', 'bin', program), '--help')
            with gzip.open(os.path.join(root, 'usr', 'share', 'man', 'man1', program + '.1.gz'), 'rt') as f:
                page = f.read().replace('\\-', '-')
            page_words = re.sub(r'\\f.|\\/|\\,', '', page).split()
            options = set(re.findall(r'--[a-z]+', help_text))
            missing = [o for o in sorted(options) if not any(o in w for w in page_words)]
            check(options and not missing, f'{program}.1 names {sorted(options)} (misses {missing})')
            # The usage line becomes the synopsis, its words in other fonts.
            sentences = [line.strip() for line in help_text.splitlines()
                         if len(line.split()) > 4 and not line.startswith('Usage:')]
            text = ' '.join(page_words)
            lost = [s for s in sentences if ' '.join(s.split()) not in text]
            check(not lost, f'{program}.1 holds the lines of --help (lost {lost[:2]})')
            # --version states the licence, and help2man makes it the page's COPYRIGHT section.
            version = run(os.path.join(root, 'usr', 'bin', program), '--version')
            check('\nLicense: MIT' in version, f'{program} --version states the licence')
            copyright_ = page.partition('.SH COPYRIGHT')[2]
            check('License: MIT' in copyright_, f'{program}.1 states the licence under COPYRIGHT')
        with open(os.path.join(root, 'usr', 'share', 'doc', 'bbs-intro', 'copyright')) as f:
            paragraphs = f.read().split('\n\n')
        check(any(p.startswith('Files: *\n') and '\nLicense: MIT' in p for p in paragraphs),
              'the copyright file puts every file under the MIT licence')


def check_lintian(deb):
    result = subprocess.run(['lintian', '--fail-on', 'error', '--info', '--display-info', deb],
                            capture_output=True, text=True)
    tags = [line for line in result.stdout.splitlines() if re.match(r'^[EWIPX]: ', line)]
    for tag in tags:
        print('  lintian ' + tag)
    errors = [t for t in tags if t.startswith('E: ')]
    check(result.returncode == 0 and not errors, f'lintian finds no error ({len(errors)})')


def main():
    deb, version = sys.argv[1], sys.argv[2]
    check_control(deb, version)
    check_files(deb)
    check_retroarch_finds_the_core()
    check_man_pages(deb)
    check_lintian(deb)
    return 1 if failures else 77 if skipped else 0


if __name__ == '__main__':
    sys.exit(main())
