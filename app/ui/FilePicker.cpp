#include "app/ui/FilePicker.h"

#include "core/FileKinds.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTreeView>

namespace corvalis {

namespace {

constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// The Type column's texts (the model asks the icon provider for them).
class RomanianTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override { return FileTypeName(info); }
};

// Between the file system and the views: leaves out the hidden files, writes
// the dates the Romanian way, and lets the file system model keep its own
// order (folders first, names as people sort them).
class PickerModel : public QSortFilterProxyModel {
public:
    PickerModel(QStringList hidden, QObject* parent)
        : QSortFilterProxyModel(parent), hidden_(std::move(hidden)) {}

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.column() == kDateColumn)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
                return files->lastModified(mapToSource(index))
                    .toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        return QSortFilterProxyModel::data(index, role);
    }
    void sort(int column, Qt::SortOrder order) override {
        if (sourceModel())
            sourceModel()->sort(column, order);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files || hidden_.isEmpty())
            return true;
        const QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) ||
               !hidden_.contains(files->fileName(index), Qt::CaseInsensitive);
    }

private:
    QStringList hidden_;
};

} // namespace

QString FileTypeName(const QFileInfo& info) {
    if (info.isDir())
        return QStringLiteral("Folder");
    const QString suffix = info.suffix().toLower();
    for (const FileKind* kind : {&kWorkbookFile, &kPdfFile, &kArchiveFile})
        if (suffix == kind->suffix)
            return kind->typeName;
    return suffix.isEmpty() ? QStringLiteral("Fisier")
                            : QStringLiteral("Fisier ") + info.suffix().toUpper();
}

FilePicker::FilePicker(QWidget* parent, const QString& title, const QString& start,
                       const QString& filter, Mode mode, const QStringList& hiddenNames)
    : QFileDialog(parent, title) {
    setObjectName(QStringLiteral("FilePicker"));
    setOption(QFileDialog::DontUseNativeDialog);
    // One provider for every picker of the run: the file system model and its
    // gatherer thread ask it for as long as they live.
    static RomanianTypes* const types = new RomanianTypes;
    setIconProvider(types);
    setProxyModel(new PickerModel(hiddenNames, this));
    setNameFilter(filter);
    setViewMode(QFileDialog::Detail);
    if (mode == Save) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
    } else {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
    }
    const QFileInfo at(start);
    if (!start.isEmpty() && at.isDir()) {
        setDirectory(start);
    } else if (!start.isEmpty()) {
        setDirectory(at.absolutePath());
        selectFile(at.fileName());
    }
    resize(760, 460);
    // Set after the proxy: a new model gives the header fresh sections.
    if (auto* list = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column <= kDateColumn; ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

QString FilePicker::run() {
    if (exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace corvalis
