#include "report/DailyUsageReport.h"

#include "ui/toolkit/Exception.h"

void ReportDailyUsage(TRegSoftInfo& RegSoftInfo, TUpdateRegInfo& updateRegInfo,
                      const std::function<std::wstring()>& TodayStamp)
{
    std::wstring stored;
    try {
        stored = RegSoftInfo.ReadRegStringValue(RunSoftDateValueName, L"");
    } catch (const ERegistryException&) {
        // Left alone, a value of another type would raise on every tick and
        // no stamp would ever be written; treat it as never reported.
        stored.clear();
    }
    std::wstring today = TodayStamp();
    if (stored == today) return;

    if (stored.empty()) updateRegInfo.updateInstallInfo(false);
    updateRegInfo.updateOnlineInfo(false);
    // Taken afresh: if midnight passed during the requests, the new day counts as reported.
    RegSoftInfo.WriteRegStringValue(RunSoftDateValueName, TodayStamp());
}
