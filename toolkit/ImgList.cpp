#include "toolkit/ImgList.h"

#include "base/Exception.h"
#include "base/Streams.h"
#include "base/SysUtils.h"
#include "toolkit/FormReader.h"
#include "toolkit/Graphics.h"

namespace {
// Known to stored descriptions by its class name.
[[maybe_unused]] const bool kClassesRegistered = RegisterComponentClasses<TImageList>();
}  // namespace

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

TImageList::~TImageList()
{
    if (FHandle) ImageList_Destroy(FHandle);
}

const TPropInfo* TImageList::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        IntProp(L"Width", &TImageList::Width, &TImageList::SetWidth),
        IntProp(L"Height", &TImageList::Height, &TImageList::SetHeight),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TComponent::FindPropInfo(Name);
}

bool TImageList::DefineProperty(const TDescProp& Prop, TReader& Reader)
{
    if (!SameTextAscii(Prop.Name, L"Bitmaps")) return false;
    if (Prop.Value->Kind != TDescValue::vkList) Reader.Error(Prop, L"Bitmaps takes a list of bitmap resource names");
    for (const auto& name : Prop.Value->Items) AddFromResource(MainInstance(), name);
    return true;
}

void TImageList::SetWidth(int Value)
{
    if (Value == FWidth) return;
    FWidth = Value;
    Recreate();
}

void TImageList::SetHeight(int Value)
{
    if (Value == FHeight) return;
    FHeight = Value;
    Recreate();
}

void TImageList::Recreate()
{
    if (!FHandle) return;
    // The list views that show this list hold its handle: keep the handle, drop the pictures.
    ImageList_SetIconSize(FHandle, FWidth, FHeight);
}

HIMAGELIST TImageList::Handle()
{
    if (!FHandle) {
        FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR24 | ILC_MASK, 4, 4);
        if (!FHandle) throw EOutOfResources(L"Error creating image list");
    }
    return FHandle;
}

int TImageList::AddFromResource(HINSTANCE Instance, const std::wstring& ResName)
{
    TBitmap bmp;
    bmp.LoadFromResourceName(Instance, ResName);
    int index = ImageList_AddMasked(Handle(), bmp.Handle(), bmp.TransparentColor());
    if (index < 0) throw EOutOfResources(Format(L"Error adding %s to the image list", ResName.c_str()));
    return index;
}

int TImageList::Count() const { return FHandle ? ImageList_GetImageCount(FHandle) : 0; }

void TImageList::Clear()
{
    if (FHandle) ImageList_Remove(FHandle, -1);
}
