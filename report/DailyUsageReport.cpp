#include "report/DailyUsageReport.h"

#include "base/Exception.h"

bool ReportDailyUsage(TRegSoftInfo& RegSoftInfo, TUpdateRegInfo& updateRegInfo,
                      const std::function<std::wstring()>& TodayStamp)
{
    using TDailyReports = TUpdateRegInfo::TDailyReports;
    if (updateRegInfo.DailyReports() == TDailyReports::NotStarted) {
        std::wstring stored;
        try {
            stored = RegSoftInfo.ReadRegStringValue(RunSoftDateValueName, L"");
        } catch (const ERegistryException&) {
            // Left alone, a value of another type would raise on every tick and
            // no stamp would ever be written; treat it as never reported.
            stored.clear();
        }
        if (stored == TodayStamp()) return true;
        updateRegInfo.StartDailyReports(stored.empty());
    }
    if (updateRegInfo.DailyReports() != TDailyReports::Sent) return false;
    // Taken afresh: if midnight passed during the requests, the new day counts as reported.
    RegSoftInfo.WriteRegStringValue(RunSoftDateValueName, TodayStamp());
    return true;
}
