#!/usr/bin/env python3
"""intro_install_program in a build folder whose path has a space: help2man
runs the program there and makes its manual page, and the program's install
component holds the program and the page.

    man_page_test.py SOURCE_DIR
"""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    source = sys.argv[1]
    tmp = tempfile.mkdtemp(prefix='man-page-')
    try:
        project = os.path.join(tmp, 'dir with space', 'project')
        shutil.copytree(os.path.join(source, 'packaging', 'tests', 'man_page_project'), project)
        build, prefix = os.path.join(tmp, 'dir with space', 'build'), os.path.join(tmp, 'pre fix')
        for command in (['cmake', '-S', project, '-B', build, '-DINTRO_SOURCE_DIR=' + source],
                        ['cmake', '--build', build],
                        ['cmake', '--install', build, '--prefix', prefix, '--component', 'sample-tool']):
            result = subprocess.run(command, capture_output=True, text=True)
            if result.returncode != 0:
                sys.exit(f'FAIL: {" ".join(command)}\n{result.stdout}{result.stderr}')
        landed = sorted(os.path.relpath(os.path.join(d, n), prefix) for d, _, names in os.walk(prefix) for n in names)
        if landed != ['bin/sample-tool', 'share/man/man1/sample-tool.1.gz']:
            sys.exit(f'FAIL: the component installed {landed}')
        with gzip.open(os.path.join(prefix, 'share', 'man', 'man1', 'sample-tool.1.gz'), 'rt') as f:
            page = f.read()
        for text in ('sample-tool \\- answer --help and --version', 'fennel\\-lantern\\-42', '"sample-tool 2.5"'):
            if text not in page:
                sys.exit(f'FAIL: the page lacks {text!r}:\n{page}')
        print('ok: the manual page made and installed from a path with a space')
        return 0
    finally:
        shutil.rmtree(tmp)


if __name__ == '__main__':
    sys.exit(main())
