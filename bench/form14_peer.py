#!/usr/bin/env python3
"""The openpyxl peer of the Form 14 export benchmark.

form14_peer.py TEMPLATE.xlsx ROWS.txt PROJECTS OUT.xlsx

Does what the export does, with openpyxl: loads the template, inserts the
rows for the projects that do not fit the slots (bottom-up, with a row map),
writes the 191 totals pairs, the projects (merged names, I/II, amounts, C
formulas) and the header, saves and flushes the file to disk. Prints the
seconds the work took, load to flush, on stdout. The positions are the benchmark's own: project i goes to
classification i % 30 + 1 with amounts base + r*10 + k, base = i % 997 + 1.
"""
import os
import sys
import time

from openpyxl import load_workbook
from openpyxl.styles import Alignment

# GRUP -> (CAPITOL, GRUPA, CATEG, SURSA, TITLU, RANDMODEL)
MODEL = [
    ("51.02", "C", "c", "02", "71", 151), ("65.02", "A", "", "02", "56", 177),
    ("65.02", "A", "", "07", "56", 181), ("65.02", "C", "b", "02", "71", 205),
    ("65.02", "C", "c", "02", "71", 197), ("66.02", "C", "b", "02", "71", 237),
    ("66.02", "C", "c", "02", "71", 229), ("67.02", "C", "c", "02", "71", 261),
    ("68.02", "C", "b", "02", "56", 289), ("68.02", "C", "c", "02", "71", 279),
    ("70.02", "A", "", "02", "58", 315), ("70.02", "A", "", "02", "60", 319),
    ("70.02", "A", "", "02", "71", 329), ("70.02", "B", "", "02", "71", 347),
    ("70.02", "C", "b", "02", "71", 375), ("70.02", "C", "c", "02", "71", 367),
    ("70.02", "C", "e", "02", "55.01", 383), ("70.02", "C", "e", "02", "61", 385),
    ("70.02", "C", "e", "02", "71", 387), ("74.02", "A", "", "02", "61", 411),
    ("74.02", "A", "", "02", "71", 415), ("74.02", "C", "b", "10", "71", 443),
    ("74.02", "C", "c", "02", "71", 435), ("84.02", "A", "", "02", "56", 471),
    ("84.02", "A", "", "07", "71", 477), ("84.02", "B", "", "02", "71", 491),
    ("84.02", "C", "b", "02", "60", 511), ("84.02", "C", "b", "02", "71", 513),
    ("84.02", "C", "c", "02", "71", 521), ("84.02", "C", "e", "02", "55.01", 526),
]


def layout(rows_txt):
    """Totals filters and slots from the row table."""
    filters, slots = [], {}
    block = ("", "", "")
    for line in open(rows_txt, encoding="utf-8"):
        w = line.split()
        if not w or w[0].startswith("#"):
            continue
        f = lambda s: "" if s == "-" else s
        if w[0] == "block":
            block = (f(w[2]), f(w[3]), f(w[4]))
        elif w[0] == "total":
            filters.append((int(w[1]),) + block + ("", ""))
        elif w[0] == "pair":
            filters.append((int(w[1]),) + block + (f(w[2]), f(w[3])))
        elif w[0] == "slot":
            slots.setdefault(int(w[2]), []).append(int(w[1]))
    return filters, slots


def positions(n):
    out = []
    for i in range(n):
        base = i % 997 + 1
        v = [[round(base + r * 10 + k, 2) for k in range(6)] for r in range(2)]
        grup = i % 30 + 1
        name = ("56 " if grup == 3 else "") + "Proiectul de investitii numarul %d" % i
        out.append((grup, "P", name, v))
    if n == 0:
        out.append((13, "S", "Suma", [[1.0] * 6, [2.0] * 6]))
    return out


def main():
    template, rows_txt, n, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    filters, slots = layout(rows_txt)
    pos = positions(n)
    start = time.perf_counter()
    wb = load_workbook(template)
    ws = wb["14"]
    rmap = list(range(532))
    extra = {}
    for c in range(1, 31):
        projects = sum(1 for p in pos if p[0] == c and p[1] == "P")
        extra[c] = max(projects - len(slots.get(c, [])), 0)
    for c in sorted(range(1, 31), key=lambda c: -MODEL[c - 1][5]):
        if not extra[c]:
            continue
        s = MODEL[c - 1][5] + 2
        ws.insert_rows(s, 2 * extra[c])
        for r in range(s, 532):
            rmap[r] += 2 * extra[c]

    def pair(row, v):
        for r in range(2):
            for k in range(6):
                ws.cell(row + r, 4 + k, v[r][k])
            ws.cell(row + r, 2, "I" if r == 0 else "II")
            ws.cell(row + r, 3, "=SUM(D%d:I%d)" % (row + r, row + r))

    for (row, cap, grupa, categ, sursa, titlu) in filters:
        s = [[0.0] * 6, [0.0] * 6]
        for p in pos:
            m = MODEL[p[0] - 1]
            if all(not want or want == have for want, have in
                   zip((cap, grupa, categ, sursa, titlu), m[:5])):
                for r in range(2):
                    for k in range(6):
                        s[r][k] += p[3][r][k]
        pair(rmap[row], s)
    for c in range(1, 31):
        i = 0
        for p in pos:
            if p[0] != c or p[1] != "P":
                continue
            i += 1
            sl = slots.get(c, [])
            t = rmap[sl[i - 1]] if i <= len(sl) else rmap[MODEL[c - 1][5]] + 2 + 2 * (i - len(sl) - 1)
            ws.merge_cells(start_row=t, start_column=1, end_row=t + 1, end_column=1)
            cell = ws.cell(t, 1, p[2])
            cell.number_format = "@"
            cell.alignment = Alignment(wrap_text=True, vertical="center")
            pair(t, p[3])
    ws.cell(1, 1, "JUDETUL CLUJ")
    ws.cell(12, 5, "BUGET 2026")
    ws.cell(rmap[531], 1, "PRIMAR")
    ws.print_area = "A1:I%d" % (531 + sum(2 * e for e in extra.values()))
    wb.save(out)
    # The export writes its report through to the disk before renaming it
    # into place; the peer does the same, so both pay for durability.
    fd = os.open(out, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
