#!/usr/bin/env python3
"""Writes the seed files of the fuzz targets whose formats are built here:
patch merge, patch unzip, gzip helpers, full data, HTTP headers, program
version, word filter, field names, language choice, hosted records, position
sets, and the whole-font and JPEG seeds of font_open and png_decode.

Usage: fuzz/make_seeds.py [target ...]   (all when none is named)
The font seeds need fontTools (Debian: python3-fonttools), the JPEG seeds
cjpeg and jpegtran (Debian: libjpeg-turbo-progs); without them those are
skipped with a line saying so.
"""
import gzip
import io
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def crc(b):
    return zlib.crc32(b) & 0xFFFFFFFF


def varint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def string(s):
    b = s.encode("utf-8")
    return varint(len(b)) + b


# [SECTION] pack archives in the plain form (the fuzz target enciphers the table)


def archive(entries, header_pad=0):
    """entries: (name, bytes); the table, then the data back to back."""
    table = b""
    offset = 0
    for name, data in entries:
        table += string(name) + struct.pack("<i", offset) + varint(len(data))
        offset += len(data)
    H = 8 + len(table) + header_pad
    return struct.pack("<ii", H, len(entries)) + table + b"\0" * header_pad + b"".join(d for _, d in entries)


def crc_entry(datas):
    return b"".join(struct.pack("<I", crc(d)) for d in datas)


def patch_merge():
    a, b = b"new alpha", b"Data/c contents"
    put("patch_merge", "with_crc32.awb", archive([("a.txt", a), ("Data/c.bytes", b), ("crc32", crc_entry([a, b]))]))
    listed = "a.txt\t%d\t%d\nData/c.bytes\t%d\t%d\n" % (len(a), crc(a), len(b), crc(b))
    put("patch_merge", "with_filelist.awb",
        archive([("a.txt", a), ("Data/c.bytes", b), ("filelist.txt", listed.encode())]))
    put("patch_merge", "filelist_missing_one.awb",
        archive([("a.txt", a), ("new.txt", b), ("filelist.txt", ("a.txt\t%d\t%d\n" % (len(a), crc(a))).encode())]))
    put("patch_merge", "crc32_short.awb", archive([("a.txt", a), ("b.txt", b), ("crc32", b"\1\2\3\4")]))
    put("patch_merge", "crc32_not_last.awb", archive([("crc32", crc_entry([a])), ("a.txt", a)]))
    put("patch_merge", "names_twice.awb",
        archive([("Data\\b.bytes", a), ("Data/b.bytes", b), ("a.txt", a), ("a.txt", b), ("drop", b"x")]))
    put("patch_merge", "plain_no_list.awb", archive([("z.bin", bytes(range(40))), ("empty", b"")], header_pad=5))


# [SECTION] zip, gzip and the full-data records


def zip_bytes(entries, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue()


def patch_unzip():
    inner = archive([("a.txt", b"alpha" * 20), ("crc32", crc_entry([b"alpha" * 20]))])
    put("patch_unzip", "deflated.zip", zip_bytes([("patch.awb", inner)]))
    put("patch_unzip", "stored.zip", zip_bytes([("patch.awb", inner)], zipfile.ZIP_STORED))
    put("patch_unzip", "two_entries.zip", zip_bytes([("patch.awb", inner), ("readme.txt", b"second")]))
    put("patch_unzip", "unsafe_name.zip", zip_bytes([("../patch.awb", inner)]))
    put("patch_unzip", "empty_entry.zip", zip_bytes([("patch.awb", b"")]))
    z = bytearray(zip_bytes([("patch.awb", inner)]))
    z[14] ^= 0xFF  # the local header's CRC-32
    put("patch_unzip", "bad_crc.zip", bytes(z))
    put("patch_unzip", "cut.zip", zip_bytes([("patch.awb", inner * 4)])[:120])


def gz(data, **kw):
    return gzip.compress(data, mtime=0, **kw)


def gzip_flags(data):
    """A gzip member with every optional header field (extra, name, comment, header CRC)."""
    flg = 0x02 | 0x04 | 0x08 | 0x10
    head = b"\x1f\x8b\x08" + bytes([flg]) + b"\0\0\0\0\0\x03"
    extra = b"AB\x02\x00hi"
    head += struct.pack("<H", len(extra)) + extra + b"name.txt\0" + b"a comment\0"
    head += struct.pack("<H", crc(head) & 0xFFFF)
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    body = c.compress(data) + c.flush()
    return head + body + struct.pack("<II", crc(data), len(data))


def gzip_helpers():
    text = b"The quick brown fox jumps over the lazy dog. " * 30
    put("gzip_helpers", "text.gz", gz(text))
    put("gzip_helpers", "empty.gz", gz(b""))
    put("gzip_helpers", "stored.gz", gz(bytes(range(256)), compresslevel=0))
    put("gzip_helpers", "two_members.gz", gz(b"first part ") + gz(b"second part"))
    put("gzip_helpers", "header_fields.gz", gzip_flags(b"flagged content"))
    bad = bytearray(gz(text))
    bad[-8] ^= 0x55  # the trailer's CRC-32
    put("gzip_helpers", "bad_trailer_crc.gz", bytes(bad))
    bad = bytearray(gz(text))
    bad[-1] ^= 0x01  # the trailer's length
    put("gzip_helpers", "bad_trailer_size.gz", bytes(bad))
    put("gzip_helpers", "cut.gz", gz(text)[:40])
    put("gzip_helpers", "not_gzip.bin", b"plain bytes, no gzip header")


def full_data():
    data = b"full data content " * 10
    put("full_data", "plain", b"v1\t%d\t%d\0" % (len(data), crc(data)) + data)
    packed = gz(data)
    put("full_data", "compressed",
        b"v2\t%d\t%d\t1\t%d\t%d\0" % (len(packed), crc(packed), len(data), crc(data)) + packed)
    put("full_data", "compressed_wrong_sizes", b"v2\t1\t2\t1\t3\t4\0" + packed)
    put("full_data", "compressed_untested", b"v3\t0\t0\tTRUE\t0\t0\0" + packed)
    put("full_data", "bom_and_crlf", b"\xef\xbb\xbfv4\t10\t99\r\n\0" + data)
    put("full_data", "bad_fields", b"v5\tten\t-1\0" + data)
    put("full_data", "damaged_gzip", b"v6\t1\t1\t1\t0\t0\0" + packed[:30] + b"\xff" * 10)


# [SECTION] HTTP answers


def http(status, headers, body=b""):
    head = "HTTP/1.1 %s\r\n" % status + "".join("%s: %s\r\n" % h for h in headers) + "\r\n"
    return head.encode() + body


def http_headers():
    body = b"0123456789abcdef"
    put("http_headers", "ok", http("200 OK", [("Content-Length", len(body))], body))
    put("http_headers", "partial",
        http("206 Partial Content", [("Content-Range", "bytes 10-15/16"), ("Content-Length", 6)], body[10:]))
    put("http_headers", "partial_elsewhere",
        http("206 Partial Content", [("Content-Range", "bytes 0-5/16"), ("Content-Length", 6)], body[:6]))
    put("http_headers", "continue_then_ok",
        b"HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n" + http("200 OK", [("Content-Length", 4)], b"done"))
    put("http_headers", "chunked",
        http("200 OK", [("Transfer-Encoding", "chunked")]) + b"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")
    put("http_headers", "range_not_satisfiable",
        http("416 Range Not Satisfiable", [("Content-Range", "bytes */10"), ("Content-Length", 0)]))
    put("http_headers", "not_found", http("404 Not Found", [("Content-Length", 9)], b"not found"))
    put("http_headers", "length_too_long", http("200 OK", [("Content-Length", 1000)], b"short"))
    put("http_headers", "no_length_close", http("200 OK", [("Connection", "close"), ("X-Odd", "  spaced \t")], body))
    put("http_headers", "redirect", http("302 Found", [("Location", "/again"), ("Content-Length", 0)]))
    put("http_headers", "http10_huge_length",
        b"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc")


# [SECTION] texts and tables


def program_version():
    put("program_version", "config_only", "1.2.3\nandroid\n")
    put("program_version", "config_bom_crlf", "\ufeff2.0\r\nios\r\nignored")
    put("program_version", "table",
        "android\t1.2.4\thttp://h/a.apk\tnew text\t0123456789abcdef0123456789abcdef\n"
        "android\t0\thttp://h/own.apk\town\t\nios\t3.0.0\thttp://h/i\t\t\n")
    put("program_version", "both",
        "1.2.3\nandroid\nandroid\t1.2.3\turl\ttext\tmd5\nandroid\tnot.a.version\tx\ty\tz\n")
    put("program_version", "quoted_cells", 'android\t"1.2.5"\t"http://h/a, b"\t"a ""quoted"" text"\n')
    put("program_version", "not_a_version", "v1.x\n\n")


def word_filter():
    put("word_filter", "ascii", "bad\nWord\nfoo bar\0this is a BAD word\0nothing here")
    put("word_filter", "wildcard", "ab*cd\nx*\n*y\0xxab123cdyy\0ab without end")
    put("word_filter", "ideographs", "中文\n坏词\0中 文, 坏@词!\0纯中文坏词文本")
    put("word_filter", "same_first", "a\nab\nabc\nabcd\0abcdabcaba")
    put("word_filter", "bad_utf8", b"\xff\xfe\nok\0text \xc3 with \xe4\xb8 cut\0")
    put("word_filter", "empty_words", "\n\n\0text")


def field_names():
    def table(names, count=None):
        return struct.pack("<h", len(names) if count is None else count) + b"".join(string(n) for n in names)

    put("field_names", "three", table(["a", "ints", "hp"]))
    put("field_names", "utf8", table(["名字", "level", ""]))
    put("field_names", "empty", table([]))
    put("field_names", "negative", table(["a"], count=-1))
    put("field_names", "count_too_big", table(["a", "b"], count=3000))
    put("field_names", "long_claim", struct.pack("<h", 1) + varint(1 << 30) + b"abc")


def language_config():
    for name, text in [("name", "ChineseTraditional"), ("number", "41"), ("spaced", " English \r\n"),
                       ("unknown", "Klingon"), ("negative", "-3"), ("empty", ""), ("long", "x" * 300)]:
        put("language_config", name, text)


def hosted_record():
    # The first byte picks the type (low three bits) and how many objects are
    # stored (the next two); the rest are the tagged bytes of the serializer's
    # seeds, which a Door or a Bare reads in part.
    src = os.path.join(ROOT, "serializer")
    for name, first in [("hptag", 0x00), ("hptag_ids", 0x08), ("hptag_mono", 0x18), ("outer", 0x03),
                        ("object_list_cut", 0x10), ("int_list", 0x05)]:
        path = os.path.join(src, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                put("hosted_record", name, bytes([first]) + f.read())
    put("hosted_record", "missing_type", b"\x06\x01\x02")
    put("hosted_record", "throwing_type", b"\x04")


# [SECTION] whole fonts and JPEG pictures

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def font_open():
    try:
        from fontTools import subset
        from fontTools.ttLib import TTFont
    except ImportError:
        print("font_open: fontTools is missing (python3-fonttools): font seeds skipped")
        return
    if not os.path.exists(FONT):
        print("font_open: %s is missing (fonts-dejavu-core): font seeds skipped" % FONT)
        return

    def make(text, flavor=None, hinting=True):
        options = subset.Options()
        options.flavor = flavor
        options.hinting = hinting
        options.layout_features = ["kern", "liga"]
        font = TTFont(FONT)
        s = subset.Subsetter(options)
        s.populate(text=text)
        s.subset(font)
        out = io.BytesIO()
        font.save(out)
        return out.getvalue()

    whole = make("Ab \u00e9fi")
    put("font_open", "subset.ttf", whole)
    put("font_open", "subset_no_hinting.ttf", make("Ab \u00e9", hinting=False))
    put("font_open", "subset.woff", make("Ab \u00e9", flavor="woff"))
    put("font_open", "cut_half.ttf", whole[: len(whole) // 2])
    put("font_open", "cut_tail.ttf", whole[: len(whole) - 40])
    # Damaged tables: a few bytes inside each of the tables a layout reads.
    num = struct.unpack(">H", whole[4:6])[0]
    for i in range(num):
        tag, _, offset, length = struct.unpack(">4sIII", whole[12 + 16 * i: 28 + 16 * i])
        tag = tag.decode("latin-1").strip()
        if tag not in ("cmap", "glyf", "loca", "head", "hhea", "hmtx", "maxp", "kern"):
            continue
        b = bytearray(whole)
        for k in range(0, min(length, 64), 7):
            b[offset + k] ^= 0xA5
        put("font_open", "damaged_%s.ttf" % tag, bytes(b))
    b = bytearray(whole)
    b[12 + 8: 12 + 12] = struct.pack(">I", len(whole) * 4)  # the first table claims an offset past the end
    put("font_open", "table_past_end.ttf", bytes(b))


def png_decode():
    if not shutil.which("cjpeg"):
        print("png_decode: cjpeg is missing (libjpeg-turbo-progs): JPEG seeds skipped")
        return
    w, h = 19, 13
    pixels = bytes(v for y in range(h) for x in range(w) for v in (x * 13 % 256, y * 19 % 256, (x * y) % 256))
    ppm = b"P6\n%d %d\n255\n" % (w, h) + pixels
    pgm = b"P5\n%d %d\n255\n" % (w, h) + bytes((x * 7 + y * 11) % 256 for y in range(h) for x in range(w))

    def run(args, src):
        return subprocess.run(args, input=src, stdout=subprocess.PIPE, check=True).stdout

    base = run(["cjpeg", "-quality", "50"], ppm)
    put("png_decode", "baseline.jpg", base)
    put("png_decode", "grey.jpg", run(["cjpeg", "-quality", "60", "-grayscale"], pgm))
    put("png_decode", "progressive.jpg", run(["cjpeg", "-quality", "40", "-progressive"], ppm))
    put("png_decode", "restarts_444.jpg", run(["cjpeg", "-restart", "1", "-sample", "1x1", "-optimize"], ppm))
    put("png_decode", "subsampled_422.jpg", run(["cjpeg", "-sample", "2x1"], ppm))
    try:
        put("png_decode", "arithmetic.jpg", run(["cjpeg", "-arithmetic"], ppm))
    except subprocess.CalledProcessError:
        pass
    put("png_decode", "cut.jpg", base[: len(base) * 2 // 3])
    b = bytearray(base)
    sof = b.find(b"\xff\xc0")
    if sof > 0:
        b[sof + 5: sof + 9] = struct.pack(">HH", 60000, 60000)  # a picture far too large for its bytes
    put("png_decode", "claims_huge.jpg", bytes(b))


# [SECTION] position sets: the ByteBlocks and SpaceByteBlocks records of the tests


def svarint(n):
    """A signed 32-bit value as the serializer writes it: negatives in ten bytes."""
    return varint(n & 0xFFFFFFFFFFFFFFFF if n < 0 else n)


def blocks(singles=(), xruns=(), yruns=(), spacing=None):
    out = b"" if spacing is None else svarint(spacing[0]) + svarint(spacing[1])
    out += svarint(len(singles)) + b"".join(svarint(x) + svarint(y) for x, y in singles)
    for runs in (xruns, yruns):
        out += svarint(len(runs)) + b"".join(svarint(x) + svarint(y) + svarint(n) for x, y, n in runs)
    return out


def position_sets():
    t = "position_sets"
    put(t, "mixed.bin", blocks([(5, 1)], [(0, 0, 3)], [(7, 3, 2)]))
    put(t, "empty.bin", blocks())
    put(t, "one_cell.bin", blocks([(3, 200)]))
    put(t, "square.bin", blocks([], [(0, 0, 2), (0, 1, 2)]))
    put(t, "column.bin", blocks([], [], [(4, 1, 3)]))
    put(t, "negative_cell.bin", blocks([(-1, 2)]))
    put(t, "negative_runs.bin", blocks([(-1, 2), (1, 1)], [(-2, 3, 4)], [(5, -1, 3)]))
    put(t, "spaced.bin", blocks([(1, 1)], [(0, 0, 3)], spacing=(2, 2)))
    put(t, "spaced_wide.bin", blocks([], [(2, 5, 4)], [(1, 1, 2)], spacing=(3, 2)))
    put(t, "two_records.bin", blocks([], [(0, 0, 2)]) + blocks([(3, 200)]))
    put(t, "edge_of_16_bits.bin", blocks([(32767, 32767)], [(32766, 0, 2)], [(0, 32760, 8)]))
    put(t, "run_of_zero.bin", blocks([(1, 1)], [(0, 0, 3), (5, 5, 0)]))
    put(t, "count_past_bytes.bin", varint(0x7FFFFFFF) + svarint(3) + svarint(3))
    put(t, "cut_short.bin", blocks([(5, 1)], [(0, 0, 3)], [(7, 3, 2)])[:7])
    # A lone run cell far apart from the next: the set grows to hold the cell only.
    put(t, "spacing_past_grids.bin", blocks([], [(5, 5, 1)], [(6, 7, 1)], spacing=(40000, 1)))


TARGETS = {f.__name__: f for f in [patch_merge, patch_unzip, gzip_helpers, full_data, http_headers, program_version,
                                    word_filter, field_names, language_config, hosted_record, font_open, png_decode]}

TARGETS["position_sets"] = position_sets


def microend_store():
    t = "microend_store"
    text = b"on demand " * 300
    put(t, "gzip_fits.bin", b"\x01" + struct.pack("<H", len(text)) + gz(text))
    put(t, "gzip_past_bound.bin", b"\x01" + struct.pack("<H", 100) + gz(text))
    put(t, "gzip_cut.bin", b"\x01" + struct.pack("<H", len(text)) + gz(text)[:40])
    put(t, "gzip_not_gzip.bin", b"\x01\xff\x00plain bytes")
    a, b = b"AAAA", b"bb"
    server = "Data/a.txt\t4\t%d\nData/b.txt\t2\t%d\nother\t9\t1\n" % (crc(a), crc(b))
    entries = b"Data/a.txt=AAAA\nData/b.txt=bb\nextra=zz\n"
    put(t, "crc_entry.bin", b"\x00" + server.encode() + b"\0" + crc_entry([a, b, b"zz"]) + b"\0" + entries)
    put(t, "crc_entry_short.bin", b"\x00" + server.encode() + b"\0" + crc_entry([a]) + b"\0" + entries)
    own = "Data/a.txt\t4\t%d\nData/b.txt\t2\t7\n" % crc(a)
    put(t, "own_list.bin", b"\x02" + server.encode() + b"\0" + own.encode() + b"\0" + entries)
    put(t, "own_list_damaged.bin", b"\x02" + server.encode() + b"\0" + b"Data/a.txt\tx\n" + b"\0" + entries)


TARGETS["microend_store"] = microend_store

if __name__ == "__main__":
    for name in sys.argv[1:] or TARGETS:
        TARGETS[name]()
