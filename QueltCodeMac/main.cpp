#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The preferences (QSettings) live under these names: ~/.config/QueltCode/QueltCode.conf.
    QApplication::setOrganizationName(QStringLiteral("QueltCode"));
    QApplication::setApplicationName(QStringLiteral("QueltCode"));
    QApplication::setApplicationVersion(QStringLiteral(QUELT_APP_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("QueltCode"));
    window.setMinimumSize(960, 640);
    window.resize(1200, 760);
    window.show();
    return app.exec();
}
