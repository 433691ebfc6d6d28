/*
 * qvfs-get URL [-o FILE]: resolves a "qvfs:" URL through the linkbridge
 * component exactly as the viewer's browser does (load the library from
 * the program directory, register it, get the class factory, Start with a
 * sink, Read until S_FALSE) and prints every report the handler makes and
 * the outcome. The bytes go to FILE when given. Package authors use it to
 * see why a page does not load. A "#fragment" is cut off first, as a
 * browser does before it asks for a page.
 *
 * Exit status: 0 served, 1 not served, 2 usage or component failure.
 */
#include "internet_protocol.h"
#include "linkbridge.h"
#include "loader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qvx::com;
using namespace qvx::linkbridge;

namespace {

const char *status_name(ULONG status)
{
    switch (status) {
    case BINDSTATUS_FINDINGRESOURCE:
        return "FINDINGRESOURCE";
    case BINDSTATUS_MIMETYPEAVAILABLE:
        return "MIMETYPEAVAILABLE";
    case BINDSTATUS_CACHEFILENAMEAVAILABLE:
        return "CACHEFILENAMEAVAILABLE";
    default:
        return "?";
    }
}

/* Prints what the handler reports; it lives on main's stack and counts no
 * references (an object its owner keeps alive, com.h). */
class PrintingSink final : public IInternetProtocolSink {
public:
    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        const bool known = iid == IID_IUnknown || iid == IID_IInternetProtocolSink;
        return hand_out(known ? static_cast<IInternetProtocolSink *>(this) : nullptr, object);
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT ReportProgress(ULONG status, const char *text) override
    {
        std::printf("ReportProgress  %2u %-22s %s\n", status, status_name(status), text ? text : "");
        return S_OK;
    }
    HRESULT ReportData(DWORD flags, ULONG progress, ULONG progress_max) override
    {
        std::printf("ReportData      flags 0x%X%s, %u of %u bytes\n", flags,
                    (flags & BSCF_DATAFULLYAVAILABLE) ? " (DATAFULLYAVAILABLE)" : "", progress, progress_max);
        return S_OK;
    }
    HRESULT ReportResult(HRESULT result, DWORD error, const char *text) override
    {
        std::printf("ReportResult    0x%08X, error %u%s%s\n", static_cast<uint32_t>(result), error, text ? ", " : "",
                    text ? text : "");
        reported_result = true;
        return S_OK;
    }
    bool reported_result = false;
};

std::string program_dir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

int usage()
{
    std::fprintf(stderr,
                 "usage: qvfs-get URL [-o FILE]\n"
                 "  e.g. qvfs-get 'qvfs:vx.qpk:/Orkan-VX/Orkan-VX_um/index.htm' -o index.htm\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const char *url = nullptr, *out_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            out_path = argv[++i];
        else if (!url && argv[i][0] != '-')
            url = argv[i];
        else
            return usage();
    }
    if (!url)
        return usage();
    const std::string request(url, std::strcspn(url, "#"));

    const std::string library = program_dir() + "/" + kLibraryFile;
    {
        SharedLibrary lib(library);
        auto reg = lib.function<DllRegisterServerFn>("DllRegisterServer");
        if (!reg) {
            std::fprintf(stderr, "qvfs-get: cannot load %s: %s\n", library.c_str(),
                         SharedLibrary::last_error().c_str());
            return 2;
        }
        HRESULT hr = reg();
        if (failed(hr))
            std::fprintf(stderr, "qvfs-get: DllRegisterServer failed: 0x%08X\n", static_cast<uint32_t>(hr));
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr = get_class_object(CLSID_VXUrlProtocol, IID_IClassFactory, factory.put());
    if (failed(hr) || !factory) {
        std::fprintf(stderr, "qvfs-get: class %s not available: 0x%08X\n", guid_string(CLSID_VXUrlProtocol).c_str(),
                     static_cast<uint32_t>(hr));
        return 2;
    }
    ComPtr<IInternetProtocol> protocol;
    hr = factory->CreateInstance(nullptr, IID_IInternetProtocol, protocol.put());
    if (failed(hr) || !protocol) {
        std::fprintf(stderr, "qvfs-get: CreateInstance failed: 0x%08X\n", static_cast<uint32_t>(hr));
        return 2;
    }

    std::printf("URL             %s\n", request.c_str());
    PrintingSink sink;
    hr = protocol->Start(request.c_str(), &sink, nullptr, 0, 0);
    std::printf("Start           0x%08X%s\n", static_cast<uint32_t>(hr),
                hr == INET_E_USE_DEFAULT_PROTOCOLHANDLER ? " (INET_E_USE_DEFAULT_PROTOCOLHANDLER: not served)"
                    : hr == E_PACKAGE_BUSY               ? " (E_PACKAGE_BUSY: another program holds the package)"
                                                         : "");
    std::vector<char> data;
    if (succeeded(hr)) {
        char buffer[65536];
        for (;;) {
            ULONG n = 0;
            HRESULT r = protocol->Read(buffer, sizeof buffer, &n);
            data.insert(data.end(), buffer, buffer + n);
            if (r != S_OK || n == 0)
                break;
        }
    }
    protocol->Terminate(0);
    std::printf("Read            %zu bytes\n", data.size());

    if (out_path && succeeded(hr)) {
        FILE *f = std::fopen(out_path, "wb");
        if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size()) {
            std::fprintf(stderr, "qvfs-get: cannot write %s\n", out_path);
            if (f)
                std::fclose(f);
            return 2;
        }
        std::fclose(f);
        std::printf("Written to      %s\n", out_path);
    }
    std::printf("Result          %s\n", succeeded(hr) && sink.reported_result ? "served" : "not served");
    protocol.reset();
    factory.reset();
    SharedLibrary lib(library);
    if (auto unreg = lib.function<DllUnregisterServerFn>("DllUnregisterServer"))
        unreg();
    return succeeded(hr) && sink.reported_result ? 0 : 1;
}
