// The field notice: a balloon titled "Problema !" pointing at the control whose
// value is wrong. It does not take the focus and does not wait; it hides
// itself after 5000 ms.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace corvalis {

class FieldNotice : public QWidget {
    Q_OBJECT
public:
    explicit FieldNotice(QWidget* parent = nullptr);

    void showAt(QWidget* control, const QString& message);
    QString message() const { return message_; }

    static constexpr int kShowMs = 5000;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString message_;
    QTimer timer_;
};

} // namespace corvalis
