// The once-a-day decision of the usage report: what the main window's
// tmrUpdateUserInfoTimer runs on its ticks.
#pragma once

#include <functional>
#include <string>

#include "report/Obj_UpdateRegInfo.h"
#include "sys/Obj_RegInfo.h"
#include "sys/ShellHelpers.h"

// The registry value that holds the stamp of the last day reports were sent.
inline constexpr const wchar_t* RunSoftDateValueName = L"RunSoftDate";

// Compares "RunSoftDate" with today's stamp: the same day sends nothing; a
// new day sends the online report, preceded by the install report when no
// stamp was stored; then today's stamp (taken after the requests) is stored,
// whatever the requests did. A "RunSoftDate" of another registry type counts
// as no stamp and is replaced by the string stamp.
//
// The requests run on the reporter's own thread, so that the window keeps
// answering: the first call decides and starts them, later calls take their
// outcome. Returns true once the decision is complete (the stamp stored when
// there was one to store), false while the requests are under way. Never
// waits on the network.
//
// TodayStamp stands in for GetTodayStamp so that other days can be tried.
//
// The caller, tmrUpdateUserInfoTimer, switches tmrUpdateUserInfo off once
// this returns true, and also should anything raise out of here: one
// decision per start.
bool ReportDailyUsage(TRegSoftInfo& RegSoftInfo, TUpdateRegInfo& updateRegInfo,
                      const std::function<std::wstring()>& TodayStamp = GetTodayStamp);
