// The date field of the frame's windows: a date typed as it is written,
// "dd.mm.yyyy" with dots, without them ("15102026") or pasted, is taken
// exactly as typed; one Tab leaves the field, as in every other field; a
// calendar drops down from the button at its right end (or with Alt+Down or
// F4). The field holds what its text says: while the text is not a real date
// date() is invalid, and the window that owns the field refuses to save with
// the field notice kInvalidDateNotice.
#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

namespace corvalis {

inline const QString kInvalidDateNotice =
    QStringLiteral("Data incorecta! Scrieti ziua, luna si anul: zz.ll.aaaa.");

class DateField : public QLineEdit {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);

    // The date the text says; invalid while it is not a real date.
    QDate date() const;
    // Shows `date` as "dd.MM.yyyy" (an invalid date empties the field).
    void setDate(const QDate& date);

    // Drops the calendar down under the field, on the field's date.
    void showCalendar();
    QCalendarWidget* calendar() const { return calendar_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pick(const QDate& date);

    QCalendarWidget* calendar_ = nullptr;
};

} // namespace corvalis
