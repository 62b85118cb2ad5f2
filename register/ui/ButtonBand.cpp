/*
 * Builds the common frame of the register's dialogs in two calls. setUpDialogFrame styles the
 * dialog and returns a root layout that already holds the body layout. addButtonBand then appends
 * the band frame at the end of that root, so the band sits below every control later added to the
 * body. The band's colour only applies because addButtonBand names its frame "ButtonBand", which
 * the stylesheet written by setUpDialogFrame selects.
 */
#include "register/ui/ButtonBand.h"

#include "core/Theme.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalis {

DialogFrame setUpDialogFrame(QDialog* dialog, const QString& objectName, QSize size,
                             uint32_t bandRgb) {
    dialog->setObjectName(objectName);
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint);
    dialog->setFixedSize(size);
    // Turns a 0xRRGGBB value into the "#rrggbb" text a stylesheet accepts.
    auto css = [](uint32_t rgb) { return QColor(rgb).name(); };
    // The QDialog#name selector keeps the background to this dialog alone, while the QLabel rule
    // colours every label inside it.
    dialog->setStyleSheet(QStringLiteral("QDialog#%1 { background: %2; } QLabel { color: %3; }"
                                         "QFrame#ButtonBand { background: %4; }")
                              .arg(objectName, css(theme::kMessageBackground),
                                   css(theme::kMessageText), css(bandRgb)));
    dialog->setFont(QFont(QString::fromLatin1(theme::kWindowFont), theme::kWindowFontPoints));

    DialogFrame frame;
    frame.root = new QVBoxLayout(dialog);
    frame.root->setContentsMargins(0, 0, 0, 0);
    frame.root->setSpacing(0);
    frame.body = new QVBoxLayout;
    frame.body->setContentsMargins(12, 10, 12, 6);
    // Stretch 1 lets the body take all spare height, which keeps the band pressed to the foot.
    frame.root->addLayout(frame.body, 1);
    return frame;
}

ButtonBand addButtonBand(QDialog* dialog, QVBoxLayout* root, const QString& acceptText,
                         const QString& acceptName, const QString& cancelName) {
    auto* band = new QFrame(dialog);
    band->setObjectName(QStringLiteral("ButtonBand"));
    band->setFixedHeight(44);
    auto* buttons = new QHBoxLayout(band);
    buttons->setContentsMargins(12, 8, 12, 8);
    buttons->addStretch(1);
    ButtonBand b;
    b.accept = new QPushButton(acceptText, band);
    b.accept->setObjectName(acceptName);
    // As the default button, accept takes Enter; cancel is kept from becoming default when it has
    // focus.
    b.accept->setDefault(true);
    b.cancel = new QPushButton(QStringLiteral("Renunt"), band);
    b.cancel->setObjectName(cancelName);
    b.cancel->setAutoDefault(false);
    buttons->addWidget(b.accept);
    buttons->addWidget(b.cancel);
    root->addWidget(band);
    // Only cancelling is wired here; the caller connects the accepting button to its own handler.
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return b;
}

} // namespace corvalis
