// The program's file pickers: Romanian types and dates, columns that show
// their whole content and leave the rest to the name, hidden files left out.
#include "app/ui/FilePicker.h"
#include "app/ui/Desktop.h"
#include "core/FileKinds.h"
#include "tests/support/TestSupport.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace corvalis {
namespace {

// One row of the detail view as shown text, column by column.
struct Row {
    QString name, size, type, date;
};

// The rows the detail view shows, as text.
QList<Row> shownRows(QTreeView* view) {
    // Reads the view's own model under its root index, so only rows that get through the picker's
    // filtering are seen.
    QList<Row> rows;
    QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r) {
        auto text = [&](int c) { return model->index(r, c, root).data().toString(); };
        rows.append({text(0), text(1), text(2), text(3)});
    }
    return rows;
}

// Five files of 23000 bytes and a folder are listed with the workbook filter and
// ModelCorvalis.xlsx excluded. The exclusion is given in lower case, so the match ignores case.
TEST(FilePickerTest, TypesDatesAndColumnsAreTheClerksAndTheTemplateIsNotOffered) {
    QTemporaryDir dir;
    for (const char* name :
         {"Corvalis_2026.xlsx", "ModelCorvalis.xlsx", "raport.pdf", "copie.crv", "note.txt"})
        test::writeAll(dir.filePath(QString::fromLatin1(name)), QByteArray(23000, 'x'));
    QDir(dir.path()).mkdir(QStringLiteral("Arhiva"));

    DesktopSetup desktop(*qApp);
    FilePicker picker(nullptr, QStringLiteral("Selectati fisierul"), dir.path(),
                      kWorkbookFile.filter(), FilePicker::Open,
                      {QStringLiteral("modelcorvalis.xlsx")});
    auto* view = picker.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    auto* files = picker.findChild<QFileSystemModel*>();
    ASSERT_NE(files, nullptr);
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    picker.show();
    // The spy is made before show, but loading may already have ended by the time this check runs,
    // so a recorded signal counts as well as one still to come.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    // The types are filled in by the model's own thread a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(!shownRows(view).isEmpty() && shownRows(view).last().type != QString(),
                             5000);
    QTest::qWait(50);

    QStringList names;
    for (const Row& row : shownRows(view)) {
        names << row.name;
        SCOPED_TRACE(row.name.toStdString());
        // Every date must read as two-digit day and month, four-digit year, then hours and
        // minutes.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"))
                        .match(row.date)
                        .hasMatch())
            << row.date.toStdString();
        if (row.name == QStringLiteral("Corvalis_2026.xlsx")) {
            EXPECT_EQ(row.type, QStringLiteral("Registru de calcul"));
        }
        if (row.name == QStringLiteral("Arhiva")) {
            EXPECT_EQ(row.type, QStringLiteral("Folder"));
        }
    }
    // The filter shows workbooks and folders; the program's template is not offered.
    EXPECT_EQ(names, QStringList({QStringLiteral("Arhiva"), QStringLiteral("Corvalis_2026.xlsx")}));
    EXPECT_EQ(picker.nameFilters(), QStringList(QStringLiteral("Registru de calcul (*.xlsx)")));

    // Size, type and date as wide as what they show; the name takes the rest,
    // also when the dialog is made wider.
    QHeaderView* header = view->header();
    // Columns 1 to 3 are size, type and date; each must be at least as wide as its widest cell and
    // as its title.
    for (int column = 1; column <= 3; ++column) {
        SCOPED_TRACE(column);
        const QAbstractItemView* asView = view;
        EXPECT_GE(header->sectionSize(column), asView->sizeHintForColumn(column));
        const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(title));
    }
    const int nameWidth = header->sectionSize(0);
    // After the dialog grows by 300 pixels, the name column must have grown by at least 250 of
    // them.
    picker.resize(picker.width() + 300, picker.height());
    QApplication::processEvents();
    EXPECT_GE(header->sectionSize(0), nameWidth + 250);
    picker.hide();
}

// FileTypeName reads the extension regardless of case, as B.PDF shows. It names a file without an
// extension Fisier and a folder Folder, and the filter strings pair the same names with their
// patterns.
TEST(FilePickerTest, TheProgramsKindsOfFilesHaveRomanianNames) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        const char* type;
    } cases[] = {{"a.xlsx", "Registru de calcul"},
                 {"B.PDF", "Document PDF"},
                 {"c.crv", "Salvare Corvalis"},
                 {"d.txt", "Fisier TXT"},
                 {"fara", "Fisier"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeAll(dir.filePath(QString::fromLatin1(c.name)), "x");
        EXPECT_EQ(FileTypeName(QFileInfo(dir.filePath(QString::fromLatin1(c.name)))),
                  QString::fromLatin1(c.type));
    }
    EXPECT_EQ(FileTypeName(QFileInfo(dir.path())), QStringLiteral("Folder"));
    EXPECT_EQ(kPdfFile.filter(), QStringLiteral("Document PDF (*.pdf)"));
    EXPECT_EQ(kArchiveFile.filter(), QStringLiteral("Salvare Corvalis (*.crv)"));
}

} // namespace
} // namespace corvalis
