/*
 * Finds published properties by name and keeps the ownership tree of components in order. A
 * property access runs from the free functions through the object's virtual FindPropInfo, which
 * tries each class's table from the most derived one down, to the accessor stored in the entry.
 * Components hold two kinds of links: owner to owned, which decides who deletes whom, and mutual
 * free notifications, which only carry the news that the other side is going. Both are undone in
 * the destructor, so the order of its steps matters.
 */
#include "ui/toolkit/Classes.h"

#include <algorithm>

#include "ui/toolkit/Exception.h"
#include "ui/toolkit/SysUtils.h"

// ---- published properties ------------------------------------------------

const TPropInfo* TPersistent::FindPropInfo(const std::wstring&) const { return nullptr; }

// False means the property was not taken. List views and their items override this for Columns,
// Items and SubItems.
bool TPersistent::DefineProperty(const TDescProp&, TReader&) { return false; }

const TPropInfo* TPersistent::LookupProp(std::span<const TPropInfo> Table, const std::wstring& Name)
{
    for (const auto& p : Table)
        if (SameTextAscii(p.Name, Name)) return &p;
    return nullptr;
}

const TPropInfo* GetPropInfo(const TObject* Instance, const std::wstring& Name)
{
    // A null Instance, or one without published properties, casts to null and so counts as having
    // no such property.
    auto* p = dynamic_cast<const TPersistent*>(Instance);
    return p ? p->FindPropInfo(Name) : nullptr;
}

bool IsStringProp(const TObject* Instance, const std::wstring& Name)
{
    const TPropInfo* info = GetPropInfo(Instance, Name);
    return info && info->Kind == TTypeKind::tkString;
}

namespace {
const TPropInfo& RequireProp(TObject* Instance, const std::wstring& Name, TTypeKind Kind)
{
    const TPropInfo* info = GetPropInfo(Instance, Name);
    // A missing property is told apart from one of the wrong kind. Both checks come before the
    // caller uses an accessor, because an entry fills only the accessors of its own kind and
    // calling an empty one would raise a different exception.
    if (!info) throw EPropertyError(Format(L"Unknown property: '%s'", Name.c_str()));
    if (info->Kind != Kind) throw EPropertyError(Format(L"Invalid property type: %s", Name.c_str()));
    return *info;
}
}  // namespace

int GetOrdProp(TObject* Instance, const std::wstring& Name)
{
    return RequireProp(Instance, Name, TTypeKind::tkInteger).GetOrd(*Instance);
}

void SetOrdProp(TObject* Instance, const std::wstring& Name, int Value)
{
    RequireProp(Instance, Name, TTypeKind::tkInteger).SetOrd(*Instance, Value);
}

std::wstring GetStrProp(TObject* Instance, const std::wstring& Name)
{
    return RequireProp(Instance, Name, TTypeKind::tkString).GetStr(*Instance);
}

void SetStrProp(TObject* Instance, const std::wstring& Name, const std::wstring& Value)
{
    RequireProp(Instance, Name, TTypeKind::tkString).SetStr(*Instance, Value);
}

// ---- components ---------------------------------------------------------

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    FDestroying = true;
    // Tell those holding a reference first, while this object is still whole.
    auto notifies = std::move(FFreeNotifies);
    for (TComponent* c : notifies) {
        // Breaks the link from both sides before the news goes out. The list was moved away first,
        // so the call back into this object finds nothing to erase and cannot disturb this loop.
        c->RemoveFreeNotification(this);
        c->Notification(this, TOperation::opRemove);
    }
    // Owned components go last-created first, as each leaves the list itself.
    while (!FComponents.empty()) delete FComponents.back();
    if (FOwner) FOwner->RemoveComponent(this);
}

const TPropInfo* TComponent::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        StrProp(L"Name", &TComponent::Name, &TComponent::SetName),
        IntProp(L"Tag", &TComponent::Tag, &TComponent::SetTag),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TPersistent::FindPropInfo(Name);
}

TComponent* TComponent::FindComponent(const std::wstring& AName) const
{
    // Unnamed components have an empty name, so an empty search would otherwise return the first
    // of them.
    if (AName.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameTextAscii(c->FName, AName)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    // A component has one owner at a time, so it leaves the old one before it joins this one.
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it == FComponents.end()) return;
    // An owner that is being destroyed sends no news about its parts; it only lets each one leave
    // the list.
    if (!FDestroying) Notification(AComponent, TOperation::opRemove);
    // Searched again because the notification may have changed the list and made the iterator
    // invalid.
    it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end()) FComponents.erase(it);
    AComponent->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this) return;
    // The duplicate check also ends the mutual recursion: A adds B, B adds A, and the second call
    // on A finds B already there.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(AComponent);
        AComponent->FreeNotification(this);  // both sides learn of each other's end
    }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
    if (it == FFreeNotifies.end()) return;
    // Erased before the other side is called, so that its call back finds nothing and stops.
    FFreeNotifies.erase(it);
    AComponent->RemoveFreeNotification(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    // Copy: a notified component may free itself or a sibling.
    auto owned = FComponents;
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        if (*it != AComponent) (*it)->Notification(AComponent, Operation);
}
