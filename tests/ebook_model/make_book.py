#!/usr/bin/env python3
"""Writes a book jar the way other tools make them, independently of our code.

    make_book.py RECIPE.json

RECIPE holds: "out" (the jar path), "writer" ("zipfile" or "jar", the JDK's
tool), "title", "name", "author", "maker", "contact", "chapters" (a list of
{"entry", "title", "text"}; "raw" replaces the entry's bytes, latin-1 coded),
optional "jad" (true: a descriptor beside the jar, named "jad_name" when
given) and "reader_seed". A chapter with "skip" is listed in the index but has
no entry. For the zipfile writer, the form of the jar can vary: "stored"
(no compression), "comment" (the archive comment), "manifest_name" (the
manifest entry's name; empty: no manifest), "no_index" (no entry "0") and
"zip64" ("local": zip64 sizes in every local header; "all": in the central
directory too, and the zip64 end records). Texts may hold any UTF-16 unit, lone surrogates
included. Beside the book the jar carries a reader program: "Reader.class",
"res/0", "img/1" and "icon.png".
"""
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile


def read_utf(text):
    """Java's writeUTF: each UTF-16 unit by itself, U+0000 as C0 80."""
    units = text.encode('utf-16-le', 'surrogatepass')
    out = bytearray()
    for i in range(0, len(units), 2):
        u = units[i] | units[i + 1] << 8
        if 0 < u < 0x80:
            out.append(u)
        elif u < 0x800:
            out += bytes([0xC0 | u >> 6, 0x80 | u & 0x3F])
        else:
            out += bytes([0xE0 | u >> 12, 0x80 | u >> 6 & 0x3F, 0x80 | u & 0x3F])
    return struct.pack('>H', len(out)) + bytes(out)


def cp936_len(text):
    n = 0
    for ch in text:
        try:
            n += len(ch.encode('gbk'))
        except UnicodeEncodeError:
            n += 2 if ord(ch) > 0xFFFF else 1
    return n


def index_bytes(recipe):
    chapters = recipe['chapters']
    records = ['0', recipe['title'], str(len(chapters))]
    for c in chapters:
        records.append('%s,%d,%s' % (c['entry'], cp936_len(c['text']), c['title']))
    records.append('')
    records += [recipe['name'], recipe['author'], recipe['maker'], recipe['contact']]
    return b''.join(read_utf(r) for r in records)


def reader_entries(seed):
    rnd = random.Random(seed)
    return [
        ('Reader.class', b'\xca\xfe\xba\xbe' + bytes(rnd.randrange(256) for _ in range(3000))),
        ('res/0', ('reader resource ' * 40).encode()),
        ('img/1', bytes(rnd.randrange(256) for _ in range(700))),
        ('icon.png', b'\x89PNG\r\n\x1a\n' + bytes(rnd.randrange(256) for _ in range(300))),
    ]


def manifest_text(recipe):
    return ('Manifest-Version: 1.0\r\n'
            'MIDlet-1: %s, /icon.png, Reader\r\n'
            'MIDlet-Name: %s\r\n'
            'MIDlet-Vendor: Books\r\n'
            'MIDlet-Version: 1.0\r\n'
            'MicroEdition-Configuration: CLDC-1.0\r\n'
            'MicroEdition-Profile: MIDP-2.0\r\n' % (recipe['name'], recipe['name']))


def chapter_bytes(c):
    if 'raw' in c:
        return c['raw'].encode('latin-1')
    return b'HB' + c['text'].encode('utf-16-le', 'surrogatepass')


def write_zipfile(recipe, out):
    method = zipfile.ZIP_STORED if recipe.get('stored') else zipfile.ZIP_DEFLATED
    limits = (zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT)
    if recipe.get('zip64'):
        # Every size and offset counts as too large for 32 bits.
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 0, 0
    try:
        write_zipfile_entries(recipe, out, method, limits)
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = limits


def write_zipfile_entries(recipe, out, method, limits):
    with zipfile.ZipFile(out, 'w', method) as z:
        manifest = recipe.get('manifest_name', 'META-INF/MANIFEST.MF')
        if manifest:
            z.writestr(manifest, manifest_text(recipe).encode('utf-8'))
        for name, data in reader_entries(recipe.get('reader_seed', 1)):
            z.writestr(name, data)
        if not recipe.get('no_index'):
            z.writestr('0', index_bytes(recipe))
        for c in recipe['chapters']:
            if not c.get('skip'):
                z.writestr(c['entry'], chapter_bytes(c))
        if 'comment' in recipe:
            z.comment = recipe['comment'].encode('utf-8')
        if recipe.get('zip64') == 'local':
            zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = limits


def write_jar_tool(recipe, out):
    stage = tempfile.mkdtemp(prefix='qs-stage-')
    try:
        files = reader_entries(recipe.get('reader_seed', 1))
        files.append(('0', index_bytes(recipe)))
        files += [(c['entry'], chapter_bytes(c)) for c in recipe['chapters'] if not c.get('skip')]
        for name, data in files:
            path = os.path.join(stage, 'd', name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(data)
        with open(os.path.join(stage, 'manifest'), 'wb') as f:
            # The jar tool takes the manifest without its version line.
            f.write(manifest_text(recipe).split('\r\n', 1)[1].replace('\r\n', '\n').encode('utf-8'))
        subprocess.run(['jar', 'cfm', out, os.path.join(stage, 'manifest'), '-C',
                        os.path.join(stage, 'd'), '.'], check=True)
    finally:
        shutil.rmtree(stage)


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        recipe = json.load(f)
    out = recipe['out']
    if recipe.get('writer', 'zipfile') == 'jar':
        write_jar_tool(recipe, out)
    else:
        write_zipfile(recipe, out)
    if recipe.get('jad'):
        jad = recipe.get('jad_name') or os.path.splitext(out)[0] + '.jad'
        size = os.path.getsize(out)
        with open(jad, 'wb') as f:
            f.write(('MIDlet-1: %s, /icon.png, Reader\r\n'
                     'MIDlet-Jar-Size: %d\r\n'
                     'MIDlet-Jar-URL: %s\r\n'
                     'MIDlet-Name: %s\r\n'
                     'MIDlet-Vendor: Books\r\n'
                     'MIDlet-Version: 1.0\r\n' % (recipe['name'], size, os.path.basename(out),
                                                  recipe['name'])).encode('utf-8'))


if __name__ == '__main__':
    main()
