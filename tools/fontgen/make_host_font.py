#!/usr/bin/env python3
"""Writes platform/shared/host_font.cpp, the 8 x 8 code page 437 font that the
hosted builds hand out as the ROM font.

    make_host_font.py [FONT] [--output FILE] [--check]

FONT is a PSF1 or PSF2 console font, gzipped or not, 8 pixels wide and 8 high;
by default the VGA 8 x 8 font of console-setup-linux. Every code takes the
glyph that the font's Unicode table gives to that code's character. Where the
font has no glyph of its own for it, a near equivalent from the font or a glyph
drawn below stands in, and the code is named on standard error.

--check rebuilds the source in memory and exits 1 if FILE differs from it; if
FONT is not installed it prints "skipped" and exits 77, which CTest counts as skipped.
"""

import argparse
import gzip
import os
import struct
import sys

SKIP = 77  # the exit status CTest counts as skipped
DEFAULT_FONT = '/usr/share/consolefonts/Uni2-VGA8.psf.gz'
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_OUTPUT = os.path.join(REPO_ROOT, 'platform', 'shared', 'host_font.cpp')

GLYPH_BYTES = 8
CODES = 256

# Fonts whose provenance the generated header names.
KNOWN_SOURCES = {
    'Uni2-VGA8': 'Uni2-VGA8, the VGA 8 x 8 console font of console-setup-linux (public domain)',
}


# ---------------------------------------------------------------------------
# PSF files

class Font:
    """Glyph bitmaps plus, for each glyph, the characters the table lists for it
    (single code points only, in table order)."""

    def __init__(self, width, height, glyphs, chars):
        self.width = width
        self.height = height
        self.glyphs = glyphs
        self.chars = chars


PSF1_MAGIC = b'\x36\x04'
PSF1_MODE512 = 0x01
PSF1_MODEHASTAB = 0x02
PSF1_MODEHASSEQ = 0x04
PSF1_SEPARATOR = 0xFFFF
PSF1_STARTSEQ = 0xFFFE

PSF2_MAGIC = b'\x72\xb5\x4a\x86'
PSF2_HAS_UNICODE_TABLE = 0x01
PSF2_SEPARATOR = 0xFF
PSF2_STARTSEQ = 0xFE


def read_psf(data):
    """Parses a PSF1 or PSF2 font (gzipped or plain) into a Font."""
    if data[:2] == b'\x1f\x8b':
        data = gzip.decompress(data)
    if data[:2] == PSF1_MAGIC:
        return _read_psf1(data)
    if data[:4] == PSF2_MAGIC:
        return _read_psf2(data)
    raise ValueError('not a PSF font')


def _glyph_block(data, offset, count, size):
    end = offset + count * size
    if len(data) < end:
        raise ValueError('glyph data truncated')
    return [data[offset + i * size:offset + (i + 1) * size] for i in range(count)], end


def _read_psf1(data):
    if len(data) < 4:
        raise ValueError('PSF1 header truncated')
    mode, height = data[2], data[3]
    count = 512 if mode & PSF1_MODE512 else 256
    glyphs, end = _glyph_block(data, 4, count, height)
    if not mode & (PSF1_MODEHASTAB | PSF1_MODEHASSEQ):
        raise ValueError('font has no Unicode table')
    units = struct.unpack_from('<%dH' % ((len(data) - end) // 2), data, end)
    chars = _split_table(units, count, PSF1_SEPARATOR, PSF1_STARTSEQ, lambda run: [chr(u) for u in run])
    return Font(8, height, glyphs, chars)


def _read_psf2(data):
    if len(data) < 32:
        raise ValueError('PSF2 header truncated')
    _, header_size, flags, count, size, height, width = struct.unpack_from('<7I', data, 4)
    if size != height * ((width + 7) // 8):
        raise ValueError('PSF2 glyph size does not match its width and height')
    glyphs, end = _glyph_block(data, header_size, count, size)
    if not flags & PSF2_HAS_UNICODE_TABLE:
        raise ValueError('font has no Unicode table')

    def decode(run):
        try:
            return list(bytes(run).decode('utf-8'))
        except UnicodeDecodeError:
            raise ValueError('Unicode table is not valid UTF-8') from None

    chars = _split_table(data[end:], count, PSF2_SEPARATOR, PSF2_STARTSEQ, decode)
    return Font(width, height, glyphs, chars)


def _split_table(units, count, separator, start_seq, decode):
    """Splits a Unicode table into per-glyph lists of single characters; the
    sequences (a glyph standing for several code points together) are dropped."""
    chars = [[] for _ in range(count)]
    glyph, run, in_seq = 0, [], False
    for unit in units:
        if unit == separator or unit == start_seq:
            if not in_seq and run:
                if glyph >= count:
                    raise ValueError('Unicode table has more entries than the font has glyphs')
                chars[glyph].extend(decode(run))
            run = []
            if unit == separator:
                glyph += 1
                in_seq = False
            else:
                in_seq = True
        else:
            run.append(unit)
    if run and not in_seq:
        if glyph >= count:
            raise ValueError('Unicode table has more entries than the font has glyphs')
        chars[glyph].extend(decode(run))
    return chars


# ---------------------------------------------------------------------------
# Code page 437

CONTROL_GRAPHICS = '☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼'


def cp437_chars():
    """The character of each code, None for code 0 (always an empty glyph)."""
    chars = [None] + list(CONTROL_GRAPHICS)
    chars += [bytes([code]).decode('cp437') for code in range(32, CODES)]
    chars[127] = '⌂'
    return chars


# Near equivalents tried, in order, for a character the font has no glyph for.
SUBSTITUTES = {
    '►': '▶▸',
    '◄': '◀◂',
    '▲': '▴',
    '▼': '▾',
    '∩': '⋂',
    'µ': 'μ',
}

# The VGA 8 x 8 fonts of console-setup file these characters under glyphs drawn
# for others (its α is a second ß, its π is ≡, its Σ is ╙, ...), so their table
# entries are not used.
UNTRUSTED = set('αΓπΣστΦΘΩδφε')

# Glyphs for characters no font entry can supply, in the style of the VGA font:
# two-pixel strokes, single box lines on columns 3-4 and row 4, double ones on
# columns 2-3 and 5-6 and rows 2 and 4.
_DRAWN_ART = '''
   ►        ◄        ▲        ▼        ₧        ⌐        ∞        ≡
#....... ......#. ........ ........ #####... ........ ........ ........
###..... ....###. ...##... ######## ##..##.. ........ ........ #######.
#####... ..#####. ..####.. ######## ##..##.. ........ .######. ........
#######. #######. .######. .######. #####.#. #######. ##.##.## #######.
#####... ..#####. ######## ..####.. ##...##. ##...... ##.##.## ........
###..... ....###. ######## ...##... ##..#### ##...... .######. #######.
#....... ......#. ........ ........ ##...##. ........ ........ ........
........ ........ ........ ........ ##...### ........ ........ ........

   α        Γ        π        Σ        σ        τ        Φ        Θ
........ #######. ........ #######. ........ ........ .######. ..###...
........ ##...##. ........ ##...##. ........ .###.##. ...##... .##.##..
.###.##. ##...... #######. .##..... .######. ##.###.. ..####.. ##...##.
##.###.. ##...... .##.##.. ..##.... ##.##... ...##... .##..##. #######.
##..#... ##...... .##.##.. .##..... ##.##... ...##... .##..##. ##...##.
##.###.. ##...... .##.##.. ##...##. ##.##... ...##... ..####.. .##.##..
.###.##. ##...... .##.##.. #######. .###.... ...##... ...##... ..###...
........ ........ ........ ........ ........ ........ .######. ........

   Ω        δ        φ        ε        ∩
..###... ....###. .....##. ...####. ........
.##.##.. ...##... ....##.. ..##.... .#####..
##...##. ....##.. .######. .##..... ##...##.
##...##. ..#####. ##.##.## .######. ##...##.
.##.##.. .##..##. ##.##.## .##..... ##...##.
.##.##.. .##..##. .######. ..##.... ##...##.
###.###. ..####.. .##..... ...####. ##...##.
........ ........ ##...... ........ ........

   ╡        ╢        ╖        ╕        ╣        ║        ╗        ╝
...##... ..##.##. ........ ........ ..##.##. ..##.##. ........ ..##.##.
...##... ..##.##. ........ ........ ..##.##. ..##.##. ........ ..##.##.
#####... ..##.##. ........ #####... ####.##. ..##.##. #######. ####.##.
...##... ..##.##. ........ ...##... .....##. ..##.##. .....##. .....##.
#####... ####.##. #######. #####... ####.##. ..##.##. ####.##. #######.
...##... ..##.##. ..##.##. ...##... ..##.##. ..##.##. ..##.##. ........
...##... ..##.##. ..##.##. ...##... ..##.##. ..##.##. ..##.##. ........
...##... ..##.##. ..##.##. ...##... ..##.##. ..##.##. ..##.##. ........

   ╜        ╛        ╞        ╟        ╚        ╔        ╩        ╦
..##.##. ...##... ...##... ..##.##. ..##.##. ........ ..##.##. ........
..##.##. ...##... ...##... ..##.##. ..##.##. ........ ..##.##. ........
..##.##. #####... ...##### ..##.##. ..##.### ..###### ####.### ########
..##.##. ...##... ...##... ..##.##. ..##.... ..##.... ........ ........
#######. #####... ...##### ..##.### ..###### ..##.### ######## ####.###
........ ........ ...##... ..##.##. ........ ..##.##. ........ ..##.##.
........ ........ ...##... ..##.##. ........ ..##.##. ........ ..##.##.
........ ........ ...##... ..##.##. ........ ..##.##. ........ ..##.##.

   ╠        ═        ╬        ╧        ╨        ╤        ╥        ╙
..##.##. ........ ..##.##. ...##... ..##.##. ........ ........ ..##.##.
..##.##. ........ ..##.##. ...##... ..##.##. ........ ........ ..##.##.
..##.### ######## ####.### ######## ..##.##. ######## ........ ..##.##.
..##.... ........ ........ ........ ..##.##. ........ ........ ..##.##.
..##.### ######## ####.### ######## ######## ######## ######## ..######
..##.##. ........ ..##.##. ........ ........ ...##... ..##.##. ........
..##.##. ........ ..##.##. ........ ........ ...##... ..##.##. ........
..##.##. ........ ..##.##. ........ ........ ...##... ..##.##. ........

   ╘        ╒        ╓        ╫        ╪
...##... ........ ........ ..##.##. ...##...
...##... ........ ........ ..##.##. ...##...
...##### ...##### ........ ..##.##. ########
...##... ...##... ........ ..##.##. ...##...
...##### ...##### ..###### ######## ########
........ ...##... ..##.##. ..##.##. ...##...
........ ...##... ..##.##. ..##.##. ...##...
........ ...##... ..##.##. ..##.##. ...##...
'''


def _parse_art(art):
    """Reads blocks of a line of characters followed by 8 lines of their rows."""
    glyphs = {}
    blocks = [block.splitlines() for block in art.strip('\n').split('\n\n')]
    for lines in blocks:
        names = lines[0].split()
        rows = [line.split() for line in lines[1:]]
        if len(rows) != GLYPH_BYTES or any(len(r) != len(names) for r in rows):
            raise ValueError('malformed glyph block for ' + ''.join(names))
        for i, name in enumerate(names):
            value = []
            for row in rows:
                cells = row[i]
                if len(cells) != 8 or set(cells) - set('#.'):
                    raise ValueError('malformed row %r of %s' % (cells, name))
                value.append(int(cells.replace('#', '1').replace('.', '0'), 2))
            glyphs[name] = bytes(value)
    return glyphs


DRAWN = _parse_art(_DRAWN_ART)
DRAWN['\u00a0'] = bytes(GLYPH_BYTES)  # no-break space: blank, like code 32
assert UNTRUSTED <= set(DRAWN)


def describe(ch):
    if ch.isprintable() and ch != '\u00a0':
        return "U+%04X '%s'" % (ord(ch), ch)
    return 'U+%04X' % ord(ch)


class CharMap:
    """Which glyph the font has for a character. A glyph counts as a character's
    own unless it is listed first for a different code page 437 character: the
    table also points characters the font lacks at look-alikes (▲ at ↑, ║ at │),
    and those would give two codes the same picture."""

    def __init__(self, font, code_page):
        self.font = font
        self.glyph_of = {}
        self.owner = {}
        for index, chars in enumerate(font.chars):
            if chars:
                self.owner[index] = chars[0]
            for ch in chars:
                self.glyph_of.setdefault(ch, index)
        self.code_page = set(code_page)

    def lookup(self, ch):
        """(glyph bytes, None) or (None, why the font cannot supply ch)."""
        index = self.glyph_of.get(ch)
        if index is None:
            return None, 'not in the font'
        owner = self.owner[index]
        if owner != ch and owner in self.code_page:
            return None, 'the font shows it with the glyph of ' + describe(owner)
        return self.font.glyphs[index], None


def build_table(font):
    """Returns (2048 bytes, notes); a note is (code, character, 'substitute' or
    'drawn', detail) for each code not taken straight from the font."""
    if font.width != 8 or font.height != 8:
        raise ValueError('font is %d x %d, not 8 x 8' % (font.width, font.height))
    chars = cp437_chars()
    charmap = CharMap(font, [ch for ch in chars if ch])
    table, notes, unresolved = [], [], []
    for code, ch in enumerate(chars):
        if ch is None:
            table.append(bytes(GLYPH_BYTES))
            continue
        if ch in UNTRUSTED:
            table.append(DRAWN[ch])
            notes.append((code, ch, 'drawn', "the font's glyph for it depicts another character"))
            continue
        glyph, why = charmap.lookup(ch)
        if glyph is not None:
            table.append(glyph)
            continue
        reasons = [why]
        for sub in SUBSTITUTES.get(ch, ''):
            glyph, sub_why = charmap.lookup(sub)
            if glyph is not None:
                break
            reasons.append('substitute %s: %s' % (describe(sub), sub_why))
        if glyph is not None:
            table.append(glyph)
            notes.append((code, ch, 'substitute', describe(sub)))
        elif ch in DRAWN:
            table.append(DRAWN[ch])
            notes.append((code, ch, 'drawn', '; '.join(reasons)))
        else:
            table.append(None)
            unresolved.append('%d %s (%s)' % (code, describe(ch), why))
    if unresolved:
        raise ValueError('no glyph for code ' + ', '.join(unresolved))
    return b''.join(table), notes


def duplicate_glyphs(table):
    """Groups of codes whose (non-blank) glyphs are identical."""
    seen = {}
    for code in range(CODES):
        glyph = table[code * GLYPH_BYTES:(code + 1) * GLYPH_BYTES]
        if any(glyph):
            seen.setdefault(glyph, []).append(code)
    return [codes for codes in seen.values() if len(codes) > 1]


# ---------------------------------------------------------------------------
# C++ source

def source_description(font_path):
    name = os.path.basename(font_path)
    for suffix in ('.gz', '.psf', '.psfu'):
        if name.endswith(suffix):
            name = name[:-len(suffix)]
    return KNOWN_SOURCES.get(name, os.path.basename(font_path))


def _comment(code, ch, note):
    text = '// %3d' % code
    if ch is not None and ch.isprintable() and ch != '\u00a0':
        text += " '%s'" % ch  # quoted: a bare '\' would splice the next line into the comment
    elif ch is not None:
        text += ' U+%04X' % ord(ch)
    if note is not None:
        kind, detail = note
        text += ' (drawn)' if kind == 'drawn' else ' (as %s)' % detail
    return text


def render_cpp(table, notes, source):
    by_code = {code: (kind, detail) for code, _, kind, detail in notes}
    chars = cp437_chars()
    lines = [
        '// platform/shared/host_font.cpp - the 8 x 8 font of the hosted builds, code page 437.',
        '//',
        '// Generated by tools/fontgen/make_host_font.py from',
        '// %s.' % source,
        '// Do not edit by hand: change the generator and run it again.',
        '#include "platform/shared/host_font.h"',
        '',
        'extern const std::uint8_t host_font_8x8[2048] = {',
    ]
    for code in range(CODES):
        row = table[code * GLYPH_BYTES:(code + 1) * GLYPH_BYTES]
        data = ', '.join('0x%02x' % b for b in row) + ','
        lines.append('    %s  %s' % (data, _comment(code, chars[code], by_code.get(code))))
    lines.append('};')
    return '\n'.join(lines) + '\n'


def generate(font_path):
    with open(font_path, 'rb') as f:
        font = read_psf(f.read())
    table, notes = build_table(font)
    return table, notes, render_cpp(table, notes, source_description(font_path))


def main(argv=None, stdout=None, stderr=None):
    stdout = stdout or sys.stdout
    stderr = stderr or sys.stderr
    parser = argparse.ArgumentParser(description='Write the hosted 8 x 8 code page 437 font.')
    parser.add_argument('font', nargs='?', default=DEFAULT_FONT, help='PSF font (default: %(default)s)')
    parser.add_argument('--output', default=DEFAULT_OUTPUT, help='C++ file (default: %(default)s)')
    parser.add_argument('--check', action='store_true',
                        help='compare the output file with a fresh build instead of writing it')
    args = parser.parse_args(argv)

    if args.check and not os.path.exists(args.font):
        print('make_host_font: skipped: %s is not installed' % args.font, file=stdout)
        return SKIP
    try:
        table, notes, text = generate(args.font)
    except (OSError, ValueError) as e:
        print('make_host_font: %s: %s' % (args.font, e), file=stderr)
        return 2

    if args.check:
        try:
            with open(args.output, encoding='utf-8', newline='') as f:
                current = f.read()
        except OSError as e:
            print('make_host_font: %s' % e, file=stderr)
            return 1
        if current != text:
            print('make_host_font: %s is out of date; run tools/fontgen/make_host_font.py'
                  % args.output, file=stderr)
            return 1
        print('make_host_font: %s is up to date' % args.output, file=stdout)
        return 0

    for code, ch, kind, detail in notes:
        if kind == 'substitute':
            print('make_host_font: code %3d %s: substitute %s' % (code, describe(ch), detail), file=stderr)
        else:
            print('make_host_font: code %3d %s: drawn (%s)' % (code, describe(ch), detail), file=stderr)
    for codes in duplicate_glyphs(table):
        print('make_host_font: warning: codes %s have the same glyph'
              % ', '.join(map(str, codes)), file=stderr)
    with open(args.output, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(errors='backslashreplace')
    sys.exit(main())
