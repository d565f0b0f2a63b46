// The framework's base for objects that receive messages and commands:
// a message map per class, chained to the base class's map, whose entries
// are checked at compile time against the handler each message needs, and
// run-time classes that the document template creates objects from.
//
// Implements: window-message entries (WindowMessage<WM_x, &C::OnX>()) for
// the messages the program handles, command entries (Command<ID, &C::OnX>())
// and OnCmdMsg, run-time classes by name with a creating function.
// Lacks: update-UI handlers, notification and range entries, serialisation.
#pragma once

#include "platform/window/WinUser.h"

#include <span>
#include <type_traits>

class CCmdTarget;
class CDC;

using AFX_PMSG = LRESULT (*)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // WM_COMMAND for a command entry
    UINT nID;      // the command id; 0 for a window message
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;
    std::span<const AFX_MSGMAP_ENTRY> entries;
};

namespace AfxMsg {

template <class F> struct Member;
template <class T, class R, class... A> struct Member<R (T::*)(A...)> {
    using Class = T;
    using Signature = R(A...);
};

// The handler each message needs.
template <UINT nMsg> struct Signature;
template <> struct Signature<WM_CREATE> { using type = int(CREATESTRUCTW*); };
template <> struct Signature<WM_SIZE> { using type = void(UINT, int, int); };
template <> struct Signature<WM_TIMER> { using type = void(UINT_PTR); };
template <> struct Signature<WM_LBUTTONDOWN> { using type = void(UINT, POINT); };
template <> struct Signature<WM_LBUTTONUP> { using type = void(UINT, POINT); };
template <> struct Signature<WM_KEYDOWN> { using type = void(UINT, UINT, UINT); };
template <> struct Signature<WM_ERASEBKGND> { using type = BOOL(CDC*); };
template <> struct Signature<WM_PAINT> { using type = void(); };
template <> struct Signature<WM_CLOSE> { using type = void(); };
template <> struct Signature<WM_DESTROY> { using type = void(); };

// Defined with CWnd: the context a WM_ERASEBKGND handler is given.
CDC* EraseContext(CCmdTarget* pTarget, WPARAM wParam);

template <UINT nMsg, auto pfn> LRESULT Call(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) {
    using M = Member<decltype(pfn)>;
    static_assert(std::is_base_of_v<CCmdTarget, typename M::Class>,
                  "a message map belongs to a CCmdTarget");
    static_assert(std::is_same_v<typename M::Signature, typename Signature<nMsg>::type>,
                  "the handler's signature does not fit the message");
    auto* p = static_cast<typename M::Class*>(pTarget);
    if constexpr (nMsg == WM_CREATE) {
        return (p->*pfn)(reinterpret_cast<CREATESTRUCTW*>(lParam));
    } else if constexpr (nMsg == WM_SIZE) {
        (p->*pfn)(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
                  HIWORD(static_cast<uintptr_t>(lParam)));
    } else if constexpr (nMsg == WM_TIMER) {
        (p->*pfn)(static_cast<UINT_PTR>(wParam));
    } else if constexpr (nMsg == WM_LBUTTONDOWN || nMsg == WM_LBUTTONUP) {
        (p->*pfn)(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    } else if constexpr (nMsg == WM_KEYDOWN) {
        (p->*pfn)(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
                  HIWORD(static_cast<uintptr_t>(lParam)));
    } else if constexpr (nMsg == WM_ERASEBKGND) {
        return (p->*pfn)(EraseContext(pTarget, wParam));
    } else {
        (p->*pfn)();
    }
    return 0;
}

template <auto pfn> LRESULT CallCommand(CCmdTarget* pTarget, WPARAM, LPARAM) {
    using M = Member<decltype(pfn)>;
    static_assert(std::is_base_of_v<CCmdTarget, typename M::Class>,
                  "a command map belongs to a CCmdTarget");
    static_assert(std::is_same_v<typename M::Signature, void()>,
                  "a command handler takes nothing and returns nothing");
    (static_cast<typename M::Class*>(pTarget)->*pfn)();
    return 0;
}

} // namespace AfxMsg

// An entry of a class's map:
//   constinit const AFX_MSGMAP_ENTRY CMainFrame::messageEntries[] = {
//       WindowMessage<WM_CREATE, &CMainFrame::OnCreate>(),
//       Command<ID_APP_EXIT, &CMainFrame::OnExit>(),
//   };
//   constinit const AFX_MSGMAP CMainFrame::messageMap{&CFrameWnd::messageMap, messageEntries};
template <UINT nMsg, auto pfn> constexpr AFX_MSGMAP_ENTRY WindowMessage() {
    return {nMsg, 0, &AfxMsg::Call<nMsg, pfn>};
}
template <UINT nID, auto pfn> constexpr AFX_MSGMAP_ENTRY Command() {
    return {WM_COMMAND, nID, &AfxMsg::CallCommand<pfn>};
}

// Declares a class's own map; the class defines messageEntries and
// messageMap as above.
#define DECLARE_MESSAGE_MAP()                                                                      \
protected:                                                                                         \
    const AFX_MSGMAP* GetMessageMap() const override {                                             \
        return &messageMap;                                                                        \
    }                                                                                              \
                                                                                                   \
public:                                                                                            \
    static const AFX_MSGMAP_ENTRY messageEntries[];                                                \
    static const AFX_MSGMAP messageMap;

struct CRuntimeClass {
    const char* m_lpszClassName;
    CCmdTarget* (*m_pfnCreateObject)();

    CCmdTarget* CreateObject() const {
        return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
    }
};

// A class the framework can create by its run-time class.
#define DECLARE_DYNCREATE(class_name)                                                              \
public:                                                                                            \
    static const CRuntimeClass class##class_name;                                                  \
    static CCmdTarget* CreateObject();
#define IMPLEMENT_DYNCREATE(class_name)                                                            \
    CCmdTarget* class_name::CreateObject() {                                                       \
        return new class_name;                                                                     \
    }                                                                                              \
    constinit const CRuntimeClass class_name::class##class_name {                                  \
#class_name, &class_name::CreateObject                                                     \
    };
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Runs this object's handler of command nID; FALSE when it has none.
    virtual BOOL OnCmdMsg(UINT nID);

    static const AFX_MSGMAP messageMap;

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // The entry for the message (and command id), most derived map first.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nID) const;
};
