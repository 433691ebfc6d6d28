/*
 * Loads libpgxview.so from the folder given as the argument, as a host
 * program would, inside a QApplication: a message box the library shows
 * while it loads is reported on standard output ("box: CAPTION|TEXT|ICON")
 * and closed. Then, if the load came back: "loaded register=HR hello=N"
 * and exit code 3; if it was refused: "refused" and exit code 4. A library
 * that ends the process leaves the exit code it chose.
 */
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <dlfcn.h>
#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    QApplication app(argc, argv);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            const char *icon = box->icon() == QMessageBox::Critical ? "critical" : "other";
            std::printf("box: %s|%s|%s\n", qPrintable(box->windowTitle()), qPrintable(box->text()), icon);
            std::fflush(stdout);
            box->accept();
        }
    });
    watch.start(20);
    const std::string path = std::string(argv[1]) + "/libpgxview.so";
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::printf("refused\n");
        return 4;
    }
    using RegisterFn = int (*)();
    using HelloFn = int (*)(int, char *, int);
    auto reg = reinterpret_cast<RegisterFn>(dlsym(library, "DllRegisterServer"));
    auto hello = reinterpret_cast<HelloFn>(dlsym(library, "say_hello"));
    char buffer[260] = {};
    std::printf("loaded register=%d hello=%d\n", reg ? reg() : -1, hello ? hello(0, buffer, sizeof buffer) : -1);
    return 3;
}
