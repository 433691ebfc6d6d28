/* The reference rule of QueryInterface (com.h): the same outcome and the
 * same reference taken from a served object, an aggregated one, the class
 * factory and an object its owner keeps alive. */
#include "com_server.h"

#include <gtest/gtest.h>

using namespace qvx::com;

namespace {

constexpr IID kIidProbe = guid("{5A4C1E70-2B7D-4C11-9F0E-3D2A6B8C9E01}");
constexpr IID kIidOther = guid("{5A4C1E70-2B7D-4C11-9F0E-3D2A6B8C9E02}");

class IProbe : public IUnknown {
public:
    virtual int answer() = 0;

protected:
    ~IProbe() = default;
};

/* A served object: counted, aggregatable. */
class Served final : public IProbe, public Aggregatable<Served> {
    friend class Aggregatable<Served>;

public:
    explicit Served(IUnknown *outer) : Aggregatable(outer) { }
    HRESULT QueryInterface(REFIID iid, void **object) override { return controlling()->QueryInterface(iid, object); }
    ULONG AddRef() override { return controlling()->AddRef(); }
    ULONG Release() override { return controlling()->Release(); }
    int answer() override { return 1; }
    IUnknown *find_interface(REFIID iid) { return iid == kIidProbe ? static_cast<IProbe *>(this) : nullptr; }
};

/* An object its owner keeps alive: counts nothing. */
class OwnerHeld final : public IProbe {
public:
    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        const bool known = iid == IID_IUnknown || iid == kIidProbe;
        return hand_out(known ? static_cast<IProbe *>(this) : nullptr, object);
    }
    ULONG AddRef() override
    {
        ++add_refs;
        return 1;
    }
    ULONG Release() override { return 1; }
    int answer() override { return 2; }
    int add_refs = 0;
};

HRESULT make_served(IUnknown *outer, REFIID iid, void **object)
{
    return Aggregatable<Served>::create_object(outer, iid, object, [](IUnknown *o) { return new Served(o); });
}

ClassFactory factory(&make_served);

} // namespace

TEST(ComReferenceRule, EveryKindOfObjectHandsOutAlike)
{
    IUnknown *served = nullptr;
    ASSERT_EQ(make_served(nullptr, IID_IUnknown, reinterpret_cast<void **>(&served)), S_OK);
    OwnerHeld owned;
    const struct {
        const char *name;
        IUnknown *object;
        IID known;
    } table[] = {
        {"served", served, kIidProbe},
        {"class factory", &factory, IID_IClassFactory},
        {"owner-held", &owned, kIidProbe},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.object->QueryInterface(row.known, nullptr), E_POINTER);
        void *got = reinterpret_cast<void *>(1);
        EXPECT_EQ(row.object->QueryInterface(kIidOther, &got), E_NOINTERFACE);
        EXPECT_EQ(got, nullptr) << "a failed request leaves the pointer null";
        const int owned_refs = owned.add_refs;
        EXPECT_EQ(row.object->QueryInterface(row.known, &got), S_OK);
        ASSERT_NE(got, nullptr);
        if (row.object == served) {
            /* one reference for the caller: two now, one after its Release */
            EXPECT_EQ(served->AddRef(), 3u);
            served->Release();
        }
        if (row.object == &owned) {
            EXPECT_EQ(owned.add_refs, owned_refs + 1) << "the reference is taken, though it counts nothing";
        }
        static_cast<IUnknown *>(got)->Release();
    }
    served->Release();
}

TEST(ComReferenceRule, AggregatedObjectHandsOutOnlyItsOwnUnknown)
{
    OwnerHeld outer;
    void *got = nullptr;
    EXPECT_EQ(make_served(&outer, kIidProbe, &got), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(got, nullptr);
    IUnknown *inner = nullptr;
    ASSERT_EQ(make_served(&outer, IID_IUnknown, reinterpret_cast<void **>(&inner)), S_OK);
    /* its own unknown finds the interface; the interface's IUnknown calls
     * go to the outer object */
    IProbe *probe = nullptr;
    ASSERT_EQ(inner->QueryInterface(kIidProbe, reinterpret_cast<void **>(&probe)), S_OK);
    EXPECT_EQ(probe->answer(), 1);
    const int before = outer.add_refs;
    void *through = nullptr;
    EXPECT_EQ(probe->QueryInterface(kIidProbe, &through), S_OK);
    EXPECT_EQ(static_cast<IProbe *>(through)->answer(), 2) << "the outer object answered";
    EXPECT_EQ(outer.add_refs, before + 1) << "the outer object took the reference";
    probe->Release(); /* goes to the outer object */
    inner->Release(); /* the last reference of the inner object */
    EXPECT_FALSE(module_in_use());
}
