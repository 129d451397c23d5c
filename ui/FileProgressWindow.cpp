// The batch runner's constructor, the one part of the runner that knows its
// progress window as a window: it lives here, with the window, so that
// batch/ includes and links nothing of ui/ (the runner drives the window as
// its progress sink, batch/Obj_ProgressSink.h).
#include "batch/Obj_FileProgress.h"
#include "ui/UntFrmProgrss.h"

TFileProgress::TFileProgress(TLanguage Lang)
{
    // With no owner: the runner frees it, before its search engine.
    auto window = std::make_unique<TFrmProgress>(nullptr, Lang);
    FFrmProgress = window.get();
    Attach(std::move(window));
}
