// The message dialog (object name "Erori"): four fixed buttons, a coloured
// band per kind of message and the Romanian caption of the kind. `Mesaj` replaces the system's
// message box everywhere (through QtPrompter).
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

namespace corvalis {

class GradientBand;

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit MessageDialog(QWidget* parent = nullptr);

    // Shows the dialog modally and returns the pressed button's result
    // (6 Da, 7 Nu, 2 Renunt, 1 OK); 2 for Escape, the close box or no button.
    int Mesaj(const QString& title, const QString& text, int buttons, int kind);

    // Fills and lays out the dialog without showing it; returns the number of
    // buttons shown. Mesaj runs it first; tests and the screen renderer use it alone.
    int prepare(const QString& title, const QString& text, int buttons, int kind);

    // The left positions of the shown buttons, in their fixed order.
    static QList<int> buttonLefts(int shownCount);

    // The result of the last showing (2 until a button is pressed).
    int result() const { return result_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(int result);
    // Rings and bolds the button that Enter presses (none: no mark).
    void markEnterButton(QPushButton* button);

    GradientBand* top_ = nullptr;
    GradientBand* bottom_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* buttons_[4] = {};
    QWidget* mark_ = nullptr; // the ring that shows which button Enter presses
    int result_ = 2;
};

} // namespace corvalis
