// linkchk report LOG: the log read piece by piece into the page, the JSON or
// the CSV, so that neither the log nor what is made of it is ever whole in
// memory.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>

#include "app/station_run.h"
#include "report/report.h"
#include "stats/run_json.h"
#include "stats/verdict.h"

namespace app {

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::uint64_t kDefaultMaxMib = 1024;

// Only a page gets a file by default; JSON and CSV go to standard output. Where there is a slash,
// the dot must come after it and not right behind it: logs/run.txt gives logs/run.html, while
// a.d/run and logs/.run just gain .html.
std::string DefaultOutput(const CommandLine::Report& request) {
  if (request.format != CommandLine::Report::kHtml) return "-";
  const auto slash = request.log.find_last_of('/');
  const auto dot = request.log.find_last_of('.');
  const bool has_suffix =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_suffix ? request.log.substr(0, dot) : request.log) + ".html";
}

// Where the report goes: standard output, or a file written in place.
class Output {
 public:
  // With "-" file_ stays null, which the other methods read as standard output. A failed open is
  // not reported here: the caller must test the stream.
  explicit Output(const std::string& name) : name_(name) {
    if (name != "-")
      file_ = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
  }
  std::ostream& stream() { return file_ ? *file_ : std::cout; }
  // The state is tested after the flush or close, because buffered output may meet a full disk
  // only then.
  bool Close() {
    if (!file_) return static_cast<bool>(std::cout.flush());
    file_->close();
    return !file_->fail();
  }
  bool to_file() const { return file_ != nullptr; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<std::ofstream> file_;
};

// "a character device", for the message that refuses it.
const char* KindOf(std::filesystem::file_type type) {
  using std::filesystem::file_type;
  switch (type) {
    case file_type::directory:
      return "a directory";
    case file_type::character:
      return "a character device";
    case file_type::block:
      return "a block device";
    case file_type::socket:
      return "a socket";
    default:
      return "neither a file nor a pipe";
  }
}

using Sink = std::function<void(std::string_view)>;

// One run's JSON document, its messages written one at a time rather than
// built as one tree: a day-long run has hundreds of thousands.
void WriteJson(report::Run& run, const Sink& sink) {
  const auto verdict = report::Judge(run);
  // Taken out so that the dump holds an empty array, whose place is then filled one message at a
  // time. The verdict comes first, while the run still has its messages; the caller gets the run
  // back without them.
  auto messages = std::move(run.stats.messages);
  run.stats.messages.clear();
  const std::string text = stats::RunJson(run.start, run.end, run.stats, verdict).dump(2);
  // The cut rests on this exact spelling, which a dump with an indent gives an empty array.
  const std::string_view empty = "\"messages\": []";
  const auto at = text.find(empty);
  sink(std::string_view(text).substr(0, at));
  sink("\"messages\": [");
  bool first = true;
  for (const auto& m : messages) {
    sink(first ? "\n    " : ",\n    ");
    sink(stats::MessageJson(m).dump());
    first = false;
  }
  sink(first ? "]" : "\n  ]");
  sink(std::string_view(text).substr(at + empty.size()));
}

// Runs as one JSON document, or an array of them once there are several; one
// CSV, with the columns run and station in front once there are several. The
// first run waits in a temporary file until the second shows which.
class Documents {
 public:
  Documents(std::ostream& out, bool csv) : out_(out), csv_(csv) {}

  // tmpfile gives null when it fails, and Add and Finish use the spool unchecked, so ask this
  // first.
  bool Ready() const { return spool_ != nullptr; }

  void Add(report::Run&& run) {
    if (++count_ == 1) {
      first_station_ = run.station;
      Write(run, [this](std::string_view s) { std::fwrite(s.data(), 1, s.size(), spool_.get()); });
      return;
    }
    // Now the output is known to hold several runs: the opening is written, then the first run
    // from the spool. In CSV its rows come out as "1,station,..." under a single header; in JSON
    // the documents stand between this "[" and the "]" of Finish.
    if (count_ == 2) {
      out_ << (csv_ ? "run,station," + stats::MessagesCsv({}) : std::string("[\n"));
      CopySpool(csv_ ? "1," + first_station_ + "," : std::string());
    }
    if (!csv_) out_ << ",\n";
    const std::string prefix = std::to_string(count_) + "," + run.station + ",";
    bool header = true;
    Write(run, [&](std::string_view s) {
      if (!csv_) {
        out_ << s;
        return;
      }
      // MessagesCsv's rows, one piece each after its header.
      if (header) {
        header = false;
        return;
      }
      out_ << prefix << s;
    });
  }

  // No run still gives a valid document, a bare header or []. A single run is copied as it stands,
  // header included; the JSON dump has no newline at its end, so one is added.
  void Finish() {
    if (count_ == 0) out_ << (csv_ ? stats::MessagesCsv({}) : std::string("[]\n"));
    if (count_ == 1) CopySpool({});
    if (count_ == 1 && !csv_) out_ << "\n";
    if (count_ > 1 && !csv_) out_ << "\n]\n";
  }

 private:
  void Write(report::Run& run, const Sink& sink) {
    if (!csv_) return WriteJson(run, sink);
    const std::string csv = stats::MessagesCsv(run.stats);
    // Each piece keeps its newline, and the text must end in one, since the search for it sets
    // where the next piece begins.
    for (std::size_t at = 0; at < csv.size();) {
      const auto end = csv.find('\n', at) + 1;
      sink(std::string_view(csv).substr(at, end - at));
      at = end;
    }
  }

  // The first run as it was written, each line after `prefix` but the header.
  void CopySpool(const std::string& prefix) {
    std::rewind(spool_.get());
    // Kept across reads, so a row split between two buffers is put together before its prefix goes
    // in front.
    std::string line;
    bool header = true;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, spool_.get())) > 0) {
      if (prefix.empty()) {
        out_.write(buffer, static_cast<std::streamsize>(got));
        continue;
      }
      for (std::size_t i = 0; i < got; ++i) {
        line += buffer[i];
        if (buffer[i] != '\n') continue;
        if (!header) out_ << prefix << line;
        header = false;
        line.clear();
      }
    }
  }

  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::ostream& out_;
  bool csv_;
  int count_ = 0;
  std::string first_station_;
  std::unique_ptr<std::FILE, Close> spool_{std::tmpfile()};
};

}  // namespace

int RunReport(const CommandLine::Report& request) {
  if (request.help) {
    std::cout << ReportHelpText() << std::flush;
    return kExitOk;
  }
  std::error_code error;
  // status follows links, so a link to a log file passes, and with an error code it returns its
  // failure instead of throwing, which leaves the message to the lines below.
  const auto type = std::filesystem::status(request.log, error).type();
  using std::filesystem::file_type;
  if (error || type == file_type::not_found) {
    std::cerr << "linkchk: cannot read the log " << request.log << ": "
              << (error ? error.message() : std::string("no such file")) << "\n";
    return kExitPortProblem;
  }
  if (type != file_type::regular && type != file_type::fifo) {
    std::cerr << "linkchk: the log " << request.log << " is " << KindOf(type)
              << ": give the log file a run wrote (--log FILE), or a pipe\n";
    return kExitUsage;
  }
  std::ifstream in(request.log, std::ios::binary);
  if (!in) {
    std::cerr << "linkchk: cannot read the log " << request.log << ": " << std::strerror(errno)
              << "\n";
    return kExitPortProblem;
  }
  // Opened only now, since opening truncates: a log that cannot be opened leaves an earlier report
  // as it was.
  Output output(request.output.value_or(DefaultOutput(request)));
  if (output.to_file() && !output.stream()) {
    std::cerr << "linkchk: cannot write the report " << output.name() << ": "
              << std::strerror(errno) << "\n";
    return kExitPortProblem;
  }
  std::ostream& out = output.stream();
  const bool html = request.format == CommandLine::Report::kHtml;
  std::unique_ptr<report::PageWriter> page;
  std::unique_ptr<Documents> documents;
  if (html) {
    page =
        std::make_unique<report::PageWriter>([&out](std::string_view s) { out << s; }, request.log);
  } else {
    documents = std::make_unique<Documents>(out, request.format == CommandLine::Report::kCsv);
    if (!documents->Ready()) {
      std::cerr << "linkchk: cannot make a temporary file for the report: " << std::strerror(errno)
                << " (set TMPDIR to a directory that can take one)\n";
      return kExitPortProblem;
    }
  }
  // Just one of page and documents is set, so the run can be moved from: the JSON writer empties
  // it.
  report::LogReader reader([&](report::Run&& run) {
    if (page) page->Add(run);
    if (documents) documents->Add(std::move(run));
  });
  const std::uint64_t max_mib = request.max_mib ? request.max_mib : kDefaultMaxMib;
  const std::uint64_t limit = max_mib << 20;
  std::uint64_t read = 0;
  std::string chunk(kChunk, '\0');
  bool cut = false;
  while (in) {
    // Reading stops exactly at the limit: with 1 MiB, 16 reads of 65536 reach 1048576. The
    // subtraction cannot wrap, as the loop ends once read reaches limit.
    const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(kChunk, limit - read));
    in.read(chunk.data(), want);
    // A short last read makes the stream test false but still counts here, so its bytes are fed
    // before the loop ends.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    read += got;
    reader.Feed(std::string_view(chunk.data(), got));
    if (read >= limit) {
      // Looks one byte further, so a log of exactly the limit's size is not called cut.
      cut = in.peek() != std::ifstream::traits_type::eof();
      break;
    }
  }
  const bool read_error = in.bad();
  // Comes before the page or documents are finished, so that a run handed over here still gets in.
  reader.Finish();
  std::string cut_text;
  if (cut) {
    cut_text = "The log was cut after " + std::to_string(max_mib) +
               " MiB (--max-size): what follows is not in this report.";
    std::cerr << "linkchk: the log " << request.log << " is longer than " << max_mib
              << " MiB: the report stops there (--max-size MIB reads more)\n";
  }
  if (page) page->Finish(reader, cut_text);
  if (documents) documents->Finish();
  // Does not return: what was read still makes a report, and this message and the exit status tell
  // that it is partial.
  if (read_error) {
    std::cerr << "linkchk: cannot read the log " << request.log
              << " to its end: " << std::strerror(errno) << "\n";
  }
  if (!output.Close()) {
    std::cerr << "linkchk: cannot write the report " << output.name() << ": "
              << std::strerror(errno) << "\n";
    return kExitPortProblem;
  }
  if (output.to_file() && html) std::cout << output.name() << "\n";
  return read_error ? kExitPortProblem : kExitOk;
}

}  // namespace app
