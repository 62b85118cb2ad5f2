// Small painted widgets shared by the frame's windows.
#pragma once

#include <QColor>
#include <QWidget>

namespace corvalis {

// A band filled with a gradient in `steps` flat stripes. Horizontal from the
// right edge (`from`) to the left (`to`), or from the centre to both edges.
class GradientBand : public QWidget {
public:
    enum Direction { RightToLeft, CentreToEdges, BottomToTop };
    explicit GradientBand(QWidget* parent = nullptr, Direction direction = RightToLeft,
                          int steps = 64)
        : QWidget(parent), direction_(direction), steps_(steps) {}
    void setColors(const QColor& from, const QColor& to) {
        from_ = from;
        to_ = to;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Direction direction_;
    int steps_;
    QColor from_ = Qt::white, to_ = Qt::white;
};

} // namespace corvalis
