// Entry of the desktop program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvalis"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("CORVALIS  ver.1.0001"));
    window.setCentralWidget(new QLabel(QStringLiteral("Corvalis")));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
