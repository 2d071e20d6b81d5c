/*
 * Hosts the WebBrowser control inside a parent window, with this object serving as the control's
 * client site, in-place site, storage and event sink. The constructor creates and activates the
 * control, registers its browser interface in the global interface table, loads a blank page and
 * connects the events. NavigateTo reaches the control only through the table's cookie, so a thread
 * in another apartment can call it while the other pointers stay with the main thread. Shutdown
 * undoes the steps, beginning with the cookie.
 */
#include "terms/WebBrowser.h"

#include <exdispid.h>

namespace {

// Screen resolution for the pixel-to-HIMETRIC conversion: read by the first Resize on the
// main thread and kept for the process.
bool gPixelsPerInchRead = false;
// 96 stands only until ReadPixelsPerInch has run.
int gPixelsPerInchX = 96;
int gPixelsPerInchY = 96;

void ReadPixelsPerInch()
{
    if (gPixelsPerInchRead) return;
    HDC screen = ::GetDC(nullptr);
    gPixelsPerInchX = ::GetDeviceCaps(screen, LOGPIXELSX);
    gPixelsPerInchY = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    gPixelsPerInchRead = true;
}

// A HIMETRIC unit is 0.01 mm, and an inch is 25.40 mm.
constexpr int kHimetricPerInch = 2540;

// Releases a COM pointer, if any, and forgets it.
template <typename T>
void ReleaseLocal(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

// The table is one object per process, so a cookie registered through one pointer works through
// another. The calling thread must have COM initialised; each caller releases the pointer it gets,
// and null means failure.
IGlobalInterfaceTable* CreateGlobalTable()
{
    IGlobalInterfaceTable* table = nullptr;
    HRESULT hr = ::CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table));
    return SUCCEEDED(hr) ? table : nullptr;
}

}  // namespace

WebBrowser::WebBrowser(HWND parent) : parentWindow(parent)
{
    // A failed step ends the construction but leaves a usable object: without a cookie NavigateTo
    // does nothing, and Shutdown releases whatever was created.
    if (!CreateControl()) return;
    if (!RegisterInGlobalTable()) return;
    // Goes through the table like later navigations, so it has to follow the registration.
    NavigateTo(L"about:blank");
    browser->put_Visible(VARIANT_TRUE);
    ::ShowWindow(GetControlWindow(), SW_SHOW);
    ConnectEvents();
}

void WebBrowser::ShowCreateError()
{
    ::MessageBoxW(nullptr, L"Create Browser failed!", L"Error", MB_ICONERROR | MB_OK);
}

bool WebBrowser::CreateControl()
{
    // The site and storage are passed as direct casts, and the control may call back into them
    // before OleCreate returns.
    HRESULT hr = ::OleCreate(CLSID_WebBrowser, IID_IOleObject, OLERENDER_DRAW, nullptr,
                             static_cast<IOleClientSite*>(this), static_cast<IStorage*>(this),
                             reinterpret_cast<void**>(&oleObject));
    if (FAILED(hr)) {
        oleObject = nullptr;
        ShowCreateError();
        return false;
    }
    if (oleObject) {
        IOleClientSite* site = this;
        if (SUCCEEDED(oleObject->SetClientSite(site)) && SUCCEEDED(::OleSetContainedObject(oleObject, TRUE))) {
            // Activation starts off-screen; Resize moves the control into place.
            RECT start = {-300, -300, 300, 300};
            // Activation calls back into OnInPlaceActivate, which fills inPlaceObject before
            // DoVerb returns.
            oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, -1, parentWindow, &start);
        }
        // The query adds a reference of its own, so browser and oleObject are released separately
        // in Shutdown.
        if (FAILED(oleObject->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)))) {
            browser = nullptr;
            ShowCreateError();
            return false;
        }
    }
    // Also catches a creation that reported success but delivered no object.
    if (!browser) {
        ShowCreateError();
        return false;
    }
    return true;
}

bool WebBrowser::RegisterInGlobalTable()
{
    tableCookie = 0;
    IGlobalInterfaceTable* table = CreateGlobalTable();
    if (!table) return false;
    IUnknown* unknown = nullptr;
    HRESULT hr = browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(hr) && unknown) {
        DWORD cookie = 0;
        // The table keeps its own reference to the control until the cookie is revoked, so the
        // local pointers can be released right away.
        hr = table->RegisterInterfaceInGlobal(unknown, IID_IWebBrowser2, &cookie);
        // Published only after a successful registration, since other threads read it and take 0
        // to mean that there is nothing to reach.
        if (SUCCEEDED(hr)) tableCookie = cookie;
    }
    ReleaseLocal(unknown);
    ReleaseLocal(table);
    return tableCookie != 0;
}

// Events are optional: any failure here leaves advised false and the browser still works.
void WebBrowser::ConnectEvents()
{
    IConnectionPointContainer* container = nullptr;
    if (FAILED(browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
        !container) {
        return;
    }
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &connectionPoint)) && connectionPoint) {
        // The class has several COM interface bases, each with its own IUnknown, so the cast has
        // to name one of them.
        IUnknown* self = static_cast<IDispatch*>(this);
        self->AddRef();
        DWORD cookie = 0;
        HRESULT hr = connectionPoint->Advise(self, &cookie);
        self->Release();
        adviseCookie = cookie;
        // Unadvise is called only when this is true, so both the result and the cookie have to be
        // good.
        advised = SUCCEEDED(hr) && cookie != 0;
    } else {
        connectionPoint = nullptr;
    }
    container->Release();
}

void WebBrowser::NavigateTo(const wchar_t* url)
{
    // Read once into a local, so that a Shutdown during this call cannot change the value between
    // the check and its use.
    DWORD cookie = tableCookie.load();
    if (cookie == 0) return;
    IGlobalInterfaceTable* table = CreateGlobalTable();
    if (!table) return;
    IWebBrowser2* proxy = nullptr;
    // A cookie that Shutdown has revoked in the meantime just fails here.
    HRESULT hr = table->GetInterfaceFromGlobal(cookie, IID_IWebBrowser2, reinterpret_cast<void**>(&proxy));
    table->Release();
    if (FAILED(hr) || !proxy) return;

    // Null when memory runs out; the navigation is then skipped, but the proxy is still released
    // below.
    BSTR target = ::SysAllocString(url);
    if (target) {
        VARIANT flags;
        ::VariantInit(&flags);
        flags.vt = VT_UINT;
        // Keeps the page out of the history list.
        flags.uintVal = navNoHistory;
        // No target frame, post data or headers: empty VARIANTs, not null pointers, which
        // the interface proxy refuses (RPC_X_NULL_REF_POINTER) before the call leaves.
        VARIANT none;
        ::VariantInit(&none);
        // From another apartment this call is carried to the thread that created the control,
        // which must be dispatching messages to serve it.
        proxy->Navigate(target, &flags, &none, &none, &none);
        ::VariantClear(&flags);
        ::SysFreeString(target);
    }
    // The proxy belongs to this call only; the main thread's pointers stay as they are.
    proxy->Release();
}

// The order matters: the cookie goes first so that no new navigation can get in, then the events,
// then the in-place activation, and the last references only after the object is closed. A second
// call finds everything cleared and does nothing.
void WebBrowser::Shutdown()
{
    RevokeFromGlobalTable();
    DisconnectEvents();
    if (IOleInPlaceObject* inPlace = inPlaceObject) {
        // The control calls OnInPlaceDeactivate from here, which forgets the pointer; the
        // reference that OnInPlaceActivate's query took is given back after it.
        inPlace->InPlaceDeactivate();
        inPlace->Release();
        inPlaceObject = nullptr;
        controlWindow = nullptr;
    }
    if (oleObject) {
        oleObject->Close(OLECLOSE_NOSAVE);
        // Makes the control let go of this object as its site before the final release.
        oleObject->SetClientSite(nullptr);
    }
    ReleaseLocal(browser);
    ReleaseLocal(oleObject);
}

void WebBrowser::RevokeFromGlobalTable()
{
    // Takes the cookie and clears it in one atomic step, so it is revoked once and later
    // NavigateTo calls see 0.
    DWORD cookie = tableCookie.exchange(0);
    if (cookie == 0) return;
    if (IGlobalInterfaceTable* table = CreateGlobalTable()) {
        table->RevokeInterfaceFromGlobal(cookie);
        table->Release();
    }
}

void WebBrowser::DisconnectEvents()
{
    // Has to come before the release, while the connection point and its cookie are still at hand.
    if (connectionPoint && advised) connectionPoint->Unadvise(adviseCookie);
    ReleaseLocal(connectionPoint);
    adviseCookie = 0;
    advised = false;
}

HRESULT WebBrowser::Resize(RECT rect)
{
    // Kept even when there is no active control yet, because activation and GetWindowContext hand
    // out this rectangle later.
    position = rect;
    ReadPixelsPerInch();
    // SetExtent wants HIMETRIC units, while SetObjectRects below takes pixels. At 96 pixels per
    // inch, a rectangle of 654 by 400 pixels from the origin becomes 17304 by 10583.
    SIZEL extent = {
        ::MulDiv(kHimetricPerInch, rect.right, gPixelsPerInchX) - ::MulDiv(kHimetricPerInch, rect.left, gPixelsPerInchX),
        ::MulDiv(kHimetricPerInch, rect.bottom, gPixelsPerInchY) - ::MulDiv(kHimetricPerInch, rect.top, gPixelsPerInchY)};
    // Stays S_OK without a control; otherwise the last step carried out decides the result.
    HRESULT hr = S_OK;
    if (oleObject) hr = oleObject->SetExtent(DVASPECT_CONTENT, &extent);
    if (inPlaceObject) hr = inPlaceObject->SetObjectRects(&position, &position);
    return hr;
}

// Caches the window after the first successful query. A failure leaves null, so the next call asks
// again; deactivation clears the cache.
HWND WebBrowser::GetControlWindow()
{
    if (controlWindow) return controlWindow;
    if (inPlaceObject) {
        HWND window = nullptr;
        if (SUCCEEDED(inPlaceObject->GetWindow(&window))) controlWindow = window;
    }
    return controlWindow;
}

// IUnknown ------------------------------------------------------------------------------

STDMETHODIMP WebBrowser::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    // COM identifies an object by its IUnknown pointer, so each request for IUnknown must return
    // this same base.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
        *out = static_cast<IDispatch*>(this);
    } else if (IsEqualIID(iid, IID_IOleClientSite)) {
        *out = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(iid, IID_IOleInPlaceSite)) {
        *out = static_cast<IOleInPlaceSite*>(this);
    } else {
        // IStorage is handed to the control directly and is not to be found by asking.
        *out = nullptr;
        return E_NOINTERFACE;
    }
    static_cast<IDispatch*>(this)->AddRef();
    return S_OK;
}

// Every call on the host arrives on the main thread, so plain arithmetic is enough.
STDMETHODIMP_(ULONG) WebBrowser::AddRef() { return static_cast<ULONG>(++referenceCount); }

// Reaching zero deletes nothing: the count does not govern the lifetime of this object.
STDMETHODIMP_(ULONG) WebBrowser::Release() { return static_cast<ULONG>(--referenceCount); }

// IDispatch -----------------------------------------------------------------------------

STDMETHODIMP WebBrowser::GetTypeInfoCount(UINT*) { return E_FAIL; }

STDMETHODIMP WebBrowser::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_FAIL; }

STDMETHODIMP WebBrowser::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_FAIL; }

// Accepts each event and leaves its arguments untouched, so an event that offers to cancel
// something never does.
STDMETHODIMP WebBrowser::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return S_OK; }

// IOleClientSite ------------------------------------------------------------------------

STDMETHODIMP WebBrowser::SaveObject() { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::GetMoniker(DWORD assign, DWORD which, IMoniker**)
{
    if (assign == OLEGETMONIKER_ONLYIFTHERE && which == OLEWHICHMK_CONTAINER) return E_FAIL;
    return E_NOTIMPL;
}

STDMETHODIMP WebBrowser::GetContainer(IOleContainer**) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::ShowObject() { return S_OK; }

STDMETHODIMP WebBrowser::OnShowWindow(BOOL) { return S_OK; }

STDMETHODIMP WebBrowser::RequestNewObjectLayout() { return E_NOTIMPL; }

// IOleWindow and IOleInPlaceSite --------------------------------------------------------

STDMETHODIMP WebBrowser::GetWindow(HWND* window)
{
    *window = parentWindow;
    return S_OK;
}

STDMETHODIMP WebBrowser::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// The control asks this before activating in place; a refusal would keep it from appearing in the
// parent window.
STDMETHODIMP WebBrowser::CanInPlaceActivate() { return S_OK; }

// First runs inside CreateControl, when oleObject is already set but browser is not.
STDMETHODIMP WebBrowser::OnInPlaceActivate()
{
    ::OleLockRunning(oleObject, TRUE, FALSE);
    // The reference gained here is held for as long as the control is active and given back in
    // Shutdown.
    if (SUCCEEDED(oleObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlaceObject))) &&
        inPlaceObject) {
        inPlaceObject->SetObjectRects(&position, &position);
    } else {
        inPlaceObject = nullptr;
    }
    return S_OK;
}

STDMETHODIMP WebBrowser::OnUIActivate() { return S_OK; }

STDMETHODIMP WebBrowser::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT positionOut,
                                          LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo)
{
    *frame = nullptr;
    *document = nullptr;
    *positionOut = position;
    *clip = position;
    // cb is the caller's: it says which version of the structure it passed.
    frameInfo->fMDIApp = FALSE;
    // The parent window stands in as the frame. With no frame or document interface and no
    // accelerators, there are no menus or tool space to negotiate.
    frameInfo->hwndFrame = parentWindow;
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
    return S_OK;
}

STDMETHODIMP WebBrowser::Scroll(SIZE) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::OnUIDeactivate(BOOL) { return S_OK; }

STDMETHODIMP WebBrowser::OnInPlaceDeactivate()
{
    // The control gives up the pointer with the deactivation; it is not ours to release.
    controlWindow = nullptr;
    // Shutdown works on its own copy of this pointer, because this callback clears the member
    // while InPlaceDeactivate is still running.
    inPlaceObject = nullptr;
    return S_OK;
}

STDMETHODIMP WebBrowser::DiscardUndoState() { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::DeactivateAndUndo() { return E_NOTIMPL; }

// The control's own wish for another size is declined; its rectangle comes from Resize.
STDMETHODIMP WebBrowser::OnPosRectChange(LPCRECT) { return E_NOTIMPL; }

// IStorage ------------------------------------------------------------------------------

STDMETHODIMP WebBrowser::CreateStream(const OLECHAR*, DWORD, DWORD, DWORD, IStream**) { return E_NOTIMPL; }

// Nothing is ever stored: the storage methods refuse, except for SetClass, which reports success
// without keeping the class.
STDMETHODIMP WebBrowser::OpenStream(const OLECHAR*, void*, DWORD, DWORD, IStream**) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::CreateStorage(const OLECHAR*, DWORD, DWORD, DWORD, IStorage**) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::OpenStorage(const OLECHAR*, IStorage*, DWORD, SNB, DWORD, IStorage**) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::CopyTo(DWORD, const IID*, SNB, IStorage*) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::Commit(DWORD) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::Revert() { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::EnumElements(DWORD, void*, DWORD, IEnumSTATSTG**) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::DestroyElement(const OLECHAR*) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::RenameElement(const OLECHAR*, const OLECHAR*) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*)
{
    return E_NOTIMPL;
}

STDMETHODIMP WebBrowser::SetClass(REFCLSID) { return S_OK; }

STDMETHODIMP WebBrowser::SetStateBits(DWORD, DWORD) { return E_NOTIMPL; }

STDMETHODIMP WebBrowser::Stat(STATSTG*, DWORD) { return E_NOTIMPL; }
