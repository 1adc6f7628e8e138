"""What the Python tests share, so that no test script carries its own copy.

  processes  waiting for a condition, stopping a process, reading a small
             file, skipping a test whose tools are missing
  xvfb       an X display of the test's own, its windows and screenshots
  xwd        reading xwd's screenshots
  headless   the intro's colour table and the screens bbs-intro-capture
             makes, and the check that a screenshot shows one of them
  cterm      a CTerm terminal (SyncTERM's) that answers and draws sixel as
             the real one does, mode 80 and its scrolling included
  png        writing a picture for a person to look at
  script     the command line of a test script
  dosbox     DOS programs in DOSBox: drive, RUN.BAT, configuration, run
  web        one GET request to a local server

A script puts the folder that holds this package (tests/) first on sys.path,
from its own location, and imports what it needs: `from support import xvfb`.
"""
