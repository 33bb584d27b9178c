// Any log text is read as a stream, each run judged and its own figures set
// against its events, and one input in eight is also made into a page in
// which no text of the log became markup. The page costs most of an input
// (every figure formatted as text), while the reader, the verdict and the
// agreement are what a user's file reaches first. Which inputs make a page
// follows from their bytes, so a finding reproduces alone.
//
// The log is read cut in two at a point its bytes choose; the inputs that
// make a page also read it whole, and where the pieces of a stream end must
// change nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "report/agreement.h"
#include "report/report.h"

namespace {

using fuzz::Check;

struct Read {
  int runs = 0;
  std::int64_t notes = 0;
  std::int64_t lines = 0;
  std::int64_t bad = 0;
};

Read ReadInPieces(std::string_view log, std::size_t cut) {
  Read read;
  report::LogReader reader([&read](report::Run&& run) {
    ++read.runs;
    read.notes += run.notes_count;
    Check(run.notes.size() <= report::kListed, "other events listed within their bound");
    Check(static_cast<std::int64_t>(run.notes.size()) <= run.notes_count, "notes counted");
    (void)report::Judge(run);
    const report::Agreement agreement = report::Compare(run.stats, run.sends, run.stats_line);
    Check(agreement.compared >= 0, "figures compared");
  });
  reader.Feed(log.substr(0, cut));
  reader.Feed(log.substr(cut));
  reader.Finish();
  read.lines = reader.lines();
  read.bad = reader.bad_count();
  Check(reader.bad().size() <= report::kListed, "skipped lines listed within their bound");
  Check(static_cast<std::int64_t>(reader.bad().size()) <= read.bad, "skipped lines counted");
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  const std::size_t hash = std::hash<std::string_view>{}(log);

  const Read cut = ReadInPieces(log, size == 0 ? 0 : (hash >> 3) % size);
  if (hash % 8 != 0) return 0;

  const Read whole = ReadInPieces(log, size);
  Check(whole.runs == cut.runs && whole.notes == cut.notes && whole.lines == cut.lines &&
            whole.bad == cut.bad,
        "a log cut in two reads as the whole");
  const std::string page = report::RenderReport(log, log.substr(0, 16));
  // The page's own markup has no script and no element the log could name.
  // One pass over its tags, the first letter compared before the rest: each
  // memcmp goes through the sanitizer and libFuzzer's hook, and a page holds
  // thousands of tags.
  const std::string_view html(page);
  for (auto at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const std::string_view name = html.substr(at + 1);
    for (std::string_view tag : {"script", "iframe", "img", "object", "embed"}) {
      if (!name.empty() && name[0] == tag[0] && name.starts_with(tag)) std::abort();
    }
  }
  return 0;
}
