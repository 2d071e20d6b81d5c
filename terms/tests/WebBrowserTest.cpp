/*
 * Runs WebBrowser against the system's real browser control, in real windows on the test's own
 * thread. The HostedBrowser fixture initialises OLE, builds a frame with a child area and creates
 * the host there; the cases then call the host's COM methods directly, as the control would, or
 * watch their effect on the control. Calls from another thread are served only while the creating
 * thread handles messages, so cases that wait for such a call or for loading go through PumpUntil.
 * The last case has no fixture, because it needs a thread on which OLE was not initialised.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "terms/WebBrowser.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Serves the thread's messages until done() holds or about ten seconds have passed.
bool PumpUntil(const std::function<bool()>& done)
{
    // Each round empties the queue and then sleeps up to 10 ms, waking early for new messages. A
    // condition set by another thread without a message is therefore noticed at the next round,
    // about 10 ms later.
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    // Asked once more, because the last round may have been the one that fulfilled the condition.
    return done();
}

// A host on a 654 x 400 browser area inside a top-level window, as the terms window has
// it. The host is never deleted, just as in the program; only the Shutdown case takes
// the control down.
class HostedBrowser : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the case's body, so the cases can use host and
    // its browser pointer without checking them again.
    void SetUp() override
    {
        ::OleInitialize(nullptr);
        // Created visible, since IsWindowVisible holds for the control only if all its parent
        // windows are visible too.
        frame = ::CreateWindowExW(0, L"Static", L"host test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 700, 500,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        area = ::CreateWindowExW(0, L"Static", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 654, 400, frame, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(area, nullptr);
        host = new WebBrowser(area);
        ASSERT_NE(host->Browser(), nullptr) << "expected the browser control to be created";
    }

    HWND frame = nullptr;
    HWND area = nullptr;
    WebBrowser* host = nullptr;
};

// A recognisable non-null value put into out parameters before a call: an output that should
// become null or a real pointer, but was not written, still holds it.
void* const kPoison = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));

TEST_F(HostedBrowser, ConstructionRegistersConnectsAndShowsTheControl)
{
    EXPECT_NE(host->TableCookie(), 0u);
    EXPECT_TRUE(host->Advised());
    HWND control = host->GetControlWindow();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(::GetParent(control), area);
    EXPECT_TRUE(::IsWindowVisible(control));
    EXPECT_EQ(host->GetControlWindow(), control) << "expected the cached window on the second request";
}

TEST_F(HostedBrowser, IUnknownAndIDispatchGiveTheSameIdentityFromEveryPart)
{
    // The host contains IUnknown four times, once in each base, so a direct conversion to
    // IUnknown* would be ambiguous. Each cast picks one base with its own address, and COM's
    // identity rule demands that asking any of them for IUnknown gives one and the same pointer.
    IUnknown* parts[] = {static_cast<IDispatch*>(host), static_cast<IOleClientSite*>(host),
                         static_cast<IOleInPlaceSite*>(host), static_cast<IStorage*>(host)};
    for (size_t i = 0; i < std::size(parts); ++i) {
        void* unknown = kPoison;
        void* dispatch = kPoison;
        EXPECT_EQ(parts[i]->QueryInterface(IID_IUnknown, &unknown), S_OK) << "part " << i;
        EXPECT_EQ(parts[i]->QueryInterface(IID_IDispatch, &dispatch), S_OK) << "part " << i;
        EXPECT_EQ(unknown, static_cast<void*>(static_cast<IDispatch*>(host))) << "part " << i;
        EXPECT_EQ(dispatch, unknown) << "part " << i;
        // One Release for each of the two successful queries above, since a successful
        // QueryInterface adds a reference.
        host->Release();
        host->Release();
    }
    void* site = nullptr;
    EXPECT_EQ(host->QueryInterface(IID_IOleClientSite, &site), S_OK);
    EXPECT_EQ(site, static_cast<void*>(static_cast<IOleClientSite*>(host)));
    void* inPlace = nullptr;
    EXPECT_EQ(host->QueryInterface(IID_IOleInPlaceSite, &inPlace), S_OK);
    EXPECT_EQ(inPlace, static_cast<void*>(static_cast<IOleInPlaceSite*>(host)));
    host->Release();
    host->Release();
}

TEST_F(HostedBrowser, OtherInterfacesAreRefusedWithANullPointer)
{
    struct Refused {
        const char* name;
        const IID& iid;
    };
    // IStorage and IOleWindow are refused although the host derives from both: being a base class
    // does not make an interface available through QueryInterface.
    const Refused refused[] = {{"IStorage", IID_IStorage},
                               {"IOleWindow", IID_IOleWindow},
                               {"IOleObject", IID_IOleObject},
                               {"IOleInPlaceSiteEx", IID_IOleInPlaceSiteEx},
                               {"IConnectionPointContainer", IID_IConnectionPointContainer}};
    // AddRef returns the count with its own reference included. From a count of 5 it gives 6, and
    // if no refusal adds a reference, the Release below gives 5, which is before - 1.
    ULONG before = host->AddRef();
    for (const Refused& r : refused) {
        void* out = kPoison;
        EXPECT_EQ(host->QueryInterface(r.iid, &out), E_NOINTERFACE) << r.name;
        EXPECT_EQ(out, nullptr) << r.name;
    }
    EXPECT_EQ(host->Release(), before - 1) << "expected a refusal to leave the count alone";
}

TEST_F(HostedBrowser, ReleaseCountsBelowZeroAndNeverDeletes)
{
    // The control already holds references, so the starting count is measured instead of assumed.
    // The casts to LONG matter because a negative count comes back as a huge ULONG.
    LONG start = static_cast<LONG>(host->AddRef()) - 1;
    host->Release();
    // Goes three below zero. With a start of 2 the results are 1, 0, -1, -2 and -3.
    for (LONG i = 1; i <= start + 3; ++i) {
        EXPECT_EQ(static_cast<LONG>(host->Release()), start - i);
    }
    // Still a live object: its table and fields answer.
    void* out = nullptr;
    EXPECT_EQ(host->QueryInterface(IID_IUnknown, &out), S_OK);
    // From -3, the successful query above counted up to -2 and this AddRef gives -1.
    EXPECT_EQ(static_cast<LONG>(host->AddRef()), -1);
    // Lifts the count out of the negative range again, because the control still uses the host.
    for (LONG i = 0; i < start; ++i) host->AddRef();
    EXPECT_NE(host->Browser(), nullptr);
}

TEST_F(HostedBrowser, GetMonikerFailsOnlyForTheContainerIfThere)
{
    for (DWORD assign : {OLEGETMONIKER_ONLYIFTHERE, OLEGETMONIKER_FORCEASSIGN, OLEGETMONIKER_UNASSIGN,
                         OLEGETMONIKER_TEMPFORUSER}) {
        for (DWORD which : {OLEWHICHMK_CONTAINER, OLEWHICHMK_OBJREL, OLEWHICHMK_OBJFULL}) {
            // Of the twelve combinations only this one expects E_FAIL; the other eleven expect
            // E_NOTIMPL.
            HRESULT expected = (assign == OLEGETMONIKER_ONLYIFTHERE && which == OLEWHICHMK_CONTAINER) ? E_FAIL
                                                                                                       : E_NOTIMPL;
            IMoniker* moniker = nullptr;
            EXPECT_EQ(host->GetMoniker(assign, which, &moniker), expected)
                << "assign " << assign << ", which " << which;
        }
    }
}

TEST_F(HostedBrowser, StorageAndDispatchAnswersAreFixed)
{
    // IStorage is reached by conversion to the base class, as QueryInterface does not give it out.
    IStorage* storage = host;
    IDispatch* dispatch = host;
    struct Answer {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    // Several calls pass null where a result would go, so these methods have to answer without
    // writing through their output pointers. Each call is wrapped in a lambda to let one loop
    // check them all and name the row that differs.
    const Answer answers[] = {
        {"CreateStream", [&] { return storage->CreateStream(L"s", 0, 0, 0, nullptr); }, E_NOTIMPL},
        {"OpenStream", [&] { return storage->OpenStream(L"s", nullptr, 0, 0, nullptr); }, E_NOTIMPL},
        {"OpenStorage", [&] { return storage->OpenStorage(L"s", nullptr, 0, nullptr, 0, nullptr); }, E_NOTIMPL},
        {"Commit", [&] { return storage->Commit(0); }, E_NOTIMPL},
        {"Stat", [&] { return storage->Stat(nullptr, 0); }, E_NOTIMPL},
        {"SetStateBits", [&] { return storage->SetStateBits(0, 0); }, E_NOTIMPL},
        {"SetClass", [&] { return storage->SetClass(CLSID_WebBrowser); }, S_OK},
        {"GetTypeInfoCount", [&] { UINT n = 0; return dispatch->GetTypeInfoCount(&n); }, E_FAIL},
        {"Invoke DocumentComplete",
         [&] {
             DISPPARAMS none{};
             return dispatch->Invoke(259, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
         },
         S_OK},
        {"SaveObject", [&] { return host->SaveObject(); }, E_NOTIMPL},
        {"ShowObject", [&] { return host->ShowObject(); }, S_OK},
        {"CanInPlaceActivate", [&] { return host->CanInPlaceActivate(); }, S_OK},
        {"Scroll", [&] { return host->Scroll(SIZE{1, 1}); }, E_NOTIMPL},
        {"OnPosRectChange", [&] { RECT r{}; return host->OnPosRectChange(&r); }, E_NOTIMPL},
    };
    for (const Answer& a : answers) EXPECT_EQ(a.call(), a.expected) << a.name;
}

TEST_F(HostedBrowser, ResizeSetsTheExtentInHimetricAndPlacesTheControl)
{
    HDC screen = ::GetDC(nullptr);
    int dpiX = ::GetDeviceCaps(screen, LOGPIXELSX), dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // The literal extents below hold only at 96 pixels per inch, so at another setting the case
    // stops here instead of reporting wrong sizes.
    ASSERT_EQ(dpiX, 96);
    ASSERT_EQ(dpiY, 96);

    host->Resize({0, 0, 654, 400});
    SIZEL extent{};
    ASSERT_EQ(host->OleObject()->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    // HIMETRIC counts 2540 units to the inch: 654 * 2540 / 96 = 17303.75, rounded to 17304, and
    // 400 * 2540 / 96 = 10583.33, rounded to 10583.
    EXPECT_EQ(extent.cx, 17304);
    EXPECT_EQ(extent.cy, 10583);

    // GetWindowRect answers in screen coordinates; the mapping treats the rectangle as two points
    // and makes them relative to the area.
    RECT placed{};
    ::GetWindowRect(host->GetControlWindow(), &placed);
    ::MapWindowPoints(nullptr, area, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.top, 0);
    EXPECT_EQ(placed.right, 654);
    EXPECT_EQ(placed.bottom, 400);

    // A rectangle that does not start at the origin: the extent is the difference of the edges.
    host->Resize({10, 20, 110, 70});
    ASSERT_EQ(host->OleObject()->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    // Each edge is converted and rounded before the subtraction: 2910 - 265 = 2645. Converting the
    // width of 100 pixels in one go would give 2646, so this line tells the two ways apart.
    EXPECT_EQ(extent.cx, ::MulDiv(2540, 110, 96) - ::MulDiv(2540, 10, 96));
    EXPECT_EQ(extent.cy, ::MulDiv(2540, 70, 96) - ::MulDiv(2540, 20, 96));
}

TEST_F(HostedBrowser, WindowContextHandsOutThePositionAndTheParent)
{
    // The host's position starts out as 300 x 300; the rectangles expected below are the one set
    // here.
    host->Resize({0, 0, 654, 400});
    IOleInPlaceFrame* frameOut = reinterpret_cast<IOleInPlaceFrame*>(kPoison);
    IOleInPlaceUIWindow* documentOut = reinterpret_cast<IOleInPlaceUIWindow*>(kPoison);
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    // The fields are filled with values that differ from the expected answer, to show which ones
    // the host overwrites and that it leaves cb to the caller.
    info.cb = 0x1234;
    info.fMDIApp = TRUE;
    info.cAccelEntries = 7;
    EXPECT_EQ(host->GetWindowContext(&frameOut, &documentOut, &position, &clip, &info), S_OK);
    EXPECT_EQ(frameOut, nullptr);
    EXPECT_EQ(documentOut, nullptr);
    for (const RECT& r : {position, clip}) {
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, 654);
        EXPECT_EQ(r.bottom, 400);
    }
    EXPECT_EQ(info.cb, 0x1234u) << "expected cb to stay as the caller set it";
    EXPECT_FALSE(info.fMDIApp);
    EXPECT_EQ(info.hwndFrame, area);
    EXPECT_EQ(info.haccel, nullptr);
    EXPECT_EQ(info.cAccelEntries, 0u);

    HWND window = nullptr;
    EXPECT_EQ(host->GetWindow(&window), S_OK);
    EXPECT_EQ(window, area);
}

TEST_F(HostedBrowser, InPlaceDeactivationForgetsTheControlWindow)
{
    ASSERT_NE(host->GetControlWindow(), nullptr);
    // Calls the host's notification directly, without deactivating the control. The control's
    // window still exists, so the null below shows that the host has dropped it and does not look
    // it up again.
    EXPECT_EQ(host->OnInPlaceDeactivate(), S_OK);
    EXPECT_EQ(host->GetControlWindow(), nullptr);
    EXPECT_EQ(host->Resize({0, 0, 654, 400}), S_OK) << "expected sizing without an in-place object to go on";
}

TEST_F(HostedBrowser, NavigationFromASecondThreadReachesTheControl)
{
    std::wstring dir = MakeScratchDirectory(L"navigate");
    std::wstring document = dir + L"EN.htm";
    ASSERT_TRUE(WriteFileBytes(document, "<html><body>terms</body></html>"));
    std::wstring url = L"file:///" + document;

    std::atomic<bool> finished{false};
    std::thread navigation([&] {
        ::OleInitialize(nullptr);
        // Blocks until the fixture's thread, which owns the control, has handled the request.
        // Joining this thread before pumping messages would leave both waiting for each other.
        host->NavigateTo(url.c_str());
        finished = true;
    });
    // The request is carried to this thread and served by its message loop.
    bool served = PumpUntil([&] { return finished.load(); });
    // Joined before the ASSERT, which returns from the case on failure; destroying a std::thread
    // that is still joinable would end the process.
    navigation.join();
    ASSERT_TRUE(served) << "expected NavigateTo to return once this thread served it";

    // The control loads asynchronously, on this thread's messages as well.
    std::wstring got;
    // The location may be empty or an earlier one while loading goes on, so it is read again each
    // round until the document's name appears.
    PumpUntil([&] {
        BSTR location = nullptr;
        if (host->Browser()->get_LocationURL(&location) == S_OK && location) got = location;
        ::SysFreeString(location);
        return got.find(L"EN.htm") != std::wstring::npos;
    });
    EXPECT_NE(got.find(L"EN.htm"), std::wstring::npos) << "expected the document's URL, got " << Narrow(got);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_NE(got.rfind(L"file:", 0), std::wstring::npos) << "expected a file URL, got " << Narrow(got);
    RemoveTree(dir);
}

// The program's order: the terms window (and with it the control's window) is gone when
// the message loop ends, and the host is taken down after it. Every reference the control
// took on the host comes back, and its table registration goes.
TEST_F(HostedBrowser, ShutdownLeavesTheControlNoReferenceToTheHost)
{
    host->Resize({0, 0, 654, 400});
    // Kept now, because Shutdown clears the host's copy and the cookie is needed below to ask the
    // table about it.
    DWORD cookie = host->TableCookie();
    ASSERT_NE(cookie, 0u);
    // The count is read by adding a reference and giving it back; the 1 taken off is that
    // reference itself.
    LONG held = static_cast<LONG>(host->AddRef()) - 1;
    host->Release();
    ASSERT_GT(held, 0) << "expected the live control to hold the host";

    ::DestroyWindow(frame);
    host->Shutdown();

    LONG left = static_cast<LONG>(host->AddRef()) - 1;
    host->Release();
    EXPECT_EQ(left, 0) << "expected no reference on the host after Shutdown, " << held << " before it";
    EXPECT_EQ(host->OleObject(), nullptr);
    EXPECT_EQ(host->Browser(), nullptr);
    EXPECT_EQ(host->TableCookie(), 0u);
    EXPECT_FALSE(host->Advised());
    EXPECT_EQ(host->GetControlWindow(), nullptr);

    IGlobalInterfaceTable* table = nullptr;
    // The global interface table exists once per process, so this gives the same table the host
    // registered in, and the old cookie can be tried against it.
    ASSERT_EQ(::CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table)),
              S_OK);
    IWebBrowser2* revoked = nullptr;
    EXPECT_NE(table->GetInterfaceFromGlobal(cookie, IID_IWebBrowser2, reinterpret_cast<void**>(&revoked)), S_OK)
        << "expected the registration to be revoked";
    // Runs only if the lookup unexpectedly succeeded, to give back the reference it returned.
    if (revoked) revoked->Release();
    table->Release();

    host->NavigateTo(L"about:blank");  // nothing left to navigate, and no crash
    host->Shutdown();                  // a second one finds nothing to do
    // The count stood at 0, so neither the late navigation nor the second Shutdown has changed it.
    EXPECT_EQ(host->AddRef(), 1u);
    host->Release();
}

// Without OLE on the creating thread the control cannot be made: the one error box of the
// program appears, and the host is left without a control, so sizing and navigation do
// nothing to it.
TEST(WebBrowserCreation, FailureShowsTheErrorBoxAndLeavesAnInertHost)
{
    std::atomic<bool> done{false};
    std::wstring boxText;
    // The error box is modal and holds up the constructor until it is closed, so a second thread
    // has to find it, read its text and press OK. It gives up after 1000 tries, or as soon as done
    // says that the creator got through without a box.
    std::thread watcher([&] {
        for (int i = 0; i < 1000 && !done; ++i) {
            HWND box = ::FindWindowW(L"#32770", L"Error");
            if (box) {
                // 0xFFFF is the identifier of the text control in a standard message box.
                wchar_t text[128] = {};
                ::GetDlgItemTextW(box, 0xFFFF, text, 128);
                boxText = text;
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            ::Sleep(10);
        }
    });

    WebBrowser* inert = nullptr;
    std::thread creator([&] {
        // A thread of its own, so that no earlier OleInitialize of the test process helps.
        HWND area = ::CreateWindowExW(0, L"Static", nullptr, WS_POPUP, 0, 0, 654, 400, nullptr, nullptr, nullptr,
                                      nullptr);
        inert = new WebBrowser(area);
        inert->Resize({0, 0, 654, 400});
        inert->NavigateTo(L"about:blank");
        done = true;
    });
    // Both threads are joined before boxText and inert are read. The joins order those plain
    // variables between the threads, so they need no lock.
    creator.join();
    watcher.join();

    EXPECT_EQ(boxText, L"Create Browser failed!");
    ASSERT_NE(inert, nullptr);
    EXPECT_EQ(inert->OleObject(), nullptr);
    EXPECT_EQ(inert->Browser(), nullptr);
    EXPECT_EQ(inert->TableCookie(), 0u);
    EXPECT_EQ(inert->GetControlWindow(), nullptr);
}

}  // namespace
