/* The streaming-writer peer of the Form 14 export benchmark.
 *
 * form14_peer ROWS.txt PROJECTS OUT.xlsx
 *
 * Writes the same report as the export, from scratch and row by row with
 * libxlsxwriter in its constant-memory mode: the header texts, the block
 * headings, every totals pair with its sums and C formulas, the projects
 * (merged names, I/II, amounts, formulas) in the pairs the export gives them,
 * the signatures, the column widths, the print area and titles. Rows of the
 * template are placed where the export's row map puts them. Then flushes the
 * file to disk, as the export does before its rename.
 *
 * Prints "SECONDS PEAK_MB CPU_SECONDS" on stdout: the work from reading the
 * row table to the flush, the process's peak resident memory, and the
 * processor time of the whole process (user and system; on a busy machine the
 * fairer figure to set beside an in-process benchmark's CPU column).
 *
 * The positions are the benchmark's own: project i goes to classification
 * i % 30 + 1 with amounts base + r*10 + k, base = i % 997 + 1.
 */
#include <xlsxwriter.h>

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#define ROWS 531

/* GRUP -> CAPITOL, GRUPA, CATEG, SURSA, TITLU, RANDMODEL */
static const struct {
    const char *cap, *grupa, *categ, *sursa, *titlu;
    int model;
} MODEL[30] = {
    {"51.02", "C", "c", "02", "71", 151},    {"65.02", "A", "", "02", "56", 177},
    {"65.02", "A", "", "07", "56", 181},     {"65.02", "C", "b", "02", "71", 205},
    {"65.02", "C", "c", "02", "71", 197},    {"66.02", "C", "b", "02", "71", 237},
    {"66.02", "C", "c", "02", "71", 229},    {"67.02", "C", "c", "02", "71", 261},
    {"68.02", "C", "b", "02", "56", 289},    {"68.02", "C", "c", "02", "71", 279},
    {"70.02", "A", "", "02", "58", 315},     {"70.02", "A", "", "02", "60", 319},
    {"70.02", "A", "", "02", "71", 329},     {"70.02", "B", "", "02", "71", 347},
    {"70.02", "C", "b", "02", "71", 375},    {"70.02", "C", "c", "02", "71", 367},
    {"70.02", "C", "e", "02", "55.01", 383}, {"70.02", "C", "e", "02", "61", 385},
    {"70.02", "C", "e", "02", "71", 387},    {"74.02", "A", "", "02", "61", 411},
    {"74.02", "A", "", "02", "71", 415},     {"74.02", "C", "b", "10", "71", 443},
    {"74.02", "C", "c", "02", "71", 435},    {"84.02", "A", "", "02", "56", 471},
    {"84.02", "A", "", "07", "71", 477},     {"84.02", "B", "", "02", "71", 491},
    {"84.02", "C", "b", "02", "60", 511},    {"84.02", "C", "b", "02", "71", 513},
    {"84.02", "C", "c", "02", "71", 521},    {"84.02", "C", "e", "02", "55.01", 526},
};

/* What one template row holds. */
struct Tpl {
    char *text[9]; /* template cell texts, columns A..I */
    int style[9];  /* 0 text, 1 bold, 2 title, 3 head, 4 headwrap */
    double height;
    int filter;     /* index into filters + 1, or 0 */
    int slot;       /* classification whose slot this row is, or 0 */
    int labelMerge; /* row I label spans both rows */
    char *label[2]; /* labels of row I and II of a pair */
};

struct Filter {
    int row;
    char cap[8], grupa[4], categ[4], sursa[4], titlu[8];
    double sum[2][6];
};

static struct Tpl tpl[ROWS + 2];
static struct Filter filters[256];
static int nfilters;
static struct {
    char kind[8], code[8], i[256], ii[256];
    int merge;
} labels[16];
static int nlabels;
static int merges[64][4], nmerges;
static double widths[9];

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Next blank-separated word; "quoted text" as one word. */
static char *word(char **p) {
    char *s = *p, *w;
    while (*s == ' ' || *s == '\t')
        ++s;
    if (!*s || *s == '\n')
        return NULL;
    if (*s == '"') {
        w = ++s;
        while (*s && *s != '"')
            ++s;
    } else {
        w = s;
        while (*s && *s != ' ' && *s != '\t' && *s != '\n')
            ++s;
    }
    if (*s)
        *s++ = 0;
    *p = s;
    return w;
}

static const char *dash(const char *s) { return strcmp(s, "-") == 0 ? "" : s; }

static void ref(const char *r, int *row, int *col) {
    *col = r[0] - 'A';
    *row = atoi(r + 1);
}

static const char *labelFor(const char *kind, const char *code, int second, int *merge) {
    for (int i = 0; i < nlabels; ++i)
        if (strcmp(labels[i].kind, kind) == 0 && strcmp(labels[i].code, code) == 0) {
            *merge = labels[i].merge;
            return second ? labels[i].ii : labels[i].i;
        }
    *merge = 0;
    return "";
}

static void readLayout(const char *path) {
    FILE *f = fopen(path, "r");
    if (!f) {
        perror(path);
        exit(1);
    }
    char line[1024], cap[8] = "", grupa[4] = "", categ[4] = "";
    while (fgets(line, sizeof line, f)) {
        char *p = line, *w = word(&p);
        if (!w || w[0] == '#')
            continue;
        if (strcmp(w, "cell") == 0) {
            int row, col;
            ref(word(&p), &row, &col);
            tpl[row].text[col] = strdup(word(&p));
            const char *s = word(&p);
            tpl[row].style[col] = !s                         ? 0
                                  : strcmp(s, "bold") == 0   ? 1
                                  : strcmp(s, "title") == 0  ? 2
                                  : strcmp(s, "head") == 0   ? 3
                                  : strcmp(s, "headwrap") == 0 ? 4
                                                             : 0;
        } else if (strcmp(w, "merge") == 0) {
            char *r = word(&p), *colon = strchr(r, ':');
            *colon = 0;
            ref(r, &merges[nmerges][0], &merges[nmerges][1]);
            ref(colon + 1, &merges[nmerges][2], &merges[nmerges][3]);
            ++nmerges;
        } else if (strcmp(w, "width") == 0) {
            const char *c = word(&p);
            widths[c[0] - 'A'] = atof(word(&p));
        } else if (strcmp(w, "height") == 0) {
            const int row = atoi(word(&p));
            tpl[row].height = atof(word(&p));
        } else if (strcmp(w, "label") == 0) {
            strcpy(labels[nlabels].kind, word(&p));
            strcpy(labels[nlabels].code, word(&p));
            strcpy(labels[nlabels].i, word(&p));
            strcpy(labels[nlabels].ii, word(&p));
            const char *m = word(&p);
            labels[nlabels].merge = m && strcmp(m, "merge") == 0;
            ++nlabels;
        } else if (strcmp(w, "block") == 0) {
            const char *head = word(&p);
            strcpy(cap, dash(word(&p)));
            strcpy(grupa, dash(word(&p)));
            strcpy(categ, dash(word(&p)));
            const char *text = word(&p);
            if (strcmp(head, "-") != 0 && text)
                tpl[atoi(head)].text[0] = strdup(text), tpl[atoi(head)].style[0] = 1;
        } else if (strcmp(w, "general") == 0) {
            const int row = atoi(word(&p));
            tpl[row].text[0] = strdup("TOTAL GENERAL");
            tpl[row].style[0] = 1;
        } else if (strcmp(w, "total") == 0 || strcmp(w, "pair") == 0) {
            struct Filter *fl = &filters[nfilters];
            fl->row = atoi(word(&p));
            strcpy(fl->cap, cap);
            strcpy(fl->grupa, grupa);
            strcpy(fl->categ, categ);
            const char *text = NULL;
            if (w[0] == 'p') {
                strcpy(fl->sursa, dash(word(&p)));
                strcpy(fl->titlu, dash(word(&p)));
                text = word(&p);
            }
            struct Tpl *t = &tpl[fl->row];
            t->filter = ++nfilters;
            const char *kind = w[0] == 't' ? "total" : fl->titlu[0] ? "title" : "source";
            const char *code = w[0] == 't' ? "-" : fl->titlu[0] ? fl->titlu : fl->sursa;
            t->label[0] = strdup(text ? text : labelFor(kind, code, 0, &t->labelMerge));
            t->label[1] = strdup(labelFor(kind, code, 1, &t->labelMerge));
        } else if (strcmp(w, "slot") == 0) {
            const int row = atoi(word(&p));
            tpl[row].slot = atoi(word(&p));
        }
    }
    fclose(f);
}

static int matches(const struct Filter *f, int grup) {
    const char *have[5] = {MODEL[grup - 1].cap, MODEL[grup - 1].grupa, MODEL[grup - 1].categ,
                           MODEL[grup - 1].sursa, MODEL[grup - 1].titlu};
    const char *want[5] = {f->cap, f->grupa, f->categ, f->sursa, f->titlu};
    for (int i = 0; i < 5; ++i)
        if (want[i][0] && strcmp(want[i], have[i]) != 0)
            return 0;
    return 1;
}

static void amounts(int i, double v[2][6]) {
    const int base = i % 997 + 1;
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 6; ++k)
            v[r][k] = base + r * 10 + k;
}

static lxw_format *fmt[5], *number, *textWrap;

static void pair(lxw_worksheet *ws, int row, double v[2][6]) {
    for (int r = 0; r < 2; ++r) {
        const lxw_row_t x = (lxw_row_t)(row + r - 1);
        double total = 0;
        worksheet_write_string(ws, x, 1, r == 0 ? "I" : "II", NULL);
        for (int k = 0; k < 6; ++k) {
            worksheet_write_number(ws, x, (lxw_col_t)(3 + k), v[r][k], number);
            total += v[r][k];
        }
        char formula[48];
        snprintf(formula, sizeof formula, "=SUM(D%d:I%d)", row + r, row + r);
        worksheet_write_formula_num(ws, x, 2, formula, number, total);
    }
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: form14_peer ROWS.txt PROJECTS OUT.xlsx\n");
        return 2;
    }
    const int n = atoi(argv[2]);
    const char *out = argv[3];
    const double start = now();
    readLayout(argv[1]);

    /* Projects per classification, extra pairs, the row map. */
    int slots[31] = {0}, projects[31] = {0}, extra[31] = {0}, map[ROWS + 2];
    for (int r = 1; r <= ROWS; ++r)
        if (tpl[r].slot)
            ++slots[tpl[r].slot];
    for (int i = 0; i < n; ++i)
        ++projects[i % 30 + 1];
    for (int r = 0; r <= ROWS + 1; ++r)
        map[r] = r;
    int inserted = 0;
    for (int c = 1; c <= 30; ++c) {
        extra[c] = projects[c] > slots[c] ? projects[c] - slots[c] : 0;
        const int s = MODEL[c - 1].model + 2;
        for (int r = s; r <= ROWS; ++r)
            map[r] += 2 * extra[c];
        inserted += 2 * extra[c];
    }
    const int last = ROWS + inserted;

    /* Totals, then which project stands in each sheet row (by row I). */
    for (int i = 0; i < n || (n == 0 && i == 0); ++i) {
        double v[2][6];
        int grup = i % 30 + 1;
        if (n == 0) { /* a year of amounts without projects */
            grup = 13;
            for (int k = 0; k < 6; ++k)
                v[0][k] = 1, v[1][k] = 2;
        } else {
            amounts(i, v);
        }
        for (int f = 0; f < nfilters; ++f)
            if (matches(&filters[f], grup))
                for (int r = 0; r < 2; ++r)
                    for (int k = 0; k < 6; ++k)
                        filters[f].sum[r][k] += v[r][k];
    }
    int *project = calloc((size_t)last + 2, sizeof(int)); /* project index + 1 */
    int slotRow[31][8], nslot[31] = {0};
    for (int r = 1; r <= ROWS; ++r)
        if (tpl[r].slot)
            slotRow[tpl[r].slot][nslot[tpl[r].slot]++] = r;
    int seen[31] = {0};
    for (int i = 0; i < n; ++i) {
        const int c = i % 30 + 1, k = ++seen[c];
        const int t = k <= nslot[c] ? map[slotRow[c][k - 1]]
                                    : map[MODEL[c - 1].model] + 2 + 2 * (k - nslot[c] - 1);
        project[t] = i + 1;
    }
    /* Template rows by sheet row. */
    int *templateRow = calloc((size_t)last + 2, sizeof(int));
    for (int r = 1; r <= ROWS; ++r)
        templateRow[map[r]] = r;

    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    lxw_workbook *wb = workbook_new_opt(out, &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "14");
    for (int s = 0; s < 5; ++s) {
        fmt[s] = workbook_add_format(wb);
        format_set_font_name(fmt[s], "Arial");
        format_set_font_size(fmt[s], 10);
        format_set_num_format(fmt[s], "@");
        if (s >= 1)
            format_set_bold(fmt[s]);
        if (s >= 3)
            format_set_border(fmt[s], LXW_BORDER_THIN);
        if (s == 4)
            format_set_text_wrap(fmt[s]);
    }
    number = workbook_add_format(wb);
    format_set_font_name(number, "Arial");
    format_set_num_format(number, "#,##0.00");
    format_set_border(number, LXW_BORDER_THIN);
    textWrap = workbook_add_format(wb);
    format_set_font_name(textWrap, "Arial");
    format_set_num_format(textWrap, "@");
    format_set_text_wrap(textWrap);
    format_set_align(textWrap, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(textWrap, LXW_BORDER_THIN);
    for (int c = 0; c < 9; ++c)
        worksheet_set_column(ws, (lxw_col_t)c, (lxw_col_t)c, widths[c], NULL);
    for (int m = 0; m < nmerges; ++m)
        if (merges[m][0] <= 16)
            worksheet_merge_range(ws, (lxw_row_t)(merges[m][0] - 1), (lxw_col_t)merges[m][1],
                                  (lxw_row_t)(merges[m][2] - 1), (lxw_col_t)merges[m][3], "",
                                  NULL);

    char buf[128];
    for (int r = 1; r <= last; ++r) {
        const lxw_row_t x = (lxw_row_t)(r - 1);
        const int t = templateRow[r];
        if (project[r]) {
            const int i = project[r] - 1;
            double v[2][6];
            amounts(i, v);
            snprintf(buf, sizeof buf, "%sProiectul de investitii numarul %d",
                     i % 30 + 1 == 3 ? "56 " : "", i);
            /* Wrapped over the merged pair: about 60 characters a line. */
            const double lines = ceil((double)strlen(buf) / 60.0);
            worksheet_set_row(ws, x, lines * 12.75 > 12.75 ? lines * 12.75 : 12.75, NULL);
            worksheet_write_string(ws, x, 0, buf, textWrap);
            pair(ws, r, v);
            worksheet_merge_range(ws, x, 0, x + 1, 0, buf, textWrap);
            ++r; /* row II written by pair() */
            continue;
        }
        if (!t)
            continue; /* an emptied inserted pair */
        if (tpl[t].height > 0)
            worksheet_set_row(ws, x, tpl[t].height, NULL);
        char text[64];
        if (t == 1)
            worksheet_write_string(ws, x, 0, "JUDETUL CLUJ", fmt[1]);
        else if (t == 12)
            for (int c = 4; c <= 7; ++c) {
                snprintf(text, sizeof text, c == 4 ? "BUGET %d" : "ESTIMARI %d", 2026 + c - 4);
                worksheet_write_string(ws, x, (lxw_col_t)c, text, fmt[4]);
            }
        else if (t == ROWS)
            worksheet_write_string(ws, x, 0, "PRIMAR", fmt[1]);
        for (int c = 0; c < 9; ++c)
            if (tpl[t].text[c] && tpl[t].text[c][0] && !(t == 1 && c == 0) &&
                !(t == 12 && c >= 4 && c <= 7))
                worksheet_write_string(ws, x, (lxw_col_t)c, tpl[t].text[c], fmt[tpl[t].style[c]]);
        if (tpl[t].filter) {
            struct Filter *f = &filters[tpl[t].filter - 1];
            worksheet_write_string(ws, x, 0, tpl[t].label[0], fmt[1]);
            pair(ws, r, f->sum);
            if (tpl[t].label[1][0])
                worksheet_write_string(ws, x + 1, 0, tpl[t].label[1], fmt[0]);
            ++r;
        }
    }
    snprintf(buf, sizeof buf, "Total: %d", last);
    worksheet_print_area(ws, 0, 0, (lxw_row_t)(last - 1), 8);
    worksheet_repeat_rows(ws, 10, 15);
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    worksheet_fit_to_pages(ws, 1, 0);
    if (workbook_close(wb) != LXW_NO_ERROR) {
        fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    /* The export writes its report through to the disk before renaming it
     * into place; the peer does the same, so both pay for durability. */
    const int fd = open(out, O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) {
        perror(out);
        return 1;
    }
    close(fd);
    /* The peak of this program's own memory (VmHWM: ru_maxrss would carry the
     * peak of the process that started it across exec). */
    double peak = 0;
    FILE *status = fopen("/proc/self/status", "r");
    char field[256];
    while (status && fgets(field, sizeof field, status))
        if (strncmp(field, "VmHWM:", 6) == 0)
            peak = atof(field + 6) / 1024.0;
    if (status)
        fclose(status);
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    const double cpu = (double)u.ru_utime.tv_sec + (double)u.ru_utime.tv_usec / 1e6 +
                       (double)u.ru_stime.tv_sec + (double)u.ru_stime.tv_usec / 1e6;
    printf("%.6f %.2f %.6f\n", now() - start, peak, cpu);
    free(project);
    free(templateRow);
    return 0;
}
