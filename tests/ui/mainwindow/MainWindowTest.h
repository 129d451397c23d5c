// The main window as the program makes it, for the tests: built from its
// description with the real resources by the application's CreateForm and
// shown, every message box and picker answered by the test (and written
// down with what the window looked like at that moment), clicks, drops and
// timers going through the real message pump.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <doctest/doctest.h>

#include "base/Modal.h"
#include "base/SysUtils.h"
#include "batch/Obj_FileProgress.h"
#include "tests/support/Pump.h"
#include "ui/UntFileDsty.h"
#include "ui/UntFrmProgrss.h"

namespace doctest {
template <>
struct StringMaker<std::wstring> {
    static String convert(const std::wstring& S) { return ("L\"" + WideToUtf8(S) + "\"").c_str(); }
};
template <>
struct StringMaker<std::vector<std::wstring>> {
    static String convert(const std::vector<std::wstring>& V)
    {
        std::string out = "{";
        for (const auto& s : V) out.append(out.size() > 1 ? ", \"" : "\"").append(WideToUtf8(s)).append("\"");
        return (out + "}").c_str();
    }
};
}  // namespace doctest

// One row of the list as the user sees it.
struct TRow {
    std::wstring Caption;
    std::wstring Path;
    std::wstring Size;
    bool bChecked = false;
    bool operator==(const TRow&) const = default;
};

namespace doctest {
template <>
struct StringMaker<std::vector<TRow>> {
    static String convert(const std::vector<TRow>& Rows)
    {
        std::string out = "{";
        for (const auto& r : Rows) {
            out.append("[").append(WideToUtf8(r.Caption)).append(" | ").append(WideToUtf8(r.Path));
            out.append(" | ").append(WideToUtf8(r.Size)).append(r.bChecked ? " | x]" : " | -]");
        }
        return (out + "}").c_str();
    }
};
}  // namespace doctest

// A modal request and the window's state when it came.
struct TAsked {
    TModalRequest Request;
    std::vector<TRow> Rows;
    bool bStartEnabled = false;
    bool bExitEnabled = false;
    bool bJobRunning = false;
};

// The stop question of the progress window.
inline const std::wstring kStopQuestion = L"Are you sure to cancel this operation?";
// Whether a message box is the question Start asks before anything is shredded.
inline bool IsStartQuestion(const TModalRequest& Request)
{
    return Request.Kind == TModalKind::MessageBox && Request.Text.rfind(L"Shred ", 0) == 0 &&
           (Request.Style & MB_TYPEMASK) == MB_YESNO;
}

class TMainWindow {
public:
    // BeforeStart runs once the program's key is emptied, before the window
    // is made: what an earlier start left for this one.
    explicit TMainWindow(std::function<void()> BeforeStart = nullptr);
    ~TMainWindow();
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    TFrmFilesDsty* Form = nullptr;

    // What the next picker returns: the chosen files (or the one folder),
    // or nothing for a cancel. A picker with no answer queued is cancelled
    // and fails the test.
    std::deque<std::optional<std::vector<std::wstring>>> Picks;
    // The answer to the stop question.
    int StopAnswer = IDYES;
    // The answer to the question Start asks: Yes, so that a test that
    // presses Start runs its job.
    int StartAnswer = IDYES;
    // Runs while the question Start asks is open, before it is answered.
    std::function<void()> OnStartQuestion;
    // The answer to any other question (a message box with Yes and No).
    int QuestionAnswer = IDNO;
    // Every request, in order.
    std::vector<TAsked> Asked;

    // Through the file picker, as chosen there.
    void AddFiles(const std::vector<std::wstring>& Files);
    void AddFolder(const std::wstring& Folder);
    // A real WM_DROPFILES, posted and taken by the pump.
    void Drop(const std::vector<std::wstring>& Names);
    // A click as BM_CLICK makes it; a job runs inside it.
    void Click(TWinControl* Button);
    void Start() { Click(Form->btnBeginDsty); }
    void SetChecked(int Index, bool bChecked);
    // Runs Before as the job hands each file to the window's shredding
    // handler, just ahead of it: what Before posts is taken by the engine's
    // first pump inside that file.
    void BeforeEachFile(std::function<void(const std::wstring& File)> Before);

    std::vector<TRow> Rows() const;
    // The texts of the message boxes the window showed (the stop and start
    // questions left out).
    std::vector<std::wstring> Messages() const;
    // The start questions asked, in order.
    std::vector<TAsked> StartQuestions() const;
    // The picker requests, in order.
    std::vector<TModalRequest> Pickers() const;

    // The runner's progress window, as the window the program installs.
    TFrmProgress* ProgressWindow() const;
    // A control of the progress window, its window made.
    template <class T>
    T* ProgressControl(const wchar_t* Name) const;

private:
    int Answer(TModalRequest& Request);
    TModalAnswerer FOld;
};

// Calls Handler for each message Window gets, after the window has handled it.
class TMessageHook {
public:
    using THandler = std::function<void(UINT Msg, WPARAM WParam, LPARAM LParam)>;
    TMessageHook(HWND Window, THandler Handler);
    ~TMessageHook();
    TMessageHook(const TMessageHook&) = delete;
    TMessageHook& operator=(const TMessageHook&) = delete;

private:
    static LRESULT CALLBACK Proc(HWND W, UINT M, WPARAM WP, LPARAM LP, UINT_PTR, DWORD_PTR Ref);
    HWND FWindow;
    THandler FHandler;
};

// While it lives, every result message's Save Record button is pressed and
// its picker answered with Path (one picker per record).
class TSaveRecordAnswer {
public:
    TSaveRecordAnswer(TMainWindow& W, std::wstring Path);
    ~TSaveRecordAnswer();
    TSaveRecordAnswer(const TSaveRecordAnswer&) = delete;
    TSaveRecordAnswer& operator=(const TSaveRecordAnswer&) = delete;
    std::vector<std::wstring> Offered;
    std::vector<TModalRequest> SaveRequests;

private:
    TModalAnswerer FInner;
};

// The lines of a record the window wrote (UTF-8 with its byte-order mark, CR LF).
std::vector<std::wstring> RecordLines(const std::wstring& Path);

// The drive part of this test executable's path, as the pickers start from it.
std::wstring OwnDrive();

template <class T>
T* TMainWindow::ProgressControl(const wchar_t* Name) const
{
    auto* c = dynamic_cast<T*>(ProgressWindow()->FindComponent(Name));
    REQUIRE(c != nullptr);
    c->Handle();
    return c;
}
