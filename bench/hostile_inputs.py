#!/usr/bin/env python3
"""Hostile inputs for the memory and time measurements of the readers.

hostile_inputs.py workbook CLASS OUT.xlsx
    CLASS is one of:
      bigshared   one 8 MiB shared string referenced by every cell (1,000 cells)
      sharedf     one shared formula expanded into 1,000,000 cells
      empty       6,000,000 empty cells
      strings     3,900,000 short shared strings
      sheets      1,200,000 sheet entries in the workbook part
hostile_inputs.py archive COUNT OUT.crv
    an archive of COUNT tiny entries ("f000001.txt" holding one byte)
hostile_inputs.py measure CLI OUT_DIR [CLASS...]
    runs every workbook class through `CLI import` and, as the data folder's
    ModelCorvalis.xlsx, through `CLI export`, each under `timeout 120` and a
    4 GiB address-space cap, and prints one Markdown row per run with the peak
    memory and the time that /usr/bin/time -v reports.

Each workbook is a valid package: a sheet named "14", the parts every reader
needs, and nothing else. They are small on disk and large only in what they
ask for once parsed.
"""
import os
import re
import struct
import subprocess
import sys
import zipfile
import zlib

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
    '</Types>')
ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
    '</Relationships>')
WB_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
    '</Relationships>')
NS = ('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')


def workbook_xml(extra_sheets=0):
    sheets = ['<sheet name="14" sheetId="1" r:id="rId1"/>']
    sheets += ['<sheet name="S%d" sheetId="%d" r:id="rId3"/>' % (i, i + 2) for i in range(extra_sheets)]
    return '<?xml version="1.0" encoding="UTF-8"?><workbook %s><sheets>%s</sheets></workbook>' % (
        NS, ''.join(sheets))


def col_name(c):
    s = ''
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def sheet_xml(rows):
    return '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>%s</sheetData></worksheet>' % (
        NS, rows)


def sst_xml(items, count):
    return '<?xml version="1.0" encoding="UTF-8"?><sst %s count="%d" uniqueCount="%d">%s</sst>' % (
        NS, count, count, items)


def write_package(path, workbook, sheet, sst, padding=0):
    rels = WB_RELS
    if padding:
        # The sheets name their part in another case, and many small parts
        # lie before it: a reader that walks every part for every sheet pays.
        rels = rels.replace('</Relationships>',
                            '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/'
                            'officeDocument/2006/relationships/worksheet" '
                            'Target="WORKSHEETS/SHEET1.XML"/></Relationships>')
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', CONTENT_TYPES)
        z.writestr('_rels/.rels', ROOT_RELS)
        z.writestr('xl/workbook.xml', workbook)
        z.writestr('xl/_rels/workbook.xml.rels', rels)
        for i in range(padding):
            z.writestr('xl/media/p%d.bin' % i, b'')
        z.writestr('xl/worksheets/sheet1.xml', sheet)
        z.writestr('xl/sharedStrings.xml', sst)


def make_workbook(kind, path):
    empty_sst = sst_xml('<si><t>x</t></si>', 1)
    if kind == 'bigshared':
        rows = ''.join('<row r="%d">%s</row>' % (r, ''.join(
            '<c r="%s%d" t="s"><v>0</v></c>' % (col_name(c), r) for c in range(1, 11)))
            for r in range(1, 101))
        write_package(path, workbook_xml(), sheet_xml(rows),
                      sst_xml('<si><t>' + 'x' * (8 << 20) + '</t></si>', 1))
    elif kind == 'sharedf':
        formula = '+'.join('$A$1*B%d' % i for i in range(1, 30))
        cols, nrows = 100, 10000
        out = ['<row r="1"><c r="A1"><f t="shared" ref="A1:%s%d" si="0">%s</f><v>0</v></c>%s</row>' % (
            col_name(cols), nrows, formula,
            ''.join('<c><f t="shared" si="0"/></c>' for _ in range(cols - 1)))]
        body = ''.join('<c><f t="shared" si="0"/></c>' for _ in range(cols))
        out += ['<row>%s</row>' % body for _ in range(2, nrows + 1)]
        write_package(path, workbook_xml(), sheet_xml(''.join(out)), empty_sst)
    elif kind == 'empty':
        body = '<c/>' * 16000
        write_package(path, workbook_xml(), sheet_xml(('<row>%s</row>' % body) * 375), empty_sst)
    elif kind == 'strings':
        n = 3900000
        write_package(path, workbook_xml(),
                      sheet_xml('<row r="1"><c r="A1" t="s"><v>%d</v></c></row>' % (n - 1)),
                      sst_xml('<si><t>a</t></si>' * n, n))
    elif kind == 'sheets':
        write_package(path, workbook_xml(1200000), sheet_xml(''), empty_sst, padding=900)
    else:
        raise SystemExit('unknown class ' + kind)


def make_archive(count, path):
    with open(path, 'wb') as f:
        f.write(struct.pack('<i', count))
        stream = zlib.compress(b'x', 6)
        for i in range(count):
            name = ('f%06d.txt' % i).encode()
            f.write(struct.pack('<i', len(name)) + name + struct.pack('<i', 1) + stream)


def measure(cli, out_dir, kinds=None):
    os.makedirs(out_dir, exist_ok=True)
    print('| class | run | exit | peak MiB | seconds | last line |')
    print('|---|---|---|---|---|---|')
    for kind in kinds or ['bigshared', 'sharedf', 'empty', 'strings', 'sheets']:
        book = os.path.join(out_dir, kind + '.xlsx')
        if not os.path.exists(book):
            make_workbook(kind, book)
        for run in ['import', 'export']:
            data = os.path.join(out_dir, 'data-%s-%s' % (kind, run))
            subprocess.run(['rm', '-rf', data])
            os.makedirs(data)
            if run == 'import':
                args = [cli, 'import', '--data', data, '--year', '2026', book]
            else:
                # The export needs a position before it opens the template.
                subprocess.run([cli, 'add', '--data', data, '--year', '2026', '--group', '1',
                                '--name', 'Pozitie', '--row1', '1,0,0,0,0,0', '--row2',
                                '1,0,0,0,0,0'], capture_output=True)
                subprocess.run(['cp', book, os.path.join(data, 'ModelCorvalis.xlsx')])
                args = [cli, 'export', '--data', data, '--year', '2026', '--out',
                        os.path.join(data, 'out.xlsx'), '--county', 'Cluj', '--unit', 'U',
                        '--mayor', 'M', '--accountant', 'A', '--expenses-date', '01.01.2026']
            shell = 'ulimit -v 4194304; exec /usr/bin/time -v timeout 120 ' + ' '.join(
                "'%s'" % a for a in args)
            p = subprocess.run(['bash', '-c', shell], capture_output=True, text=True,
                               env=dict(os.environ, QT_QPA_PLATFORM='offscreen'))
            err = p.stderr
            rss = re.search(r'Maximum resident set size \(kbytes\): (\d+)', err)
            wall = re.search(r'Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): ([\d:.]+)', err)
            secs = 0.0
            if wall:
                for part in wall.group(1).split(':'):
                    secs = secs * 60 + float(part)
            lines = [l for l in err.splitlines() if l.strip() and not l.startswith('\t')
                     and 'Command' not in l]
            last = (lines[-1] if lines else (p.stdout.strip().splitlines() or [''])[-1])[:90]
            print('| %s | %s | %d | %.0f | %.1f | %s |' % (
                kind, run, p.returncode, int(rss.group(1)) / 1024 if rss else -1, secs,
                last.replace('|', '/')), flush=True)
            subprocess.run(['rm', '-rf', data])


if __name__ == '__main__':
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    if sys.argv[1] == 'workbook':
        make_workbook(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == 'archive':
        make_archive(int(sys.argv[2]), sys.argv[3])
    elif sys.argv[1] == 'measure':
        measure(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        raise SystemExit(__doc__)
