// The printed pages of the report: scale, margins and page breaks, the text a
// cell shows through its number format, and the footer. Shared by the .xlsx
// export (which writes them into the sheet) and the printout (which draws
// them), so both come out alike.
#include "workbooks/form14/Report.h"
#include "workbooks/form14/TextFit.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace corvalis::form14 {
namespace {

QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

constexpr double kPointsPerInch = 72;
constexpr double kTopInches = 0.5, kBottomInches = 0.75, kHeaderInches = 0.3, kFooterInches = 0.3,
                 kMinSideInches = 0.5;
// Part of a page kept free: spreadsheet programs round row heights and their
// fitted scale each their own way.
constexpr double kPageSlack = 0.98;

double rowsHeight(const xlsx::Worksheet& ws, int first, int last) {
    double h = 0;
    for (int r = first; r <= last; ++r)
        h += ws.rowHeight(r);
    return h;
}

// "1234567.891" rounded half away from zero to `decimals`, with "," between
// thousands when `grouping`: done on the decimal digits, so exact to the cent.
QString formatDecimal(std::string_view value, int decimals, bool grouping) {
    if (value.find_first_of("eE") != std::string_view::npos) // written by another program
        return formatDecimal(
            QString::number(QString::fromUtf8(value.data(), qsizetype(value.size())).toDouble(),
                            'f', decimals + 2)
                .toStdString(),
            decimals, grouping);
    // Every amount of a report passes here: one buffer of digits, one result.
    std::string_view v(value);
    const bool negative = !v.empty() && v[0] == '-';
    if (!v.empty() && (v[0] == '-' || v[0] == '+'))
        v.remove_prefix(1);
    const size_t dot = v.find('.');
    const std::string_view whole = v.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : v.substr(dot + 1);
    std::string digits;
    digits.reserve(whole.size() + size_t(decimals) + 2);
    if (whole.empty())
        digits.push_back('0');
    digits.append(whole);
    for (size_t i = 0; i < size_t(decimals); ++i)
        digits.push_back(i < fraction.size() ? fraction[i] : '0');
    if (fraction.size() > size_t(decimals) && fraction[size_t(decimals)] >= '5') {
        int i = int(digits.size()) - 1;
        for (; i >= 0 && digits[size_t(i)] == '9'; --i)
            digits[size_t(i)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[size_t(i)];
    }
    const size_t wholeSize = digits.size() - size_t(decimals);
    size_t start = 0;
    while (start + 1 < wholeSize && digits[start] == '0')
        ++start;
    std::string out;
    out.reserve(wholeSize - start + wholeSize / 3 + size_t(decimals) + 3);
    if (negative && digits.find_first_not_of('0') != std::string::npos)
        out.push_back('-');
    for (size_t i = start; i < wholeSize; ++i) {
        if (grouping && i > start && (wholeSize - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    if (decimals > 0) {
        out.push_back('.');
        out.append(digits, wholeSize);
    }
    return QString::fromStdString(out);
}

bool isDateFormat(int id, const std::string& code) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47))
        return true;
    const QString c = QString::fromStdString(code).toLower();
    return c.contains(u"yy") || c.contains(u"dd");
}

} // namespace

PagePlan PlanPages(const xlsx::Worksheet& ws, int lastRow, const std::vector<bool>& keepWithNext) {
    PagePlan plan;
    plan.lastRow = lastRow;
    double widthPixels = 0;
    for (int col = 1; col <= 9; ++col)
        widthPixels += ColumnPixels(ws.columnWidth(col));
    const double width = widthPixels * 72 / 96;
    // The printable width is at most the template's scale of the columns, so
    // every program's fit to one page width comes out at that scale or less
    // (they measure the columns a little differently); the rows are planned
    // at the largest scale any of them can use.
    const double printable =
        std::min(kPaperWidthPoints - 2 * kMinSideInches * kPointsPerInch, kMaxPrintScale * width);
    plan.scale = printable / width;
    const double side = (kPaperWidthPoints - printable) / 2 / kPointsPerInch;
    plan.margins = {side, side, kTopInches, kBottomInches, kHeaderInches, kFooterInches};

    const double capacity = (kPaperHeightPoints - (kTopInches + kBottomInches) * kPointsPerInch) /
                            plan.scale * kPageSlack;
    const double titles = rowsHeight(ws, kTitleFirstRow, kTitleLastRow);
    double start = rowsHeight(ws, 1, kTitleLastRow); // what the page holds before the body
    double used = start;
    auto keep = [&](int row) {
        return row < int(keepWithNext.size()) && keepWithNext[size_t(row)];
    };
    for (int row = kTitleLastRow + 1; row <= lastRow;) {
        int end = row;
        while (end < lastRow && keep(end))
            ++end;
        const double h = rowsHeight(ws, row, end);
        if (used + h > capacity && used > start) {
            plan.breaks.push_back(row - 1);
            start = used = titles;
        }
        if (used + h <= capacity) {
            used += h;
            row = end + 1;
            continue;
        }
        // Taller than a whole page (a template edited that way): its rows are
        // spread over as many pages as they need, as the spreadsheet would.
        for (; row <= end; ++row) {
            const double rh = ws.rowHeight(row);
            if (used + rh > capacity && used > start) {
                plan.breaks.push_back(row - 1);
                start = used = titles;
            }
            used += rh;
        }
    }
    return plan;
}

QString DisplayText(const xlsx::Cell& cell, const xlsx::CellFormat& format) {
    switch (cell.type) {
    case xlsx::CellType::Empty:
        return {};
    case xlsx::CellType::String:
    case xlsx::CellType::Error:
        return utf8(cell.value);
    case xlsx::CellType::Boolean:
        return cell.value == "1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case xlsx::CellType::Number:
        break;
    }
    const int id = format.numFmtId;
    const std::string& code = format.numFmtCode;
    if (isDateFormat(id, code)) {
        const QDate date =
            QDate(1899, 12, 30).addDays(qint64(std::floor(std::stod(cell.value.string()))));
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    }
    switch (id) {
    case 1:
        return formatDecimal(cell.value, 0, false);
    case 2:
        return formatDecimal(cell.value, 2, false);
    case 3:
        return formatDecimal(cell.value, 0, true);
    case 4:
        return formatDecimal(cell.value, 2, true);
    default:
        break;
    }
    if (!code.empty()) {
        const std::string first = code.substr(0, code.find(';'));
        const size_t dot = first.find('.');
        int decimals = 0;
        if (dot != std::string::npos)
            for (size_t i = dot + 1; i < first.size() && (first[i] == '0' || first[i] == '#'); ++i)
                ++decimals;
        return formatDecimal(cell.value, decimals, first.find(',') != std::string::npos);
    }
    return utf8(cell.value);
}

std::string FooterCode(const QString& unitName) {
    // '&' starts a code: a literal one is doubled. The whole footer must stay
    // within the spreadsheet's 255 characters.
    QString unit = unitName.trimmed().left(200);
    unit.replace(u'&', QStringLiteral("&&"));
    const QString right = QStringLiteral("&RPagina &P din &N");
    return (unit.isEmpty() ? right : QStringLiteral("&L") + unit + right).toStdString();
}

QString FooterPageText(int page, int pages) {
    return QStringLiteral("Pagina %1 din %2").arg(page).arg(pages);
}

} // namespace corvalis::form14
