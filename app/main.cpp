/*
 * Sets high-DPI scaling before QApplication is built and registers resources and built-in pages.
 * It then runs the main window inside a scope, so the window is destroyed before the serial lines
 * shut down.
 */
#include "builtinpages.h"
#include "mainwindow.h"
#include "resourceinit.h"
#include "serialportregistry.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    rivudoInitResources();
    registerBuiltinPages();
    int result = 0;
    {
        MainWindow window;
        window.applyStoredLanguage();
        window.show();
        result = app.exec();
    }
    // The serial lines close while the application is still there.
    SerialPortRegistry::shutdown();
    return result;
}
