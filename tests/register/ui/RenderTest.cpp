// Renders the register window, the editor and the picker with a small fixture
// to PNG files, for looking at the screens: into the folder named by
// CORVALIS_SCREENS_DIR when it is set, else beside the test program. The test
// checks that each picture was written and is not blank.
#include "tests/register/ui/RegisterFixture.h"

#include "app/ui/FieldNotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QToolButton>

using namespace corvalis;
using namespace corvalis::test;

namespace {

// Samples every seventh pixel in each direction and stops collecting once four distinct colours
// are seen, so a blank or single-colour picture (for example all white, one colour) fails while
// any real screen passes quickly.
bool hasSeveralColours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (seen.size() < 4)
                seen.insert(image.pixel(x, y));
    return seen.size() >= 4;
}

QString shotPath(const QString& name) {
    QString folder = qEnvironmentVariable("CORVALIS_SCREENS_DIR");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    // Creates the folder if it does not exist, so the save below does not fail on a fresh screens
    // folder.
    QDir().mkpath(folder);
    return folder + u'/' + name;
}

void saveImage(const QImage& image, const QString& name) {
    // Both checks are non-fatal and carry the file name, so one bad picture does not stop the
    // remaining shots.
    EXPECT_TRUE(hasSeveralColours(image)) << name.toStdString();
    EXPECT_TRUE(image.save(shotPath(name))) << name.toStdString();
}

void saveShot(QWidget& widget, const QString& name) {
    saveImage(widget.grab().toImage(), name);
}

// A window with the balloon (a window of its own) drawn where it stands.
void saveWithNotice(QWidget& window, FieldNotice& notice, const QString& name) {
    // The notice is a window of its own, so its pos() is in screen coordinates; subtracting the
    // window's screen origin puts it in the window's coordinates.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    const QRect noticeRect(notice.pos() - origin, notice.size());
    // The union can start at negative coordinates, for example a notice at (-20, 300) gives a
    // top-left of (-20, 0), so both drawings below are shifted by minus that corner to land inside
    // the image.
    const QRect all = window.rect().united(noticeRect);
    QImage image(all.size(), QImage::Format_ARGB32_Premultiplied);
    // Fills the parts covered by neither grab so they are not left undefined.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPixmap(-all.topLeft(), window.grab());
    painter.drawPixmap(noticeRect.topLeft() - all.topLeft(), notice.grab());
    // The painter must be finished before the image is checked and saved.
    painter.end();
    saveImage(image, name);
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
    // The file name comes from the actual minimum size, while the final check expects
    // register_window_980x660.png, so a different minimum size fails that check.
    for (const QSize size : {window->minimumSize(), QSize(1920, 1080)}) {
        window->resize(size);
        window->layout()->activate();
        QCoreApplication::processEvents(); // the grid lays out its columns
        saveShot(*window,
                 QStringLiteral("register_window_%1x%2.png").arg(size.width()).arg(size.height()));
    }
    // Restores the first shot's size so the later window shots match it.
    window->resize(1086, 680);

    control<QLineEdit>("NumeP")->setText("drum");
    control<QComboBox>("CapitolC")->setCurrentIndex(6);
    saveShot(*window, "register_window_filtered.png");

    PositionEditor& editor = window->editor();
    TInvestitie p = store::LoadYear(run.dataFolder, 2026).first();
    editor.LoadPosition(p);
    editor.show();
    saveShot(editor, "position_editor.png");

    // A wrong amount: the save shows the balloon at the grid.
    auto* grid = editor.findChild<QTableWidget*>("Valori");
    grid->item(1, 3)->setText("1.234,5");
    FieldNotice notice;
    // Routes the editor's notice to a local FieldNotice that can be grabbed; the hook is cleared
    // right after the click.
    prompter.noticeShown = [&](QWidget* control, const QString& message) {
        notice.showAt(control, message);
    };
    editor.findChild<QPushButton*>("MemoBut")->click();
    prompter.noticeShown = {};
    ASSERT_TRUE(notice.isVisible());
    saveWithNotice(editor, notice, "position_editor_notice.png");
    notice.hide();

    // Replaces running the picker: it is shown, grabbed, rejected, and 0 (QDialog::Rejected) is
    // returned, so the test never waits in a modal loop.
    editor.setPickerRunner([&](QDialog& picker) {
        picker.show();
        saveShot(picker, "name_picker.png");
        picker.reject();
        return 0;
    });
    editor.findChild<QToolButton*>("LupaDenumire")->click();
    editor.hide();
    // These names must match the ones saved above.
    for (const char* name :
         {"register_window.png", "register_window_980x660.png", "register_window_1920x1080.png",
          "register_window_filtered.png", "position_editor.png", "position_editor_notice.png",
          "name_picker.png"})
        EXPECT_TRUE(QFile::exists(shotPath(QString::fromUtf8(name)))) << name;
}
