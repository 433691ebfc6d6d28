/*
 * register_page_viewer: registers the page viewer component of the program
 * directory and checks the text it identifies itself with.
 */
#include "page_viewer_registration.h"

#include <com.h>
#include <loader.h>
#include <pgxview.h>
#include <trace.h>

#include <cstring>

bool page_viewer_identified(int result, const char *buffer, int size)
{
    if (result != 1 || !buffer || size <= 0)
        return false;
    /* The text up to its terminating zero, which must lie in the buffer. */
    const void *end = std::memchr(buffer, '\0', static_cast<std::size_t>(size));
    return end && std::strcmp(buffer, qvx::pgxview::kHelloText) == 0;
}

bool register_page_viewer(const QString &program_dir)
{
    const std::string path = (program_dir + u'/' + QLatin1String(qvx::pgxview::kLibraryFile)).toStdString();
    qvx::com::SharedLibrary library;
    if (!library.open(path))
        return false;
    auto register_server = library.function<qvx::com::DllRegisterServerFn>("DllRegisterServer");
    if (!register_server || register_server() != qvx::com::S_OK)
        return false;
    bool identified = false;
    if (auto say_hello = library.function<qvx::pgxview::SayHelloFn>("say_hello")) {
        char buffer[260] = {};
        const int result = say_hello(0, buffer, sizeof buffer);
        identified = page_viewer_identified(result, buffer, sizeof buffer);
    }
    qvx::platform::fs_trace("Reg pgxview ok!");
    return identified;
}
