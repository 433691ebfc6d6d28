/*
 * The text of a page document, from the optional PDF text module loaded
 * beside the engine; no module, no text.
 */
#include "pdf_text.h"
#include "trace.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace qvx::se {

namespace {

using PdfTextFn = int (*)(const char *, std::size_t, void (*)(void *, int, const char *, std::size_t), void *);

constexpr const char *kModuleName = "libqvx_se_pdf.so";

std::string directory_of(const std::string &path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/* The module sits beside the engine's own library (or, where the engine is
 * linked into a program, beside the program). Loaded once; never unloaded. */
PdfTextFn load_module()
{
    static const PdfTextFn function = []() -> PdfTextFn {
        std::string candidates[2];
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(&load_module), &info) && info.dli_fname) {
            char resolved[PATH_MAX];
            if (realpath(info.dli_fname, resolved))
                candidates[0] = directory_of(resolved);
        }
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            exe[n] = '\0';
            candidates[1] = directory_of(exe);
        }
        for (const std::string &dir : candidates) {
            if (dir.empty())
                continue;
            std::string path = dir + kModuleName;
            if (void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                if (auto fn = reinterpret_cast<PdfTextFn>(dlsym(module, "qvx_se_pdf_text")))
                    return fn;
                dlclose(module);
            }
        }
        qvx::platform::fs_trace("qvx_se: page documents are indexed by name only: %s not loaded", kModuleName);
        return nullptr;
    }();
    return function;
}

void collect(void *context, int field, const char *text, std::size_t length)
{
    auto *out = static_cast<PdfText *>(context);
    (field == 0 ? out->title : out->body).assign(text, length);
}

} // namespace

std::optional<PdfText> pdf_text(std::string_view bytes)
{
    PdfTextFn function = load_module();
    if (!function)
        return std::nullopt;
    PdfText out;
    if (!function(bytes.data(), bytes.size(), &collect, &out))
        return std::nullopt;
    return out;
}

} // namespace qvx::se
