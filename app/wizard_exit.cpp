/*
 * Turns the way a wizard run ended into a process exit status, and that status back into the
 * failure behind it. ExitStatusOfRun settles the successes and a retried 203 first and leaves the
 * rest to ExitStatusForAlertCode, which FailureThatEndedTheRun calls again to check that the last
 * alert explains the status. A code added to the switch also needs its row in ExitStatusTable,
 * which is plain text.
 */
#include "app/wizard_exit.h"

#include "catalogue/update_mask.h"
#include "wizard/alerts.h"

namespace tarn {

int ExitStatusOfRun(bool completed, int lastAlertCode, WizardPage page, int updateMask) {
    // Completion outranks alerts met on the way.
    if (completed) return 0;
    if (page == WizardPage::VersionCompare && !HasUpdates(updateMask) && lastAlertCode == 0)
        return 0;  // already up to date, "Finish"
    // 203's "Retry" leads on to the sweep (page 20) and from there back into the update: a close
    // there or on a later page is a close before the end, not that error. (Page 11 is where 203
    // itself is raised and stays 23.)
    const bool retriedPast203 = page == WizardPage::IpSearch || page == WizardPage::MasterUpgrade ||
                                page == WizardPage::LeftUpgrade ||
                                page == WizardPage::UpgradeComplete;
    // Last alert 203, closed on MasterUpgrade: 3 instead of 23.
    if (lastAlertCode == 203 && retriedPast203) return kExitWizardClosed;
    return ExitStatusForAlertCode(lastAlertCode);
}

int ExitStatusForAlertCode(int code) {
    switch (code) {
        case 101:
        case 102:
        case 104:
        case 201:
        case 202:
        case 203:
        case 205:
        case 301:
        case 302:
            // Integer division drops the lower digits before the last one is added back: 205 gives
            // 2 * 10 + 5 = 25.
            return code / 100 * 10 + code % 10;
        default:
            return kExitWizardClosed;
    }
}

const char* ExitStatusTable() {
    return "Exit status of the wizard:\n"
           "   0  \"Update completed!\" reached (or already up to date and Finish pressed)\n"
           "   1  the tool could not start (e.g. a demo simulator failed)\n"
           "   2  usage or settings error\n"
           "   3  closed before the end without an error alert\n"
           "  11  error 101: speaker not found on USB\n"
           "  12  error 102: slave speaker disconnected\n"
           "  14  error 104: update unsuccessful\n"
           "  21  error 201: speaker not found on the network\n"
           "  22  error 202: Wi-Fi data transmission failed\n"
           "  23  error 203: Wi-Fi connection lost\n"
           "  25  error 205: speaker connection lost\n"
           "  31  error 301: unable to reach the server\n"
           "  32  error 302: a new update tool is available\n";
}

std::optional<int> FailureThatEndedTheRun(int status, int lastAlertCode) {
    // After a retried 203 the status is 3, not 23, so no failure is returned. Code 0 also maps to
    // 3, so a run closed without an alert passes the comparison and depends on IsFailureCode.
    if (status != ExitStatusForAlertCode(lastAlertCode) || !IsFailureCode(lastAlertCode))
        return std::nullopt;
    return lastAlertCode;
}

void TellWhereTheReportIs(std::ostream& out, std::ostream& err, const ReportOutcome& report) {
    if (report.written)
        out << "Report written to " << report.path << "\n";
    else
        err << "tarn-update: the update report could not be written: " << report.path << ": "
            << report.error << "\n";
}

}  // namespace tarn
