// The common controls: progress bar (msctls_progress32) and the list view
// (SysListView32) with its columns, items, check boxes, drawing surface and
// the tips that show a cell's text its column cuts.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#include "base/Strings.h"
#include "toolkit/Controls.h"

class TImageList;

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* AOwner);
    std::wstring ClassName() const override { return L"TProgressBar"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    int Min() const { return FMin; }
    void SetMin(int Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    // Kept within Min..Max.
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    // A continuous bar (PBS_SMOOTH) instead of blocks.
    bool Smooth() const { return FbSmooth; }
    void SetSmooth(bool Value);

protected:
    void CreateParams(TCreateParams& Params) override;
    void HandleCreated() override;
    void SkinChanged() override;
    void PushHeldChanges() override;

private:
    // Min or Max changed: the position back within them, the window told.
    void RangeChanged();

    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    bool FbSmooth = false;
    bool FbHeldPosition = false;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

class TListView;

class TListColumn : public TPersistent {
public:
    std::wstring ClassName() const override { return L"TListColumn"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;

    std::wstring Caption() const { return FCaption; }
    void SetCaption(const std::wstring& Value);
    // Pixels; read back from the control, where the user may have dragged it.
    int Width() const;
    void SetWidth(int Value);
    int Index() const;

private:
    friend class TListColumns;
    friend class TListView;
    explicit TListColumn(TListView* Owner) : FOwner(Owner) {}
    TListView* FOwner;
    std::wstring FCaption;
    int FWidth = 50;
};

class TListColumns {
public:
    TListColumn* Add();
    int Count() const { return int(FItems.size()); }
    // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
    TListColumn* Items(int Index) const;
    TListColumn* operator[](int Index) const { return Items(Index); }
    void Delete(int Index);
    void Clear();
    int IndexOf(const TListColumn* Column) const;

private:
    friend class TListView;
    explicit TListColumns(TListView* Owner) : FOwner(Owner) {}
    TListView* FOwner;
    std::vector<std::unique_ptr<TListColumn>> FItems;
};

class TListItem : public TPersistent {
public:
    std::wstring ClassName() const override { return L"TListItem"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;
    bool DefineProperty(const TDescProp& Prop, TReader& Reader) override;

    std::wstring Caption() const { return FCaption; }
    void SetCaption(const std::wstring& Value);
    // The texts of columns 1, 2, ...; a change shows at once.
    TStrings* SubItems() { return FSubItems.get(); }
    // Read back from the control, where the user may have ticked it.
    bool Checked() const;
    void SetChecked(bool Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool Selected() const;
    void SetSelected(bool Value);
    int Index() const;
    TListView* ListView() const { return FOwner; }
    // Removes the item from its list and frees it.
    void Delete();

private:
    friend class TListItems;
    friend class TListView;
    explicit TListItem(TListView* Owner);
    TListView* FOwner;
    std::wstring FCaption;
    std::unique_ptr<TStrings> FSubItems;
    bool FbChecked = false;
    bool FbSelected = false;
    int FImageIndex = -1;
};

class TListItems {
public:
    // Appends an item at the end.
    TListItem* Add();
    int Count() const { return int(FItems.size()); }
    // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
    TListItem* Item(int Index) const;
    TListItem* operator[](int Index) const { return Item(Index); }
    void Delete(int Index);
    void Clear();
    int IndexOf(const TListItem* Item) const;
    // Hold off repainting while many items change.
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TListView;
    friend class TListItem;
    explicit TListItems(TListView* Owner) : FOwner(Owner) {}
    TListView* FOwner;
    std::vector<std::unique_ptr<TListItem>> FItems;
    int FUpdateCount = 0;
};

// A list view. Columns and items live in objects and are mirrored into the
// window while it exists, so they can be filled before it is made. Canvas()
// draws straight onto the window until it next repaints.
class TListView : public TWinControl {
public:
    explicit TListView(TComponent* AOwner);
    ~TListView() override;
    std::wstring ClassName() const override { return L"TListView"; }
    const TPropInfo* FindPropInfo(const std::wstring& Name) const override;
    bool DefineProperty(const TDescProp& Prop, TReader& Reader) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    TListColumns* Columns() { return &FColumns; }
    TListItems* Items() { return &FItems; }
    TCanvas* Canvas() { return &FCanvas; }

    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle Value);
    bool Checkboxes() const { return FbCheckboxes; }
    void SetCheckboxes(bool Value);
    bool GridLines() const { return FbGridLines; }
    void SetGridLines(bool Value);
    bool RowSelect() const { return FbRowSelect; }
    void SetRowSelect(bool Value);
    // True: captions cannot be edited in place.
    bool ReadOnly() const { return FbReadOnly; }
    void SetReadOnly(bool Value);
    bool FlatScrollBars() const { return FbFlatScrollBars; }
    void SetFlatScrollBars(bool Value);
    bool HideSelection() const { return FbHideSelection; }
    void SetHideSelection(bool Value);
    // bsSingle: the sunken 3-D edge; bsNone: a flat one-pixel frame.
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    // Not owned; cleared when the image list is freed.
    TImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TImageList* Value);
    TImageList* LargeImages() const { return FLargeImages; }
    void SetLargeImages(TImageList* Value);
    // A cell whose column cuts its text shows the text whole in a tip laid
    // over the cell while the mouse rests on it; a text that fits shows none.
    bool CutTextTips() const { return FbCutTextTips; }
    void SetCutTextTips(bool Value);

    TListItem* Selected() const;

    // The columns' widths scale with the list.
    void ChangeScale(int M, int D) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void HandleCreated() override;
    void HandleDestroying() override;
    bool CNNotify(NMHDR* Header, LRESULT& Result) override;
    void SkinChanged() override;
    void ColorChanged() override;
    void WndProc(TMessage& Message) override;

private:
    class TCutTextTip;
    friend class TListColumn;
    friend class TListColumns;
    friend class TListItem;
    friend class TListItems;
    void UpdateExStyle();
    void UpdateStyle();
    void UpdateImageLists();
    void InsertColumnWindow(int Index);
    void UpdateColumnWindow(int Index);
    // The text and image of item Index, as the window's item calls take them.
    LVITEMW ItemFields(int Index) const;
    void InsertItemWindow(int Index);
    void UpdateItemWindow(int Index);
    void UpdateSubItemsWindow(int Index);
    // The text of column Column of item Item ("" past its sub-items).
    std::wstring CellText(int Item, int Column) const;

    TListColumns FColumns;
    TListItems FItems;
    TCanvas FCanvas;
    TViewStyle FViewStyle = vsIcon;
    bool FbCheckboxes = false;
    bool FbGridLines = false;
    bool FbRowSelect = false;
    bool FbReadOnly = false;
    bool FbFlatScrollBars = false;
    bool FbHideSelection = true;
    TBorderStyle FBorderStyle = bsSingle;
    TImageList* FSmallImages = nullptr;
    TImageList* FLargeImages = nullptr;
    bool FbSyncing = false;
    bool FbCutTextTips = false;
    // Made with the window when CutTextTips is on, gone with it.
    std::unique_ptr<TCutTextTip> FCutTextTip;
};
