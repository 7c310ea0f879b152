#include "app/terminal_view.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/unattended.h"
#include "common/log.h"
#include "common/terminal_text.h"
#include "wizard/page_content.h"
#include "wizard/version_table.h"

namespace tarn {
namespace {

constexpr int kBarWidth = 30;
// Below this a bar reads "0%": a line of it, kept or printed, says nothing.
constexpr int kOnePercent = 10;

// A final newline adds no extra line and an empty text gives no lines at all: "a\n\nb\n" becomes
// "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Display width of a UTF-8 text: code points, not bytes.
std::size_t Width(const std::string& text) {
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx. Skipping them
    // counts a two-byte letter once.
    std::size_t width = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++width;
    return width;
}

// A text that fills its column or runs over it is not cut; it gets one space so that the next
// column stays apart.
std::string Pad(const std::string& text, std::size_t width) {
    const std::size_t have = Width(text);
    return have >= width ? text + " " : text + std::string(width - have, ' ');
}

std::string Indent(const std::string& text, const std::string& by) {
    std::string result;
    for (const std::string& line : Lines(text)) result += by + line + "\n";
    return result;
}

// The window leaves gaps in the top-panel note for two button pictures; words take their place.
std::string NoteAsSentence(const std::string& text) {
    if (text == kTopPanelNote || text == kTopPanelNoteLarge)
        return "During this process, the top panel will alternate between the input button and "
               "the minus button.";
    return text;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

TerminalView::TerminalView(std::ostream& out, bool answerYes)
    : out_(out),
      answerYes_(answerYes),
      inputThread_(std::this_thread::get_id()),
      changes_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TerminalView::~TerminalView() {
    if (changes_ >= 0) ::close(changes_);
}

void TerminalView::TellChange() const {
    if (changes_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(changes_, &one, sizeof one);
}

void TerminalView::EmitLocked(const std::string& text) {
    if (text.empty()) return;
    if (holding_) {
        held_ += text;
        return;
    }
    SettleProgressLocked();
    // Names, versions and server texts reach the terminal inert.
    out_ << EscapeControlChars(text, true) << std::flush;
}

void TerminalView::SettleProgressLocked() {
    if (!progressOpen_) return;
    progressOpen_ = false;
    // An empty bar read back in the scrollback says nothing: it goes; a bar with progress stays
    // as the last word on its page (or on what stopped it).
    if (drawnBar_ >= kOnePercent)
        out_ << "\n";
    else
        WipeProgressLocked();
}

void TerminalView::WipeProgressLocked() {
    out_ << "\r" << std::string(Width(printedProgress_), ' ') << "\r";
}

void TerminalView::EmitPagePartLocked(const std::string& text) {
    if (!progressOpen_ || holding_ || text.empty()) return EmitLocked(text);
    // Above the progress line, which is drawn again under it: the bar stays the page's last
    // line instead of being left behind at the value it had.
    WipeProgressLocked();
    progressOpen_ = false;
    EmitLocked(text);
    out_ << printedProgress_ << std::flush;
    progressOpen_ = true;
}

void TerminalView::Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
    held_.clear();
}

void TerminalView::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before EmitLocked is called, which would otherwise put the text straight back into
    // held_.
    holding_ = false;
    std::string text;
    text.swap(held_);
    EmitLocked(text);
}

void TerminalView::Print(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    EmitLocked(text);
}

void TerminalView::ShowPage(const PageContent& page) {
    std::ostringstream text;
    text << "\n== " << kWindowTitle << " - page " << PageNumber(page.page);
    if (!page.heading.empty()) text << ": " << Lines(page.heading).front();
    text << " ==\n";
    const auto heading = Lines(page.heading);
    for (std::size_t i = 1; i < heading.size(); ++i) text << heading[i] << "\n";
    std::string notes;
    for (const std::string& piece : page.texts) notes += NoteAsSentence(piece) + "\n";
    std::ostringstream rest;
    if (page.busyAnimation) rest << "(searching...)\n";
    if (page.regionPicker && page.regionPickerEntry >= 0 && page.regionPickerEntry < 3)
        rest << "Region: " << Trimmed(kRegionPickerEntries[page.regionPickerEntry]) << "\n";
    const std::string whole = text.str() + notes + rest.str();
    bool repeated = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastPage_ = page;
        if (holding_) {
            held_.clear();  // only the last page shown while held is printed
            lastStep_ = -1;
            lastStatus_.clear();
            lastNotes_.clear();
        }
        if (!page.stepStrip) lastStep_ = -1;
        if (!page.statusList) lastStatus_.clear();  // back on an update page, it is read again
        repeated = !holding_ && whole == lastPageText_;
        repeatPage_ = repeated;
        if (!repeated) {
            SettleProgressLocked();
            drawnBar_ = -1;
            lastPageText_ = whole;
            // The pages of one family (9 to 14) carry the same note: it is read once.
            if (notes != lastNotes_) text << notes;
            lastNotes_ = notes;
            text << rest.str();
            printedProgress_.clear();
            printedDecile_ = -1;
            sweep_.clear();
            if (page.page == WizardPage::Download || page.page == WizardPage::IpSearch)
                barVisible_ = percentVisible_ = true;
            EmitLocked(text.str());
            // The update pages carry the speaker's name, known since page 8.
            if (page.statusList && !title_.empty() && title_ != printedTitle_) {
                printedTitle_ = title_;
                EmitPagePartLocked(title_ + "\n");
            }
        }
    }
    if (page.page == WizardPage::UpgradeOver) completed_.store(true);
    if (!repeated) {
        pageShows_.fetch_add(1);
        TellChange();
    }
}

PageContent TerminalView::LastPage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastPage_;
}

void TerminalView::PrintBarLocked() {
    if (!barVisible_) return;
    // The bar going back to 0 only clears it for the next step: nothing to read there.
    if (bar_ <= 0 && drawnBar_ > 0) return;
    const int filled = std::max(0, std::min(kBarWidth, bar_ * kBarWidth / 1000));
    std::string line = "  " + (sweep_.empty() ? "" : sweep_ + "  ") + "[" +
                       std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "]";
    if (percentVisible_ && !percent_.empty()) line += " " + percent_;
    if (line == printedProgress_) return;
    if (terminal_ && !holding_) {
        // Redrawn in place; blanks wipe what a longer line left.
        const std::size_t wipe = progressOpen_ && Width(printedProgress_) > Width(line)
                                     ? Width(printedProgress_) - Width(line)
                                     : 0;
        out_ << "\r" << line << std::string(wipe, ' ') << std::flush;
        progressOpen_ = true;
        printedProgress_ = line;
        drawnBar_ = bar_;
        return;
    }
    // A line of an empty bar would stand in the file before anything moved, saying nothing.
    if (bar_ < kOnePercent) return;
    const int decile = std::max(0, std::min(10, bar_ / 100));
    if (decile == printedDecile_ || (decile == 0 && printedDecile_ > 0)) return;
    printedDecile_ = decile;
    printedProgress_ = line;
    drawnBar_ = bar_;
    EmitLocked(line + "\n");
}

void TerminalView::SetBar(int perMille) {
    std::lock_guard<std::mutex> lock(mutex_);
    bar_ = perMille;
    // Without its percentage (the sweep's page) the bar alone is the progress: it is drawn as it
    // moves, beside the counter set just before it, so the two keep step.
    if (!percentVisible_) PrintBarLocked();
}

void TerminalView::SetPercentText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    percent_ = text;
    if (percentVisible_) PrintBarLocked();
}

void TerminalView::SetBarVisible(bool visible) {
    std::lock_guard<std::mutex> lock(mutex_);
    barVisible_ = visible;
}

void TerminalView::SetPercentVisible(bool visible) {
    std::lock_guard<std::mutex> lock(mutex_);
    percentVisible_ = visible;
}

void TerminalView::ShowStepStrip(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index == lastStep_) return;
    lastStep_ = index;
    EmitPagePartLocked("Step " + std::to_string(index + 1) + " of 6\n");
}

void TerminalView::ShowStatusList(const StatusListModel& list) {
    std::string text;
    const auto lines = Lines(list.text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int line = static_cast<int>(i);
        const char* mark = line < list.checkMarks     ? "[x] "
                           : line <= list.currentLine ? "[>] "
                                                      : "[ ] ";
        text +=
            "  " + std::string(mark) + (line < list.indentedLines ? "  " : "") + lines[i] + "\n";
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (text == lastStatus_) return;
    lastStatus_ = text;
    EmitPagePartLocked(text);
}

void TerminalView::ShowVersionTable(const VersionTableModel& table) {
    // The speaker columns open with their heading; their lines stand beside the label lines.
    const auto labels = Lines(table.labels);
    const auto master = Lines(table.master);
    const auto slave = Lines(table.slave);
    auto at = [](const std::vector<std::string>& column, std::size_t i) {
        return i < column.size() ? column[i] : std::string();
    };
    std::size_t width = 0;
    for (const auto& label : labels) width = std::max(width, Width(label));
    const char* names[] = {"MCU", "", "DSP", "", "Wi-Fi"};
    std::lock_guard<std::mutex> lock(mutex_);
    if (repeatPage_) return;
    // The speaker's name heads the names column, as in the window: with two speakers found, the
    // user sees which one the table (and Update) is for. A name too long for the corner gets a
    // line of its own.
    const std::size_t corner = 7 + width + 2;
    std::string text;
    std::string cornerText = speakerName_;
    if (Width(cornerText) >= corner) {
        text = "  " + cornerText + "\n";
        cornerText.clear();
    }
    text += "  " + Pad(cornerText, corner) + Pad(at(master, 0), 10) + at(slave, 0) + "\n";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        bool strong = false;
        for (int h : table.labelsHighlighted) strong |= h == static_cast<int>(i);
        // The star marks what the update brings; a row already up to date has nothing to bring.
        if (labels[i].rfind("Already up to date", 0) == 0) strong = false;
        std::string row = std::string(strong ? "* " : "  ") + Pad(i < 5 ? names[i] : "", 7) +
                          Pad(labels[i], width + 2) + Pad(at(master, i + 1), 10) + at(slave, i + 1);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        text += row + "\n";
    }
    EmitLocked(text);
}

void TerminalView::ShowSpeakerTitle(const std::string& title, const std::string& namesColumn) {
    // Shown with the update pages: before Update is pressed nothing is being updated.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto names = Lines(namesColumn);
    speakerName_ = EscapeControlChars(names.empty() ? "" : names.front());
    title_ = EscapeControlChars(title);
    if (lastPage_.statusList && title_ != printedTitle_) {
        printedTitle_ = title_;
        EmitPagePartLocked(title_ + "\n");
    }
}

void TerminalView::SetSweepCounter(const std::string& text) {
    // Drawn with the bar that follows it: drawn now, it would stand beside the last step's bar.
    std::lock_guard<std::mutex> lock(mutex_);
    sweep_ = EscapeControlChars(text);
}

// The three region picker calls have nothing to do here, since ShowPage prints the chosen region
// as a line of the page.
void TerminalView::FocusRegionPicker() {}

void TerminalView::OpenRegionList() {}

void TerminalView::EnlargeRegionPicker() {}

void TerminalView::OpenUrl(const std::string& url) {
    Print("Open this address in a browser: " + url + "\n");
}

void TerminalView::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_.store(true);
    }
    TellChange();
    answered_.notify_all();  // an alert still waiting is released
}

void TerminalView::PrintAlert(const AlertRequest& alert) {
    std::ostringstream text;
    text << "\n!! Alert" << (alert.code ? " (error " + std::to_string(alert.code) + ")" : "")
         << "\n"
         << Indent(alert.text, "   ");
    for (const AlertLink& link : alert.links)
        text << "   (" << link.text << ": " << link.url << ")\n";
    for (std::size_t i = 0; i < alert.speakerNames.size(); ++i)
        text << "   " << i + 1 << ") " << alert.speakerNames[i] << "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& reason : reasons_)
        for (const std::string& line : Lines(reason)) text << "   Reason: " << line << "\n";
    EmitLocked(text.str() + PromptText(alert));
}

std::string TerminalView::PromptText(const AlertRequest& alert) {
    std::string text = "   Buttons: ";
    if (!alert.cancelLabel.empty()) text += "[c] " + alert.cancelLabel + "   ";
    text += "[Enter] " + alert.okLabel + "\n";
    if (!alert.speakerNames.empty()) text += "   (type a number to pick that speaker)\n";
    return text;
}

void TerminalView::PrintWaitingPrompt() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_ && !reply_) EmitLocked(PromptText(*waiting_));
}

// Turns a typed line into a reply. An empty line is the OK button, "c" counts only when the alert
// has a cancel label, and nullopt means the line was not understood.
std::optional<AlertReply> TerminalView::ReplyFor(const AlertRequest& alert,
                                                 const std::string& line) {
    AlertReply reply;
    if (line.empty()) return reply;
    if ((line == "c" || line == "C") && !alert.cancelLabel.empty()) {
        reply.answer = AlertAnswer::Cancel;
        return reply;
    }
    // Two digits at most keep stoi from overflowing. "2" picks index 1, while "0" becomes -1 and
    // is refused like a number past the last name.
    if (line.size() <= 2 && line.find_first_not_of("0123456789") == std::string::npos) {
        const int picked = std::stoi(line) - 1;
        if (picked >= 0 && picked < static_cast<int>(alert.speakerNames.size())) {
            reply.selectedSpeaker = picked;
            return reply;
        }
    }
    return std::nullopt;
}

void TerminalView::ShowNotice(const ToolNotice& notice) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!notices_) return EmitLocked(notice.line + "\n");
    // Standard error shares the terminal: the notice goes above the progress line, not into it.
    const bool redraw = terminal_ && progressOpen_;
    if (redraw) {
        WipeProgressLocked();
        out_ << std::flush;
    }
    *notices_ << notice.line << "\n" << std::flush;
    if (redraw) out_ << printedProgress_ << std::flush;
}

AlertReply TerminalView::AskAlert(const AlertRequest& alert) {
    if (alert.code) lastAlertCode_.store(alert.code);
    {
        // The reason: what went wrong since the alert before, as the log has it.
        std::lock_guard<std::mutex> lock(mutex_);
        reasons_ = log::TakeErrors(errorMark_);
    }
    PrintAlert(alert);
    if (answerYes_) {
        const AlertReply reply = AnswerForUser(alert);
        if (reply.closed) {
            Print("   -> closing instead of \"" + alert.okLabel + "\" (--yes)\n");
            endRequested_.store(true);
        } else {
            Print("   -> " + alert.okLabel + "\n");
        }
        return reply;
    }
    if (std::this_thread::get_id() == inputThread_) {
        // Raised by a key of the user (the region picker): the answer is read right here.
        std::string line;
        for (;;) {
            // Bounded, so a signal that came just before the wait is seen too.
            const auto got = input_ ? input_->Read(250, line) : LineReader::Result::End;
            if (got == LineReader::Result::End || closed_.load()) break;
            if (interrupted_ && interrupted_()) break;
            if (got == LineReader::Result::Nothing) continue;
            if (auto reply = ReplyFor(alert, line)) return *reply;
            PrintAlert(alert);
        }
        AlertReply closing{AlertAnswer::Cancel, std::nullopt};
        closing.closed = true;
        return closing;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_ = alert;
    reply_.reset();
    answered_.wait(lock, [this] { return reply_.has_value() || closed_.load(); });
    waiting_.reset();
    if (!reply_) {  // the window closed
        AlertReply closing{AlertAnswer::Cancel, std::nullopt};
        closing.closed = true;
        return closing;
    }
    return *reply_;
}

bool TerminalView::AlertWaiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // After an answer, waiting_ stays set until the asking thread has woken; reply_ shows that the
    // alert is already settled.
    return waiting_.has_value() && !reply_.has_value();
}

std::optional<AlertRequest> TerminalView::WaitingAlert() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reply_) return std::nullopt;
    return waiting_;
}

// Returns true only when the line was taken as the answer. A second line for an alert already
// answered changes nothing.
bool TerminalView::AnswerAlert(const std::string& line) {
    std::optional<AlertRequest> refused;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!waiting_ || reply_) return false;
        reply_ = ReplyFor(*waiting_, line);
        if (!reply_) refused = waiting_;
    }
    // The copy allows printing after the lock is released, as PrintAlert takes the mutex again.
    // The asking thread is not woken and goes on waiting.
    if (refused) {
        PrintAlert(*refused);
        return false;
    }
    answered_.notify_all();
    return true;
}

// Lists the keys of visible buttons only, each with the page's own label or, when that is empty,
// the fallback. The region key depends on the picker instead of a button.
void TerminalView::PrintKeys(const PageContent& page) {
    std::string keys;
    auto add = [&keys](const char* key, const PageButton& button, const char* fallback) {
        if (!button.visible) return;
        keys += std::string("[") + key + "] " + (button.label.empty() ? fallback : button.label) +
                "   ";
    };
    add("u", page.update, "Update");
    add("n", page.next, "Next");
    add("b", page.back, "Back");
    add("c", page.close, "Close");
    add("l", page.link, "Product page");
    if (page.regionPicker) keys += "[r] Region   ";
    if (keys.empty()) return;
    Print("Keys: " + keys + "\n");
}

}  // namespace tarn
