#include "register/ui/ButtonBand.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalis {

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
    b.accept->setDefault(true);
    b.cancel = new QPushButton(QStringLiteral("Renunt"), band);
    b.cancel->setObjectName(cancelName);
    b.cancel->setAutoDefault(false);
    buttons->addWidget(b.accept);
    buttons->addWidget(b.cancel);
    root->addWidget(band);
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return b;
}

} // namespace corvalis
