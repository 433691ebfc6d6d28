/* The linkbridge library as its hosts use it: registration in the class
 * registry, class objects through the loader with their diagnostic
 * messages, aggregation, unloading, and the purge when it is loaded. */
#include "class_registry.h"
#include "internet_protocol.h"
#include "linkbridge.h"
#include "loader.h"
#include "mailslot.h"
#include "qvfs_url.h"
#include "runtime_dir.h"
#include "scratch_env.h"
#include "temp_copy.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

using namespace qvx::com;
using namespace qvx::linkbridge;

namespace {

// If readlink fails the path is empty, find_last_of gives npos and substr returns an empty string.
std::string program_dir()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(0, path.find_last_of('/'));
}

// If realpath fails, the unresolved path comes back so that SetUp's open reports the problem. The
// registration test expects InprocServer32 to hold exactly this resolved path.
std::string library_path()
{
    char resolved[PATH_MAX];
    std::string p = program_dir() + "/" + kLibraryFile;
    return realpath(p.c_str(), resolved) ? resolved : p;
}

// Its GUID is the one the loader's first diagnostic message carries for CLSID_VXUrlProtocol.
const std::string kClsidKey = "Software\\Classes\\CLSID\\{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}";

class ModuleTest : public ::testing::Test {
protected:
    // env is declared before library, so the scratch environment exists before SetUp opens the
    // library and outlives it on destruction. A failed ASSERT here ends the test before the body
    // runs.
    void SetUp() override
    {
        ASSERT_TRUE(library.open(library_path())) << SharedLibrary::last_error();
        reg = library.function<DllRegisterServerFn>("DllRegisterServer");
        unreg = library.function<DllUnregisterServerFn>("DllUnregisterServer");
        install = library.function<DllInstallFn>("DllInstall");
        can_unload = library.function<DllCanUnloadNowFn>("DllCanUnloadNow");
        get_object = library.function<DllGetClassObjectFn>("DllGetClassObject");
        ASSERT_TRUE(reg && unreg && install && can_unload && get_object);
    }
    ScratchEnv env;
    SharedLibrary library;
    DllRegisterServerFn reg = nullptr;
    DllUnregisterServerFn unreg = nullptr;
    DllInstallFn install = nullptr;
    DllCanUnloadNowFn can_unload = nullptr;
    DllGetClassObjectFn get_object = nullptr;
};

} // namespace

TEST_F(ModuleTest, RegistrationWritesItsKeysAndRemovesThemAgain)
{
    // A default ClassRegistry resolves to the scratch environment's registry file, which the next
    // line checks.
    ClassRegistry registry;
    EXPECT_EQ(registry.path(), env.registry_file());
    /* someone else's class and a stale value under ours */
    ASSERT_TRUE(registry.set_value("Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32",
                                   "", "/x/other.so"));
    ASSERT_TRUE(registry.set_value(kClsidKey + "\\Stale", "", "old"));

    // An empty name in the table means the key's default value. The qvfs key also gets an "URL
    // Protocol" value that is present but empty.
    ASSERT_EQ(reg(), S_OK);
    struct Value {
        std::string key, name, value;
    } expected[] = {
        {"Software\\Classes\\AppID\\{0341600D-078E-4A2A-B3F7-353287A66495}", "", "linkbridge"},
        {"Software\\Classes\\AppID\\linkbridge.DLL", "AppID", "{0341600D-078E-4A2A-B3F7-353287A66495}"},
        {"Software\\Classes\\linkbridge.VXUrlProtocol.1", "", "VXUrlProtocol Class"},
        {"Software\\Classes\\linkbridge.VXUrlProtocol.1\\CLSID", "", "{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}"},
        {"Software\\Classes\\linkbridge.VXUrlProtocol", "", "VXUrlProtocol Class"},
        {"Software\\Classes\\linkbridge.VXUrlProtocol\\CLSID", "", "{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}"},
        {"Software\\Classes\\linkbridge.VXUrlProtocol\\CurVer", "", "linkbridge.VXUrlProtocol.1"},
        {kClsidKey, "", "VXUrlProtocol Class"},
        {kClsidKey + "\\ProgID", "", "linkbridge.VXUrlProtocol.1"},
        {kClsidKey + "\\VersionIndependentProgID", "", "linkbridge.VXUrlProtocol"},
        {kClsidKey + "\\InprocServer32", "", library_path()},
        {kClsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kClsidKey + "\\TypeLib", "", "{9B109FDC-A061-4DB0-BDC8-B7F6FA984CBA}"},
        {"Software\\Classes\\qvfs", "", "URL:qvfs Protocol Handler"},
        {"Software\\Classes\\qvfs", "URL Protocol", ""},
        {"Software\\Classes\\qvfs", "DefaultIcon", "iexplorer.exe"},
        {"Software\\Classes\\qvfs\\shell\\open\\command", "", "iexplorer.exe %1"},
    };
    for (const auto &v : expected) {
        SCOPED_TRACE(v.key + " / " + v.name);
        EXPECT_EQ(registry.value(v.key, v.name), v.value);
    }
    EXPECT_TRUE(registry.key_exists(kClsidKey + "\\Programmable"));
    // The stale subkey disappearing shows that registration deletes the class key before writing
    // it.
    EXPECT_FALSE(registry.key_exists(kClsidKey + "\\Stale")) << "the class key is rewritten whole";
    /* registering twice changes nothing */
    auto before = registry.read();
    ASSERT_EQ(reg(), S_OK);
    // Comparing the whole registry read before and after shows a second registration leaves every
    // value unchanged.
    EXPECT_EQ(registry.read(), before);

    ASSERT_EQ(unreg(), S_OK);
    for (const char *gone :
         {"Software\\Classes\\AppID\\{0341600D-078E-4A2A-B3F7-353287A66495}",
          "Software\\Classes\\AppID\\linkbridge.DLL", "Software\\Classes\\linkbridge.VXUrlProtocol.1",
          "Software\\Classes\\linkbridge.VXUrlProtocol", "Software\\Classes\\qvfs\\shell"}) {
        EXPECT_FALSE(registry.key_exists(gone)) << gone;
    }
    // Unregistering removes the class key and its own keys. It keeps the shared AppID and CLSID
    // parents, the qvfs key's default value (only its shell subtree goes) and the unrelated class.
    EXPECT_FALSE(registry.key_exists(kClsidKey));
    /* keys that are never removed, and other classes */
    EXPECT_TRUE(registry.key_exists("Software\\Classes\\AppID"));
    EXPECT_TRUE(registry.key_exists("Software\\Classes\\CLSID"));
    EXPECT_EQ(registry.value("Software\\Classes\\qvfs", ""), "URL:qvfs Protocol Handler");
    EXPECT_EQ(registry.value("Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32"),
              "/x/other.so");

    /* DllInstall: "user" in any case; install registers, uninstall removes */
    EXPECT_EQ(install(true, "USER"), S_OK);
    // DllInstall with true registers just as DllRegisterServer does, and the "USER" argument is
    // matched regardless of case.
    EXPECT_EQ(registry.value(kClsidKey + "\\InprocServer32"), library_path());
    EXPECT_EQ(install(false, "user"), S_OK);
    EXPECT_FALSE(registry.key_exists(kClsidKey));
}

TEST_F(ModuleTest, ClassObjectsThroughTheLoaderTellTheMailslot)
{
    ComPtr<IClassFactory> factory;
    // The loader looks the class up in the registry, so before registration it refuses without
    // loading anything.
    EXPECT_EQ(get_class_object(CLSID_VXUrlProtocol, IID_IClassFactory, factory.put()), CLASS_E_CLASSNOTAVAILABLE)
        << "not registered yet";
    ASSERT_EQ(reg(), S_OK);

    qvx::platform::MailslotServer diagnostics;
    // The reader must exist before the call: the mailslot tests show a send fails when nobody is
    // listening, so later messages would be lost.
    ASSERT_TRUE(diagnostics.create("\\\\.\\mailslot\\sample_mailslot"));
    ASSERT_EQ(get_class_object(CLSID_VXUrlProtocol, IID_IClassFactory, factory.put()), S_OK);
    ASSERT_TRUE(factory);
    auto info = diagnostics.info();
    // Each message is a braced 38-character GUID plus its NUL, giving 39 bytes. The first carries
    // the class id that was asked for.
    EXPECT_EQ(info.count, 2u);
    EXPECT_EQ(info.next_size, 39);
    std::array<std::string, 2> texts;
    for (auto &t : texts) {
        auto m = diagnostics.read();
        ASSERT_TRUE(m);
        t.assign(m->begin(), m->end());
    }
    EXPECT_EQ(texts[0], std::string("{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}", 39));
    EXPECT_EQ(texts[1], std::string("{00000001-0000-0000-C000-000000000046}", 39));

    /* a class whose server is named by a bare library name is refused:
     * the loader never searches the system's library path */
    {
        ClassRegistry registry;
        // A bare library name in InprocServer32 is refused. The mailslot staying empty shows the
        // library's DllGetClassObject never ran, since that is what sends the messages.
        constexpr CLSID bare = guid("{22222222-2222-3333-4444-555555555555}");
        ASSERT_TRUE(
            registry.set_value("Software\\Classes\\CLSID\\{22222222-2222-3333-4444-555555555555}\\InprocServer32", "",
                               "liblinkbridge.so"));
        ComPtr<IUnknown> refused;
        EXPECT_EQ(get_class_object(bare, IID_IClassFactory, refused.put()), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(diagnostics.info().count, 0u) << "no library was loaded";
    }

    /* another class: messages still sent, class refused */
    ComPtr<IUnknown> none;
    constexpr CLSID other = guid("{11111111-2222-3333-4444-555555555555}");
    // Calling the library's DllGetClassObject directly for an unknown class still sends both
    // messages before refusing. The queue was emptied above and the refused load added nothing, so
    // the count is exactly 2.
    EXPECT_EQ(get_object(other, IID_IClassFactory, none.put()), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(diagnostics.info().count, 2u);

    /* the library stays in use while objects or locks exist */
    ComPtr<IInternetProtocol> protocol;
    // A live instance keeps DllCanUnloadNow at S_FALSE. After the instance goes, a server lock
    // alone still holds it there. Only unlocking through a fresh factory and releasing that
    // factory lets it return S_OK.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IInternetProtocol, protocol.put()), S_OK);
    EXPECT_EQ(can_unload(), S_FALSE);
    protocol.reset();
    EXPECT_EQ(factory->LockServer(true), S_OK);
    factory.reset();
    EXPECT_EQ(can_unload(), S_FALSE);
    ASSERT_EQ(get_object(CLSID_VXUrlProtocol, IID_IClassFactory, factory.put()), S_OK);
    EXPECT_EQ(factory->LockServer(false), S_OK);
    factory.reset();
    EXPECT_EQ(can_unload(), S_OK);
}

namespace {

/* A controlling object that counts the references given to it. */
class Outer final : public IUnknown {
public:
    // Every query is refused, so the outer object serves only as a reference counter for the
    // aggregated one.
    HRESULT QueryInterface(REFIID, void **object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Neither method deletes anything; the object lives on the stack and refs starts at 1 for that
    // owner.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

} // namespace

TEST_F(ModuleTest, AggregatedObjectsDelegateToTheirOuterObject)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(get_object(CLSID_VXUrlProtocol, IID_IClassFactory, factory.put()), S_OK);
    Outer outer;
    ComPtr<IUnknown> refused;
    // With an outer object, only IID_IUnknown may be requested. Asking for any other interface
    // fails with CLASS_E_NOAGGREGATION.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IInternetProtocol, refused.put()), CLASS_E_NOAGGREGATION);

    IUnknown *inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void **>(&inner)), S_OK);
    IInternetProtocol *protocol = nullptr;
    // The queried interface forwards AddRef and Release to the outer object. refs goes 1→2 on the
    // query, 3 after AddRef and back to 1 after two Releases, while the inner reference keeps the
    // object alive.
    ASSERT_EQ(inner->QueryInterface(IID_IInternetProtocol, reinterpret_cast<void **>(&protocol)), S_OK);
    /* an aggregated object's interfaces count on the outer object */
    EXPECT_EQ(outer.refs, 2u);
    protocol->AddRef();
    EXPECT_EQ(outer.refs, 3u);
    protocol->Release();
    protocol->Release();
    EXPECT_EQ(outer.refs, 1u);
    char b;
    ULONG n = 1;
    // Read on a protocol that was never started returns S_FALSE.
    EXPECT_EQ(protocol->Read(&b, 1, &n), S_FALSE);
    EXPECT_EQ(can_unload(), S_FALSE);
    inner->Release(); /* the outer object lets go: the object is destroyed */
    factory.reset();
    // Once the inner reference and the factory are released, no objects or locks remain, so
    // unloading is allowed.
    EXPECT_EQ(can_unload(), S_OK);
}

TEST(QvfsGet, ResolvesLikeTheBrowserAndPurgesOnLoad)
{
    ScratchEnv env;
    const std::string package = env.root() + "/g.qpk";
    // The package holds one entry, /d/x.pdf, whose content is "%PDF". The saved file is compared
    // against this later.
    ASSERT_TRUE(make_package(package, {{"/d/x.pdf", "%PDF"}}));
    ASSERT_TRUE(qvx::platform::ensure_private_dir(env.copies()));
    {
        // The stale file is named like a temporary copy but belongs to no running process, so the
        // purge should delete it.
        std::ofstream(env.copies() + "/qvfs_tempOLD.htm") << "stale";
    }
    /* this process's copy, as a running viewer holds one */
    qvx::linkbridge::TempCopyFile file;
    // This copy belongs to the test process itself and must survive another program loading the
    // library.
    const std::string held = qvx::linkbridge::write_temp_copy(file, {'h', 'i'}, package, "/d/held.htm");
    ASSERT_FALSE(held.empty());

    // The lambda runs qvfs-get from beside the test binary through the shell, with stderr merged
    // into the output. It returns the exit status, or -1 if popen fails. Arguments are
    // single-quoted because the URL contains characters the shell would treat specially.
    auto run = [&](const std::string &args, std::string &out) {
        std::string cmd = program_dir() + "/qvfs-get " + args + " 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        out.clear();
        char buf[512];
        while (p && fgets(buf, sizeof buf, p))
            out += buf;
        return p ? WEXITSTATUS(pclose(p)) : -1;
    };
    std::string out;
    const std::string saved = env.root() + "/x.pdf";
    EXPECT_EQ(run("'qvfs:" + package + ":/d/x.pdf' -o " + saved, out), 0) << out;
    // Running qvfs-get loads the library in a separate process, and that load deletes the stale
    // copy but not the one held by this process.
    EXPECT_NE(access((env.copies() + "/qvfs_tempOLD.htm").c_str(), F_OK), 0) << "loading the library purges copies";
    EXPECT_EQ(access(held.c_str(), F_OK), 0) << "another program's load leaves a running process's copies";
    for (const char *line : {"ReportProgress   1 FINDINGRESOURCE        QVXFS",
                             "ReportProgress  13 MIMETYPEAVAILABLE      application/pgx",
                             "ReportData      flags 0x8 (DATAFULLYAVAILABLE), 4 of 4 bytes",
                             "ReportResult    0x00000000", "Result          served"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    std::ifstream in(saved);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "%PDF");

    /* a fragment is cut off as a browser does; a query falls back to the name */
    EXPECT_EQ(run("'qvfs:" + package + ":/d/x.pdf#page=2'", out), 0) << out;
    // The URL line shows the "#page=2" fragment already stripped. The query form on the next line
    // still succeeds because lookup falls back to the entry name.
    EXPECT_NE(out.find("URL             qvfs:" + package + ":/d/x.pdf\n"), std::string::npos) << out;
    EXPECT_EQ(run("'qvfs:" + package + ":/d/x.pdf?v=1#top'", out), 0) << out;

    // A missing entry exits with status 1, reports 0x800C0011 and sends no progress lines. Running
    // with no arguments exits with status 2.
    EXPECT_EQ(run("'qvfs:" + package + ":/d/none.htm'", out), 1) << out;
    EXPECT_NE(out.find("0x800C0011"), std::string::npos) << out;
    EXPECT_EQ(out.find("ReportProgress"), std::string::npos) << out;
    EXPECT_EQ(run("", out), 2);
}
