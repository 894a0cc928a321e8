#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillomar"));

    // Command-line words (PATH=... and the like) are accepted; start-up does not use them yet.
    QMainWindow mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Quillomar"));
    mainWindow.resize(1024, 768);
    mainWindow.show();
    return app.exec();
}
