#include "wizard/report_json.h"

#include <memory>
#include <sstream>

#include <json/writer.h>

namespace tarn {

std::string StyledReportText(const Json::Value& root) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["commentStyle"] = "None";
    builder["enableYAMLCompatibility"] = false;
    builder["dropNullPlaceholders"] = false;
    builder["emitUTF8"] = true;
    std::ostringstream text;
    std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
    writer->write(root, &text);
    text << '\n';

    // Values are escaped by the writer, so every raw line feed is a line end.
    std::string lines;
    for (char ch : text.str()) {
        if (ch == '\n') lines += '\r';
        lines += ch;
    }
    return lines;
}

}  // namespace tarn
