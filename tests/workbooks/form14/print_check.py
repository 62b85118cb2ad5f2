#!/usr/bin/env python3
"""Prints Form 14 as a town hall would and reads the paper back.

print_check.py --cli CORVALIS_CLI --sample SAMPLE_TOOL --work DIR [--screens DIR]

For a realistic year and a year of 1,000 projects: writes the positions
(corvalis-form14-sample), exports the workbook and Corvalis's own PDF
(corvalis-cli export --out/--pdf), converts both workbooks to PDF with
LibreOffice in one run, and checks every PDF with pdftotext:
  - every page carries the first and the last column headings and its
    "Pagina N din M";
  - no cell shows ###;
  - the long label "10. Bugetul ... subventii din bugetul local" is whole
    wherever it appears;
  - no project name is split across pages (its start and its end code are on
    the same page, exactly once);
and that Corvalis's PDF shows the same figures as LibreOffice's (the same
amounts, to the cent, LibreOffice having recalculated the totals), on the
same number of pages, with the Romanian letters intact.
With --screens, the first and last pages of the realistic year's two PDFs are
rendered to PNG there. Exit 0 on success, 1 on a failed check, 77 when
LibreOffice or poppler-utils is missing.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

AMOUNT = re.compile(r"(?<![\d,.])\d{1,3}(?:,\d{3})*\.\d\d(?![\d])")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def pages_of(pdf):
    text = run(["pdftotext", "-layout", pdf, "-"]).stdout
    pages = text.split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    return pages


def check_pdf(label, pdf, names):
    pages = pages_of(pdf)
    flat = [re.sub(r"\s+", " ", p) for p in pages]
    total = len(pages)
    check(total > 0, f"{label}: no pages")
    labels = 0
    for n, page in enumerate(flat, 1):
        check("CAPITOL/" in page and "ulteriori" in page,
              f"{label} page {n}: the first or last column heading is missing")
        check(f"Pagina {n} din {total}" in page, f"{label} page {n}: no 'Pagina {n} din {total}'")
        whole = page.count("subventii din bugetul local")
        check(page.count("10. Bugetul") == whole,
              f"{label} page {n}: the label '10. Bugetul ...' is cut")
        labels += whole
    check(labels == 6, f"{label}: the label '10. Bugetul ...' shows whole {labels} times, not 6")
    check(all("###" not in p for p in pages), f"{label}: a cell shows ###")
    split = []
    for name in names:
        start, end = name[:25], name.split()[-1]
        on = [i for i, p in enumerate(flat) if start in p]
        ends = [i for i, p in enumerate(flat) if end in p]
        if len(on) != 1 or on != ends:
            split.append(name)
    check(not split, f"{label}: {len(split)} project names split or missing, e.g. {split[:2]}")
    return pages


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--sample", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--screens")
    a = ap.parse_args()
    soffice = shutil.which("soffice")
    if not soffice or not shutil.which("pdftotext") or not shutil.which("pdftoppm"):
        print("LibreOffice or poppler-utils missing")
        return 77
    work = os.path.abspath(a.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")

    years = {"realistic": None, "1000": None}
    for kind in years:
        folder = os.path.join(work, kind)
        names = os.path.join(folder, "names.txt")
        os.makedirs(folder)
        run([a.sample, os.path.join(folder, "data"), "2026", kind, names], env=env)
        common = [a.cli, "export", "--data", os.path.join(folder, "data"), "--year", "2026",
                  "--county", "CLUJ", "--unit", "Comuna Florești", "--mayor", "ION POPESCU",
                  "--accountant", "MARIA POP", "--expenses-date", "31.12.2025"]
        xlsx = os.path.join(folder, f"Form14_{kind}.xlsx")
        pdf = os.path.join(folder, f"Form14_{kind}_corvalis.pdf")
        r = run(common + ["--out", xlsx], env=env)
        check("Atentie" not in r.stderr, f"{kind}: the export warns: {r.stderr.strip()}")
        run(common + ["--pdf", pdf], env=env)
        with open(names, encoding="utf-8") as f:
            years[kind] = (xlsx, pdf, [line.rstrip("\n") for line in f if line.strip()])

    # One LibreOffice run converts both workbooks.
    lo = os.path.join(work, "lo")
    run([soffice, "-env:UserInstallation=file://" + os.path.join(work, "lo-profile"),
         "--headless", "--convert-to", "pdf", "--outdir", lo] + [v[0] for v in years.values()],
        env=env, timeout=600)

    for kind, (xlsx, pdf, names) in years.items():
        lo_pdf = os.path.join(lo, os.path.basename(xlsx)[:-5] + ".pdf")
        lo_pages = check_pdf(f"{kind} LibreOffice", lo_pdf, names)
        our_pages = check_pdf(f"{kind} Corvalis", pdf, names)
        print(f"{kind}: LibreOffice {len(lo_pages)} pages, Corvalis {len(our_pages)} pages")
        check(len(lo_pages) == len(our_pages), f"{kind}: page counts differ")
        ours, theirs = "".join(our_pages), "".join(lo_pages)
        check(sorted(AMOUNT.findall(ours)) == sorted(AMOUNT.findall(theirs)),
              f"{kind}: the amounts of the two PDFs differ")
        for letter in "şţțăâî":
            check(letter in ours, f"{kind} Corvalis: the letter {letter} is missing")
        if a.screens and kind == "realistic":
            os.makedirs(a.screens, exist_ok=True)
            for who, path, count in (("libreoffice", lo_pdf, len(lo_pages)),
                                     ("corvalis", pdf, len(our_pages))):
                for which, page in (("first", 1), ("last", count)):
                    base = os.path.join(a.screens, f"form14-{who}-{which}")
                    run(["pdftoppm", "-r", "80", "-png", "-singlefile", "-f", str(page),
                         "-l", str(page), path, base])

    print("OK" if not failures else f"{len(failures)} checks failed")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
