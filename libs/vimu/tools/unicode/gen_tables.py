#!/usr/bin/python3
"""Generates the Unicode 10.0.0 property tables of Vimu::Char.

Writes libs/vimu/src/text/unicode_tables.cpp and libs/vimu/src/text/unicode_tables_p.h. Both are
committed; the build never runs this script. See README.md beside it for how to fetch the
inputs and run it.

Where each property comes from (no file of a later Unicode version decides a 10.0.0 answer
unless Unicode keeps that property fixed for an assigned character):

  npm "unicode" 10.0.0 (category/*.js: UnicodeData.txt 10.0.0, one record per line)
      general category, canonical combining class, decomposition tag, digit value,
      simple lowercase/uppercase/titlecase mappings, bidi class of assigned code points.
  npm "unicode-10.0.0" (property arrays derived from the 10.0.0 database)
      General_Category and Bidi_Class (both checked against the above), Script,
      Bidi_Mirroring_Glyph, Case_Folding C and S,
      Changes_When_* (checks the special-case mappings).
  Debian "unicode-data" 15.0 (/usr/share/unicode), restricted to code points assigned in 10.0.0:
      DerivedAge.txt       the Age of a code point never changes once assigned;
      SpecialCasing.txt    unconditional mappings; checked against Changes_When_* of 10.0.0;
      ArabicShaping.txt    joining types of the listed code points; unlisted Mn, Me and Cf
                           are transparent by the 10.0.0 category.
"""

import argparse
import gzip
import json
import os
import re
import sys

MAX_CODE = 0x110000

CATEGORIES = ["Mn", "Mc", "Me", "Nd", "Nl", "No", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn",
              "Lu", "Ll", "Lt", "Lm", "Lo", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po",
              "Sm", "Sc", "Sk", "So"]
CATEGORY_LONG = {
    "Nonspacing_Mark": "Mn", "Spacing_Mark": "Mc", "Enclosing_Mark": "Me",
    "Decimal_Number": "Nd", "Letter_Number": "Nl", "Other_Number": "No",
    "Space_Separator": "Zs", "Line_Separator": "Zl", "Paragraph_Separator": "Zp",
    "Control": "Cc", "Format": "Cf", "Surrogate": "Cs", "Private_Use": "Co", "Unassigned": "Cn",
    "Uppercase_Letter": "Lu", "Lowercase_Letter": "Ll", "Titlecase_Letter": "Lt",
    "Modifier_Letter": "Lm", "Other_Letter": "Lo",
    "Connector_Punctuation": "Pc", "Dash_Punctuation": "Pd", "Open_Punctuation": "Ps",
    "Close_Punctuation": "Pe", "Initial_Punctuation": "Pi", "Final_Punctuation": "Pf",
    "Other_Punctuation": "Po", "Math_Symbol": "Sm", "Currency_Symbol": "Sc",
    "Modifier_Symbol": "Sk", "Other_Symbol": "So",
}
DIRECTIONS = ["L", "R", "EN", "ES", "ET", "AN", "CS", "B", "S", "WS", "ON",
              "LRE", "LRO", "AL", "RLE", "RLO", "PDF", "NSM", "BN", "LRI", "RLI", "FSI", "PDI"]
DIRECTION_LONG = {
    "Left_To_Right": "L", "Right_To_Left": "R", "European_Number": "EN",
    "European_Separator": "ES", "European_Terminator": "ET", "Arabic_Number": "AN",
    "Common_Separator": "CS", "Paragraph_Separator": "B", "Segment_Separator": "S",
    "White_Space": "WS", "Other_Neutral": "ON", "Left_To_Right_Embedding": "LRE",
    "Left_To_Right_Override": "LRO", "Arabic_Letter": "AL", "Right_To_Left_Embedding": "RLE",
    "Right_To_Left_Override": "RLO", "Pop_Directional_Format": "PDF", "Nonspacing_Mark": "NSM",
    "Boundary_Neutral": "BN", "Left_To_Right_Isolate": "LRI", "Right_To_Left_Isolate": "RLI",
    "First_Strong_Isolate": "FSI", "Pop_Directional_Isolate": "PDI",
}
JOINING_TYPES = ["U", "C", "D", "R", "L", "T"]
DECOMPOSITION_TAGS = ["", "canonical", "font", "noBreak", "initial", "medial", "final",
                      "isolated", "circle", "super", "sub", "vertical", "wide", "narrow",
                      "small", "square", "compat", "fraction"]
VERSIONS = ["", "1.1", "2.0", "2.1", "3.0", "3.1", "3.2", "4.0", "4.1", "5.0", "5.1", "5.2",
            "6.0", "6.1", "6.2", "6.3", "7.0", "8.0", "9.0", "10.0"]
SCRIPTS = ["Unknown", "Inherited", "Common", "Latin", "Greek", "Cyrillic", "Armenian", "Hebrew",
           "Arabic", "Syriac", "Thaana", "Devanagari", "Bengali", "Gurmukhi", "Gujarati", "Oriya",
           "Tamil", "Telugu", "Kannada", "Malayalam", "Sinhala", "Thai", "Lao", "Tibetan",
           "Myanmar", "Georgian", "Hangul", "Ethiopic", "Cherokee", "Canadian Aboriginal", "Ogham",
           "Runic", "Khmer", "Mongolian", "Hiragana", "Katakana", "Bopomofo", "Han", "Yi",
           "Old Italic", "Gothic", "Deseret", "Tagalog", "Hanunoo", "Buhid", "Tagbanwa", "Coptic",
           "Limbu", "Tai Le", "Linear B", "Ugaritic", "Shavian", "Osmanya", "Cypriot", "Braille",
           "Buginese", "New Tai Lue", "Glagolitic", "Tifinagh", "Syloti Nagri", "Old Persian",
           "Kharoshthi", "Balinese", "Cuneiform", "Phoenician", "Phags-pa", "Nko", "Sundanese",
           "Lepcha", "Ol Chiki", "Vai", "Saurashtra", "Kayah Li", "Rejang", "Lycian", "Carian",
           "Lydian", "Cham", "Tai Tham", "Tai Viet", "Avestan", "Egyptian Hieroglyphs",
           "Samaritan", "Lisu", "Bamum", "Javanese", "Meetei Mayek", "Imperial Aramaic",
           "Old South Arabian", "Inscriptional Parthian", "Inscriptional Pahlavi", "Old Turkic",
           "Kaithi", "Batak", "Brahmi", "Mandaic", "Chakma", "Meroitic Cursive",
           "Meroitic Hieroglyphs", "Miao", "Sharada", "Sora Sompeng", "Takri",
           "Caucasian Albanian", "Bassa Vah", "Duployan", "Elbasan", "Grantha", "Pahawh Hmong",
           "Khojki", "Linear A", "Mahajani", "Manichaean", "Mende Kikakui", "Modi", "Mro",
           "Old North Arabian", "Nabataean", "Palmyrene", "Pau Cin Hau", "Old Permic",
           "Psalter Pahlavi", "Siddham", "Khudawadi", "Tirhuta", "Warang Citi", "Ahom",
           "Anatolian Hieroglyphs", "Hatran", "Multani", "Old Hungarian", "SignWriting", "Adlam",
           "Bhaiksuki", "Marchen", "Newa", "Osage", "Tangut", "Masaram Gondi", "Nushu", "Soyombo",
           "Zanabazar Square"]
assert len(SCRIPTS) == 142

# Index layout (the lookups in char.cpp depend on these numbers).
PROP_SPLIT = 0x11000
PROP_LOW_SHIFT, PROP_HIGH_SHIFT = 5, 8
DECOMP_SPLIT, DECOMP_END = 0x3400, 0x30000
DECOMP_LOW_SHIFT, DECOMP_HIGH_SHIFT = 4, 8


def fail(msg):
    sys.exit("gen_tables: " + msg)


def norm_name(name):
    return re.sub(r"[\s_\-]", "", name).lower()


# ---- readers of the npm "unicode-10.0.0" module files ----------------------------------

def js_payload(path):
    """The JSON text of a module file: either plain or gzip-compressed in a byte list."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"Buffer\.from\(\[([\d,\s]+)\]\)", text)
    if m:
        return gzip.decompress(bytes(int(b) for b in m.group(1).split(","))).decode("utf-8")
    m = re.match(r"\s*module\.exports\s*=\s*(.*?);?\s*$", text, re.S)
    if not m:
        fail("cannot read " + path)
    return m.group(1)


def read_code_points(path):
    payload = js_payload(path)
    if payload.startswith("new Map"):
        fail("expected an array in " + path)
    codes = json.loads(payload)
    if not all(isinstance(c, int) for c in codes):
        fail("not a list of code points: " + path)
    return codes


def js_unescape(s):
    def repl(m):
        e = m.group(1)
        if e[0] == "x":
            return chr(int(e[1:], 16))
        if e[0] == "u":
            return chr(int(e[1:], 16))
        return {"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(e, e)
    s = re.sub(r"\\(x[0-9A-Fa-f]{2}|u[0-9A-Fa-f]{4}|.)", repl, s)
    # Astral characters come as surrogate pairs.
    return s.encode("utf-16", "surrogatepass").decode("utf-16")


def read_map(path):
    """A `new Map([[code, value], ...])` module: values are code points or one-character strings."""
    payload = js_payload(path)
    m = re.match(r"new Map\((.*)\)\s*$", payload, re.S)
    if not m:
        fail("expected a Map in " + path)
    body = m.group(1)
    result = {}
    for km, vm in re.findall(r"\[(\d+),((?:'(?:[^'\\]|\\.)*')|\d+)\]", body):
        if vm.startswith("'"):
            value = js_unescape(vm[1:-1])
            if len(value) != 1:
                fail("multi-character value in " + path)
            value = ord(value)
        else:
            value = int(vm)
        result[int(km)] = value
    if not result:
        fail("empty map in " + path)
    return result


def read_property_dir(root, prop, long_names=None):
    """Property value per code point from <root>/<prop>/<Value>/code-points.js."""
    values = {}
    base = os.path.join(root, prop)
    for name in sorted(os.listdir(base)):
        path = os.path.join(base, name, "code-points.js")
        if not os.path.isfile(path):
            continue
        if long_names is not None:
            if name not in long_names:
                continue  # grouping values such as Letter or Cased_Letter
            name = long_names[name]
        for c in read_code_points(path):
            if c in values and values[c] != name:
                fail("%s: U+%04X is both %s and %s" % (prop, c, values[c], name))
            values[c] = name
    return values


# ---- UnicodeData.txt 10.0.0 from the npm "unicode" module -------------------------------

UD_KEYS = ["value", "name", "category", "class", "bidirectional_category", "mapping",
           "decimal_digit_value", "digit_value", "numeric_value", "mirrored", "unicode_name",
           "comment", "uppercase_mapping", "lowercase_mapping", "titlecase_mapping"]


def read_unicode_data(root):
    """Rows of UnicodeData.txt as lists of fields, with First/Last ranges expanded."""
    rows = {}
    cat_dir = os.path.join(root, "category")
    for fname in sorted(os.listdir(cat_dir)):
        with open(os.path.join(cat_dir, fname), encoding="utf-8") as f:
            text = f.read()
        # Each record is {"value":...,"symbol":"\xNN"}; the symbol uses JS escapes, so drop it.
        text = re.sub(r',"symbol":"(?:[^"\\]|\\.)*"', "", text)
        for key, obj in re.findall(r"(\d+):(\{[^{}]*\})", text):
            rec = json.loads(obj)
            code = int(rec["value"], 16)
            if code != int(key):
                fail("bad record key %s" % key)
            rows[code] = [rec[k] for k in UD_KEYS]
    expanded = {}
    first = None
    for code in sorted(rows):
        row = rows[code]
        if row[1].endswith(", First>"):
            first = code
            continue
        if row[1].endswith(", Last>"):
            if first is None:
                fail("range end without start at U+%04X" % code)
            for c in range(first, code + 1):
                expanded[c] = row
            first = None
            continue
        expanded[code] = row
    return expanded


# ---- UCD text files (Debian unicode-data) -----------------------------------------------

def ucd_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_range(text):
    if ".." in text:
        a, b = text.split("..")
        return range(int(a, 16), int(b, 16) + 1)
    return range(int(text, 16), int(text, 16) + 1)


# ---- building the records ---------------------------------------------------------------

def to_int16(v):
    if not -32768 <= v <= 32767:
        fail("value %d does not fit 16 bits" % v)
    return v


class SpecialTable:
    def __init__(self):
        self.data = []
        self.index = {}

    def add(self, codes):
        key = tuple(codes)
        if key not in self.index:
            if any(c > 0xFFFF for c in codes):
                fail("special mapping beyond the BMP: %s" % (codes,))
            self.index[key] = len(self.data)
            self.data.append(len(codes))
            self.data.extend(codes)
        return self.index[key]


def case_field(code, mapping, special):
    """16-bit case field: difference << 1, or (index << 1) | 1 into the special-case table."""
    if len(mapping) == 1:
        diff = mapping[0] - code
        if -0x4000 <= diff < 0x4000:
            return diff * 2
    idx = special.add(mapping)
    if idx >= 0x4000:
        fail("special-case table too long")
    return idx * 2 + 1


def build(args):
    ud = read_unicode_data(args.unicodedata10)
    js = args.ucd10_js

    gc_js = read_property_dir(js, "General_Category", CATEGORY_LONG)
    bidi_js = read_property_dir(js, "Bidi_Class", DIRECTION_LONG)
    scripts_js = read_property_dir(js, "Script")
    mirror = read_map(os.path.join(js, "Bidi_Mirroring_Glyph", "index.js"))
    folding = read_map(os.path.join(js, "Case_Folding", "C", "code-points.js"))
    for k, v in read_map(os.path.join(js, "Case_Folding", "S", "code-points.js")).items():
        if k in folding:
            fail("case folding C and S overlap at U+%04X" % k)
        folding[k] = v
    changes = {p: set(read_code_points(os.path.join(js, "Binary_Property", "Changes_When_" + p,
                                                    "code-points.js")))
               for p in ("Lowercased", "Uppercased", "Titlecased")}

    # General category: UnicodeData 10.0.0 and the derived arrays must agree everywhere.
    category = ["Cn"] * MAX_CODE
    for c, row in ud.items():
        category[c] = row[2]
    for c in range(MAX_CODE):
        if gc_js.get(c, "Cn") != category[c]:
            fail("category differs at U+%04X: %s / %s" % (c, category[c], gc_js.get(c)))
    assigned = [category[c] != "Cn" for c in range(MAX_CODE)]
    if not assigned[0x20BF] or assigned[0x0560]:
        fail("the UnicodeData input is not version 10.0.0")

    # Bidi class: unassigned code points are left-to-right, as UnicodeData leaves them.
    direction = [bidi_js.get(c, "L") for c in range(MAX_CODE)]
    for c, row in ud.items():
        if row[4] != direction[c]:
            fail("bidi class differs at U+%04X" % c)

    script_index = {norm_name(n): i for i, n in enumerate(SCRIPTS)}
    script = [0] * MAX_CODE
    for c, name in scripts_js.items():
        if norm_name(name) not in script_index:
            fail("unknown script " + name)
        script[c] = script_index[norm_name(name)]

    # Age: fixed for assigned code points (and for noncharacters and surrogates, which
    # carry one though their category is Cn/Cs).
    version = [0] * MAX_CODE
    version_index = {v: i for i, v in enumerate(VERSIONS) if v}
    for fields in ucd_lines(os.path.join(args.ucd15, "DerivedAge.txt")):
        for c in code_range(fields[0]):
            version[c] = version_index.get(fields[1], 0)
    for c in range(MAX_CODE):
        noncharacter = (0xFDD0 <= c <= 0xFDEF) or (c & 0xFFFE) == 0xFFFE
        if assigned[c] != (version[c] != 0) and not (noncharacter and version[c]):
            fail("age and 10.0.0 assignment disagree at U+%04X" % c)

    # Joining type: explicit entries, then transparent by category.
    joining = [0] * MAX_CODE
    for c in range(MAX_CODE):
        if category[c] in ("Mn", "Me", "Cf"):
            joining[c] = JOINING_TYPES.index("T")
    for fields in ucd_lines(os.path.join(args.ucd15, "ArabicShaping.txt")):
        for c in code_range(fields[0]):
            if assigned[c]:
                joining[c] = JOINING_TYPES.index(fields[2])

    # Simple case mappings of UnicodeData, overridden by unconditional special casing.
    special = SpecialTable()
    lower = [[c] for c in range(MAX_CODE)]
    upper = [[c] for c in range(MAX_CODE)]
    title = [[c] for c in range(MAX_CODE)]
    for c, row in ud.items():
        if row[12]:
            upper[c] = [int(row[12], 16)]
        if row[13]:
            lower[c] = [int(row[13], 16)]
        if row[14]:
            title[c] = [int(row[14], 16)]
        elif row[12]:
            title[c] = [int(row[12], 16)]  # an empty titlecase field means the uppercase one
    for fields in ucd_lines(os.path.join(args.ucd15, "SpecialCasing.txt")):
        if len(fields) > 4 and fields[4]:
            continue  # conditional (language or context)
        c = int(fields[0], 16)
        if not assigned[c]:
            continue
        maps = [[int(x, 16) for x in f.split()] for f in fields[1:4]]
        if any(not assigned[x] for m in maps for x in m):
            continue
        for kind, m, table in (("Lowercased", maps[0], lower), ("Titlecased", maps[1], title),
                               ("Uppercased", maps[2], upper)):
            if (m != [c]) != (c in changes[kind]):
                fail("special casing of U+%04X disagrees with Changes_When_%s" % (c, kind))
            table[c] = m

    decomposition = [0] * MAX_CODE
    digit = [-1] * MAX_CODE
    ccc = [0] * MAX_CODE
    for c, row in ud.items():
        ccc[c] = int(row[3])
        if row[7]:
            digit[c] = int(row[7])
            if not 0 <= digit[c] <= 9:
                fail("digit value out of range at U+%04X" % c)
        if row[5]:
            m = re.match(r"<(\w+)>", row[5])
            decomposition[c] = DECOMPOSITION_TAGS.index(m.group(1) if m else "canonical")

    records = []
    record_index = {}
    prop = [0] * MAX_CODE
    for c in range(MAX_CODE):
        rec = (CATEGORIES.index(category[c]), DIRECTIONS.index(direction[c]), ccc[c],
               joining[c], digit[c], to_int16(mirror.get(c, c) - c),
               case_field(c, lower[c], special), case_field(c, upper[c], special),
               case_field(c, title[c], special), case_field(c, [folding.get(c, c)], special),
               version[c], script[c])
        if rec not in record_index:
            record_index[rec] = len(records)
            records.append(rec)
        prop[c] = record_index[rec]

    prop_first, prop_blocks = two_stage(
        [(prop[c:c + (1 << PROP_LOW_SHIFT)]) for c in range(0, PROP_SPLIT, 1 << PROP_LOW_SHIFT)] +
        [(prop[c:c + (1 << PROP_HIGH_SHIFT)]) for c in range(PROP_SPLIT, MAX_CODE, 1 << PROP_HIGH_SHIFT)])
    if len(records) > 0xFFFF:
        fail("too many property records")

    for c in range(MAX_CODE):
        if c >= DECOMP_END and decomposition[c]:
            fail("decomposition beyond the table at U+%04X" % c)
    hangul = range(0xAC00, 0xD7A4)
    dec = [0 if c in hangul else decomposition[c] for c in range(DECOMP_END)]
    dec_first, dec_blocks = two_stage(
        [dec[c:c + (1 << DECOMP_LOW_SHIFT)] for c in range(0, DECOMP_SPLIT, 1 << DECOMP_LOW_SHIFT)] +
        [dec[c:c + (1 << DECOMP_HIGH_SHIFT)] for c in range(DECOMP_SPLIT, DECOMP_END, 1 << DECOMP_HIGH_SHIFT)])

    return records, prop_first, prop_blocks, special.data, dec_first, dec_blocks


def two_stage(blocks):
    """First stage of offsets into one array of distinct blocks."""
    first, data, seen = [], [], {}
    for b in blocks:
        key = tuple(b)
        if key not in seen:
            seen[key] = len(data)
            data.extend(b)
        first.append(seen[key])
    if len(data) > 0x10000:
        fail("second stage too long for 16-bit offsets")
    return first, data


# ---- output -----------------------------------------------------------------------------

HEADER = """\
// Generated by libs/vimu/tools/unicode/gen_tables.py from the Unicode Character Database
// 10.0.0; do not edit. See libs/vimu/tools/unicode/README.md to regenerate.
"""


def c_array(ctype, name, values, per_line=16):
    lines = ["const %s %s[%d] = {" % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def write(out_dir, records, prop_first, prop_blocks, special, dec_first, dec_blocks):
    header = HEADER + """\
//
// Lookups go through Vimu::Char (char.cpp); nothing else reads these tables.
#pragma once

#include <cstdint>

namespace Vimu::UnicodeTables {

// One record per distinct combination of properties.
struct Properties {
    std::uint8_t category;
    std::uint8_t direction;
    std::uint8_t combiningClass;
    std::uint8_t joiningType : 3;
    std::int8_t digitValue : 5;     // -1 for none
    std::int16_t mirrorDiff;        // mirror glyph minus code, 0 for none
    // lower, upper, title, folded: (difference << 1), or (index << 1) | 1 into specialCase
    std::int16_t caseDiff[4];
    std::uint8_t unicodeVersion;
    std::uint8_t script;
};

enum CaseKind { LowerCase, UpperCase, TitleCase, CaseFold };

// Below propertySplit the first stage takes code >> %(pls)d and the blocks hold %(plb)d entries;
// from there on it takes ((code - propertySplit) >> %(phs)d) + propertyHighBase, blocks of %(phb)d.
constexpr unsigned int propertySplit = 0x%(psplit)X;
constexpr unsigned int propertyLowShift = %(pls)d;
constexpr unsigned int propertyHighShift = %(phs)d;
constexpr unsigned int propertyHighBase = 0x%(phbase)X;
extern const std::uint16_t propertyIndex[%(npf)d];
extern const std::uint16_t propertyBlocks[%(npb)d];
extern const Properties properties[%(nrec)d];

// A length n followed by n codes (the full mapping of a special case).
extern const std::uint16_t specialCase[%(nspec)d];

// Decomposition tags: blocks of %(dlb)d below decompositionSplit, of %(dhb)d up to decompositionEnd,
// none above; the Hangul syllables are left to the caller (always canonical).
constexpr unsigned int decompositionSplit = 0x%(dsplit)X;
constexpr unsigned int decompositionEnd = 0x%(dend)X;
constexpr unsigned int decompositionLowShift = %(dls)d;
constexpr unsigned int decompositionHighShift = %(dhs)d;
constexpr unsigned int decompositionHighBase = 0x%(dhbase)X;
extern const std::uint16_t decompositionIndex[%(ndf)d];
extern const std::uint8_t decompositionBlocks[%(ndb)d];

inline const Properties& propertiesOf(unsigned int code) noexcept
{
    unsigned int block = code < propertySplit
        ? propertyIndex[code >> propertyLowShift] + (code & ((1u << propertyLowShift) - 1))
        : propertyIndex[((code - propertySplit) >> propertyHighShift) + propertyHighBase]
              + (code & ((1u << propertyHighShift) - 1));
    return properties[propertyBlocks[block]];
}

} // namespace Vimu::UnicodeTables
""" % dict(pls=PROP_LOW_SHIFT, plb=1 << PROP_LOW_SHIFT, phs=PROP_HIGH_SHIFT, phb=1 << PROP_HIGH_SHIFT,
           psplit=PROP_SPLIT, phbase=PROP_SPLIT >> PROP_LOW_SHIFT, npf=len(prop_first),
           npb=len(prop_blocks), nrec=len(records), nspec=len(special),
           dlb=1 << DECOMP_LOW_SHIFT, dhb=1 << DECOMP_HIGH_SHIFT, dsplit=DECOMP_SPLIT,
           dend=DECOMP_END, dls=DECOMP_LOW_SHIFT, dhs=DECOMP_HIGH_SHIFT,
           dhbase=DECOMP_SPLIT >> DECOMP_LOW_SHIFT, ndf=len(dec_first), ndb=len(dec_blocks))

    rec_lines = ["const Properties properties[%d] = {" % len(records)]
    for r in records:
        rec_lines.append("    {%d, %d, %d, %d, %d, %d, {%d, %d, %d, %d}, %d, %d}," % r)
    rec_lines.append("};")

    source = HEADER + """
#include "text/unicode_tables_p.h"

namespace Vimu::UnicodeTables {

static_assert(sizeof(Properties) == 16, "a property record is 16 bytes");

%s

%s

%s

%s

%s

%s

} // namespace Vimu::UnicodeTables
""" % (c_array("std::uint16_t", "propertyIndex", prop_first),
       c_array("std::uint16_t", "propertyBlocks", prop_blocks),
       "\n".join(rec_lines),
       c_array("std::uint16_t", "specialCase", special),
       c_array("std::uint16_t", "decompositionIndex", dec_first),
       c_array("std::uint8_t", "decompositionBlocks", dec_blocks, 32))

    with open(os.path.join(out_dir, "unicode_tables_p.h"), "w", encoding="utf-8") as f:
        f.write(header)
    with open(os.path.join(out_dir, "unicode_tables.cpp"), "w", encoding="utf-8") as f:
        f.write(source)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--unicodedata10", required=True,
                   help="folder of the npm package unicode@10.0.0 (holds category/*.js)")
    p.add_argument("--ucd10-js", required=True,
                   help="folder of the npm package unicode-10.0.0")
    p.add_argument("--ucd15", default="/usr/share/unicode",
                   help="folder of Debian's unicode-data files (DerivedAge, SpecialCasing, ArabicShaping)")
    p.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                 "..", "..", "src", "text"),
                   help="where to write unicode_tables.cpp and unicode_tables_p.h")
    args = p.parse_args()
    tables = build(args)
    write(args.out, *tables)
    records, pf, pb, sp, df, db = tables
    print("records %d, property index %d + %d, special %d, decomposition %d + %d"
          % (len(records), len(pf), len(pb), len(sp), len(df), len(db)))


if __name__ == "__main__":
    main()
