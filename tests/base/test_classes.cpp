// Components by name: ownership, removal notices and names found without
// regard to case; published properties by name; sets of enumeration members.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "base/Classes.h"
#include "base/Exception.h"

namespace {
// A component that records its end and the removal notices it receives.
class TProbe : public TComponent {
public:
    TProbe(TComponent* AOwner, std::vector<std::wstring>* Log) : TComponent(AOwner), FLog(Log) {}
    ~TProbe() override
    {
        if (FLog) FLog->push_back(L"freed " + Name());
    }
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        if (Operation == TOperation::opRemove && FLog) FLog->push_back(Name() + L" told of " + AComponent->Name());
    }

private:
    std::vector<std::wstring>* FLog;
};

// A published table of its own over its base's, as every control has.
class TShape : public TPersistent {
public:
    std::wstring Title() const { return FTitle; }
    void SetTitle(const std::wstring& Value) { FTitle = Value; }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override
    {
        static const TPropInfo props[] = {
            StrProp(L"Title", &TShape::Title, &TShape::SetTitle),
            IntProp(L"Width", &TShape::Width, &TShape::SetWidth),
        };
        if (auto* p = LookupProp(props, Name)) return p;
        return TPersistent::FindPropInfo(Name);
    }

private:
    std::wstring FTitle;
    int FWidth = 0;
};

class TCircle : public TShape {
public:
    bool Filled() const { return FbFilled; }
    void SetFilled(bool Value) { FbFilled = Value; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override
    {
        static const TPropInfo props[] = {IntProp(L"Filled", &TCircle::Filled, &TCircle::SetFilled)};
        if (auto* p = LookupProp(props, Name)) return p;
        return TShape::FindPropInfo(Name);
    }

private:
    bool FbFilled = false;
};
}  // namespace

TEST_CASE("an owner frees what it owns and finds it by name without regard to case")
{
    std::vector<std::wstring> log;
    auto* owner = new TProbe(nullptr, &log);
    owner->SetName(L"Owner");
    auto* a = new TProbe(owner, &log);
    a->SetName(L"btnBeginDsty");
    auto* b = new TProbe(owner, &log);
    b->SetName(L"lvFilesList");

    CHECK(owner->ComponentCount() == 2);
    CHECK(owner->FindComponent(L"BTNBEGINDSTY") == a);
    CHECK(owner->FindComponent(L"lvfileslist") == b);
    CHECK(owner->FindComponent(L"nothing") == nullptr);
    CHECK(owner->FindComponent(L"") == nullptr);

    // Freed on its own, a component leaves its owner's list.
    delete a;
    CHECK(owner->ComponentCount() == 1);
    CHECK(owner->FindComponent(L"btnBeginDsty") == nullptr);

    log.clear();
    delete owner;
    CHECK(log == std::vector<std::wstring>{L"freed Owner", L"freed lvFilesList"});
}

TEST_CASE("whoever asked is told with opRemove before a component goes")
{
    std::vector<std::wstring> log;
    TProbe watcher(nullptr, &log);
    watcher.SetName(L"watcher");
    auto* watched = new TProbe(nullptr, &log);
    watched->SetName(L"watched");
    watched->FreeNotification(&watcher);
    delete watched;
    CHECK(log == std::vector<std::wstring>{L"freed watched", L"watcher told of watched"});

    // Once told, the link is gone both ways: freeing the watcher later is quiet.
    log.clear();
    auto* second = new TProbe(nullptr, &log);
    second->SetName(L"second");
    second->FreeNotification(&watcher);
    second->RemoveFreeNotification(&watcher);
    delete second;
    CHECK(log == std::vector<std::wstring>{L"freed second"});
}

TEST_CASE("published properties by name: the class's own table, then its base's, names without regard to case")
{
    TCircle circle;
    SetStrProp(&circle, L"title", L"Start(&S)");
    CHECK(circle.Title() == L"Start(&S)");
    CHECK(GetStrProp(&circle, L"TITLE") == L"Start(&S)");
    SetOrdProp(&circle, L"wIdTh", 87);
    CHECK(GetOrdProp(&circle, L"Width") == 87);
    SetOrdProp(&circle, L"Filled", 1);
    CHECK(circle.Filled());
    CHECK(IsStringProp(&circle, L"Title"));
    CHECK_FALSE(IsStringProp(&circle, L"Width"));

    // Wrong kind, missing, or no published object at all.
    CHECK_THROWS_WITH_AS(SetStrProp(&circle, L"Width", L"10"), "Invalid property type: Width", EPropertyError);
    CHECK_THROWS_AS(GetOrdProp(&circle, L"Title"), EPropertyError);
    CHECK_THROWS_WITH_AS(GetStrProp(&circle, L"NoSuch"), "Unknown property: 'NoSuch'", EPropertyError);
    CHECK_FALSE(IsStringProp(&circle, L"NoSuch"));
    CHECK_FALSE(IsStringProp(nullptr, L"Title"));
    TObject plain;
    CHECK(GetPropInfo(&plain, L"Title") == nullptr);
    // A base does not see what its subclasses publish.
    TShape shape;
    CHECK(GetPropInfo(&shape, L"Filled") == nullptr);
}

TEST_CASE("sets hold members by ordinal")
{
    enum E { eA, eB, eC };
    TSet<E> s{eA, eC};
    CHECK(s.Contains(eA));
    CHECK_FALSE(s.Contains(eB));
    CHECK(s.Bits() == 0b101u);
    CHECK(TSet<E>::FromBits(0b010u) == TSet<E>(eB));
    CHECK((s - eA) == TSet<E>(eC));
}
