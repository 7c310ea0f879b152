#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "wizard/report.h"
#include "wizard/wizard_page.h"

namespace tarn {

// Exit statuses of the wizard (the default command). 0: "Update completed!" was reached, or
// the speakers were already up to date and "Finish" was pressed; 1 and 2 as every command.
inline constexpr int kExitWizardClosed = 3;  // closed before the end, no error alert

// The status of a run that ended after the alert with this error code: 101 -> 11, 102 -> 12,
// 104 -> 14, 201 -> 21, 202 -> 22, 203 -> 23, 205 -> 25, 301 -> 31, 302 -> 32 (the code
// without its middle digit); anything else gives kExitWizardClosed.
int ExitStatusForAlertCode(int code);

// The status of a whole run: `completed` when the last page was shown; `page` and `updateMask`
// as the wizard ended, `lastAlertCode` the code of the last alert shown (0: none).
int ExitStatusOfRun(bool completed, int lastAlertCode, WizardPage page, int updateMask);

// The error code of the failure that ended a run with this exit status, if one did: not for a
// run that completed, was closed before the end, or ended on the news of a newer tool.
std::optional<int> FailureThatEndedTheRun(int status, int lastAlertCode);

// The closing line of a run: the report's path, or that it could not be written, with where it
// would have gone and why.
void TellWhereTheReportIs(std::ostream& out, std::ostream& err, const ReportOutcome& report);

// The table as the help and the README print it.
const char* ExitStatusTable();

}  // namespace tarn
