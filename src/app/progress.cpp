/*
 * Reports a run's progress on a stream, as a bar redrawn in place or as lines of text. Attach
 * registers a listener that only compares totals or stores a line, and leaves the writing to a
 * step posted to the station. For a test, that step compares fresh figures with shown_, the last
 * state written, and writes when the total has moved. Finish makes up for posted steps that never
 * ran, so it needs the station and the figures still alive.
 */
#include "app/progress.h"

#include <cstdio>

namespace app {

namespace {

constexpr int kBarCells = 20;

// Fractions of a second are cut off and the leading part is not padded: 65 s gives "1:05", 3725 s
// gives "1:02:05".
std::string Clock(platform::Duration d) {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  }
  return text;
}

TestProgress Now(const stats::RunStats& figures, int count, platform::TimePoint now) {
  return {.count = count,
          .acked = figures.acked(),
          .timed_out = figures.timed_out,
          .refused = figures.refused,
          .elapsed = now - figures.start};
}

}  // namespace

std::string ProgressBar(const TestProgress& p) {
  const int done = p.done();
  // Rounds down, so the last cell fills only at the end: 3 of 10 gives 60 / 10 = 6 cells, 199 of
  // 200 gives 19. The test on count keeps a run without one from dividing by zero.
  const int filled = p.count > 0 ? done * kBarCells / p.count : 0;
  std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kBarCells - filled), '.') + "]";
  char counts[96];
  const int width = static_cast<int>(std::to_string(p.count).size());
  std::snprintf(counts, sizeof counts, " %*d/%d  acknowledged %d  timed out %d", width, done,
                p.count, p.acked, p.timed_out);
  bar += counts;
  // The mean time per finished message, times the messages left: 4 of 10 after 60 s is 15 s * 6,
  // so "about 1:30 left". Before the first message ends there is no mean to use.
  if (done > 0 && done < p.count) {
    bar += "  about " + Clock(p.elapsed / done * (p.count - done)) + " left";
  }
  return bar;
}

std::string MessageDoneLine(const TestProgress& now, const stats::RunStats& figures,
                            const TestProgress& before) {
  std::string line =
      "message " + std::to_string(now.done()) + " of " + std::to_string(now.count) + ": ";
  if (now.acked > before.acked) {
    // The attempt whose count went up, and the round trip that came with it.
    int attempt = 1;
    const int acked_before = before.acked;
    for (std::size_t i = 0, sum = 0; i < figures.acked_at.size(); ++i) {
      sum += static_cast<std::size_t>(figures.acked_at[i]);
      if (static_cast<int>(sum) > acked_before) {
        attempt = static_cast<int>(i) + 1;
        break;
      }
    }
    line += "acknowledged at attempt " + std::to_string(attempt);
    if (!figures.rtts.empty()) {
      line += ", round trip " + stats::FormatDuration(figures.rtts.back()) + " s";
    }
  } else if (now.timed_out > before.timed_out) {
    line += "timed out after 5 attempts";
  } else {
    line += "refused";
  }
  return line;
}

ProgressWriter::ProgressWriter(std::ostream& out, Style style, int count)
    : out_(out), style_(style), shown_{.count = count} {}

void ProgressWriter::Attach(control::Station& station, const stats::RunStats& figures) {
  station_ = &station;
  figures_ = &figures;
  // The listener keeps this writer, the station and the figures by reference, so all three must
  // stay in place while events can arrive. A count of 0 means no test, and then received frames
  // are reported instead.
  station.Listen([this, &station, &figures](const control::StationEvent& event) {
    if (shown_.count == 0) {
      if (const auto* frame = std::get_if<control::event::FrameReceived>(&event)) {
        const char* what = frame->outcome == control::FrameOutcome::kShown    ? "shown"
                           : frame->outcome == control::FrameOutcome::kRepeat ? "a repeat"
                                                                              : "bad check bytes";
        // Kept until written, so that a signal before the next pass loses none.
        unwritten_.push_back("received a message of " + std::to_string(frame->text.size()) +
                             " characters: " + what);
        // Each frame posts a step, but the first to run writes every line stored so far; later
        // ones find the list empty.
        station.Post([this](control::Station&) { WriteUnwritten(); });
      }
      return;
    }
    const int done = figures.acked() + figures.timed_out + figures.refused;
    if (done != shown_.done()) {
      station.Post([this, &figures](control::Station& s) { Update(s, figures); });
    }
  });
  if (style_ == Style::kBar && shown_.count > 0) Write(ProgressBar(shown_));
}

void ProgressWriter::Update(control::Station& station, const stats::RunStats& figures) {
  const TestProgress now = Now(figures, shown_.count, station.io.clock.Now());
  if (now.done() == shown_.done()) return;  // two posts for one message
  const TestProgress before = shown_;
  shown_ = now;
  Write(style_ == Style::kBar ? ProgressBar(now) : MessageDoneLine(now, figures, before));
}

void ProgressWriter::Write(const std::string& text) {
  if (style_ == Style::kLines || shown_.count == 0) {
    out_ << text << '\n' << std::flush;
    return;
  }
  // The bar is drawn over itself: back to the line's start, blanks over a longer one.
  const std::size_t blanks = bar_width_ > text.size() ? bar_width_ - text.size() : 0;
  out_ << '\r' << text << std::string(blanks, ' ') << std::flush;
  // The width without the blanks is enough, since they have wiped the rest: after 60 characters, a
  // text of 45 gets 15 blanks and the next of 45 none.
  bar_width_ = text.size();
}

void ProgressWriter::WriteUnwritten() {
  for (const std::string& line : unwritten_) Write(line);
  unwritten_.clear();
}

void ProgressWriter::Finish() {
  WriteUnwritten();
  // The last message's post may not have run: the test's Escape came first.
  if (station_ != nullptr && shown_.count > 0) Update(*station_, *figures_);
  // Ends the bar's line so that later output starts on a fresh one; the reset keeps a second call
  // from adding another newline.
  if (bar_width_ > 0) out_ << '\n' << std::flush;
  bar_width_ = 0;
}

}  // namespace app
