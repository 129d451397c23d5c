/*
 * Drives the real main window for the tests and records what it asks. The constructor installs a
 * modal answerer before it makes the form, and each request then goes through Answer, which stores
 * a snapshot in Asked and replies from the preset answers or the Picks queue. Clicks are sent, so
 * a picker or question opens, and is answered, inside the call that caused it; a pick must
 * therefore be queued first. Message hooks and the Save Record answerer are layered on top and
 * undo themselves when destroyed, so they should end before the window they were given.
 */
#include "tests/ui/mainwindow/MainWindowTest.h"

#include "base/Utf8.h"
#include "tests/support/DropFiles.h"
#include "tests/support/TempDir.h"
#include "toolkit/ComCtrls.h"
#include "toolkit/Forms.h"

namespace {

// The program's own key; the test's prefix is the test's own, so it is
// emptied before and after every window.
const wchar_t* const kProgramKey = L"SOFTWARE\\Zentrill";

void DeleteProgramKey() { RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey); }

}  // namespace

TMainWindow::TMainWindow(std::function<void()> BeforeStart)
{
    static bool bInitialised = false;
    // Application is shared by every window of the test process, so it is initialised for the
    // first one only.
    if (!bInitialised) Application->Initialize();
    bInitialised = true;

    DeleteProgramKey();
    if (BeforeStart) BeforeStart();
    // The mouse away from where the window shows (the screen's middle): a tip
    // over a cut path the test did not ask for would lie over what it looks at.
    SetCursorPos(0, 0);
    // Installed ahead of CreateForm so that a request raised while the form is being made is
    // answered too; Form is still null then, which Answer and Rows allow for.
    FOld = SetModalAnswerer([this](TModalRequest& Request) { return Answer(Request); });
    Application->CreateForm(FrmFilesDsty);
    Form = FrmFilesDsty;
    REQUIRE(Form != nullptr);
    // What Run does before it pumps.
    Form->Show();
    Application->ProcessMessages();
}

TMainWindow::~TMainWindow()
{
    // The form goes while the answerer is still in place, so that a request made during its
    // destruction does not reach the previous one.
    delete Form;
    MSG msg;
    // A close posts the end of the loop; the next window must not find it.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_QUIT) DispatchMessageW(&msg);
    }
    SetModalAnswerer(std::move(FOld));
    DeleteProgramKey();
}

int TMainWindow::Answer(TModalRequest& Request)
{
    // Taken before any answer is given or OnStartQuestion runs, so it shows the window as it was
    // when the request came. With no form yet, the rows are empty and the flags false.
    TAsked asked{Request, Rows(), Form && Form->btnBeginDsty->Enabled(), Form && Form->btnExit->Enabled(),
                 Form && Form->JobRunning()};
    Asked.push_back(asked);
    if (Request.Kind == TModalKind::MessageBox) {
        // The stop and start questions are picked out first; further down, a Yes/No box would get
        // QuestionAnswer instead.
        if (Request.Text == kStopQuestion) return StopAnswer;
        if (IsStartQuestion(Request)) {
            if (OnStartQuestion) OnStartQuestion();
            return StartAnswer;
        }
        // The mask drops the icon and default-button bits, so MB_YESNO | MB_ICONQUESTION |
        // MB_DEFBUTTON2 still counts as a Yes/No box.
        return (Request.Style & MB_TYPEMASK) == MB_YESNO ? QuestionAnswer : IDOK;
    }
    if (Picks.empty()) {
        FAIL_CHECK("a picker opened that the test did not expect");
        return 0;
    }
    // Copied out before the pop, which destroys the queue's front. An entry without a value is a
    // cancel and is used up like any other.
    std::optional<std::vector<std::wstring>> pick = Picks.front();
    Picks.pop_front();
    if (!pick) return 0;
    Request.Files = *pick;
    return 1;
}

void TMainWindow::AddFiles(const std::vector<std::wstring>& Files)
{
    Picks.push_back(Files);
    Click(Form->btnAddFiles);
}

void TMainWindow::AddFolder(const std::wstring& Folder)
{
    Picks.push_back(std::vector<std::wstring>{Folder});
    Click(Form->btnAddFolder);
}

void TMainWindow::Drop(const std::vector<std::wstring>& Names)
{
    HGLOBAL drop = MakeDrop(Names);
    REQUIRE(drop != nullptr);
    REQUIRE(PostMessageW(Form->Handle(), WM_DROPFILES, WPARAM(drop), 0));
    Application->ProcessMessages();
}

TFrmProgress* TMainWindow::ProgressWindow() const
{
    auto* window = dynamic_cast<TFrmProgress*>(Form->FileProgress()->ProgressSink());
    REQUIRE(window != nullptr);
    return window;
}

// SendMessageW returns only when the click has been handled, so after Start the job's requests are
// already in Asked.
void TMainWindow::Click(TWinControl* Button) { SendMessageW(Button->Handle(), BM_CLICK, 0, 0); }

void TMainWindow::SetChecked(int Index, bool bChecked) { Form->lvFilesList->Items()->Item(Index)->SetChecked(bChecked); }

void TMainWindow::BeforeEachFile(std::function<void(const std::wstring& File)> Before)
{
    TFileProgress* runner = Form->FileProgress();
    TProceedListedEvent shred = runner->OnProceedListed();
    REQUIRE(shred);
    // The wrapper holds copies of both handlers, as it outlives this call. A second call wraps the
    // first: its Before runs ahead of the earlier one.
    runner->SetOnProceedListed([Before = std::move(Before), shred](const std::wstring& File, const TListedEntry& Listed) {
        Before(File);
        shred(File, Listed);
    });
}

std::vector<TRow> TMainWindow::Rows() const
{
    std::vector<TRow> rows;
    if (!Form) return rows;
    TListItems* items = Form->lvFilesList->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        TStrings* sub = item->SubItems();
        // A row short of subitems gives empty texts: with one subitem, Path is filled and Size is
        // empty.
        rows.push_back(TRow{item->Caption(), sub->Count() > 0 ? sub->Get(0) : L"", sub->Count() > 1 ? sub->Get(1) : L"",
                            item->Checked()});
    }
    return rows;
}

std::vector<std::wstring> TMainWindow::Messages() const
{
    std::vector<std::wstring> texts;
    for (const auto& a : Asked)
        if (a.Request.Kind == TModalKind::MessageBox && a.Request.Text != kStopQuestion && !IsStartQuestion(a.Request))
            texts.push_back(a.Request.Text);
    return texts;
}

std::vector<TAsked> TMainWindow::StartQuestions() const
{
    std::vector<TAsked> out;
    for (const auto& a : Asked)
        if (IsStartQuestion(a.Request)) out.push_back(a);
    return out;
}

std::vector<TModalRequest> TMainWindow::Pickers() const
{
    std::vector<TModalRequest> out;
    for (const auto& a : Asked)
        if (a.Request.Kind != TModalKind::MessageBox) out.push_back(a.Request);
    return out;
}

TMessageHook::TMessageHook(HWND Window, THandler Handler) : FWindow(Window), FHandler(std::move(Handler))
{
    // The object's address is both the subclass id, so that several hooks can sit on one window,
    // and the reference by which Proc finds its object.
    REQUIRE(SetWindowSubclass(Window, &TMessageHook::Proc, UINT_PTR(this), DWORD_PTR(this)));
}

TMessageHook::~TMessageHook()
{
    // The window may be gone before the hook, and then there is no subclass left to remove.
    if (IsWindow(FWindow)) RemoveWindowSubclass(FWindow, &TMessageHook::Proc, UINT_PTR(this));
}

LRESULT CALLBACK TMessageHook::Proc(HWND W, UINT M, WPARAM WP, LPARAM LP, UINT_PTR, DWORD_PTR Ref)
{
    LRESULT result = DefSubclassProc(W, M, WP, LP);
    reinterpret_cast<TMessageHook*>(Ref)->FHandler(M, WP, LP);
    return result;
}

TSaveRecordAnswer::TSaveRecordAnswer(TMainWindow& W, std::wstring Path)
{
    // Queued once, so it answers a single picker; a test that saves another record has to queue
    // another pick.
    W.Picks.push_back(std::vector<std::wstring>{std::move(Path)});
    FInner = SetModalAnswerer([this](TModalRequest& Request) {
        if (!Request.ActionButton.empty() && Request.OnAction) {
            Offered.push_back(Request.ActionButton);
            // Runs inside the answerer: a picker the action opens comes back through this same
            // lambda and is answered before the result message itself is passed on to FInner.
            Request.OnAction();
        }
        if (Request.Kind == TModalKind::SaveFile) SaveRequests.push_back(Request);
        return FInner(Request);
    });
}

// Puts back the answerer that was current at construction, so nested answerers must end in the
// reverse order of their making.
TSaveRecordAnswer::~TSaveRecordAnswer() { SetModalAnswerer(std::move(FInner)); }

std::vector<std::wstring> RecordLines(const std::wstring& Path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(Path);
    REQUIRE(bytes.size() > 3);
    CHECK((bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF));
    const std::wstring text = Utf8ToWide(std::string(bytes.begin() + 3, bytes.end()));
    std::vector<std::wstring> lines;
    size_t from = 0;
    // Only text closed by CR LF becomes a line: "a\r\nb\r\n" gives a and b and leaves from at 6,
    // the text's size. An unfinished last line leaves from short of the size, and the check below
    // fails.
    for (size_t at; (at = text.find(L"\r\n", from)) != std::wstring::npos; from = at + 2) lines.push_back(text.substr(from, at - from));
    CHECK(from == text.size());
    return lines;
}

std::wstring OwnDrive()
{
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    return ExtractFileDrive(std::wstring(path, n));
}
