// The field notice: a balloon titled "Problema !" pointing at the control whose
// value is wrong, from below it (above it at the bottom of the screen), never
// covering it. It does not take the focus and does not wait; it hides itself
// after 5000 ms.
#pragma once

#include <QPainterPath>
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
    // Whether the pointer is on the top edge (the balloon under the field).
    bool pointsUp() const { return tailOnTop_; }

    static constexpr int kShowMs = 5000;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPainterPath shape() const;

    QString message_;
    bool tailOnTop_ = true;
    QTimer timer_;
};

} // namespace corvalis
