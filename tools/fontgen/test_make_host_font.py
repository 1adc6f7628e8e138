#!/usr/bin/env python3
"""Tests of make_host_font.py: PSF parsing, glyph choice, the C++ writer, --check,
and the properties of the table built from the installed console font.

    python3 -m unittest discover -s tools/fontgen
"""

import gzip
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unicodedata
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_host_font as mhf  # noqa: E402


# ---------------------------------------------------------------------------
# Fixture fonts

def psf1(glyphs, table, mode=None):
    """glyphs: list of 8-byte bitmaps; table: per glyph, a list of entries, each
    a str (one code point) or a tuple (a sequence)."""
    if mode is None:
        mode = (mhf.PSF1_MODE512 if len(glyphs) == 512 else 0) | mhf.PSF1_MODEHASTAB
    out = bytearray(mhf.PSF1_MAGIC + bytes([mode, len(glyphs[0])]))
    for g in glyphs:
        out += g
    for entries in table:
        singles = [e for e in entries if isinstance(e, str)]
        for ch in singles:
            out += struct.pack('<H', ord(ch))
        for seq in (e for e in entries if isinstance(e, tuple)):
            out += struct.pack('<H', mhf.PSF1_STARTSEQ)
            for ch in seq:
                out += struct.pack('<H', ord(ch))
        out += struct.pack('<H', mhf.PSF1_SEPARATOR)
    return bytes(out)


def psf2(glyphs, table, width=8, height=8, flags=mhf.PSF2_HAS_UNICODE_TABLE, header_size=32):
    size = len(glyphs[0])
    out = bytearray(mhf.PSF2_MAGIC)
    out += struct.pack('<7I', 0, header_size, flags, len(glyphs), size, height, width)
    out += bytes(header_size - 32)
    for g in glyphs:
        out += g
    for entries in table:
        for ch in (e for e in entries if isinstance(e, str)):
            out += ch.encode('utf-8')
        for seq in (e for e in entries if isinstance(e, tuple)):
            out += bytes([mhf.PSF2_STARTSEQ]) + ''.join(seq).encode('utf-8')
        out += bytes([mhf.PSF2_SEPARATOR])
    return bytes(out)


def glyph(n):
    """A distinct, non-blank bitmap for each n < 65536."""
    return bytes([n & 0xff, n >> 8, 0x81, 0x42, 0x24, 0x18, 0xaa, 0x55])


class FullFont:
    """A 512-glyph PSF1 font with a glyph of its own for every code page 437
    character; tests edit `table` before building."""

    def __init__(self):
        self.table = [[ch] for ch in mhf.cp437_chars()[1:]]

    def add(self, *entries):
        self.table.append(list(entries))
        return len(self.table) - 1

    def index_of(self, ch):
        return next(i for i, e in enumerate(self.table) if ch in e)

    def remove(self, ch):
        self.table[self.index_of(ch)].remove(ch)

    def font(self):
        table = self.table + [[] for _ in range(512 - len(self.table))]
        return mhf.read_psf(psf1([glyph(i) for i in range(512)], table))


def rows(table, code):
    return table[code * 8:code * 8 + 8]


# ---------------------------------------------------------------------------

class PsfParsingTest(unittest.TestCase):
    GLYPHS = [glyph(i) for i in range(256)]
    TABLE = [['A'], ['é', 'e'], ['█'], [('e', '\u0301'), 'x'], []] + [[] for _ in range(251)]
    EXPECTED_CHARS = [['A'], ['é', 'e'], ['█'], ['x'], []]

    def test_both_formats_plain_and_gzipped_give_glyphs_and_single_characters(self):
        for name, data in (('psf1', psf1(self.GLYPHS, self.TABLE)),
                           ('psf2', psf2(self.GLYPHS, self.TABLE)),
                           ('psf2 long header', psf2(self.GLYPHS, self.TABLE, header_size=40))):
            for packed in (data, gzip.compress(data)):
                with self.subTest(name, gzipped=packed is not data):
                    font = mhf.read_psf(packed)
                    self.assertEqual(font.glyphs, self.GLYPHS)
                    self.assertEqual(font.chars[:5], self.EXPECTED_CHARS)
                    self.assertEqual((font.width, font.height), (8, 8))

    def test_psf1_mode_bit_selects_512_glyphs(self):
        glyphs = [glyph(i) for i in range(512)]
        table = [[] for _ in range(511)] + [['Z']]
        font = mhf.read_psf(psf1(glyphs, table))
        self.assertEqual(len(font.glyphs), 512)
        self.assertEqual(font.chars[511], ['Z'])
        self.assertEqual(font.glyphs[511], glyph(511))

    def test_a_sequence_does_not_claim_its_first_character(self):
        # Glyph 0 stands for e + combining acute only; plain 'e' belongs to glyph 1.
        table = [[('e', '\u0301')], ['e']] + [[] for _ in range(254)]
        for data in (psf1(self.GLYPHS, table), psf2(self.GLYPHS, table)):
            charmap = mhf.CharMap(mhf.read_psf(data), [])
            self.assertEqual(charmap.lookup('e'), (glyph(1), None))

    def test_malformed_fonts_are_rejected(self):
        g, t = self.GLYPHS, self.TABLE
        cases = {
            'not a font': b'\x00' * 64,
            'psf1 truncated': psf1(g, t)[:4 + 100 * 8],
            'psf1 without table': psf1(g, t, mode=0)[:4 + 256 * 8],
            'psf2 without table': psf2(g, t, flags=0),
            'psf2 header truncated': psf2(g, t)[:20],
            'psf2 bad utf-8': psf2(g, [[]]) + b'\xc3\x28\xff',
            'table longer than font': psf1(g, t + [['q']]),
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    mhf.read_psf(data)

    def test_only_8x8_fonts_make_a_table(self):
        tall = mhf.read_psf(psf2([bytes(16)] * 256, [[]] * 256, height=16))
        wide = mhf.read_psf(psf2([bytes(16)] * 256, [[]] * 256, width=9))
        for font in (tall, wide):
            with self.assertRaisesRegex(ValueError, 'not 8 x 8'):
                mhf.build_table(font)


class GlyphChoiceTest(unittest.TestCase):
    def setUp(self):
        self.f = FullFont()

    def build(self):
        return mhf.build_table(self.f.font())

    def test_each_code_takes_the_glyph_its_character_is_filed_under(self):
        table, notes = self.build()
        for code, ch in ((1, '☺'), (65, 'A'), (127, '⌂'), (130, 'é'), (176, '░'), (219, '█')):
            with self.subTest(code=code):
                self.assertEqual(rows(table, code), glyph(self.f.index_of(ch)))
        self.assertEqual({code for code, _, _, _ in notes},
                         {mhf.cp437_chars().index(ch) for ch in mhf.UNTRUSTED})

    def test_code_0_is_blank_whatever_the_font_maps_to_nul(self):
        self.f.add('\x00')
        table, _ = self.build()
        self.assertEqual(rows(table, 0), bytes(8))

    def test_untrusted_characters_are_drawn_even_when_the_font_lists_them(self):
        table, notes = self.build()
        alpha = mhf.cp437_chars().index('α')
        self.assertEqual(rows(table, alpha), mhf.DRAWN['α'])
        self.assertIn((alpha, 'α', 'drawn'), [n[:3] for n in notes])

    def test_a_missing_character_takes_its_substitute(self):
        self.f.remove('►')
        index = self.f.add('▶')
        table, notes = self.build()
        self.assertEqual(rows(table, 16), glyph(index))
        self.assertIn((16, '►', 'substitute', "U+25B6 '▶'"), notes)

    def test_later_substitutes_are_tried_in_turn(self):
        self.f.remove('►')
        index = self.f.add('▸')
        table, _ = self.build()
        self.assertEqual(rows(table, 16), glyph(index))

    def test_a_look_alike_of_another_code_is_not_used(self):
        # ▲ filed as a second name of the ↑ glyph: the code gets the drawn ▲.
        self.f.remove('▲')
        self.f.table[self.f.index_of('↑')].append('▲')
        table, notes = self.build()
        self.assertEqual(rows(table, 30), mhf.DRAWN['▲'])
        self.assertNotEqual(rows(table, 30), rows(table, 24))
        note = next(n for n in notes if n[0] == 30)
        self.assertIn('U+2191', note[3])

    def test_a_substitute_that_is_a_look_alike_is_not_used_either(self):
        self.f.remove('►')
        self.f.table[self.f.index_of('→')].append('▶')
        table, notes = self.build()
        self.assertEqual(rows(table, 16), mhf.DRAWN['►'])
        self.assertEqual(next(n[2] for n in notes if n[0] == 16), 'drawn')

    def test_a_second_name_that_is_not_a_code_page_character_is_harmless(self):
        # '●' shares the '•' glyph; • keeps it, and ● as a substitute source is fine.
        self.f.table[self.f.index_of('•')].append('●')
        self.f.remove('µ')
        index = self.f.add('μ')
        table, _ = self.build()
        self.assertEqual(rows(table, 7), glyph(self.f.index_of('•')))
        self.assertEqual(rows(table, 230), glyph(index))

    def test_characters_with_neither_glyph_nor_drawing_are_an_error(self):
        self.f.remove('A')
        self.f.remove('~')
        with self.assertRaisesRegex(ValueError, r'\b65\b.*\b126\b'):
            self.build()

    def test_every_drawing_is_a_code_page_character(self):
        chars = set(mhf.cp437_chars())
        self.assertEqual(set(mhf.DRAWN) - chars, set())
        self.assertTrue(all(len(g) == 8 for g in mhf.DRAWN.values()))


def parse_cpp(text):
    body = text.split('= {', 1)[1].split('};', 1)[0]
    return bytes(int(x, 16) for x in re.findall(r'0x([0-9a-f]{2})', body))


class CppWriterTest(unittest.TestCase):
    TABLE = bytes((code * 7 + row) & 0xff for code in range(256) for row in range(8))

    def render(self, notes=()):
        return mhf.render_cpp(self.TABLE, list(notes), 'a test font')

    def test_bytes_round_trip_one_commented_line_per_code(self):
        text = self.render()
        self.assertEqual(parse_cpp(text), self.TABLE)
        data_lines = [line for line in text.splitlines() if line.startswith('    0x')]
        self.assertEqual(len(data_lines), 256)
        for code, line in enumerate(data_lines):
            self.assertEqual(line.count('0x'), 8)
            self.assertRegex(line, r'// +%d\b' % code)
        self.assertIn("//  65 'A'", text)
        self.assertIn("//   1 '☺'", text)

    def test_no_comment_swallows_the_next_line(self):
        # A line ending in a backslash would splice code 93's bytes into 92's comment.
        for line in self.render().splitlines():
            self.assertFalse(line.endswith('\\'), line)

    def test_notes_are_marked_in_the_comments(self):
        text = self.render([(16, '►', 'substitute', "U+25B6 '▶'"), (236, '∞', 'drawn', 'x')])
        self.assertIn("//  16 '►' (as U+25B6 '▶')", text)
        self.assertIn("// 236 '∞' (drawn)", text)

    @unittest.skipUnless(shutil.which('c++'), 'no C++ compiler')
    def test_compiles_and_links_to_the_same_bytes(self):
        repo = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, repo)
        # The header and the one it includes, as the build has them.
        for folder, name in (('platform/shared', 'host_font.h'), ('common', 'types.h')):
            os.makedirs(os.path.join(repo, folder))
            shutil.copy(os.path.join(mhf.REPO_ROOT, folder, name), os.path.join(repo, folder))
        source = os.path.join(repo, 'font.cpp')
        with open(source, 'w', encoding='utf-8') as f:
            f.write(self.render())
        main = os.path.join(repo, 'main.cpp')
        with open(main, 'w') as f:
            f.write('#include "platform/shared/host_font.h"\n#include <cstdio>\n'
                    'int main() { for (int i = 0; i < 2048; ++i) std::printf("%02x", host_font_8x8[i]); }\n')
        exe = os.path.join(repo, 'dump')
        subprocess.run(['c++', '-std=c++17', '-Wall', '-Wextra', '-Werror', '-I', repo, main, source,
                        '-o', exe], check=True)
        out = subprocess.run([exe], check=True, capture_output=True, text=True).stdout
        self.assertEqual(bytes.fromhex(out), self.TABLE)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        f = FullFont()
        f.remove('►')
        f.add('▶')
        self.font = os.path.join(self.dir, 'fixture.psf.gz')
        with open(self.font, 'wb') as out:
            out.write(gzip.compress(psf1([glyph(i) for i in range(512)],
                                         f.table + [[] for _ in range(512 - len(f.table))])))
        self.output = os.path.join(self.dir, 'host_font.cpp')

    def run_main(self, *args):
        out, err = io.StringIO(), io.StringIO()
        code = mhf.main([self.font, '--output', self.output, *args], stdout=out, stderr=err)
        return code, out.getvalue(), err.getvalue()

    def test_standard_error_names_exactly_the_codes_not_taken_from_the_font(self):
        code, _, err = self.run_main()
        self.assertEqual(code, 0)
        named = {int(m) for m in re.findall(r'code +(\d+)', err)}
        untrusted = {mhf.cp437_chars().index(ch) for ch in mhf.UNTRUSTED}
        self.assertEqual(named, untrusted | {16})
        self.assertRegex(err, r'code +16 .*substitute U\+25B6')

    def test_check_passes_on_a_fresh_file_and_fails_on_an_edited_one(self):
        self.run_main()
        self.assertEqual(self.run_main('--check')[0], 0)
        with open(self.output, 'a') as f:
            f.write('// edited\n')
        code, _, err = self.run_main('--check')
        self.assertEqual(code, 1)
        self.assertIn('out of date', err)

    def test_check_fails_when_the_file_is_missing(self):
        self.assertEqual(self.run_main('--check')[0], 1)

    def test_check_is_skipped_without_the_font(self):
        os.remove(self.font)
        code, out, _ = self.run_main('--check')
        self.assertEqual(code, 77)  # what CTest counts as skipped
        self.assertIn('skipped', out)

    def test_an_unreadable_font_is_an_error_without_output(self):
        with open(self.font, 'wb') as f:
            f.write(b'garbage')
        code, _, err = self.run_main()
        self.assertEqual(code, 2)
        self.assertIn('not a PSF font', err)
        self.assertFalse(os.path.exists(self.output))


@unittest.skipUnless(os.path.exists(mhf.DEFAULT_FONT), 'console-setup-linux font not installed')
class InstalledFontTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.table, cls.notes, _ = mhf.generate(mhf.DEFAULT_FONT)

    def test_committed_source_is_up_to_date(self):
        out, err = io.StringIO(), io.StringIO()
        self.assertEqual(mhf.main(['--check'], stdout=out, stderr=err), 0, err.getvalue())

    def test_blanks_and_block_elements(self):
        full, empty = b'\xff' * 4, bytes(4)
        cases = {
            0: bytes(8), 32: bytes(8), 255: bytes(8),
            219: b'\xff' * 8,
            220: empty + full,
            223: full + empty,
            221: b'\xf0' * 8,
            222: b'\x0f' * 8,
        }
        for code, expected in cases.items():
            with self.subTest(code=code):
                self.assertEqual(rows(self.table, code), expected)

    def test_box_drawing_arms_reach_the_edges_their_names_give(self):
        chars = mhf.cp437_chars()
        checked = 0
        for code in range(179, 219):
            name = unicodedata.name(chars[code])
            if not name.startswith('BOX DRAWINGS '):
                continue
            checked += 1
            with self.subTest(code=code, name=name):
                self.assertEqual(edge_runs(rows(self.table, code)), arms(name))
        self.assertEqual(checked, 40)

    def test_mirror_pairs(self):
        def mirror(g):  # left-right within the 7-pixel character body
            return bytes(int('{:08b}'.format(b)[6::-1] + '0', 2) for b in g)

        def flip(g):  # top-bottom within rows 0-6
            return g[6::-1] + g[7:]

        for a, b, how in ((16, 17, mirror), (26, 27, mirror), (169, 170, mirror),
                          (24, 25, flip), (30, 31, flip)):
            with self.subTest(a=a, b=b):
                self.assertEqual(how(rows(self.table, a)), rows(self.table, b))
                self.assertEqual(how(rows(self.table, b)), rows(self.table, a))

    def test_no_two_codes_share_a_picture(self):
        seen = {}
        for code in range(256):
            g = rows(self.table, code)
            if any(g):
                self.assertNotIn(g, seen, 'codes %s and %d' % (seen.get(g), code))
                seen[g] = code


def edge_runs(g):
    """Runs of ink along the top, bottom, left and right edges."""
    def runs(pixels):
        return sum(1 for i, p in enumerate(pixels) if p and (i == 0 or not pixels[i - 1]))
    bit = lambda b, col: (b >> (7 - col)) & 1
    return {
        'up': runs([bit(g[0], c) for c in range(8)]),
        'down': runs([bit(g[7], c) for c in range(8)]),
        'left': runs([bit(b, 0) for b in g]),
        'right': runs([bit(b, 7) for b in g]),
    }


def arms(name):
    """Lines per edge from a box drawing character's name: 'DOUBLE UP AND LEFT',
    'DOWN SINGLE AND HORIZONTAL DOUBLE', 'LIGHT VERTICAL', ..."""
    groups = {'UP': ['up'], 'DOWN': ['down'], 'LEFT': ['left'], 'RIGHT': ['right'],
              'VERTICAL': ['up', 'down'], 'HORIZONTAL': ['left', 'right']}
    weights = {'LIGHT': 1, 'SINGLE': 1, 'DOUBLE': 2}
    result = dict.fromkeys(['up', 'down', 'left', 'right'], 0)
    words = name[len('BOX DRAWINGS '):].split()
    overall = weights.get(words[0])
    if overall:
        words = words[1:]
    for part in ' '.join(words).split(' AND '):
        part = part.split()
        weight = weights[part[1]] if len(part) > 1 else overall
        for side in groups[part[0]]:
            result[side] = weight
    return result


if __name__ == '__main__':
    unittest.main()
