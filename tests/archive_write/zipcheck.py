#!/usr/bin/env python3
"""Describes a zip archive for the writer tests, through Python's zipfile.

One line per entry, tab-separated: the stored name in hex, flag bits,
method, CRC, packed size, size, a hash of the entry's bytes in the file
(local header, name, extra, data and any data descriptor), the versions
made by and needed, internal attributes, and whether deflated data equals
zlib's raw deflate of the content at the level given (6 by default). A last line gives testzip's
answer, the archive comment in hex and whether the entries follow each other
without gaps up to the central directory.
"""
import hashlib
import struct
import sys
import zipfile
import zlib


def main(path, level=6):
    with zipfile.ZipFile(path) as z, open(path, "rb") as f:
        ends = []
        for info in z.infolist():
            raw = info.orig_filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")
            f.seek(info.header_offset)
            head = f.read(30)
            n, e = struct.unpack("<HH", head[26:30])
            rest = f.read(n + e + info.compress_size)
            span = head + rest
            if info.flag_bits & 8:
                # The descriptor's sizes are 64-bit when the local header
                # has a zip64 field.
                extra, zip64, p = rest[n:n + e], False, 0
                while p + 4 <= len(extra):
                    tag, size = struct.unpack("<HH", extra[p:p + 4])
                    zip64 = zip64 or tag == 1
                    p += 4 + size
                d = f.read(4)
                body = 20 if zip64 else 12
                tail = d + f.read(body if d == b"PK\x07\x08" else body - 4)
                span += tail
            ends.append((info.header_offset, info.header_offset + len(span)))
            same = "-"
            if info.compress_type == 8:
                data = z.read(info)
                c = zlib.compressobj(level, zlib.DEFLATED, -15)
                same = "1" if c.compress(data) + c.flush() == rest[n + e:] else "0"
            print("\t".join([raw.hex(), str(info.flag_bits), str(info.compress_type),
                             "%08x" % info.CRC, str(info.compress_size), str(info.file_size),
                             hashlib.sha1(span).hexdigest(), str(info.create_version),
                             str(info.extract_version), str(info.internal_attr), same]))
        # Entries follow each other without gaps up to the central directory.
        ends.sort()
        gapless = all(a[1] == b[0] for a, b in zip(ends, ends[1:]))
        gapless = gapless and (not ends or ends[-1][1] == z.start_dir)
        print("testzip=%s\tcomment=%s\tgapless=%d" % (z.testzip(), z.comment.hex(), gapless))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 6)
