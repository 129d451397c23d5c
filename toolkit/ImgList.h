// Image lists: small pictures of one size, for list views.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "base/Classes.h"

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* AOwner);
    ~TImageList() override;
    std::wstring ClassName() const override { return L"TImageList"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;
    bool DefineProperty(const TDescProp& Prop, TReader& Reader) override;

    // Pixels. Changing either empties the list.
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    int Height() const { return FHeight; }
    void SetHeight(int Value);

    // Adds the pictures of a BITMAP resource (one per Width pixels across),
    // its bottom-left pixel's colour see-through; returns the first index.
    // Raises EResNotFound when there is no such resource.
    int AddFromResource(HINSTANCE Instance, const std::wstring& ResName);
    int Count() const;
    void Clear();

    // Made on first use; the list view shares it, never frees it.
    HIMAGELIST Handle();

private:
    void Recreate();
    int FWidth = 16;
    int FHeight = 16;
    HIMAGELIST FHandle = nullptr;
};
