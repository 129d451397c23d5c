// The object model every window and engine stands on: the root object, events,
// published properties found by name, components that own and name each other,
// the registries of what stored descriptions name, and events bound late to
// the handlers a description names.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/Exception.h"

class TObject {
public:
    virtual ~TObject() = default;
    // The class's own name ("TButton"); a stored form description is found by it.
    virtual std::wstring ClassName() const { return L"TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// ---- published properties ------------------------------------------------

// Integers also carry Booleans, enumerations (their ordinal) and sets (one bit
// per member ordinal). tkMethod is an event, tkClass an owned sub-object (a
// font), tkComponent a reference to another component.
enum class TTypeKind { tkInteger, tkString, tkMethod, tkClass, tkComponent };

class TPersistent;
class TComponent;

// One published property: a name, a kind and the accessors of that kind.
struct TPropInfo {
    std::wstring Name;
    TTypeKind Kind;
    std::function<int(TObject&)> GetOrd;
    std::function<void(TObject&, int)> SetOrd;
    std::function<std::wstring(TObject&)> GetStr;
    std::function<void(TObject&, const std::wstring&)> SetStr;
    // tkMethod: binds the handler that Root (the form being read) names.
    std::function<void(TObject&, TComponent* Root, const std::wstring& Handler)> SetMethod;
    // tkClass: the sub-object whose own properties follow a dot ("Font.Name").
    std::function<TPersistent*(TObject&)> GetObj;
    // tkComponent: the referenced component.
    std::function<TComponent*(TObject&)> GetComp;
    std::function<void(TObject&, TComponent*)> SetComp;
};

template <class T, class V>
TPropInfo IntProp(std::wstring Name, V (T::*Get)() const, void (T::*Set)(V))
{
    TPropInfo p{std::move(Name), TTypeKind::tkInteger, {}, {}, {}, {}, {}, {}, {}, {}};
    p.GetOrd = [Get](TObject& o) { return int((static_cast<T&>(o).*Get)()); };
    p.SetOrd = [Set](TObject& o, int v) { (static_cast<T&>(o).*Set)(static_cast<V>(v)); };
    return p;
}

// A set property (TSet<E>) published as an integer: bit n stands for ordinal n.
template <class T, class S>
TPropInfo SetProp(std::wstring Name, S (T::*Get)() const, void (T::*Set)(S))
{
    TPropInfo p{std::move(Name), TTypeKind::tkInteger, {}, {}, {}, {}, {}, {}, {}, {}};
    p.GetOrd = [Get](TObject& o) { return int((static_cast<T&>(o).*Get)().Bits()); };
    p.SetOrd = [Set](TObject& o, int v) { (static_cast<T&>(o).*Set)(S::FromBits(unsigned(v))); };
    return p;
}

template <class T>
TPropInfo StrProp(std::wstring Name, std::wstring (T::*Get)() const, void (T::*Set)(const std::wstring&))
{
    TPropInfo p{std::move(Name), TTypeKind::tkString, {}, {}, {}, {}, {}, {}, {}, {}};
    p.GetStr = [Get](TObject& o) { return (static_cast<T&>(o).*Get)(); };
    p.SetStr = [Set](TObject& o, const std::wstring& v) { (static_cast<T&>(o).*Set)(v); };
    return p;
}

template <class T, class Sub>
TPropInfo ObjProp(std::wstring Name, Sub* (T::*Get)())
{
    TPropInfo p{std::move(Name), TTypeKind::tkClass, {}, {}, {}, {}, {}, {}, {}, {}};
    p.GetObj = [Get](TObject& o) -> TPersistent* { return (static_cast<T&>(o).*Get)(); };
    return p;
}

// A small set of enumeration members, stored one bit per ordinal.
template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(E Member) : FBits(1u << unsigned(Member)) {}
    constexpr TSet(std::initializer_list<E> Members)
    {
        for (E m : Members) FBits |= 1u << unsigned(m);
    }
    static constexpr TSet FromBits(unsigned Bits) { TSet s; s.FBits = Bits; return s; }
    constexpr unsigned Bits() const { return FBits; }
    constexpr bool Contains(E Member) const { return (FBits & (1u << unsigned(Member))) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr TSet operator+(TSet Other) const { return FromBits(FBits | Other.FBits); }
    constexpr TSet operator-(TSet Other) const { return FromBits(FBits & ~Other.FBits); }
    constexpr bool operator==(const TSet&) const = default;

private:
    unsigned FBits = 0;
};

class TReader;
struct TDescProp;

// An object with published properties. Each class that publishes any keeps one
// static table and overrides FindPropInfo: its own table first, then its base's.
class TPersistent : public TObject {
public:
    std::wstring ClassName() const override { return L"TPersistent"; }
    // Names match without regard to ASCII letter case; nullptr when there is none.
    virtual const TPropInfo* FindPropInfo(const std::wstring& Name) const;
    // Values of a stored form description that are no plain property (list-view
    // columns and items, a picture or image-list bitmaps by resource name):
    // true when this object took Prop (FormReader.h).
    virtual bool DefineProperty(const TDescProp& Prop, TReader& Reader);

protected:
    static const TPropInfo* LookupProp(std::span<const TPropInfo> Table, const std::wstring& Name);
};

const TPropInfo* GetPropInfo(const TObject* Instance, const std::wstring& Name);
bool IsStringProp(const TObject* Instance, const std::wstring& Name);
// These raise EPropertyError when the property is missing or of another kind.
int GetOrdProp(TObject* Instance, const std::wstring& Name);
void SetOrdProp(TObject* Instance, const std::wstring& Name, int Value);
std::wstring GetStrProp(TObject* Instance, const std::wstring& Name);
void SetStrProp(TObject* Instance, const std::wstring& Name, const std::wstring& Value);

// ---- components ---------------------------------------------------------

enum class TOperation { opInsert, opRemove };

// A component has one owner that frees it with itself, a name, and the list of
// components it owns. Whoever asked by FreeNotification is told before it goes.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::wstring ClassName() const override { return L"TComponent"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    TComponent* Owner() const { return FOwner; }
    std::wstring Name() const { return FName; }
    virtual void SetName(const std::wstring& Value) { FName = Value; }
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int Index) const { return FComponents.at(size_t(Index)); }
    // Owned components only; names match without regard to ASCII letter case.
    TComponent* FindComponent(const std::wstring& AName) const;

    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    // AComponent is told (Notification with opRemove) when this one is destroyed.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    // Told of components inserted into or removed from the owner chain; the
    // default passes the news on to every owned component.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

    // True once the destructor has begun; nothing should reach back into it then.
    bool Destroying() const { return FDestroying; }
    // Run-time objects only: the design state never occurs in this program.
    bool Designing() const { return false; }

private:
    TComponent* FOwner = nullptr;
    std::wstring FName;
    int FTag = 0;
    bool FDestroying = false;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
};

// ---- registries --------------------------------------------------------------

// What a stored description (FormReader.h) names: component classes and the
// identifiers of enumerations, Booleans and set members. Each unit registers
// its own from a static initialiser in its .cpp; the toolkit is linked whole
// (toolkit/CMakeLists.txt), so that none is left out.
using TComponentFactory = std::function<TComponent*(TComponent* AOwner)>;

// Makes ClassName known to descriptions; a later registration replaces an earlier one.
void RegisterComponentClass(const std::wstring& ClassName, TComponentFactory Factory);
template <class T>
void RegisterComponentClass()
{
    RegisterComponentClass(T(nullptr).ClassName(), [](TComponent* AOwner) -> TComponent* { return new T(AOwner); });
}
template <class... T>
bool RegisterComponentClasses()
{
    (RegisterComponentClass<T>(), ...);
    return true;
}
// Raises EClassNotFound "Class %s not found".
TComponent* CreateComponentByClassName(const std::wstring& ClassName, TComponent* AOwner);
bool IsComponentClassRegistered(const std::wstring& ClassName);

// Identifiers with their ordinals; returns true, for a unit's static registration.
bool RegisterIdents(std::initializer_list<std::pair<const wchar_t*, int>> Idents);
// False when Ident is unknown.
bool IdentToInt(const std::wstring& Ident, int& Value);

// A reference to another component, published by name.
template <class T, class C>
TPropInfo CompProp(std::wstring Name, C* (T::*Get)() const, void (T::*Set)(C*))
{
    TPropInfo p{std::move(Name), TTypeKind::tkComponent, {}, {}, {}, {}, {}, {}, {}, {}};
    p.GetComp = [Get](TObject& o) -> TComponent* { return (static_cast<T&>(o).*Get)(); };
    p.SetComp = [Set](TObject& o, TComponent* c) {
        auto* typed = dynamic_cast<C*>(c);
        if (c && !typed) throw EPropertyError(L"Invalid property value: " + c->Name());
        (static_cast<T&>(o).*Set)(typed);
    };
    return p;
}

// ---- events named by a description ------------------------------------------

// What the handler names of a stored description are looked up in: the
// form the description builds (Forms.h). A handler is resolved when its event
// first fires, because the form that defines it is not yet complete while its
// description is read; the root is told of every name so that it can check
// them all once it is (TForm::DoCreate).
class TMethodRoot {
public:
    // Empty: no such handler.
    virtual TNotifyEvent FindMethod(const std::wstring& Name) = 0;
    // Records a handler name a description bound, to be checked later.
    virtual void AddPendingHandler(const std::wstring& Name, std::function<bool()> Exists) = 0;

protected:
    ~TMethodRoot() = default;
};

// Raise EReadError "Handler %s needs a form to belong to" and "Method %s not found".
[[noreturn]] void HandlerRootMissing(const std::wstring& Handler);
[[noreturn]] void HandlerMissing(const std::wstring& Handler);

// An event bound to the handler Handler of Root, which must be an R:
// FindIn(R&, Handler) looks the handler up on the event's first call, and
// every copy of the event shares what it found. A missing handler raises
// EReadError when the event fires.
template <class Ev>
struct TLateHandler;
template <class... Args>
struct TLateHandler<std::function<void(Args...)>> {
    using TEvent = std::function<void(Args...)>;
    template <class R, class Find>
    static TEvent Bind(TComponent* Root, const std::wstring& Handler, Find FindIn)
    {
        R* root = dynamic_cast<R*>(Root);
        if (!root) HandlerRootMissing(Handler);
        root->AddPendingHandler(Handler, [root, Handler, FindIn] { return bool(FindIn(*root, Handler)); });
        auto resolved = std::make_shared<TEvent>();
        return [root, Handler, FindIn, resolved](Args... A) {
            if (!*resolved) *resolved = FindIn(*root, Handler);
            if (!*resolved) HandlerMissing(Handler);
            (*resolved)(std::forward<Args>(A)...);
        };
    }
};

// Turns a handler name into an event of type Ev. Notify events are bound
// here; the form layer (Forms.h) adds the binders of its own event types.
template <class Ev>
struct THandlerBinder;
template <>
struct THandlerBinder<TNotifyEvent> {
    static TNotifyEvent Bind(TComponent* Root, const std::wstring& Handler)
    {
        return TLateHandler<TNotifyEvent>::Bind<TMethodRoot>(
            Root, Handler, [](TMethodRoot& R, const std::wstring& Name) { return R.FindMethod(Name); });
    }
};

template <class T, class Ev>
TPropInfo EventProp(std::wstring Name, void (T::*Set)(Ev))
{
    TPropInfo p{std::move(Name), TTypeKind::tkMethod, {}, {}, {}, {}, {}, {}, {}, {}};
    p.SetMethod = [Set](TObject& o, TComponent* Root, const std::wstring& Handler) {
        (static_cast<T&>(o).*Set)(THandlerBinder<Ev>::Bind(Root, Handler));
    };
    return p;
}
