// Any log text is read as a stream, each run judged and its own figures set
// against its events, and one input in eight is also made into a page in
// which no text of the log became markup. The page costs most of an input
// (every figure formatted as text), while the reader, the verdict and the
// agreement are what a user's file reaches first. Which inputs make a page
// follows from their bytes, so a finding reproduces alone.
//
// The log is read cut in two at a point its bytes choose; the inputs that
// make a page also read it whole, as the page does, and where the pieces of a
// stream end must change nothing. The page is looked at piece by piece as it
// is written, as `linkchk report` writes it, not kept whole.

#include <algorithm>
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

void Judged(Read& read, const report::Run& run) {
  ++read.runs;
  read.notes += run.notes_count;
  Check(run.notes.size() <= report::kListed, "other events listed within their bound");
  Check(static_cast<std::int64_t>(run.notes.size()) <= run.notes_count, "notes counted");
  (void)report::Judge(run);
  const report::Agreement agreement = report::Compare(run.stats, run.sends, run.stats_line);
  Check(agreement.compared >= 0, "figures compared");
}

void Finished(Read& read, const report::LogReader& reader) {
  read.lines = reader.lines();
  read.bad = reader.bad_count();
  Check(reader.bad().size() <= report::kListed, "skipped lines listed within their bound");
  Check(static_cast<std::int64_t>(reader.bad().size()) <= read.bad, "skipped lines counted");
}

Read ReadInPieces(std::string_view log, std::size_t cut) {
  Read read;
  report::LogReader reader([&read](report::Run&& run) { Judged(read, run); });
  reader.Feed(log.substr(0, cut));
  reader.Feed(log.substr(cut));
  reader.Finish();
  Finished(read, reader);
  return read;
}

// The page's own markup has no script and no element the log could name.
// One pass over its tags, the letters compared one by one after a switch on
// the first: a memcmp goes through the sanitizer and libFuzzer's hook, and a
// page holds thousands of tags (the check is left out of coverage, see
// coverage_ignore.txt). A tag cut between two pieces is looked at again whole.
class MarkupCheck {
 public:
  void Scan(std::string_view piece) {
    std::string seam = carry_;
    seam.append(piece.substr(0, kLongest));
    Tags(seam);
    Tags(piece);
    carry_ = piece.size() >= kLongest ? std::string(piece.substr(piece.size() - kLongest))
                                      : seam.substr(seam.size() - std::min(seam.size(), kLongest));
  }

 private:
  static constexpr std::size_t kLongest = 6;  // "script", "iframe", "object"

  static bool Is(std::string_view name, std::string_view tag) {
    if (name.size() < tag.size()) return false;
    for (std::size_t i = 1; i < tag.size(); ++i)
      if (name[i] != tag[i]) return false;
    return true;
  }

  static void Tags(std::string_view html) {
    for (auto at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
      const std::string_view name = html.substr(at + 1);
      if (name.empty()) continue;
      bool named = false;
      switch (name[0]) {
        case 's':
          named = Is(name, "script");
          break;
        case 'i':
          named = Is(name, "iframe") || Is(name, "img");
          break;
        case 'o':
          named = Is(name, "object");
          break;
        case 'e':
          named = Is(name, "embed");
          break;
        default:
          break;
      }
      if (named) std::abort();
    }
  }

  std::string carry_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  const std::size_t hash = std::hash<std::string_view>{}(log);

  const Read cut = ReadInPieces(log, size == 0 ? 0 : (hash >> 3) % size);
  if (hash % 8 != 0) return 0;

  Read whole;
  MarkupCheck markup;
  report::PageWriter writer([&markup](std::string_view piece) { markup.Scan(piece); },
                            log.substr(0, 16));
  report::LogReader reader([&whole, &writer](report::Run&& run) {
    Judged(whole, run);
    writer.Add(run);
  });
  reader.Feed(log);
  reader.Finish();
  Finished(whole, reader);
  writer.Finish(reader);
  Check(whole.runs == cut.runs && whole.notes == cut.notes && whole.lines == cut.lines &&
            whole.bad == cut.bad,
        "a log cut in two reads as the whole");
  return 0;
}
