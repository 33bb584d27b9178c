// Reading a log back into runs: each start line begins one; every event is
// recorded again, so the figures come from the events themselves.

#include <memory>

#include "report/report.h"
#include "stats/log_format.h"

namespace report {

namespace {

// The text of a data frame as sent: sync, sequence, two check bytes, length, text.
std::string FrameText(const std::string& bytes) {
  if (bytes.size() < 6) return {};
  const auto length = static_cast<unsigned char>(bytes[5]);
  std::string text = bytes.substr(6, length);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

struct Reader {
  LogBook book;
  std::unique_ptr<stats::Recorder> recorder;
  std::string last_tx;

  Run& Current(int line_number) {
    if (book.runs.empty()) Begin(line_number);
    return book.runs.back();
  }
  void Begin(int line_number) {
    Finish();
    book.runs.emplace_back();
    book.runs.back().first_line = line_number;
    recorder = std::make_unique<stats::Recorder>();
    last_tx.clear();
  }
  void Finish() {
    if (!book.runs.empty() && recorder) book.runs.back().stats = recorder->stats();
  }
  void Record(Run& run, stats::Event event, std::string label) {
    recorder->Record(event);
    run.events.push_back(event);
    run.labels.push_back(std::move(label));
  }

  void Take(int number, std::string_view line) {
    auto parsed = stats::ParseLogLine(line);
    using Type = stats::ParsedLine::Type;
    switch (parsed.type) {
      case Type::kBad:
        book.bad.push_back({number, parsed.text});
        return;
      case Type::kStart:
        Begin(number);
        book.runs.back().start = parsed.fields;
        Record(book.runs.back(), parsed.event, {});
        return;
      case Type::kStats:
        Current(number).stats_line = parsed.fields;
        return;
      case Type::kOther:
        Current(number).notes.emplace_back(number, parsed.text);
        return;
      case Type::kEvent:
        break;
    }
    Run& run = Current(number);
    std::string label;
    if (parsed.event.kind == stats::EventKind::kKeyed) last_tx = parsed.text;
    if (parsed.event.kind == stats::EventKind::kSent) label = FrameText(last_tx);
    Record(run, parsed.event, std::move(label));
  }
};

}  // namespace

LogBook ReadLog(std::string_view text) {
  Reader reader;
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++number;
    const auto end = text.find('\n', at);
    if (end == std::string_view::npos) {
      reader.book.bad.push_back({number, "cut off: no line end"});
      break;
    }
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) {
      reader.book.bad.push_back({number, "empty line"});
      continue;
    }
    reader.Take(number, line);
  }
  reader.Finish();
  return std::move(reader.book);
}

}  // namespace report
