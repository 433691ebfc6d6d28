/*
 * Loads the page viewer library from the program directory and runs its DllRegisterServer, which
 * must return 0. It then checks the say_hello reply against kPageViewerHello.
 */
#include "page_viewer_registration.h"

#include <com.h>
#include <loader.h>
#include <trace.h>

#include <cstring>

bool register_page_viewer(const QString &program_dir)
{
    const std::string path = (program_dir + u'/' + QLatin1String(kPageViewerLibrary)).toStdString();
    qvx::com::SharedLibrary library;
    if (!library.open(path))
        return false;
    using RegisterFn = qvx::com::HRESULT (*)();
    using HelloFn = int (*)(int, char *, int);
    auto register_server = library.function<RegisterFn>("DllRegisterServer");
    if (!register_server || register_server() != 0)
        return false;
    bool identified = false;
    if (auto say_hello = library.function<HelloFn>("say_hello")) {
        char buffer[260] = {};
        // Both the return value 1 and an exact text match are needed. A missing say_hello export
        // leaves identified false.
        identified = say_hello(0, buffer, sizeof buffer) == 1
                     && std::strncmp(buffer, kPageViewerHello, sizeof buffer) == 0;
    }
    // Reached whenever registration succeeded, whatever the identification gave.
    qvx::platform::fs_trace("Reg pgxview ok!");
    return identified;
}
