#include "register/ui/RegisterList.h"

#include "register/model/NameSearch.h"
#include "register/store/InvestmentStore.h"
#include "register/ui/PickerModel.h"

namespace corvalis {

QString RegisterStatement(const QString& tablePath, const RegisterFilter& filter) {
    QString sql =
        QStringLiteral("SELECT * FROM \"") + tablePath + QStringLiteral("\" WHERE ANUL=:AN");
    if (!filter.capitol.isEmpty())
        sql += QStringLiteral(" AND CAPITOL=:CAP");
    if (!filter.grupa.isEmpty())
        sql += QStringLiteral(" AND GRUPA=:GA");
    sql += QStringLiteral(" ORDER BY ") + filter.sortColumn + QStringLiteral(",IDINV");
    return sql;
}

engine::Query RegisterQuery(const QString& tablePath, const RegisterFilter& filter) {
    engine::Query query(RegisterStatement(tablePath, filter));
    query.setInteger(QStringLiteral("AN"), filter.year);
    if (!filter.capitol.isEmpty())
        query.setText(QStringLiteral("CAP"), filter.capitol);
    if (!filter.grupa.isEmpty())
        query.setText(QStringLiteral("GA"), filter.grupa.left(1));
    return query;
}

engine::ResultSet OpenRegisterList(const QString& folder, const RegisterFilter& filter) {
    store::EnsureTable(folder);
    engine::ResultSet all = RegisterQuery(store::TablePath(folder), filter).open();
    const NameSearch search(filter.search);
    if (search.isEmpty())
        return all;
    // The search runs here rather than in the statement: the engine's LIKE
    // compares letters exactly, and a name must be found however its Romanian
    // letters were typed.
    const int nume1 = all.fieldIndex(QStringLiteral("NUME1"));
    const int nume2 = all.fieldIndex(QStringLiteral("NUME2"));
    QVector<QVector<engine::Value>> rows;
    for (int r = 0; r < all.recordCount(); ++r) {
        if (!search.matches(all.value(r, nume1).toText(), all.value(r, nume2).toText()))
            continue;
        QVector<engine::Value> row;
        row.reserve(all.columnCount());
        for (int c = 0; c < all.columnCount(); ++c)
            row.append(all.value(r, c));
        rows.append(std::move(row));
    }
    return engine::ResultSet(all.columns(), std::move(rows));
}

QString RegisterTotalsText(int year, Amount budgetI, Amount budgetII) {
    return QStringLiteral("Buget ") + QString::number(year) +
           QStringLiteral(" (lista afisata): I = ") + budgetI.formatGrouped() +
           QStringLiteral("    II = ") + budgetII.formatGrouped() + QStringLiteral(" mii lei");
}

QString RegisterCountText(int count) {
    return QString::number(count) + QStringLiteral(" pozitii afisate");
}

const QVector<RegisterListModel::ColumnSpec>& RegisterListModel::columnSpecs() {
    static const QVector<ColumnSpec> specs = {
        {QStringLiteral("CAPITOL"), QStringLiteral("Capitol"), 56},
        {QStringLiteral("GRUPA"), QStringLiteral("Grupa"), 43},
        {QStringLiteral("CATEG"), QStringLiteral("Cat."), 32},
        {QStringLiteral("SURSA"), QStringLiteral("Sursa"), 43},
        {QStringLiteral("TITLU"), QStringLiteral("Titlu"), 44},
        {QStringLiteral("NUME1"), QStringLiteral("Denumire investitie / pozitie"), 344},
        {QStringLiteral("V01"), QStringLiteral("Buget I"), 110},
        {QStringLiteral("V11"), QStringLiteral("Buget II"), 110},
    };
    return specs;
}

void RegisterListModel::open(engine::ResultSet result) {
    beginResetModel();
    result_ = std::move(result);
    open_ = true;
    shown_.clear();
    for (const ColumnSpec& spec : columnSpecs())
        shown_.append(result_.fieldIndex(spec.field));
    idColumn_ = result_.fieldIndex(QStringLiteral("IDINV"));
    nume2Column_ = result_.fieldIndex(QStringLiteral("NUME2"));
    lengthColumn_ = result_.fieldIndex(QStringLiteral("NUMELEN"));
    grupColumn_ = result_.fieldIndex(QStringLiteral("GRUP"));
    yearColumn_ = result_.fieldIndex(QStringLiteral("ANUL"));
    // Totals of the listed rows, exact in fixed point.
    totalI_ = totalII_ = Amount();
    const int v01 = result_.fieldIndex(QStringLiteral("V01"));
    const int v11 = result_.fieldIndex(QStringLiteral("V11"));
    for (int r = 0; r < result_.recordCount(); ++r) {
        if (v01 >= 0)
            totalI_ += result_.value(r, v01).toAmount();
        if (v11 >= 0)
            totalII_ += result_.value(r, v11).toAmount();
    }
    endResetModel();
}

void RegisterListModel::close() {
    beginResetModel();
    result_ = engine::ResultSet();
    open_ = false;
    totalI_ = totalII_ = Amount();
    endResetModel();
}

void RegisterListModel::setDisplayFormat(const QString& field, const QString& format) {
    formats_.insert(field.toUpper(), format);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void RegisterListModel::setTitle(int section, const QString& title) {
    if (titles_.size() < columnSpecs().size())
        for (const ColumnSpec& spec : columnSpecs().mid(titles_.size()))
            titles_.append(spec.title);
    if (section < 0 || section >= titles_.size() || titles_[section] == title)
        return;
    titles_[section] = title;
    emit headerDataChanged(Qt::Horizontal, section, section);
}

qint64 RegisterListModel::integerAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0)
        return 0;
    return result_.value(row, column).toInteger();
}

int RegisterListModel::rowOfId(int id) const {
    if (idColumn_ < 0)
        return -1;
    for (int r = 0; r < rowCount(); ++r)
        if (result_.value(r, idColumn_).toInteger() == id)
            return r;
    return -1;
}

int RegisterListModel::idAt(int row) const {
    return int(integerAt(row, idColumn_));
}
int RegisterListModel::grupAt(int row) const {
    return int(integerAt(row, grupColumn_));
}
int RegisterListModel::yearAt(int row) const {
    return int(integerAt(row, yearColumn_));
}

int RegisterListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !open_ ? 0 : result_.recordCount();
}

int RegisterListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columnSpecs().size());
}

int RegisterListModel::fieldOf(int section) const {
    return section >= 0 && section < shown_.size() ? shown_[section] : -1;
}

QVariant RegisterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int field = fieldOf(index.column());
    if (field < 0)
        return {};
    const bool numeric = result_.column(field).isNumeric();
    if (role == Qt::TextAlignmentRole)
        return int((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) {
        // The whole name, of which the grid shows NUME1 (the view shows it
        // only where the cell cuts the text).
        if (columnSpecs()[index.column()].field != QStringLiteral("NUME1") || nume2Column_ < 0 ||
            lengthColumn_ < 0)
            return {};
        return JoinName(result_.value(index.row(), field).toText(),
                        result_.value(index.row(), nume2Column_).toText(),
                        int(result_.value(index.row(), lengthColumn_).toInteger()));
    }
    if (role != Qt::DisplayRole)
        return {};
    const engine::Value& v = result_.value(index.row(), field);
    if (!numeric)
        return v.toText();
    const QString format = formats_.value(result_.column(field).name.toUpper());
    if (format == QStringLiteral("#,##0.00"))
        return v.toAmount().formatGrouped();
    if (format == QStringLiteral("0.00"))
        return v.toAmount().formatPlain();
    return v.toText();
}

QVariant RegisterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnSpecs().size())
        return {};
    return section < titles_.size() ? titles_[section] : columnSpecs()[section].title;
}

} // namespace corvalis
