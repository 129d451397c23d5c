/*
 * Finds published properties by name, keeps the tree of components that own each other, and maps
 * names from stored descriptions to factories and ordinals. Property access goes from GetPropInfo
 * through the virtual FindPropInfo to the accessors in a static table. Inserting, removing and
 * destroying components sends Notification calls, which the default implementation hands down the
 * tree. Both registries pass names through UpperCaseAscii when storing and when searching, so the
 * two sides must keep using the same folding.
 */
#include "base/Classes.h"

#include <algorithm>
#include <map>

#include "base/Exception.h"
#include "base/SysUtils.h"

// ---- published properties ------------------------------------------------

const TPropInfo* TPersistent::FindPropInfo(const std::wstring&) const { return nullptr; }

bool TPersistent::DefineProperty(const TDescProp&, TReader&) { return false; }

void HandlerRootMissing(const std::wstring& Handler)
{
    throw EReadError(Format(L"Handler %s needs a form to belong to", Handler.c_str()));
}

void HandlerMissing(const std::wstring& Handler) { throw EReadError(Format(L"Method %s not found", Handler.c_str())); }

// The result points into Table, so the table must outlive it; callers pass a static one. The first
// match wins.
const TPropInfo* TPersistent::LookupProp(std::span<const TPropInfo> Table, const std::wstring& Name)
{
    for (const auto& p : Table)
        if (SameTextAscii(p.Name, Name)) return &p;
    return nullptr;
}

const TPropInfo* GetPropInfo(const TObject* Instance, const std::wstring& Name)
{
    auto* p = dynamic_cast<const TPersistent*>(Instance);
    // The cast gives null both for a null Instance and for an object that is no TPersistent, so
    // either case ends as "no such property".
    return p ? p->FindPropInfo(Name) : nullptr;
}

bool IsStringProp(const TObject* Instance, const std::wstring& Name)
{
    const TPropInfo* info = GetPropInfo(Instance, Name);
    return info && info->Kind == TTypeKind::tkString;
}

namespace {
// Checks the kind before handing out the entry, because only the accessors of an entry's own kind
// are filled in: calling GetStr on an integer property such as Tag would invoke an empty
// std::function. A null Instance is reported as an unknown property.
const TPropInfo& RequireProp(TObject* Instance, const std::wstring& Name, TTypeKind Kind)
{
    const TPropInfo* info = GetPropInfo(Instance, Name);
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
    // This runs before any derived constructor, so the owner's Notification sees a plain
    // TComponent that has no name yet.
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Must be set before the owned components are deleted: each of them calls RemoveComponent
    // here, which then skips Notification.
    FDestroying = true;
    // Tell those holding a reference first, while this object is still whole.
    auto notifies = std::move(FFreeNotifies);
    for (TComponent* c : notifies) {
        // Drops the link on the other side first. Its call back into this object finds the list
        // already moved out and empty, so the loop's own list is not disturbed.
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
    // "tag" is found in this table; a name that is not here goes on to the base class, which ends
    // the chain with nullptr.
    if (auto* p = LookupProp(props, Name)) return p;
    return TPersistent::FindPropInfo(Name);
}

TComponent* TComponent::FindComponent(const std::wstring& AName) const
{
    // Unnamed components hold an empty FName, so an empty search would otherwise return the first
    // of them.
    if (AName.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameTextAscii(c->FName, AName)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    // A component has one owner at a time, so the old one lets go first; its RemoveComponent also
    // clears FOwner, which is set anew below.
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it == FComponents.end()) return;
    if (!FDestroying) Notification(AComponent, TOperation::opRemove);
    // Searched again because Notification may have changed the list and left the first iterator
    // dangling.
    it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end()) FComponents.erase(it);
    AComponent->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this) return;
    // This check also ends the mutual call below: A adds B, B adds A, and B's call back to A finds
    // B already listed.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(AComponent);
        AComponent->FreeNotification(this);  // both sides learn of each other's end
    }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
    if (it == FFreeNotifies.end()) return;
    // Erased before the other side is called, so that its call back finds nothing and returns.
    FFreeNotifies.erase(it);
    AComponent->RemoveFreeNotification(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    // Copy: a notified component may free itself or a sibling.
    auto owned = FComponents;
    // Newest first, and AComponent is not told about itself.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        if (*it != AComponent) (*it)->Notification(AComponent, Operation);
}

// ---- registries -----------------------------------------------------------------

namespace {
// Made on first use and never destroyed: units register from their static
// initialisers, in no known order, and forms may be built and freed while
// statics go away.
std::map<std::wstring, TComponentFactory>& ClassRegistry()
{
    static auto* classes = new std::map<std::wstring, TComponentFactory>;
    return *classes;
}

std::map<std::wstring, int>& IdentRegistry()
{
    static auto* idents = new std::map<std::wstring, int>;
    return *idents;
}

// Safe to run at any point of static initialisation, since IdentRegistry makes its map on demand.
[[maybe_unused]] const bool kBooleansRegistered = RegisterIdents({{L"False", 0}, {L"True", 1}});
}  // namespace

void RegisterComponentClass(const std::wstring& ClassName, TComponentFactory Factory)
{
    ClassRegistry()[UpperCaseAscii(ClassName)] = std::move(Factory);
}

bool IsComponentClassRegistered(const std::wstring& ClassName)
{
    return ClassRegistry().count(UpperCaseAscii(ClassName)) != 0;
}

TComponent* CreateComponentByClassName(const std::wstring& ClassName, TComponent* AOwner)
{
    auto it = ClassRegistry().find(UpperCaseAscii(ClassName));
    if (it == ClassRegistry().end()) throw EClassNotFound(Format(L"Class %s not found", ClassName.c_str()));
    // The factory passes AOwner to the constructor, so with a non-null owner the new component is
    // already in its list on return; with null the caller must free it.
    return it->second(AOwner);
}

bool RegisterIdents(std::initializer_list<std::pair<const wchar_t*, int>> List)
{
    for (const auto& [name, value] : List) IdentRegistry()[UpperCaseAscii(name)] = value;
    return true;
}

bool IdentToInt(const std::wstring& Ident, int& Value)
{
    auto it = IdentRegistry().find(UpperCaseAscii(Ident));
    // An unknown identifier leaves Value as it was.
    if (it == IdentRegistry().end()) return false;
    Value = it->second;
    return true;
}
