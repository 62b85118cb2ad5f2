// Renders the register window, the editor and the picker with a small fixture
// to PNG files beside the test program, for looking at the screens. The test
// checks that each picture was written and is not blank.
#include "tests/register/ui/RegisterFixture.h"

#include <QCoreApplication>
#include <QImage>
#include <QToolButton>

using namespace corvalis;
using namespace corvalis::test;

namespace {

bool hasSeveralColours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (seen.size() < 4)
                seen.insert(image.pixel(x, y));
    return seen.size() >= 4;
}

QString shotPath(const QString& name) {
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

void saveShot(QWidget& widget, const QString& name) {
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(hasSeveralColours(image)) << name.toStdString();
    EXPECT_TRUE(image.save(shotPath(name))) << name.toStdString();
}

} // namespace

TEST_F(RegisterFixture, RenderScreens) {
    save(position(2026, 13, "Modernizare drum comunal DC 12 Valea Mare - Satu Nou", "1234.5",
                  "1000"));
    save(position(2026, 14, "Retea alimentare cu apa satul Poiana", "2500", "1800.75"));
    save(position(2026, 16, "Studiu de fezabilitate pod peste raul Mures", "45.2", "45.2"));
    save(position(2026, 24, "Reabilitare Scoala gimnaziala nr. 1", "980", "640"));
    save(position(2026, 28, "Microbuz scolar", "300", "300"));
    save(position(2026, 1, "Plan urbanistic general", "120", "60"));
    save(position(2025, 13, "Modernizare drum comunal DC 12 Valea Mare", "800", "800"));
    openWindow(2026);
    window->resize(1086, 680);
    select(2);
    saveShot(*window, "register_window.png");

    control<QLineEdit>("NumeP")->setText("drum");
    control<QComboBox>("CapitolC")->setCurrentIndex(6);
    saveShot(*window, "register_window_filtered.png");

    PositionEditor& editor = window->editor();
    TInvestitie p = store::LoadYear(run.dataFolder, 2026).first();
    editor.LoadPosition(p);
    editor.show();
    saveShot(editor, "position_editor.png");

    editor.setPickerRunner([&](QDialog& picker) {
        picker.show();
        saveShot(picker, "name_picker.png");
        picker.reject();
        return 0;
    });
    editor.findChild<QToolButton*>("LupaDenumire")->click();
    editor.hide();
    for (const char* name : {"register_window.png", "register_window_filtered.png",
                             "position_editor.png", "name_picker.png"})
        EXPECT_TRUE(QFile::exists(shotPath(QString::fromUtf8(name)))) << name;
}
