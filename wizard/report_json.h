#pragma once

#include <string>

#include <json/value.h>

namespace tarn {

// The report's JSON text: 3-blank indentation, members in ascending byte order of their keys,
// " : " between key and value, a final line end, and every line ended by CR LF. The same text
// whatever the installed JsonCpp writes by default. Text outside ASCII is written as UTF-8.
std::string StyledReportText(const Json::Value& root);

}  // namespace tarn
