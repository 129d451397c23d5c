// The object model every window and engine stands on: the root object, events,
// published properties found by name, and components that own and name each other.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
    // The class's own name ("TButton"); a stored form description is found by it.
    virtual std::wstring ClassName() const { return L"TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// ---- published properties ------------------------------------------------

enum class TTypeKind { tkInteger, tkString };

// One published property: a name, a kind and the accessors of that kind.
struct TPropInfo {
    std::wstring Name;
    TTypeKind Kind;
    std::function<int(TObject&)> GetOrd;
    std::function<void(TObject&, int)> SetOrd;
    std::function<std::wstring(TObject&)> GetStr;
    std::function<void(TObject&, const std::wstring&)> SetStr;
};

template <class T>
TPropInfo IntProp(std::wstring Name, int (T::*Get)() const, void (T::*Set)(int))
{
    return {std::move(Name), TTypeKind::tkInteger,
            [Get](TObject& o) { return (static_cast<T&>(o).*Get)(); },
            [Set](TObject& o, int v) { (static_cast<T&>(o).*Set)(v); }, {}, {}};
}

template <class T>
TPropInfo StrProp(std::wstring Name, std::wstring (T::*Get)() const, void (T::*Set)(const std::wstring&))
{
    return {std::move(Name), TTypeKind::tkString, {}, {},
            [Get](TObject& o) { return (static_cast<T&>(o).*Get)(); },
            [Set](TObject& o, const std::wstring& v) { (static_cast<T&>(o).*Set)(v); }};
}

// An object with published properties. Each class that publishes any keeps one
// static table and overrides FindPropInfo: its own table first, then its base's.
class TPersistent : public TObject {
public:
    std::wstring ClassName() const override { return L"TPersistent"; }
    // Names match without regard to ASCII letter case; nullptr when there is none.
    virtual const TPropInfo* FindPropInfo(const std::wstring& Name) const;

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
