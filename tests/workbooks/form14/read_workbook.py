#!/usr/bin/env python3
"""Dumps what openpyxl reads from a Form 14 workbook as JSON: the test
oracle that is independent of our own .xlsx reader."""
import json
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["14"] if "14" in wb.sheetnames else wb.worksheets[0]
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        v = c.value
        if hasattr(v, "isoformat"):
            v = v.isoformat()
        cells[c.coordinate] = v
heights = {str(r): d.height for r, d in ws.row_dimensions.items() if d.height is not None}
formats = {k: ws[k].number_format for k in ("D15", "A1")}
wraps = {c: bool(ws[c].alignment.wrap_text) for c in sys.argv[2:]}
print(json.dumps({
    "sheets": wb.sheetnames,
    "max_row": ws.max_row,
    "print_area": ws.print_area,
    "print_titles": ws.print_title_rows,
    "merges": sorted(str(m) for m in ws.merged_cells.ranges),
    "cells": cells,
    "heights": heights,
    "formats": formats,
    "wraps": wraps,
    "orientation": ws.page_setup.orientation,
    "scale": ws.page_setup.scale,
    "paper": ws.page_setup.paperSize,
}))
