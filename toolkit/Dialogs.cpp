#include "toolkit/Dialogs.h"

#include <commdlg.h>

#include "base/Modal.h"
#include "toolkit/Forms.h"

namespace {
// Known to stored descriptions by its class name, with the names of its options.
[[maybe_unused]] const bool kClassesRegistered = RegisterComponentClasses<TOpenDialog>();
[[maybe_unused]] const bool kIdentsRegistered = RegisterIdents({
    {L"ofReadOnly", ofReadOnly}, {L"ofOverwritePrompt", ofOverwritePrompt}, {L"ofHideReadOnly", ofHideReadOnly},
    {L"ofNoChangeDir", ofNoChangeDir}, {L"ofShowHelp", ofShowHelp}, {L"ofNoValidate", ofNoValidate},
    {L"ofAllowMultiSelect", ofAllowMultiSelect}, {L"ofExtensionDifferent", ofExtensionDifferent},
    {L"ofPathMustExist", ofPathMustExist}, {L"ofFileMustExist", ofFileMustExist},
    {L"ofCreatePrompt", ofCreatePrompt}, {L"ofShareAware", ofShareAware},
    {L"ofNoReadOnlyReturn", ofNoReadOnlyReturn}, {L"ofNoTestFileCreate", ofNoTestFileCreate},
    {L"ofNoNetworkButton", ofNoNetworkButton}, {L"ofNoLongNames", ofNoLongNames},
    {L"ofOldStyleDialog", ofOldStyleDialog}, {L"ofNoDereferenceLinks", ofNoDereferenceLinks},
    {L"ofEnableIncludeNotify", ofEnableIncludeNotify}, {L"ofEnableSizing", ofEnableSizing},
    {L"ofDontAddToRecent", ofDontAddToRecent}, {L"ofForceShowHidden", ofForceShowHidden},
});
}  // namespace

DWORD OpenOptionsToFlags(TOpenOptions Options)
{
    static const DWORD kFlags[] = {
        OFN_READONLY, OFN_OVERWRITEPROMPT, OFN_HIDEREADONLY, OFN_NOCHANGEDIR, OFN_SHOWHELP, OFN_NOVALIDATE,
        OFN_ALLOWMULTISELECT, OFN_EXTENSIONDIFFERENT, OFN_PATHMUSTEXIST, OFN_FILEMUSTEXIST, OFN_CREATEPROMPT,
        OFN_SHAREAWARE, OFN_NOREADONLYRETURN, OFN_NOTESTFILECREATE, OFN_NONETWORKBUTTON, OFN_NOLONGNAMES,
        0 /* ofOldStyleDialog: the absence of OFN_EXPLORER */, OFN_NODEREFERENCELINKS, OFN_ENABLEINCLUDENOTIFY,
        OFN_ENABLESIZING, OFN_DONTADDTORECENT, OFN_FORCESHOWHIDDEN,
    };
    DWORD flags = 0;
    for (unsigned i = 0; i < std::size(kFlags); ++i)
        if (Options.Contains(TOpenOption(i))) flags |= kFlags[i];
    if (!Options.Contains(ofOldStyleDialog)) flags |= OFN_EXPLORER;
    return flags;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

const TPropInfo* TOpenDialog::FindPropInfo(const std::wstring& Name) const
{
    static const TPropInfo props[] = {
        StrProp(L"Title", &TOpenDialog::Title, &TOpenDialog::SetTitle),
        StrProp(L"Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter),
        StrProp(L"InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir),
        StrProp(L"FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName),
        SetProp(L"Options", &TOpenDialog::Options, &TOpenDialog::SetOptions),
    };
    if (auto* p = LookupProp(props, Name)) return p;
    return TComponent::FindPropInfo(Name);
}

namespace {
HWND DialogOwner()
{
    // The window the user is looking at; the application's own otherwise.
    HWND active = GetActiveWindow();
    if (active && TWinControl::FindControl(active)) return active;
    TForm* main = Application->MainForm();
    if (main && main->HandleAllocated()) return main->ExistingHandle();
    return Application->Handle();
}
}  // namespace

bool TOpenDialog::Execute()
{
    TModalRequest r;
    r.Kind = TModalKind::OpenFile;
    r.Owner = DialogOwner();
    r.Title = FTitle;
    r.Filter = FFilter;
    r.InitialDir = FInitialDir;
    r.Options = OpenOptionsToFlags(FOptions);
    if (!FFileName.empty()) r.Files.push_back(FFileName);
    FFiles.Clear();
    if (!RunModal(r) || r.Files.empty()) return false;
    for (const auto& f : r.Files) FFiles.Add(f);
    FFileName = r.Files.front();
    return true;
}

bool SelectDirectory(HWND Owner, const std::wstring& Caption, const std::wstring& Root, std::wstring& Directory,
                     UINT Flags)
{
    TModalRequest r;
    r.Kind = TModalKind::BrowseFolder;
    r.Owner = Owner;
    r.Title = Caption;
    r.Root = Root;
    r.InitialDir = Directory;
    r.Options = Flags;
    if (!RunModal(r) || r.Files.empty()) return false;
    Directory = r.Files.front();
    return true;
}
