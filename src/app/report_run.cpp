// linkchk report LOG: the log read piece by piece into the page, the JSON or
// the CSV, so that neither the log nor what is made of it is ever whole in
// memory.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/station_run.h"
#include "report/report.h"
#include "stats/run_json.h"
#include "stats/verdict.h"

namespace app {

namespace {

constexpr std::size_t kChunk = 1 << 16;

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
  explicit Output(const std::string& name) : name_(name) {
    if (name != "-")
      file_ = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
  }
  std::ostream& stream() { return file_ ? *file_ : std::cout; }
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

// Runs as one JSON document, or an array of them once there are several;
// one CSV with a run column once there are several.
class Documents {
 public:
  Documents(std::ostream& out, bool csv) : out_(out), csv_(csv) {}
  void Add(const report::Run& run) {
    std::string text =
        csv_ ? stats::MessagesCsv(run.stats)
             : stats::RunJson(run.start, run.end, run.stats, report::Judge(run)).dump(2);
    if (++count_ == 1) {
      first_ = std::move(text);
      first_station_ = run.station;
      return;
    }
    if (count_ == 2) {
      if (csv_) {
        out_ << "run,station," << Header() << Prefixed(first_, 1, first_station_);
      } else {
        out_ << "[\n" << first_;
      }
      first_.clear();
    }
    if (csv_) {
      out_ << Prefixed(text, count_, run.station);
    } else {
      out_ << ",\n" << text;
    }
  }
  void Finish() {
    if (count_ == 0) out_ << (csv_ ? Header() : "[]\n");
    if (count_ == 1) out_ << first_ << (csv_ ? "" : "\n");
    if (count_ > 1 && !csv_) out_ << "\n]\n";
  }

 private:
  static std::string Header() { return stats::MessagesCsv({}); }
  // The rows without the header, each after "RUN,STATION,".
  static std::string Prefixed(const std::string& csv, int run, const std::string& station) {
    std::string out;
    std::size_t at = csv.find('\n') + 1;
    while (at < csv.size()) {
      const auto end = csv.find('\n', at);
      out += std::to_string(run) + "," + station + "," + csv.substr(at, end + 1 - at);
      at = end + 1;
    }
    return out;
  }

  std::ostream& out_;
  bool csv_;
  int count_ = 0;
  std::string first_;
  std::string first_station_;
};

}  // namespace

int RunReport(const CommandLine::Report& request) {
  std::error_code error;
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
  }
  report::LogReader reader([&](report::Run&& run) {
    if (page) page->Add(run);
    if (documents) documents->Add(run);
  });
  const std::uint64_t limit = request.max_mib << 20;
  std::uint64_t read = 0;
  std::string chunk(kChunk, '\0');
  bool cut = false;
  while (in) {
    const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(kChunk, limit - read));
    in.read(chunk.data(), want);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    read += got;
    reader.Feed(std::string_view(chunk.data(), got));
    if (read >= limit) {
      cut = in.peek() != std::ifstream::traits_type::eof();
      break;
    }
  }
  const bool read_error = in.bad();
  reader.Finish();
  std::string cut_text;
  if (cut) {
    cut_text = "The log was cut after " + std::to_string(request.max_mib) +
               " MiB (--max-size): what follows is not in this report.";
    std::cerr << "linkchk: the log " << request.log << " is longer than " << request.max_mib
              << " MiB: the report stops there (--max-size MIB reads more)\n";
  }
  if (page) page->Finish(reader, cut_text);
  if (documents) documents->Finish();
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
