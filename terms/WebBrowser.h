#pragma once
// The smallest OLE container that embeds the system's web browser control in a child
// window: just enough of in-place activation for the control to draw, its size, and
// navigation from other threads through the global interface table.
//
// Its lifetime belongs to its owner, not to COM: Release never deletes. The interface
// pointers it obtains are kept until Shutdown, which gives the control back everything
// it holds of the host.
#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include <atomic>

// COM interfaces have no virtual destructor, and the host is only ever deleted as itself
// (its primary table ends with Resize and GetControlWindow, not with a destructor).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class WebBrowser final : public IDispatch, public IOleClientSite, public IOleInPlaceSite, public IStorage {
public:
    // Creates the control in the parent window, activates it in place, registers it in the
    // global interface table and connects for its events, as far as each step succeeds.
    // Failing to create the control shows the one error box of the program.
    explicit WebBrowser(HWND parent);
    WebBrowser(const WebBrowser&) = delete;
    WebBrowser& operator=(const WebBrowser&) = delete;
    ~WebBrowser() = default;

    // IUnknown, shared by all four parts.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch: the sink of the control's events, which are answered and ignored.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

    // Places the control at the rectangle (pixels, relative to the parent); the result of
    // the last platform call.
    virtual HRESULT Resize(RECT rect);
    // The control's in-place window, or null before activation and after deactivation.
    virtual HWND GetControlWindow();

    // IOleClientSite
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    STDMETHODIMP GetContainer(IOleContainer** container) override;
    STDMETHODIMP ShowObject() override;
    STDMETHODIMP OnShowWindow(BOOL show) override;
    STDMETHODIMP RequestNewObjectLayout() override;

    // IOleWindow and IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
    STDMETHODIMP CanInPlaceActivate() override;
    STDMETHODIMP OnInPlaceActivate() override;
    STDMETHODIMP OnUIActivate() override;
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) override;
    STDMETHODIMP Scroll(SIZE extent) override;
    STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
    STDMETHODIMP OnInPlaceDeactivate() override;
    STDMETHODIMP DiscardUndoState() override;
    STDMETHODIMP DeactivateAndUndo() override;
    STDMETHODIMP OnPosRectChange(LPCRECT position) override;

    // IStorage: the control's storage, which keeps nothing.
    STDMETHODIMP CreateStream(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                              IStream** stream) override;
    STDMETHODIMP OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                            IStream** stream) override;
    STDMETHODIMP CreateStorage(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               IStorage** storage) override;
    STDMETHODIMP OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                             IStorage** storage) override;
    STDMETHODIMP CopyTo(DWORD excludedCount, const IID* excluded, SNB excludedNames, IStorage* destination) override;
    STDMETHODIMP MoveElementTo(const OLECHAR* name, IStorage* destination, const OLECHAR* newName,
                               DWORD flags) override;
    STDMETHODIMP Commit(DWORD flags) override;
    STDMETHODIMP Revert() override;
    STDMETHODIMP EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** elements) override;
    STDMETHODIMP DestroyElement(const OLECHAR* name) override;
    STDMETHODIMP RenameElement(const OLECHAR* oldName, const OLECHAR* newName) override;
    STDMETHODIMP SetElementTimes(const OLECHAR* name, const FILETIME* created, const FILETIME* accessed,
                                 const FILETIME* modified) override;
    STDMETHODIMP SetClass(REFCLSID clsid) override;
    STDMETHODIMP SetStateBits(DWORD bits, DWORD mask) override;
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override;

    // Loads the URL. Callable from any thread that has initialised OLE: the request goes
    // through the global interface table to the thread that owns the control, and returns
    // once that thread's message loop has served it. Nothing happens before registration
    // or after Shutdown.
    void NavigateTo(const wchar_t* url);

    // Takes the control down in the standard order, on the thread that created it: revokes
    // the table registration, removes the event connection, deactivates the control in
    // place, closes it without saving, takes its client site away and releases it.
    // Afterwards the control holds no reference to the host. The host itself stays
    // allocated, since another thread may still be on its way into NavigateTo.
    void Shutdown();

    // The control as created; null when creation failed. For the owner and its tests.
    IOleObject* OleObject() const { return oleObject; }
    IWebBrowser2* Browser() const { return browser; }
    DWORD TableCookie() const { return tableCookie.load(); }
    bool Advised() const { return advised; }

private:
    bool CreateControl();
    bool RegisterInGlobalTable();
    void ConnectEvents();
    void RevokeFromGlobalTable();
    void DisconnectEvents();
    static void ShowCreateError();

    IOleObject* oleObject = nullptr;
    IOleInPlaceObject* inPlaceObject = nullptr;
    IWebBrowser2* browser = nullptr;
    LONG referenceCount = 0;
    RECT position = {0, 0, 300, 300};
    HWND parentWindow = nullptr;
    HWND controlWindow = nullptr;
    IConnectionPoint* connectionPoint = nullptr;
    DWORD adviseCookie = 0;
    // Read by the navigation thread, cleared by Shutdown on the main thread.
    std::atomic<DWORD> tableCookie = 0;
    bool advised = false;
};
#pragma GCC diagnostic pop
