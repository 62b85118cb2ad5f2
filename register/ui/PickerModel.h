// The earlier-name picker's candidates: the statement that finds them and the
// read-only list model the picker's grid shows (columns "Anul" and the first
// 254 characters of the name).
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

namespace corvalis {

struct PickerRow {
    int IDINV = 0;
    int ANUL = 0;
    QString NUME1; // as stored: the first 254 characters
    QString name;  // the whole name, rebuilt from NUME1, NUME2 and NUMELEN
};

// A name split over NUME1/NUME2 put back together by its length NUMELEN.
QString JoinName(const QString& nume1, const QString& nume2, int length);

// The picker statement for `tablePath` (the name search is applied to its rows).
QString PickerStatement(const QString& tablePath);

// Positions of classification `grup` up to `year`, except `excludedId`, whose
// name holds `search` (as NameSearch matches it; empty: all), newest year
// first and newest id first. Raises Error on an engine failure.
QVector<PickerRow> FindEarlierNames(const QString& folder, int grup, int year, int excludedId,
                                    const QString& search);

class PickerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QVector<PickerRow> rows);
    void clear() { setRows({}); }
    const PickerRow* row(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVector<PickerRow> rows_;
};

} // namespace corvalis
