#include "app/ui/MessageDialog.h"

#include "app/ui/Widgets.h"
#include "core/Prompter.h"
#include "core/Theme.h"
#include "resources/artwork/Artwork.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace corvalis {

namespace {

struct KindLook {
    QString caption;
    QColor from, to;
};

KindLook lookOf(int kind) {
    switch (kind) {
    case KindWarning:
        return {QStringLiteral("Atentie !"), QColor(theme::kWarningLight),
                QColor(theme::kWarningDark)};
    case KindInformation:
        return {QStringLiteral("Informatie"), QColor(theme::kInformationLight),
                QColor(theme::kInformationDark)};
    case KindConfirmation:
        return {QStringLiteral("Confirmare"), QColor(theme::kConfirmationLight),
                QColor(theme::kConfirmationDark)};
    default:
        return {QStringLiteral("Eroare"), QColor(theme::kErrorLight), QColor(theme::kErrorDark)};
    }
}

// Fixed order of the buttons: caption, mask bit, result, object name.
struct ButtonSpec {
    const char* caption;
    int bit;
    int result;
    const char* name;
};
constexpr ButtonSpec kButtons[4] = {
    {"&Da", BtnDa, ResultDa, "BtnDa"},
    {"&Nu", BtnNu, ResultNu, "BtnNu"},
    {"&Renunt", BtnRenunt, ResultCancel, "BtnRenunt"},
    {"&OK", BtnOK, ResultOK, "BtnOK"},
};

// The ring around the button Enter presses: a dark line outside a white one,
// so it stands out on the light and on the dark end of every band.
class DefaultMark : public QWidget {
public:
    explicit DefaultMark(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("DefaultMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    static constexpr int kWidth = 3; // pixels around the button

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(theme::kMessageText));
        p.fillRect(rect().adjusted(1, 1, -1, -1), Qt::white);
    }
};

} // namespace

MessageDialog::MessageDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Erori"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(339, 171);
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(theme::kMessageBackground));
    pal.setColor(QPalette::WindowText, QColor(theme::kMessageText));
    setPalette(pal);

    top_ = new GradientBand(this);
    top_->setGeometry(0, 0, 339, 49);
    picture_ = new QLabel(top_);
    picture_->setObjectName(QStringLiteral("Picture"));
    picture_->setGeometry(8, 8, 32, 32);
    title_ = new QLabel(top_);
    title_->setObjectName(QStringLiteral("TitleL"));
    title_->setGeometry(48, 16, 285, 20);
    QFont tf(QString::fromLatin1(theme::kCaptionFont));
    tf.setPixelSize(13);
    tf.setBold(true);
    title_->setFont(tf);
    title_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("TextL"));
    text_->setGeometry(8, 56, 321, 65);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);

    bottom_ = new GradientBand(this);
    bottom_->setGeometry(0, 171 - 42, 339, 42);
    mark_ = new DefaultMark(this); // made before the buttons, so it stays under them
    mark_->hide();
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(kButtons[i].caption), this);
        b->setObjectName(QString::fromLatin1(kButtons[i].name));
        b->setCursor(Qt::PointingHandCursor);
        b->resize(72, 25);
        const int result = kButtons[i].result;
        connect(b, &QPushButton::clicked, this, [this, result] { press(result); });
        b->installEventFilter(this);
        buttons_[i] = b;
    }
}

QList<int> MessageDialog::buttonLefts(int shown) {
    QList<int> lefts;
    if (shown <= 0)
        return lefts;
    // The spacing uses 73 for a button's width, as the dialog always did; the
    // buttons themselves are 72 wide.
    const int gap = (342 - 73 * shown) / (shown + 1);
    for (int k = 1; k <= shown; ++k)
        lefts << k * gap + (k - 1) * 73;
    return lefts;
}

int MessageDialog::prepare(const QString& title, const QString& text, int buttons, int kind) {
    result_ = ResultCancel;
    title_->setText(title);
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(u'\r', u'\n');
    text_->setText(body);
    const KindLook look = lookOf(kind);
    picture_->setPixmap(QPixmap::fromImage(artwork::kindPicture(kind)));
    setWindowTitle(look.caption);
    top_->setColors(look.from, look.to);
    bottom_->setColors(look.from, look.to);
    if (kind != KindWarning && kind != KindInformation && kind != KindConfirmation)
        QApplication::beep();

    int shown = 0;
    for (int i = 0; i < 4; ++i) {
        const bool on = (buttons & kButtons[i].bit) != 0;
        buttons_[i]->setVisible(on);
        shown += on ? 1 : 0;
    }
    const QList<int> lefts = buttonLefts(shown);
    int k = 0;
    for (int i = 0; i < 4; ++i)
        if (!buttons_[i]->isHidden())
            buttons_[i]->move(lefts[k++], 138);
    // Enter answers with the answer that loses nothing: Da when the caller
    // says Nu would skip a backup or drop changes; otherwise Nu when the
    // question offers Da and Nu (Da then needs a deliberate choice: its key,
    // a click, or moving to it); otherwise the first shown button.
    QPushButton* takesEnter = nullptr;
    if ((buttons & BtnDefaultDa) && (buttons & BtnDa))
        takesEnter = buttons_[0];
    else if ((buttons & BtnDa) && (buttons & BtnNu))
        takesEnter = buttons_[1];
    for (int i = 0; i < 4 && !takesEnter; ++i)
        if (!buttons_[i]->isHidden())
            takesEnter = buttons_[i];
    for (QPushButton* b : buttons_)
        b->setDefault(b == takesEnter);
    markEnterButton(takesEnter);
    if (takesEnter)
        takesEnter->setFocus();
    return shown;
}

void MessageDialog::markEnterButton(QPushButton* button) {
    for (QPushButton* b : buttons_) {
        QFont f = b->font();
        f.setBold(b == button);
        b->setFont(f);
    }
    mark_->setVisible(button != nullptr);
    if (button) {
        const int w = DefaultMark::kWidth;
        mark_->setGeometry(button->geometry().adjusted(-w, -w, w, w));
    }
}

bool MessageDialog::eventFilter(QObject* watched, QEvent* event) {
    // A button reached with Tab or the arrows is the one Enter presses now:
    // the mark goes with it.
    if (event->type() == QEvent::FocusIn)
        for (QPushButton* b : buttons_)
            if (watched == b)
                markEnterButton(b);
    return QDialog::eventFilter(watched, event);
}

int MessageDialog::Mesaj(const QString& title, const QString& text, int buttons, int kind) {
    if (prepare(title, text, buttons, kind) == 0)
        return ResultCancel;
    exec();
    return result_;
}

void MessageDialog::press(int result) {
    result_ = result;
    accept();
}

} // namespace corvalis
